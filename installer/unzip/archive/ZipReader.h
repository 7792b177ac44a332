#pragma once

// Reading the archive: the end records (ZIP64 too, data before or after the archive), the
// central directory into a compact list, the names as UTF-8, and each entry's local header.
// Plain C++ streams only: every worker opens its own ArchiveFile.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace unpack {

// Positioned reads of the archive file.
class ArchiveFile
{
public:
    bool open(const std::string& path);
    std::uint64_t size() const { return m_size; }
    // Reads stop at `size`: what follows (a signature after an archive) is not the archive's.
    void endAt(std::uint64_t size);
    // Reads exactly `count` bytes at `offset`; false when the file ends earlier or fails.
    bool readAt(std::uint64_t offset, void* out, std::size_t count);

private:
    bool readDirect(std::uint64_t offset, void* out, std::size_t count);

    std::ifstream m_in;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
};

// One entry of the central directory, compact: 200,000 of them must fit in a few MiB.
struct ZipEntry
{
    std::uint64_t localOffset = 0; // of the local header, in the file
    std::uint64_t compSize = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::uint32_t crc = 0;
    std::uint32_t name = 0;    // offset of the UTF-8 name in the name pool
    std::uint32_t rawName = 0; // offset of the stored name bytes in the name pool
    std::uint16_t nameLength = 0;
    std::uint16_t rawLength = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t unixMode = 0;
    bool hasUnixMode = false;
    bool nulInName = false; // a NUL in the stored or Unicode name
};

class ZipDirectory
{
public:
    // Reads the whole central directory; false when the file is no archive we can read. With
    // `end`, the file is taken to end there.
    bool read(const std::string& path, std::uint64_t end = UINT64_MAX);

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    std::string name(const ZipEntry& e) const { return m_pool.substr(e.name, e.nameLength); }
    std::string rawName(const ZipEntry& e) const { return m_pool.substr(e.rawName, e.rawLength); }
    // Where the central directory begins: no entry's data may reach into it.
    std::uint64_t directoryStart() const { return m_directoryStart; }
    const std::string& path() const { return m_path; }

private:
    bool readEntries(ArchiveFile& file, std::uint64_t offset, std::uint64_t size,
                     std::uint64_t count);

    std::string m_path;
    std::vector<ZipEntry> m_entries;
    std::string m_pool;
    std::uint64_t m_directoryStart = 0;
    std::int64_t m_shift = 0; // bytes before the archive (a self-extractor's program)
};

// An entry's local header: where its data begins, and whether it agrees with the central
// directory on the stored name, method, encryption flag, sizes and CRC
// (sizes and CRC may be zero when a data descriptor follows the data). False when the header
// cannot be read.
bool readLocalHeader(ArchiveFile& file, const ZipEntry& e, const std::string& rawName,
                     std::uint64_t& dataOffset, bool& matches);

} // namespace unpack
