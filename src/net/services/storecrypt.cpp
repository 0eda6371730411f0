/*
 * Joins two strings with a colon, pads the UTF-8 text with OAEP and encrypts it with RSA into one
 * 256-byte block. GcEncryptStoreFields drives the steps: it draws a seed from the random pool,
 * GcStoreOaepEncode builds the padded block from text and seed, and GcStoreRsaEncrypt raises that
 * block to the public exponent. Text, seed and padded block live on the stack and are wiped before
 * it returns.
 */
#include "net/services/storecrypt.h"

#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "net/keys/netkeys.h"
#include "net/services/gcdigest.h"
#include "net/services/randompool.h"
#include "net/services/storecrypt_internal.h"

#include <cstring>

static_assert(NET_STORE_RSA_MODULUS_BYTES == GC_STORE_CRYPT_BYTES, "one block is one modulus");

namespace {

constexpr uint32_t HASH_LEN = CRYPT_SHA1_DIGEST_BYTES;
// 256 - 20 - 1 = 235: what is left after the leading zero byte and the masked seed.
constexpr uint32_t DB_BYTES = GC_STORE_CRYPT_BYTES - HASH_LEN - 1;
constexpr uint32_t MODULUS_LIMBS = GC_STORE_CRYPT_BYTES / 4;

// mask ^= MGF1(seed), over maskBytes.
void Mgf1Xor(const uint8_t* seed, uint32_t seedBytes, uint8_t* mask, uint32_t maskBytes) {
    uint8_t block[HASH_LEN];
    // Each round hashes the seed with a big-endian counter. 235 bytes take 12 rounds, the last
    // using 15 of its 20 digest bytes; 20 bytes take one.
    for (uint32_t counter = 0, done = 0; done < maskBytes; ++counter) {
        const uint8_t c[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8),
                              uint8_t(counter)};
        const uint32_t bytes[2] = {seedBytes, 4};
        const void* data[2] = {seed, c};
        CryptHash(CRYPT_ALGORITHM_SHA1, block, 2, bytes, data);
        for (uint32_t k = 0; k < HASH_LEN && done < maskBytes; ++k)
            mask[done++] ^= block[k];
    }
    GcWipe(block, sizeof(block));
}

}  // namespace

void GcStoreOaepEncode(const uint8_t* message, uint32_t bytes, const uint8_t seed[20],
                       uint8_t em[GC_STORE_CRYPT_BYTES]) {
    ASSERT(message || !bytes);
    ASSERT(bytes <= GC_STORE_CRYPT_MAX_TEXT_BYTES);
    uint8_t* maskedSeed = em + 1;
    uint8_t* db = em + 1 + HASH_LEN;
    // Read big-endian, a zero top byte keeps the number below a modulus whose own top byte is not
    // zero.
    em[0] = 0;
    // DB = lHash | zeros | 0x01 | message, lHash the digest of the empty label.
    CryptHashBuffer(CRYPT_ALGORITHM_SHA1, db, 0, "");
    // A 20-byte message gets 194 zeros; one of 214 bytes gets none, and 0x01 follows lHash
    // directly.
    std::memset(db + HASH_LEN, 0, DB_BYTES - HASH_LEN - bytes - 1);
    db[DB_BYTES - bytes - 1] = 0x01;
    if (bytes)
        std::memcpy(db + DB_BYTES - bytes, message, bytes);
    std::memcpy(maskedSeed, seed, HASH_LEN);
    // The order matters: the second mask is made from the already masked DB, so a decoder can
    // recover the seed first and then the DB.
    Mgf1Xor(seed, HASH_LEN, db, DB_BYTES);
    Mgf1Xor(db, DB_BYTES, maskedSeed, HASH_LEN);
}

