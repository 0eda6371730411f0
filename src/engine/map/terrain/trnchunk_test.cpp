// The error field, the geometry update, the level-of-detail metric, the
// split decision and the distance state of single chunks.
#include "engine/map/terrain/trnchunk.h"

#include "engine/map/terrain/trnerror.h"
#include "engine/map/terrain/trnlod_testing.h"
#include "engine/map/terrain/trnupdategeo.h"
#include "testing/zv_test.h"

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A map of one chunk (or more) whose samples come from a function.
template <class F>
void ChunkFillHeights(ITerrain::MapMgr* mapMgr, TrnCoord dims, F height) {
    // The create call sizes the grids from dims, counted in tiles, so it comes before the fill. A
    // test that fills the same manager again destroys it first.
    TrnMapMgrCreate(mapMgr, dims);
    // Both loops include their end: a map has one more sample than tiles each way, so 32 x 32
    // tiles take 33 x 33 samples.
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
            mapMgr->heights.Cell(x, y) = height(x, y);
}

// The box error as a reference: four times the root mean square of the
// samples' distances from the box's two triangles, in double precision, and
// the largest of those distances.
void ChunkErrorReference(const ITerrain::MapMgr& m, TrnCoord origin, uint32_t s, double* rms4, double* largest) {
    // World position of a sample relative to the box's north-west corner. Rows run south while
    // world y runs north, hence the minus. The box's own place is left out because distances to a
    // plane don't depend on it.
    auto point = [&](uint32_t i, uint32_t j) {
        return std::array<double, 3>{96.0 * i, -96.0 * j, double(m.heights.Cell(origin.x + i, origin.y + j))};
    };
    // Perpendicular distance of p from the plane through a, b and c: the cross product of two
    // edges gives the normal, and p - a projected onto it is divided by its length. On a steep box
    // this is less than the height difference.
    auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b,
                       const std::array<double, 3>& c, const std::array<double, 3>& p) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return std::fabs(n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]) + n[2] * (p[2] - a[2])) / len;
    };
    // The corners of the two triangles, which share the diagonal from north-east to south-west.
    const auto tl = point(0, 0), tr = point(s, 0), bl = point(0, s), br = point(s, s);
    double sum = 0;
    *largest = 0;
    // The root of the sum is later divided by the full count of (s + 1)^2 samples, so one stray
    // sample weighs less the larger the box.
    for (uint32_t j = 0; j <= s; ++j) {
        for (uint32_t i = 0; i <= s; ++i) {
            // Samples on the diagonal, i + j == s, are measured against the north-west triangle.
            // The choice matters, as a sample off both planes can have a different distance from
            // each. With s = 2 the middle sample (1, 1) falls under this rule.
            const double d = i + j <= s ? distance(tl, tr, bl, point(i, j)) : distance(bl, tr, br, point(i, j));
            sum += d * d;
            *largest = std::max(*largest, d);
        }
    }
    *rms4 = 4.0 * std::sqrt(sum) / double((s + 1) * (s + 1));
}

// Exact cases for the box error: terrain that the two triangles match everywhere must give 0, and
// a single raised sample gives a value that can be worked out by hand.
TEST(TrnErrorField, FlatPlanarAndBumpedBoxes) {
    ITerrain::MapMgr m;
    uint8_t field[TRN_BOX_SPLITTABLE];
    ChunkFillHeights(&m, {32, 32}, [](uint32_t, uint32_t) { return -250.0f; });
    TrnComputeBoxErrors(&m, {0, 0}, field);
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box)
        ASSERT_EQ(field[box], 0) << box;
    TrnMapMgrDestroy(&m);

    // A tilted plane still lies in both triangles of every box, so slope alone must not count as
    // error.
    ChunkFillHeights(&m, {32, 32}, [](uint32_t x, uint32_t y) { return 3.0f * float(x) - 5.0f * float(y); });
    TrnComputeBoxErrors(&m, {0, 0}, field);
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box)
        ASSERT_EQ(field[box], 0) << box;
    TrnMapMgrDestroy(&m);

    // A sample 1000 units off in the middle of a 2 x 2 box: 4 x 1000 / 9,
    // limited to 255; the same in the middle of the chunk: 4 x 1000 / 1089.
    ChunkFillHeights(&m, {32, 32}, [](uint32_t x, uint32_t y) { return x == 1 && y == 1 ? 1000.0f : 0.0f; });
    // The box is 2 tiles wide, 2 x 96 = 192 world units. The raw value of about 444 doesn't fit
    // the byte, so it stops at 255.
    EXPECT_EQ(TrnBoxError({0, 0}, 2, 192.0f, &m), 255);
    TrnMapMgrDestroy(&m);
    ChunkFillHeights(&m, {32, 32}, [](uint32_t x, uint32_t y) { return x == 16 && y == 16 ? 1000.0f : 0.0f; });
    // 4000 / 1089 is about 3.67, so the stored 4 also shows that the error is rounded to nearest
    // and not cut off.
    EXPECT_EQ(TrnBoxError({0, 0}, 32, 3072.0f, &m), 4);
    TrnMapMgrDestroy(&m);
}

