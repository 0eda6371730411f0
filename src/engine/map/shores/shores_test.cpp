/*
 * Checks the shore layer of a map from hand-made chunks: what the loader refuses, which cells hold
 * models as the camera moves, how waves are timed, how strips are cut per cell, and how light, a
 * missing texture and a refused material come out. Tests either call the helpers directly or put a
 * layer in the fixture's m_shore, step it with ShoreUpdate and read its map. The fixture gives
 * each test its own device and expects no live graphics objects once layer and device are gone.
 */
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/shores/shores.h"
#include "engine/map/shores/shorewrite_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The static is set by the first call only, so the archive is opened once per process and later
// tests share it. ASSERT_TRUE returns from this function alone: after a failed open SetUp still
// goes on.
void ShoreTestArchive() {
    static HArchive s_archive = [] {
        IoApiInit();
        const std::string dir = ZvTestTempDir() + "/shoretest.dat";
        const std::u16string path(dir.begin(), dir.end());
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        return archive;
    }();
    ASSERT_TRUE(s_archive);
}

// The dependency list for the load: one name, the first two characters for id 0x7777, with null
// characters behind it. So texture index 0 is in range and index 1 is not.
std::u16string ShoreTestNames() {
    char16_t chars[3];
    FormatArchiveFileId(0x7777, chars);
    std::u16string names(chars, 2);
    names += u'\0';
    names += u'\0';
    return names;
}

class ShoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShoreTestArchive();
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
        GrDeviceSetMode(m_device, 2);
    }
    // The order matters: layer, then device, then the live count, since objects still held by
    // either would be counted as leaks. m_shore is null when a test loaded nothing or its load
    // failed.
    void TearDown() override {
        if (m_shore)
            ShoreDestroy(m_shore);
        // Puts back the result that the refused-material test changes, so that its forced failure
        // ends with it.
        GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, 0);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
    }
    // The bytes are freed when this returns, while the names live as long as the fixture. Callers
    // store the layer in m_shore, so that TearDown destroys it.
    ShoreLayer* Load(const std::vector<ShoreWriteChain>& chains) {
        const std::vector<uint8_t> bytes = ShoreWriteChunk(chains);
        return ShoreLoad(m_rect, uint32_t(bytes.size()), bytes.data(), m_names.c_str());
    }
    uint32_t Built() const {
        uint32_t n = 0;
        for (const ShoreCell& c : m_shore->map.m_grid)
            n += c.modelA ? 1 : 0;
        return n;
    }

    HGrDevice m_device = nullptr;
    ShoreLayer* m_shore = nullptr;
    CRect m_rect = {0, 0, 12288 * 4, 12288 * 4};   // 16 x 16 cells
    std::u16string m_names = ShoreTestNames();
};

// One chain along y = 100 + 3072 k, across every column.
std::vector<ShoreWriteChain> ShoreTestRows() {
    std::vector<ShoreWriteChain> chains;
    for (uint32_t k = 0; k < 16; ++k) {
        ShoreWriteChain c;
        // 33 points from x = 0 to 32 * 1536 = 49152, the map's east edge: two to each 3072 wide
        // cell, so every column is crossed.
        for (uint32_t i = 0; i <= 32; ++i)
            c.points.push_back({float(i) * 1536, 100 + 3072.0f * float(k)});
        chains.push_back(c);
    }
    return chains;
}

