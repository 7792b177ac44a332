// The one name rule; see NameRule.h.
#include "unzip/archive/NameRule.h"

#include "unzip/archive/NamePolicy.h"

#include <algorithm>

namespace unpack {

namespace {

// The code point at `i` and its length in bytes; length 1 and the byte itself when it starts no
// valid UTF-8 sequence.
char32_t decode(std::string_view s, std::size_t i, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    length = 1;
    std::size_t n = 0;
    char32_t c = 0;
    if (b < 0x80)
        return b;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
    } else {
        return b;
    }
    // A sequence cut short by the end of the text is not read past it: a final 0xE2 alone comes
    // back as the byte itself with length 1, so callers still move on by one.
    if (i + n > s.size())
        return b;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return b;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by the sequence length n: the least code point that needs so many bytes. 0xC0 0xAF
    // would give 0x2F, below 0x80, so it stays two stray bytes and never passes for a "/".
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return b; // over-long or not a character
    length = n;
    return c;
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const CaseFold* end = kCaseFolds + kCaseFoldCount;
    // The binary search relies on the table being in order of `from`. A character without an entry
    // folds to itself.
    const CaseFold* at = std::lower_bound(kCaseFolds, end, c,
                                          [](const CaseFold& f, char32_t x) { return f.from < x; });
    return at != end && at->from == c ? at->to : c;
}

std::string foldCase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const char32_t c = decode(utf8, i, length);
        // Length 1 with a high byte is how decode reports failure, since a valid character from
        // 0x80 up takes at least two bytes.
        if (length == 1 && static_cast<unsigned char>(utf8[i]) >= 0x80)
            out += utf8[i]; // not UTF-8: compared as it is
        else
            encode(foldCase(c), out);
        i += length;
    }
    return out;
}

char32_t nextFolded(std::string_view s, std::size_t& i)
{
    std::size_t length = 1;
    const char32_t c = decode(s, i, length);
    const bool invalid = length == 1 && static_cast<unsigned char>(s[i]) >= 0x80;
    i += length;
    return invalid ? 0x110000 + c : foldCase(c);
}

int compareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextFolded(a, i), y = nextFolded(b, j);
        if (x != y) {
            // With "/" as -1 a folder's content sorts ahead of its longer-named neighbours: "a/b"
            // comes before "a-b", though "-" (0x2D) is less than "/" (0x2F).
            const long kx = x == '/' ? -1 : static_cast<long>(x);
            const long ky = y == '/' ? -1 : static_cast<long>(y);
            return kx < ky ? -1 : 1;
        }
    }
    // One text ran out without a difference, so the shorter one comes first; both at their end are
    // equal.
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

bool foldedFolderOf(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (nextFolded(a, i) != nextFolded(b, j))
            return false;
    }
    // "a" against "A/x" stops with i = 1 and j = 1 on the "/": true. "a" against "ab" stops on
    // "b", and equal paths leave nothing of `b`: both false.
    return i == a.size() && j < b.size() && b[j] == '/';
}

std::string nameKey(std::string_view name, bool ignoresCase)
{
    std::string path;
    bool isFolder = false;
    if (!normalizeName(std::string(name), path, isFolder))
        return std::string();
    return ignoresCase ? foldCase(path) : path;
}

bool partsFit(std::string_view path)
{
    std::size_t bytes = 0, units = 0;
    // The loop runs one step past the last byte, so that the last part, which no "/" follows, is
    // checked too.
    for (std::size_t i = 0; i <= path.size();) {
        if (i == path.size() || path[i] == '/') {
            if (bytes > kMaxNameBytes || units > kMaxNameUnits)
                return false;
            bytes = units = 0;
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t c = decode(path, i, length);
        bytes += length;
        // Characters from 0x10000 up take a surrogate pair in UTF-16. 63 of them make 252 bytes
        // and 126 units and fit; one more makes 256 bytes and does not.
        units += c >= 0x10000 && length == 4 ? 2 : 1;
        i += length;
    }
    return true;
}

} // namespace unpack