// Compares every box of a chunk with the double-precision reference, on noise of growing strength
// over a slope and, from the second round on, a twist.
TEST(TrnErrorField, AgreesWithBruteForceOverRandomTerrain) {
    // The fixed seed makes each run see the same terrain.
    std::mt19937 rng(111);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (uint32_t round = 0; round < 4; ++round) {
        const float amp = round == 0 ? 2.0f : round == 1 ? 40.0f : 400.0f;
        ITerrain::MapMgr m;
        std::vector<float> noise(65 * 65);
        for (float& n : noise)
            n = unit(rng) * amp;
        ChunkFillHeights(&m, {64, 64}, [&](uint32_t x, uint32_t y) {
            // The rows of noise are 65 samples long, one more than the 64 tiles. The x * y term is
            // not planar, so large boxes get errors even where the noise is small; in round 0 it
            // is zero.
            return noise[y * 65 + x] + 20.0f * float(x) + float(round) * float(x * y) * 0.5f;
        });
        uint8_t field[TRN_BOX_SPLITTABLE];
        // The chunk is (1, 0) or (1, 1), not the map's first one, so a missing chunk offset in the
        // sample lookup would show.
        const TrnCoord chunk = {1, round % 2};
        TrnComputeBoxErrors(&m, chunk, field);
        for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box) {
            const TrnBoxInfo& info = g_trnTables.box[box];
            const uint32_t s = info.size;
            double rms4, largest;
            // Sample origin of the box: chunk coordinate times 32 plus the box's place inside the
            // chunk. A box at x = 16 of chunk 1 starts at sample 48.
            ChunkErrorReference(m, {chunk.x * 32 + info.x, chunk.y * 32 + info.y}, s, &rms4, &largest);
            const double n = double((s + 1) * (s + 1));
            // The fast square root and reciprocal are good to about 8 bits.
            const double want = std::min(255.0, rms4);
            // One unit covers the rounding to a byte and one percent the approximate arithmetic: a
            // wanted 200 may be off by 3.
            EXPECT_NEAR(double(field[box]), std::round(want), 1.0 + want * 0.01) << "box " << box;
            // And against the largest deviation: the root of the sum lies
            // between it and it times the root of the count.
            if (rms4 < 250.0) {
                // The range is wide but doesn't rest on the exact sum. With s = 2 there are 9
                // samples, so the field lies between 4/9 and 4/3 of the largest deviation. Values
                // near the limit of 255 are left out because the cap breaks the lower bound.
                EXPECT_GE(double(field[box]) + 1.0 + want * 0.01, 4.0 * largest / n) << box;
                EXPECT_LE(double(field[box]), 4.0 * largest / std::sqrt(n) * 1.01 + 1.0) << box;
            }
        }
        TrnMapMgrDestroy(&m);
    }
}

