#pragma once

// Small helpers of the Windows output side: handles, folders pinned while a call works in them,
// attributes, owners, whole writes and file times.
#include "windows/Utf16.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "unzip/OutputSink.h"

namespace unpack::winio {

inline constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

inline bool notFound(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

inline std::pair<std::string, std::string> splitLeaf(const std::string& rel)
{
    const std::size_t slash = rel.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle() { close(); }
    Handle(Handle&& other) noexcept : m_h(std::exchange(other.m_h, INVALID_HANDLE_VALUE)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE get() const { return m_h; }
    bool close()
    {
        const bool ok = !valid() || ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

// The attributes of an open handle; 0 when they cannot be read.
inline DWORD attributesOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(h, &info))
        return 0;
    return info.dwFileAttributes == 0 ? FILE_ATTRIBUTE_NORMAL : info.dwFileAttributes;
}

inline bool isPlainFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool isPlainFile(DWORD attributes)
{
    return attributes != 0 &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// Every folder of `rel` below the root ("" is the root itself) opened in turn without following a
// reparse point and kept open without delete sharing: while it lives, none of them can be renamed,
// removed or swapped for a link, so a path below them reaches what was checked.
class Pinned
{
public:
    Pinned(const std::wstring& root, const std::string& rel)
    {
        std::wstring p = root;
        std::size_t begin = 0;
        while (begin < rel.size()) {
            std::size_t end = rel.find('/', begin);
            if (end == std::string::npos)
                end = rel.size();
            const std::wstring part = utf16::fromUtf8(rel.substr(begin, end - begin));
            if (part.empty()) {
                m_error = ERROR_INVALID_NAME;
                return;
            }
            if (p.back() != L'\\')
                p += L'\\';
            p += part;
            Handle h(::CreateFileW(
                p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!h.valid()) {
                m_error = ::GetLastError();
                return;
            }
            if (!isPlainFolder(attributesOf(h.get()))) {
                m_error = ERROR_DIRECTORY;
                return;
            }
            m_handles.push_back(std::move(h));
            begin = end + 1;
        }
        m_ok = true;
    }
    bool ok() const { return m_ok; }
    // A folder of the chain does not exist (as opposed to: is a file or a link).
    bool missing() const { return !m_ok && notFound(m_error); }

private:
    std::vector<Handle> m_handles;
    bool m_ok = false;
    DWORD m_error = 0;
};

// Whether the file's owner is the user running setup, the Administrators group (the owner of what
// an elevated administrator makes) or the system itself.
inline bool ownedByUserOrAdministrators(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freeDescriptor(descriptor, ::LocalFree);
    if (!owner)
        return false;
    if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
        ::IsWellKnownSid(owner, WinLocalSystemSid))
        return true;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const Handle tokenHandle(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return false;
    return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

inline bool writeAll(HANDLE h, const void* data, std::size_t count)
{
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(h, p, chunk, &done, nullptr) || done == 0)
            return false;
        p += done;
        count -= done;
    }
    return true;
}

// A time in seconds since 1970 as FILETIME counts it, 100 ns steps since 1601; negative before.
inline std::int64_t fileTimeTicks(std::int64_t mtime)
{
    return (mtime + 11644473600LL) * 10000000LL;
}

inline bool setTime(HANDLE h, std::int64_t mtime)
{
    if (mtime == kNoTime)
        return true;
    const std::int64_t ticks = fileTimeTicks(mtime);
    if (ticks < 0)
        return false;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffff);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ::SetFileTime(h, nullptr, nullptr, &ft);
}

// A FILETIME of whole seconds as seconds since 1970; false for a time between seconds.
inline bool wholeSeconds(const FILETIME& ft, std::int64_t& seconds)
{
    const std::uint64_t ticks = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    if (ticks % 10000000ull != 0)
        return false;
    seconds = static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600LL;
    return true;
}

} // namespace unpack::winio
