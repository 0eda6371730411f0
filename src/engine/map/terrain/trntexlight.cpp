// Texture phases 1 and 2: the chunk's shadow map decoded, then its light
// map - the corner intensities of every tile spread over its texels and
// darkened by the shadow bits under them - encoded as DXT5 whose alpha is
// the darkness, its levels averaged in place in the composition buffer.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/map/terrain/trnblockenc.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int32_t SHADOW_COST = 300;
// Cost tables are indexed by texture level, 0 being the finest.
constexpr int32_t SYNTH_COST[4] = {1000, 1000, 210, 125};
constexpr int32_t ENCODE_COST[4] = {1000, 601, 151, 38};

// Takes the cost only when all of it is there. The steps call this before they change anything, so
// a refused step can simply be called again later with more units.
bool Pay(int32_t* units, int32_t cost) {
    if (*units < cost)
        return false;
    *units -= cost;
    return true;
}

// Bit (col, row) of the decoded shadow map, border included.
uint32_t ShadowBit(const uint8_t* map, uint32_t col, uint32_t row) {
    // The leftmost column is the highest bit of its byte.
    return (map[row * TRN_SHADOW_STRIDE + col / 8] >> (7 - col % 8)) & 1;
}

// Set bits of a square of side bits at (col, row).
uint32_t ShadowCount(const uint8_t* map, uint32_t col, uint32_t row, uint32_t side) {
    uint32_t c = 0;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            c += ShadowBit(map, col + x, row + y);
    return c;
}

// Spreads the corners over two triangles that meet on the diagonal x + y = n, where both formulas
// give x * tr + y * bl and so leave no seam. Adding half rounds to nearest: with n = 8, tl = 100,
// tr = 180 and bl = 100, texel (4, 0) is (800 + 4 + 320) / 8 = 140.
uint8_t Interpolate(const uint8_t corners[4], uint32_t n, uint32_t x, uint32_t y) {
    const int32_t tl = corners[0], tr = corners[1], bl = corners[2], br = corners[3];
    const int32_t ni = int32_t(n), xi = int32_t(x), yi = int32_t(y), half = ni / 2;
    int32_t v;
    if (x + y <= n)
        v = ni * tl + half + xi * (tr - tl) + yi * (bl - tl);
    else
        v = ni * br + half - (ni - xi) * (br - bl) - (ni - yi) * (br - tr);
    // Floor division: the numerator is never negative for values 0..255.
    return uint8_t(std::clamp(v / ni, 0, 255));
}

const ITerrain::Chunk* TaskChunk(const ITerrain::ChunkTable* chunks, const ITerrain::TextureTask* task) {
    ASSERT(task);
    ASSERT(task->coord.x < chunks->m_gridDims.x);
    ASSERT(task->coord.y < chunks->m_gridDims.y);
    const ITerrain::Chunk* chunk = TrnChunkTableGet(chunks, task->coord);
    ASSERT(chunk);
    return chunk;
}

uint32_t TaskLevel(const ITerrain::Chunk* chunk) {
    // A negative textureLevel means none is set, and the wanted one is used. The clamp keeps the
    // result inside the four-entry cost tables.
    const int32_t level = chunk->textureLevel >= 0 ? chunk->textureLevel : chunk->wantedTextureLevel;
    return uint32_t(std::clamp(level, 0, 3));
}

}  // namespace

