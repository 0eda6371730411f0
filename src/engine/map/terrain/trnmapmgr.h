// The terrain's map manager: per-sample heights and intensities, per-tile
// ids with the tile table and surface words, the two-bit map, the chunk
// shadow store and the chunk height bounds. The import fills it; chunk
// builds, queries, texturing, the ground cover and the map read it.
#pragma once

#include "engine/map/terrain/blockgrid.h"
#include "engine/map/terrain/trnshadowstore.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

namespace ITerrain {

struct ChunkBounds {
    float min, max;
};

struct MapMgr {
    TrnCoord dims = {0, 0};
    TBlockGrid<float> heights;          // z per sample (z points down)
    TArray<ChunkBounds> chunkBounds;    // per chunk, row-major
    TBlockGrid<uint8_t> tileIds;        // per tile an index into the tile table
    TArray<uint32_t> tileSurfaces;      // per tile id a surface word
    TArray<uint8_t> tileTable;          // per tile id its texture type
    TBlockGrid<uint8_t> intensity;      // per sample light 0..255
    ShadowStore shadowStore;
    TrnCoord twoBitDims = {0, 0};
    TArray<uint8_t> twoBitMap;          // 2 bits per tile, dims.x / 4 bytes per row

    uint32_t GetTileCount() const { return tileTable.Count(); }
};

}  // namespace ITerrain

// Surface word bits: the surface kind the map's surface query returns.
constexpr uint32_t TRN_SURFACE_KIND_MASK = 0x3C;

// A box in map space.
struct TrnBox {
    CVector3 min, max;
};

// Builds every member for dims (multiples of 32): zeroed grids, bounds and
// two-bit map, an empty tile table and surfaces, and a shadow store with a
// zeroed 128-byte block per chunk.
void TrnMapMgrCreate(ITerrain::MapMgr* mapMgr, TrnCoord dims);
void TrnMapMgrDestroy(ITerrain::MapMgr* mapMgr);

void TrnSetTileTable(ITerrain::MapMgr* mapMgr, uint32_t count, const uint8_t* bytes);
void TrnSetTileSurfaces(ITerrain::MapMgr* mapMgr, uint32_t count, const uint32_t* words);

// Whether every tile id names an entry of the tile table. Tile ids come from
// map data; the import checks them here so that the look-ups below, which
// assert, never meet a bad one.
bool TrnCheckTileIds(const ITerrain::MapMgr* mapMgr);

// The surface word of the tile at (x, y) (x, y <= dims).
uint32_t TrnGetTileSurface(const ITerrain::MapMgr* mapMgr, TrnCoord tile);
const uint32_t* TrnGetTileSurfaces(const ITerrain::MapMgr* mapMgr, uint32_t* count);

// Cursors over the height samples and the tile ids of a rect (x1, y1 up to
// dims + 1: the extra column and row).
void TrnHeightCursor(TBlockGridCursor<float>* cursor, const ITerrain::MapMgr* mapMgr, TrnRect rect);
void TrnTileIdCursor(TBlockGridCursor<uint8_t>* cursor, const ITerrain::MapMgr* mapMgr, TrnRect rect);

// The grid's dims.x x dims.y cells in row order, without the extra column
// and row.
void TrnCopyGrid(const TBlockGrid<float>& grid, TrnCoord* dims, TArray<float>* out);

// For each chunk of chunkRect, the smallest and largest of its 33 x 33
// samples into its bounds.
void TrnComputeChunkBounds(ITerrain::MapMgr* mapMgr, TrnRect chunkRect);

// The map-space box of a chunk of the map rectangle; chunk rows count down
// from its y1.
void TrnGetChunkBox(const TArray<ITerrain::ChunkBounds>& bounds, TrnCoord chunkDims, const CRect& mapRect,
                    TrnCoord chunk, TrnBox* box);

// The two-bit map from the Terrain chunk: dims.x * dims.y / 4 bytes as
// 32 x 32-tile blocks of 256 bytes (32 rows of 8), block-row-major, placed
// into the row-major map; *cursor moves past them. False when fewer remain.
bool TrnReadTwoBitMap(ITerrain::MapMgr* mapMgr, const uint8_t** cursor, const uint8_t* end);
