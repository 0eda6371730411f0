// Lighting: the intensity formula, the light map's synthesis at every level
// with and without shadow bits, and its encoding steps and costs.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/map/terrain/trnblockenc.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The formula as written, with the same fast functions.
uint8_t LightReference(float h0, float hN, float hW, float hE, float hS, const CVector3& l) {
    const auto tri = [](CVector3 a, CVector3 b, CVector3 c) {
        const CVector3 e1 = {c.x - b.x, c.y - b.y, c.z - b.z}, e2 = {a.x - b.x, a.y - b.y, a.z - b.z};
        CVector3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float s = n.x * n.x + n.y * n.y + n.z * n.z;
        MathFastRecipSqrt(&s);
        CVector3 m = {n.x * s, n.y * s, n.z * s}, out;
        MathNormalizeFast3(&out, m);
        return out;
    };
    const CVector3 pn = {0, -96, hN}, pw = {-96, 0, hW}, p0 = {0, 0, h0}, pe = {96, 0, hE}, ps = {0, 96, hS};
    const CVector3 a = tri(pn, p0, pw), b = tri(pn, pe, p0), c = tri(pw, p0, ps), d = tri(p0, pe, ps);
    CVector3 n = {a.x + b.x + c.x + d.x, a.y + b.y + c.y + d.y, a.z + b.z + c.z + d.z};
    float s = n.x * n.x + n.y * n.y + n.z * n.z;
    MathFastRecipSqrt(&s);
    float dot = (n.x * l.x + n.z * l.z) * s;
    dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
    return uint8_t(MathRoundToUnsigned((1.0f - std::pow(1.0f - dot, 4.0f)) * 255.0f));
}

TEST(TrnTexIntensity, FormulaVectors) {
    const CVector3 light40 = {0.7660444f, 0, 0.6427876f};
    EXPECT_EQ(TrnSampleIntensity(0, 0, 0, 0, 0, light40), 251);
    // A light straight down the normal, and one along the ground.
    EXPECT_EQ(TrnSampleIntensity(0, 0, 0, 0, 0, {0, 0, 1}), 255);
    EXPECT_EQ(TrnSampleIntensity(0, 0, 0, 0, 0, {1, 0, 0}), 0);
    // A slope rising to the east faces the light from the west: dark from
    // the east, bright from the west; facing it squarely gives 255.
    EXPECT_EQ(TrnSampleIntensity(0, 0, -5000, 5000, 0, {1, 0, 0}), 0);
    EXPECT_GT(TrnSampleIntensity(0, 0, 5000, -5000, 0, {1, 0, 0}), 240);
    struct Case {
        float h0, hN, hW, hE, hS;
    } cases[] = {{0, 10, -20, 30, 5}, {100, 100, 400, -200, 0}, {-50, 300, 0, 0, -300}, {7, -7, 7, -7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(TrnSampleIntensity(c.h0, c.hN, c.hW, c.hE, c.hS, light40),
                  LightReference(c.h0, c.hN, c.hW, c.hE, c.hS, light40))
            << c.h0 << " " << c.hN;
}

TEST(TrnTexIntensity, GridInChunkBlocksAndRect) {
    const TrnCoord dims = {64, 32};
    std::vector<float> heights(64 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            heights[y * 64 + x] = float((x * 37 + y * 11) % 50) * 20.0f;
    const CVector3 light = {0.7660444f, 0, 0.6427876f};
    TArray<uint8_t> out;
    TrnComputeIntensity(dims, light, heights.data(), &out);
    ASSERT_EQ(out.Count(), 64u * 32);
    const auto h = [&](int32_t x, int32_t y, float h0) {
        return x < 0 || y < 0 || x >= 64 || y >= 32 ? h0 : heights[size_t(y) * 64 + size_t(x)];
    };
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const float h0 = heights[y * 64 + x];
            const int32_t xi = int32_t(x), yi = int32_t(y);
            const uint8_t want = TrnSampleIntensity(h0, h(xi, yi - 1, h0), h(xi - 1, yi, h0), h(xi + 1, yi, h0),
                                                    h(xi, yi + 1, h0), light);
            // Chunk (x / 32) of the only chunk row, row y of its block.
            ASSERT_EQ(out[(x / 32) * 1024 + y * 32 + x % 32], want) << x << "," << y;
        }
    }

    // The rect form over the map manager's grid, whose extra column and row
    // repeat the edge.
    ITerrain::MapMgr mapMgr;
    TrnMapMgrCreate(&mapMgr, dims);
    std::vector<float> blockMajor(64 * 32);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < 1024; ++i)
            blockMajor[b * 1024 + i] = heights[(i / 32) * 64 + b * 32 + i % 32];
    mapMgr.heights.LoadBlocks(blockMajor.data());
    const TrnRect rect = TrnChunkIntensityRect(&mapMgr, {1, 0});
    EXPECT_EQ(rect.x0, 32u);
    EXPECT_EQ(rect.x1, 65u);   // limited to dims.x + 1
    EXPECT_EQ(rect.y1, 33u);
    TrnComputeIntensityRect(&mapMgr, light, rect);
    EXPECT_EQ(mapMgr.intensity.Cell(0, 0), 0);   // outside the rect
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 33; x < 63; ++x)
            ASSERT_EQ(mapMgr.intensity.Cell(x, y), out[1024 + y * 32 + x - 32]) << x << "," << y;
    TrnMapMgrDestroy(&mapMgr);
}