void TrnShadeTile(uint32_t level, const uint8_t corners[4], const uint8_t* shadowMap, TrnCoord tile, uint8_t* out,
                  uint32_t stride) {
    ASSERT(level < 4);
    const uint32_t n = 8u >> level;
    // The tile's first bit in the shadow map, past the border.
    const uint32_t col0 = (tile.x + 1) * 8, row0 = (tile.y + 1) * 8;
    const uint32_t tileCount = level == 3 ? ShadowCount(shadowMap, col0, row0, 8) : 0;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            uint32_t v = Interpolate(corners, n, x, y);
            switch (level) {
            case 3:
                // A texel covers the whole tile here, 64 bits. With 16 of them set, 200 becomes
                // (48 * 200) >> 6 = 150.
                v = ((64 - tileCount) * v) >> 6;
                break;
            case 2:
                // Each of the 2 x 2 texels covers its own 4 x 4 bits, so neighbours do not mix.
                v = ((16 - ShadowCount(shadowMap, col0 + 4 * x, row0 + 4 * y, 4)) * v) >> 4;
                break;
            case 1: {
                uint32_t c = 0;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        // Weights 4 for the centre, 2 for the sides and 1 for the corners, 16 in
                        // all. Times 4 bits per square that makes at most 64, so 64 - c cannot go
                        // below zero.
                        const uint32_t w = (dx ? 1u : 2u) * (dy ? 1u : 2u);
                        // The casts of negative offsets wrap, and the sum wraps back to the right
                        // column. It cannot fall below 0, because col0 and row0 are at least 8;
                        // tiles at the chunk's rim read the border here.
                        c += w * ShadowCount(shadowMap, col0 + 2 * x + uint32_t(2 * dx), row0 + 2 * y + uint32_t(2 * dy),
                                             2);
                    }
                }
                v = ((64 - c) * v) >> 6;
                break;
            }
            default: {
                uint32_t c = 0;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const uint32_t w = (dx ? 1u : 2u) * (dy ? 1u : 2u);
                        c += w * ShadowBit(shadowMap, col0 + x + uint32_t(dx), row0 + y + uint32_t(dy));
                    }
                }
                // The same weights over single bits, so 16 is full shadow. With only the centre
                // bit set, c is 4 and 200 becomes (12 * 200) >> 4 = 150.
                v = ((16 - c) * v) >> 4;
                break;
            }
            }
            out[y * stride + x] = uint8_t(v);
        }
    }
}

bool TrnTexShadowStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                      ITerrain::TextureTask* task, int32_t* units) {
    // Called for its checks alone; the chunk is not needed here.
    TaskChunk(chunks, task);
    if (!Pay(units, SHADOW_COST))
        return false;
    if (!TrnShadowDecompress(&mapMgr->shadowStore, task->coord, mgr->shadowMap)) {
        // A map that fails to decode is cleared, so the chunk is drawn without these shadows and
        // the task still moves on.
        std::memset(mgr->shadowMap, 0, TRN_SHADOW_MAP_BYTES);
        LogMsg(LOG_SEVERITY_ERROR, "Shadow decompression failure");
    }
    // The decoded map stays in mgr for phase 2, so another task's shadow step must not run before
    // this one's light step is through.
    task->phase = 2;
    task->step = 0;
    return true;
}

