/*
 * Forwards to the container hash, so the algorithm is defined only once.
 */
#include "base/os/hashbytes.h"

#include "base/rtl/container/hash.h"

uint32_t HashBytes(const void* data, size_t count) { return HashMixBytes(data, count); }
