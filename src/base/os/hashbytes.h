// The byte hash used for seeds, caches and change detection.
#pragma once

#include <cstddef>
#include <cstdint>

// h = 0x325D1EAE; for each byte b: h += T[h >> 24] ^ T[b] ^ (h >> 6), with
// the system's table T of the hash tables (base/rtl/container/hash.h): the hash of a
// 4-byte key equals theirs.
uint32_t HashBytes(const void* data, size_t count);
