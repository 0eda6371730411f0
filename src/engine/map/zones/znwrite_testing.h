// The Zones chunk's Stripped payload, for tests, fuzz seeds and
// tools/mapgen. Never in the product.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ZonesTestModel {
    float weight = 1;   // cumulative within its layer
    uint32_t flags = 0;
    std::u16string name;
};
struct ZonesTestLayer {
    uint32_t sizeClass = 0;
    float spacing = 20;
    float clearance = 0;
    float density = 1;
    float scale = 0;
    uint8_t pattern = 0;
    std::vector<ZonesTestModel> models;
};
struct ZonesTestDef {
    uint32_t id = 1;
    std::u16string name = u"def";
    std::vector<ZonesTestLayer> layers;
};
struct ZonesTestZone {
    uint32_t defId = 1;
    uint8_t seed = 0;
    float altitude = 0;   // written as the nearest 16-bit code
    std::vector<std::pair<float, float>> vertices;
};
struct ZonesTestChunk {
    std::vector<ZonesTestDef> defs;
    // Card textures: {index into every model name in order, size code}.
    std::vector<std::pair<uint32_t, uint8_t>> cards;
    std::vector<ZonesTestZone> zones;
};

std::vector<uint8_t> ZonesWriteStripped(const ZonesTestChunk& chunk);
// The model names of the chunk, in order: its dependency names.
std::vector<std::u16string> ZonesTestModelNames(const ZonesTestChunk& chunk);
