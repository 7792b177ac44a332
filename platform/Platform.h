#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The operating-system services the two programs need. Plain C++ with UTF-8 strings, so that the
// Windows implementation needs no Qt. One implementation per OS is chosen by the build; tests
// replace it with fakes.
namespace platform {

// An entry of the system's list of installed programs. key names it in that list.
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

// A file another program holds open so that it cannot be replaced now.
struct FileInUse
{
    std::string path;    // as it was asked about
    std::string program; // the holder as the system names it; empty when it names nobody
};

class Platform
{
public:
    virtual ~Platform() = default;

    // Name of the user the process runs as; false when it cannot be read.
    virtual bool userName(std::string& name) = 0;

    // Starts a program or opens a document, folder or address: the whole command is one file,
    // with no arguments, never passed through a shell. The outcome is not reported.
    virtual void shellOpen(const std::string& command) = 0;

    // Hands the text to the desktop's default handler; true when the handler accepted it.
    // An empty text gives false at once.
    virtual bool openDocument(const std::string& text) = 0;

    // The same two without holding the caller: whatever may take time (asking the desktop for
    // a handler, with a time limit) runs off the caller's thread; the opening itself and done
    // come back on the caller's thread, through its event loop. The defaults do it at once.
    virtual void shellOpenLater(const std::string& command) { shellOpen(command); }
    virtual void openDocumentLater(const std::string& text, std::function<void(bool)> done)
    {
        done(openDocument(text));
    }

    // The per-user install record. keyPath is "\SOFTWARE\<company>\<application>".
    // readString: false when the key does not exist; otherwise value is the value's text, empty
    // when the value is absent. Throws std::runtime_error "Invalid registry data type: \"<name>\""
    // for a value of another type.
    virtual bool readRecord(const std::string& keyPath, const std::string& valueName,
                            std::string& value) = 0;
    // Opens the key with creation and writes the value as a string. False when the key cannot be
    // opened or created (nothing written); throws std::runtime_error
    // "Failed to set data for value \"<name>\"" when the write itself is refused.
    virtual bool writeRecord(const std::string& keyPath, const std::string& valueName,
                             const std::string& value) = 0;

    // The current user's desktop folder (empty when unknown).
    virtual std::string desktopFolder() = 0;

    // Creates or replaces the desktop shortcut named after shortcutName, pointing at targetPath,
    // with the working folder = targetPath up to its last separator and the given description.
    // Failures to write are not reported; throws only when the shortcut machinery itself fails.
    virtual void createDesktopShortcut(const std::string& targetPath,
                                       const std::string& shortcutName,
                                       const std::string& description) = 0;

    // ---- Uninstall ----
    // The calls below have defaults that do nothing, so that fakes need not provide them.

    // The shortcut as createDesktopShortcut makes it, offering to uninstall where the desktop
    // knows actions: uninstallProgram (empty: none) is started with "--uninstall".
    virtual void createDesktopShortcutWithUninstall(const std::string& targetPath,
                                                    const std::string& shortcutName,
                                                    const std::string& description,
                                                    const std::string& uninstallProgram)
    {
        (void)uninstallProgram;
        createDesktopShortcut(targetPath, shortcutName, description);
    }

    // Removes the desktop shortcut named after shortcutName, but only when it points at
    // targetPath: a shortcut the user made for something else of that name stays. True when it
    // was removed.
    virtual bool removeDesktopShortcut(const std::string& shortcutName,
                                       const std::string& targetPath)
    {
        (void)shortcutName;
        (void)targetPath;
        return false;
    }

    // Deletes the install record's value; its key goes too when nothing is left in it. True when
    // the value is gone (also when it was never there).
    virtual bool deleteRecord(const std::string& keyPath, const std::string& valueName)
    {
        (void)keyPath;
        (void)valueName;
        return false;
    }

