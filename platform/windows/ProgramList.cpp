// The per-user "Apps" entry: a key of the uninstall list below HKEY_CURRENT_USER.
#include "ProgramList.h"
#include "WinSupport.h"

namespace platform {
using namespace win;

namespace {

// The key of the per-user list of installed programs, relative to HKEY_CURRENT_USER.
const wchar_t kProgramsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class WindowsProgramList : public ProgramList
{
public:
    bool writeProgramEntry(const ProgramEntry& entry) override;
    bool removeProgramEntry(const std::string& key) override;
};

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

bool WindowsProgramList::writeProgramEntry(const ProgramEntry& entry)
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

bool WindowsProgramList::removeProgramEntry(const std::string& key)
{
    if (!isPlainKeyName(key)) {
        return false;
    }
    const std::wstring path = std::wstring(kProgramsKey) + L"\\" + toWide(key);
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::unique_ptr<ProgramList> createProgramList()
{
    return std::make_unique<WindowsProgramList>();
}

} // namespace platform