// Each bad payload differs from a good one in one respect, so a failure points to one check. No
// chains at all is valid.
TEST_F(ShoreTest, MalformedChunksAreRefused) {
    ShoreWriteChain good;
    good.points = {{0, 0}, {100, 0}};
    ShoreWriteChain one = good;
    one.points = {{0, 0}};
    ShoreWriteChain opaque = good;
    opaque.opacity = 1.5f;
    ShoreWriteChain badTexture = good;
    badTexture.texture = 1;
    ShoreWriteChain nan = good;
    nan.points[1].x = NAN;
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {ShoreWriteChunk({good}), true},
        {ShoreWriteChunk({}), true},
        {ShoreWriteChunk({good}, 0x12345678), false},
        {ShoreWriteChunk({good}, 0x53484F52, 2), false},
        {ShoreWriteChunk({good}, 0x53484F52, 3, false), false},
        {ShoreWriteChunk({one}), false},          // a chain of one point
        {ShoreWriteChunk({opaque}), false},
        {ShoreWriteChunk({badTexture}), false},   // past the dependency list
        {ShoreWriteChunk({nan}), false},
    };
    for (const Case& c : cases) {
        ShoreLayer* shore = ShoreLoad(m_rect, uint32_t(c.bytes.size()), c.bytes.data(), m_names.c_str());
        EXPECT_EQ(shore != nullptr, c.ok) << c.bytes.size();
        if (shore)
            ShoreDestroy(shore);
        // Every cut of a good chunk is refused.
    }
    // The header names two chains, so a cut right after the first, where all bytes so far are well
    // formed, must be refused too.
    const std::vector<uint8_t> whole = ShoreWriteChunk({good, good});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ShoreLayer* shore = ShoreLoad(m_rect, uint32_t(cut), whole.data(), m_names.c_str());
        EXPECT_FALSE(shore) << cut;
        if (shore)
            ShoreDestroy(shore);
    }
}

TEST_F(ShoreTest, TheWindowFollowsTheCamera) {
    m_shore = Load(ShoreTestRows());
    ASSERT_TRUE(m_shore);
    // The window runs from the camera's cell - 5 up to, not including, cell + 5, cut to the map.
    // 24000 / 3072 is 7.8, so cell 7 and 2 to 12. A position outside is moved to the edge first:
    // 99999 becomes 49152, cell 16, so 11 to 16, while 49000 is still in cell 15 and gives 10 to
    // 16.
    struct Case {
        float x, y;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {24000, 24000, 2, 2, 12, 12},   // cell (7, 7)
        {25000, 24000, 3, 2, 13, 12},   // one column east: the window slides
        {25500, 24500, 3, 2, 13, 12},   // within the cell: nothing changes
        {0, 0, 0, 0, 5, 5},             // the corner
        {-9000, 99999, 0, 11, 5, 16},   // outside: clamped to the edge
        {49000, 49000, 10, 10, 16, 16},
    };
    for (const Case& c : cases) {
        ShoreUpdate(m_shore, 1 / 30.0f, 0, {c.x, c.y, -100});
        const ShoreWindowRect& r = m_shore->map.active;
        EXPECT_EQ(r.x0, c.x0) << c.x << "," << c.y;
        EXPECT_EQ(r.y0, c.y0) << c.x << "," << c.y;
        EXPECT_EQ(r.x1, c.x1) << c.x << "," << c.y;
        EXPECT_EQ(r.y1, c.y1) << c.x << "," << c.y;
        // Each row of cells holds one chain: every cell of the window has
        // its models.
        EXPECT_EQ(Built(), uint32_t((r.x1 - r.x0) * (r.y1 - r.y0)));
        TArray<HGrModel> models;
        ShoreGetModels(m_shore, &models);
        EXPECT_EQ(models.Count(), 2 * Built());
    }
    // A kept cell keeps its models when the window slides.
    ShoreUpdate(m_shore, 0, 0, {24000, 24000, 0});
    // Grid slots count from the window's corner, SHORE_WINDOW to a row. The corner moves from (2,
    // 2) to (3, 2), so cell (3, 3) moves from slot (1, 1) to slot (0, 1).
    const HGrModel kept = m_shore->map.m_grid[1 + SHORE_WINDOW * 1].modelA;   // cell (3, 3)
    ShoreUpdate(m_shore, 0, 0, {25000, 24000, 0});
    EXPECT_EQ(m_shore->map.m_grid[0 + SHORE_WINDOW * 1].modelA, kept);
}

