// The collision queries on placed meshes against brute force.
#include "engine/model/collision/mdlcoll.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/collision/mdlcoll_fixture.h"
#include "engine/model/file/mdlfile.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The three offsets differ, so a query that swapped axes or left out the world matrix would give
// wrong positions.
const GrVector3 PLACEMENT = {10, -20, 30};

// The world matrix is shared by all the queries, so it is reset on both sides of each test;
// otherwise the translation would add up from one test to the next.
class MdlCollisionQuery : public ::testing::Test {
protected:
    void SetUp() override {
        IGrTransformResetAll();
        GrTransformTranslate(GR_TRANSFORM_WORLD, &PLACEMENT);
    }
    void TearDown() override {
        // MdlCollisionMeshCreate gives null for a mesh without a whole triangle or without
        // vertices, so the list may hold nulls.
        for (HGrGeoset g : m_handles)
            if (g)
                HandleClose(g);
        IGrTransformResetAll();
    }
    // The fixture owns the geoset and closes it in TearDown; a test must not close it itself.
    HGrGeoset Make(const CModelCollisionMesh& mesh) {
        HGrGeoset g = MdlCollisionMeshCreate(mesh);
        m_handles.push_back(g);
        return g;
    }
    std::vector<HGrGeoset> m_handles;
};

// A square at height z from (x0, y0) to (x1, y1), facing both ways.
CModelCollisionMesh Floor(float x0, float y0, float x1, float y1, float z) {
    CModelCollisionMesh mesh;
    MdlTestAddTriangle(&mesh, {x0, y0, z, x1, y0, z, x1, y1, z}, true);
    MdlTestAddTriangle(&mesh, {x0, y0, z, x1, y1, z, x0, y1, z}, true);
    return mesh;
}

CModelCollisionMesh RandomMesh(std::mt19937& rng, uint32_t triangles) {
    return MdlTestRandomMesh(rng, triangles, 1, 0, 1, 0.4f);
}

using D3 = MdlTestD3;

// The nearest hit of the ray on the mesh placed at PLACEMENT
// (MdlTestBruteRay).
double BruteRay(const CModelCollisionMesh& mesh, D3 o, D3 dir, double margin) {
    // The lambda repeats by hand what the world matrix does to a point, so the expected distance
    // does not depend on the transform code under test.
    return MdlTestBruteRay(mesh, o, dir, margin, [](const float* p) {
        return D3{p[0] + PLACEMENT.x, p[1] + PLACEMENT.y, p[2] + PLACEMENT.z};
    });
}

TEST_F(MdlCollisionQuery, RaysHitTheFirstLayerThatBruteForceHits) {
    // The fixed seed repeats the same rays on every run, which the minimum counts at the end rely
    // on.
    std::mt19937 rng(128);
    std::uniform_real_distribution<float> any(-1, 1);
    uint32_t hits = 0, checked = 0;
    for (int round = 0; round < 10; ++round) {
        const CModelCollisionMesh meshes[3] = {RandomMesh(rng, 40), RandomMesh(rng, 40), RandomMesh(rng, 40)};
        const HGrGeoset handles[3] = {Make(meshes[0]), Make(meshes[1]), Make(meshes[2])};
        for (int r = 0; r < 60; ++r) {
            GrVector3 o = {PLACEMENT.x + 4 * any(rng), PLACEMENT.y + 4 * any(rng), PLACEMENT.z + 4 * any(rng)};
            GrVector3 target = {PLACEMENT.x + 0.5f * any(rng), PLACEMENT.y + 0.5f * any(rng),
                                PLACEMENT.z + 0.5f * any(rng)};
            GrVector3 dir = {target.x - o.x, target.y - o.y, target.z - o.z};
            const float l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            // With a direction of length 1, distances along the ray are world units and can be
            // compared with the limit.
            dir = {dir.x / l, dir.y / l, dir.z / l};
            // The limit lies between 2 and 10, so some rays end before they reach a mesh.
            const float limit = 2 + 4 * (any(rng) + 1);

            // The first layer whose sure and possible hits agree on
            // whether it is hit within the limit decides; a ray that
            // grazes an edge of a layer before that is not counted.
            uint32_t expectLayer = 0;
            double expectDistance = 0;
            bool ambiguous = false;
            // Layer order decides, not distance: the search ends at the first layer hit, even if a
            // later one is nearer, just as MdlCollisionIntersect returns from its loop.
            for (uint32_t m = 0; m < 3 && !expectLayer; ++m) {
                const D3 od{o.x, o.y, o.z}, dd{dir.x, dir.y, dir.z};
                const double sure = BruteRay(meshes[m], od, dd, 1e-4), maybe = BruteRay(meshes[m], od, dd, -1e-4);
                // The two margins bracket the edges of the triangles, and a ray whose answers
                // differ is left out. If both miss, infinity minus infinity is NaN, the last
                // comparison is false and the ray still counts as a plain miss.
                if ((sure < limit) != (maybe < limit) || std::fabs(sure - maybe) > 1e-3) {
                    ambiguous = true;
                    break;
                }
                if (sure < limit) {
                    expectLayer = m + 1;
                    expectDistance = sure;
                }
            }
            if (ambiguous)
                continue;
            ++checked;
            // Goes in as the limit and comes back as the hit distance; on a miss it must keep the
            // limit, while the layer must change from 99 to 0.
            float distance = limit;
            uint32_t layer = 99;
            const uint32_t hit = MdlCollisionIntersect(3, handles, &o, &dir, 0, &distance, &layer);
            ASSERT_EQ(layer, expectLayer) << round << " " << r;
            EXPECT_EQ(hit, expectLayer != 0);
            if (expectLayer) {
                EXPECT_NEAR(distance, expectDistance, 1e-3);
                ++hits;
            } else {
                EXPECT_EQ(distance, limit);
            }
        }
    }
    // Of the 600 rays, enough must be counted and enough must hit, or the test could pass by
    // skipping nearly everything.
    EXPECT_GT(hits, 50u);
    EXPECT_GT(checked, 400u);
}