bool TrnTexLightStep(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, const ITerrain::ChunkTable* chunks,
                     ITerrain::TextureTask* task, int32_t* units) {
    const ITerrain::Chunk* chunk = TaskChunk(chunks, task);
    // Read afresh on each call. The encode step takes the composition at the stride that the fill
    // step wrote, so the level must not change between them.
    const uint32_t level = TaskLevel(chunk);
    const uint32_t n = 8u >> level, stride = 256u >> level;
    if (task->step < TRN_LIGHT_STEP_ENCODE) {
        if (!Pay(units, std::min(SYNTH_COST[level], 1000)))
            return false;
        // The finest level is filled in two halves, each paid for and done in its own call; the
        // others take one.
        const uint32_t steps = level == 0 ? 2 : 1;
        const uint32_t rows = CHUNK_SIZE / steps;
        const uint32_t row0 = task->step * rows;
        ASSERT(row0 < CHUNK_SIZE);
        const uint8_t* dark =
            mapMgr->shadowStore.entries.Ptr()[task->coord.y * mapMgr->shadowStore.chunkDims.x + task->coord.x].block;
        const uint32_t sx = task->coord.x * CHUNK_SIZE, sy = task->coord.y * CHUNK_SIZE;
        for (uint32_t r = row0; r < row0 + rows; ++r) {
            for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
                uint8_t* out = mgr->composition + size_t(r * n) * stride + c * n;
                // One bit per tile, four bytes a row. A set bit means the whole tile is dark, so
                // zeros are written and shading is skipped.
                if ((dark[r * 4 + c / 8] >> (7 - c % 8)) & 1) {
                    for (uint32_t y = 0; y < n; ++y)
                        std::memset(out + y * stride, 0, n);
                    continue;
                }
                // The right and lower corners belong to the next samples, which for the last
                // chunks is the extra row or column of the intensity grid.
                const uint8_t corners[4] = {
                    mapMgr->intensity.Cell(sx + c, sy + r), mapMgr->intensity.Cell(sx + c + 1, sy + r),
                    mapMgr->intensity.Cell(sx + c, sy + r + 1), mapMgr->intensity.Cell(sx + c + 1, sy + r + 1)};
                TrnShadeTile(level, corners, mgr->shadowMap, {c, r}, out, stride);
            }
        }
        // After the last part the step jumps to the encode value, and the encoding waits for a
        // later call with its own cost.
        task->step = task->step + 1 == steps ? TRN_LIGHT_STEP_ENCODE : task->step + 1;
        return true;
    }
    ASSERT_MSG(task->step < 2 * TRN_LIGHT_STEP_ENCODE, "No valid case for switch variable 'task->step'");
    if (!Pay(units, ENCODE_COST[level]))
        return false;
    // The previous light map must have been taken out of mgr by now, or its pointer would be lost.
    ASSERT(!mgr->m_lightMap);
    const GrDims dims = {stride, stride};
    mgr->m_lightMap = GrImageAlloc(GR_FORMAT_DXT5, &dims, 0, nullptr);
    void* const* bits = static_cast<void* const*>(mgr->m_lightMap);
    const uint32_t colorWord = mgr->terrainColor;
    // Runs down to 1 x 1: at level 2 the sizes are 64, 32, 16, 8, 4, 2 and 1.
    for (uint32_t l = 0, size = stride; size; ++l, size >>= 1) {
        const uint32_t blocks = std::max(size / 4, 1u);
        uint8_t* dest = static_cast<uint8_t*>(bits[l]);
        for (uint32_t by = 0; by < blocks; ++by) {
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint8_t* source = mgr->composition + size_t(by * 4) * stride + bx * 4;
                // The averages for the next size go into the same buffer at half the coordinates
                // and the same stride. That spot lies in a block already encoded, or in the
                // current one, as long as the blocks go row by row from the top left. For block
                // (0, 0) source and half are the same address.
                uint8_t* half = mgr->composition + size_t(by * 2) * stride + bx * 2;
                if (size >= 4) {
                    TrnEncodeLightBlock(source, stride, colorWord, dest, half);
                } else {
                    // The last levels are smaller than a block: the values
                    // there are repeated over it, nothing past them is read.
                    uint8_t tile[16];
                    for (uint32_t y = 0; y < 4; ++y)
                        for (uint32_t x = 0; x < 4; ++x)
                            tile[y * 4 + x] = source[(y % size) * stride + x % size];
                    uint8_t halves[16];   // 2 x 2 at the tile's stride
                    TrnEncodeLightBlock(tile, 4, colorWord, dest, halves);
                    // Only the values that the next size will read are copied back: one, for size
                    // 2.
                    for (uint32_t y = 0; y < std::max(size / 2, 1u); ++y)
                        for (uint32_t x = 0; x < std::max(size / 2, 1u); ++x)
                            half[y * stride + x] = halves[y * 4 + x];
                }
                dest += TRN_BC3_BYTES;
            }
        }
    }
    // The flag picks which phase comes next; either way the finished light map stays in
    // mgr->m_lightMap.
    task->phase = chunk->FlagTest(CHUNK_FLAG_NEAR) ? 5 : 3;
    task->step = 0;
    return true;
}