TEST_F(ShoreTest, TheTwoModelsRunHalfAWaveApart) {
    // The phase is clock / period, wrapped below 1, and the second model adds a half: 1.5 / 2
    // gives 0.75 and 1.25, so 0.25. A period of 0 holds both at 0.5.
    struct Case {
        float clock, period, a, b;
    } cases[] = {{0, 2, 0, 0.5f}, {0.5f, 2, 0.25f, 0.75f}, {1.5f, 2, 0.75f, 0.25f}, {3, 0, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ShorePhase(c.clock, c.period, false), c.a, 1e-6f);
        EXPECT_NEAR(ShorePhase(c.clock, c.period, true), c.b, 1e-6f);
    }
    // Periods from the chunk's frequencies: one too small for its period to
    // be a float stands still (the fuzzer's NaN phase).
    EXPECT_FLOAT_EQ(ShorePeriod(0.25f), 4.0f);
    EXPECT_EQ(ShorePeriod(0), 0.0f);
    EXPECT_EQ(ShorePeriod(1e-40f), 0.0f);
    EXPECT_EQ(ShorePeriod(-1e-40f), 0.0f);
    EXPECT_FLOAT_EQ(ShorePeriod(-0.5f), -2.0f);
    // A chain that stands still is held at phase 0.5, so it shows position 1 and alpha 0.9. At
    // 0.75 the alpha is 0.9 cos(45 degrees), about 0.636.
    float position, alpha;
    ShorePhaseLook(0, &position, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    EXPECT_FLOAT_EQ(position, 0);
    ShorePhaseLook(0.5f, &position, &alpha);
    EXPECT_FLOAT_EQ(alpha, 0.9f);
    EXPECT_FLOAT_EQ(position, 1);
    ShorePhaseLook(0.75f, &position, &alpha);
    EXPECT_NEAR(alpha, 0.9f * std::cos(0.25f * 3.14159265f), 1e-6f);

    // In the layer: the chain's wave in every cell it crosses.
    std::vector<ShoreWriteChain> chains = {ShoreTestRows()[7]};
    chains[0].frequency = 0.25f;   // a period of 4 s
    m_shore = Load(chains);
    // Row 7's chain lies at y = 100 + 7 * 3072 = 21604. The window starts at cell (2, 2), so slot
    // (5, 5) is cell (7, 7), which that chain crosses.
    ShoreUpdate(m_shore, 1.0f, -20, {24000, 24000, 0});
    const ShoreCell& cell = m_shore->map.m_grid[5 + SHORE_WINDOW * 5];
    ASSERT_TRUE(cell.modelA && cell.modelB);
    ASSERT_EQ(cell.periods.size(), 1u);
    EXPECT_FLOAT_EQ(cell.periods[0], 4);
    TArray<HGrModel> models;
    ShoreGetModels(m_shore, &models);
    EXPECT_EQ(models.Count(), 2u * 10) << "both models of the ten cells the chain crosses";
}

TEST_F(ShoreTest, StripsFadeAtTheEndsOfOpenChainsAndRestartInEachCell) {
    // Each point gives two vertices, the odd one at z 20 and the even one a width away at z 10.
    // Cell 0's run has four points, so eight vertices and three quads of six indices.
    ShoreChain chain;
    chain.points = {{100, 100}, {1100, 100}, {2100, 100}, {3100, 100}, {4100, 100}};
    chain.texDims[0] = chain.texDims[1] = 112;   // width 96 units
    chain.opacity = 1;
    chain.height = 21;
    // Cell 0 holds points 0..2 (segments 0, 1, 2), its run ending one point
    // beyond; cell 1 points 3, 4.
    std::vector<ShoreStrip> first = ShoreBuildStrips(chain, 0, 0, 3072, 3072);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].vertices.size(), 8u);
    EXPECT_EQ(first[0].indices.size(), 18u);
    EXPECT_EQ(first[0].vertices[1].colour >> 24, 0u) << "the open chain's first point fades";
    EXPECT_EQ(first[0].vertices[3].colour >> 24, 255u);
    EXPECT_FLOAT_EQ(first[0].vertices[1].z, 20);
    EXPECT_FLOAT_EQ(first[0].vertices[0].z, 10);
    EXPECT_FLOAT_EQ(first[0].vertices[0].y, 100 + 96);   // the normal points to +y, w = 96
    // The point at x = 3100 ends cell 0's run and starts this one, so no gap opens at the border.
    std::vector<ShoreStrip> second = ShoreBuildStrips(chain, 3072, 0, 6144, 3072);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(second[0].vertices.size(), 4u);
    EXPECT_FLOAT_EQ(second[0].vertices[1].u, 0) << "u restarts in every cell";
    EXPECT_EQ(second[0].vertices[3].colour >> 24, 0u) << "and the last point fades";
    // A loop does not fade.
    chain.loop = 1;
    chain.points = {{100, 100}, {1100, 100}, {1100, 1100}, {100, 1100}};
    std::vector<ShoreStrip> loop = ShoreBuildStrips(chain, 0, 0, 3072, 3072);
    ASSERT_EQ(loop.size(), 1u);
    for (const ShoreVertex& v : loop[0].vertices) {
        if (v.z == 20) {
            EXPECT_EQ(v.colour >> 24, 255u);
        }
    }
}

