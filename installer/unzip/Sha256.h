#pragma once

// SHA-256 of data given in pieces, by the system's own implementation (OpenSSL's libcrypto on
// POSIX systems, CNG on Windows): both use the processor's SHA instructions where it has them,
// so hashing keeps pace with writing.
#include <cstddef>
#include <memory>
#include <string>

namespace unpack {

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t count);
    // The digest, 32 bytes; the hash starts afresh for the next data.
    std::string finish();

    // Lower-case hex digits of a digest.
    static std::string hex(const std::string& digest)
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string out;
        out.reserve(digest.size() * 2);
        for (const char c : digest) {
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[static_cast<unsigned char>(c) & 15];
        }
        return out;
    }

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace unpack
