// POSIX replaces and removes a file that another program holds open (the holder keeps the old
// one), so no file is ever busy in this sense.
#include "BusyFiles.h"

namespace platform {

namespace {

class NoBusyFiles : public BusyFiles
{
public:
    std::vector<FileInUse> filesInUse(const std::vector<std::string>&) override { return {}; }
    bool removeAtRestart(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<BusyFiles> createBusyFiles()
{
    return std::make_unique<NoBusyFiles>();
}

} // namespace platform
