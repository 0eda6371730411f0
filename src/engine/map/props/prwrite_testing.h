// The Props chunk's Stripped payload, for tests, fuzz seeds and
// tools/mapgen. Never in the product.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PropsTestPlacement {
    uint16_t nameIndex = 0;
    float x = 0, y = 0, z = 0;
    uint8_t angles[3] = {0, 0, 0};
    uint8_t scaleCode = 127;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> points;   // relative to (x, y)
};

struct PropsTestChunk {
    uint8_t version = 17;
    std::vector<PropsTestPlacement> placements;
    std::vector<std::pair<uint16_t, uint16_t>> ids;        // {prop id, prop index}
    bool hasTextures = false;
    std::vector<std::pair<uint16_t, uint16_t>> textures;   // {prop index, name index}
};

std::vector<uint8_t> PropsWriteStripped(const PropsTestChunk& chunk);
// A dependency list: the names, each ended by a null, then an empty one.
std::u16string PropsTestNames(const std::vector<std::u16string>& names);
// The archive path of a file id, as map dependency lists name models.
std::u16string PropsTestArchiveName(uint32_t fileId);
// The scale code nearest a scale (0.0078 .. 1.99).
uint8_t PropsTestScaleCode(float scale);
