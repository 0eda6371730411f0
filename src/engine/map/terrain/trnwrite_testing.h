// Terrain chunk payloads for tests, fuzz seeds and the content writers: a
// terrain described plainly (row-major maps, shadow bit maps per chunk)
// written in the Stripped stage the file servers send or in the Bloated
// stage the client keeps; and a generated world's terrain - a height field
// of value noise with a ridge, valleys and a lake basin, tiles by height
// and slope, and shadows cast along the light.
#pragma once

#include "engine/map/terrain/trntypes.h"

#include <cstdint>
#include <vector>

struct TrnWriteShine {
    float nScale, height, scale, strength;
};

struct TrnWriteTerrain {
    TrnCoord dims = {0, 0};              // samples, multiples of 32
    std::vector<float> heights;          // dims.x x dims.y, row-major (z points down)
    std::vector<uint8_t> tileIds;        // dims.x x dims.y, row-major
    std::vector<uint8_t> tileTable;      // per tile id its texture type (1..255 entries)
    std::vector<uint8_t> tileSurfaces;   // per tile id its surface byte (below 128)
    std::vector<uint8_t> twoBit;         // dims.x x dims.y values 0..3, row-major
    // Per chunk (row-major) a 272 x 272-bit shadow map, 34 bytes a row
    // (empty: no shadow), and its 128-byte block of dark tiles (empty: none).
    std::vector<std::vector<uint8_t>> shadowMaps;
    std::vector<std::vector<uint8_t>> darkBlocks;
    uint32_t rangeChunks = 8;            // update range / 3072, 0..63
    uint32_t angleStep = 113;            // light angle in 254ths of pi/2
    uint16_t colour = 0;                 // terrain colour 5-6-5
    uint8_t ambient = 70, diffuse = 90;  // levels x 255 / 2
    bool shine = false;
    TrnWriteShine shineValues = {1, 0, 0, 0};
};

// A flat terrain of chunk counts: height z everywhere, tile 0, one table
// entry, no shadows.
TrnWriteTerrain TrnWriteFlat(TrnCoord chunks, float z);

// The Stripped payload. Heights are coded within TRN_HEIGHT_ENCODE_ERROR;
// false when the codec cannot express them.
bool TrnWriteStripped(const TrnWriteTerrain& terrain, std::vector<uint8_t>* out);
// The Bloated payload, intensities computed for the header's light angle.
std::vector<uint8_t> TrnWriteBloated(const TrnWriteTerrain& terrain);

// The generated world: tile ids 0..4 are grass, dirt, rock, sand and snow
// (g_trnTestGroundNames). heightMap, when not empty, replaces the noise:
// width x height 16-bit samples (0 lowest), scaled to the world's relief
// and resampled onto the terrain.
constexpr float TRN_WORLD_WATER_Z = 0.0f;
TrnWriteTerrain TrnWriteWorld(TrnCoord chunks, uint32_t seed, const std::vector<uint16_t>& heightMap = {},
                              uint32_t mapWidth = 0, uint32_t mapHeight = 0);
// The shadow bit maps of a terrain for its light angle, by marching from
// every bit towards the light over the heights.
void TrnWriteCastShadows(TrnWriteTerrain* terrain);
