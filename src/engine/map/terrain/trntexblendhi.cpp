// The near chunks' tile atlas - every tile texture side by side in one DXT3
// texture behind a transparent tile - and the three layer coordinate sets of
// each near-mode tile quad, so that all near tiles draw with one texture
// and one material.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/gr/img/imgfmt.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <bit>
#include <cstring>

namespace {

// At level 5 a 256-texel tile is still 8 x 8 texels, two blocks a side, so tile borders keep
// falling on block borders at each atlas level.
constexpr uint32_t ATLAS_LEVELS = 6;
constexpr uint32_t ATLAS_FLAGS = 0x350;
constexpr uint16_t GREY_565 = 0x8410;

}  // namespace

// Sizes the grid for count tiles plus the transparent one, rounded up to a power of two and split
// as evenly as possible, with the wider side in columns. For count 20 that is 21, rounded to 32,
// so k is 5 and the grid 8 x 4; for 63 it is 8 x 8. It creates no texture, but it resets the
// cursor, so records added earlier no longer match the grid.
void TrnAtlasLayout(ITerrain::TileAtlas* atlas, uint32_t count) {
    ASSERT(count <= MAP_TILE_MAX_COUNT);
    const uint32_t p = std::bit_ceil(count + 1);
    const uint32_t k = uint32_t(std::countr_zero(p));
    const uint32_t columns = 1u << (k - k / 2), rows = 1u << (k / 2);
    atlas->m_tileDims = {columns, rows};
    atlas->m_advTilePos = {0, 0};
    atlas->nextU = atlas->nextV = 0;
    const float cols = float(columns), rws = float(rows);
    atlas->tileU = 1.0f / cols;
    atlas->tileV = 1.0f / rws;
    atlas->texelU = 1.0f / (256.0f * cols);
    atlas->texelV = 1.0f / (256.0f * rws);
    atlas->centreU = 0.5f / cols;
    atlas->centreV = 0.5f / rws;
    // A quadrant is 128 texels wide and loses 8.5 at each side, leaving 111: texels 8.5 to 119.5
    // of a tile, or 136.5 to 247.5 for the right half.
    atlas->extentU = 0.5f / cols - 17.0f / (256.0f * cols);
    atlas->extentV = 0.5f / rws - 17.0f / (256.0f * rws);
    const float inU = 8.5f / (256.0f * cols), inV = 8.5f / (256.0f * rws);
    const float halfU = 0.5f / cols + inU, halfV = 0.5f / rws + inV;
    // The order is that of the quadrant codes: bit 0 picks the right half, bit 1 the lower half.
    const float offsets[4][2] = {{inU, inV}, {halfU, inV}, {inU, halfV}, {halfU, halfV}};
    std::memcpy(atlas->quadrant, offsets, sizeof(offsets));
}

// Clearing the handle lets this be called again, as TrnAtlasInit does before it builds a new
// atlas.
void TrnAtlasClose(ITerrain::TileAtlas* atlas) {
    if (atlas->texture)
        HandleClose(atlas->texture);
    atlas->texture = nullptr;
}

// Gives the record the cursor's cell, then moves the cursor on, row by row. A null record just
// uses up the cell. After the last cell y equals the row count, so one more call trips the second
// assert.
void TrnAtlasAdvance(ITerrain::TileAtlas* atlas, ITerrain::TileTexture* record) {
    ASSERT(atlas->m_advTilePos.x < atlas->m_tileDims.x);
    ASSERT(atlas->m_advTilePos.y < atlas->m_tileDims.y);
    if (record) {
        record->u = atlas->nextU;
        record->v = atlas->nextV;
    }
    if (++atlas->m_advTilePos.x < atlas->m_tileDims.x) {
        atlas->nextU += atlas->tileU;
        return;
    }
    atlas->m_advTilePos.x = 0;
    // Tile steps are powers of two, so the repeated additions are exact and no drift builds up
    // along a row or column.
    atlas->nextU = 0;
    ++atlas->m_advTilePos.y;
    atlas->nextV += atlas->tileV;
}

