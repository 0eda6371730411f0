// The collision queries on placed models against brute force over the
// model's meshes moved by its position, axes and scale.
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/collision/mdlcoll_fixture.h"
#include "engine/model/collision/mdlcoll.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

using D3 = MdlTestD3;

// The model turned to face +x (its side axis then runs along +y), moved
// and doubled.
const GrVector3 POSITION = {100, 200, -30}, FORWARD = {1, 0, 0}, UP = {0, 0, -1};
constexpr float SCALE = 2;

// Where the placement puts a model-space point: model x runs along world
// y, model y against world x.
D3 World(const float* p) {
    return {POSITION.x + SCALE * double(p[1]), POSITION.y - SCALE * double(p[0]), POSITION.z + SCALE * double(p[2])};
}

CModelCollisionMesh RandomMesh(std::mt19937& rng, uint32_t triangles, float z) {
    return MdlTestRandomMesh(rng, triangles, 10, z, 2, 4);
}

// The nearest hit of the ray on the placed mesh (MdlTestBruteRay).
double BruteRay(const CModelCollisionMesh& mesh, D3 o, D3 dir, double margin) {
    return MdlTestBruteRay(mesh, o, dir, margin, World);
}

class MdlCollisionModelTest : public MdlModelFixture {
protected:
    HModel Place(const std::vector<CModelCollisionMesh>& meshes) {
        CModelFile file;
        MdlBuildMinimal(&file);
        file.geom.collisionMeshes = meshes;
        CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"rock.mdl");
        CMdlSkeletonRecord* skel = MdlSkeletonRecordCreate(u"rock.mdl");
        geom->m_geom = file.geom;
        skel->m_skel = file.skel;
        HModel model = ModelCreateFromRecords(geom, skel, &POSITION, 0, nullptr);
        CModel* object = Of(model);
        object->m_forward = FORWARD;
        object->m_up = UP;
        object->m_scale = SCALE;
        return model;
    }
};

TEST_F(MdlCollisionModelTest, RaysAndHeightsMatchBruteForceOnThePlacedMeshes) {
    std::mt19937 rng(79);
    std::uniform_real_distribution<float> any(-1, 1);
    const std::vector<CModelCollisionMesh> meshes = {RandomMesh(rng, 30, -10), RandomMesh(rng, 30, 10)};
    HModel model = Place(meshes);
    uint32_t rays = 0, hits = 0, heights = 0;
    // The caller's world matrix, which the queries leave as it was.
    const GrVector3 shift = {1, 2, 3};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &shift);
    const GrMatrix world = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    for (int r = 0; r < 400; ++r) {
        const D3 o = {POSITION.x + 60 * any(rng), POSITION.y + 60 * any(rng), POSITION.z - 80};
        const D3 target = {POSITION.x + 20 * any(rng), POSITION.y + 20 * any(rng), POSITION.z + 20 * any(rng)};
        D3 dir = Sub(target, o);
        const double l = std::sqrt(Dot(dir, dir));
        dir = {dir.x / l, dir.y / l, dir.z / l};
        const double limit = 60 + 80 * (any(rng) + 1);
        // The first layer hit within the limit, unless a ray grazes an edge
        // on the way, where float and double may disagree.
        uint32_t expectLayer = 0;
        double expectDistance = 0;
        bool ambiguous = false;
        for (uint32_t m = 0; m < meshes.size() && !expectLayer; ++m) {
            const double sure = BruteRay(meshes[m], o, dir, 1e-4), maybe = BruteRay(meshes[m], o, dir, -1e-4);
            ambiguous = ambiguous || (sure < limit) != (maybe < limit) || std::fabs(sure - maybe) > 1e-3;
            if (sure < limit)
                expectLayer = m + 1, expectDistance = sure;
        }
        if (ambiguous)
            continue;
        ++rays;
        const GrVector3 origin = {float(o.x), float(o.y), float(o.z)}, direction = {float(dir.x), float(dir.y),
                                                                                    float(dir.z)};
        float distance = float(limit);
        uint32_t layer = 99;
        EXPECT_EQ(ModelIntersectCollision(model, &origin, &direction, 0, &distance, &layer), expectLayer != 0);
        ASSERT_EQ(layer, expectLayer) << r;
        if (expectLayer) {
            EXPECT_NEAR(distance, expectDistance, 2e-3 * expectDistance);
            ++hits;
        }

        // The height of layer 2 under the ray's start.
        const D3 probe = {o.x, o.y, -1e4}, down = {0, 0, 1};
        const double sure = BruteRay(meshes[1], probe, down, 1e-4), maybe = BruteRay(meshes[1], probe, down, -1e-4);
        if ((sure == INF) != (maybe == INF) || std::fabs(sure - maybe) > 1e-3)
            continue;
        float height = 0;
        const uint32_t found = ModelGetCollisionHeight(model, &origin, 2, 0, &height);
        EXPECT_EQ(found, sure != INF) << r;
        if (found && sure != INF) {
            EXPECT_NEAR(height, -1e4 + sure, 2e-2);
            ++heights;
        }
    }
    EXPECT_GT(rays, 300u);
    EXPECT_GT(hits, 50u);
    EXPECT_GT(heights, 20u);
    EXPECT_EQ(std::memcmp(GrTransformGetCurrent(GR_TRANSFORM_WORLD), &world, sizeof(world)), 0);
    HandleClose(model);
}

