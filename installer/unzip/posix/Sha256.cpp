// SHA-256 through OpenSSL's EVP interface; see Sha256.h.
#include "unzip/Sha256.h"

#include <new>

#include <openssl/evp.h>

namespace unpack {

struct Sha256::State
{
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : m_state(new State)
{
    m_state->ctx = EVP_MD_CTX_new();
    if (!m_state->ctx || EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_state->ctx);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_state->ctx);
}

void Sha256::add(const void* data, std::size_t count)
{
    if (count > 0)
        EVP_DigestUpdate(m_state->ctx, data, count);
}

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->ctx, digest, &length);
    EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace unpack