TEST(TrnTexIntensity, TerrainColourAndLightAngle) {
    struct Case {
        uint8_t blue, green, red;
        uint32_t word;
    } cases[] = {
        {255, 255, 255, 0x29252925},   // dimmed to 0.15: 38 each
        {10, 20, 30, 0x20A120A1},      // dim enough already
        {0, 0, 0, 0},
        {0, 0, 255, 0x28002800},       // pure red: 38 red
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrnTerrainColor565(c.blue, c.green, c.red), c.word) << int(c.blue) << " " << int(c.red);
    ITerrain::TexMgr mgr;
    TrnTexSetLightAngle(&mgr, 0.6981317f);
    EXPECT_NEAR(mgr.lightDir.x, 0.7660444f, 1e-6f);
    EXPECT_EQ(mgr.lightDir.y, 0.0f);
    EXPECT_NEAR(mgr.lightDir.z, 0.6427876f, 1e-6f);
    // Settings that change nothing say so, and the terrain does not
    // re-texture.
    EXPECT_TRUE(TrnTexSetDisplayMode(&mgr, 1));
    EXPECT_FALSE(TrnTexSetDisplayMode(&mgr, 1));
    EXPECT_TRUE(TrnTexSetMaterialVariant(&mgr, 1));
    EXPECT_FALSE(TrnTexSetMaterialVariant(&mgr, 1));
    TrnTexSetTerrainColor565(&mgr, 0x1234);
    EXPECT_EQ(mgr.terrainColor, 0x12341234u);
    TrnTexSetTerrainColor(&mgr, 10, 20, 30);
    EXPECT_EQ(mgr.terrainColor, 0x20A120A1u);
    TrnTexSetLightAngle(&mgr, 1.5707964f);
    EXPECT_NEAR(mgr.lightDir.z, 1.0f, 1e-6f);
    EXPECT_EQ(TrnSampleIntensity(0, 0, 0, 0, 0, mgr.lightDir), 255);
}

// A one-chunk terrain with a texture manager and a chunk to texture.
class TrnTexLight : public ::testing::Test {
protected:
    void SetUp() override {
        TrnMapMgrCreate(&m_map, {32, 32});
        TrnChunkTableCreate(&m_chunks, {1, 1});
        m_chunk = TrnChunkAcquire(&m_chunks, {0, 0});
        TrnTexMgrInit(&m_mgr, 2, false);
        m_mgr.terrainColor = 0x12341234;
        m_shadow.assign(TRN_SHADOW_MAP_BYTES, 0);
        SetShadow();
    }
    void TearDown() override {
        TrnTexMgrDestroy(&m_mgr);
        TrnChunkTableDestroy(&m_chunks);
        TrnMapMgrDestroy(&m_map);
    }
    void SetShadow() {
        m_runs.assign(TRN_SHADOW_MAP_BYTES * 2 + 1024, 0);
        size_t count = 0;
        ASSERT_TRUE(TrnShadowEncode(m_shadow.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS,
                                    m_runs.data(), m_runs.size(), &count));
        m_runs.resize(count);
        m_map.shadowStore.entries[0].runs = m_runs.data();
        m_map.shadowStore.entries[0].runLength = uint32_t(count);
    }
    void SetBit(uint32_t col, uint32_t row) { m_shadow[row * TRN_SHADOW_STRIDE + col / 8] |= uint8_t(0x80 >> (col % 8)); }
    // Runs phases 1 and 2 to the end; returns the costs paid per step.
    std::vector<int32_t> Build(uint32_t level) {
        m_chunk->textureLevel = int32_t(level);
        ITerrain::TextureTask task{};
        task.coord = {0, 0};
        task.phase = 1;
        std::vector<int32_t> costs;
        for (uint32_t guard = 0; guard < 10 && (task.phase == 1 || task.phase == 2); ++guard) {
            int32_t units = 100000;
            const bool ok = task.phase == 1 ? TrnTexShadowStep(&m_mgr, &m_map, &m_chunks, &task, &units)
                                            : TrnTexLightStep(&m_mgr, &m_map, &m_chunks, &task, &units);
            EXPECT_TRUE(ok);
            costs.push_back(100000 - units);
        }
        m_phase = task.phase;
        return costs;
    }
    uint8_t Value(uint32_t level, uint32_t x, uint32_t y) const {
        return m_mgr.composition[y * (256u >> level) + x];
    }

