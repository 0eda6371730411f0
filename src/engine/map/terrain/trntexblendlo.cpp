// Texture phases 3 and 4 of a far chunk: its colour image composed in DXT1
// straight from the tile textures' transition sets, block by block - a
// block is copied from the top opaque layer and decoded and merged only
// where layers overlap partly - then its small levels made from the levels
// above.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/map/terrain/trnblockenc.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows of tiles done in one step. With the table below this makes 2048 blocks a step at levels 0
// to 2 and 1024 at level 3.
constexpr uint32_t ROWS_PER_STEP[TILE_LEVELS] = {1, 4, 16, 32};
// Blocks in one row of 32 tiles: 32 x 64 at level 0, and a quarter of that at each further level.
constexpr uint32_t BLOCKS_PER_ROW[TILE_LEVELS] = {2048, 512, 128, 32};
// Cost per block in 1024ths of a unit, hence the shift by 10 in TrnTexBlendStep.
constexpr uint32_t COST_FACTOR[TILE_LEVELS] = {700, 748, 983, 1147};
constexpr int32_t MIPS_COST = 265;
// Stands in for a layer a tile does not use: alpha 0 throughout, so it adds nothing to the blend.
const uint8_t ZERO_BLOCK[TRN_DXT3_BYTES] = {};

// Takes the whole cost or nothing. Callers pay before they change the task, so a refused step can
// simply be tried again later with more units.
bool Pay(int32_t* units, int32_t cost) {
    if (*units < cost)
        return false;
    *units -= cost;
    return true;
}

const ITerrain::Chunk* TaskChunk(const ITerrain::ChunkTable* chunks, const ITerrain::TextureTask* task) {
    ASSERT(task);
    const ITerrain::Chunk* chunk = TrnChunkTableGet(chunks, task->coord);
    ASSERT(chunk);
    return chunk;
}

// The level the chunk has, or the wanted one while it has none (negative). Both phases derive the
// size and level indices of m_loResBuffer from it, so the result must stay the same from the first
// blend step to the end of the mips step.
uint32_t TaskLevel(const ITerrain::Chunk* chunk) {
    const int32_t level = chunk->textureLevel >= 0 ? chunk->textureLevel : chunk->wantedTextureLevel;
    return uint32_t(std::clamp(level, 0, 3));
}

void LogOverflow(ITerrain::TexMgr* mgr) {
    if (mgr->layersLogged)
        return;
    mgr->layersLogged = true;
    LogMsg(LOG_SEVERITY_WARNING, "Terrain: a tile needs more than three texture layers; the lowest three are drawn");
}

}  // namespace

// Writes one tile, n x n blocks, into a larger DXT1 image. out points to the tile's first block,
// and outStride is the width of the whole image in blocks, not bytes.
void TrnBlendTile(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, uint32_t level, const uint8_t ids[4],
                  uint8_t order, uint32_t variant, uint8_t* out, uint32_t outStride) {
    ASSERT(level < TILE_LEVELS);
    ASSERT(mapMgr->tileTable.Count());
    const uint8_t types[4] = {TrnTileType(mapMgr, ids[0]), TrnTileType(mapMgr, ids[1]), TrnTileType(mapMgr, ids[2]),
                              TrnTileType(mapMgr, ids[3])};
    TrnTileLayer layers[TRN_TILE_LAYERS];
    bool overflow = false;
    const uint32_t count = TrnTileLayers(ids, types, order, variant, false, layers, &overflow);
    if (overflow)
        LogOverflow(mgr);
    const uint32_t n = 8u >> level;
    const uint8_t* sources[TRN_TILE_LAYERS];
    for (uint32_t l = 0; l < TRN_TILE_LAYERS; ++l) {
        if (l >= count) {
            sources[l] = nullptr;
            continue;
        }
        const ITerrain::TileTexture* record = TrnTextureForId(&mgr->cache, layers[l].id);
        const uint8_t* set = static_cast<const uint8_t*>(static_cast<void* const*>(record->transitionSet)[level]);
        // The code is the number of a sub-tile, and its blocks lie together because the set is
        // stored in sub-tile order. At level 1 a sub-tile has 4 x 4 blocks, so code 5 starts at
        // byte 5 x 16 x 16 = 1280.
        sources[l] = set + size_t(layers[l].code) * n * n * TRN_DXT3_BYTES;
    }
    for (uint32_t by = 0; by < n; ++by) {
        for (uint32_t bx = 0; bx < n; ++bx) {
            const size_t at = size_t(by * n + bx) * TRN_DXT3_BYTES;
            const uint8_t* blocks[3];
            for (uint32_t l = 0; l < TRN_TILE_LAYERS; ++l)
                blocks[l] = sources[l] ? sources[l] + at : ZERO_BLOCK;
            TrnComposeLayers(blocks, out + (size_t(by) * outStride + bx) * TRN_BC1_BYTES);
        }
    }
}

