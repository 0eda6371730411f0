// Signatures of program images.
//
// A program image that the client may write over its own program file comes
// from the file server, so it is applied only when it carries a valid
// signature under the key of the build (ospatchkey.h). The signature rides
// in a trailer appended to the program, which the system's program loader
// ignores, so a signed image runs as it is and stays signed on disk:
//
//   program bytes | magic (8 bytes, OS_PATCH_SIGN_MAGIC)
//                 | signature length (4 bytes, little-endian)
//                 | signature (that many bytes, big-endian)
//
// The signature is RSASSA-PKCS1-v1_5 with SHA-256 over the program bytes
// alone; its length is the length of the key's modulus.
#pragma once

#include <cstdint>

constexpr uint8_t OS_PATCH_SIGN_MAGIC[8] = {'Z', 'v', 'S', 'i', 'g', 'n', '0', '1'};
constexpr uint32_t OS_PATCH_SIGN_HEADER_BYTES = 12;   // magic and length

// Keys outside these sizes are refused as no key at all.
constexpr uint32_t OS_PATCH_KEY_MIN_BYTES = 256;      // 2048 bits
constexpr uint32_t OS_PATCH_KEY_MAX_BYTES = 1024;     // 8192 bits

struct OsPatchKey {
    const uint8_t* modulus;   // big-endian, no leading zero byte
    uint32_t modulusBytes;
    uint32_t exponent;        // odd, at least 3
};

// The results of a check.
constexpr uint32_t OS_PATCH_SIGN_OK = 0;
constexpr uint32_t OS_PATCH_SIGN_NO_KEY = 1;        // no usable key is configured
constexpr uint32_t OS_PATCH_SIGN_NO_TRAILER = 2;    // the image carries no trailer for this key
constexpr uint32_t OS_PATCH_SIGN_BAD = 3;           // the signature does not match the program

// Checks the image's trailer against key. On success *programBytes (may be
// null) is the length of the program before the trailer. Any bytes may come
// in: the check reads only within them.
uint32_t OsPatchCheckSignature(const void* image, uint32_t bytes, const OsPatchKey& key,
                               uint32_t* programBytes);

// The key the program checks images with: the build's, unless a test put
// another in its place.
const OsPatchKey& OsPatchGetKey();

// True when the image is signed under OsPatchGetKey(); a refusal is logged
// with its reason, naming the caller.
bool OsPatchVerifyImage(const char* caller, const void* image, uint32_t bytes);
