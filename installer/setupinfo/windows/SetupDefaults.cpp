/*
 * Supplies the Windows answers for the install folder: the proposed values, the name rule, the
 * protected folders and how two paths compare. Nothing is cached here, so the environment and the
 * mounted volumes are read anew at each call that needs them.
 */
#include "setupinfo/SetupDefaults.h"

#include "setupinfo/WindowsFolderName.h"

#include <QDir>
#include <QStorageInfo>
#include <QtGlobal>

namespace setupdefaults {

QString defaultSetupPath()
{
    return QStringLiteral("c:\\");
}

QString defaultLinkName()
{
    return QStringLiteral("\\MyApp.exe");
}

QString folderNameRefusal(const QString& folder)
{
    return installfolder::windowsFolderRefusal(folder);
}

QString installedSetupName()
{
    return QStringLiteral("setup.exe");
}

QStringList protectedFolders()
{
    QStringList folders{QDir::homePath()};
    for (const char* name : {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)",
                             "ProgramW6432", "SystemDrive"}) {
        QString value = qEnvironmentVariable(name);
        // "C:" by itself means the current folder on that drive, so a value such as SystemDrive's
        // needs its backslash to match the root.
        if (value.size() == 2 && value.at(1) == u':')
            value += u'\\'; // a drive alone is its root
        if (!value.isEmpty())
            folders << value;
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        folders << volume.rootPath();
    // All 26 roots go in, whether or not a volume is mounted there; duplicates are kept.
    for (char drive = 'A'; drive <= 'Z'; ++drive)
        folders << QString(QLatin1Char(drive)) + QStringLiteral(":\\");
    return folders;
}

bool sameFolder(const QString& a, const QString& b)
{
    // So "C:\Windows\" and "c:/windows" are the same folder; links are not resolved here.
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), Qt::CaseInsensitive) == 0;
}

// Environment names are case-blind on Windows, and the C runtime's lookup is too.
QString setupPathFromInfo(const QString& text)
{
    return expandPercentVariables(text, [](const QString& name, QString& value) {
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            return false;
        value = qEnvironmentVariable(name.toLocal8Bit().constData());
        return true;
    });
}

} // namespace setupdefaults
