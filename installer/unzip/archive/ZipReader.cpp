// Reading the archive's structure: end records, central directory, names, local headers.
// Accepts what Info-ZIP accepts: data descriptors, ZIP64, bytes before the archive or after its
// end record, entry counts that wrapped past 65,535 without ZIP64.
#include "unzip/archive/ZipReader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

namespace unpack {

namespace {

std::uint16_t le16(const std::uint8_t* p)
{
    // Put together byte by byte, so it works at any alignment and on any host byte order; le32 and
    // le64 build on it.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// CRC-32 as zip uses it, worked out bit by bit without a table: it serves only to check names,
// which are short.
std::uint32_t crc32Of(const std::string& s)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : s) {
        crc ^= c;
        // 0 - (crc & 1) is all ones or all zeros, so the polynomial is mixed in only when the bit
        // shifted out is 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Code page 437, the encoding of names not marked UTF-8: the upper half, and the symbols the
// control characters show as.
const char16_t kCp437Low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const char16_t kCp437High[128] = {
    0xC7,   0xFC,   0xE9,   0xE2,   0xE4,   0xE0,   0xE5,   0xE7,   0xEA,   0xEB,   0xE8,   0xEF,
    0xEE,   0xEC,   0xC4,   0xC5,   0xC9,   0xE6,   0xC6,   0xF4,   0xF6,   0xF2,   0xFB,   0xF9,
    0xFF,   0xD6,   0xDC,   0xA2,   0xA3,   0xA5,   0x20A7, 0x192,  0xE1,   0xED,   0xF3,   0xFA,
    0xF1,   0xD1,   0xAA,   0xBA,   0xBF,   0x2310, 0xAC,   0xBD,   0xBC,   0xA1,   0xAB,   0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x3B1,  0xDF,   0x393,  0x3C0,  0x3A3,  0x3C3,  0xB5,   0x3C4,  0x3A6,  0x398,  0x3A9,  0x3B4,
    0x221E, 0x3C6,  0x3B5,  0x2229, 0x2261, 0xB1,   0x2265, 0x2264, 0x2320, 0x2321, 0xF7,   0x2248,
    0xB0,   0x2219, 0xB7,   0x221A, 0x207F, 0xB2,   0x25A0, 0xA0};

// Three bytes are enough here: the values come from the 16-bit tables above, none of which is a
// surrogate. 0xFC becomes 0xC3 0xBC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Plain ASCII (tab, CR and LF included) or well-formed UTF-8 without other control characters.
bool readsAsUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
                return false;
            ++i;
            continue;
        }
        // The number of continuation bytes the lead byte asks for. 0 marks a byte that can start
        // no sequence: a stray continuation byte, 0xC0 and 0xC1 (always over-long) and 0xF5 and
        // above.
        const std::size_t more = c >= 0xF0 && c < 0xF5   ? 3
                                 : c >= 0xE0 && c < 0xF0 ? 2
                                 : c >= 0xC2 && c < 0xE0 ? 1
                                                         : 0;
        if (more == 0)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// Cannot fail, as each of the 256 byte values has a character: 0x81 gives 0xFC, "ü". A NUL turns
// into a blank, so its presence has to be noted from the raw name.
std::string fromCp437(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20)
            appendUtf8(out, kCp437Low[c]);
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            appendUtf8(out, kCp437High[c - 0x80]);
    }
    return out;
}

std::int64_t dosTime(std::uint16_t time, std::uint16_t date)
{
    std::tm tm = {};
    // DOS counts years from 1980 and months from 1, tm from 1900 and 0. Date 0x5821 has year 44,
    // month 1 and day 1: tm_year 124, tm_mon 0, which is 1 January 2024.
    tm.tm_year = ((date >> 9) & 0x7f) + 80;
    tm.tm_mon = ((date >> 5) & 0x0f) - 1;
    tm.tm_mday = date & 0x1f;
    tm.tm_hour = (time >> 11) & 0x1f;
    tm.tm_min = (time >> 5) & 0x3f;
    // DOS keeps seconds in steps of two, so 29 stands for 58 and odd seconds are lost.
    tm.tm_sec = (time & 0x1f) * 2;
    // Lets mktime find out whether daylight saving time held on that date.
    tm.tm_isdst = -1;
    // mktime carries fields that are out of range: an all-zero date has month -1 and day 0 and
    // becomes 30 November 1979 instead of an error.
    return static_cast<std::int64_t>(std::mktime(&tm));
}

} // namespace

