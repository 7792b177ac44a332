#pragma once

#include <QString>

// Checks of an install folder before a run touches it.
namespace installfolder {

// The folder made absolute: a relative one is taken from `base` (the working folder for --dir,
// the home folder for SetupPath and a typed folder), with native separators; an absolute one is
// returned as it stands.
QString absolute(const QString& folder, const QString& base);

// Why the folder may not be an install folder (a name the system cannot hold, a disk's root, the
// home folder itself, a system folder itself); empty when it may.
QString refusal(const QString& folder);

// How many files and links lie below the folder (links not followed); 0 for a missing folder.
// Stops counting at `limit`.
int countFiles(const QString& folder, int limit = 1000000);

} // namespace installfolder
