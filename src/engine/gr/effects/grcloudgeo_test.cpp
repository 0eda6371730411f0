// Particle cloud geometry: billboards, flat quads, triangles, flipbooks,
// tables by age, halved colours and the back-to-front sort.
#include "engine/gr/effects/grcloud.h"

#include "base/rtl/math/math.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

const GrVector3 ZERO = {0, 0, 0};
// One bit of the blending mask is enough to ask for the sort.
constexpr uint32_t BLEND = 0x20000;

// Particles are put in by hand and no update runs, so position, age and rotation reach the
// geometry exactly as a test wrote them. Tests adjust m_world or m_view, call Fill, then read
// m_vertices and m_indices.
class GrCloudGeoTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrMatrixIdentity(&m_world);
        GrMatrixIdentity(&m_view);
    }
    void TearDown() override {
        for (HGrCloud c : m_clouds)
            HandleClose(c);
    }
    // The scale becomes the size of each particle as long as no scale table is set.
    CGrCloud* Make(uint32_t flags, float scale = 1) {
        const GrRangeF life = {10, 10};
        HGrCloud c = GrCloudCreate(0, scale, &ZERO, &ZERO, 0, &life, 0, nullptr, flags);
        m_clouds.push_back(c);
        return IGrCloudFromHandle(c);
    }
    static void Add(CGrCloud* c, GrVector3 at, float age = 0, uint32_t rotation = 0) {
        c->m_particleArray.push_back({at, ZERO, ZERO, age, 10, rotation});
    }
    // Fills the cloud's geometry as the device would.
    void Fill(CGrCloud* c, uint32_t drawFlags = 0) {
        // The sizes come from the cloud because OutputVertices asserts that they match its
        // particles. Assigning also clears what an earlier Fill left behind.
        m_vertices.assign(c->GetVertexCount(), CloudVertex{});
        m_indices.assign(c->GetIndexCount(), 0);
        float device[16];
        GrMatrixToDeviceAffine(device, &m_view);
        uint32_t transformed = 0;
        c->OutputVertices(c->GetVertexCount(), m_vertices.data(), CloudVertex::Fvf, c->GetIndexCount(),
                          m_indices.data(), &m_world, device, &transformed, drawFlags);
        EXPECT_EQ(transformed, 1u);
    }

    GrMatrix m_world, m_view;
    std::vector<CloudVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloudGeoTest, AnEmptyCloudFillsNothing) {
    CGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    EXPECT_EQ(c->GetVertexCount(), 0u);
    EXPECT_EQ(c->GetIndexCount(), 0u);
    Fill(c, BLEND);
    // The format is checked before any pointer is used, so the null arguments are not reached.
    EXPECT_ASSERT(c->OutputVertices(0, nullptr, 0x105, 0, nullptr, &m_world, nullptr, nullptr, 0),
                  "vertexFvf == CloudVertex::Fvf");
}