bool ArchiveFile::open(const std::string& path)
{
    // The wide name on Windows: a narrow one is read in the ANSI code page.
    m_in.open(std::filesystem::u8path(path), std::ios::binary);
    if (!m_in)
        return false;
    m_in.seekg(0, std::ios::end);
    const std::streamoff end = m_in.tellg();
    if (!m_in || end <= 0)
        return false; // an empty file (or a folder) is no archive
    m_size = static_cast<std::uint64_t>(end);
    return true;
}

// Only ever shortens the file: a limit at or past the end changes nothing. The window is dropped
// because it may hold bytes beyond the new end.
void ArchiveFile::endAt(std::uint64_t size)
{
    if (size < m_size) {
        m_size = size;
        m_window.clear();
        m_windowStart = 0;
    }
}

bool ArchiveFile::readAt(std::uint64_t offset, void* out, std::size_t count)
{
    // Compared by subtraction, since offset + count could wrap for an offset taken from a damaged
    // archive.
    if (offset > m_size || count > m_size - offset)
        return false;
    if (count == 0)
        return true;
    // Small reads (headers, small entries) come from a window read ahead; large ones go
    // straight to the caller.
    constexpr std::size_t kWindow = 256u << 10;
    // Up to 64 KiB goes through the window, which then starts at the offset asked for and is
    // clipped at the end of the file. Reading forward in small steps thus costs one disk read per
    // 256 KiB.
    if (count <= kWindow / 4) {
        if (offset < m_windowStart || offset + count > m_windowStart + m_window.size()) {
            m_window.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, m_size - offset)));
            if (!readDirect(offset, m_window.data(), m_window.size())) {
                // The buffer no longer holds what m_windowStart tells of; emptied, it matches no
                // later request and is filled anew.
                m_window.clear();
                return false;
            }
            m_windowStart = offset;
        }
        std::memcpy(out, m_window.data() + (offset - m_windowStart), count);
        return true;
    }
    return readDirect(offset, out, count);
}

bool ArchiveFile::readDirect(std::uint64_t offset, void* out, std::size_t count)
{
    // An earlier read that came up short leaves the stream in a failed state, in which seekg and
    // read would do nothing.
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(offset));
    m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(m_in.gcount()) == count;
}

