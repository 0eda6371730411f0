// Message digests, the stream cipher of the server connections and a key
// derivation for it, and the random source for key material.
//
// The algorithms are the published ones: SHA-1 and SHA-256 (FIPS 180) and
// RC4 without discarding any key-stream bytes. RC4 is weak; it stays only
// because the servers speak it, and nothing new should use it.
#pragma once

#include <cstddef>
#include <cstdint>

// Algorithm numbers; any other is a fatal assertion.
constexpr uint32_t CRYPT_ALGORITHM_SHA1 = 0;
constexpr uint32_t CRYPT_ALGORITHM_SHA256 = 1;
constexpr uint32_t CRYPT_ALGORITHM_RC4 = 2;

constexpr uint32_t CRYPT_SHA1_DIGEST_BYTES = 20;
constexpr uint32_t CRYPT_SHA256_DIGEST_BYTES = 32;
constexpr uint32_t CRYPT_DERIVED_KEY_BYTES = 20;

// One digest over the concatenation of `count` pieces (bytes[k] bytes at
// data[k]); digest receives 20 (SHA-1) or 32 (SHA-256) bytes, big-endian
// words as the standard writes them.
void CryptHash(uint32_t algorithm, void* digest, uint32_t count, const uint32_t bytes[],
               const void* const data[]);
void CryptHashBuffer(uint32_t algorithm, void* digest, uint32_t bytes, const void* data);

// The state of one cipher key: one continuous key stream, advanced by every
// byte processed. A key handle holds one of these.
struct CryptKey {
    uint8_t i;
    uint8_t j;
    uint8_t perm[256];
};

// Runs the key schedule over at least one key byte.
void CryptKeyInit(CryptKey* key, uint32_t algorithm, uint32_t bytes, const void* data);
// output = input XOR the next `bytes` key-stream bytes; enciphering and
// deciphering are the same. output may be input.
void CryptKeyProcess(CryptKey* key, uint32_t bytes, const void* input, void* output);
// Wipes the key state; a key is wiped before its memory is released.
void CryptKeyWipe(CryptKey* key);

// Turns a byte string of any length (at least one byte) into a 20-byte key:
// the string folded onto 20 bytes by exclusive or, then mixed. The second
// argument is unused.
void CryptKeyDeriveBytes(uint32_t algorithm, uint32_t unused, uint32_t bytes, const void* data,
                         uint8_t output[CRYPT_DERIVED_KEY_BYTES]);

// Random bytes for keys, from the kernel. Safe from any thread.
void CryptRandomFill(void* data, size_t bytes);
