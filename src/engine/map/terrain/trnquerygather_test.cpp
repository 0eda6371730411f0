// The geometry gathered under a circle and a quadrilateral: against a brute
// force over the full-resolution tiles of chunks that are not drawn, and
// over a drawn world as the triangles that touch the shape; the signature,
// the limit of a geoset and the shapes that give nothing.
#include "engine/map/terrain/trnquery.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/img/imgreg.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <random>
#include <set>
#include <tuple>

namespace {

// Queries in a test share m_geoset, so each one receives the handle the one before it left, as a
// caller that keeps a decal alive would pass it.
class TrnGatherTest : public testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        GrRegisterAll();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
    }
    void TearDown() override {
        // Teardown runs from the dependent objects to the device: geoset, terrain, then a flush
        // before the device handle is closed. m_terrain is still null if the import failed, hence
        // its check.
        HandleCloseSafe(m_geoset);
        if (m_terrain)
            TrnDestroy(m_terrain);
        TrnLodReset();
        TrnResetPrefs();
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
    }
    // A 4 x 4-chunk world over (0, 0) .. (12288, 12288); nothing drawn and
    // the window the whole map unless the update manager is to place it.
    void MakeWorld(bool placeWindow = true) {
        const std::vector<uint8_t> bloated = TrnWriteBloated(TrnWriteWorld({4, 4}, 5));
        MsProgress progress;
        m_terrain = TrnDataImport({0, 0, 12288, 12288}, 0, uint32_t(bloated.size()), bloated.data(), u"", &progress,
                                  true);
        ASSERT_TRUE(m_terrain);
        // The window {0, 0, 4, 4} takes in all 16 chunks. Tests that set it by hand never call
        // TrnUpdate, so no chunk is drawn and the full-resolution tiles are what a query has to
        // gather.
        if (placeWindow)
            m_terrain->update.window = {0, 0, 4, 4};
    }
    // The tiles gathered, as (column, row), from six vertices each.
    std::set<std::pair<uint32_t, uint32_t>> GatheredTiles() {
        uint32_t count = 0;
        const CVector3* v = ITrnGatherVertices(&count);
        EXPECT_EQ(count % 6, 0u);
        std::set<std::pair<uint32_t, uint32_t>> tiles;
        // EXPECT_EQ does not stop the function, so the bound i + 5 < count keeps v[i + 5] inside
        // the array even when the count is not a multiple of six.
        for (uint32_t i = 0; i + 5 < count; i += 6) {
            // The first vertex of six is the tile's north-west corner and so names the tile. Rows
            // count south from y = 12288: a vertex at (192, 12192) gives column 2, row 1. Rounding
            // to nearest keeps a small float error from landing in the neighbouring tile.
            const uint32_t c = uint32_t(std::lround(v[i].x / 96)), r = uint32_t(std::lround((12288 - v[i].y) / 96));
            EXPECT_EQ(v[i].z, m_terrain->mapMgr.heights.Cell(c, r));
            EXPECT_EQ(v[i + 3].x, v[i].x + 96) << "TL, TR, BL, BR, TR, BL";
            tiles.insert({c, r});
        }
        return tiles;
    }
    HGrDevice m_gr = nullptr;
    ITerrain::Terrain* m_terrain = nullptr;
    HGrGeoset m_geoset = nullptr;
};

TEST_F(TrnGatherTest, TilesUnderACircleAndAQuadrilateral) {
    MakeWorld();
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 30; ++i) {
        // Centres run from -500 to 12500 and radii from 10 to 610, so a circle can lie inside the
        // map, hang over its edge or miss it. A centre at x = -500 with radius 400 reaches only to
        // -100 and must give no geoset.
        const CCircle c = {-500 + 13000 * unit(rng), -500 + 13000 * unit(rng), 10 + 600 * unit(rng)};
        // The signature starts from 0 for each circle, so the previous one is never passed on and
        // changed is expected to be 1 every time, for empty results too.
        uint32_t signature = 0, changed = 0;
        ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, c, &m_geoset, &signature, &changed));
        // Brute force: the tiles whose open square meets the circle's
        // bounding square.
        std::set<std::pair<uint32_t, uint32_t>> expected;
        // Four chunks of 32 tiles make 128 columns and rows.
        for (uint32_t r = 0; r < 128; ++r)
            for (uint32_t col = 0; col < 128; ++col) {
                const float x0 = 96.0f * col, y1 = 12288 - 96.0f * r;
                // The comparisons are strict, so a box that only touches a tile's border does not
                // take it: one that ends at x = 96 takes column 0 but not column 1.
                if (c.x - c.r < x0 + 96 && c.x + c.r > x0 && c.y - c.r < y1 && c.y + c.r > y1 - 96)
                    expected.insert({col, r});
            }
        EXPECT_EQ(GatheredTiles(), expected) << i;
        EXPECT_EQ(m_geoset != nullptr, !expected.empty());
        EXPECT_EQ(changed, 1u);
    }
    // A quadrilateral, clockwise: the tiles it meets.
    const CVector2 quad[4] = {{1000, 3000}, {1600, 2500}, {1200, 2000}, {700, 2400}};
    uint32_t signature = 0, changed = 0;
    ASSERT_TRUE(TrnQueryGeometryQuad(m_terrain, quad, &m_geoset, &signature, &changed));
    const auto tiles = GatheredTiles();
    // The point (1100, 2500) falls in column 11, row 101, well within the shape.
    EXPECT_TRUE(tiles.count({uint32_t(1100 / 96), uint32_t((12288 - 2500) / 96)})) << "inside";
    // Column 16, row 97 spans x 1536 to 1632 and y 2880 to 2976. The edge from (1000, 3000) to
    // (1600, 2500) has already dropped to about y = 2553 at x = 1536, so the whole tile lies
    // outside, though the shape's bounding box covers part of it.
    EXPECT_FALSE(tiles.count({uint32_t(1550 / 96), uint32_t((12288 - 2950) / 96)})) << "in the box, off the shape";
    EXPECT_TRUE(tiles.count({uint32_t(1599 / 96), uint32_t((12288 - 2500) / 96)})) << "at a corner";
}

