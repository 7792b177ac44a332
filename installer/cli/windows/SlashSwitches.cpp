#include "cli/SlashSwitches.h"

#include <QDate>
#include <QDir>

namespace slashswitches {

QStringList forThisSystem(const QStringList& arguments)
{
    return expand(arguments, QDir::toNativeSeparators(
                                 QDir::tempPath() + QStringLiteral("/Setup Log ") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                 QStringLiteral(".txt")));
}

QString usageForThisSystem()
{
    return QStringLiteral("\n"
                          "Windows spellings: /S, /SILENT, /VERYSILENT = --silent;\n"
                          "  /D=FOLDER (last on the line, no quotes) or /DIR=\"FOLDER\" = --dir;\n"
                          "  /UNINSTALL = --uninstall; /? = --help;\n"
                          "  /LOG[=\"FILE\"] = --log (by default a file in %TEMP%);\n"
                          "  /SUPPRESSMSGBOXES, /NORESTART, /CURRENTUSER are accepted\n");
}

} // namespace slashswitches
