// Tile blending: the corner order, the layers of a tile on both paths, the
// far chunks' colour image against a reference composed here, and the tile
// atlas with the layer coordinates of near tiles.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/map/terrain/trnblockenc.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(TrnTexBlend, CornerOrderBytes) {
    struct Case {
        uint8_t types[4];
        uint8_t byte;
    } cases[] = {
        {{5, 5, 5, 5}, 0xE4}, {{1, 0, 1, 0}, 0x2D}, {{0, 1, 2, 3}, 0xE4},
        {{3, 2, 1, 0}, 0x1B}, {{1, 1, 0, 0}, 0x4E}, {{2, 0, 0, 1}, 0x39},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrnCornerOrderByte(c.types), c.byte) << int(c.types[0]) << int(c.types[1]) << int(c.types[2])
                                                       << int(c.types[3]);
    // Every combination gives the four corners once, in ascending type.
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t t[4] = {uint8_t(i & 3), uint8_t(i >> 2 & 3), uint8_t(i >> 4 & 3), uint8_t(i >> 6)};
        const uint8_t b = TrnCornerOrderByte(t);
        uint32_t seen = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            seen |= 1u << ((b >> (2 * k)) & 3);
            if (k) {
                ASSERT_LE(t[(b >> (2 * k - 2)) & 3], t[(b >> (2 * k)) & 3]) << i;
            }
        }
        ASSERT_EQ(seen, 15u) << i;
    }
}

TEST(TrnTexBlend, LayersOfATileOnBothPaths) {
    constexpr uint32_t N = TRN_LAYER_NONE;
    struct Case {
        uint8_t types[4];
        uint32_t variant;
        uint32_t farCount;
        uint32_t farCodes[3];
        bool farOverflow;
        uint32_t nearCount;
        uint32_t nearCodes[3];
        bool nearOverflow;
    } cases[] = {
        // One type: the variant's quadrant alone.
        {{1, 1, 1, 1}, 3, 1, {8, N, N}, false, 1, {3, N, N}, false},
        // Types 1, 1, 2, 2: the southern edge (mask 12, q0 unturned).
        {{1, 1, 2, 2}, 0, 2, {12, 12, N}, false, 2, {0, 0, N}, false},
        {{0, 1, 0, 0}, 1, 2, {2, 2, N}, false, 2, {1, 1, N}, false},
        // Corners 1 and 2 of the upper type: a mask of two quadrants.
        {{0, 1, 1, 0}, 2, 2, {5, 6, N}, false, 3, {2, 0x8001, 1}, false},
        {{0, 2, 1, 0}, 2, 3, {5, 4, 2}, false, 3, {2, 0x8001, 1}, false},
        // Four types: the fourth layer is dropped on both paths.
        {{0, 1, 2, 3}, 0, 3, {12, 2, 4}, true, 3, {0, 1, 0x8001}, true},
        // Corners 1, 2 of one type and corner 3 above: three quadrants.
        {{0, 1, 1, 2}, 0, 3, {12, 6, 8}, false, 3, {0, 0x8001, 1}, true},
    };
    const uint8_t ids[4] = {10, 11, 12, 13};
    for (const Case& c : cases) {
        const uint8_t order = TrnCornerOrderByte(c.types);
        TrnTileLayer layers[3];
        bool overflow = false;
        EXPECT_EQ(TrnTileLayers(ids, c.types, order, c.variant, false, layers, &overflow), c.farCount);
        EXPECT_EQ(overflow, c.farOverflow);
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_EQ(layers[l].code, c.farCodes[l]) << l << " " << int(c.types[1]);
        EXPECT_EQ(layers[0].id, ids[order & 3]);
        overflow = false;
        EXPECT_EQ(TrnTileLayers(ids, c.types, order, c.variant, true, layers, &overflow), c.nearCount);
        EXPECT_EQ(overflow, c.nearOverflow);
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_EQ(layers[l].code, c.nearCodes[l]) << l << " " << int(c.types[1]);
    }
}