bool ZipDirectory::read(const std::string& path, std::uint64_t end)
{
    m_path = path;
    m_entries.clear();
    m_pool.clear();
    ArchiveFile file;
    if (!file.open(path))
        return false;
    file.endAt(end);
    // 22 bytes is an end record without a comment. The check also keeps tailSize - 22 below from
    // wrapping.
    if (file.size() < 22)
        return false;
    const std::uint64_t size = file.size();
    // The end record is searched backwards through its longest comment and some trailing bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, (64u << 10) + 22 + (1u << 20));
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
    if (!file.readAt(size - tailSize, tail.data(), tail.size()))
        return false;
    // The decrement sits in the condition so that the unsigned index can reach 0: with a tail of
    // 22 bytes i starts at 1 and the body runs once, with 0.
    for (std::uint64_t i = tailSize - 22 + 1; i-- > 0;) {
        const std::uint8_t* e = tail.data() + i;
        // The comment length at 20 must fit into what follows, which passes over many chance
        // matches of the signature. It need not reach the end exactly, so trailing bytes are
        // allowed.
        if (le32(e) != 0x06054b50 || i + 22 + le16(e + 20) > tailSize)
            continue;
        const std::uint64_t eocd = size - tailSize + i;
        if (le16(e + 4) != 0 || le16(e + 6) != 0)
            return false; // spanned archives are not supported
        std::uint64_t count = le16(e + 10);
        std::uint64_t cdSize = le32(e + 12);
        std::uint64_t cdOffset = le32(e + 16);
        std::uint64_t recordEnd = eocd;
        std::uint8_t locator[20];
        // A ZIP64 locator is 20 bytes and stands directly before the end record. When there is
        // one, count, size and offset are all taken from the ZIP64 record, whether or not the old
        // fields are full.
        if (eocd >= 20 && file.readAt(eocd - 20, locator, 20) && le32(locator) == 0x07064b50) {
            std::uint8_t e64[56];
            std::uint64_t at = le64(locator + 8);
            // With bytes before the archive, the record sits right before its locator.
            if (!file.readAt(at, e64, 56) || le32(e64) != 0x06064b50)
                at = eocd >= 76 ? eocd - 76 : 0;
            // Checked again because `at` may have moved to eocd - 76, which is 56 bytes of record
            // and 20 of locator.
            if (!file.readAt(at, e64, 56) || le32(e64) != 0x06064b50)
                return false;
            count = le64(e64 + 32);
            cdSize = le64(e64 + 40);
            cdOffset = le64(e64 + 48);
            recordEnd = at;
        }
        if (cdSize > recordEnd || cdOffset > recordEnd - cdSize)
            return false;
        // How far the archive is moved by bytes before it. With the end record at 6000, a
        // directory of 500 bytes and a stored offset of 4500, the shift is 1000 and the directory
        // starts at 5500.
        m_shift = static_cast<std::int64_t>(recordEnd - cdSize - cdOffset);
        m_directoryStart = recordEnd - cdSize;
        // The first end record that fits decides: if its directory cannot be read, the search does
        // not go on to an earlier one.
        return readEntries(file, m_directoryStart, cdSize, count);
    }
    return false;
}

