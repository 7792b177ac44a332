#pragma once

#include <memory>
#include <string>

// The operating-system services the two programs need. Plain C++ with UTF-8 strings, so that the
// Windows implementation needs no Qt. One implementation per OS is chosen by the build; tests
// replace it with fakes.
namespace platform {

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
};

// The implementation for the OS the program was built for.
std::unique_ptr<Platform> createPlatform();

// The full path of the running program's executable, links resolved (UTF-8; empty when unknown).
// Usable before any application object exists.
std::string executablePath();

// Called by a second start before it hands over: lets the running instance take the foreground,
// which Windows grants only to the process the user started last.
void allowForegroundHandOver();

} // namespace platform
