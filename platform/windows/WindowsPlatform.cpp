/*
 * Implements the Windows side of the platform interface with Win32 calls: the user's name, opening
 * things through the shell, string values below HKEY_CURRENT_USER, and the desktop shortcut. Text
 * enters and leaves as UTF-8 and is converted to UTF-16 around each system call. Registry keys and
 * COM objects sit in scope-bound owners, so early returns and exceptions release them too.
 * Failures surface in two ways: a false or empty result, or a std::runtime_error for a value of
 * the wrong type, a failed registry write or a shell link that cannot be made.
 */
#include "WindowsPlatform.h"
#include "WinSupport.h"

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
using namespace win;
namespace {

bool isStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

std::runtime_error invalidType(const std::string& valueName)
{
    return std::runtime_error("Invalid registry data type: \"" + valueName + "\"");
}

// Returns the value as stored: variables in a REG_EXPAND_SZ string are not expanded, and the text
// ends at its first zero. Throws when the value exists with a type that is not a string.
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
        // One element is withheld from the call, so the buffer stays terminated whatever is
        // stored. For 6 bytes without a zero, the buffer has 5 elements and the capacity is 8
        // bytes; an odd 7 bytes still fit.
        DWORD capacity = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(buffer.data()), &capacity);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return {};
        }
        // The type is checked again because the value may have been replaced since the size query.
        if (!isStringType(type)) {
            throw invalidType(valueName);
        }
        return toUtf8(buffer.data());
    }
}

std::string systemMessage(HRESULT result)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast; LocalFree must release it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? toUtf8(text) : std::string();
    LocalFree(text);
    // System messages usually end in a full stop and a line break, which would separate the text
    // from the code appended below.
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
    // UNLEN does not count the terminating zero, so both the buffer and the size passed in have
    // one more.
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

// False means the key could not be opened, and the output is left untouched. An absent value in an
// existing key gives true with an empty string.
bool WindowsPlatform::readRecord(const std::string& keyPath, const std::string& valueName,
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

// Creates the key when it is missing. Returns false if the key cannot be opened or created, but
// throws if setting the value fails.
bool WindowsPlatform::writeRecord(const std::string& keyPath, const std::string& valueName,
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
    // The size is in bytes and includes the terminating zero: "ab" gives (2 + 1) * 2 = 6.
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
    // The path must be freed whether or not the call succeeded; CoTaskMemFree accepts null.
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
    // A desktop at a drive root such as "D:\" already ends in a separator.
    if (!linkFile.empty() && !isSeparator(linkFile.back())) {
        linkFile += '\\';
    }
    linkFile += shortcutName + ".lnk";

    ShellLink shellLink;
    // Runs before the desktop check at the end, so a link object that cannot be made throws even
    // when there is no desktop.
    checkShellLink(newShellLink(shellLink));
    // The outcome of the settings and of the save is not reported, by design of the callers.
    shellLink.link->SetPath(toWide(targetPath).c_str());
    // The folder keeps its last separator: "C:\App\tool.exe" gives "C:\App\".
    shellLink.link->SetWorkingDirectory(toWide(workingFolderOf(targetPath)).c_str());
    shellLink.link->SetDescription(toWide(description).c_str());
    // Without a desktop the name alone would land in the root of the current drive.
    if (!desktop.empty()) {
        shellLink.file->Save(toWide(linkFile).c_str(), TRUE);
    }
}

std::unique_ptr<Platform> createPlatform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace platform
