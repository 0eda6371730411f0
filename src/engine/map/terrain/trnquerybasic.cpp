// Conversions between world positions, height samples and chunks, and the
// light-map look-ups.
#include "engine/map/terrain/trnquery.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Translates between world units and the terrain's grids of samples, tiles and chunks, and reads
// the light maps stored per chunk. Grid rows count southwards from the map's north edge, so the y
// conversions start from mapRect.y1 - y while x starts from mapRect.x0. TrnIsFullyDark finds a
// point's chunk, borrows its texture through TrnGetLightMap and must close the handle it receives.
void TrnGetElementSize(uint32_t element, CVector2* size) {
    ASSERT(size);
    switch (element) {
        case TRN_ELEMENT_CHUNK:
            *size = {CHUNK_WORLD_SIZE, CHUNK_WORLD_SIZE};
            return;
        case TRN_ELEMENT_TILE:
            *size = {XY_DIST, XY_DIST};
            return;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'element'");
    }
}

// Finds the sample nearest to the point and ignores its z. Points up to half a tile outside the
// map still belong to the border samples. *coord is left unwritten on failure.
bool TrnWorldToVertex(const ITerrain::Terrain* terrain, const CVector3& point, TrnCoord* coord) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(coord, "coord");
    const float dx = point.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - point.y;
    const float half = XY_DIST / 2;
    // Written so that a NaN fails too.
    if (!(dx >= -half && dy >= -half && dx < XY_DIST * float(terrain->dims.x) + half &&
          dy < XY_DIST * float(terrain->dims.y) + half))
        return false;
    // The strict upper bound above keeps the result at dims or less, which is the last sample: n
    // tiles have n + 1 samples along a side.
    coord->x = uint32_t(MathRoundToInt(dx / XY_DIST));
    coord->y = uint32_t(MathRoundToInt(dy / XY_DIST));
    return true;
}