TEST(TrnTexBlend, VariantsDrawOneNumberPerTile) {
    ITerrain::TexMgr mgr;
    TrnTexMgrInit(&mgr, 0, false);
    TrnSeedTileRandom(&mgr, {0, 0});
    RandomMinStd reference;
    RandomMinStdSeed(&reference, 0x075BD924);
    EXPECT_EQ(TrnDrawVariant(&mgr, 2), 2u);
    RandomMinStdNext(&reference);
    EXPECT_EQ(TrnDrawVariant(&mgr, 0), RandomMinStdNext(&reference) & 3);
    TrnSeedTileRandom(&mgr, {3, 5});
    RandomMinStdSeed(&reference, (3u << 16) ^ 5u);
    EXPECT_EQ(TrnDrawVariant(&mgr, 0), RandomMinStdNext(&reference) & 3);
    TrnTexMgrDestroy(&mgr);
}

// ---------------------------------------------------------------------------
// The far chunks' colour image

// Hand-made transition sets: each sub-tile's blocks opaque, transparent or
// of random alpha by the sub-tile number, colours random.
void* HandMadeSet(uint32_t seed) {
    std::mt19937 rng(seed);
    const GrDims dims = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
    void* bits = GrImageAlloc(GR_FORMAT_DXT3, &dims, LTILE_LEVELS, nullptr);
    for (uint32_t l = 0; l < LTILE_LEVELS; ++l) {
        const uint32_t per = (8u >> l) * (8u >> l);
        uint8_t* p = static_cast<uint8_t*>(static_cast<void* const*>(bits)[l]);
        for (uint32_t m = 0; m < 16; ++m) {
            for (uint32_t b = 0; b < per; ++b, p += 16) {
                const uint32_t kind = (m + b) % 3;
                for (uint32_t i = 0; i < 8; ++i)
                    p[i] = kind == 0 ? 0xFF : kind == 1 ? 0 : uint8_t(rng());
                for (uint32_t i = 8; i < 16; ++i)
                    p[i] = uint8_t(rng());
            }
        }
    }
    return bits;
}

void DecodeColours565(const uint8_t* block, uint8_t out[16][3]) {
    const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    const uint32_t e[2][3] = {{c0 >> 11, (c0 >> 5) & 63, c0 & 31}, {c1 >> 11, (c1 >> 5) & 63, c1 & 31}};
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            const uint32_t a = e[0][ch], b = e[1][ch];
            const uint32_t palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
            out[i][ch] = uint8_t(palette[index]);
        }
    }
}

bool Opaque(const uint8_t* b) { return std::all_of(b, b + 8, [](uint8_t x) { return x == 0xFF; }); }
bool Clear(const uint8_t* b) { return std::all_of(b, b + 8, [](uint8_t x) { return x == 0; }); }

// Decode, blend by the 4-bit alphas over the lowest layer, encode.
void ReferenceBlock(const uint8_t* const layers[3], uint8_t out[8]) {
    uint32_t first = 0, last = 2;
    if (Opaque(layers[2])) {
        std::memcpy(out, layers[2] + 8, 8);
        return;
    }
    if (Clear(layers[2])) {
        if (Opaque(layers[1]) || Clear(layers[1])) {
            std::memcpy(out, (Opaque(layers[1]) ? layers[1] : layers[0]) + 8, 8);
            return;
        }
        last = 1;
    } else if (Opaque(layers[1])) {
        first = 1;
    }
    uint8_t current[16][3];
    DecodeColours565(layers[first] + 8, current);
    for (uint32_t l = first + 1; l <= last; ++l) {
        uint8_t colours[16][3];
        DecodeColours565(layers[l] + 8, colours);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = 17u * ((layers[l][i / 2] >> (4 * (i % 2))) & 15);
            for (uint32_t ch = 0; ch < 3; ++ch)
                current[i][ch] = uint8_t(((a * colours[i][ch] + (255 - a) * current[i][ch]) * 258) >> 16);
        }
    }
    TrnEncodeColorBlock(current, out);
}

