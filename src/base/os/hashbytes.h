// The byte hash used for seeds, caches and change detection.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t HASH_BYTES_SEED = 0x325D1EAE;

// h = seed; for each byte b: h += T[h >> 24] ^ T[b] ^ (h >> 6), where T is
// the system's fixed table of 256 words, the one the 32-bit-keyed hash tables
// use: the hash of a 4-byte key equals theirs. Stable across builds.
uint32_t HashBytes(const void* data, size_t count);
// The same step over more bytes, from an earlier result: a hash over several
// ranges in turn.
uint32_t HashBytesContinue(uint32_t hash, const void* data, size_t count);
