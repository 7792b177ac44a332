#pragma once

#include <memory>
#include <string>

// The program started when the user logs in: on Linux an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<id>.desktop (default ~/.config, <id> made of the folder and entry
// names as for the menu entry); on Windows a value under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run.
namespace platform {

struct AutostartEntry
{
    std::string targetPath; // the program started at login
    std::string name;       // the entry's name (the application)
    std::string folderName; // the company: with the name it tells one product's entry
};

class Autostart
{
public:
    virtual ~Autostart() = default;

    // Creates or replaces the entry. False when it could not be written.
    virtual bool createAutostart(const AutostartEntry& entry) = 0;
    // Removes the entry, but only when it still starts entry.targetPath: one the user pointed at
    // another program stays. True when it was removed.
    virtual bool removeAutostart(const AutostartEntry& entry) = 0;
    // The program the entry of that name starts; empty when there is none.
    virtual std::string autostartTarget(const AutostartEntry& entry) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<Autostart> createAutostart();

} // namespace platform
