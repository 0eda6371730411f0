// The corner order of a tile (which of its corners carries the lowest
// texture type, which the next...) and the layers it gives both blending
// paths, with the random tile variants, so that near and far chunks show
// the same pattern.
#include "engine/map/terrain/trntexmgr.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <utility>

// Ranks the four corners of a tile by texture type, packs the ranking into one byte and later
// unpacks that byte into the layers to draw, lowest type first. The bytes of one chunk stay in the
// manager with the chunk's coordinates as their key. The variants come from a generator the
// manager also holds: seed it for the chunk, then draw once per tile in a fixed tile order, or the
// pattern changes.
const uint16_t g_trnMaskQuadrants[16][2] = {
    {0x8000, 0},           {0x8003, TRN_LAYER_NONE}, {1, TRN_LAYER_NONE},      {0x8000, TRN_LAYER_NONE},
    {0x8001, TRN_LAYER_NONE}, {2, TRN_LAYER_NONE},   {0x8001, 1},              {2, 1},
    {3, TRN_LAYER_NONE},   {0x8003, 3},              {0x8002, TRN_LAYER_NONE}, {0x8000, 3},
    {0, TRN_LAYER_NONE},   {0, 0x8003},              {0, 1},                   {0x8002, 2},
};
const uint8_t g_trnVariantSubtile[4] = {12, 2, 5, 8};

// Bits 0-1 name the corner of the lowest type, bits 6-7 that of the highest. Equal types need not
// keep corner order: types 5, 1, 5, 1 rank the corners 1, 3, 2, 0, which packs to 0x2D.
uint8_t TrnCornerOrderByte(const uint8_t t[4]) {
    // Every exchange happens only on a strictly greater type, which fixes
    // the order of equal types.
    uint32_t m = 0, h = 1, p = 2, q = 3;
    if (t[m] > t[h])
        std::swap(m, h);
    if (t[m] > t[p])
        std::swap(m, p);
    if (t[m] > t[q])
        std::swap(m, q);
    if (t[h] > t[p])
        std::swap(h, p);
    uint32_t second;
    if (t[h] > t[q]) {
        second = q;
        q = h;
    } else {
        second = h;
    }
    uint32_t third, fourth;
    if (t[p] > t[q]) {
        third = q;
        fourth = p;
    } else {
        third = p;
        fourth = q;
    }
    return uint8_t(m | (second << 2) | (third << 4) | (fourth << 6));
}

uint8_t TrnTileType(const ITerrain::MapMgr* mapMgr, uint32_t id) {
    return id < mapMgr->tileTable.Count() ? mapMgr->tileTable.Ptr()[id] : 0xFF;
}

void TrnComputeCornerOrder(ITerrain::TexMgr* mgr, const ITerrain::MapMgr* mapMgr, TrnCoord chunk) {
    // The key is the chunk alone, so after a change of tile ids or types the old bytes stay until
    // another chunk is computed or the key is reset.
    if (mgr->cornerOrderChunk[0] == int32_t(chunk.x) && mgr->cornerOrderChunk[1] == int32_t(chunk.y))
        return;
    ASSERT(mapMgr->tileTable.Count());
    const uint32_t x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint8_t types[4] = {TrnTileType(mapMgr, mapMgr->tileIds.Cell(x0 + x, y0 + y)),
                                      TrnTileType(mapMgr, mapMgr->tileIds.Cell(x0 + x + 1, y0 + y)),
                                      TrnTileType(mapMgr, mapMgr->tileIds.Cell(x0 + x, y0 + y + 1)),
                                      TrnTileType(mapMgr, mapMgr->tileIds.Cell(x0 + x + 1, y0 + y + 1))};
            mgr->cornerOrder[y * CHUNK_SIZE + x] = TrnCornerOrderByte(types);
        }
    }
    mgr->cornerOrderChunk[0] = int32_t(chunk.x);
    mgr->cornerOrderChunk[1] = int32_t(chunk.y);
}

void TrnSeedTileRandom(ITerrain::TexMgr* mgr, TrnCoord chunk) {
    const uint32_t seed = (chunk.x << 16) ^ chunk.y;
    // Chunk (0, 0) gives seed 0, which a multiplicative generator could never leave.
    RandomMinStdSeed(&mgr->random, seed ? seed : 0x075BD924);
}

uint32_t TrnDrawVariant(ITerrain::TexMgr* mgr, uint32_t twoBit) {
    // Drawn even when the map fixes the variant, so that one tile's two-bit value does not shift
    // the numbers of the tiles after it.
    const uint32_t number = RandomMinStdNext(&mgr->random);
    return twoBit ? twoBit : number & 3;
}

uint32_t TrnTwoBitValue(const ITerrain::MapMgr* mapMgr, uint32_t x, uint32_t y) {
    const uint32_t stride = mapMgr->twoBitDims.x / 4;
    const size_t at = size_t(y) * stride + x / 4;
    if (x >= mapMgr->twoBitDims.x || y >= mapMgr->twoBitDims.y || at >= mapMgr->twoBitMap.Count())
        return 0;
    // Four tiles share a byte, the leftmost in the lowest bits: x = 6 reads bits 4-5 of its row's
    // second byte.
    return (mapMgr->twoBitMap.Ptr()[at] >> (2 * (x % 4))) & 3;
}

uint32_t TrnTileLayers(const uint8_t ids[4], const uint8_t types[4], uint8_t order, uint32_t variant, bool near,
                       TrnTileLayer layers[TRN_TILE_LAYERS], bool* overflow) {
    uint32_t corners[4];
    for (uint32_t i = 0; i < 4; ++i)
        corners[i] = (order >> (2 * i)) & 3;
    uint32_t count = 0;
    const auto add = [&](uint32_t id, uint32_t code) {
        // The highest types come last and are the ones dropped. The flag is only ever set here, so
        // the caller clears it beforehand.
        if (count < TRN_TILE_LAYERS)
            layers[count++] = {id, code};
        else
            *overflow = true;
    };
    add(ids[corners[0]], near ? variant : g_trnVariantSubtile[variant & 3]);
    const uint8_t baseType = types[corners[0]];
    for (uint32_t i = 1; i < 4;) {
        const uint8_t type = types[corners[i]];
        const uint32_t first = corners[i];
        uint32_t mask = 0;
        // Equal types are neighbours in the ranking, so one run gathers all corners of a type;
        // they share the id of the run's first corner.
        while (i < 4 && types[corners[i]] == type)
            mask |= 1u << corners[i++];
        if (type == baseType)
            continue;
        if (!near) {
            add(ids[first], mask);
            continue;
        }
        // Types 0, 1, 1, 2 give masks 6 and 8: three layers when far, but mask 6 takes two
        // quadrants when near, so mask 8 overflows.
        for (uint32_t k = 0; k < 2; ++k) {
            if (g_trnMaskQuadrants[mask][k] != TRN_LAYER_NONE)
                add(ids[first], g_trnMaskQuadrants[mask][k]);
        }
    }
    for (uint32_t i = count; i < TRN_TILE_LAYERS; ++i)
        layers[i] = {0, TRN_LAYER_NONE};
    return count;
}