// Checks the second chunk of a two-chunk map, so that positions must include the chunk offset and
// normals must read samples across the chunk border.
TEST(TrnUpdateGeo, SharedVerticesNormalsAndTexCoords) {
    ITerrain::MapMgr m;
    ChunkFillHeights(&m, {64, 32}, [](uint32_t x, uint32_t y) { return float(x * x) + 10.0f * float(y); });
    const CRect rect = {1000.0f, 2000.0f, 1000.0f + 64 * 96.0f, 2000.0f + 32 * 96.0f};
    std::vector<ITerrain::SharedVertex> v(TRN_VERT_COUNT);
    TrnUpdateSharedVertices(&m, rect, {1, 0}, v.data());
    // Shared vertices are not stored row by row: vertIndex turns the row-major sample number, y *
    // 33 + x, into the vertex's place.
    const ITerrain::SharedVertex& corner = v[g_trnTables.vertIndex[0]];
    EXPECT_FLOAT_EQ(corner.x, 1000.0f + 32 * 96.0f);
    EXPECT_FLOAT_EQ(corner.y, rect.y1);
    EXPECT_FLOAT_EQ(corner.z, 32.0f * 32.0f);
    // Texture coordinates are inset by 1/2048 at both ends, so they run from 1/2048 to 2047/2048
    // and not from 0 to 1.
    EXPECT_FLOAT_EQ(corner.u, 1.0f / 2048.0f);
    const ITerrain::SharedVertex& far = v[g_trnTables.vertIndex[32 * TRN_VERT_SIDE + 32]];
    EXPECT_FLOAT_EQ(far.y, rect.y1 - 32 * 96.0f);
    EXPECT_FLOAT_EQ(far.v, 2047.0f / 2048.0f);
    // Inside: central differences; (33 + 1)^2 - (33 - 1)^2 = 132 over 96.
    EXPECT_FLOAT_EQ(v[g_trnTables.vertIndex[5 * TRN_VERT_SIDE + 1]].nx, 132.0f / 96.0f);
    // Heights grow by 10 a row southward, 20 over the two rows of the central difference; world y
    // falls in that direction, hence the minus. The normal is not normalized: its z stays -2,
    // matching differences taken over two steps.
    EXPECT_FLOAT_EQ(v[g_trnTables.vertIndex[5 * TRN_VERT_SIDE + 1]].ny, -20.0f / 96.0f);
    EXPECT_FLOAT_EQ(v[g_trnTables.vertIndex[5 * TRN_VERT_SIDE + 1]].nz, -2.0f);

    // The terrain's west edge uses the sample itself for its west neighbour,
    // the east edge for its east one, and so on.
    float n[3];
    TrnSampleNormal(&m, 0, 7, n);
    EXPECT_FLOAT_EQ(n[0], 1.0f / 96.0f);
    // Only one step is left at the edge: 64^2 - 63^2 = 127, still divided by 96.
    TrnSampleNormal(&m, 64, 7, n);
    EXPECT_FLOAT_EQ(n[0], (64.0f * 64.0f - 63.0f * 63.0f) / 96.0f);
    TrnSampleNormal(&m, 3, 0, n);
    EXPECT_FLOAT_EQ(n[1], -10.0f / 96.0f);
    TrnSampleNormal(&m, 3, 32, n);
    EXPECT_FLOAT_EQ(n[1], -10.0f / 96.0f);
    TrnMapMgrDestroy(&m);
}