bool ZipDirectory::readEntries(ArchiveFile& file, std::uint64_t offset, std::uint64_t cdSize,
                               std::uint64_t count)
{
    std::vector<std::uint8_t> buffer;
    std::uint64_t bufferStart = 0;
    // Gives n bytes at pos out of a buffer of 256 KiB, or more when n is larger, that never
    // reaches past the directory's end. A record that would run over that end gets nullptr.
    const auto at = [&](std::uint64_t pos, std::size_t n) -> const std::uint8_t* {
        if (pos < bufferStart || pos + n > bufferStart + buffer.size()) {
            const std::uint64_t want = std::min<std::uint64_t>(std::max<std::size_t>(n, 256u << 10),
                                                               offset + cdSize - pos);
            if (want < n)
                return nullptr;
            buffer.resize(static_cast<std::size_t>(want));
            if (!file.readAt(pos, buffer.data(), buffer.size()))
                return nullptr;
            bufferStart = pos;
        }
        return buffer.data() + (pos - bufferStart);
    };
    const std::uint64_t end = offset + cdSize;
    // A record takes at least 46 bytes, so a false count cannot ask for much memory: four billion
    // entries claimed in 460 bytes reserve room for 10.
    m_entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, cdSize / 46)));
    // The names take at most what the records leave: room made once, not by doubling (of
    // 200,000 names that would be MiBs more). Names read through code page 437 may add more.
    const std::uint64_t records = std::min<std::uint64_t>(count, cdSize / 46) * 46;
    m_pool.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(cdSize - records, file.size())));
    // A DOS time is local time: the C library converts it, reading the time zone anew each
    // time. Entries mostly share their times, so the last conversion is kept.
    std::uint32_t lastDos = 0;
    std::int64_t lastTime = 0;
    bool converted = false;
    std::uint64_t pos = offset;
    while (pos < end) {
        const std::uint8_t* h = at(pos, 46);
        if (!h || le32(h) != 0x02014b50)
            return false;
        ZipEntry e;
        const std::size_t nameLen = le16(h + 28);
        const std::size_t extraLen = le16(h + 30);
        const std::size_t commentLen = le16(h + 32);
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        bool unixTime = false;
        e.crc = le32(h + 16);
        e.compSize = le32(h + 20);
        e.size = le32(h + 24);
        const std::uint32_t disk = le16(h + 34);
        e.localOffset = le32(h + 42);
        if ((le16(h + 4) >> 8) == 3) { // made on Unix: the mode is in the high half
            e.unixMode = static_cast<std::uint16_t>(le32(h + 38) >> 16);
            e.hasUnixMode = true;
        }
        const std::uint8_t* v = at(pos + 46, nameLen + extraLen);
        if (!v)
            return false;
        const std::string raw(reinterpret_cast<const char*>(v), nameLen);
        std::string name;
        // Noted before decoding, which may turn the NUL into a blank.
        e.nulInName = raw.find('\0') != std::string::npos;
        // A full 32-bit field says that the real value is in the ZIP64 extra field. These marks
        // tell which values to expect there.
        bool zip64Size = e.size == 0xffffffffu, zip64Comp = e.compSize == 0xffffffffu;
        bool zip64Offset = e.localOffset == 0xffffffffu;
        for (const std::uint8_t* x = v + nameLen; x + 4 <= v + nameLen + extraLen;) {
            const std::uint16_t id = le16(x);
            const std::size_t len = le16(x + 2);
            const std::uint8_t* d = x + 4;
            // A field that claims more than is left ends the walk; what was read before it stays
            // in force.
            if (d + len > v + nameLen + extraLen)
                break;
            if (id == 0x0001) {
                const std::uint8_t* q = d;
                // The ZIP64 field holds only the values marked as full, in fixed order, so one not
                // wanted must not move q. If only the offset is full, the first 8 bytes are the
                // offset.
                const auto take = [&](bool wanted, std::uint64_t& field) {
                    if (wanted && q + 8 <= d + len) {
                        field = le64(q);
                        q += 8;
                    }
                };
                take(zip64Size, e.size);
                take(zip64Comp, e.compSize);
                take(zip64Offset, e.localOffset);
                zip64Size = zip64Comp = zip64Offset = false;
            } else if (id == 0x7075 && len > 5 && d[0] == 1 && le32(d + 1) == crc32Of(raw)) {
                // The Unicode path field: a version byte, the CRC of the raw name and the UTF-8
                // name. The matching CRC shows that the raw name was not changed after the field
                // was written.
                name.assign(reinterpret_cast<const char*>(d + 5), len - 5);
                e.nulInName = e.nulInName || name.find('\0') != std::string::npos;
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
                // Signed, so times before 1970 come out negative. A time found here takes the
                // place of the DOS time.
                e.mtime = static_cast<std::int32_t>(le32(d + 1));
                unixTime = true;
            }
            x = d + len;
        }
        // A value still marked as full has no ZIP64 field to supply it, and one unusable entry
        // fails the whole directory.
        if (disk != 0 || zip64Size || zip64Comp || zip64Offset)
            return false;
        if (!unixTime) {
            const std::uint32_t dos = le32(h + 12);
            if (!converted || dos != lastDos) {
                lastTime = dosTime(le16(h + 12), le16(h + 14));
                lastDos = dos;
                converted = true;
            }
            e.mtime = lastTime;
        }
        // No Unicode path was found. Flag 0x800 declares UTF-8; without it, a name that reads as
        // UTF-8 is still taken as such, and only the rest goes through code page 437.
        if (name.empty())
            name = (e.flags & 0x800) || readsAsUtf8(raw) ? raw : fromCp437(raw);
        // Lengths are kept in 16 bits and pool offsets in 32. A raw name always fits its length,
        // but one from code page 437 can grow to three times its size.
        if (name.size() > 0xffff ||
            m_pool.size() + raw.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
            return false;
        e.localOffset =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(e.localOffset) + m_shift);
        e.rawName = static_cast<std::uint32_t>(m_pool.size());
        e.rawLength = static_cast<std::uint16_t>(raw.size());
        m_pool += raw;
        // Most often the decoded name equals the raw one and both share the same bytes of the
        // pool. Entries hold offsets, not pointers, so the pool may move as it grows.
        if (name == raw) {
            e.name = e.rawName;
        } else {
            e.name = static_cast<std::uint32_t>(m_pool.size());
            m_pool += name;
        }
        e.nameLength = static_cast<std::uint16_t>(name.size());
        m_entries.push_back(e);
        // The comment is skipped unread. If its length leads past the end, the loop stops and the
        // test of pos against end fails.
        pos += 46 + nameLen + extraLen + commentLen;
    }
    // Some writers let a count past 65,535 wrap instead of writing ZIP64 records.
    return pos == end && (m_entries.size() == count || (m_entries.size() & 0xffff) == count);
}