class TrnTexFar : public ::testing::Test {
protected:
    void SetUp() override {
        TrnMapMgrCreate(&m_map, {64, 32});
        const uint8_t table[4] = {0, 1, 2, 3};
        TrnSetTileTable(&m_map, 4, table);
        TrnChunkTableCreate(&m_chunks, {2, 1});
        TrnTexMgrInit(&m_mgr, 2, false);
        for (uint32_t i = 0; i < 3; ++i) {
            auto* record = new ITerrain::TileTexture;
            record->name = u"t" + std::u16string(1, char16_t(u'0' + i));
            record->SetString(record->name.c_str());
            record->transitionSet = HandMadeSet(i + 1);
            m_mgr.cache.hash.Add(record, record->GetHash());
            m_mgr.cache.table.Add(record);
        }
        // Id 3 has a type but no texture: it draws white.
    }
    void TearDown() override {
        TrnTexMgrDestroy(&m_mgr);
        TrnChunkTableDestroy(&m_chunks);
        TrnMapMgrDestroy(&m_map);
    }
    const uint8_t* SubTile(uint32_t id, uint32_t level, uint32_t k) const {
        const ITerrain::TileTexture* r = TrnTextureForId(&m_mgr.cache, id);
        const uint32_t n = 8u >> level;
        return static_cast<const uint8_t*>(static_cast<void* const*>(r->transitionSet)[level]) + k * n * n * 16;
    }

    ITerrain::MapMgr m_map;
    ITerrain::ChunkTable m_chunks;
    ITerrain::TexMgr m_mgr;
};

TEST_F(TrnTexFar, ComposedTilesMatchTheReference) {
    const uint8_t zero[16] = {};
    struct Case {
        uint8_t ids[4];
        uint32_t variant;
        // Expected layers: (id, sub-tile), count.
        uint32_t count;
        uint32_t layer[3][2];
    } cases[] = {
        {{1, 1, 1, 1}, 2, 1, {{1, 5}}},
        {{0, 0, 1, 1}, 0, 2, {{0, 12}, {1, 12}}},
        {{0, 1, 2, 0}, 1, 3, {{0, 2}, {1, 2}, {2, 4}}},
        {{2, 1, 1, 0}, 3, 3, {{0, 8}, {1, 6}, {2, 1}}},
        {{0, 3, 0, 0}, 0, 2, {{0, 12}, {3, 2}}},   // id 3: the white fallback
    };
    for (uint32_t level = 0; level < TILE_LEVELS; ++level) {
        const uint32_t n = 8u >> level;
        for (const Case& c : cases) {
            uint8_t types[4];
            for (uint32_t i = 0; i < 4; ++i)
                types[i] = TrnTileType(&m_map, c.ids[i]);
            std::vector<uint8_t> out(size_t(n) * n * 8 * 2, 0xCD);
            TrnBlendTile(&m_mgr, &m_map, level, c.ids, TrnCornerOrderByte(types), c.variant, out.data(), 2 * n);
            for (uint32_t by = 0; by < n; ++by) {
                for (uint32_t bx = 0; bx < n; ++bx) {
                    const uint8_t* layers[3] = {zero, zero, zero};
                    for (uint32_t l = 0; l < c.count; ++l)
                        layers[l] = SubTile(c.layer[l][0], level, c.layer[l][1]) + (by * n + bx) * 16;
                    uint8_t want[8];
                    ReferenceBlock(layers, want);
                    ASSERT_EQ(0, std::memcmp(out.data() + (by * 2 * n + bx) * 8, want, 8))
                        << "level " << level << " ids " << int(c.ids[0]) << int(c.ids[1]) << int(c.ids[2])
                        << int(c.ids[3]) << " block " << bx << "," << by;
                }
            }
            // The row stride leaves the blocks beside the tile alone.
            ASSERT_EQ(out[n * 8], 0xCD);
        }
    }
}

