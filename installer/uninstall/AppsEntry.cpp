#include "uninstall/AppsEntry.h"

namespace {

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

platform::ProgramEntry appsEntry(const SetupChoices& c, const QString& program, const QString& icon,
                                 const manifest::Manifest& listed, const QDate& today)
{
    return appsEntry(c, program, icon, manifest::installedBytes(listed), today);
}

platform::ProgramEntry appsEntry(const SetupChoices& c, const QString& program, const QString& icon,
                                 qint64 bytes, const QDate& today)
{
    platform::ProgramEntry entry;
    entry.key = (c.companyName + QLatin1Char(' ') + c.appName).toStdString();
    entry.displayName = c.appName.toStdString();
    entry.displayVersion = c.version.toStdString();
    entry.publisher = c.companyName.toStdString();
    entry.installLocation = c.installFolder.toStdString();
    entry.uninstallString = (quoted(program) + QStringLiteral(" --uninstall")).toStdString();
    entry.quietUninstallString =
        (quoted(program) + QStringLiteral(" --uninstall --silent")).toStdString();
    // The list shows the first icon of the file.
    entry.displayIcon = (icon + QStringLiteral(",0")).toStdString();
    // In KB, rounded up: a few small files are not "0 KB".
    entry.estimatedSizeKb = static_cast<unsigned long>((bytes + 1023) / 1024);
    entry.installDate = today.toString(QStringLiteral("yyyyMMdd")).toStdString();
    entry.urlInfoAbout = c.siteUrl.toStdString();
    return entry;
}
