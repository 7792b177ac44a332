#include "cli/SetupExit.h"

#include "system/FilesInUse.h"
#include "unzip/archive/NamePolicy.h"

SetupExit exitCodeOf(const std::exception& error)
{
    if (dynamic_cast<const FolderBusyError*>(&error))
        return ExitFolderBusy;
    if (dynamic_cast<const FilesInUseError*>(&error))
        return ExitFileInUse;
    if (dynamic_cast<const unpack::DiskFullError*>(&error))
        return ExitDiskFull;
    return ExitRunError;
}
