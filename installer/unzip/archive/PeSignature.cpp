#include "unzip/archive/PeSignature.h"

#include "unzip/archive/ZipReader.h"

namespace unpack {

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr unsigned kSecurityDirectory = 4;

} // namespace

bool findCertificateTable(ArchiveFile& file, CertificateTable& table)
{
    std::uint8_t dos[64];
    if (!file.readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const std::uint64_t pe = le32(dos + 0x3c);
    // The signature, the file header (20 bytes) and the optional header's fields up to the
    // directories of a PE32+ program (112 bytes), then the directories themselves.
    std::uint8_t header[24 + 112 + 16 * 8];
    if (!file.readAt(pe, header, 24 + 2) || le32(header) != 0x00004550)
        return false;
    const unsigned optionalSize = le16(header + 20);
    const std::uint16_t magic = le16(header + 24);
    const unsigned directories = magic == 0x20b ? 112 : magic == 0x10b ? 96 : 0;
    const unsigned entry = directories + kSecurityDirectory * 8;
    if (directories == 0 || optionalSize < entry + 8 || !file.readAt(pe, header, 24 + entry + 8))
        return false;
    const std::uint8_t* optional = header + 24;
    if (le32(optional + directories - 4) <= kSecurityDirectory) // NumberOfRvaAndSizes
        return false;
    // For this directory the address is a file offset, not a memory address.
    const std::uint64_t offset = le32(optional + entry);
    const std::uint64_t size = le32(optional + entry + 4);
    if (size == 0 || offset == 0 || offset > file.size() || size != file.size() - offset)
        return false;
    table.offset = offset;
    table.size = size;
    table.entryOffset = pe + 24 + entry;
    table.checksumOffset = pe + 24 + 64;
    return true;
}

} // namespace unpack