    ITerrain::MapMgr m_map;
    ITerrain::ChunkTable m_chunks;
    ITerrain::Chunk* m_chunk = nullptr;
    ITerrain::TexMgr m_mgr;
    std::vector<uint8_t> m_shadow, m_runs;
    uint32_t m_phase = 0;
};

TEST_F(TrnTexLight, InterpolationWithoutShadowAtEveryLevel) {
    // Corners 40, 200, 120, 80 on tile (3, 5).
    m_map.intensity.Cell(3, 5) = 40;
    m_map.intensity.Cell(4, 5) = 200;
    m_map.intensity.Cell(3, 6) = 120;
    m_map.intensity.Cell(4, 6) = 80;
    for (uint32_t level = 0; level < 4; ++level) {
        TrnTexDropBuild(&m_mgr);
        Build(level);
        // Read the level's values before the encoding averaged them: rerun
        // the synthesis alone.
        const uint8_t corners[4] = {40, 200, 120, 80};
        const uint32_t n = 8u >> level;
        std::vector<uint8_t> tile(64);
        TrnShadeTile(level, corners, m_mgr.shadowMap, {3, 5}, tile.data(), 8);
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                const int tl = 40, tr = 200, bl = 120, br = 80, ni = int(n);
                const int v = x + y <= n ? (ni * tl + ni / 2 + int(x) * (tr - tl) + int(y) * (bl - tl)) / ni
                                         : (ni * br + ni / 2 - (ni - int(x)) * (br - bl) - (ni - int(y)) * (br - tr)) / ni;
                ASSERT_EQ(tile[y * 8 + x], v) << level << " " << x << "," << y;
            }
        }
    }
    // Level 3 stores TL; level 2 TL, (TL + TR + 1) / 2, (TL + BL + 1) / 2 and
    // (TR + BL + 1) / 2.
    const uint8_t corners[4] = {40, 200, 120, 80};
    uint8_t t[16];
    TrnShadeTile(3, corners, m_mgr.shadowMap, {0, 0}, t, 4);
    EXPECT_EQ(t[0], 40);
    TrnShadeTile(2, corners, m_mgr.shadowMap, {0, 0}, t, 4);
    EXPECT_EQ(t[0], 40);
    EXPECT_EQ(t[1], 120);
    EXPECT_EQ(t[4], 80);
    EXPECT_EQ(t[5], 160);
}

TEST_F(TrnTexLight, ShadowBitsDarkenByLevel) {
    const uint8_t flat[4] = {200, 200, 200, 200};
    // 16 of tile (2, 1)'s 64 bits set: its first two rows.
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            SetBit(3 * 8 + c, 2 * 8 + r);
    uint8_t t[64];
    TrnShadeTile(3, flat, m_shadow.data(), {2, 1}, t, 8);
    EXPECT_EQ(t[0], (48 * 200) >> 6);
    TrnShadeTile(2, flat, m_shadow.data(), {2, 1}, t, 8);
    EXPECT_EQ(t[0], (8 * 200) >> 4);   // 8 of its 16 bits
    EXPECT_EQ(t[1], (8 * 200) >> 4);
    EXPECT_EQ(t[8], 200);
    // Level 1: texel (0, 0) covers rows 0-1: its group fully set (4 x 4
    // weight), its west neighbours in the tile to the west are clear; the
    // row above is clear and the row below (rows 2-3) too.
    TrnShadeTile(1, flat, m_shadow.data(), {2, 1}, t, 8);
    EXPECT_EQ(t[0], ((64 - (4 * 4 + 2 * 4)) * 200) >> 6);   // centre and east neighbour
    EXPECT_EQ(t[1], ((64 - (4 * 4 + 2 * 4 * 2)) * 200) >> 6);
    // Level 0: a texel in the middle of the set rows sees 1-2-1 weights.
    TrnShadeTile(0, flat, m_shadow.data(), {2, 1}, t, 8);
    EXPECT_EQ(t[0 * 8 + 3], ((16 - (2 * 4 + 1 * 4)) * 200) >> 4);   // row 0: rows -1 clear, 0 and 1 set
    EXPECT_EQ(t[1 * 8 + 3], ((16 - 12) * 200) >> 4);                 // row 1: rows 0, 1 set, 2 clear
    EXPECT_EQ(t[2 * 8 + 3], ((16 - 4) * 200) >> 4);                  // row 2: row 1 set
    EXPECT_EQ(t[3 * 8 + 3], 200);
    // A bit in the border reaches the chunk's first tile at level 0.
    SetBit(7, 8);
    TrnShadeTile(0, flat, m_shadow.data(), {0, 0}, t, 8);
    EXPECT_EQ(t[0], ((16 - 2) * 200) >> 4);
}