// Does one slice of phase 3 and returns false, with the task untouched, when the units do not
// cover it. The upper half of task->step counts levels past the base, the lower half holds the
// next row: with base 1, step 0x10010 means level 2, row 16.
bool TrnTexBlendStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                     ITerrain::TextureTask* task, int32_t* units) {
    ASSERT(task);
    const ITerrain::Chunk* chunk = TaskChunk(chunks, task);
    const uint32_t base = TaskLevel(chunk);
    const uint32_t level = base + (task->step >> 16);
    const uint32_t row0 = task->step & 0xFFFF;
    ASSERT(level < TILE_LEVELS);
    // With the present tables each level reaches the cap: level 0 gives 700 x 2048 >> 10 = 1400,
    // level 3 gives 1147. So a step costs 1000 units.
    const int32_t cost =
        int32_t(std::min<uint32_t>((COST_FACTOR[level] * BLOCKS_PER_ROW[level] * ROWS_PER_STEP[level]) >> 10, 1000));
    if (!Pay(units, cost))
        return false;
    // The corner order lives in the manager and not in the task, so it is computed again for each
    // step.
    TrnComputeCornerOrder(mgr, mapMgr, task->coord);
    // Step is 0 just once per task, as later levels have a nonzero upper half. The previous image
    // must have been taken out of the manager by then, or the assert fires.
    if (!task->step) {
        TrnSeedTileRandom(mgr, task->coord);
        ASSERT(!mgr->m_loResBuffer);
        const GrDims dims = {1024u >> base, 1024u >> base};
        mgr->m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, &dims, 0, nullptr);
    }
    const uint32_t n = 8u >> level;
    const uint32_t outStride = (1024u >> level) / 4;
    // The image begins at the base level, so texture level 2 is image level 1 when the base is 1.
    uint8_t* image = static_cast<uint8_t*>(static_cast<void* const*>(mgr->m_loResBuffer)[level - base]);
    const uint32_t x0 = task->coord.x * CHUNK_SIZE, y0 = task->coord.y * CHUNK_SIZE;
    const uint32_t rowEnd = std::min(row0 + ROWS_PER_STEP[level], CHUNK_SIZE);
    for (uint32_t y = row0; y < rowEnd; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            // The ids sit on tile corners, so the last tile of a row or column reads one cell past
            // the chunk.
            const uint8_t ids[4] = {mapMgr->tileIds.Cell(x0 + x, y0 + y), mapMgr->tileIds.Cell(x0 + x + 1, y0 + y),
                                    mapMgr->tileIds.Cell(x0 + x, y0 + y + 1),
                                    mapMgr->tileIds.Cell(x0 + x + 1, y0 + y + 1)};
            // One draw per tile, in row order. The sequence carries on from one step to the next,
            // so skipping or reordering tiles would change the variants of those that follow.
            const uint32_t variant = TrnDrawVariant(mgr, TrnTwoBitValue(mapMgr, x0 + x, y0 + y));
            TrnBlendTile(mgr, mapMgr, level, ids, mgr->cornerOrder[y * CHUNK_SIZE + x], variant,
                         image + (size_t(y * n) * outStride + x * n) * TRN_BC1_BYTES, outStride);
        }
    }
    if (rowEnd < CHUNK_SIZE) {
        task->step = ((level - base) << 16) | rowEnd;
    } else if (level + 1 < TILE_LEVELS) {
        // Restarting the draws gives each tile the same variant at this level as at the one
        // before.
        TrnSeedTileRandom(mgr, task->coord);
        task->step = (level + 1 - base) << 16;
    } else {
        task->phase = 4;
        task->step = 0;
    }
    return true;
}

// Does all of phase 4 in one step. It needs the image that TrnTexBlendStep left in the manager,
// and leaves it there for phase 5.
bool TrnTexBlendMipsStep(ITerrain::TexMgr* mgr, const ITerrain::ChunkTable* chunks, ITerrain::TextureTask* task,
                         int32_t* units) {
    ASSERT(task);
    const ITerrain::Chunk* chunk = TaskChunk(chunks, task);
    if (!Pay(units, MIPS_COST))
        return false;
    const uint32_t base = TaskLevel(chunk);
    void* const* bits = static_cast<void* const*>(mgr->m_loResBuffer);
    ASSERT(bits);
    // A 1024 image has 11 levels down to 1 x 1, and each base level takes one off: 8 for base 3.
    const uint32_t levels = 11 - base;
    uint32_t sourceBlocks = 32;   // blocks a side of image level 3 - base
    // Image levels 0 to 3 - base were blended from the tile textures, so the first level to make
    // is the 64 x 64 one.
    for (uint32_t l = 4 - base; l < levels; ++l) {
        const uint8_t* source = static_cast<const uint8_t*>(bits[l - 1]);
        uint8_t* dest = static_cast<uint8_t*>(bits[l]);
        // Reached for the 2 x 2 and 1 x 1 levels. sourceBlocks stays 1 from here on: 32, 16, 8, 4,
        // 2, 1, 1.
        if (sourceBlocks == 1) {
            // A level above of one block: its block stands for all four.
            uint8_t quad[4 * TRN_BC1_BYTES];
            for (uint32_t i = 0; i < 4; ++i)
                std::memcpy(quad + i * TRN_BC1_BYTES, source, TRN_BC1_BYTES);
            TrnEncodeMipBlock(quad, 2, dest);
            continue;
        }
        const uint32_t blocks = sourceBlocks / 2;
        // Each destination block is made from the 2 x 2 source blocks that cover the same area.
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                TrnEncodeMipBlock(source + (size_t(2 * by) * sourceBlocks + 2 * bx) * TRN_BC1_BYTES, sourceBlocks,
                                  dest + (size_t(by) * blocks + bx) * TRN_BC1_BYTES);
        sourceBlocks = blocks;
    }
    task->phase = 5;
    task->step = 0;
    return true;
}
