/*
 * Fills the entry for the system's list of programs from the values passed in. The overload that
 * takes a manifest only counts the installed bytes and hands over to the other one.
 */
#include "uninstall/AppsEntry.h"

namespace {

QString quoted(const QString& path)
{
    // Without the quotes a path with spaces would fall apart into several arguments.
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

platform::ProgramEntry appsEntry(const Product& product, const QString& installFolder,
                                 const QString& program, const QString& icon,
                                 const manifest::Manifest& listed, const QDate& today)
{
    return appsEntry(product, installFolder, program, icon, manifest::installedBytes(listed),
                     today);
}

// The size is rounded up to whole KB: 1 byte gives 1, 1025 bytes give 2, and 0 stays 0.
platform::ProgramEntry appsEntry(const Product& product, const QString& installFolder,
                                 const QString& program, const QString& icon, qint64 bytes,
                                 const QDate& today)
{
    platform::ProgramEntry entry;
    // removeSystemEntries() builds the same text to remove the entry, so a change here must be
    // made there too.
    entry.key = (product.companyName + QLatin1Char(' ') + product.appName).toStdString();
    entry.displayName = product.appName.toStdString();
    entry.displayVersion = product.version.toStdString();
    entry.publisher = product.companyName.toStdString();
    entry.installLocation = installFolder.toStdString();
    entry.uninstallString = (quoted(program) + QStringLiteral(" --uninstall")).toStdString();
    entry.quietUninstallString =
        (quoted(program) + QStringLiteral(" --uninstall --silent")).toStdString();
    // The list shows the first icon of the file.
    entry.displayIcon = (icon + QStringLiteral(",0")).toStdString();
    // In KB, rounded up: a few small files are not "0 KB".
    entry.estimatedSizeKb = static_cast<unsigned long>((bytes + 1023) / 1024);
    entry.installDate = today.toString(QStringLiteral("yyyyMMdd")).toStdString();
    entry.urlInfoAbout = product.siteUrl.toStdString();
    return entry;
}