TEST_F(TrnTexLight, BuildStepsCostsAndEncoding) {
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            m_map.intensity.Cell(x, y) = uint8_t(100 + x);
    // Level 2: one synthesis step of 210 and one encoding of 151.
    std::vector<int32_t> costs = Build(2);
    EXPECT_EQ(costs, (std::vector<int32_t>{300, 210, 151}));
    EXPECT_EQ(m_phase, 3u);
    ASSERT_TRUE(m_mgr.m_lightMap);
    void* const* bits = static_cast<void* const*>(m_mgr.m_lightMap);
    // Block (0, 0) of level 0: values 100, 100, 101, 101 / 100, 101, 101, 101
    // ... The alpha half holds 255 - v; the colour half the terrain colour.
    const uint8_t* block = static_cast<const uint8_t*>(bits[0]);
    EXPECT_EQ(block[0], 255 - 100);
    EXPECT_EQ(block[8] | block[9] << 8, 0x1234);
    EXPECT_EQ(block[10] | block[11] << 8, 0x1234);
    EXPECT_EQ(block[12] | block[13] | block[14] | block[15], 0);
    // A level-2 block of equal values encodes 255 - v and codes 0; the 1 x 1
    // level exists and holds a block.
    TrnTexDropBuild(&m_mgr);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            m_map.intensity.Cell(x, y) = 77;
    Build(2);
    bits = static_cast<void* const*>(m_mgr.m_lightMap);
    block = static_cast<const uint8_t*>(bits[0]);
    EXPECT_EQ(block[0], 255 - 77);
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0) << i;
    block = static_cast<const uint8_t*>(bits[6]);   // 1 x 1
    EXPECT_EQ(block[0], 255 - 77);

    // Level 0 takes two synthesis steps; a near chunk goes on to phase 5.
    TrnTexDropBuild(&m_mgr);
    m_chunk->FlagSet(CHUNK_FLAG_NEAR);
    costs = Build(0);
    EXPECT_EQ(costs, (std::vector<int32_t>{300, 1000, 1000, 1000}));
    EXPECT_EQ(m_phase, 5u);
    TrnTexDropBuild(&m_mgr);
    costs = Build(3);
    EXPECT_EQ(costs, (std::vector<int32_t>{300, 125, 38}));
}

TEST_F(TrnTexLight, ShadowedTilesAreDarkAndUnaffordableStepsWait) {
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            m_map.intensity.Cell(x, y) = 250;
    m_map.shadowStore.entries[0].block[1] = 0x40;   // row 0, tile 9
    m_chunk->textureLevel = 3;
    ITerrain::TextureTask task{};
    task.phase = 1;
    int32_t units = 299;
    EXPECT_FALSE(TrnTexShadowStep(&m_mgr, &m_map, &m_chunks, &task, &units));
    EXPECT_EQ(units, 299);
    EXPECT_EQ(task.phase, 1u);
    units = 1000;
    ASSERT_TRUE(TrnTexShadowStep(&m_mgr, &m_map, &m_chunks, &task, &units));
    ASSERT_TRUE(TrnTexLightStep(&m_mgr, &m_map, &m_chunks, &task, &units));
    EXPECT_EQ(Value(3, 9, 0), 0);
    EXPECT_EQ(Value(3, 8, 0), 250);
    EXPECT_EQ(Value(3, 10, 0), 250);
    ASSERT_TRUE(TrnTexLightStep(&m_mgr, &m_map, &m_chunks, &task, &units));
    // Block (2, 0) of the 32 x 32 map holds tile 9 at texel (1, 0): alpha 255.
    const uint8_t* block = static_cast<const uint8_t*>(static_cast<void* const*>(m_mgr.m_lightMap)[0]) + 2 * 16;
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 255 - 250);
}

TEST_F(TrnTexLight, FailedShadowCodingLightsWithoutShadow) {
    m_map.shadowStore.entries[0].runLength = 1;   // not a whole map
    std::memset(m_mgr.shadowMap, 0xFF, TRN_SHADOW_MAP_BYTES);
    LogCapture log;
    ITerrain::TextureTask task{};
    task.phase = 1;
    int32_t units = 1000;
    ASSERT_TRUE(TrnTexShadowStep(&m_mgr, &m_map, &m_chunks, &task, &units));
    EXPECT_TRUE(log.Saw(u"Shadow decompression failure"));
    EXPECT_EQ(task.phase, 2u);
    for (uint32_t i = 0; i < TRN_SHADOW_MAP_BYTES; ++i)
        ASSERT_EQ(m_mgr.shadowMap[i], 0) << i;
}

}  // namespace
