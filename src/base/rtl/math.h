// Math helpers shared by every module.
#pragma once

#include <cstdint>

// Index of the lowest set bit of x; 32 when x is 0 (callers pass non-zero
// masks, some rely on the 32).
inline uint32_t MathLowBitPos(uint32_t x) { return x ? uint32_t(__builtin_ctz(x)) : 32; }
