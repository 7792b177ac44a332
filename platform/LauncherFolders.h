#pragma once

#include <string>

// Where the launcher keeps its clips file, settings file and activity log.
namespace platform {

struct LauncherFolders
{
    std::string config; // clips and settings, ending in '/'
    std::string state;  // activity log, ending in '/'
    // Installed as a system package: the program's folder belongs to the system, so the files
    // live in the user's folders, and a first start seeds the clips file from sampleClips.
    bool packaged = false;
    std::string sampleClips;
    // The program's folder may be written by other users, who could plant links or files there:
    // the files live in the user's folders as for a packaged install, without a sample.
    bool sharedProgramFolder = false;
};

// The rule, without reading anything: a program whose folder is /usr/bin was installed by the
// system's package manager and keeps its files in $XDG_CONFIG_HOME/kestrovane/ and
// $XDG_STATE_HOME/kestrovane/ (defaults ~/.config and ~/.local/state; a relative value is
// ignored, as the XDG base directory rules say), and so does one whose folder others may write
// (programFolderShared). Every other install keeps them beside the program. programFolder is
// the executable's folder with links resolved.
LauncherFolders launcherFoldersFor(const std::string& programFolder, const std::string& home,
                                   const std::string& xdgConfigHome,
                                   const std::string& xdgStateHome,
                                   bool programFolderShared = false);

// Whether users other than this one (and the system) may write the folder (Linux: writable by
// others, by a group other than the user's, or owned by another user); false on Windows.
bool othersMayWrite(const std::string& folder);

// The folders for this process: the rule above with the process's environment on Linux; beside
// the program on Windows. programFolder as for launcherFoldersFor.
LauncherFolders launcherFolders(const std::string& programFolder);

} // namespace platform
