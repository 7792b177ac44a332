#pragma once

// What the unpacker refuses, in one table: each rule with its message, and the checks of a
// single entry's name and kind. The checks between entries (duplicates, overlaps) are the plan's.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace unpack {

// The files would not fit on the output folder's disk (bytes or file entries): failSpace and
// failEntries throw it before anything is written.
class DiskFullError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class Refusal {
    UnsafePath,         // "..", absolute, drive letter, control character or NUL in the name
    SymbolicLink,       // an entry stored as a link
    Duplicate,          // a name twice (also through "\", or letter case on a case-blind disk)
    Encrypted,          // encrypted data
    TooDeep,            // more folder levels than kMaxDepth
    Overlapping,        // data shared with another entry: a "zip bomb"
    InconsistentHeader, // the local header tells of another file than the central directory
    Reserved,           // a name of setup's or the unpacker's own files (see isReservedPath)
    WindowsName,        // a name Windows cannot hold (see isWindowsSafePath)
    TooLong,            // a part longer than any disk takes (see partsFit in NameRule.h)
};

// Names beginning with this are the unpacker's own files in the output folder.
constexpr const char* kReservedPrefix = ".kvunzip-";

// Folder levels an entry may have at most: deeper archives are refused before anything is
// written.
constexpr std::size_t kMaxDepth = 128;

// The user-facing error for a refused entry: "Cannot unzip item "<name>" : <why>".
[[noreturn]] void refuse(Refusal rule, const std::string& name);
std::string refusal(Refusal rule, const std::string& name);

// Other errors, with the texts the installer reports.
[[noreturn]] void failOpen(const std::string& archive);
[[noreturn]] void failCreate(const std::string& path);
// The same, with the reason after it: "Unable to create file \"<path>\": <why>".
[[noreturn]] void failCreate(const std::string& path, const std::string& why);
[[noreturn]] void failDamaged(const std::string& name);
std::string damagedText(const std::string& name);
std::string methodText(unsigned method);
[[noreturn]] void failMethod(unsigned method);
[[noreturn]] void failSpace(const std::string& folder, std::uint64_t need, std::uint64_t free);
[[noreturn]] void failEntries(const std::string& folder, std::uint64_t need, std::uint64_t free);
// A journal of an earlier run that cannot be followed (`why`: "it is damaged", ...).
[[noreturn]] void failJournal(const std::string& journal, const std::string& why);

// The name as shown in messages: control characters as "?".
std::string displayName(const std::string& name);
bool hasControlCharacter(const std::string& name);

// Splits a stored name into the parts of a relative path below the output folder ("\" counts
// as a separator too; empty and "." parts are dropped) and joins them with "/". Refuses, by
// returning false, names that could leave the folder or confuse a file system.
bool normalizeName(const std::string& name, std::string& path, bool& isFolder);
// Whether the relative path names one of setup's own files (its first part "setup",
// "setup.exe", "setup.com", "Setup.info" or "setup-manifest.txt") or has a part that is one of the
// unpacker's own names (".kvunzip-..."), in any letter case.
bool isReservedPath(const std::string& path);

// Whether every part of a normalized path is a name Windows can hold: no reserved device names
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any letter case, also with an extension), no part
// ending in '.' or a blank, none of the characters : < > " | ? * (':' would name an alternate
// data stream). Refused where the output folder's disk or the system is Windows; elsewhere such
// names are plain names.
bool isWindowsSafePath(const std::string& path);

// The mode an entry gets (before the umask): no set-user-id, set-group-id or sticky, and a
// folder always readable, writable and searchable by its owner. -1 when nothing is stored.
int entryMode(bool hasUnixMode, std::uint16_t unixMode, bool isFolder);
bool isSymbolicLink(bool hasUnixMode, std::uint16_t unixMode);

} // namespace unpack
