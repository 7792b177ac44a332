#pragma once

#include "catalog/Program.h"

#include <QStringList>
#include <functional>
#include <vector>

// Where this system lists its installed programs, and the reading of them.
namespace catalog {

struct Source
{
    QStringList folders;                        // watched: a change is read again
    std::function<std::vector<Program>()> read; // runs off the window's thread; none: no list
};

// Linux: the desktop entries of the XDG data folders, for this session's desktop and language.
// Windows: the shortcuts of the user's and all users' Start menu.
Source systemSource();

} // namespace catalog
