#pragma once

#include <string>

// Where the launcher keeps its clips file, settings file and activity log.
namespace platform {

// What the rule looks at, gathered by launcherFolders() (tests give their own).
struct LauncherPlace
{
    std::string programFolder; // the executable's folder, links resolved
    std::string home;
    std::string xdgConfigHome;
    std::string xdgStateHome;
    std::string shareFolder;  // the install's share folder, where the sample clips file lies
    bool userMayWrite = true; // this user may create files in programFolder
    bool othersMayWrite = false;
};

struct LauncherFolders
{
    std::string config; // clips and settings, ending in '/'
    std::string state;  // activity log, ending in '/'
    // The files live in the user's folders, which the launcher makes on its first start.
    bool userFolders = false;
    // Copied into the user's folder on the first start when set (never from a folder that
    // others may write, who could have planted it).
    std::string sampleClips;
    // The program's folder may be written by other users: the console says why the files moved.
    bool sharedProgramFolder = false;
};

// The rule, without reading anything: the files lie beside the program when this user may write
// its folder and no other user may (an install by setup, a portable copy); otherwise, whatever
// the prefix (a package, cmake --install into /usr, a read-only image, a folder open to others),
// in $XDG_CONFIG_HOME/kestrovane/ and $XDG_STATE_HOME/kestrovane/ (defaults ~/.config and
// ~/.local/state; a relative value is ignored, as the XDG base directory rules say), seeded from
// shareFolder's Kestrovane.clip. Without a home folder they stay beside the program.
LauncherFolders launcherFoldersFor(const LauncherPlace& place);

// Whether users other than this one (and the system) may write the folder (Linux: writable by
// others, by a group other than the user's, or owned by another user); false on Windows.
bool othersMayWrite(const std::string& folder);

// The folders for this process: the rule above with the process's environment and the
// folder's rights on Linux; beside the program on Windows. programFolder as in LauncherPlace.
LauncherFolders launcherFolders(const std::string& programFolder);

} // namespace platform