TEST_F(TrnTexFar, PhasesBuildEveryLevelWithTheSameVariants) {
    std::mt19937 rng(7);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            m_map.tileIds.Cell(x, y) = uint8_t(rng() % 3);
    for (auto& b : m_map.twoBitMap)
        b = uint8_t(rng());
    const auto build = [&](TrnCoord coord, uint32_t level, std::vector<int32_t>* costs) {
        ITerrain::Chunk* chunk = TrnChunkAcquire(&m_chunks, coord);
        chunk->textureLevel = int32_t(level);
        ITerrain::TextureTask task{};
        task.coord = coord;
        task.phase = 3;
        std::vector<uint32_t> steps;
        while (task.phase != 5) {
            int32_t units = 1000;
            const bool ok = task.phase == 3 ? TrnTexBlendStep(&m_mgr, &m_map, &m_chunks, &task, &units)
                                            : TrnTexBlendMipsStep(&m_mgr, &m_chunks, &task, &units);
            EXPECT_TRUE(ok);
            if (costs)
                costs->push_back(1000 - units);
        }
        void* image = m_mgr.m_loResBuffer;
        m_mgr.m_loResBuffer = nullptr;
        return image;
    };
    std::vector<int32_t> costs;
    void* level2 = build({0, 0}, 2, &costs);
    // Level 2 in two steps of 16 rows, level 3 in one, then the mips.
    EXPECT_EQ(costs, (std::vector<int32_t>{1000, 1000, 1000, 265}));
    // The same chunk at level 0: its levels 2 and 3 are those of the level-2
    // build, since each level reseeds the variants.
    costs.clear();
    void* level0 = build({0, 0}, 0, &costs);
    EXPECT_EQ(costs.size(), 32u + 8 + 2 + 1 + 1);
    void* const* b2 = static_cast<void* const*>(level2);
    void* const* b0 = static_cast<void* const*>(level0);
    EXPECT_EQ(0, std::memcmp(b2[0], b0[2], 64 * 64 * 8 / 16));
    EXPECT_EQ(0, std::memcmp(b2[1], b0[3], 32 * 32 * 8 / 16));
    // Its level 4 is made from level 3, 2 x 2 blocks into one.
    uint8_t mip[8];
    TrnEncodeMipBlock(static_cast<const uint8_t*>(b0[3]), 32, mip);
    EXPECT_EQ(0, std::memcmp(b0[4], mip, 8));
    // Chunk (1, 0) built first or after chunk (0, 0) is the same.
    void* other = build({1, 0}, 3, nullptr);
    void* first = build({0, 0}, 3, nullptr);
    void* again = build({1, 0}, 3, nullptr);
    EXPECT_EQ(0, std::memcmp(static_cast<void* const*>(other)[0], static_cast<void* const*>(again)[0], 32 * 32 / 2));
    for (void* image : {level2, level0, other, first, again})
        GrImageFree(image);
}

TEST_F(TrnTexFar, AFourthLayerIsDroppedAndLoggedOnce) {
    LogCapture log;
    const uint8_t ids[4] = {0, 1, 2, 3};
    uint8_t types[4] = {0, 1, 2, 3};
    std::vector<uint8_t> out(64 * 8);
    for (uint32_t i = 0; i < 3; ++i)
        TrnBlendTile(&m_mgr, &m_map, 0, ids, TrnCornerOrderByte(types), 0, out.data(), 8);
    uint32_t lines = 0;
    for (const auto& text : log.Texts())
        lines += text.find(u"more than three") != std::u16string::npos;
    EXPECT_EQ(lines, 1u);
}

// ---------------------------------------------------------------------------
// The atlas and the near tiles' layers

TEST(TrnTexAtlas, LayoutByCount) {
    struct Case {
        uint32_t count, columns, rows;
    } cases[] = {{63, 8, 8}, {5, 4, 2}, {3, 2, 2}, {1, 2, 1}, {0, 1, 1}, {31, 8, 4}, {8, 4, 4}};
    for (const Case& c : cases) {
        ITerrain::TileAtlas atlas;
        TrnAtlasLayout(&atlas, c.count);
        EXPECT_EQ(atlas.m_tileDims.x, c.columns) << c.count;
        EXPECT_EQ(atlas.m_tileDims.y, c.rows) << c.count;
        const float cols = float(c.columns), rows = float(c.rows);
        EXPECT_FLOAT_EQ(atlas.centreU, 0.5f / cols);
        EXPECT_FLOAT_EQ(atlas.extentU, 0.5f / cols - 17.0f / (256 * cols));
        EXPECT_FLOAT_EQ(atlas.extentV, 0.5f / rows - 17.0f / (256 * rows));
        EXPECT_FLOAT_EQ(atlas.quadrant[3][0], 0.5f / cols + 8.5f / (256 * cols));
        EXPECT_FLOAT_EQ(atlas.quadrant[2][1], 0.5f / rows + 8.5f / (256 * rows));
        EXPECT_FLOAT_EQ(atlas.quadrant[1][1], 8.5f / (256 * rows));
    }
    // Tiles advance along rows.
    ITerrain::TileAtlas atlas;
    TrnAtlasLayout(&atlas, 5);
    ITerrain::TileTexture records[6];
    for (ITerrain::TileTexture& r : records)
        TrnAtlasAdvance(&atlas, &r);
    EXPECT_FLOAT_EQ(records[3].u, 0.75f);
    EXPECT_FLOAT_EQ(records[4].u, 0.0f);
    EXPECT_FLOAT_EQ(records[4].v, 0.5f);
    EXPECT_EQ(atlas.m_advTilePos.x, 2u);
}

