/*
 * Reads an INI file into one text buffer, answers lookups by section and key, and writes
 * everything back on each change. The constructor loads and decodes the bytes, and parse cuts them
 * into lines and sections held as offsets into m_text. Two hash tables then lead from a section
 * name to its number, and from that number with a key name to a line. Writes append new text to
 * the buffer, redirect or add a line, and end in UpdateFile, which builds the file anew from the
 * sections. Line and section numbers are stored in the tables, so existing entries must never be
 * moved or removed.
 */
#include "IniFile.h"

#include "NativeFile.h"
#include "TextEncoding.h"
#include "TextFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <stdexcept>

namespace {

// Names match without regard to the case of A to Z only: no locale, no other letters.
struct FoldTable
{
    // Bytes from 128 up map to themselves, so the parts of a multi-byte UTF-8 letter compare
    // exactly; 'A' (65) maps to 97.
    unsigned char map[256];
    constexpr FoldTable() : map()
    {
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
};
constexpr FoldTable kFold;

inline unsigned char fold(char c)
{
    // The cast matters where char is signed: a byte above 127 would otherwise give a negative
    // index.
    return kFold.map[static_cast<unsigned char>(c)];
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Index takes both the tag and the first slot from the upper half of the hash, so these steps
// spread the influence of each input bit over the whole word.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Hashes the folded bytes, so names that sameName calls equal get equal hashes; the two must keep
// folding alike. The seed is 0 for section names and the section number plus 1 for keys, which
// sends the same key of different sections to different slots.
std::uint64_t nameHash(std::string_view s, std::uint64_t seed)
{
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9E3779B97F4A7C15ULL);
    for (char c : s) {
        h ^= fold(c);
        h *= 0x100000001b3ULL;
    }
    return mix(h);
}

// Blanks for trimming: every control character and the space, as the classic Trim does.
inline bool blank(char c)
{
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed, and letters
    // would be trimmed away.
    return static_cast<unsigned char>(c) <= ' ';
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after "$" or "0x": "-$10"
// gives -16. The whole text must be used up, so an inner or trailing blank fails. On failure out
// is left untouched.
bool parseInteger(std::string_view s, long long& out)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < n && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the sign or prefix, as in "-" or "0x", is no number.
    if (i == n)
        return false;
    // The negative range reaches one further than the positive one, so the sign decides the
    // largest magnitude.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long magnitude = 0;
    for (; i < n; ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tests before multiplying, so the magnitude cannot wrap. For a positive decimal at
        // 922337203685477580, a next digit 7 passes, since (limit - 7) / 10 is that same number,
        // while 8 gives one less and is refused.
        if (magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    if (!negative)
        out = static_cast<long long>(magnitude);
    else if (magnitude == 9223372036854775808ULL)
        out = static_cast<long long>(-9223372036854775807LL - 1);
    else
        out = -static_cast<long long>(magnitude);
    return true;
}

[[noreturn]] void invalidName(const char* what, std::string_view name)
{
    throw std::runtime_error(std::string("Invalid ") + what + " \"" + std::string(name) + "\"");
}

// Either character counts, because parse ends a line at a lone CR as well as at LF.
bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// ---- Index -------------------------------------------------------------------------------------

void TIniFile::Index::reserve(std::size_t items)
{
    // The size is a power of two, so that a mask can replace the modulo, and at least twice the
    // items: 20 items need 40 slots and get 64. The free half keeps probe runs short and
    // guarantees that a search meets a free slot and ends.
    std::size_t size = 16;
    while (size < items * 2)
        size *= 2;
    if (size <= table.size())
        return;
    std::vector<std::uint64_t> old(size, 0);
    // After the swap table is the new, zeroed one and old holds the entries to move.
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    for (std::uint64_t s : old) {
        if (!s)
            continue;
        // The tag stored in the slot is enough to place an entry again, so no name is read or
        // hashed. Entries already differ in name, so no comparison is needed either.
        std::size_t pos = static_cast<std::size_t>(s >> 32) & mask;
        while (table[pos])
            pos = (pos + 1) & mask;
        table[pos] = s;
    }
}

void TIniFile::Index::prefetch(std::uint64_t hash) const
{
#if defined(__GNUC__) || defined(__clang__)
    if (!table.empty())
        __builtin_prefetch(&table[static_cast<std::size_t>(hash >> 32) & (table.size() - 1)]);
#else
    (void)hash;
#endif
}

// Probes from the tag's slot onwards and stops at the first free one. That is valid only because
// entries are never removed: a gap in a run would hide those behind it.
template <class Eq> std::uint32_t TIniFile::Index::find(std::uint64_t hash, Eq eq) const
{
    if (table.empty())
        return npos;
    const std::uint64_t tag = hash >> 32;
    const std::size_t mask = table.size() - 1;
    for (std::size_t pos = static_cast<std::size_t>(tag) & mask;; pos = (pos + 1) & mask) {
        const std::uint64_t s = table[pos];
        if (!s)
            return npos;
        // The low half holds the item number plus 1, so that item 0 is not mistaken for a free
        // slot.
        const std::uint32_t item = static_cast<std::uint32_t>(s) - 1;
        // Different names can share a 32-bit tag, so eq has the last word; the tag merely spares
        // most comparisons of names.
        if ((s >> 32) == tag && eq(item))
            return item;
    }
}

template <class Eq> void TIniFile::Index::insertFirst(std::uint64_t hash, std::uint32_t item, Eq eq)
{
    // Grows before probing, which keeps the table at most half full. An empty table starts with 16
    // slots; the ninth entry finds 18 > 16 and leads to 64.
    if ((count + 1) * 2 > table.size())
        reserve(count + 1 > 8 ? (count + 1) * 2 : 8);
    const std::uint64_t tag = hash >> 32;
    const std::size_t mask = table.size() - 1;
    for (std::size_t pos = static_cast<std::size_t>(tag) & mask;; pos = (pos + 1) & mask) {
        const std::uint64_t s = table[pos];
        if (!s) {
            table[pos] = (tag << 32) | (std::uint64_t(item) + 1);
            ++count;
            return;
        }
        if ((s >> 32) == tag && eq(static_cast<std::uint32_t>(s) - 1))
            return; // an earlier one of the same name wins
    }
}

// ---- Reading -----------------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName, textfile::Links links)
    : m_fileName(std::move(fileName)), m_links(links)
{
    // A missing file or a folder of that name reads as empty; other failures are errors.
    nativefile::Status st;
    // Returning here leaves m_encoding at its default, Utf8, which is what a later write then
    // uses.
    if (m_fileName.empty() || nativefile::status(m_fileName, st) != 0 || st.isDirectory)
        return;
    m_text = textfile::readBytes(m_fileName, m_links);

    m_encoding = textfile::detectEncoding(m_text);
    const std::size_t mark = textfile::byteOrderMark(m_encoding).size();
    if (textfile::isUtf16(m_encoding)) {
        // From here on m_text is UTF-8 without the mark, so parsing starts at 0. In the other
        // branch the mark stays in the buffer and parsing starts behind it. Either way UpdateFile
        // puts the mark back.
        m_text = textfile::decode(std::string_view(m_text).substr(mark), m_encoding).toStdString();
        parse(0);
    } else {
        parse(mark);
    }
}

// Walks the text once, line by line, and records offsets instead of copying strings. Sections are
// indexed as they appear, keys in one go at the end, when their number is known.
void TIniFile::parse(std::size_t from)
{
    const char* const base = m_text.data();
    const std::size_t end = m_text.size();
    // Line and section numbers are 32 bits wide with npos reserved. Each recorded line takes at
    // least one byte, so this limit on the text also bounds their count.
    if (end > 0xFFFFFFF0u)
        throw std::runtime_error("INI file too large: \"" + m_fileName + "\"");

    // About one line per 24 bytes in typical files; saves most regrowth of the line list.
    m_lines.reserve(m_lines.size() + (end - from) / 24 + 16);
    std::size_t named = 0;

    // The state only moves forward: a comment before any header leads to InUnnamed, and a header
    // from either state to InSection.
    enum { BeforeAll, InUnnamed, InSection } state = BeforeAll;
    std::size_t nextLf = 0, nextCr = 0; // next line break of each kind at or after pos
    bool lfKnown = false, crKnown = false;
    std::size_t pos = from;
    while (pos < end) {
        // Each kind of break is searched once over the text, so CR-only files stay linear.
        if (!lfKnown || nextLf < pos) {
            const void* f = std::memchr(base + pos, '\n', end - pos);
            // When no break is left, end stands in for it; pos stays below end inside the loop, so
            // that search is not repeated.
            nextLf = f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : end;
            lfKnown = true;
        }
        if (!crKnown || nextCr < pos) {
            const void* f = std::memchr(base + pos, '\r', end - pos);
            nextCr = f ? static_cast<std::size_t>(static_cast<const char*>(f) - base) : end;
            crKnown = true;
        }
        const std::size_t eol = nextLf < nextCr ? nextLf : nextCr;
        std::size_t b = pos, e = eol;
        pos = eol + 1;
        // CR LF is one break: in "a=1\r\nb" the CR at 3 ends the line and the next one starts at
        // 5.
        if (eol == nextCr && pos < end && base[pos] == '\n')
            ++pos;

        while (b < e && blank(base[b]))
            ++b;
        while (e > b && blank(base[e - 1]))
            --e;
        if (b == e)
            continue;

        const char first = base[b];
        if (first == '[' && base[e - 1] == ']' && e - b >= 2) {
            // A section's lines are the range from begin to end in m_lines, closed when the next
            // header arrives; the last one is closed after the loop.
            if (!m_sections.empty())
                m_sections.back().end = m_lines.size();
            Section s;
            // Blanks inside the brackets belong to the name: "[ a ]" is the section " a ".
            s.name = {b + 1, e - b - 2};
            s.begin = s.end = m_lines.size();
            m_sections.push_back(std::move(s));
            // Must follow the push_back, since the index reads the name from m_sections. A
            // repeated header stays a section of its own and is written back, but lookups reach
            // the first one.
            indexSection(static_cast<std::uint32_t>(m_sections.size() - 1));
            state = InSection;
            continue;
        }
        if (first == ';' && state == BeforeAll) {
            Section s;
            s.unnamed = true;
            s.begin = s.end = m_lines.size();
            m_sections.push_back(std::move(s));
            state = InUnnamed;
        }
        if (state == BeforeAll)
            continue; // lines before the first section or comment are dropped

        Line line;
        line.section = static_cast<std::uint32_t>(m_sections.size() - 1);
        // In the unnamed block even a line with "=" is kept as plain text, so it can never be
        // found as a key.
        if (first == ';' || state == InUnnamed) {
            line.raw = true;
            line.value = {b, e - b};
            m_lines.push_back(line);
            continue;
        }
        // The first "=" divides the line, so "a=b=c" is the key "a" with the value "b=c".
        const void* eq = std::memchr(base + b, '=', e - b);
        if (!eq) {
            line.value = {b, e - b};
            m_lines.push_back(line);
            continue;
        }
        std::size_t ne = static_cast<std::size_t>(static_cast<const char*>(eq) - base);
        std::size_t vb = ne + 1;
        // Blanks around the "=" are dropped: "key = v" has it at 4, ne steps back to 3 and vb on
        // to 6, giving "key" and "v".
        while (ne > b && blank(base[ne - 1]))
            --ne;
        while (vb < e && blank(base[vb]))
            ++vb;
        line.name = {b, ne - b};
        line.value = {vb, e - vb};
        m_lines.push_back(line);
        named += line.name.len != 0;
    }
    if (!m_sections.empty())
        m_sections.back().end = m_lines.size();
    indexKeys(named);
}

void TIniFile::indexKeys(std::size_t named)
{
    // Reserving for all named lines at once means that no insert below grows the table, so the
    // slots fetched ahead remain the right ones.
    m_keyIndex.reserve(m_keyIndex.count + named);
    // The table is larger than the cache: hash a few names ahead and fetch their slots early,
    // so that the inserts do not wait for memory one after the other.
    constexpr std::size_t kAhead = 16;
    struct Pending
    {
        std::uint32_t line;
        std::uint64_t hash;
    } ring[kAhead];
    std::size_t head = 0, tail = 0;
    auto insert = [&](const Pending& p) {
        const Line& l = m_lines[p.line];
        const std::string_view name = view(l.name);
        m_keyIndex.insertFirst(p.hash, p.line, [&](std::uint32_t other) {
            const Line& o = m_lines[other];
            return o.section == l.section && sameName(view(o.name), name);
        });
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (!l.name.len)
            continue;
        const std::uint64_t hash = nameHash(view(l.name), l.section + 1);
        m_keyIndex.prefetch(hash);
        ring[tail++ % kAhead] = {static_cast<std::uint32_t>(i), hash};
        // Once 16 names wait, the oldest goes in. The ring keeps file order, which lets the first
        // of two equal keys win.
        if (tail - head == kAhead)
            insert(ring[head++ % kAhead]);
    }
    while (head < tail)
        insert(ring[head++ % kAhead]);
}

void TIniFile::indexSection(std::uint32_t section)
{
    const std::string_view name = view(m_sections[section].name);
    if (name.empty())
        return; // an empty name never matches
    m_sectionIndex.insertFirst(nameHash(name, 0), section, [&](std::uint32_t other) {
        return sameName(view(m_sections[other].name), name);
    });
}

void TIniFile::indexKey(std::uint32_t line)
{
    const Line& l = m_lines[line];
    const std::string_view name = view(l.name);
    // The line must already be in m_lines, because both the name and the comparison are read from
    // there.
    m_keyIndex.insertFirst(nameHash(name, l.section + 1), line, [&](std::uint32_t other) {
        const Line& o = m_lines[other];
        return o.section == l.section && sameName(view(o.name), name);
    });
}

std::uint32_t TIniFile::findSection(std::string_view name) const
{
    if (name.empty())
        return npos;
    return m_sectionIndex.find(nameHash(name, 0), [&](std::uint32_t s) {
        return sameName(view(m_sections[s].name), name);
    });
}

std::uint32_t TIniFile::findKey(std::uint32_t section, std::string_view name) const
{
    // Passing npos is allowed, so the result of findSection can be handed on unchecked.
    if (section == npos || name.empty())
        return npos;
    return m_keyIndex.find(nameHash(name, section + 1), [&](std::uint32_t line) {
        const Line& l = m_lines[line];
        return l.section == section && sameName(view(l.name), name);
    });
}

// The value is a view into m_text and holds only until the next append, so callers copy or parse
// it at once.
bool TIniFile::lookup(std::string_view section, std::string_view key, std::string_view& value) const
{
    const std::uint32_t line = findKey(findSection(section), key);
    if (line == npos)
        return false;
    value = view(m_lines[line].value);
    // Only a matching pair is removed, and the length test keeps a single quote character from
    // counting as both ends. The stored line keeps its quotes, so a rewrite preserves them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const
{
    std::string_view value;
    // A key that is present but empty gives an empty string, not def.
    return std::string(lookup(section, key, value) ? value : def);
}

long long TIniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const
{
    std::string_view value;
    long long result;
    // result is read only after parseInteger has set it; a missing key and a malformed or
    // overflowing number both give def.
    return lookup(section, key, value) && parseInteger(value, result) ? result : def;
}

// Repeated headers are listed each time, although lookups by name reach the first.
void TIniFile::ReadSections(std::vector<std::string>& list) const
{
    list.clear();
    for (const Section& s : m_sections)
        if (!s.unnamed)
            list.emplace_back(view(s.name));
}

void TIniFile::ReadSection(std::string_view section, std::vector<std::string>& list) const
{
    list.clear();
    const std::uint32_t s = findSection(section);
    if (s == npos)
        return;
    const Section& sec = m_sections[s];
    for (std::size_t i = sec.begin; i < sec.end; ++i)
        if (!m_lines[i].raw)
            list.emplace_back(view(m_lines[i].name));
    // Keys added by writes lie outside the begin to end range and follow the section's original
    // lines.
    for (std::uint32_t i : sec.added)
        list.emplace_back(view(m_lines[i].name));
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return findSection(section) != npos;
}

// ---- Writing -----------------------------------------------------------------------------------

TIniFile::Span TIniFile::append(std::string_view s)
{
    Span span{m_text.size(), s.size()};
    m_text.append(s.data(), s.size());
    return span;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Names and values that would read back as something else (or as several lines, i.e. other
    // keys and sections) are refused instead of corrupting the file.
    if (section.empty() || hasLineBreak(section))
        invalidName("section name", section);
    // Each of these would be parsed differently on the next read: ";x" as a comment, "[x" with the
    // value "y]" as a section, outer blanks as trimmed away.
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        blank(key.front()) || blank(key.back()) || key.front() == ';' || key.front() == '[')
        invalidName("key name", key);
    if (hasLineBreak(value))
        throw std::runtime_error("Invalid value for key \"" + std::string(key) +
                                 "\": line breaks cannot be stored");

    std::uint32_t s = findSection(section);
    if (s == npos) {
        Section sec;
        sec.name = append(section);
        // The range of lines as read stays empty; the keys of a new section are all kept in added.
        sec.begin = sec.end = m_lines.size();
        m_sections.push_back(std::move(sec));
        s = static_cast<std::uint32_t>(m_sections.size() - 1);
        indexSection(s);
    }
    const std::uint32_t line = findKey(s, key);
    if (line != npos) {
        m_lines[line].value = append(value);
    } else {
        Line l;
        l.section = s;
        l.name = append(key);
        l.value = append(value);
        // New lines go to the end of m_lines, whatever their section. Inserting them in place
        // would shift the line numbers held by the key index and by the other sections.
        m_lines.push_back(l);
        const auto added = static_cast<std::uint32_t>(m_lines.size() - 1);
        m_sections[s].added.push_back(added);
        indexKey(added);
    }
    // The change is already in memory at this point, so if writing throws, the object keeps it and
    // a later successful write includes it.
    UpdateFile();
}

// Writes sections in order, each with its original lines before the added ones. Blank lines of the
// source are not kept: one is put between sections, and each line ends in CR LF.
std::string TIniFile::serialize() const
{
    std::string out;
    // Enough for the whole result: 3 bytes per line for "=" and the line end, 6 per section for
    // the blank line, the brackets and the line end.
    out.reserve(m_text.size() + m_lines.size() * 3 + m_sections.size() * 6);
    auto put = [&](const Line& l) {
        if (!l.raw) {
            out += view(l.name);
            out += '=';
        }
        out += view(l.value);
        out += "\r\n";
    };
    bool first = true;
    for (const Section& s : m_sections) {
        if (!first)
            out += "\r\n";
        first = false;
        if (!s.unnamed) {
            out += '[';
            out += view(s.name);
            out += "]\r\n";
        }
        for (std::size_t i = s.begin; i < s.end; ++i)
            put(m_lines[i]);
        for (std::uint32_t i : s.added)
            put(m_lines[i]);
    }
    return out;
}

void TIniFile::UpdateFile()
{
    const QFileInfo info(
        QString::fromUtf8(m_fileName.data(), static_cast<qsizetype>(m_fileName.size())));
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw std::runtime_error("Could not create directory \"" + folder.toStdString() + "\"");

    std::string text = serialize();
    if (textfile::isUtf16(m_encoding))
        text = textfile::encode(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                m_encoding);
    // The mark is put in front only after encoding, as it is already in the bytes of the target
    // encoding.
    text.insert(0, textfile::byteOrderMark(m_encoding));
    textfile::writeBytes(m_fileName, text, textfile::Flush::Durable, m_links);
}