    // The entry of the system's list of installed programs (Windows: "Apps", per user). Where
    // the system keeps no such list, nothing is written and the calls return false.
    virtual bool writeProgramEntry(const ProgramEntry& entry)
    {
        (void)entry;
        return false;
    }
    virtual bool removeProgramEntry(const std::string& key)
    {
        (void)key;
        return false;
    }

    // For a file that cannot be removed now (Windows: the running uninstaller itself): marks it
    // for removal when the system next starts. False when the system refuses or has no such way.
    virtual bool removeAtRestart(const std::string& path)
    {
        (void)path;
        return false;
    }

    // The applications-menu entry: on Linux $XDG_DATA_HOME/applications/<id>.desktop (default
    // ~/.local/share) with the icon copied below $XDG_DATA_HOME/icons/hicolor/, <id> made of the
    // folder and entry names; on Windows "Start Menu\Programs\<folderName>\<name>.lnk" in the
    // user's profile. An entry of that name is replaced. False when it could not be written.
    virtual bool createMenuEntry(const MenuEntry& entry)
    {
        (void)entry;
        return false;
    }
    // Removes the entry (with its icon and, on Windows, the folder when it became empty), but
    // only when it still points at entry.targetPath. True when it was removed.
    virtual bool removeMenuEntry(const MenuEntry& entry)
    {
        (void)entry;
        return false;
    }

    // Whether standard output is a terminal (a person watches it) rather than a file or pipe.
    virtual bool outputIsTerminal() { return false; }
    // A window program started from a console writes its lines there (Windows gives such a
    // program none of its own); output redirected to a file or pipe stays where it goes.
    virtual void useParentConsole() {}
    // Writes the text to the console when standard output (or error) is one, through the
    // console's own text call; false when it is a file or pipe (or the system has no such call),
    // and the caller writes the bytes.
    virtual bool writeConsole(bool error, const std::string& text)
    {
        (void)error;
        (void)text;
        return false;
    }
    // Whether a window can be shown at all (POSIX: a display server that answers). Asked before
    // any window exists, since the window system aborts a program it cannot connect to.
    virtual bool hasDisplay() { return true; }
    // ---- end of uninstall ----

    // Of the given files (full paths), those that another program holds so that replacing them
    // would fail, each with the program that holds it where the system can tell (Windows: the
    // Restart Manager). Missing files are not in use. POSIX replaces a file that is open
    // elsewhere, so there is nothing to report.
    virtual std::vector<FileInUse> filesInUse(const std::vector<std::string>& paths)
    {
        (void)paths;
        return {};
    }
};

// The implementation for the OS the program was built for.
std::unique_ptr<Platform> createPlatform();

// The full path of the running program's executable, links resolved (UTF-8; empty when unknown).
// Usable before any application object exists.
std::string executablePath();

// Where the launcher's single-instance lock and socket go when there is no runtime folder
// ($XDG_RUNTIME_DIR): a place no other user can create or take over first.
struct PrivatePlace
{
    bool ok = false;    // false: there is none; run without the hand-over
    std::string folder; // empty with ok: the system's own names are private (Windows)
};
// Linux: $XDG_CACHE_HOME/Kestrovane (when that is absolute) or <home>/.cache/Kestrovane, made
// with mode 0700; one that is not a folder of the user's own with that mode is refused and made
// again.
PrivatePlace privateRuntimePlace(const std::string& home);
// The program's arguments, its own name first, in UTF-8 and usable before any application object
// exists. Windows: from the wide command line (argv is in the ANSI code page there, which loses
// every letter outside it); elsewhere argv as the locale gives it.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Starts a program with no arguments in the given working folder, on its own: it outlives the
// caller and shares none of its standard streams or other handles (they are the null device),
// so whoever reads the caller's output sees its end when the caller ends. False when it could
// not be started.
bool startOnItsOwn(const std::string& program, const std::string& folder);

// Called by a second start before it hands over: lets the running instance take the foreground,
// which Windows grants only to the process the user started last.
void allowForegroundHandOver();

} // namespace platform
