/*
 * Turns Start menu shortcuts into programs in a single pass. The order given is kept and the first
 * of two shortcuts with an equal key wins, so the caller decides by its folder order which one
 * stays.
 */
#include "catalog/StartMenu.h"

#include <QFileInfo>
#include <QSet>

namespace startmenu {

std::vector<Program> programs(const std::vector<Shortcut>& shortcuts)
{
    std::vector<Program> found;
    QSet<QString> seen;
    for (const Shortcut& shortcut : shortcuts) {
        // completeBaseName cuts only the last suffix: "Tool 2.1.lnk" gives "Tool 2.1".
        const QString name = QFileInfo(shortcut.file).completeBaseName();
        if (name.isEmpty())
            continue;
        // Windows compares paths without regard to case; a shortcut to no file is its own.
        const QString key = shortcut.target.isEmpty()
                                ? QStringLiteral("file:") + shortcut.file.toCaseFolded()
                                : shortcut.target.toCaseFolded() + u'\n' + shortcut.arguments;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        Program program;
        program.id = shortcut.file;
        program.name = name;
        program.program = shortcut.target;
        // The stored arguments stay one unsplit string, so this list never holds more than one
        // element.
        if (!shortcut.arguments.isEmpty())
            program.arguments = QStringList{shortcut.arguments};
        program.file = shortcut.file;
        found.push_back(program);
    }
    return found;
}

} // namespace startmenu
