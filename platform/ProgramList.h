#pragma once

#include <memory>
#include <string>

// The system's list of installed programs (Windows: "Apps", per user).
namespace platform {

// An entry of the list. key names it in that list.
struct ProgramEntry
{
    std::string key;
    std::string displayName;
    std::string displayVersion; // left out when empty
    std::string publisher;
    std::string installLocation;
    std::string uninstallString;
    std::string quietUninstallString;
    std::string displayIcon;           // "<file>,<index>"; left out when empty
    unsigned long estimatedSizeKb = 0; // left out when 0
    std::string installDate;           // yyyymmdd; left out when empty
    std::string urlInfoAbout;          // the product's web address; left out when empty
};

class ProgramList
{
public:
    virtual ~ProgramList() = default;

    // Writes or removes the entry. Where the system keeps no such list, nothing is written and
    // the calls return false.
    virtual bool writeProgramEntry(const ProgramEntry& entry) = 0;
    virtual bool removeProgramEntry(const std::string& key) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<ProgramList> createProgramList();

} // namespace platform
