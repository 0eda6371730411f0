// SHA-1 and SHA-256 contexts, internal to base/crypt (crypt.h is the
// interface). Input goes in whole 64-byte blocks where it can; a partial
// block waits in the context.
#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1: the five chaining words live in the caller's digest buffer while
// hashing and become the big-endian digest at the end.
struct ShsInfo {
    uint32_t countLo;   // message length in bits, low and high words
    uint32_t countHi;
    uint8_t data[64];
};
void ShaInit(ShsInfo* shsInfo, void* digest);
void ShaUpdate(ShsInfo* shsInfo, void* digest, const void* buffer, uint32_t bytes);
void ShaFinal(ShsInfo* shsInfo, void* digest);

struct Sha256Info {
    uint64_t bitCount;
    uint32_t state[8];
    uint8_t block[64];
    uint32_t fill;
};
void Sha256Init(Sha256Info* info);
void Sha256Update(Sha256Info* info, const void* buffer, uint32_t bytes);
void Sha256Final(Sha256Info* info, void* digest);

// Block functions: portable ones, and ones on the processor's SHA
// instructions where it has them.
using ShaBlocksFn = void (*)(uint32_t* state, const uint8_t* data, size_t blocks);
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
void Sha256BlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks);
void Sha1BlocksHardware(uint32_t state[5], const uint8_t* data, size_t blocks);
void Sha256BlocksHardware(uint32_t state[8], const uint8_t* data, size_t blocks);
bool ShaHardwarePresent();
// Tests run every vector on both: false forces the portable functions.
void ShaUseHardware(bool use);

extern const uint32_t g_sha256K[64];   // the round constants