TEST_F(MdlCollisionModelTest, CollectGivesTheWorldCornersUnderAPointOnce) {
    // A square of side 10 around the model's origin, at model height 5.
    CModelCollisionMesh floor;
    MdlTestAddTriangle(&floor, {-5, -5, 5, 5, -5, 5, 5, 5, 5}, true);
    MdlTestAddTriangle(&floor, {-5, -5, 5, 5, 5, 5, -5, 5, 5}, true);
    HModel model = Place({floor});
    HGrGeoset collected = nullptr;
    uint32_t checksum = 0, changed = 9;
    const GrVector3 point = {POSITION.x + 1, POSITION.y + 1, 0};
    EXPECT_EQ(ModelCollectCollision(model, &point, 1, 0, &collected, &checksum, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    ASSERT_TRUE(collected);
    const CGrGeoData* data = IGrGeosetFromHandle(collected)->m_data;
    ASSERT_GE(data->m_index.size(), 3u);
    // Every corner is a corner of the placed square.
    for (size_t v = 0; v * 12 < data->m_vertex.size(); ++v) {
        float p[3];
        std::memcpy(p, data->m_vertex.data() + 12 * v, 12);
        EXPECT_FLOAT_EQ(std::fabs(p[0] - POSITION.x), 10) << v;
        EXPECT_FLOAT_EQ(std::fabs(p[1] - POSITION.y), 10) << v;
        EXPECT_FLOAT_EQ(p[2], POSITION.z + 10) << v;
    }
    const HGrGeoset first = collected;
    EXPECT_EQ(ModelCollectCollision(model, &point, 1, 0, &collected, &checksum, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(collected, first);

    // Beyond the square, nothing, every time.
    const GrVector3 away = {POSITION.x + 12, POSITION.y, 0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ModelCollectCollision(model, &away, 1, 0, &collected, &checksum, &changed), 1u);
        EXPECT_FALSE(collected);
        EXPECT_EQ(checksum, 0u);
    }
    // A layer the model lacks changes nothing.
    LogCapture log;
    checksum = 5;
    EXPECT_EQ(ModelCollectCollision(model, &point, 2, 0, &collected, &checksum, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(checksum, 5u);
    EXPECT_TRUE(log.Saw(u"has no collision layer 2"));
    float height = 0;
    EXPECT_EQ(ModelGetCollisionHeight(model, &point, 2, 0, &height), 0u);
    HandleClose(model);
}

}  // namespace