TEST_F(GrCloudGeoTest, CameraFacingQuadsAroundEachParticle) {
    CGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY, 2);
    Add(c, {1, 2, 3});
    Add(c, {0, 0, 0});
    // Column 3 holds the translation, so the first particle's centre moves from x = 1 to 11.
    m_world.m[0][3] = 10;   // drawn at x + 10
    Fill(c);
    ASSERT_EQ(m_vertices.size(), 8u);
    // Top-left, top-right, bottom-right, bottom-left of a side of size 2
    // (times the world's scale, a fast square root of 1).
    const float expected[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t j = 0; j < 4; ++j) {
        // The tolerance covers the fast square root, which scales the corner offsets. z takes no
        // offset under an identity view and is compared more tightly.
        EXPECT_NEAR(m_vertices[j].x, 11 + expected[j][0], 0.01f) << j;
        EXPECT_NEAR(m_vertices[j].y, 2 + expected[j][1], 0.01f) << j;
        EXPECT_FLOAT_EQ(m_vertices[j].z, 3) << j;
        EXPECT_EQ(m_vertices[j].u, uv[j][0]);
        EXPECT_EQ(m_vertices[j].v, uv[j][1]);
        EXPECT_EQ(m_vertices[j].color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(m_indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
}

TEST_F(GrCloudGeoTest, FlatQuadsLieInTheXyPlaneFromTheirRotation) {
    CGrCloud* c = Make(GR_CLOUD_FLAT_QUADS, 4);
    // Asking for flat quads alone must switch quad geometry on, since the vertex and index counts
    // depend on that flag.
    EXPECT_TRUE(c->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    Add(c, {0, 0, 5}, 0, 4);
    // Whatever the camera: a view turned about x.
    const float r0[4] = {1, 0, 0, 0}, r1[4] = {0, 0, -1, 0}, r2[4] = {0, 1, 0, 0};
    // With this view a camera-facing quad would stand upright, so unchanged z values below prove
    // that the camera is ignored.
    GrMatrixFromRows(&m_view, r0, r1, r2);
    Fill(c);
    // Corners at distance size / 2 from the centre, 90 degrees apart from
    // entry 4 (0, -0.5) on.
    const float expected[4][2] = {{0, -2}, {-2, 0}, {0, 2}, {2, 0}};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(m_vertices[j].x, expected[j][0], 0.01f) << j;
        EXPECT_NEAR(m_vertices[j].y, expected[j][1], 0.01f) << j;
        EXPECT_EQ(m_vertices[j].z, 5) << j;
    }
}

TEST_F(GrCloudGeoTest, TrianglesCircumscribeTheParticlesSquare) {
    CGrCloud* c = Make(0, 1);
    Add(c, {0, 0, 0});
    EXPECT_EQ(c->GetIndexCount(), 0u);
    Fill(c);
    ASSERT_EQ(m_vertices.size(), 3u);
    // Each row holds x, y, u, v. The top corner's v of -1 lies outside the texture, which fills
    // just the square from -0.5 to 0.5.
    const float expected[3][4] = {{0, 1.5f, 0.5f, -1}, {1, -0.5f, 1.5f, 1}, {-1, -0.5f, -0.5f, 1}};
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(m_vertices[j].x, expected[j][0], 0.01f) << j;
        EXPECT_NEAR(m_vertices[j].y, expected[j][1], 0.01f) << j;
        EXPECT_EQ(m_vertices[j].u, expected[j][2]) << j;
        EXPECT_EQ(m_vertices[j].v, expected[j][3]) << j;
    }
}

// The frame table begins at the start cell, so frame 0 shows cell 2, and drawing adds the start
// cell to the frame number. Age 0 therefore gives frame 2 and cell 4.
TEST_F(GrCloudGeoTest, AFlipbookFrameCountsTheStartCellTwice) {
    CGrCloud* c = Make(0);
    HGrCloud handle = m_clouds.back();
    GrCloudSetFlipbook(handle, 4, 4, 2, 4, 10);
    EXPECT_TRUE(c->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    Add(c, ZERO, 0);
    Add(c, ZERO, 0.1f);   // one frame on: frame 3, cell 5
    Fill(c);
    // With four cells across, cell 4 is the first of the second row: u from 0 to 0.25 and v from
    // 0.25 to 0.5.
    const float cell4[4][2] = {{0, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.5f}, {0, 0.5f}};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(m_vertices[j].u, cell4[j][0]) << j;
        EXPECT_EQ(m_vertices[j].v, cell4[j][1]) << j;
    }
    EXPECT_EQ(m_vertices[4].u, 0.25f);
    EXPECT_EQ(m_vertices[4].v, 0.25f);
}

TEST_F(GrCloudGeoTest, TablesByAgeStopAtTheirLastEntryAndBitThirteenHalvesColours) {
    CGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    c->m_colorTable = {0xFFFFFFFF, 0x80402010, 0xFF00FF00};
    c->m_scaleTable = {1, 2, 4};
    // One entry per second, so an age rounds to its index: 0.6 becomes 1, and 99 is held at the
    // last entry, 2.
    c->m_tableRate = 1;
    Add(c, ZERO, 0.6f);   // entry 1
    Add(c, ZERO, 99);     // past the end: the last
    Fill(c);
    EXPECT_EQ(m_vertices[0].color, 0x80402010u);
    // Vertex 1 is the top right corner, half the size from the centre: 2 / 2 = 1.
    EXPECT_NEAR(m_vertices[1].x, 1, 0.01f);   // size 2
    EXPECT_EQ(m_vertices[4].color, 0xFF00FF00u);
    EXPECT_NEAR(m_vertices[5].x, 2, 0.01f);   // size 4
    Fill(c, GR_DRAW_HALF_COLOR);
    // Each byte is halved by itself, alpha included, so 0x80 becomes 0x40; below, 0xFF truncates
    // to 0x7F.
    EXPECT_EQ(m_vertices[0].color, 0x40201008u);
    EXPECT_EQ(m_vertices[4].color, 0x7F007F00u);
}

TEST_F(GrCloudGeoTest, BlendingSortsBackToFrontAndOpaqueLeavesTheOrder) {
    CGrCloud* c = Make(GR_CLOUD_QUAD_GEOMETRY);
    // Distinct keys: the sort is not stable, so equal ones may end in any order.
    std::vector<float> depths(1000);
    std::iota(depths.begin(), depths.end(), 0.0f);
    // A small generator of its own gives the same shuffle on each run and leaves the simulation's
    // random sequence alone.
    uint32_t state = 61;
    for (size_t i = depths.size(); i > 1; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(depths[i - 1], depths[state % i]);
    }
    for (float z : depths)
        Add(c, {0, 0, z});
    Fill(c);
    for (size_t i = 0; i < depths.size(); ++i)
        ASSERT_EQ(c->m_particleArray[i].position.z, depths[i]) << i;
    Fill(c, BLEND);
    // Under identity matrices the key is z itself, so the largest z comes first and the array must
    // read 999 down to 0.
    for (size_t i = 0; i < depths.size(); ++i)
        ASSERT_EQ(c->m_particleArray[i].position.z, float(depths.size() - 1 - i)) << i;
    EXPECT_EQ(m_vertices[0].z, 999);   // the fill follows the new order

    // The key is the depth along the view direction in the particles' space.
    CGrCloud* turned = Make(GR_CLOUD_QUAD_GEOMETRY);
    for (float x : {3.0f, -1.0f, 7.0f, 0.5f})
        Add(turned, {x, 0, 0});
    const float r0[4] = {0, 0, 1, 0}, r1[4] = {0, 1, 0, 0}, r2[4] = {1, 0, 0, 0};
    // The third row of this view is (1, 0, 0), so depth now runs along the particles' x axis.
    GrMatrixFromRows(&m_view, r0, r1, r2);
    // Another bit of the blending mask, showing that the sort does not depend on one particular
    // bit.
    Fill(turned, 0x80000);
    const float sorted[4] = {7, 3, 0.5f, -1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(turned->m_particleArray[i].position.x, sorted[i]) << i;

    // Keys that are not numbers (particles driven by bad data) still let the
    // sort finish.
    CGrCloud* broken = Make(GR_CLOUD_QUAD_GEOMETRY);
    // Comparisons with NaN are false, so both scans stop on such keys and progress rests on the
    // swap stepping past the pair. Their order is undefined, so the test asks just that the sort
    // ends and keeps all six.
    for (float z : {NAN, 2.0f, NAN, NAN, 1.0f, NAN})
        Add(broken, {0, 0, z});
    Fill(broken, BLEND);
    EXPECT_EQ(broken->m_particleArray.size(), 6u);
}

}  // namespace
