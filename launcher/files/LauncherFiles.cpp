#include "files/LauncherFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LauncherFiles prepareLauncherFiles(const platform::LauncherFolders& folders)
{
    LauncherFiles files;
    files.config = QString::fromStdString(folders.config);
    files.log = QString::fromStdString(folders.state);
    if (!folders.packaged && !folders.sharedProgramFolder)
        return files;
    files.ownFolders = true;
    if (folders.sharedProgramFolder)
        files.sharedProgramFolder = QCoreApplication::applicationDirPath();
    QDir().mkpath(files.config);
    QDir().mkpath(files.log);
    const QString clips = files.config + QStringLiteral("Kestrovane.clip");
    const QString sample = QString::fromStdString(folders.sampleClips);
    // QFile::copy never overwrites, and exists() also finds a broken link the user left there.
    if (!sample.isEmpty() && !QFileInfo(clips).exists() && !QFileInfo(clips).isSymLink() &&
        QFile::copy(sample, clips)) {
        // The copy keeps the package's read-only bits; the user edits this one.
        QFile(clips).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return files;
}
