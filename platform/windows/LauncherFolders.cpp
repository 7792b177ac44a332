#include "LauncherFolders.h"

namespace platform {

// The folder's rights are the install's (a per-user folder of the user's own profile).
bool othersMayWrite(const std::string&)
{
    return false;
}

// Windows has no system package of the launcher: its files always lie beside the program.
LauncherFolders launcherFolders(const std::string& programFolder)
{
    LauncherFolders folders;
    folders.config = programFolder;
    if (folders.config.empty() || (folders.config.back() != '/' && folders.config.back() != '\\'))
        folders.config += '/';
    folders.state = folders.config;
    return folders;
}

} // namespace platform
