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
};

} // namespace platform
