#include "cli/SlashSwitches.h"

namespace slashswitches {

QStringList forThisSystem(const QStringList& arguments)
{
    return expand(arguments);
}

QString usageForThisSystem()
{
    return QStringLiteral("\n"
                          "Windows spellings: /S, /SILENT, /VERYSILENT = --silent;\n"
                          "  /D=FOLDER (last on the line, no quotes) or /DIR=\"FOLDER\" = --dir;\n"
                          "  /UNINSTALL = --uninstall; /? = --help\n");
}

} // namespace slashswitches
