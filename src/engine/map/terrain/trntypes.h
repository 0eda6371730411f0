// Small records the terrain's interfaces share.
#pragma once

#include <cstdint>

// Tiles, samples and chunks per side of a terrain chunk.
constexpr uint32_t CHUNK_SIZE = 32;
constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
// World units between two height samples, and across a chunk.
constexpr float XY_DIST = 96.0f;

struct TrnCoord {
    uint32_t x, y;
};

// x1 and y1 exclusive.
struct TrnRect {
    uint32_t x0, y0, x1, y1;
};