// Returns false only when the header cannot be read or lacks its signature. A header that
// disagrees with the central directory returns true with `matches` false, so callers must look at
// both.
bool readLocalHeader(ArchiveFile& file, const ZipEntry& e, const std::string& rawName,
                     std::uint64_t& dataOffset, bool& matches)
{
    std::uint8_t h[30];
    if (!file.readAt(e.localOffset, h, 30) || le32(h) != 0x04034b50)
        return false;
    const std::size_t nameLen = le16(h + 26);
    const std::size_t extraLen = le16(h + 28);
    // Worked out from the local header's own lengths, as its extra field may differ in size from
    // the central one. It is set before the comparisons, so it holds for a mismatch too.
    dataOffset = e.localOffset + 30 + nameLen + extraLen;
    matches = false;
    if (nameLen != rawName.size())
        return true;
    std::string local(nameLen + extraLen, '\0');
    if (!file.readAt(e.localOffset + 30, local.data(), local.size()))
        return false;
    if (local.compare(0, nameLen, rawName) != 0)
        return true;
    // A streaming reader goes by the local header: it must tell of the same data. With a data
    // descriptor (flag bit 3) the writer did not know the sizes and CRC yet and may leave zeros.
    const std::uint16_t flags = le16(h + 6);
    // Of the flags only bit 0, encryption, has to agree; the exclusive or leaves it set when the
    // two differ.
    if (le16(h + 8) != e.method || ((flags ^ e.flags) & 0x0001) != 0)
        return true;
    const bool descriptor = (flags & 0x0008) != 0;
    std::uint64_t size = le32(h + 22), compSize = le32(h + 18);
    if (size == 0xffffffffu || compSize == 0xffffffffu) {
        // ZIP64: the local extra field holds both sizes, the inflated one first.
        const auto* x = reinterpret_cast<const std::uint8_t*>(local.data()) + nameLen;
        const auto* xEnd = x + extraLen;
        bool found = false;
        while (x + 4 <= xEnd) {
            const std::size_t len = le16(x + 2);
            if (x + 4 + len > xEnd)
                break;
            // Both sizes take 16 bytes; a shorter ZIP64 field is passed over and counts as not
            // found.
            if (le16(x) == 0x0001 && len >= 16) {
                size = le64(x + 4);
                compSize = le64(x + 12);
                found = true;
                break;
            }
            x += 4 + len;
        }
        // With a descriptor the full values stay as they are, and `agrees` lets them pass as
        // unknown.
        if (!found && !descriptor)
            return true;
    }
    // A local CRC of 0 against a central 1234 passes only with a descriptor. Any other value must
    // be equal even then.
    const auto agrees = [descriptor](std::uint64_t local, std::uint64_t central) {
        return local == central || (descriptor && (local == 0 || local == 0xffffffffu));
    };
    matches = agrees(le32(h + 14), e.crc) && agrees(size, e.size) && agrees(compSize, e.compSize);
    return true;
}

} // namespace unpack
