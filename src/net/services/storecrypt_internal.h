// The steps of the store field encryption, for the tests that fix the seed
// or the number.
#pragma once

#include "net/services/storecrypt.h"

#include <cstdint>

// The OAEP encoding EM of a message of at most GC_STORE_CRYPT_MAX_TEXT_BYTES
// with the given 20-byte seed.
void GcStoreOaepEncode(const uint8_t* message, uint32_t bytes, const uint8_t seed[20],
                       uint8_t em[GC_STORE_CRYPT_BYTES]);
// out = em^65537 mod n, big-endian and left-padded to GC_STORE_CRYPT_BYTES;
// the modulus is little-endian, as net/keys keeps it.
void GcStoreRsaEncrypt(const uint8_t em[GC_STORE_CRYPT_BYTES], const uint8_t modulus[GC_STORE_CRYPT_BYTES],
                       uint8_t out[GC_STORE_CRYPT_BYTES]);
