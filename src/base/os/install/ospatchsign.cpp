/*
 * Judges an image by finding its trailer from the end of the buffer, building the one block a
 * valid signature must recover, and comparing it with what the RSA public operation yields.
 * OsPatchVerifyImage runs that check under the key s_key points at and turns the result into a yes
 * or no, logging each refusal. OsPatchReplaceKey changes s_key, so it decides which key later
 * calls of OsPatchVerifyImage use.
 */
#include "base/os/install/ospatchsign.h"

#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"
#include "base/os/install/install_internal.h"
#include "base/os/install/ospatchkey.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"

namespace {

// The DER prefix of a SHA-256 digest in PKCS #1 v1.5 (RFC 8017, 9.2).
constexpr uint8_t SHA256_DIGEST_INFO[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                          0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
// The padding string must hold at least eight 0xFF bytes.
constexpr uint32_t MIN_PADDING = 8;

const OsPatchKey s_buildKey = {OS_PATCH_KEY_MODULUS, OS_PATCH_KEY_MODULUS_BYTES, OS_PATCH_KEY_EXPONENT};
const OsPatchKey* s_key = &s_buildKey;

// The length tests come before the two byte reads: with a length of 0, modulusBytes - 1 would
// wrap. An RSA modulus is a product of odd primes, so an even last byte cannot belong to a real
// key.
bool KeyUsable(const OsPatchKey& key) {
    return key.modulus && key.modulusBytes >= OS_PATCH_KEY_MIN_BYTES &&
           key.modulusBytes <= OS_PATCH_KEY_MAX_BYTES && key.modulus[0] != 0 && key.exponent >= 3 &&
           (key.exponent & 1) && (key.modulus[key.modulusBytes - 1] & 1);
}

// A big-endian byte string as a number.
void SetBigEndian(Bignum* number, const uint8_t* data, uint32_t bytes) {
    uint8_t* reversed = static_cast<uint8_t*>(MEM_ALLOC(bytes));
    for (uint32_t i = 0; i < bytes; ++i)
        reversed[i] = data[bytes - 1 - i];
    number->SetBytes(bytes, reversed);
    MemFree(reversed);
}

}  // namespace

uint32_t OsPatchCheckSignature(const void* image, uint32_t bytes, const OsPatchKey& key,
                               uint32_t* programBytes) {
    if (programBytes)
        *programBytes = 0;
    if (!KeyUsable(key))
        return OS_PATCH_SIGN_NO_KEY;
    const uint32_t k = key.modulusBytes;
    // k is at most 1024 here, so the sum cannot overflow, and passing this test keeps the
    // subtraction below from wrapping.
    if (!image || bytes < OS_PATCH_SIGN_HEADER_BYTES + k)
        return OS_PATCH_SIGN_NO_TRAILER;
    const uint8_t* data = static_cast<const uint8_t*>(image);
    // The key, not the stored length, fixes where the trailer starts: 5268 bytes under a 256-byte
    // modulus give 5268 - 12 - 256 = 5000.
    const uint32_t program = bytes - OS_PATCH_SIGN_HEADER_BYTES - k;
    const uint8_t* trailer = data + program;
    if (MemCmp(trailer, OS_PATCH_SIGN_MAGIC, sizeof(OS_PATCH_SIGN_MAGIC)) != 0 ||
        EndianLoad32(trailer + sizeof(OS_PATCH_SIGN_MAGIC)) != k)
        return OS_PATCH_SIGN_NO_TRAILER;
    const uint8_t* signature = trailer + OS_PATCH_SIGN_HEADER_BYTES;

    // The encoding the signature must recover, built whole and compared
    // whole: nothing of the recovered block is parsed.
    uint8_t* expected = static_cast<uint8_t*>(MEM_ALLOC(2 * k));
    // The second half of the same allocation, so freeing expected releases both.
    uint8_t* recovered = expected + k;
    const uint32_t suffix = sizeof(SHA256_DIGEST_INFO) + CRYPT_SHA256_DIGEST_BYTES;
    if (k < 3 + MIN_PADDING + suffix) {   // cannot happen with the key sizes allowed
        MemFree(expected);
        return OS_PATCH_SIGN_NO_KEY;
    }
    expected[0] = 0x00;
    expected[1] = 0x01;
    // With k = 256 the suffix is 19 + 32 = 51 bytes: 202 bytes of 0xFF fill 2 to 203, the zero
    // sits at 204, the prefix at 205 and the digest at 224.
    MemSet(expected + 2, 0xFF, k - 3 - suffix);
    expected[k - 1 - suffix] = 0x00;
    MemCopy(expected + k - suffix, SHA256_DIGEST_INFO, sizeof(SHA256_DIGEST_INFO));
    CryptHashBuffer(CRYPT_ALGORITHM_SHA256, expected + k - CRYPT_SHA256_DIGEST_BYTES, program, data);

    Bignum modulus, exponent(key.exponent), s, m;
    SetBigEndian(&modulus, key.modulus, k);
    SetBigEndian(&s, signature, k);
    uint32_t result = OS_PATCH_SIGN_BAD;
    if (s.Compare(modulus) < 0) {   // a representative at or above the modulus is invalid
        BignumModExp(&m, s, exponent, modulus);
        uint32_t limbBytes = 0;
        const uint8_t* little = reinterpret_cast<const uint8_t*>(m.GetData(&limbBytes));
        // Bytes the number does not supply become leading zeros; the block starts with 0x00, so a
        // short number is normal.
        for (uint32_t i = 0; i < k; ++i)
            recovered[k - 1 - i] = i < limbBytes ? little[i] : 0;
        bool fits = true;
        // Limb storage may run past k bytes; anything nonzero there would otherwise be dropped
        // unnoticed.
        for (uint32_t i = k; i < limbBytes; ++i)
            fits = fits && little[i] == 0;
        if (fits && MemCmp(recovered, expected, k) == 0)
            result = OS_PATCH_SIGN_OK;
    }
    MemFree(expected);
    if (result == OS_PATCH_SIGN_OK && programBytes)
        *programBytes = program;
    return result;
}

const OsPatchKey& OsPatchGetKey() { return *s_key; }

bool OsPatchVerifyImage(const char* caller, const void* image, uint32_t bytes) {
    uint32_t result = OsPatchCheckSignature(image, bytes, OsPatchGetKey(), nullptr);
    switch (result) {
    case OS_PATCH_SIGN_OK:
        return true;
    case OS_PATCH_SIGN_NO_KEY:
        LogMsg(LOG_SEVERITY_ERROR, "%s: image refused: this build has no key to check program images with", caller);
        return false;
    case OS_PATCH_SIGN_NO_TRAILER:
        LogMsg(LOG_SEVERITY_ERROR, "%s: image refused: it carries no signature (%u bytes)", caller, bytes);
        return false;
    default:
        LogMsg(LOG_SEVERITY_ERROR, "%s: image refused: its signature does not match (%u bytes)", caller, bytes);
        return false;
    }
}

// Null restores the build's key. Only the pointer is kept, so the key must outlive its use here;
// the returned pointer lets a caller put the previous key back.
const OsPatchKey* OsPatchReplaceKey(const OsPatchKey* key) {
    const OsPatchKey* previous = s_key;
    s_key = key ? key : &s_buildKey;
    return previous;
}
