#include "files/LauncherFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QFile::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool makePrivatePath(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makePrivatePath(parent))
        return false;
    // Another start may have made it meanwhile: what counts is that it is there.
    return QDir().mkdir(path, kOwnerOnlyFolder) || QFileInfo(path).isDir();
}

LauncherFiles prepareLauncherFiles(const platform::LauncherFolders& folders)
{
    LauncherFiles files;
    files.config = QString::fromStdString(folders.config);
    files.log = QString::fromStdString(folders.state);
    if (!folders.userFolders)
        return files;
    files.ownFolders = true;
    if (folders.sharedProgramFolder)
        files.sharedProgramFolder = QCoreApplication::applicationDirPath();
    makePrivatePath(files.config);
    makePrivatePath(files.log);
    const QString clips = files.config + QStringLiteral("Kestrovane.clip");
    const QString sample = QString::fromStdString(folders.sampleClips);
    // QFile::copy never overwrites, and exists() also finds a broken link the user left there.
    if (!sample.isEmpty() && !QFileInfo(clips).exists() && !QFileInfo(clips).isSymLink() &&
        QFile::copy(sample, clips)) {
        // The copy keeps the package's read-only bits; this one is the user's, and may come to
        // hold private text.
        QFile(clips).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return files;
}
