#pragma once

#include <memory>
#include <string>
#include <vector>

// Files that cannot be replaced or removed now because a program holds them.
namespace platform {

// A file another program holds open so that it cannot be replaced now.
struct FileInUse
{
    std::string path;    // as it was asked about
    std::string program; // the holder as the system names it; empty when it names nobody
};

class BusyFiles
{
public:
    virtual ~BusyFiles() = default;

    // Of the given files (full paths), those that another program holds so that replacing them
    // would fail, each with the program that holds it where the system can tell (Windows: the
    // Restart Manager). Missing files are not in use. POSIX replaces a file that is open
    // elsewhere, so there is nothing to report.
    virtual std::vector<FileInUse> filesInUse(const std::vector<std::string>& paths) = 0;

    // For a file that cannot be removed now (Windows: the running uninstaller itself): marks it
    // for removal when the system next starts. False when the system refuses or has no such way.
    virtual bool removeAtRestart(const std::string& path) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<BusyFiles> createBusyFiles();

} // namespace platform
