// The refusal rules and the single-entry name checks; see NamePolicy.h.
#include "unzip/archive/NamePolicy.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace unpack {

namespace {

struct Rule
{
    Refusal rule;
    const char* why;
};

// Each rule passed to refusal() needs its row here, since the row found is used without a check
// for the end.
const Rule kRules[] = {
    {Refusal::UnsafePath, "unsafe path."},
    {Refusal::SymbolicLink, "symbolic links are not supported."},
    {Refusal::Duplicate, "duplicate name."},
    {Refusal::Encrypted, "encryption is not supported."},
    {Refusal::TooDeep, "too many folder levels."},
    {Refusal::Overlapping, "its data overlaps another entry's."},
    {Refusal::InconsistentHeader, "local header does not match the central directory."},
    {Refusal::Reserved, "the name is reserved for the installer."},
    {Refusal::WindowsName, "not a valid file name on Windows."},
    {Refusal::TooLong, "the name is too long."},
};

// Rounds up, so a small need never reads as nothing: 1 byte gives 1 MB, 1048577 bytes give 2 MB,
// and 0 stays 0 MB.
std::string megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

// checkArchive recognises a line that already names its entry by the opening words "Cannot unzip
// item", or "Invalid CRC" from damagedText. Change them there too, or the name is told twice.
std::string refusal(Refusal rule, const std::string& name)
{
    const auto* r = std::find_if(std::begin(kRules), std::end(kRules),
                                 [rule](const Rule& x) { return x.rule == rule; });
    return "Cannot unzip item \"" + displayName(name) + "\" : " + r->why;
}

void refuse(Refusal rule, const std::string& name)
{
    throw std::runtime_error(refusal(rule, name));
}

void failOpen(const std::string& archive)
{
    throw std::runtime_error("Unable to open file \"" + archive + "\"");
}

void failCreate(const std::string& path)
{
    throw std::runtime_error("Unable to create file \"" + path + "\"");
}

void failCreate(const std::string& path, const std::string& why)
{
    throw std::runtime_error("Unable to create file \"" + path + "\": " + why);
}

// Damaged data of every kind (checksum, size, deflate stream, short read) reads as a checksum
// failure: the entry's bytes are not the ones the archive promised.
void failDamaged(const std::string& name)
{
    throw std::runtime_error(damagedText(name));
}

std::string damagedText(const std::string& name)
{
    return "Invalid CRC checksum while unzipping " + displayName(name) + ".";
}

void failMethod(unsigned method)
{
    throw std::runtime_error(methodText(method));
}

// Names no entry, so checkArchive adds the name to this line itself.
std::string methodText(unsigned method)
{
    return "Unsupported compression format " + std::to_string(method);
}

// A type of its own lets a caller tell a full disk from other failures; failEntries uses it too.
void failSpace(const std::string& folder, std::uint64_t need, std::uint64_t free)
{
    throw DiskFullError("Not enough disk space in \"" + folder + "\": the files need " +
                        megabytes(need) + ", " + megabytes(free) + " are free.");
}

void failEntries(const std::string& folder, std::uint64_t need, std::uint64_t free)
{
    throw DiskFullError("Not enough room for new files in \"" + folder + "\": the files need " +
                        std::to_string(need) + " entries on the disk, " + std::to_string(free) +
                        " are free.");
}

void failJournal(const std::string& journal, const std::string& why)
{
    throw std::runtime_error("The journal of an earlier run \"" + journal +
                             "\" cannot be trusted: " + why + ". Nothing was changed.");
}

// Makes a name fit for a message: a NUL, which would end the text early when read as a C string,
// becomes a blank and other control characters become "?". Bytes from 0x80 up pass unchanged, so
// UTF-8 survives; the unsigned cast keeps them from counting as negative and thus below 0x20.
std::string displayName(const std::string& name)
{
    std::string s = name;
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = c == '\0' ? ' ' : '?';
    }
    return s;
}

