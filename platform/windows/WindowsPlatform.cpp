#include "WindowsPlatform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <lmcons.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

std::wstring toWide(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The text up to its first zero character.
std::string toUtf8(const wchar_t* text)
{
    const int length = static_cast<int>(wcslen(text));
    if (length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Closes the key on every way out, so that no registry handle outlives an operation.
class RegistryKey
{
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return key_; }
    HKEY* out() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// The record's path starts at the hive's root ("\SOFTWARE\..."); the registry functions take it
// relative to the hive, without the leading separator.
std::wstring subKey(const std::string& keyPath)
{
    std::wstring path = toWide(keyPath);
    if (!path.empty() && path.front() == L'\\') {
        path.erase(0, 1);
    }
    return path;
}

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

// Pairs CoInitialize with CoUninitialize on every way out of the scope. A failed CoInitialize
// (the thread already runs another apartment model) must not be balanced: that would tear down
// the caller's COM.
class ComScope
{
public:
    ComScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope()
    {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

template <class T> class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return object_; }
    void** out() { return reinterpret_cast<void**>(&object_); }

private:
    T* object_ = nullptr;
};

std::string systemMessage(HRESULT result)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? toUtf8(text) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '.' || message.back() == ' ' ||
                                message.back() == '\r' || message.back() == '\n')) {
        message.pop_back();
    }
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(result));
    return message.empty() ? std::string(code) : message + " (" + code + ")";
}

void checkShellLink(HRESULT result)
{
    if (FAILED(result)) {
        throw std::runtime_error("Cannot create the desktop shortcut: " + systemMessage(result));
    }
}

} // namespace

bool WindowsPlatform::userName(std::string& name)
{
    wchar_t buffer[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(buffer, &size)) {
        return false;
    }
    name = toUtf8(buffer);
    return true;
}

void WindowsPlatform::shellOpen(const std::string& command)
{
    ShellExecuteW(nullptr, L"open", toWide(command).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool WindowsPlatform::openDocument(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", toWide(text).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean the shell accepted the request.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool WindowsPlatform::readRecord(const std::string& keyPath, const std::string& valueName,
                                 std::string& value)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey(keyPath).c_str(), 0, KEY_READ, key.out()) !=
        ERROR_SUCCESS) {
        return false;
    }
    value = readString(key.get(), valueName);
    return true;
}

bool WindowsPlatform::writeRecord(const std::string& keyPath, const std::string& valueName,
                                  const std::string& value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey(keyPath).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(),
                        nullptr) != ERROR_SUCCESS) {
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

std::string WindowsPlatform::desktopFolder()
{
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(result) && path != nullptr ? toUtf8(path) : std::string();
    CoTaskMemFree(path);
    return folder;
}

void WindowsPlatform::createDesktopShortcut(const std::string& targetPath,
                                            const std::string& shortcutName,
                                            const std::string& description)
{
    // Declared first, so that COM is uninitialised after every interface below is released.
    const ComScope com;

    const std::string desktop = desktopFolder();
    std::string linkFile = desktop;
    if (!linkFile.empty() && !isSeparator(linkFile.back())) {
        linkFile += '\\';
    }
    linkFile += shortcutName + ".lnk";

    const size_t lastSeparator = targetPath.find_last_of("\\/");
    const std::string workingFolder = lastSeparator == std::string::npos
                                          ? std::string()
                                          : targetPath.substr(0, lastSeparator + 1);

    ComRef<IUnknown> object;
    checkShellLink(CoCreateInstance(CLSID_ShellLink, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                    object.out()));
    ComRef<IShellLinkW> link;
    checkShellLink(object->QueryInterface(IID_IShellLinkW, link.out()));
    // The outcome of the settings and of the save is not reported, by design of the callers.
    link->SetPath(toWide(targetPath).c_str());
    link->SetWorkingDirectory(toWide(workingFolder).c_str());
    link->SetDescription(toWide(description).c_str());

    ComRef<IPersistFile> file;
    checkShellLink(object->QueryInterface(IID_IPersistFile, file.out()));
    // Without a desktop the name alone would land in the root of the current drive.
    if (!desktop.empty()) {
        file->Save(toWide(linkFile).c_str(), TRUE);
    }
}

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

// One name of the programs list: a separator would reach another key.
bool isPlainKeyName(const std::string& name)
{
    return !name.empty() && name.find('\\') == std::string::npos;
}

bool setString(HKEY key, const wchar_t* name, const std::string& value)
{
    const std::wstring data = toWide(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool setOne(HKEY key, const wchar_t* name)
{
    const DWORD one = 1;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                          sizeof one) == ERROR_SUCCESS;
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
    ComRef<IUnknown> object;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                object.out()))) {
        return false;
    }
    ComRef<IPersistFile> persist;
    ComRef<IShellLinkW> link;
    if (FAILED(object->QueryInterface(IID_IPersistFile, persist.out())) ||
        FAILED(object->QueryInterface(IID_IShellLinkW, link.out())) ||
        FAILED(persist->Load(toWide(file).c_str(), STGM_READ))) {
        return false;
    }
    // Ours when it points at the target; a shortcut of that name for something else stays.
    wchar_t target[32768] = {};
    if (FAILED(link->GetPath(target, static_cast<int>(std::size(target)), nullptr, SLGP_RAWPATH)) ||
        CompareStringOrdinal(target, -1, toWide(targetPath).c_str(), -1, TRUE) != CSTR_EQUAL) {
        return false;
    }
    return DeleteFileW(toWide(file).c_str()) != 0;
}

bool WindowsPlatform::deleteRecord(const std::string& keyPath, const std::string& valueName)
{
    const std::wstring path = subKey(keyPath);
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
    if (entry.displayVersion.empty()) {
        RegDeleteValueW(key.get(), L"DisplayVersion"); // an update may no longer know it
    } else {
        ok = ok && setString(key.get(), L"DisplayVersion", entry.displayVersion);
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

std::unique_ptr<Platform> createPlatform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace platform
