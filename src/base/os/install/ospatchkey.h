// The public key under which program images must be signed before the
// program applies them to itself (see ospatchsign.h).
//
// This is the one place the key is set. A build that ships updates points
// the CMake setting ZV_PATCH_KEY_FILE at a header that defines the same
// three names with its key; the signing tool keeps the private half. Without
// that setting the placeholder below holds no key, and every downloaded
// program image is refused.
#pragma once

#include <cstdint>

#ifdef ZV_PATCH_KEY_FILE
#include ZV_PATCH_KEY_FILE
#else
// The RSA modulus, big-endian, and its length in bytes (0: no key).
constexpr uint8_t OS_PATCH_KEY_MODULUS[1] = {0};
constexpr uint32_t OS_PATCH_KEY_MODULUS_BYTES = 0;
// The public exponent.
constexpr uint32_t OS_PATCH_KEY_EXPONENT = 65537;
#endif
