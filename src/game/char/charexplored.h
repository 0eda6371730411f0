// The explored map's transfer coding: bands of 16 rows, each a 16-bit
// little-endian byte count and the run lengths of alternating unexplored
// and explored cells. Inside the module (and its fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest map the client keeps: 2^24 cells (4096 x 4096, 2 MiB of
// bits; its transfer at most 16 MiB).
constexpr uint64_t CHAR_EXPLORED_MAX_CELLS = uint64_t(1) << 24;

// Whether dims {x, y} make a map the client keeps: x a non-zero multiple of
// 32, y non-zero, x * y within the limit (counted in 64 bits).
bool CharExploredDimsOk(uint32_t x, uint32_t y);
// The most bytes a transfer of such a map can take (every cell its own run,
// each band's count, one spare byte per band, and room for one band of a
// map lower than a band); 0 for dims refused.
uint64_t CharExploredMaxBytes(uint32_t x, uint32_t y);
// The bits of a map of dims {x, y} (checked with CharExploredDimsOk) from
// its transfer bytes: x * y / 32 words. Bands past the bytes stay
// unexplored; runs past a band's end are read and ignored.
std::vector<uint32_t> CharExploredDecode(uint32_t x, uint32_t y, const uint8_t* data, size_t size);