TEST_F(TrnGatherTest, SignatureLimitAndEmptyShapes) {
    MakeWorld();
    uint32_t signature = 0, changed = 0;
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {5000, 5000, 200}, &m_geoset, &signature, &changed));
    ASSERT_TRUE(m_geoset);
    EXPECT_EQ(changed, 1u);
    HGrGeoset first = m_geoset;
    // Shape, signature and geoset are all passed back as the first call left them, which is what
    // lets the query report that nothing changed.
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {5000, 5000, 200}, &m_geoset, &signature, &changed));
    EXPECT_EQ(changed, 0u) << "the same decal keeps its geoset";
    EXPECT_EQ(m_geoset, first);
    // An empty shape is a success with a null geoset, unlike the oversized one below, which
    // returns false. changed is 1 because the geoset held until now is gone.
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {5000, 5000, 0}, &m_geoset, &signature, &changed));
    EXPECT_EQ(m_geoset, nullptr) << "a radius of 0 gives nothing";
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(changed, 1u);
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {-9000, 5000, 100}, &m_geoset, &signature, &changed));
    EXPECT_EQ(m_geoset, nullptr) << "off the map";
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {NAN, 5000, 100}, &m_geoset, &signature, &changed));
    EXPECT_EQ(m_geoset, nullptr);

    // More than a geoset holds: nothing, and failure, logged once.
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, {5000, 5000, 200}, &m_geoset, &signature, &changed));
    // Capture starts after the successful queries, so only messages from the two oversized ones
    // are counted.
    LogCapture log;
    // The bounding square is 6000 units wide and meets 63 x 63 tiles, or 3969 x 6 = 23814
    // vertices. The circle of radius 200 before it needs 5 x 5 tiles, or 150.
    EXPECT_FALSE(TrnQueryGeometryCircle(m_terrain, {6000, 6000, 3000}, &m_geoset, &signature, &changed));
    EXPECT_EQ(m_geoset, nullptr);
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(changed, 1u);
    // A different oversized circle must fail as well but add no second line to the log.
    EXPECT_FALSE(TrnQueryGeometryCircle(m_terrain, {6000, 6000, 3500}, &m_geoset, &signature, &changed));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(TrnGatherTest, DrawnChunksGiveTheTrianglesTheyDraw) {
    MakeWorld(false);
    const CVector3 eye = {6000, 6000, -3000};
    TrnEnableUpdates(m_terrain, true);
    // Chunks are built over several updates. The loop ends once chunk {1, 2} is in use and no task
    // is left, and the limit of 300 keeps it from running for ever; the lookup after it catches
    // the case where the limit was reached.
    for (int frame = 0; frame < 300; ++frame) {
        TrnUpdate(m_terrain, eye, {eye.x + 1000, eye.y, 0}, true);
        const ITerrain::Chunk* built = TrnChunkTableGet(&m_terrain->chunks, {1, 2});
        if (built && built->inUse && !m_terrain->tasks.count)
            break;
    }
    const ITerrain::Chunk* chunk = TrnChunkTableGet(&m_terrain->chunks, {1, 2});
    ASSERT_TRUE(chunk && chunk->inUse) << "the chunk under the circle is drawn";
    // Chunk {1, 2} spans x 3072 to 6144 and y 3072 to 6144, so it holds the centre, while the disc
    // also reaches into neighbouring chunks.
    const CCircle c = {6100, 5900, 700};
    uint32_t signature = 0, changed = 0;
    ASSERT_TRUE(TrnQueryGeometryCircle(m_terrain, c, &m_geoset, &signature, &changed));
    uint32_t count = 0;
    const CVector3* v = ITrnGatherVertices(&count);
    ASSERT_GT(count, 0u);
    ASSERT_EQ(count % 3, 0u);
    double area = 0, largest = 0;
    for (uint32_t i = 0; i < count; i += 3) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t col = uint32_t(std::lround(v[i + k].x / 96)), row = uint32_t(std::lround((12288 - v[i + k].y) / 96));
            // A drawn triangle may span several tiles, but its corners must still be samples of
            // the full-resolution grid.
            ASSERT_EQ(v[i + k].z, m_terrain->mapMgr.heights.Cell(col, row)) << "a sample";
        }
        // Half the cross product of two edges, in plan view; fabs makes the winding irrelevant.
        // One half of a full-resolution tile gives 96 * 96 / 2 = 4608.
        const double a = std::fabs(double(v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                                   double(v[i + 1].y - v[i].y) * (v[i + 2].x - v[i].x)) / 2;
        area += a;
        largest = std::max(largest, a);
    }
    EXPECT_GE(largest, 96.0 * 96 / 2);
    // The triangles cover the disc.
    EXPECT_GE(area, 3.14159 * 700 * 700);
}

}  // namespace
