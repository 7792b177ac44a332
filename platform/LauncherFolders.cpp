/*
 * Works out the launcher's folders by string work alone, so the result depends on nothing but the
 * LauncherPlace given.
 */
#include "LauncherFolders.h"

namespace platform {

namespace {

std::string withSlash(std::string folder)
{
    // The empty test comes first because back() on an empty string is undefined; an empty folder
    // becomes "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string baseFolder(const std::string& variable, const std::string& home, const char* fallback)
{
    if (!variable.empty() && variable.front() == '/')
        return withSlash(variable);
    return withSlash(home) + fallback;
}

} // namespace

LauncherFolders launcherFoldersFor(const LauncherPlace& place)
{
    LauncherFolders folders;
    if ((place.userMayWrite && !place.othersMayWrite) || place.home.empty()) {
        folders.config = folders.state = withSlash(place.programFolder);
        return folders;
    }
    folders.userFolders = true;
    folders.sharedProgramFolder = place.othersMayWrite;
    // With home "/home/u" and xdgConfigHome "cfg", the relative value is passed over, giving
    // "/home/u/.config/kestrovane/".
    folders.config = baseFolder(place.xdgConfigHome, place.home, ".config/") + "kestrovane/";
    folders.state = baseFolder(place.xdgStateHome, place.home, ".local/state/") + "kestrovane/";
    // Only the path is built; whether the file exists is not checked here.
    if (!place.othersMayWrite && !place.shareFolder.empty())
        folders.sampleClips = withSlash(place.shareFolder) + "Kestrovane.clip";
    return folders;
}

} // namespace platform
