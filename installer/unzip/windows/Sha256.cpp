// SHA-256 through CNG (bcrypt.dll); see Sha256.h.
#include "unzip/Sha256.h"

#include <new>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bcrypt.h>

namespace unpack {

struct Sha256::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : m_state(new State)
{
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                      nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            ::BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0))) {
        if (m_state->algorithm)
            ::BCryptCloseAlgorithmProvider(m_state->algorithm, 0);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    if (m_state->hash)
        ::BCryptDestroyHash(m_state->hash);
    ::BCryptCloseAlgorithmProvider(m_state->algorithm, 0);
}

void Sha256::add(const void* data, std::size_t count)
{
    if (!m_state->hash)
        throw std::bad_alloc();
    const auto* p = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ULONG chunk = static_cast<ULONG>(count > (1u << 30) ? (1u << 30) : count);
        ::BCryptHashData(m_state->hash, const_cast<PUCHAR>(p), chunk, 0);
        p += chunk;
        count -= chunk;
    }
}

std::string Sha256::finish()
{
    unsigned char digest[32] = {};
    ::BCryptFinishHash(m_state->hash, digest, sizeof digest, 0);
    // A finished hash takes no more data: a new one for the next file.
    ::BCryptDestroyHash(m_state->hash);
    m_state->hash = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0)))
        m_state->hash = nullptr;
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

} // namespace unpack
