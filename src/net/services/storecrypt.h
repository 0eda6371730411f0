// Encryption of the two store form fields that must not travel in the
// clear: RSAES-OAEP (PKCS #1 v2) with SHA-1, MGF1 with SHA-1 and an empty
// label, under the store's built-in 2048-bit public key (net/keys).
#pragma once

#include <cstdint>

// Bytes of every encrypted block: the modulus size.
constexpr uint32_t GC_STORE_CRYPT_BYTES = 256;
// The longest message the padding leaves room for (k - 2 x 20 - 2).
constexpr uint32_t GC_STORE_CRYPT_MAX_TEXT_BYTES = GC_STORE_CRYPT_BYTES - 2 * 20 - 2;

// Encrypts the UTF-8 form of first + ":" + second (at most 214 bytes; more
// is fatal) with a fresh seed from the random pool. Always writes the full
// GC_STORE_CRYPT_BYTES, the number left-padded with zero bytes, and returns
// that count; outCapacity must hold it.
uint32_t GcEncryptStoreFields(uint32_t outCapacity, uint8_t* out, const char16_t* first,
                              const char16_t* second);