TEST_F(ShoreTest, ACellsStripsSplitBeforeSixteenBitIndicesRunOut) {
    // The points reach x = 10 + 399 * 7 = 2803, so the chain stays in one cell and makes one strip
    // of 399 quads.
    ShoreChain chain;
    for (uint32_t i = 0; i < 400; ++i)
        chain.points.push_back({10 + float(i) * 7, 10 + float(i % 2)});
    chain.texDims[0] = chain.texDims[1] = 64;
    const std::vector<ShoreStrip> whole = ShoreBuildStrips(chain, 0, 0, 3072, 3072);
    ASSERT_EQ(whole.size(), 1u);
    // The last argument lowers the bound to 100 vertices, which spares the test a chain of some
    // 32768 points. A new strip must repeat the point where the last one ended, or the quad
    // between them would be lost and the sum fall short.
    const std::vector<ShoreStrip> split = ShoreBuildStrips(chain, 0, 0, 3072, 3072, 100);
    ASSERT_GT(split.size(), 1u);
    size_t quads = 0;
    for (const ShoreStrip& s : split) {
        EXPECT_LE(s.vertices.size(), 100u);
        for (uint16_t i : s.indices)
            EXPECT_LT(i, s.vertices.size());
        quads += s.indices.size() / 6;
    }
    EXPECT_EQ(quads, whole[0].indices.size() / 6) << "every quad is drawn once";
}

TEST_F(ShoreTest, LightColoursTheStrips) {
    m_shore = ShoreCreate(m_rect);
    const uint8_t sun[3] = {255, 128, 0}, sky[3] = {100, 100, 100};
    // Sun and sky are added per channel: green is 128 * 0.5 + 100 * 0.5 = 114, and blue has the
    // sky's 50 alone. In the second call red comes to 255 * 4 + 100 and is capped at 255.
    ShoreSetLight(m_shore, {0, 0, 0.5f}, sun, 1, sky, 0.5f);
    EXPECT_EQ(m_shore->map.colour[0], 177);   // floor(255 (0.5 + 50 / 255))
    EXPECT_EQ(m_shore->map.colour[1], 114);
    EXPECT_EQ(m_shore->map.colour[2], 50);
    ShoreSetLight(m_shore, {0, 0, 1}, sun, 4, sky, 1);
    EXPECT_EQ(m_shore->map.colour[0], 255);
}

TEST_F(ShoreTest, AMissingTextureIsTakenAs128Square) {
    // Capturing starts before the load, so the message is caught whether the load or the update
    // logs it.
    LogCapture log;
    m_shore = Load({ShoreTestRows()[0]});
    ShoreUpdate(m_shore, 0, 0, {0, 0, 0});
    EXPECT_EQ(m_shore->chains[0].texDims[0], 128u);
    EXPECT_TRUE(log.Saw(u"Could not get texture dimensions for shore texture."));
}

TEST_F(ShoreTest, ARefusedPassMaterialLeavesTheLayeredOne) {
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    m_shore = Load(ShoreTestRows());
    ShoreUpdate(m_shore, 0, 0, {24000, 24000, 0});
    EXPECT_EQ(m_shore->map.materialFlags, 0u);
    // Slot 0 is cell (2, 2), which row 2's chain crosses, so there is a model to read.
    const GrTestMaterialInfo info = GrTestModelMaterial(m_shore->map.m_grid[0].modelA);
    EXPECT_EQ(info.texOps, std::vector<uint32_t>{7});
    EXPECT_EQ(info.sortOrder, 6u);
}

}  // namespace
