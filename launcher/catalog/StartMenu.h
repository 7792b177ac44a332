#pragma once

#include "catalog/Program.h"

#include <QString>
#include <vector>

// The Start menu's shortcuts as programs: named by their file names, started through the shell.
namespace startmenu {

struct Shortcut
{
    QString file;      // the .lnk's full path
    QString target;    // what it points at; empty when it is no file (a shell item, an address)
    QString arguments; // as stored in the shortcut
};

// The user's folder comes first, so its shortcut wins over the all-users one of the same name or
// target. Shortcuts with the same target and arguments count once: installers often put one in
// each folder, or one beside the program's own folder.
std::vector<Program> programs(const std::vector<Shortcut>& shortcuts);

} // namespace startmenu
