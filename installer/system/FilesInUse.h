#pragma once

#include "manifest/PathList.h"

#include <QString>
#include <stdexcept>

namespace platform {
class BusyFiles;
}

// A run refused before its first change because another program holds files it would replace.
// The wizard offers Retry on it; the command line ends with the text.
class FilesInUseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace filesinuse {

// The files below the folder (paths relative to it, '/'-separated) that another program holds,
// one line each: "<file> is used by <program>." where the system names the holder, else
// "<file> is used by another program."; then what to do. Empty when none is held.
QString refusal(platform::BusyFiles& busyFiles, const QString& folder, const PathList& paths);

} // namespace filesinuse
