// The Windows side of the uninstall: the per-user "Apps" entry, removing our own desktop
// shortcut and the install record, removal at restart, and the console of a window program.
#include "WinSupport.h"
#include "WindowsPlatform.h"

#include <shlobj.h>

#include <cstdio>
#include <iterator>

namespace platform {
using namespace win;

const wchar_t kProgramsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

namespace {

// The desktop shortcut's file, as createDesktopShortcut names it; empty without a desktop.
std::string shortcutFile(const std::string& desktop, const std::string& shortcutName)
{
    if (desktop.empty()) {
        return {};
    }
    std::string file = desktop;
    if (!isSeparator(file.back())) {
        file += '\\';
    }
    return file + shortcutName + ".lnk";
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

// One name of the programs list: a separator would reach another key, and a name that is not
// valid UTF-8 (no name after the conversion) the list itself.
bool isPlainKeyName(const std::string& name)
{
    return !name.empty() && name.find('\\') == std::string::npos && !toWide(name).empty();
}

bool setString(HKEY key, const wchar_t* name, const std::string& value)
{
    const std::wstring data = toWide(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const wchar_t* name, DWORD number)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof number) == ERROR_SUCCESS;
}

bool setOne(HKEY key, const wchar_t* name)
{
    return setNumber(key, name, 1);
}

// A value the entry does not know is removed, so that an update never keeps a stale one.
bool setOptionalString(HKEY key, const wchar_t* name, const std::string& value)
{
    if (value.empty()) {
        const LSTATUS status = RegDeleteValueW(key, name);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return setString(key, name, value);
}

} // namespace

bool WindowsPlatform::removeDesktopShortcut(const std::string& shortcutName,
                                            const std::string& targetPath)
{
    const ComScope com;
    const std::string file = shortcutFile(desktopFolder(), shortcutName);
    if (file.empty() || shortcutName.find_first_of("\\/") != std::string::npos) {
        return false;
    }
    // Ours when it points at the target; a shortcut of that name for something else stays.
    if (!linkPointsAt(toWide(file), targetPath)) {
        return false;
    }
    return DeleteFileW(toWide(file).c_str()) != 0;
}

bool WindowsPlatform::deleteRecord(const std::string& keyPath, const std::string& valueName)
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

bool WindowsPlatform::writeProgramEntry(const ProgramEntry& entry)
{
    if (!isPlainKeyName(entry.key)) {
        return false;
    }
    RegistryKey key;
    const std::wstring path = std::wstring(kProgramsKey) + L"\\" + toWide(entry.key);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = setString(key.get(), L"DisplayName", entry.displayName) &&
              setString(key.get(), L"Publisher", entry.publisher) &&
              setString(key.get(), L"InstallLocation", entry.installLocation) &&
              setString(key.get(), L"UninstallString", entry.uninstallString) &&
              setString(key.get(), L"QuietUninstallString", entry.quietUninstallString) &&
              setOne(key.get(), L"NoModify") && setOne(key.get(), L"NoRepair");
    ok = setOptionalString(key.get(), L"DisplayVersion", entry.displayVersion) && ok;
    ok = setOptionalString(key.get(), L"DisplayIcon", entry.displayIcon) && ok;
    ok = setOptionalString(key.get(), L"InstallDate", entry.installDate) && ok;
    ok = setOptionalString(key.get(), L"URLInfoAbout", entry.urlInfoAbout) && ok;
    if (entry.estimatedSizeKb == 0) {
        RegDeleteValueW(key.get(), L"EstimatedSize");
    } else {
        ok =
            setNumber(key.get(), L"EstimatedSize", static_cast<DWORD>(entry.estimatedSizeKb)) && ok;
    }
    return ok;
}

bool WindowsPlatform::removeProgramEntry(const std::string& key)
{
    if (!isPlainKeyName(key)) {
        return false;
    }
    const std::wstring path = std::wstring(kProgramsKey) + L"\\" + toWide(key);
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool WindowsPlatform::removeAtRestart(const std::string& path)
{
    // Windows keeps these in the machine's part of the registry: only an administrator's
    // request is accepted, and the caller then leaves the file in place.
    return MoveFileExW(toWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool WindowsPlatform::outputIsTerminal()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

bool WindowsPlatform::writeConsole(bool error, const std::string& text)
{
    const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    const std::wstring wide = toWide(text);
    DWORD written = 0;
    return wide.empty() || WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                         &written, nullptr) != 0;
}

void WindowsPlatform::useParentConsole()
{
    const auto redirected = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = redirected(STD_OUTPUT_HANDLE);
    const bool err = redirected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!out) {
        (void)std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}

} // namespace platform