void GcStoreRsaEncrypt(const uint8_t em[GC_STORE_CRYPT_BYTES], const uint8_t modulus[GC_STORE_CRYPT_BYTES],
                       uint8_t out[GC_STORE_CRYPT_BYTES]) {
    // SetBytes takes the least significant byte first. The padded block is big-endian and has to
    // be turned round; the modulus is already little-endian.
    uint8_t le[GC_STORE_CRYPT_BYTES];
    for (uint32_t k = 0; k < GC_STORE_CRYPT_BYTES; ++k)
        le[k] = em[GC_STORE_CRYPT_BYTES - 1 - k];
    Bignum::Val mLimbs[MODULUS_LIMBS + 1], nLimbs[MODULUS_LIMBS + 1], cLimbs[2 * MODULUS_LIMBS + 2];
    Bignum m(mLimbs, MODULUS_LIMBS + 1), n(nLimbs, MODULUS_LIMBS + 1), c(cLimbs, 2 * MODULUS_LIMBS + 2);
    Bignum e(NET_STORE_RSA_EXPONENT);
    m.SetBytes(GC_STORE_CRYPT_BYTES, le);
    n.SetBytes(GC_STORE_CRYPT_BYTES, modulus);
    BignumModExp(&c, m, e, n);

    // The number has as many bytes as its value needs; the block always has
    // the modulus's, with zero bytes in front of a short number.
    uint32_t cBytes = 0;
    const Bignum::Val* limbs = c.GetData(&cBytes);
    ASSERT(cBytes <= GC_STORE_CRYPT_BYTES);
    std::memset(out, 0, GC_STORE_CRYPT_BYTES);
    // Byte 0 of the number goes to out[255], byte 5 (limbs[1] >> 8) to out[250]. With cBytes 253,
    // out[0] to out[2] stay zero.
    for (uint32_t k = 0; k < cBytes; ++k)
        out[GC_STORE_CRYPT_BYTES - 1 - k] = uint8_t(limbs[k / 4] >> (8 * (k % 4)));

    GcWipe(le, sizeof(le));
    GcWipe(mLimbs, sizeof(mLimbs));
}

uint32_t GcEncryptStoreFields(uint32_t outCapacity, uint8_t* out, const char16_t* first,
                              const char16_t* second) {
    ASSERT(out);
    ASSERT(first);
    ASSERT(second);
    const uint32_t outBytes = GC_STORE_CRYPT_BYTES;
    const uint32_t dstBytes = outCapacity;
    ASSERT(dstBytes >= outBytes);

    // "first:second" in UTF-8; the lengths count without terminators.
    const uint32_t destBytes = GC_STORE_CRYPT_BYTES;
    // StrUtf8Bytes includes the terminator. For "4111111111111111" and "123", firstBytes is 16 and
    // srcBytes 16 + 1 + 4 - 1 = 20.
    const uint32_t firstBytes = StrUtf8Bytes(first) - 1;
    const uint32_t srcBytes = firstBytes + 1 + StrUtf8Bytes(second) - 1;
    ASSERT(srcBytes <= destBytes - 2 * HASH_LEN - 2);
    char text[GC_STORE_CRYPT_MAX_TEXT_BYTES + 1];
    // The first copy ends in a terminator at text[firstBytes], which the colon then replaces, so
    // the colon must come second. The extra byte in text holds the terminator of the second copy.
    StrToUtf8(text, first, firstBytes + 1);
    text[firstBytes] = ':';
    StrToUtf8(text + firstBytes + 1, second, srcBytes - firstBytes);

    // Zeroed first because RandomPoolFill reads the buffer before it writes to it.
    uint8_t seed[HASH_LEN] = {};
    RandomPoolFill(HASH_LEN, seed);
    uint8_t em[GC_STORE_CRYPT_BYTES];
    GcStoreOaepEncode(reinterpret_cast<const uint8_t*>(text), srcBytes, seed, em);
    GcStoreRsaEncrypt(em, NetKeysGetStoreRsaModulus(), out);

    GcWipe(text, sizeof(text));
    GcWipe(seed, sizeof(seed));
    GcWipe(em, sizeof(em));
    return outBytes;
}
