#pragma once

#include "cli/CommandLineRun.h"

#include <QString>

// setup --check [ARCHIVE]: lists every entry the unpacker would refuse on Windows or on this
// system, one line each on standard output, then how many. `archive` empty: SetupFiles.zip in
// the installer's folder (ending in a separator); a relative one is taken from the working
// folder. Returns ExitOk when none would be refused, ExitRunError otherwise or when the archive
// cannot be read (the error on standard error).
int runArchiveCheck(const QString& archive, const QString& installerFolder, const Console& console);