TEST(TrnTexAtlas, TileLayerCoordinates) {
    ITerrain::MapMgr map;
    TrnMapMgrCreate(&map, {32, 32});
    const uint8_t table[3] = {0, 1, 2};
    TrnSetTileTable(&map, 3, table);
    ITerrain::TexMgr mgr;
    TrnTexMgrInit(&mgr, 3, false);
    const char16_t* names[3] = {u"\u0101\u0100", u"\u0102\u0100", u"\u0103\u0100"};
    (void)names;
    TrnAtlasLayout(&mgr.cache.atlas, 3);
    TrnAtlasAdvance(&mgr.cache.atlas, nullptr);   // the transparent tile
    ITerrain::TileTexture records[3];
    for (ITerrain::TileTexture& r : records) {
        TrnAtlasAdvance(&mgr.cache.atlas, &r);
        mgr.cache.table.Add(&r);
    }
    const ITerrain::TileAtlas& a = mgr.cache.atlas;
    // Ids 0, 0, 1, 1: layer 0 the variant's quadrant of id 0, layer 1
    // mask 12 (q0 of id 1), layer 2 none.
    const uint8_t ids[4] = {0, 0, 1, 1};
    const uint8_t types[4] = {0, 0, 1, 1};
    float uv[3][4][2];
    TrnAtlasTileLayers(&mgr, &map, ids, TrnCornerOrderByte(types), 3, uv);
    const float w = a.extentU, h = a.extentV;
    struct Expect {
        uint32_t layer;
        float u, v;   // the first vertex
        bool turned;
    } expects[] = {
        {0, records[0].u + a.quadrant[3][0], records[0].v + a.quadrant[3][1], false},
        {1, records[1].u + a.quadrant[0][0], records[1].v + a.quadrant[0][1], false},
    };
    for (const Expect& e : expects) {
        EXPECT_FLOAT_EQ(uv[e.layer][0][0], e.u);
        EXPECT_FLOAT_EQ(uv[e.layer][0][1], e.v);
        EXPECT_FLOAT_EQ(uv[e.layer][1][0], e.u + w);
        EXPECT_FLOAT_EQ(uv[e.layer][2][1], e.v + h);
        EXPECT_FLOAT_EQ(uv[e.layer][3][0], e.u + w);
        EXPECT_FLOAT_EQ(uv[e.layer][3][1], e.v + h);
    }
    // Code 0xFFFF: tile 0's centre and one texel beyond.
    EXPECT_FLOAT_EQ(uv[2][0][0], a.centreU);
    EXPECT_FLOAT_EQ(uv[2][0][1], a.centreV);
    EXPECT_FLOAT_EQ(uv[2][3][0], a.centreU + a.texelU);
    EXPECT_FLOAT_EQ(uv[2][3][1], a.centreV + a.texelV);
    // Ids 0, 1, 0, 0: mask 2 is q1; ids 1, 0, 0, 0 mask 1 the turned q3:
    // the same four points from the last.
    const uint8_t turnedIds[4] = {1, 0, 0, 0};
    const uint8_t turnedTypes[4] = {1, 0, 0, 0};
    TrnAtlasTileLayers(&mgr, &map, turnedIds, TrnCornerOrderByte(turnedTypes), 0, uv);
    const float u = records[1].u + a.quadrant[3][0], v = records[1].v + a.quadrant[3][1];
    EXPECT_FLOAT_EQ(uv[1][0][0], u + w);
    EXPECT_FLOAT_EQ(uv[1][0][1], v + h);
    EXPECT_FLOAT_EQ(uv[1][1][0], u);
    EXPECT_FLOAT_EQ(uv[1][1][1], v + h);
    EXPECT_FLOAT_EQ(uv[1][3][0], u);
    EXPECT_FLOAT_EQ(uv[1][3][1], v);
    mgr.cache.table.SetCount(0);
    TrnTexMgrDestroy(&mgr);
    TrnMapMgrDestroy(&map);
}

}  // namespace