// Near quads give every tile four vertices of its own, and the peak field names one vertex for
// each box. A single sample at -900 on level ground makes both easy to predict.
TEST(TrnUpdateGeo, NearQuadsAndThePeakField) {
    ITerrain::MapMgr m;
    ChunkFillHeights(&m, {32, 32}, [](uint32_t x, uint32_t y) { return x == 5 && y == 5 ? -900.0f : 50.0f; });
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            m.tileIds.Cell(x, y) = uint8_t(x + y);
    // Four tiles share a byte, the lowest bits first, and a row takes 32 / 4 = 8 bytes, so row 2
    // starts at byte 16. 0x2C is 00 10 11 00 in binary, read from the right as 0, 3, 2, 0.
    m.twoBitMap[2 * (32 / 4) + 0] = 0x2C;   // row 2: tiles 0..3 are 0, 3, 2, 0

    std::vector<ITerrain::NearVertex> quads(ITerrain::NEAR_VERTEX_COUNT);
    std::vector<ITerrain::NearTile> tiles(CHUNK_SIZE * CHUNK_SIZE);
    TrnUpdateNearQuads(&m, {0, 0, 3072, 3072}, {0, 0}, quads.data(), tiles.data());
    // Tiles are stored row by row with four vertices each, so tile (1, 2) starts at vertex (2 * 32
    // + 1) * 4 = 260. Its corners follow in the order north-west, north-east, south-west,
    // south-east.
    const ITerrain::NearVertex* q = &quads[(2 * CHUNK_SIZE + 1) * 4];   // tile (1, 2)
    const float corners[4][2] = {{1, 2}, {2, 2}, {1, 3}, {2, 3}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].x, 96.0f * corners[i][0]);
        EXPECT_FLOAT_EQ(q[i].y, 3072.0f - 96.0f * corners[i][1]);
        // Unlike the shared vertices, near vertices use the plain tile fraction, without an inset.
        EXPECT_FLOAT_EQ(q[i].u, corners[i][0] / 32.0f);
        EXPECT_FLOAT_EQ(q[i].v, corners[i][1] / 32.0f);
        EXPECT_EQ(tiles[2 * CHUNK_SIZE + 1].cornerIds[i], uint8_t(corners[i][0] + corners[i][1]));
    }
    EXPECT_FLOAT_EQ(q[0].nz, -2.0f);
    EXPECT_EQ(tiles[2 * CHUNK_SIZE + 1].twoBit, 3);
    EXPECT_EQ(tiles[2 * CHUNK_SIZE + 2].twoBit, 2);

    uint8_t peak[ITerrain::PEAK_FIELD_BYTES];
    float minZ, maxZ;
    TrnUpdatePeakField(&m, {0, 0}, peak, &minZ, &maxZ);
    // Up is negative z, so the raised sample sets minZ and the level ground maxZ.
    EXPECT_FLOAT_EQ(minZ, -900.0f);
    EXPECT_FLOAT_EQ(maxZ, 50.0f);
    const uint16_t raised = g_trnTables.vertIndex[5 * TRN_VERT_SIDE + 5];
    for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box) {
        const TrnBoxInfo& info = g_trnTables.box[box];
        // Box borders lie on even samples, so sample (5, 5) is inside exactly one box of each of
        // the five splittable sizes.
        const bool holds = info.x <= 5 && 5 <= info.x + info.size && info.y <= 5 && 5 <= info.y + info.size;
        // Flat elsewhere: the first sample of the box's first leaf.
        const uint16_t want = holds ? raised : g_trnTables.vertIndex[info.y * TRN_VERT_SIDE + info.x];
        EXPECT_EQ(TrnPeakFieldGet(peak, box), want) << box;
    }
    TrnMapMgrDestroy(&m);
}

// Runs the level-of-detail code on one chunk with flat corners, so that the camera and a
// hand-filled error field alone decide the result.
class TrnChunkLodTest : public testing::Test {
protected:
    // The chunk covers world 0..3072 both ways, which puts its centre at (1536, 1536).
    void SetUp() override {
        TrnChunkTableCreate(&m_table, {1, 1});
        m_chunk = TrnChunkAcquire(&m_table, {0, 0});
        TrnChunkSetCoord(m_chunk, {0, 0}, {0, 0, 3072, 3072});
        const float corners[4] = {0, 0, 0, 0};
        TrnChunkSetCornerHeights(m_chunk, corners);
        m_chunk->FlagSet(CHUNK_FLAG_BUILT);
    }
    // The LOD factor is process-wide; without the reset, a factor set by one test would leak into
    // the next.
    void TearDown() override {
        TrnChunkTableDestroy(&m_table);
        TrnLodReset();
    }
    // Errors that drop by 8 a level: a box never stands for its children,
    // so the metric alone decides.
    void ErrorsByLevel() {
        for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box) {
            const uint32_t size = g_trnTables.box[box].size;
            // Size 32 gets 8 x 5 = 40 and size 2 gets 8. The root stays at the limit of 40 that
            // the far cases below probe, and each step of 8 is more than the 6 allowed near the
            // camera.
            m_chunk->m_errorField[box] = uint8_t(8 * std::countr_zero(size));
        }
    }
    // The camera height above the chunk's centre at which each corner's
    // metric is metric.
    float HeightForMetric(float metric) {
        // Bisection, relying on a metric that grows with height: lo stays below the wanted metric
        // and hi at or above it. A hundred halvings exhaust float precision. The centre is equally
        // far from all four corners, so testing one is enough.
        float lo = 0.0f, hi = 1e6f;
        for (int i = 0; i < 100; ++i) {
            const float mid = 0.5f * (lo + hi);
            (TrnLodMetric({1536, 1536, -mid}, {0, 0, 0}) < metric ? lo : hi) = mid;
        }
        return lo;
    }
    // Computes the splits and returns the number of leaves. The local mask takes the side bits
    // when the caller doesn't want them.
    uint32_t Splits(const CVector3& camera, uint32_t* edgeMask = nullptr) {
        uint32_t mask;
        TrnChunkComputeSplits(m_chunk, camera, edgeMask ? edgeMask : &mask);
        return m_chunk->current.m_count;
    }
    ITerrain::ChunkTable m_table;
    ITerrain::Chunk* m_chunk = nullptr;
};

