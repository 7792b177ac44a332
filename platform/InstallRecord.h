#pragma once

#include <memory>
#include <string>

// The per-user install record: where an install remembers its folder (Windows: the registry
// below HKEY_CURRENT_USER; elsewhere a store file of the same shape).
namespace platform {

class InstallRecord
{
public:
    virtual ~InstallRecord() = default;

    // keyPath is "\SOFTWARE\<company>\<application>".
    // readRecord: false when the key does not exist; otherwise value is the value's text, empty
    // when the value is absent. Throws std::runtime_error "Invalid registry data type: \"<name>\""
    // for a value of another type.
    virtual bool readRecord(const std::string& keyPath, const std::string& valueName,
                            std::string& value) = 0;
    // Opens the key with creation and writes the value as a string. False when the key cannot be
    // opened or created (nothing written); throws std::runtime_error
    // "Failed to set data for value \"<name>\"" when the write itself is refused.
    virtual bool writeRecord(const std::string& keyPath, const std::string& valueName,
                             const std::string& value) = 0;
    // Deletes the value; its key goes too when nothing is left in it. True when the value is
    // gone (also when it was never there).
    virtual bool deleteRecord(const std::string& keyPath, const std::string& valueName) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<InstallRecord> createInstallRecord();

} // namespace platform
