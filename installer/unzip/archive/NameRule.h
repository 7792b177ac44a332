#pragma once

// The one rule by which every step compares names: the unpacker, the set-aside step, the keep
// list, the install list and the uninstall. Two names are the same file when their keys are
// equal: normalized as the unpacker places them ("./", "//" and "\" as in normalizeName), and
// with letter case folded where the disk ignores it. Case is folded by Unicode simple case
// folding, the rule NTFS applies: one code point for one, so "Übung" and "übung" are one name
// while "straße" and "strasse" stay two.
#include <cstddef>
#include <string>
#include <string_view>

namespace unpack {

struct CaseFold
{
    char32_t from, to;
};
// The folding table, in code point order (CaseFoldTable.cpp).
extern const CaseFold kCaseFolds[];
extern const std::size_t kCaseFoldCount;

char32_t foldCase(char32_t c);
// UTF-8 in and out; bytes that are not UTF-8 stay as they are.
std::string foldCase(std::string_view utf8);

// The next code point of `s` at `i` (moved past it), folded; a byte that starts no UTF-8
// sequence comes back as 0x110000 + the byte, unlike any character.
char32_t nextFolded(std::string_view s, std::size_t& i);
// Compares two paths as their folded texts would compare, "/" before every other character:
// negative, 0 or positive. Nothing is allocated (a plan compares 200,000 paths this way).
int compareFolded(std::string_view a, std::string_view b);
// Whether `a` folded is `b` folded up to a "/" of `b`: the file `a` where `b` needs a folder.
bool foldedFolderOf(std::string_view a, std::string_view b);

// The key of a stored or listed name; empty when the unpacker refuses the name (see
// normalizeName). A folder's key has no trailing "/".
std::string nameKey(std::string_view name, bool ignoresCase);

// The longest part of a path any disk setup writes to takes: 255 bytes (Linux, macOS) and 255
// UTF-16 units (NTFS, FAT). Both hold everywhere, so an archive that passes on one system
// passes on the other.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxNameUnits = 255;
bool partsFit(std::string_view path);

} // namespace unpack
