// The install record on Windows: a string value below HKEY_CURRENT_USER.
#include "InstallRecord.h"
#include "WinSupport.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <vector>

namespace platform {
using namespace win;

namespace {

class WindowsInstallRecord : public InstallRecord
{
public:
    bool readRecord(const std::string& keyPath, const std::string& valueName,
                    std::string& value) override;
    bool writeRecord(const std::string& keyPath, const std::string& valueName,
                     const std::string& value) override;
    bool deleteRecord(const std::string& keyPath, const std::string& valueName) override;
};

bool isStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

std::runtime_error invalidType(const std::string& valueName)
{
    return std::runtime_error("Invalid registry data type: \"" + valueName + "\"");
}

std::string readString(HKEY key, const std::string& valueName)
{
    const std::wstring name = toWide(valueName);
    // The value may change between asking for its size and reading it: ask again then.
    for (;;) {
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
            return {}; // an absent value reads as empty
        }
        if (!isStringType(type)) {
            throw invalidType(valueName);
        }
        // Stored strings need not end in a zero, nor have an even size: keep one zero spare.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
        DWORD capacity = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer.data()), &capacity);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return {};
        }
        if (!isStringType(type)) {
            throw invalidType(valueName);
        }
        return toUtf8(buffer.data());
    }
}

// A key with neither values nor subkeys left.
bool isEmptyKey(HKEY parent, const std::wstring& subKey)
{
    RegistryKey key;
    if (RegOpenKeyExW(parent, subKey.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD subKeys = 0;
    DWORD values = 0;
    return RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                            &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
}

} // namespace

bool WindowsInstallRecord::readRecord(const std::string& keyPath, const std::string& valueName,
                                      std::string& value)
{
    const std::wstring path = subKey(keyPath);
    RegistryKey key;
    if (path.empty() ||
        RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        return false;
    }
    value = readString(key.get(), valueName);
    return true;
}

bool WindowsInstallRecord::writeRecord(const std::string& keyPath, const std::string& valueName,
                                       const std::string& value)
{
    const std::wstring path = subKey(keyPath);
    RegistryKey key;
    if (path.empty() ||
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring data = toWide(value);
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.get(), toWide(valueName).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()), bytes) != ERROR_SUCCESS) {
        throw std::runtime_error("Failed to set data for value \"" + valueName + "\"");
    }
    return true;
}

bool WindowsInstallRecord::deleteRecord(const std::string& keyPath, const std::string& valueName)
{
    const std::wstring path = subKey(keyPath);
    if (path.empty()) {
        return true; // a key path that is not valid UTF-8 names no key: no record
    }
    {
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, key.out()) !=
            ERROR_SUCCESS) {
            return true; // no key, no record
        }
        const LSTATUS status = RegDeleteValueW(key.get(), toWide(valueName).c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return false;
        }
    }
    // The application's key, then the company's, when nothing else is left in them.
    std::wstring key = path;
    for (int level = 0; level < 2 && !key.empty(); ++level) {
        if (!isEmptyKey(HKEY_CURRENT_USER, key) ||
            RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()) != ERROR_SUCCESS) {
            break;
        }
        const size_t cut = key.find_last_of(L'\\');
        key = cut == std::wstring::npos ? std::wstring() : key.substr(0, cut);
    }
    return true;
}

std::unique_ptr<InstallRecord> createInstallRecord()
{
    return std::make_unique<WindowsInstallRecord>();
}

} // namespace platform
