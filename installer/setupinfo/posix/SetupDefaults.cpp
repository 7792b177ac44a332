#include "setupinfo/SetupDefaults.h"

#include <QDir>

namespace setupdefaults {

// A folder literally named "c:\" would be created relative to wherever the program was started,
// so the home folder and a POSIX-style tail stand in for the Windows values.
QString defaultSetupPath()
{
    return QDir::toNativeSeparators(QDir::homePath());
}

QString defaultLinkName()
{
    return QStringLiteral("/MyApp");
}

// Every name but "/" and NUL is a file name here, and the system reports what is too long.
QString folderNameRefusal(const QString&)
{
    return QString();
}

QString installedSetupName()
{
    return QStringLiteral("setup");
}

QStringList protectedFolders()
{
    return {QStringLiteral("/"),    QDir::homePath(),       QStringLiteral("/usr"),
            QStringLiteral("/etc"), QStringLiteral("/bin"), QStringLiteral("/lib"),
            QStringLiteral("/var"), QStringLiteral("/opt")};
}

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

QString setupPathFromInfo(const QString& text)
{
    return text;
}

} // namespace setupdefaults
