#include "LauncherFolders.h"

namespace platform {

namespace {

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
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

LauncherFolders launcherFoldersFor(const std::string& programFolder, const std::string& home,
                                   const std::string& xdgConfigHome,
                                   const std::string& xdgStateHome, bool programFolderShared)
{
    LauncherFolders folders;
    const bool packaged = withoutTrailingSlashes(programFolder) == "/usr/bin";
    if ((!packaged && !programFolderShared) || home.empty()) {
        folders.config = folders.state = withSlash(programFolder);
        return folders;
    }
    folders.packaged = packaged;
    folders.sharedProgramFolder = !packaged;
    folders.config = baseFolder(xdgConfigHome, home, ".config/") + "kestrovane/";
    folders.state = baseFolder(xdgStateHome, home, ".local/state/") + "kestrovane/";
    if (packaged)
        folders.sampleClips = "/usr/share/kestrovane/Kestrovane.clip";
    return folders;
}

} // namespace platform
