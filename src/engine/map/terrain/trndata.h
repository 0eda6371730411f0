// The Terrain chunk: the bloat that turns its Stripped payload (packed
// header, coded heights, bit-packed lists) into the Bloated one (plain
// little-endian arrays, with the intensities computed), and the import
// that builds the terrain record from a Bloated payload. Both run as
// eleven steps under the map load's progress.
//
// Payloads come from downloaded maps: a bad one fails the bloat or the
// import (the map reports the chunk corrupt), never the program.
#pragma once

#include "engine/map/terrain/trnterrain.h"
#include "engine/map/services/msprogress.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t TERRAIN_DATA_SIGNATURE = 0x87821134;
constexpr uint32_t TERRAIN_DATA_VERSION = 17;
// The most samples a terrain may have (4096 x 4096).
constexpr uint64_t TRN_DATA_MAX_SAMPLES = 0x1000000;
constexpr uint32_t TRN_BLOATED_HEADER_BYTES = 26;
constexpr uint32_t TRN_STRIPPED_HEADER_BYTES = 9;
constexpr uint32_t TRN_SHINE_BYTES = 17;
constexpr float TRN_MAX_LIGHT_ANGLE = 1.5707964f;

// The sub-record tags of the payload.
enum : uint32_t {
    TRN_TAG_HEADER = 0,
    TRN_TAG_HEIGHTS = 1,
    TRN_TAG_TILE_IDS = 2,
    TRN_TAG_TWO_BIT = 3,
    TRN_TAG_SHINE = 3,
    TRN_TAG_TILE_TABLE = 4,
    TRN_TAG_TILE_SURFACES = 5,
    TRN_TAG_SHADOWS = 7,
    TRN_TAG_INTENSITY = 9,
    TRN_TAG_END = 255,
};

// The light angle of the Stripped header's step byte: 0 to pi/2 in 254
// steps.
float TrnLightAngleOfStep(uint32_t step);

// Appends the Bloated payload of a Stripped one to output; the terrain must
// cover mapRect exactly. False on any fault (output then keeps what was
// written).
bool TrnDataBloat(const CRect& mapRect, uint32_t stripBytes, const uint8_t* stripData, MsProgress* progress,
                  TArray<uint8_t>* output);

// The terrain of a Bloated payload, or null. deps is the chunk's
// dependency list (names each ended by 0, then an empty one); with map
// flag TRN_CREATE_SHINE_TEXTURE its first name is the shine texture, the
// rest are the tile textures. interactive: graphics objects are made.
ITerrain::Terrain* TrnDataImport(const CRect& mapRect, uint32_t mapFlags, uint32_t bytes, const uint8_t* data,
                                 const char16_t* deps, MsProgress* progress, bool interactive);
// The import, logging "Terrain: Failed to import data." when it fails.
ITerrain::Terrain* TrnImport(const CRect& mapRect, uint32_t mapFlags, uint32_t bytes, const uint8_t* data,
                             const char16_t* deps, MsProgress* progress, bool interactive = true);

// f32 samples between block-major order (32 x 32 blocks, row-major inside,
// blocks row-major) and a row-major grid of dims.x x dims.y.
void TrnBlocksToGrid(TrnCoord dims, const float* blocks, float* grid);
void TrnGridToBlocks(TrnCoord dims, const float* grid, float* blocks);
