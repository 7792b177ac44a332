// Start at login on Windows: a string value under the current user's Run key, holding the
// program's quoted path; Windows starts it when the user logs in.
#include "Autostart.h"
#include "WinSupport.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace platform {
using namespace win;

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value's name: the company and the application, as the Apps entry names the product.
std::wstring valueName(const AutostartEntry& entry)
{
    return toWide(entry.folderName.empty() ? entry.name : entry.folderName + " " + entry.name);
}

// The path with backslashes, as Windows starts it.
std::wstring nativePath(const std::string& path)
{
    std::wstring wide = toWide(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

// The value's text; empty when there is none or it is no string.
std::wstring readValue(const AutostartEntry& entry)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
        return {};
    }
    const std::wstring name = valueName(entry);
    for (;;) {
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return {};
        }
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
        DWORD capacity = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer.data()), &capacity);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        return status == ERROR_SUCCESS ? std::wstring(buffer.data()) : std::wstring();
    }
}

// The program a Run value starts: its first argument, quoted or not.
std::wstring programOf(const std::wstring& command)
{
    if (!command.empty() && command.front() == L'"') {
        const std::size_t close = command.find(L'"', 1);
        return close == std::wstring::npos ? std::wstring() : command.substr(1, close - 1);
    }
    return command.substr(0, command.find(L' '));
}

bool samePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

class WindowsAutostart : public Autostart
{
public:
    bool createAutostart(const AutostartEntry& entry) override
    {
        const std::wstring program = nativePath(entry.targetPath);
        if (program.empty()) {
            return false;
        }
        RegistryKey key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const std::wstring command = L"\"" + program + L"\"";
        return RegSetValueExW(key.get(), valueName(entry).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
    }

    bool removeAutostart(const AutostartEntry& entry) override
    {
        if (!samePath(programOf(readValue(entry)), nativePath(entry.targetPath))) {
            return false;
        }
        RegistryKey key;
        return RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.out()) ==
                   ERROR_SUCCESS &&
               RegDeleteValueW(key.get(), valueName(entry).c_str()) == ERROR_SUCCESS;
    }

    std::string autostartTarget(const AutostartEntry& entry) override
    {
        const std::wstring program = programOf(readValue(entry));
        return program.empty() ? std::string() : toUtf8(program.c_str());
    }
};

} // namespace

std::unique_ptr<Autostart> createAutostart()
{
    return std::make_unique<WindowsAutostart>();
}

} // namespace platform
