#pragma once

#include "Platform.h"

namespace platform {

// The OS layer on Windows: the wide Win32 and COM functions, UTF-8 converted to UTF-16 at the
// boundary so that names outside the ANSI code page arrive as typed.
class WindowsPlatform : public Platform
{
public:
    bool userName(std::string& name) override;
    void shellOpen(const std::string& command) override;
    bool openDocument(const std::string& text) override;
    bool readRecord(const std::string& keyPath, const std::string& valueName,
                    std::string& value) override;
    bool writeRecord(const std::string& keyPath, const std::string& valueName,
                     const std::string& value) override;
    std::string desktopFolder() override;
    void createDesktopShortcut(const std::string& targetPath, const std::string& shortcutName,
                               const std::string& description) override;

    bool removeDesktopShortcut(const std::string& shortcutName,
                               const std::string& targetPath) override;
    bool deleteRecord(const std::string& keyPath, const std::string& valueName) override;
    bool writeProgramEntry(const ProgramEntry& entry) override;
    bool removeProgramEntry(const std::string& key) override;
    bool removeAtRestart(const std::string& path) override;
    bool createMenuEntry(const MenuEntry& entry) override;
    bool removeMenuEntry(const MenuEntry& entry) override;
    bool outputIsTerminal() override;
    void useParentConsole() override;
    bool writeConsole(bool error, const std::string& text) override;
    std::vector<FileInUse> filesInUse(const std::vector<std::string>& paths) override;
};

// The key of the per-user list of installed programs, relative to HKEY_CURRENT_USER.
extern const wchar_t kProgramsKey[];

} // namespace platform
