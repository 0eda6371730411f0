/*
 * Runs the RC4 stream cipher: a key permutes a 256-byte table, and processing draws from that
 * table a keystream that is XORed onto the data. The same call therefore enciphers and deciphers,
 * and successive calls on one key continue the stream where the last one stopped.
 */
#include "base/crypt/crypt.h"

#include "core/error/error.h"

#include <cstring>

void CryptKeyInit(CryptKey* key, uint32_t algorithm, uint32_t bytes, const void* data) {
    ASSERT(key);
    switch (algorithm) {
        case CRYPT_ALGORITHM_RC4:
            break;
        default:
            ASSERT_NO_DEFAULT(algorithm);
    }
    ASSERT(bytes);
    ASSERT(data);
    auto* keyBytes = static_cast<const uint8_t*>(data);
    uint8_t* perm = key->perm;
    for (int k = 0; k < 256; ++k)
        perm[k] = uint8_t(k);
    uint8_t j = 0;
    uint32_t at = 0;
    for (int k = 0; k < 256; ++k) {
        uint8_t v = perm[k];
        // The key bytes repeat until all 256 steps are done; bytes past the 256th are not used. j
        // wraps modulo 256.
        j = uint8_t(j + v + keyBytes[at]);
        perm[k] = perm[j];
        perm[j] = v;
        if (++at == bytes)
            at = 0;
    }
    key->i = 0;
    key->j = 0;
}

void CryptKeyProcess(CryptKey* key, uint32_t bytes, const void* input, void* output) {
    ASSERT(key);
    ASSERT(input || !bytes);
    ASSERT(output || !bytes);
    auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    uint8_t* perm = key->perm;
    uint8_t i = key->i;
    uint8_t j = key->j;
    for (uint32_t k = 0; k < bytes; ++k) {
        i = uint8_t(i + 1);
        uint8_t si = perm[i];
        j = uint8_t(j + si);
        uint8_t sj = perm[j];
        perm[i] = sj;
        perm[j] = si;
        // The sum can reach 510, so the cast brings it back into the table.
        out[k] = in[k] ^ perm[uint8_t(si + sj)];
    }
    key->i = i;
    key->j = j;
}

void CryptKeyWipe(CryptKey* key) {
    ASSERT(key);
    explicit_bzero(key, sizeof(*key));
}
