#pragma once

// A single-file installer is the installer's program with one zip archive appended: its members
// are stored (not compressed again) and are the files that otherwise lie beside the program.
// This reads such a payload from the program's own file. Plain C++, like the rest of the
// unpacker.
#include "unzip/archive/PeSignature.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace unpack {

class AppendedPayload
{
public:
    enum class State {
        None,    // the file carries no appended archive: the files beside it count
        Found,   // a payload of the expected members, ready to be copied out
        Damaged, // an appended archive that is not such a payload; error() says why
    };

    // Looks at the end of the file, or, in a signed program, before its signature's certificate
    // table (PeSignature.h). allowedNames are the member names a payload may hold (each at
    // most once; at least one of them).
    State open(const std::string& programPath, const std::vector<std::string>& allowedNames);

    const std::string& error() const { return m_error; }
    // The member names found, in the archive's order.
    std::vector<std::string> names() const;
    // The number of bytes before the payload: the program itself.
    std::uint64_t programSize() const { return m_programSize; }

    // Hands the member's bytes to write, in pieces, and checks them against the archive's CRC.
    // False (with error()) when the member is missing, cannot be read, does not match its CRC,
    // or write returned false.
    bool copyMember(const std::string& name,
                    const std::function<bool(const char*, std::size_t)>& write);
    // Hands the program's bytes (those before the payload) to write; false as above. Of a signed
    // file, the program as it was before signing: the header's security directory entry and
    // checksum are zero.
    bool copyProgram(const std::function<bool(const char*, std::size_t)>& write);

private:
    struct Member
    {
        std::string name;
        std::uint64_t offset = 0; // of the data, in the file
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };
    bool fail(const std::string& error);
    bool copyRange(std::uint64_t offset, std::uint64_t size, std::uint32_t* crc,
                   const std::function<bool(const char*, std::size_t)>& write);

    std::string m_path;
    std::string m_error;
    std::vector<Member> m_members;
    std::uint64_t m_programSize = 0;
    bool m_signed = false;
    CertificateTable m_signature;
};

} // namespace unpack