// Leaves the cursor on cell 1. TrnAtlasTileLayers relies on cell 0 being the transparent tile, so
// this has to run before the first TrnAtlasAdd.
void TrnAtlasInit(ITerrain::TileAtlas* atlas, uint32_t count) {
    TrnAtlasClose(atlas);
    TrnAtlasLayout(atlas, count);
    const GrDims dims = {HTILE_TEXEL_CX * atlas->m_tileDims.x, HTILE_TEXEL_CY * atlas->m_tileDims.y};
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, &dims, ATLAS_LEVELS, ATLAS_FLAGS);
    // The transparent tile: alpha 0 over mid grey, so that filtering at a
    // layer's edge fades to nothing.
    const GrDims tileDims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    void* bits = GrImageAlloc(GR_FORMAT_DXT3, &tileDims, HTILE_LEVELS, nullptr);
    void* const* levels = static_cast<void* const*>(bits);
    for (uint32_t l = 0, size = HTILE_TEXEL_CX; l < HTILE_LEVELS; ++l, size >>= 1) {
        // The 2 x 2 and 1 x 1 levels still occupy one whole block.
        const uint32_t blocks = std::max(size / 4, 1u);
        uint8_t* block = static_cast<uint8_t*>(levels[l]);
        for (uint32_t i = 0; i < blocks * blocks; ++i, block += TRN_DXT3_BYTES) {
            // Zero bytes give alpha 0 for all 16 texels and colour index 0, which picks the first
            // grey endpoint.
            std::memset(block, 0, TRN_DXT3_BYTES);
            block[8] = uint8_t(GREY_565);
            block[9] = uint8_t(GREY_565 >> 8);
            block[10] = uint8_t(GREY_565);
            block[11] = uint8_t(GREY_565 >> 8);
        }
    }
    HGrTexture tile = GrTextureCreate(bits, GR_FORMAT_DXT3, &tileDims, HTILE_LEVELS, 2);
    const GrPoint origin = {0, 0};
    const GrRect whole = {0, 0, int32_t(HTILE_TEXEL_CX), int32_t(HTILE_TEXEL_CY)};
    GrTextureBlt(atlas->texture, &origin, tile, &whole, 0, 0);
    HandleClose(tile);
    // Unlike in TrnAtlasAdd the bits still belong to this function, and they are freed only after
    // the texture made from them is closed.
    GrImageFree(bits);
    TrnAtlasAdvance(atlas, nullptr);
}

void TrnAtlasAdd(ITerrain::TileAtlas* atlas, ITerrain::TileTexture* record) {
    // The cell is read first because TrnAtlasAdvance moves the cursor. Cell (3, 1) puts the image
    // at texel (768, 256).
    const uint32_t x = atlas->m_advTilePos.x, y = atlas->m_advTilePos.y;
    TrnAtlasAdvance(atlas, record);
    // A record without an image still gets its coordinates and uses up a cell.
    if (!record->image)
        return;
    const GrDims dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    HGrTexture texture = GrTextureCreate(record->image, GR_FORMAT_DXT3, &dims, HTILE_LEVELS, 3);
    // Without this, TrnTextureRecordDestroy or TrnTextureSetWhite would free the same bits again.
    record->image = nullptr;   // the texture took the bits
    const GrPoint at = {int32_t(HTILE_TEXEL_CX * x), int32_t(HTILE_TEXEL_CY * y)};
    GrTextureBltWhole(atlas->texture, &at, texture, 0);
    HandleClose(texture);
}

void TrnAtlasTileLayers(const ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const uint8_t ids[4],
                        uint8_t order, uint32_t variant, float uv[TRN_TILE_LAYERS][4][2]) {
    const ITerrain::TileAtlas& atlas = mgr->cache.atlas;
    const uint8_t types[4] = {TrnTileType(mapMgr, ids[0]), TrnTileType(mapMgr, ids[1]), TrnTileType(mapMgr, ids[2]),
                              TrnTileType(mapMgr, ids[3])};
    TrnTileLayer layers[TRN_TILE_LAYERS];
    bool overflow = false;
    TrnTileLayers(ids, types, order, variant, true, layers, &overflow);
    // The flag is shared with the far chunks' blending, so the two together warn once per manager.
    if (overflow && !mgr->layersLogged) {
        const_cast<ITerrain::TexMgr*>(mgr)->layersLogged = true;
        LogMsg(LOG_SEVERITY_WARNING, "Terrain: a tile needs more than three texture layers; the lowest three are drawn");
    }
    for (uint32_t l = 0; l < TRN_TILE_LAYERS; ++l) {
        float (*out)[2] = uv[l];
        if (layers[l].code == TRN_LAYER_NONE) {
            // An unused layer samples one texel at the middle of tile 0, where alpha is 0. Tile 0
            // starts at the origin, so no record offset is added.
            const float u = atlas.centreU, v = atlas.centreV, du = atlas.texelU, dv = atlas.texelV;
            const float points[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
            std::memcpy(out, points, sizeof(points));
            continue;
        }
        const ITerrain::TileTexture* record = TrnTextureForId(&mgr->cache, layers[l].id);
        const uint32_t q = layers[l].code & 3;
        const float u = record->u + atlas.quadrant[q][0], v = record->v + atlas.quadrant[q][1];
        const float w = atlas.extentU, h = atlas.extentV;
        const float points[4][2] = {{u, v}, {u + w, v}, {u, v + h}, {u + w, v + h}};
        for (uint32_t i = 0; i < 4; ++i) {
            // Corners run left to right, then top to bottom, so taking them in reverse turns the
            // quadrant by 180 degrees: corner 0 gets the coordinates of corner 3.
            const uint32_t from = (layers[l].code & TRN_QUADRANT_TURNED) ? 3 - i : i;
            out[i][0] = points[from][0];
            out[i][1] = points[from][1];
        }
    }
}
