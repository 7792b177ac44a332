/*
 * Finds a zip archive of stored members at the end of a program file and copies out a member, or
 * the program in front of them, in pieces. open() comes first: it checks each entry and records
 * where its data lies. The copy calls reopen the file by the path kept from open() and rely on
 * those offsets, so the file must not change in between. Both read through copyRange, and a failed
 * read leaves its text in m_error.
 */
#include "unzip/archive/AppendedPayload.h"

#include "unzip/archive/PeSignature.h"
#include "unzip/archive/ZipReader.h"

#include <algorithm>
#include <zlib.h>

namespace unpack {

AppendedPayload::State AppendedPayload::open(const std::string& programPath,
                                             const std::vector<std::string>& allowedNames)
{
    m_path = programPath;
    m_error.clear();
    m_members.clear();
    m_programSize = 0;

    // A program file that cannot be read carries nothing we could use: the files beside it count.
    ArchiveFile file;
    if (!file.open(programPath))
        return State::None;
    // A signed single file ends in its signature, which follows the payload.
    m_signature = CertificateTable();
    m_signed = findCertificateTable(file, m_signature);
    const std::uint64_t end = m_signed ? m_signature.offset : file.size();
    ZipDirectory directory;
    // No archive at the end: a plain program whose files lie beside it.
    if (!directory.read(programPath, end) || directory.entries().empty())
        return State::None;

    // Drops the members collected so far, so that after Damaged both copy calls refuse.
    const auto damaged = [this](const std::string& why) {
        m_error = "The installer's appended files are damaged: " + why + ".";
        m_members.clear();
        return State::Damaged;
    };
    // Becomes the lowest local header offset, whatever order the directory lists: headers at 5000
    // and 9000 give a program of 5000 bytes.
    std::uint64_t start = end;
    for (const ZipEntry& e : directory.entries()) {
        const std::string name = directory.name(e);
        if (std::find(allowedNames.begin(), allowedNames.end(), name) == allowedNames.end())
            return damaged("unexpected member \"" + name + "\"");
        for (const Member& m : m_members) {
            if (m.name == name)
                return damaged("member \"" + name + "\" appears twice");
        }
        // Stored as it is: the payload is read without inflating, in place.
        if (e.method != 0 || (e.flags & 1) != 0 || e.compSize != e.size)
            return damaged("member \"" + name + "\" is not stored uncompressed");
        std::uint64_t dataOffset = 0;
        bool nameMatches = false;
        if (!readLocalHeader(file, e, directory.rawName(e), dataOffset, nameMatches) ||
            !nameMatches)
            return damaged("the header of member \"" + name + "\" cannot be read");
        // Subtracting after the first test avoids a sum that could wrap: with the directory at
        // 1000 and data at 900, 100 bytes pass and 101 do not.
        if (dataOffset > directory.directoryStart() ||
            e.size > directory.directoryStart() - dataOffset)
            return damaged("member \"" + name + "\" runs past the archive");
        for (const Member& m : m_members) {
            // The ranges are half-open: 100 to 200 and 200 to 300 touch without overlapping.
            if (dataOffset < m.offset + m.size && m.offset < dataOffset + e.size)
                return damaged("member \"" + name + "\" overlaps another");
        }
        m_members.push_back({name, dataOffset, e.size, e.crc});
        start = std::min(start, e.localOffset);
    }
    m_programSize = start;
    return State::Found;
}

std::vector<std::string> AppendedPayload::names() const
{
    std::vector<std::string> out;
    for (const Member& m : m_members)
        out.push_back(m.name);
    return out;
}

bool AppendedPayload::fail(const std::string& error)
{
    m_error = error;
    return false;
}

// Reads at most 1 MiB at a time: 2.5 MiB reach write as pieces of 1, 1 and 0.5 MiB. For a size of
// zero write is not called and the CRC is 0, that of no data.
bool AppendedPayload::copyRange(std::uint64_t offset, std::uint64_t size, std::uint32_t* crc,
                                const std::function<bool(const char*, std::size_t)>& write)
{
    ArchiveFile file;
    if (!file.open(m_path))
        return fail("Unable to open file \"" + m_path + "\"");
    std::vector<char> buffer(1u << 20);
    uLong sum = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        if (!file.readAt(offset, buffer.data(), n))
            return fail("Unable to read file \"" + m_path + "\"");
        sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        if (!write(buffer.data(), n))
            return false;
        offset += n;
        size -= n;
    }
    if (crc)
        *crc = static_cast<std::uint32_t>(sum);
    return true;
}

bool AppendedPayload::copyMember(const std::string& name,
                                 const std::function<bool(const char*, std::size_t)>& write)
{
    m_error.clear();
    for (const Member& m : m_members) {
        if (m.name != name)
            continue;
        std::uint32_t crc = 0;
        if (!copyRange(m.offset, m.size, &crc, write))
            return false;
        // The sum is known only once write has had every byte, so the caller must discard what it
        // wrote when this fails.
        if (crc != m.crc)
            return fail("The installer's appended files are damaged: member \"" + name +
                        "\" does not match its checksum.");
        return true;
    }
    return fail("The installer carries no \"" + name + "\".");
}

bool AppendedPayload::copyProgram(const std::function<bool(const char*, std::size_t)>& write)
{
    m_error.clear();
    if (m_members.empty())
        return fail("The installer carries no appended files.");
    if (!m_signed)
        return copyRange(0, m_programSize, nullptr, write);
    // The signature covers the payload and stays behind with it: the program goes out unsigned,
    // as it was before the payload was appended, its header no longer pointing at a table it
    // lacks (nor keeping the checksum of the whole file).
    std::uint64_t at = 0;
    // Zeroes the part of a header field that lies in the current piece, whose first byte is at
    // file offset `at`. A field may straddle two pieces: 8 bytes from 1048572 lose four at the end
    // of the first 1 MiB piece and four at the start of the next.
    const auto clear = [&](std::uint64_t from, std::uint64_t count, char* data, std::size_t n) {
        for (std::uint64_t i = from; i < from + count; ++i) {
            if (i >= at && i < at + n)
                data[i - at] = 0;
        }
    };
    std::vector<char> piece;
    return copyRange(0, m_programSize, nullptr, [&](const char* data, std::size_t n) {
        piece.assign(data, data + n);
        clear(m_signature.entryOffset, 8, piece.data(), n);
        clear(m_signature.checksumOffset, 4, piece.data(), n);
        at += n;
        return write(piece.data(), n);
    });
}

} // namespace unpack
