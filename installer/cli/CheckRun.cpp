#include "cli/CheckRun.h"

#include "run/SetupRun.h"
#include "unzip/archive/ArchiveCheck.h"

#include <QDir>
#include <exception>

int runArchiveCheck(const QString& archive, const QString& installerFolder, const Console& console)
{
    const QString path = archive.isEmpty() ? installerFolder + QString::fromLatin1(kSetupArchive)
                                           : QDir::current().absoluteFilePath(archive);
    try {
        const std::vector<std::string> refused =
            unpack::checkArchive(QDir::toNativeSeparators(path).toStdString());
        for (const std::string& line : refused)
            console.out(QString::fromStdString(line));
        if (refused.empty()) {
            console.out(QStringLiteral("No entry of \"%1\" would be refused.")
                            .arg(QDir::toNativeSeparators(path)));
            return ExitOk;
        }
        console.out(QStringLiteral("%1 of the entries of \"%2\" would be refused.")
                        .arg(refused.size())
                        .arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        console.err(QString::fromUtf8(e.what()));
    }
    return ExitRunError;
}
