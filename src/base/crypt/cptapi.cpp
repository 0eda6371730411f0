/*
 * Hashes lists of buffers with SHA-1 or SHA-256, and derives RC4 key bytes from input of any
 * nonzero length. Hashing sets up a context on the stack, feeds it the pieces in order and
 * finishes it, so no hash state outlives a call. Derivation does not use those hashes: it folds
 * its input to a fixed size and mixes that with rounds of its own.
 */
#include "base/crypt/cptconfig.h"
#include "base/crypt/cptsha.h"
#include "base/crypt/crypt.h"
#include "core/error/error.h"

#include <bit>
#include <cstring>

// The pieces count as one message, so cutting the same bytes differently gives the same digest,
// and a count of 0 gives the digest of the empty message.
void CryptHash(uint32_t algorithm, void* digest, uint32_t count, const uint32_t bytes[],
               const void* const data[]) {
    ASSERT(digest);
    ASSERT(!count || (bytes && data));
    // The digest is made in a local buffer and copied out at the end, so a
    // caller may hash a digest into the same buffer.
    uint8_t result[CRYPT_SHA256_DIGEST_BYTES];
    uint32_t resultBytes = 0;
    switch (algorithm) {
        case CRYPT_ALGORITHM_SHA1: {
            ShsInfo shsInfo;
            // SHA-1 keeps its chaining words in result between calls, so init, update and final
            // must all get this same buffer.
            ShaInit(&shsInfo, result);
            for (uint32_t k = 0; k < count; ++k)
                ShaUpdate(&shsInfo, result, data[k], bytes[k]);
            ShaFinal(&shsInfo, result);
            resultBytes = CRYPT_SHA1_DIGEST_BYTES;
            break;
        }
        case CRYPT_ALGORITHM_SHA256: {
            Sha256Info info;
            Sha256Init(&info);
            for (uint32_t k = 0; k < count; ++k)
                Sha256Update(&info, data[k], bytes[k]);
            Sha256Final(&info, result);
            resultBytes = CRYPT_SHA256_DIGEST_BYTES;
            break;
        }
        default:
            ASSERT_NO_DEFAULT(algorithm);
    }
    std::memcpy(digest, result, resultBytes);
    explicit_bzero(result, sizeof(result));
}

void CryptHashBuffer(uint32_t algorithm, void* digest, uint32_t bytes, const void* data) {
    CryptHash(algorithm, digest, 1, &bytes, &data);
}

void CryptKeyDeriveBytes(uint32_t algorithm, uint32_t unused, uint32_t bytes, const void* data,
                         uint8_t output[CRYPT_DERIVED_KEY_BYTES]) {
    (void)unused;
    switch (algorithm) {
        case CRYPT_ALGORITHM_RC4:
            break;
        default:
            ASSERT_NO_DEFAULT(algorithm);
    }
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(output);
    auto* src = static_cast<const uint8_t*>(data);
    uint8_t folded[CRYPT_DERIVED_KEY_BYTES];
    // Short input repeats: with 8 bytes, folded[8] takes src[0] again. Input beyond the key size
    // is XORed in by the next loop, wrapping round, so every input byte counts.
    for (uint32_t k = 0; k < CRYPT_DERIVED_KEY_BYTES; ++k)
        folded[k] = src[k % bytes];
    for (uint32_t k = CRYPT_DERIVED_KEY_BYTES; k < bytes; ++k)
        folded[k % CRYPT_DERIVED_KEY_BYTES] ^= src[k];

    // Rounds in the style of SHA-1 over the five little-endian words, fed
    // forward at the end so that the mixing cannot simply be run backwards.
    uint32_t w[5];
    for (int k = 0; k < 5; ++k)
        w[k] = uint32_t(folded[4 * k]) | uint32_t(folded[4 * k + 1]) << 8 |
               uint32_t(folded[4 * k + 2]) << 16 | uint32_t(folded[4 * k + 3]) << 24;
    uint32_t a = w[0], b = w[1], c = w[2], d = w[3], e = w[4];
    for (uint32_t round = 0; round < CRYPT_DERIVE_ROUNDS; ++round) {
        // Five steps use each word of w once per round. The function goes choose, parity,
        // majority, parity over the four rounds.
        for (int step = 0; step < 5; ++step) {
            uint32_t f;
            switch (round & 3) {
                case 0: f = (b & c) | (~b & d); break;
                case 2: f = (b & c) | (b & d) | (c & d); break;
                default: f = b ^ c ^ d; break;
            }
            uint32_t tmp = std::rotl(a, 5) + f + e + CRYPT_DERIVE_CONSTANTS[round] + w[step];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = tmp;
        }
    }
    uint32_t mixed[5] = {w[0] + a, w[1] + b, w[2] + c, w[3] + d, w[4] + e};
    // Low byte first, as w was loaded, so the result does not depend on the machine's byte order.
    // The input is no longer read here, so output may overlap it.
    for (int k = 0; k < 5; ++k)
        for (int byte = 0; byte < 4; ++byte)
            output[4 * k + byte] = uint8_t(mixed[k] >> (8 * byte));
    explicit_bzero(folded, sizeof(folded));
    explicit_bzero(w, sizeof(w));
    explicit_bzero(mixed, sizeof(mixed));
}
