#include "LinkFile.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

namespace platform {
namespace win {

namespace {

// The layout of [MS-SHLLINK]: a fixed header, the item list, the strings, the end block.
constexpr std::uint32_t kHasIdList = 0x1;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kIsUnicode = 0x80;
// Keeps a shell that resolves and saves the link again from adding the ANSI path after all.
constexpr std::uint32_t kForceNoLinkInfo = 0x100;

void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void putTime(std::string& out, const FILETIME& time)
{
    put32(out, time.dwLowDateTime);
    put32(out, time.dwHighDateTime);
}

// A counted UTF-16 string of the string data (no terminator); false when it is too long.
bool putString(std::string& out, const std::wstring& text)
{
    if (text.size() > 0xffff)
        return false;
    put16(out, static_cast<std::uint32_t>(text.size()));
    for (const wchar_t c : text)
        put16(out, static_cast<std::uint16_t>(c));
    return true;
}

} // namespace

std::wstring linkTarget(const std::wstring& target)
{
    std::wstring out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const wchar_t c = target[i] == L'/' ? L'\\' : target[i];
        // A UNC path keeps its two leading separators.
        if (c == L'\\' && !out.empty() && out.back() == L'\\' && i > 1)
            continue;
        out += c;
    }
    return out;
}

bool writeLinkFile(const std::wstring& file, const LinkFields& fields)
{
    const std::wstring target = linkTarget(fields.target);
    PIDLIST_ABSOLUTE items = ILCreateFromPathW(target.c_str());
    if (items == nullptr)
        return false;
    const UINT itemsSize = ILGetSize(items);
    std::string list(reinterpret_cast<const char*>(items), itemsSize);
    ILFree(items);
    if (itemsSize > 0xffff)
        return false;

    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
        data = WIN32_FILE_ATTRIBUTE_DATA{};

    std::string out;
    put32(out, 0x4c);
    // CLSID_ShellLink {00021401-0000-0000-C000-000000000046}
    put32(out, 0x00021401);
    put16(out, 0);
    put16(out, 0);
    out += std::string("\xc0\x00\x00\x00\x00\x00\x00\x46", 8);
    const std::uint32_t flags = kHasIdList | kIsUnicode | kForceNoLinkInfo |
                                (fields.description.empty() ? 0 : kHasName) |
                                (fields.workingFolder.empty() ? 0 : kHasWorkingDir);
    put32(out, flags);
    put32(out, data.dwFileAttributes);
    putTime(out, data.ftCreationTime);
    putTime(out, data.ftLastAccessTime);
    putTime(out, data.ftLastWriteTime);
    put32(out, data.nFileSizeLow);
    put32(out, 0);                // icon index
    put32(out, SW_SHOWNORMAL);    // show command
    put16(out, 0);                // hotkey
    out += std::string(10, '\0'); // reserved
    put16(out, itemsSize);
    out += list;
    if ((!fields.description.empty() && !putString(out, fields.description)) ||
        (!fields.workingFolder.empty() && !putString(out, fields.workingFolder)))
        return false;
    put32(out, 0); // the end of the extra data

    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(handle, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) &&
        written == out.size();
    CloseHandle(handle);
    if (!ok)
        DeleteFileW(file.c_str());
    return ok;
}

} // namespace win
} // namespace platform
