#pragma once

// Pieces that the parts of the Windows OS layer share: text conversion at the UTF-8/UTF-16
// boundary (strict, windows/Utf16.h), and owners that close registry keys and release COM on
// every way out.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "LinkFile.h"
#include "windows/Utf16.h"

#include <cstdio>
#include <string>

namespace platform {
namespace win {

// Empty for text that is not valid UTF-8.
inline std::wstring toWide(const std::string& text)
{
    return utf16::fromUtf8(text);
}

// The text up to its first zero character; empty when it holds an unpaired surrogate.
inline std::string toUtf8(const wchar_t* text)
{
    return utf16::toUtf8(std::wstring_view(text));
}

// The system's text for an error code, with the code: "Access is denied (error 0x00000005)".
inline std::string systemMessage(HRESULT result)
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

inline bool isSeparator(char c)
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
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return m_key; }
    HKEY* out() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

// The record's path starts at the hive's root ("\SOFTWARE\..."); the registry functions take it
// relative to the hive, without the leading separator. Empty (which would be the hive itself:
// callers refuse it) when the path is not valid UTF-8.
inline std::wstring subKey(const std::string& keyPath)
{
    std::wstring path = toWide(keyPath);
    if (!path.empty() && path.front() == L'\\') {
        path.erase(0, 1);
    }
    return path;
}

// Pairs CoInitialize with CoUninitialize on every way out of the scope. A failed CoInitialize
// (the thread already runs another apartment model) must not be balanced: that would tear down
// the caller's COM.
class ComScope
{
public:
    ComScope() : m_initialised(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope()
    {
        if (m_initialised) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_initialised;
};

template <class T> class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_object != nullptr) {
            m_object->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return m_object; }
    void** out() { return reinterpret_cast<void**>(&m_object); }

private:
    T* m_object = nullptr;
};

// A new shell link object, as the link and as the file it is saved to or loaded from. COM must
// be initialised.
struct ShellLink
{
    ComRef<IShellLinkW> link;
    ComRef<IPersistFile> file;
};
inline HRESULT newShellLink(ShellLink& shellLink)
{
    ComRef<IUnknown> object;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                         IID_IUnknown, object.out());
    if (SUCCEEDED(result)) {
        result = object->QueryInterface(IID_IShellLinkW, shellLink.link.out());
    }
    if (SUCCEEDED(result)) {
        result = object->QueryInterface(IID_IPersistFile, shellLink.file.out());
    }
    return result;
}

// The folder a shortcut to the program starts in: its path up to the last separator.
inline std::string workingFolderOf(const std::string& targetPath)
{
    const size_t lastSeparator = targetPath.find_last_of("\\/");
    return lastSeparator == std::string::npos ? std::string()
                                              : targetPath.substr(0, lastSeparator + 1);
}

// Whether the shortcut file points at the target (its raw path, or the path as LinkFile.h records
// it; letter case ignored): a shortcut of that name for something else is not ours to remove.
// COM must be initialised.
inline bool linkPointsAt(const std::wstring& linkFile, const std::string& targetPath)
{
    ShellLink shellLink;
    if (FAILED(newShellLink(shellLink)) ||
        FAILED(shellLink.file->Load(linkFile.c_str(), STGM_READ))) {
        return false;
    }
    wchar_t target[32768] = {};
    if (FAILED(shellLink.link->GetPath(target, static_cast<int>(sizeof target / sizeof *target),
                                       nullptr, SLGP_RAWPATH))) {
        target[0] = 0;
    }
    // A link that names its target by the item list alone (LinkFile.h) has no raw path.
    PIDLIST_ABSOLUTE item = nullptr;
    if (target[0] == 0 && SUCCEEDED(shellLink.link->GetIDList(&item)) && item != nullptr &&
        !SHGetPathFromIDListEx(item, target, static_cast<DWORD>(sizeof target / sizeof *target),
                               GPFIDL_DEFAULT)) {
        target[0] = 0;
    }
    CoTaskMemFree(item);
    return target[0] != 0 &&
           (CompareStringOrdinal(target, -1, toWide(targetPath).c_str(), -1, TRUE) == CSTR_EQUAL ||
            CompareStringOrdinal(target, -1, linkTarget(toWide(targetPath)).c_str(), -1, TRUE) ==
                CSTR_EQUAL);
}

} // namespace win
} // namespace platform