void TrnGetVertexDims(const ITerrain::Terrain* terrain, TrnRect* rect) {
    ASSERT_MSG(terrain, "terrain");
    *rect = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

// Gives the half-open range of samples under worldRect, with its centre first snapped to the
// sample grid. size and centre describe the snapped rectangle before it is clipped to the map, so
// they can be filled even when the result is false.
bool TrnGetVertexRect(const ITerrain::Terrain* terrain, const CRect& worldRect, uint32_t alignment,
                      TrnRect* vertexRect, CVector2* centre, TrnCoord* size) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(vertexRect, "vertexRect");
    ASSERT_MSG(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_MSG(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERT_MSG(std::popcount(alignment) == 1, "MathBitCount(alignment) == 1");
    *vertexRect = {0, 0, 0, 0};
    const CRect& map = terrain->mapRect;
    // Rectangles far off the map (or not numbers) hold no samples; they
    // never reach the rounding helpers.
    const float reach = XY_DIST * 4096.0f;
    if (!(worldRect.x0 >= map.x0 - reach && worldRect.x1 <= map.x1 + reach && worldRect.y0 >= map.y0 - reach &&
          worldRect.y1 <= map.y1 + reach))
        return false;
    const float hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    // Snapping the centre but keeping the half extents makes the sample count independent of the
    // offset within a tile. In tile units with the map's west edge at 0, 2.3 to 5.1 has its centre
    // at 3.7, which becomes 4; the range 2.6 to 5.4 then holds samples 3, 4 and 5, so size is 3
    // and v is 3 to 6.
    const float cx = XY_DIST * float(MathRoundToInt((worldRect.x0 + hx) / XY_DIST));
    const float cy = XY_DIST * float(MathRoundToInt((worldRect.y0 + hy) / XY_DIST));
    const CRect r = {cx - hx, cy - hy, cx + hx, cy + hy};
    if (size)
        *size = {uint32_t(MathRoundToInt(r.x1 / XY_DIST) - MathRoundToInt(r.x0 / XY_DIST) + 1),
                 uint32_t(MathRoundToInt(r.y1 / XY_DIST) - MathRoundToInt(r.y0 / XY_DIST) + 1)};
    if (centre)
        *centre = {(cx - map.x0) / XY_DIST, (map.y1 - cy) / XY_DIST};
    const float x0 = std::fmax(r.x0, map.x0), x1 = std::fmin(r.x1, map.x1);
    const float y0 = std::fmax(r.y0, map.y0), y1 = std::fmin(r.y1, map.y1);
    if (!(x0 <= x1) || !(y0 <= y1))
        return false;
    TrnRect v = {MathRoundToUnsigned((x0 - map.x0) / XY_DIST), MathRoundToUnsigned((map.y1 - y1) / XY_DIST),
                 MathRoundToUnsigned((x1 - map.x0) / XY_DIST) + 1, MathRoundToUnsigned((map.y1 - y0) / XY_DIST) + 1};
    if (alignment > 1) {
        // Rounds the range outwards; the masks need a power of two. With alignment 4, 5 to 10
        // becomes 4 to 12. The ends are then limited to the tile count, not to the sample count as
        // in the unaligned case.
        v.x0 &= ~(alignment - 1);
        v.y0 &= ~(alignment - 1);
        v.x1 = std::min((v.x1 + alignment - 1) & ~(alignment - 1), terrain->dims.x);
        v.y1 = std::min((v.y1 + alignment - 1) & ~(alignment - 1), terrain->dims.y);
    }
    *vertexRect = v;
    return v.x0 < v.x1 && v.y0 < v.y1;
}

// coord is in tiles. The returned handle is a duplicate that the caller must close; null means
// that the chunk or its light map does not exist, and level is then 0.
HGrTexture TrnGetLightMap(const ITerrain::Terrain* terrain, TrnCoord coord, uint32_t* level) {
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_MSG(coord.x < terrain->dims.x && coord.y < terrain->dims.y,
               "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    if (level)
        *level = 0;
    const ITerrain::Chunk* chunk = TrnChunkTableGet(&terrain->chunks, {coord.x / CHUNK_SIZE, coord.y / CHUNK_SIZE});
    if (!chunk || !chunk->lightMap)
        return nullptr;
    if (level)
        *level = chunk->textureLevel > 0 ? uint32_t(chunk->textureLevel) : 0;
    return HandleDuplicate(chunk->lightMap);
}

bool TrnIsFullyDark(const ITerrain::Terrain* terrain, const CVector3& point) {
    ASSERT_MSG(terrain, "terrain");
    const CRect& map = terrain->mapRect;
    if (!(point.x >= map.x0 && point.x < map.x1 && point.y >= map.y0 && point.y < map.y1))
        return false;
    const float dx = point.x - map.x0, dy = map.y1 - point.y;
    const uint32_t cx = std::min(MathFloorToUnsigned(dx / CHUNK_WORLD_SIZE), terrain->chunkDims.x - 1);
    // A point exactly on the south edge has dy equal to the map's full height, which would give
    // the row after the last, so the index is clamped.
    const uint32_t cy = std::min(MathFloorToUnsigned(dy / CHUNK_WORLD_SIZE), terrain->chunkDims.y - 1);
    uint32_t level = 0;
    HGrTexture lightMap = TrnGetLightMap(terrain, {cx * CHUNK_SIZE, cy * CHUNK_SIZE}, &level);
    if (!lightMap)
        return false;
    const float uv[2] = {std::clamp(dx / CHUNK_WORLD_SIZE - float(cx), 0.0f, 1.0f),
                         std::clamp(dy / CHUNK_WORLD_SIZE - float(cy), 0.0f, 1.0f)};
    // The last argument falls as the level rises: 2 for level 0, 1 for level 1, 0 from level 2 on.
    // The test keeps the unsigned subtraction from wrapping.
    const uint32_t alpha = GrTextureSampleAlpha(lightMap, uv, level > 1 ? 0 : 2 - level);
    HandleClose(lightMap);
    // Full alpha alone counts as dark; a point off the map or without a light map has already
    // returned false.
    return alpha == 255;
}