// The floor lies 100 along the ray: a limit of 50 falls short and must set the layer to 0, and a
// limit of 200 reaches it.
TEST_F(MdlCollisionQuery, ALimitShorterThanEveryHitFindsNothing) {
    const HGrGeoset floor = Make(Floor(-5, -5, 5, 5, 0));
    const GrVector3 origin = {PLACEMENT.x, PLACEMENT.y, PLACEMENT.z - 100};
    const GrVector3 down = {0, 0, 1};
    float distance = 50;
    uint32_t layer = 7;
    EXPECT_EQ(MdlCollisionIntersect(1, &floor, &origin, &down, 0, &distance, &layer), 0u);
    EXPECT_EQ(layer, 0u);
    distance = 200;
    EXPECT_EQ(MdlCollisionIntersect(1, &floor, &origin, &down, 0, &distance, &layer), 1u);
    EXPECT_EQ(layer, 1u);
    EXPECT_FLOAT_EQ(distance, 100);
}

TEST_F(MdlCollisionQuery, HeightIsWhereTheProbeFirstMeetsThePlacedMesh) {
    CModelCollisionMesh two = Floor(-5, -5, 5, 5, -40);   // the upper floor (up is -z)
    const CModelCollisionMesh lower = Floor(-5, -5, 5, 5, 0);
    // The lower floor's indices move up by the number of vertices already in the mesh. This has to
    // come before its positions are appended, since the offset is taken from the current size.
    for (size_t i = 0; i < lower.indices.size(); ++i)
        two.indices.push_back(uint16_t(lower.indices[i] + two.positions.size() / 3));
    two.positions.insert(two.positions.end(), lower.positions.begin(), lower.positions.end());
    const HGrGeoset mesh = Make(two);
    float height = 0;
    // The upper floor lies at world z -10 and the lower one at 30, so this point at z 0 is between
    // them. The upper one is found only because the probe starts MDL_COLLISION_PROBE_HEIGHT above
    // the point.
    const GrVector3 over = {PLACEMENT.x + 1, PLACEMENT.y + 1, 0};
    ASSERT_EQ(MdlCollisionHeight(mesh, &over, 0, &height), 1u);
    EXPECT_FLOAT_EQ(height, PLACEMENT.z - 40);
    // Off the mesh, even a probe with a radius misses; a wide one reaches.
    const GrVector3 beside = {PLACEMENT.x + 7, PLACEMENT.y, 0};
    // The point is 2 outside the edge at x = 5, so a radius of 1 misses and a radius of 3 touches
    // the mesh.
    EXPECT_EQ(MdlCollisionHeight(mesh, &beside, 1, &height), 0u);
    EXPECT_EQ(MdlCollisionHeight(mesh, &beside, 3, &height), 1u);
    EXPECT_EQ(MdlCollisionHeight(nullptr, &over, 0, &height), 0u);
}

TEST_F(MdlCollisionQuery, CollectKeepsItsGeosetWhileTheTrianglesStayTheSame) {
    const HGrGeoset floor = Make(Floor(-5, -5, 5, 5, 0));
    HGrGeoset collected = nullptr;
    uint32_t checksum = 0;
    // An offset of (1, 2) keeps the point off the diagonal that the floor's two triangles share.
    const GrVector3 point = {PLACEMENT.x + 1, PLACEMENT.y + 2, 0};
    EXPECT_EQ(MdlCollisionCollect(floor, &point, 0, &collected, &checksum), 1u);
    ASSERT_TRUE(collected);
    EXPECT_NE(checksum, 0u);
    // The corners are in world space.
    const CGrGeoData* data = IGrGeosetFromHandle(collected)->m_data;
    EXPECT_EQ(data->m_index.size() % 3, 0u);
    EXPECT_GE(data->m_index.size(), 3u);
    float z = 0;
    // A vertex is three floats, so byte 8 is the z of the first corner; model height 0 becomes 30
    // in the world.
    std::memcpy(&z, data->m_vertex.data() + 8, 4);
    EXPECT_FLOAT_EQ(z, PLACEMENT.z);

    const HGrGeoset first = collected;
    const uint32_t firstChecksum = checksum;
    // The same triangles give the same checksum, so the call returns 0 and leaves both the handle
    // and the checksum alone.
    EXPECT_EQ(MdlCollisionCollect(floor, &point, 0, &collected, &checksum), 0u);
    EXPECT_EQ(collected, first);
    EXPECT_EQ(checksum, firstChecksum);

    // Nothing under the point: no geoset, checksum 0, every time.
    const GrVector3 away = {PLACEMENT.x + 50, PLACEMENT.y, 0};
    // The empty result is reported as a change on each call, without comparing checksums. The
    // first pass also closes the collected geoset, which is not in the fixture's list, so nothing
    // is left to close.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(MdlCollisionCollect(floor, &away, 0, &collected, &checksum), 1u);
        EXPECT_FALSE(collected);
        EXPECT_EQ(checksum, 0u);
    }
}

}  // namespace
