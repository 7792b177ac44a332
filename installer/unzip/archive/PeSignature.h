#pragma once

// Where a Windows program's Authenticode signature lies. Signing (osslsigncode, signtool) appends
// the signature as the certificate table at the end of the file and points the PE header's
// security directory at it, after anything appended before: a single-file installer's payload
// then ends where the table begins.
#include <cstdint>

namespace unpack {

class ArchiveFile;

struct CertificateTable
{
    std::uint64_t offset = 0; // of the table in the file
    std::uint64_t size = 0;
    std::uint64_t entryOffset = 0;    // of the security directory's entry (8 bytes)
    std::uint64_t checksumOffset = 0; // of the header's checksum (4 bytes), set by signing too
};

// True, with the table, when the file is a PE program whose certificate table ends the file.
// False for any other file, an unsigned program, or a table that points elsewhere.
bool findCertificateTable(ArchiveFile& file, CertificateTable& table);

} // namespace unpack