bool hasControlCharacter(const std::string& name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Rebuilds the name from its parts, taking both slashes as separators and dropping empty and "."
// parts: "a\.\b//c/" gives "a/b/c" and isFolder true. After false, path may hold a partial result
// ("a" for "a/../b") and isFolder may be unset, so neither is to be used.
bool normalizeName(const std::string& name, std::string& path, bool& isFolder)
{
    path.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    if (hasControlCharacter(name))
        return false;
    isFolder = name.back() == '/' || name.back() == '\\';
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = name.size();
        const std::size_t length = end - begin;
        // Only a whole part of two dots climbs out of the folder; "..a" is an ordinary name.
        if (length == 2 && name.compare(begin, 2, "..") == 0)
            return false;
        if (length != 0 && !(length == 1 && name[begin] == '.')) {
            if (!path.empty())
                path += '/';
            path.append(name, begin, length);
        }
        begin = end + 1;
    }
    // "./" is accepted as a folder with an empty path, the output folder itself, while "." is
    // refused because a file needs a name.
    return isFolder || !path.empty();
}

bool isReservedPath(const std::string& path)
{
    // Setup's own files at the top of the install folder: its copy, the copy of its settings and
    // the list of installed files. An entry of that name would replace them.
    static const char* const kSetupFiles[] = {"setup", "setup.exe", "setup.com", "setup.info",
                                              "setup-manifest.txt"};
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return s;
    };
    // Only the first part counts here: "Setup.EXE" and "setup/x" are reserved, "docs/setup.exe" is
    // not.
    const std::string first = lower(path.substr(0, path.find('/')));
    if (std::find(std::begin(kSetupFiles), std::end(kSetupFiles), first) != std::end(kSetupFiles))
        return true;
    // The unpacker's own names, in any folder and any letter case (a case-blind disk takes
    // ".KVUNZIP-journal" for the journal).
    const std::string folded = lower(path);
    // Must be in lower case to match, as only the path is folded.
    const std::string prefix = kReservedPrefix;
    for (std::size_t begin = 0; begin < folded.size();) {
        if (folded.compare(begin, prefix.size(), prefix) == 0)
            return true;
        const std::size_t slash = folded.find('/', begin);
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    return false;
}

// Expects a path from normalizeName, which has already turned backslashes into "/" and refused
// control characters; neither is tested here.
bool isWindowsSafePath(const std::string& path)
{
    // Windows takes the superscript digits for device numbers too.
    static const char* const kDevices[] = {
        "CON",         "PRN",         "AUX",         "NUL",        "COM1",        "COM2",
        "COM3",        "COM4",        "COM5",        "COM6",       "COM7",        "COM8",
        "COM9",        "LPT1",        "LPT2",        "LPT3",       "LPT4",        "LPT5",
        "LPT6",        "LPT7",        "LPT8",        "LPT9",       "COM\xC2\xB9", "COM\xC2\xB2",
        "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(begin, end - begin);
        begin = end + 1;
        if (part.find_first_of(":<>\"|?*") != std::string::npos)
            return false;
        // Windows drops trailing dots and blanks, so "a." would land on the file "a".
        if (!part.empty() && (part.back() == '.' || part.back() == ' '))
            return false;
        // The device name is what comes before the first dot, blanks before the dot ignored.
        std::string base = part.substr(0, part.find('.'));
        // "aux .txt" comes down to "AUX" and is refused, while "auxiliary.txt" passes.
        while (!base.empty() && base.back() == ' ')
            base.pop_back();
        std::transform(base.begin(), base.end(), base.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
        if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices))
            return false;
    }
    return true;
}

// Returns -1 when the archive gives no usable permissions. Otherwise only the nine permission bits
// are kept, so 04755 loses its set-user-ID bit and gives 0755. Folders also get full owner rights,
// so that files can be placed in them: 0555 becomes 0755.
int entryMode(bool hasUnixMode, std::uint16_t unixMode, bool isFolder)
{
    if (!hasUnixMode || (unixMode & 0777) == 0)
        return -1;
    // Archive writers often store 0666 by default: the umask applies as for any new file.
    const int mode = unixMode & 0777;
    return isFolder ? mode | 0700 : mode;
}

bool isSymbolicLink(bool hasUnixMode, std::uint16_t unixMode)
{
    // The file type is a number under the mask, not a flag: a regular file's 0100000 shares a bit
    // with a link's 0120000, so the whole field is compared.
    return hasUnixMode && (unixMode & 0170000) == 0120000;
}

} // namespace unpack