// The expected metric scales with the inverse of the factor: 1.0125 at 5000 units becomes a tenth
// at factor 10 and ten times as much at 0.1.
TEST_F(TrnChunkLodTest, MetricAndTheFactorsDirection) {
    const struct {
        float distance, metric;
    } cases[] = {{5000, 1.0125f}, {15000, 4.0125f}, {30000, 22.2f}};
    for (const auto& c : cases)
        EXPECT_NEAR(TrnLodMetric({0, 0, 0}, {c.distance, 0, 0}), c.metric, c.metric * 0.01f) << c.distance;
    // A larger factor refines: the metric shrinks with it.
    TrnSetLodFactor(10.0f);
    EXPECT_NEAR(TrnLodMetric({0, 0, 0}, {5000, 0, 0}), 0.10125f, 0.002f);
    // If 0.01 were taken as given, the metric below would be about 101 and not 10.125.
    TrnSetLodFactor(0.01f);   // at least 0.1
    EXPECT_FLOAT_EQ(TrnGetLodFactor(), 0.1f);
    EXPECT_NEAR(TrnLodMetric({0, 0, 0}, {5000, 0, 0}), 10.125f, 0.15f);
}

TEST_F(TrnChunkLodTest, SplitDecisionVectors) {
    // The metric v of every box (the corners' metric x 2/3) gives the box
    // size allowed: the largest power of two up to 2 floor(v) + 1.
    ErrorsByLevel();
    // For v = 6 the limit is 13, which allows boxes of 8 tiles: 4 x 4 = 16 leaves. The search for
    // the height may end just under a whole v, but the counts hold: floor 5 gives 11, and still 8.
    const struct {
        float v;
        uint32_t leaves;
    } byMetric[] = {{0.5f, 1024}, {1.5f, 256}, {3.0f, 64}, {6.0f, 16}, {12.0f, 4}, {20.0f, 1}};
    for (const auto& c : byMetric) {
        const float h = HeightForMetric(c.v / 0.6666667f);
        EXPECT_EQ(Splits({1536, 1536, -h}), c.leaves) << "v " << c.v;
    }

    // A metric of 40 gives v of about 26.7 and a limit of 53, so distance alone would allow the
    // whole chunk as one box.
    const CVector3 far = {1536, 1536, -HeightForMetric(40.0f)};
    const CVector3 near = {1536, 1536, -10.0f};
    // Each split replaces one leaf by four, so the counts go 1, 4, 7. In the last case the root
    // splits, then box 1, whose error of 20 is far above its children's 0.
    const struct {
        const char* what;
        uint8_t root, quadrant1, rest;
        CVector3 camera;
        uint32_t leaves;
    } byError[] = {
        {"far and smooth: two triangles", 0, 0, 0, far, 1},
        {"far, but the whole chunk strays by more than 40", 41, 0, 0, far, 4},
        {"far, strays by exactly 40", 40, 0, 0, far, 1},
        {"near, children within 6 of their parents", 6, 3, 0, near, 1},
        {"near, the root 10 above its children", 10, 0, 0, near, 4},
        {"near, a child above its parent counts as far off", 0, 20, 0, near, 7},
    };
    for (const auto& c : byError) {
        for (uint32_t box = 0; box < TRN_BOX_SPLITTABLE; ++box)
            m_chunk->m_errorField[box] = box == 0 ? c.root : box == 1 ? c.quadrant1 : c.rest;
        EXPECT_EQ(Splits(c.camera), c.leaves) << c.what;
    }
}

