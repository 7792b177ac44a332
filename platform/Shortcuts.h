#pragma once

#include <memory>
#include <string>

// Where the user finds the installed program to start it: the desktop shortcut and the
// applications-menu entry.
namespace platform {

// The program's entry in the desktop's applications menu.
struct MenuEntry
{
    std::string targetPath;       // the program it starts
    std::string name;             // shown in the menu; names the Windows shortcut
    std::string description;      // the entry's comment
    std::string folderName;       // the menu folder (the company), where the menu has folders
    std::string uninstallProgram; // offered with "--uninstall" where the desktop knows actions
    std::string iconPath;         // a .svg or square .png to show (Linux); empty: none
};

class Shortcuts
{
public:
    virtual ~Shortcuts() = default;

    // The current user's desktop folder (empty when unknown).
    virtual std::string desktopFolder() = 0;

    // Creates or replaces the desktop shortcut named after shortcutName, pointing at targetPath,
    // with the working folder = targetPath up to its last separator and the given description.
    // Failures to write are not reported; throws only when the shortcut machinery itself fails.
    virtual void createDesktopShortcut(const std::string& targetPath,
                                       const std::string& shortcutName,
                                       const std::string& description) = 0;
    // The same shortcut, offering to uninstall where the desktop knows actions: uninstallProgram
    // (empty: none) is started with "--uninstall".
    virtual void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                                    const std::string& shortcutName,
                                                    const std::string& description,
                                                    const std::string& uninstallProgram) = 0;
    // Removes the desktop shortcut named after shortcutName, but only when it points at
    // targetPath: a shortcut the user made for something else of that name stays. True when it
    // was removed.
    virtual bool removeDesktopShortcut(const std::string& shortcutName,
                                       const std::string& targetPath) = 0;

    // The applications-menu entry: on Linux $XDG_DATA_HOME/applications/<id>.desktop (default
    // ~/.local/share) with the icon copied below $XDG_DATA_HOME/icons/hicolor/, <id> made of the
    // folder and entry names; on Windows "Start Menu\Programs\<folderName>\<name>.lnk" in the
    // user's profile. An entry of that name is replaced. False when it could not be written.
    virtual bool createMenuEntry(const MenuEntry& entry) = 0;
    // Removes the entry (with its icon and, on Windows, the folder when it became empty), but
    // only when it still points at entry.targetPath. True when it was removed.
    virtual bool removeMenuEntry(const MenuEntry& entry) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<Shortcuts> createShortcuts();

} // namespace platform
