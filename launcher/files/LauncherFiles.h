#pragma once

#include "LauncherFolders.h"

#include <QString>

// The folders the launcher's files go to, each ending in '/'.
struct LauncherFiles
{
    QString config; // clips and settings
    QString log;    // activity log
    // The folders are the user's own (a packaged install, or a program folder others may
    // write), where links at the files' names are the user's doing and are followed.
    bool ownFolders = false;
    QString sharedProgramFolder; // set when the files moved away from such a program folder
};

// For a packaged install (or a program folder others may write), makes the user's folders and, on
// the first start, copies the package's sample clips file there (a clips file already there is
// never replaced). Other installs need nothing: their folder is the program's. Failures leave the
// folders as they are; the launcher then reports the files it cannot write as it does beside the
// program.
LauncherFiles prepareLauncherFiles(const platform::LauncherFolders& folders);
