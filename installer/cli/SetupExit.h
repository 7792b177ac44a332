#pragma once

#include <exception>
#include <stdexcept>

// setup's exit codes: what a script or a package manager (winget's ExpectedReturnCodes) can tell
// a user apart. The README's "Exit status" lists them.
enum SetupExit {
    ExitOk = 0,
    ExitRunError = 1,     // any other failure: the error is on standard error
    ExitBadArguments = 2, // with the usage text; also a window asked for without a display
    ExitFolderBusy = 3,   // another setup works on the install folder
    ExitFileInUse = 4,    // another program holds a file the run would replace
    ExitDiskFull = 5,     // the files would not fit on the install folder's disk
    ExitCancelled = 6,    // the user said no, or closed the wizard before it installed
};

// Another setup holds the install folder's run lock.
class FolderBusyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The exit code of a run that ended with this error.
SetupExit exitCodeOf(const std::exception& error);
