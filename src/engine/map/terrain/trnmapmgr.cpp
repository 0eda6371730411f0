/*
 * Owns the set-up, loading and reading of a map's grids and tables. Create sizes everything from
 * the tile dims and leaves the tile tables empty; the two setters fill those, and TrnCheckTileIds
 * then tells whether every stored id can be looked up. Chunk bounds start at zero and mean
 * something only after TrnComputeChunkBounds, which TrnGetChunkBox relies on. Rects are half-open,
 * with x1 and y1 one past the last cell.
 */
#include "engine/map/terrain/trnmapmgr.h"

#include <cstring>
#include <limits>

void TrnMapMgrCreate(ITerrain::MapMgr* mapMgr, TrnCoord dims) {
    // Everything kept per chunk divides the dims by CHUNK_SIZE, so a partial chunk at the edge
    // would get no entry.
    ASSERT(dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    mapMgr->dims = dims;
    mapMgr->heights.Create(dims);
    mapMgr->tileIds.Create(dims);
    mapMgr->intensity.Create(dims);
    const TrnCoord chunkDims{dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    const uint32_t chunks = chunkDims.x * chunkDims.y;
    mapMgr->chunkBounds.SetAlloc(chunks, chunks);
    for (ITerrain::ChunkBounds& b : mapMgr->chunkBounds)
        b = {0.0f, 0.0f};
    mapMgr->tileTable.Free();
    mapMgr->tileSurfaces.Free();
    TrnShadowStoreCreate(&mapMgr->shadowStore, chunkDims);
    mapMgr->twoBitDims = dims;
    // Four cells share a byte: 64 x 32 tiles take 16 bytes a row and 512 in all. Whole chunks keep
    // the division by 4 exact.
    const uint32_t twoBitBytes = dims.x / 4 * dims.y;
    mapMgr->twoBitMap.SetAlloc(twoBitBytes, twoBitBytes);
    // A map without tiles has no storage to clear, and memset must not get a null pointer even for
    // zero bytes.
    if (twoBitBytes)
        std::memset(mapMgr->twoBitMap.Ptr(), 0, twoBitBytes);
}

void TrnMapMgrDestroy(ITerrain::MapMgr* mapMgr) {
    mapMgr->heights.Destroy();
    mapMgr->tileIds.Destroy();
    mapMgr->intensity.Destroy();
    mapMgr->chunkBounds.Free();
    mapMgr->tileTable.Free();
    mapMgr->tileSurfaces.Free();
    TrnShadowStoreDestroy(&mapMgr->shadowStore);
    mapMgr->twoBitMap.Free();
    mapMgr->dims = mapMgr->twoBitDims = {0, 0};
}

void TrnSetTileTable(ITerrain::MapMgr* mapMgr, uint32_t count, const uint8_t* bytes) {
    // Makes room for count entries but starts with none, so the append replaces the old table
    // instead of extending it.
    mapMgr->tileTable.SetAlloc(count, 0);
    mapMgr->tileTable.Append(bytes, count);
}

void TrnSetTileSurfaces(ITerrain::MapMgr* mapMgr, uint32_t count, const uint32_t* words) {
    mapMgr->tileSurfaces.SetAlloc(count, 0);
    mapMgr->tileSurfaces.Append(words, count);
}

// Must hold before TrnGetTileSurface is used, which indexes the surfaces by a stored id. Surfaces
// may outnumber the tiles but not fall short. With 4 tiles, id 3 passes and id 4 fails; with none,
// the first id read already fails.
bool TrnCheckTileIds(const ITerrain::MapMgr* mapMgr) {
    const uint32_t count = mapMgr->GetTileCount();
    if (mapMgr->tileSurfaces.Count() < count)
        return false;
    TBlockGridCursor<uint8_t> cursor;
    // The extra row and column hold ids too, so they are checked along with the rest.
    cursor.Init(&mapMgr->tileIds, {0, 0, mapMgr->dims.x + 1, mapMgr->dims.y + 1});
    while (const uint8_t* id = cursor.Next())
        if (*id >= count)
            return false;
    return true;
}

uint32_t TrnGetTileSurface(const ITerrain::MapMgr* mapMgr, TrnCoord tile) {
    ASSERT_MSG(mapMgr, "terrain");
    const uint32_t tileId = mapMgr->tileIds.Cell(tile.x, tile.y);
    ASSERT(tileId < mapMgr->GetTileCount());
    return mapMgr->tileSurfaces[tileId];
}

const uint32_t* TrnGetTileSurfaces(const ITerrain::MapMgr* mapMgr, uint32_t* count) {
    ASSERT_MSG(mapMgr, "terrain");
    ASSERT(count);
    *count = mapMgr->tileSurfaces.Count();
    // This is the map's own array, not a copy: setting the surfaces again or destroying the map
    // ends its use.
    return mapMgr->tileSurfaces.Ptr();
}

namespace {

// The limit is dims + 1 because the grids carry a closing row and column: on 64 tiles x1 may be
// 65, which takes in sample 64. An empty rect, with x0 equal to x1, passes.
void CheckRect(const ITerrain::MapMgr* mapMgr, TrnRect rect) {
    ASSERT_MSG(rect.x1 <= mapMgr->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_MSG(rect.y1 <= mapMgr->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT(rect.x0 <= rect.x1);
    ASSERT(rect.y0 <= rect.y1);
}

}  // namespace

void TrnHeightCursor(TBlockGridCursor<float>* cursor, const ITerrain::MapMgr* mapMgr, TrnRect rect) {
    ASSERT_MSG(mapMgr, "terrain");
    CheckRect(mapMgr, rect);
    cursor->Init(&mapMgr->heights, rect);
}

void TrnTileIdCursor(TBlockGridCursor<uint8_t>* cursor, const ITerrain::MapMgr* mapMgr, TrnRect rect) {
    CheckRect(mapMgr, rect);
    cursor->Init(&mapMgr->tileIds, rect);
}

void TrnCopyGrid(const TBlockGrid<float>& grid, TrnCoord* dims, TArray<float>* out) {
    *dims = grid.Dims();
    const uint32_t count = dims->x * dims->y;
    // Sized up front to the full cell count, because the loop writes through a bare pointer and
    // relies on the cursor to stop after that many cells.
    out->SetAlloc(count, count);
    float* to = out->Ptr();
    TBlockGridCursor<float> cursor;
    cursor.Init(&grid, {0, 0, dims->x, dims->y});
    while (const float* cell = cursor.Next())
        *to++ = *cell;
}

// chunkRect counts chunks, not tiles. Chunks outside it keep their old bounds, and an empty rect
// changes nothing.
void TrnComputeChunkBounds(ITerrain::MapMgr* mapMgr, TrnRect chunkRect) {
    const uint32_t chunksPerRow = mapMgr->dims.x / CHUNK_SIZE;
    ASSERT(chunkRect.x1 <= chunksPerRow && chunkRect.y1 <= mapMgr->dims.y / CHUNK_SIZE);
    for (uint32_t cy = chunkRect.y0; cy < chunkRect.y1; ++cy) {
        for (uint32_t cx = chunkRect.x0; cx < chunkRect.x1; ++cx) {
            // Starting from opposite infinities lets the first finite height set both limits.
            float lo = std::numeric_limits<float>::infinity();
            float hi = -std::numeric_limits<float>::infinity();
            TBlockGridCursor<float> cursor;
            // Takes in the border samples shared with the next chunk: with 32 tiles a side, chunk
            // 1 covers samples 32 to 64. A changed height on a border therefore affects the bounds
            // of each chunk that touches it, up to four at a corner.
            cursor.Init(&mapMgr->heights, {cx * CHUNK_SIZE, cy * CHUNK_SIZE, (cx + 1) * CHUNK_SIZE + 1,
                                           (cy + 1) * CHUNK_SIZE + 1});
            while (const float* z = cursor.Next()) {
                lo = *z < lo ? *z : lo;
                hi = *z > hi ? *z : hi;
            }
            mapMgr->chunkBounds[cy * chunksPerRow + cx] = {lo, hi};
        }
    }
}

void TrnGetChunkBox(const TArray<ITerrain::ChunkBounds>& bounds, TrnCoord chunkDims, const CRect& mapRect,
                    TrnCoord chunk, TrnBox* box) {
    ASSERT(chunk.x < chunkDims.x && chunk.y < chunkDims.y);
    const float width = XY_DIST * CHUNK_SIZE;
    const ITerrain::ChunkBounds& b = bounds[chunk.y * chunkDims.x + chunk.x];
    box->min.x = mapRect.x0 + width * float(chunk.x);
    box->max.x = box->min.x + width;
    // Rows count down from the top of the map while y grows upward. On a map two chunks high whose
    // y0 is 0, row 0 spans width to 2 * width and row 1 spans 0 to width.
    box->max.y = mapRect.y1 - width * float(chunk.y);
    box->min.y = box->max.y - width;
    box->min.z = b.min;
    box->max.z = b.max;
}

// The data holds one chunk after another, while the map in memory is stored in full-width rows, so
// each chunk is spread out row by row. When too few bytes remain, neither the map nor the cursor
// changes. *cursor must not lie past end, since the difference is taken as unsigned.
bool TrnReadTwoBitMap(ITerrain::MapMgr* mapMgr, const uint8_t** cursor, const uint8_t* end) {
    const TrnCoord dims = mapMgr->twoBitDims;
    const size_t bytes = size_t(dims.x) * dims.y / 4;
    if (size_t(end - *cursor) < bytes)
        return false;
    const uint32_t rowBytes = dims.x / 4;
    const uint8_t* in = *cursor;
    // On 64 x 64 tiles with 32 to a chunk, a map row is 16 bytes and a chunk row 8. Row 2 of chunk
    // (1, 0) is read from offset 256 + 16 = 272 and goes to 2 * 16 + 8 = 40.
    for (uint32_t by = 0; by < dims.y / CHUNK_SIZE; ++by)
        for (uint32_t bx = 0; bx < dims.x / CHUNK_SIZE; ++bx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r, in += CHUNK_SIZE / 4)
                std::memcpy(mapMgr->twoBitMap.Ptr() + size_t(by * CHUNK_SIZE + r) * rowBytes + bx * (CHUNK_SIZE / 4),
                            in, CHUNK_SIZE / 4);
    *cursor += bytes;
    return true;
}
