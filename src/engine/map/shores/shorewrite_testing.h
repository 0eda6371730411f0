// Shore chunk payloads for tests, fuzz seeds and the world writer.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

struct ShoreWriteChain {
    uint32_t flags = 0;
    float height = 0, opacity = 1, frequency = 0.5f;
    std::vector<CVector2> points;
    uint32_t texture = 0;
};

std::vector<uint8_t> ShoreWriteChunk(const std::vector<ShoreWriteChain>& chains, uint32_t magic = 0x53484F52,
                                     uint32_t version = 3, bool end = true);
// The fuzz target's inputs: a byte of camera positions, the positions as
// float pairs, then the chunk.
std::vector<std::vector<uint8_t>> ShoreFuzzSeeds();
