#pragma once

#include "uninstall/Uninstall.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

struct RunState;

// The end of an uninstall, once every listed file is gone: what points into the folder from
// outside (shortcut, menu entry, start at login, record, the system's entry), then the list and
// the folders. A run journal in phase "removing" is written before it, so that an end that was
// killed is finished by the next run on the folder, whatever that run is.
namespace uninstallend {

// The install record of the product, as found before the folder may be gone.
struct Recorded
{
    std::string folder;
    bool exists = false; // there is a record of the product at all
    bool own = false;    // it names this folder, however spelled
};

Recorded findRecord(const InstallTargets& os, const UninstallChoices& c);

// Everything outside the folder that starts the install or lists it, as far as it still points
// into this folder. `eachDone`: each removal is told as done (nothing else tells what the
// uninstall did), else each step as it begins. Returns how many were removed.
int removeSystemEntries(const InstallTargets& os, const UninstallChoices& c, const Recorded& r,
                        const std::function<void(const QString&)>& say, bool eachDone);

// The journal of the end: the folder, whether the install made it and how many folders above it.
RunState endState(const UninstallChoices& c, bool ownFolder, int createdParents);

// Finishes an end that a killed uninstall began (the state a journal in phase "removing" holds):
// the entries outside, the list, every folder inside that is empty, the folder itself and the
// folders the install made above it while they are empty. Nothing that holds a file goes.
// Returns what it did, for the user.
QString finishInterrupted(const InstallTargets& os, const RunState& state);

// Deepest first, so that a folder is empty when its turn comes.
void sortDeepestFirst(std::vector<QString>& paths);

// The folder and the folders the install made above it, nearest first (never past the root).
QStringList madeFolders(const QString& folder, int createdParents);

// The list and the folders, once the entries outside are gone: `subfolders` deepest first (only
// empty ones go), then the folder when the install made it, then the folders above it. True when
// the folder itself went.
bool removeFolders(const QString& folder, const std::vector<QString>& subfolders, bool ownFolder,
                   int createdParents);

} // namespace uninstallend