// The mask compares the new splits with the previous set, which TrnChunkRefine moves forward. The
// order of the calls below therefore matters.
TEST_F(TrnChunkLodTest, EdgeMaskNamesTheSidesWhoseSplitsChanged) {
    ErrorsByLevel();
    TArray<TrnCoord> list;
    uint32_t mask = 0;
    const CVector3 far = {1536, 1536, -HeightForMetric(12.0f / 0.6666667f)};   // the quadrants
    EXPECT_EQ(Splits(far, &mask), 4u);
    // Splitting the root puts a midpoint on each of the four sides, so all four bits are set.
    EXPECT_EQ(mask, 15u);
    // The first build staged a geoset: triangulated whatever the splits.
    m_chunk->FlagSet(CHUNK_FLAG_REGEOSET);
    TrnChunkRefine(m_chunk, far, &list);   // previous = this split set
    EXPECT_TRUE(m_chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    EXPECT_EQ(list.Count(), 1u);
    // The same camera after the refine gives the same splits, so no side differs from the previous
    // set.
    EXPECT_EQ(Splits(far, &mask), 4u);
    EXPECT_EQ(mask, 0u);
    // The camera over the north-west corner splits more there first.
    const CVector3 corner = {0, 3072, -HeightForMetric(3.0f / 0.6666667f)};
    Splits(corner, &mask);
    // Bits 0 and 2 are the sides that meet at the north-west corner. The other two are left open,
    // since they may change as well.
    EXPECT_EQ(mask & 5u, 5u);
}

// The steps run in order on the same chunk, and each answer depends on the state the step before
// left behind; reordering the rows changes the expected answers.
TEST_F(TrnChunkLodTest, DistanceStateTable) {
    // Camera x 8072 is 5000 past the chunk's east edge at 3072: level 1 at factor 1. Factor 10
    // turns that into 500, which brings back level 0 and, at quality 2, near mode.
    const struct {
        uint32_t quality;
        float cameraX, factor;
        int32_t level;
        uint32_t flags, answer;
    } steps[] = {
        {0, 1000, 1, 0, CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_RETEXTURE},
        {0, -1000, 1, 0, CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_NOTHING},
        {0, -2000, 1, 1, 0, CHUNK_DISTANCE_RETEXTURE},
        {0, -20000, 1, 3, 0, CHUNK_DISTANCE_RETEXTURE},
        {2, 1000, 1, 0, CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_REBUILD},
        {2, 1500, 1, 0, CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_NOTHING},
        {2, 8072, 1, 1, 0, CHUNK_DISTANCE_REBUILD},
        {2, 8072, 10, 0, CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_REBUILD},
        {1, 8072, 10, 0, CHUNK_FLAG_FULL_DETAIL, CHUNK_DISTANCE_NOTHING},
        {4, 3072 + 3072 + 3100, 1, 2, 0, CHUNK_DISTANCE_REBUILD},
    };
    // Only these three bits are compared, because the chunk also carries flags from its creation
    // and from the fixture.
    const uint32_t mask = CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_FULL_DETAIL;
    for (const auto& s : steps) {
        TrnSetLodFactor(s.factor);
        const uint32_t answer = TrnChunkUpdateDistance(m_chunk, {s.cameraX, 1536, -500}, s.quality);
        EXPECT_EQ(answer, s.answer) << s.quality << " " << s.cameraX;
        EXPECT_EQ(m_chunk->wantedTextureLevel, s.level) << s.quality << " " << s.cameraX;
        EXPECT_EQ(m_chunk->flags & mask, s.flags) << s.quality << " " << s.cameraX;
    }
}

// Checks the ownership rules of the scratch stacks, then the life of a chunk record through
// release and reuse.
TEST_F(TrnChunkLodTest, ScratchStacksAndTheTable) {
    void* a = TrnScratchTake(1);
    EXPECT_EQ(TrnScratchGet(1), a);
    // A stack has one holder at a time, so a second take before the return must assert.
    EXPECT_ASSERT(TrnScratchTake(1), "!s_stack[index]");
    TrnScratchReturn(1);
    EXPECT_ASSERT(TrnScratchReturn(1), "s_stack[index]");
    EXPECT_ASSERT(TrnScratchTake(4), "index < TRN_SCRATCH_STACKS");

    EXPECT_ASSERT(TrnChunkTableGet(&m_table, {1, 0}), "coord.x < table->m_gridDims.x");
    // A released chunk is destroyed and waits on the reuse list with its
    // fields, for the next chunk that needs a record.
    uint8_t* fields = m_chunk->m_peakField;
    // The grid cell becomes empty but the record stays in the table's memory, so m_chunk may still
    // be read afterwards.
    TrnChunkRelease(&m_table, {0, 0});
    EXPECT_TRUE(m_chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    EXPECT_EQ(TrnChunkTableGet(&m_table, {0, 0}), nullptr);
    ITerrain::Chunk* again = TrnChunkAcquire(&m_table, {0, 0});
    EXPECT_EQ(again, m_chunk);
    EXPECT_EQ(again->m_peakField, fields);
    // Both fields share one block, the error field right behind the peak field, so they are kept
    // and reused together.
    EXPECT_EQ(again->m_errorField, fields + ITerrain::PEAK_FIELD_BYTES);
    // The flags are compared as a whole: nothing from the former life, such as the built or
    // destroyed bit, may survive.
    EXPECT_EQ(again->flags, CHUNK_FLAG_GEOMETRY_DIRTY | CHUNK_FLAG_INITIAL);
    // A single leaf is the unsplit root box.
    EXPECT_EQ(again->current.m_count, 1u);
    // Acquiring a coord that already has a chunk returns that chunk and makes no new one.
    EXPECT_EQ(TrnChunkAcquire(&m_table, {0, 0}), again);
}

// The cursor must skip empty cells, keep row order whatever the order of creation, and stay inside
// the rect.
TEST(TrnChunkTable, CursorWalksTheRectsChunksRowByRow) {
    ITerrain::ChunkTable table;
    TrnChunkTableCreate(&table, {4, 3});
    const TrnCoord made[] = {{3, 0}, {1, 1}, {2, 1}, {0, 2}, {2, 2}};
    for (const TrnCoord c : made)
        TrnChunkAcquire(&table, c);
    // The last two rects give no chunks for different reasons: the first covers only empty cells,
    // while the second has no width, although chunk (2, 2) exists.
    const struct {
        TrnRect rect;
        std::vector<uint32_t> xy;   // x, y of each chunk walked
    } cases[] = {
        {{0, 0, 4, 3}, {3, 0, 1, 1, 2, 1, 0, 2, 2, 2}},
        {{1, 1, 3, 3}, {1, 1, 2, 1, 2, 2}},
        {{0, 0, 1, 2}, {}},
        {{2, 2, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        ITerrain::ChunkCursor cursor;
        TrnChunkCursorInit(&cursor, &table, c.rect);
        std::vector<uint32_t> walked;
        // Null marks the end of the rect, not an empty cell, so the loop can't stop early at a
        // gap.
        while (const ITerrain::Chunk* chunk = TrnChunkCursorNext(&cursor)) {
            walked.push_back(chunk->coord.x);
            walked.push_back(chunk->coord.y);
        }
        EXPECT_EQ(walked, c.xy) << c.rect.x0 << " " << c.rect.y0 << " " << c.rect.x1 << " " << c.rect.y1;
    }
    ITerrain::ChunkCursor cursor;
    // The end is exclusive, so x1 = 4 is still valid on this grid of 4 columns and 5 is the first
    // that asserts. Below, x1 less than x0 asserts, while equal ends are an allowed empty rect.
    EXPECT_ASSERT(TrnChunkCursorInit(&cursor, &table, {0, 0, 5, 1}), "rect.x1 <= table->m_gridDims.x");
    EXPECT_ASSERT(TrnChunkCursorInit(&cursor, &table, {2, 0, 1, 1}), "rect.x1 >= rect.x0");
    TrnChunkTableDestroy(&table);
}

}  // namespace
