#pragma once

#include "LauncherFolders.h"

#include <QString>

// The folders the launcher's files go to, each ending in '/'.
struct LauncherFiles
{
    QString config; // clips and settings
    QString log;    // activity log
    // The folders are the user's own (the program's folder is not the user's alone), where links
    // at the files' names are the user's doing and are followed.
    bool ownFolders = false;
    QString sharedProgramFolder; // set when the files moved away from a folder others may write
};

// For files in the user's folders, makes those folders (each one it creates 0700: the log holds
// every command typed) and, on the first start, copies the install's sample clips file there (a
// clips file already there is never replaced; the copy is 0600). Files beside the program need
// nothing: their folder is the program's. Failures leave the folders as they are; the launcher
// then reports the files it cannot write as it does beside the program.
LauncherFiles prepareLauncherFiles(const platform::LauncherFolders& folders);

// Makes the folder and its missing parents, each one it creates readable by the user alone;
// folders already there keep their mode. False when the folder is not there afterwards.
bool makePrivatePath(const QString& folder);
