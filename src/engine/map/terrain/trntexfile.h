// Tile texture files: a 256 x 256 DXT3 image (MTTX) with a small chunk file
// appended - the tile's transition set (the 16 corner-mask blends at
// 128 x 128, which the far chunks' blending reads block by block) and its
// colour - and a 12-byte trailer that finds it. The bloat writes that
// appendix once; a file found without it is bloated when it is loaded and
// written back, which only ever happens to files of the archive.
//
// Records hold what a tile texture gives the terrain; the cache keeps them
// by name (case-insensitive for A-Z) and by tile id, with the tile atlas the
// near chunks draw from. A texture that cannot be loaded gets the white
// fallback, and so does a tile id beyond the records.
#pragma once

#include "engine/gr/gr.h"
#include "base/file/file.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/mem/array.h"

#include <cstdint>
#include <string>

constexpr uint32_t HTILE_TEXEL_CX = 256;
constexpr uint32_t HTILE_TEXEL_CY = 256;
constexpr uint32_t HTILE_LEVELS = 9;
constexpr uint32_t LTILE_TEXEL_CX = 128;
constexpr uint32_t LTILE_TEXEL_CY = 128;
constexpr uint32_t LTILE_LEVELS = 4;
// The most tile textures a terrain draws with; the atlas holds them and its
// transparent tile.
constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
// The bloat's chunk file and its trailer.
constexpr uint32_t TRN_TEXFILE_CHUNK_TYPE = 7;
constexpr uint32_t TRN_TEXFILE_CHUNK_SET = 1;
constexpr uint32_t TRN_TEXFILE_CHUNK_COLOR = 2;
constexpr uint32_t TRN_TEXFILE_TRAILER_BYTES = 12;
constexpr uint32_t TRN_TEXFILE_TRAILER_TAG = 0x4D545458;   // "MTTX"
// A DXT3 block and the blocks of one sub-tile of the transition set at
// level l: (8 >> l) x (8 >> l).
constexpr uint32_t TRN_DXT3_BYTES = 16;
constexpr uint32_t TRN_SUBTILES = 16;

namespace ITerrain {

// The near chunks' tile atlas: the tile textures side by side in one DXT3
// texture, the transparent tile first. Coordinates are texture coordinates.
struct TileAtlas {
    HGrTexture texture = nullptr;
    float nextU = 0, nextV = 0;
    TrnCoord m_advTilePos = {0, 0};
    TrnCoord m_tileDims = {0, 0};
    float tileU = 0, tileV = 0;     // one tile: 1 / columns, 1 / rows
    float texelU = 0, texelV = 0;   // one texel of the atlas
    float centreU = 0, centreV = 0; // the centre of tile 0
    float extentU = 0, extentV = 0; // a quadrant, 8.5 texels in from each side
    float quadrant[4][2] = {};      // q0..q3 offsets inside a tile
};

struct TileTexture : CHashKeyStrI {
    std::u16string name;
    void* transitionSet = nullptr;   // 128 x 128 DXT3, 4 levels, sub-tile order
    void* image = nullptr;           // 256 x 256 DXT3, 9 levels, until the atlas takes it
    float u = 0, v = 0;              // its atlas tile
    uint32_t color = 0;              // 5-6-5
    CHashLink hashLink;
};

struct TileTextureCache {
    TileAtlas atlas;
    TArray<TileTexture*> table;                        // by tile id
    THash<TileTexture, CHashKeyStrI> hash{&TileTexture::hashLink};
    TileTexture* white = nullptr;                      // for ids beyond the table
};

}  // namespace ITerrain

// The bloat of one tile texture file: the MTTX image with all its levels,
// then the chunk file and the trailer. False (output empty) unless the bytes
// read as a 256 x 256 DXT3 image.
bool TrnTextureBloat(const void* data, uint32_t bytes, TArray<uint8_t>* output);

// Whether the file's bytes end in the trailer; *offset gets where the chunk
// file starts when it lies within them.
bool TrnTextureHasTrailer(const void* data, uint32_t bytes, uint32_t* offset);

// Loads a record from a file's bytes, bloated or not: false leaves the
// record as it was. *bloated gets the bloated bytes when the file had to be
// bloated first (it is then loaded from them).
bool TrnTextureLoadBytes(ITerrain::TileTexture* record, const void* data, uint32_t bytes, TArray<uint8_t>* bloated);

// Loads from an open file (null: white fallback, false); a file without the
// appendix is bloated and loaded from the bloated bytes, which are written
// back when the handle is writable, once per file and run. A texture that
// fails keeps the white fallback; the result is then still true, as the
// terrain draws it.
bool TrnTextureLoad(ITerrain::TileTexture* record, HFile file, bool writable);

// A record for name, loaded from file (null: the fallback), logged when it
// fails. Names outside the archive are not opened by the callers.
ITerrain::TileTexture* TrnTextureRecordCreate(const char16_t* name, HFile file, bool writable);
ITerrain::TileTexture* TrnTextureRecordCreateWhite();
void TrnTextureRecordDestroy(ITerrain::TileTexture* record);
void TrnTextureSetWhite(ITerrain::TileTexture* record);

void TrnTextureCacheInit(ITerrain::TileTextureCache* cache);
void TrnTextureCacheDestroy(ITerrain::TileTextureCache* cache);
ITerrain::TileTexture* TrnTextureFind(const ITerrain::TileTextureCache* cache, const char16_t* name);
// The record of a tile id; the white fallback for an id beyond the table.
const ITerrain::TileTexture* TrnTextureForId(const ITerrain::TileTextureCache* cache, uint32_t id);

// The white fallback's transition set (128 x 128 DXT3, 4 levels) and image
// (256 x 256 DXT3, 9 levels): every block opaque white.
void* TrnTextureWhiteSet();
void* TrnTextureWhiteImage();
// The colour of an image from its 1 x 1 level's block.
uint16_t TrnTextureColor(const uint8_t block[TRN_DXT3_BYTES]);
// Reorders a 128 x 128 DXT3 image's levels from image order into sub-tile
// order (in place).
void TrnTextureToSubtileOrder(void* const* bits);
// Turns a DXT3 block by 180 degrees.
void TrnTurnBlock(const uint8_t in[TRN_DXT3_BYTES], uint8_t out[TRN_DXT3_BYTES]);
