// Particle clouds: emission, ageing, obstacles, tables, the particle cap,
// and a seeded run replayed against its recorded vertex stream.
#include "engine/gr/effects/grcloud.h"

#include "engine/gr/effects/grcloth_fixture.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/transform/grtransform.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const GrVector3 ZERO = {0, 0, 0};
const GrRangeF NONE = {0, 0};
const GrRangeF ONE = {1, 1};

// Resetting the transforms and seeding with 1 before each test keeps random speeds, lifetimes and
// rotations independent of the order tests run in. Clouds are made through Make, fed with AddPoint
// or by hand, then stepped with Update.
class GrCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        IGrTransformResetAll();
        GrRandSeed(1);
    }
    void TearDown() override {
        for (HGrCloud c : m_clouds)
            HandleClose(c);
        IGrTransformResetAll();
    }
    // The handle is recorded in m_clouds so that TearDown closes it, even when an ASSERT leaves
    // the test early. A test must therefore not close it itself.
    HGrCloud Make(GrRangeF lifetime = ONE, uint32_t flags = GR_CLOUD_QUAD_GEOMETRY, GrVector3 gravity = ZERO,
                  float scale = 1) {
        HGrCloud c = GrCloudCreate(0, scale, &ZERO, &gravity, 0, &lifetime, 0, nullptr, flags);
        m_clouds.push_back(c);
        return c;
    }
    // With no size and no speeds of its own, the emitter releases particles exactly on its path,
    // so tests can compare positions directly. The mass is fixed at 1, as a zero mass is refused.
    static uint32_t AddPoint(HGrCloud c, float period, uint32_t shape = GR_CLOUD_SHAPE_SPHERE,
                             GrVector3 velocity = ZERO) {
        return GrCloudAddEmitter(c, shape, period, &NONE, &velocity, &NONE, &NONE, &NONE, &ONE);
    }
    // The emitter takes its place from the current world transform, so this overwrites that
    // transform and leaves it changed until TearDown resets it.
    static void PlaceEmitter(HGrCloud c, uint32_t emitter, GrVector3 at) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrCloudSetEmitterTransform(c, emitter);
    }
    // Passes a single enable flag, so it suits clouds with at most one emitter; a cloud with more
    // needs an array, as in the replay test. The result is the number of particles alive after the
    // step.
    static uint32_t Update(HGrCloud c, float dt, uint32_t enabled = 1) {
        return GrCloudUpdate(c, dt, nullptr, 1, &enabled);
    }
    // Returns the cloud's own array rather than a copy, so a test can also push hand-made
    // particles into it.
    static std::vector<GrCloudParticle>& Particles(HGrCloud c) { return IGrCloudFromHandle(c)->m_particleArray; }

    std::vector<HGrCloud> m_clouds;
};

// The step of 0.01 is far below the period of 0.5, so a particle here shows that the first update
// does not wait for a full period.
TEST_F(GrCloudTest, TheFirstUpdateEmitsAtOnceWhereTheEmitterWasPlaced) {
    HGrCloud c = Make();
    const uint32_t e = AddPoint(c, 0.5f);
    PlaceEmitter(c, e, {3, 4, 5});
    EXPECT_EQ(Update(c, 0.01f), 1u);
    ASSERT_EQ(Particles(c).size(), 1u);
    const GrCloudParticle& p = Particles(c)[0];
    EXPECT_FLOAT_EQ(p.position.x, 3);
    EXPECT_FLOAT_EQ(p.position.y, 4);
    EXPECT_FLOAT_EQ(p.position.z, 5);
    EXPECT_NEAR(p.age, 0.01f, 1e-6f);   // made at the end of the step
    EXPECT_LT(p.rotation, 16u);
}

TEST_F(GrCloudTest, ALongPauseMakesOnlyWhatCouldStillBeAlive) {
    HGrCloud c = Make();   // lifetime 1
    AddPoint(c, 0.1f);
    Update(c, 0.01f);
    // At a period of 0.1 and a lifetime of 1, about ten particles can be alive at the end. The
    // bounds of 9 and 11 leave room for 0.1 not being exact in binary.
    Update(c, 100);
    // About L / period, not the thousand the pause covers.
    EXPECT_GE(Particles(c).size(), 9u);
    EXPECT_LE(Particles(c).size(), 11u);
}

// The first step with a length would emit at once, so an empty array after the zero step shows
// that emission was skipped although m_started was set.
TEST_F(GrCloudTest, AZeroStepCountsAndStartsButChangesNothing) {
    HGrCloud c = Make();
    AddPoint(c, 0.1f);
    IGrPerfReset();
    EXPECT_EQ(Update(c, 0), 0u);
    EXPECT_TRUE(Particles(c).empty());
    EXPECT_EQ(IGrCloudFromHandle(c)->m_started, 1);
    Update(c, 0.01f);
    Update(c, 0);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_EFFECTS, GR_PERIOD_CURRENT), 1u);
}

TEST_F(GrCloudTest, AParticleLivesWhileItsAgeDoesNotExceedItsLifetime) {
    HGrCloud c = Make({0.5f, 0.5f});
    AddPoint(c, 10);
    // Fields in order: position, velocity, acceleration, age 0.25, lifetime 0.5, rotation.
    // Quarters and halves are exact in binary, so 0.25 + 0.25 meets the lifetime exactly and the
    // equality case is really tested.
    Particles(c).push_back({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.25f, 0.5f, 0});
    EXPECT_EQ(Update(c, 0.25f, 0), 1u);    // age 0.5: equal survives
    EXPECT_EQ(Update(c, 0.01f, 0), 0u);    // above: gone
}

TEST_F(GrCloudTest, ADisabledEmitterKeepsItsTimerAndPath) {
    HGrCloud c = Make({5, 5});
    const uint32_t e = AddPoint(c, 1);
    PlaceEmitter(c, e, {0, 0, 0});
    Update(c, 0.5f);   // one particle; timer 0.5
    PlaceEmitter(c, e, {4, 0, 0});
    // Two disabled seconds would cover the period of 1 twice over; neither may emit or move the
    // timer from 0.5.
    Update(c, 1, 0);
    Update(c, 1, 0);
    EXPECT_EQ(Particles(c).size(), 1u);
    EXPECT_FLOAT_EQ(IGrCloudFromHandle(c)->m_emitters[0].timer, 0.5f);
    // Enabled again, its path spans from where it last emitted.
    Update(c, 0.5f);
    ASSERT_EQ(Particles(c).size(), 2u);
    EXPECT_FLOAT_EQ(Particles(c)[1].position.x, 4);
}

// Covers both sources of a mesh emitter in turn: its path while it has no model, then the vertices
// of the geoset its submodel draws. It also follows the model's reference from the emitter taking
// it to the stop giving it back.
TEST_F(GrCloudTest, AMeshEmitterWithoutAGeosetEmitsFromItsPath) {
    HGrCloud c = Make({5, 5});
    const GrRangeF size = {1, 2};
    const uint32_t e = GrCloudAddEmitter(c, GR_CLOUD_SHAPE_MESH, 1, &size, &ZERO, &NONE, &NONE, &NONE, &ONE);
    PlaceEmitter(c, e, {7, 0, 0});
    Update(c, 0.01f);
    ASSERT_EQ(Particles(c).size(), 1u);
    // Exactly 7 although the size range is 1 to 2: without a mesh the size does not displace the
    // start.
    EXPECT_FLOAT_EQ(Particles(c)[0].position.x, 7);

    // With a model whose submodel draws a geoset, particles start on its
    // vertices (pushed out along their normals by the size).
    GrTestModel model;
    // One vertex: position (0, 0, 10), then normal (0, 0, 1). With a single vertex there is just
    // one place a particle can start from.
    const float vertices[6] = {0, 0, 10, 0, 0, 1};
    HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 0, nullptr, 0);
    model.object->m_geometry[0] = IGrGeosetFromHandle(geoset);
    const uint32_t submodel = 0;
    GrCloudSetEmitterModel(c, e, model.handle, 1, &submodel);
    // One reference belongs to the fixture and one to the emitter.
    EXPECT_EQ(model.object->RefCount(), 2u);
    Update(c, 1);
    ASSERT_EQ(Particles(c).size(), 2u);
    const GrVector3 p = Particles(c)[1].position;
    // The distance is taken from the vertex itself, not from the emitter's place at x = 7, and
    // should fall within the size range of 1 to 2.
    const float away = std::sqrt(p.x * p.x + p.y * p.y + (p.z - 10) * (p.z - 10));
    EXPECT_GE(p.z, 10);   // on the normal's side
    EXPECT_GE(away, 1 - 0.05f);
    EXPECT_LE(away, 2 + 0.05f);
    // Stopping reports how long the last particle still has to live, which is the larger of the
    // two remaining lifetimes. It also removes the emitters, hence the model's count falling back
    // to 1 below.
    EXPECT_EQ(GrCloudStop(c), std::max(Particles(c)[0].lifetime - Particles(c)[0].age,
                                       Particles(c)[1].lifetime - Particles(c)[1].age));
    EXPECT_TRUE(IGrCloudFromHandle(c)->m_emitters.empty());
    EXPECT_EQ(model.object->RefCount(), 1u);
    HandleClose(geoset);
}

TEST_F(GrCloudTest, ColourAndScaleTablesSampleTheKeysSixtyTimesASecond) {
    // 0.1 s at 60 entries a second gives 6 intervals and so 7 entries, with one at each end.
    HGrCloud c = Make({0.05f, 0.1f});   // L = 0.1: n = 7, rate 60
    CGrCloud* cloud = IGrCloudFromHandle(c);
    const float one[1] = {0};
    const uint32_t red[1] = {0xFFFF0000};
    GrCloudSetColorRamp(c, 1, one, red);
    EXPECT_EQ(cloud->m_colorTable, std::vector<uint32_t>{0xFFFF0000});
    // A rate of 0 maps each age to entry 0, which is all that a table of one colour needs.
    EXPECT_EQ(cloud->m_tableRate, 0);
    const float times[2] = {0, 0.1f};
    const float scales[2] = {1, 4};
    GrCloudSetScaleRamp(c, 2, times, scales);
    // The single colour is repeated to the length of the scale table, because drawing looks both
    // tables up with one index.
    EXPECT_EQ(cloud->m_colorTable, std::vector<uint32_t>(7, 0xFFFF0000));
    ASSERT_EQ(cloud->m_scaleTable.size(), 7u);
    EXPECT_FLOAT_EQ(cloud->m_tableRate, 60);
    EXPECT_EQ(cloud->m_scaleTable[0], 1);
    // Entry 3 stands for 3 / 60 = 0.05 s, halfway between the keys: 1 + 0.5 * (4 - 1) = 2.5.
    EXPECT_NEAR(cloud->m_scaleTable[3], 2.5f, 1e-5f);
    EXPECT_NEAR(cloud->m_scaleTable[6], 4, 1e-5f);
    EXPECT_EQ(cloud->m_particleSize, 4);
    const uint32_t colors[2] = {0x00000000, 0xFF804020};
    GrCloudSetColorRamp(c, 2, times, colors);
    EXPECT_EQ(cloud->m_colorTable[0], 0u);
    EXPECT_EQ(cloud->m_colorTable[3], 0x7F402010u);   // each byte halfway, truncated
    EXPECT_EQ(cloud->m_colorTable[6], 0xFF804020u);

    // 20 s at 60 a second would need 1201 entries, so the limit of 256 decides the size.
    HGrCloud longLived = Make({10, 20});   // 60 per second, at most 256
    GrCloudSetColorRamp(longLived, 2, times, colors);
    EXPECT_EQ(IGrCloudFromHandle(longLived)->m_colorTable.size(), 256u);
}

TEST_F(GrCloudTest, ObstaclesStopSlideBounceAndKill) {
    // A particle falling from z = 1 at 10 units per second meets z = 0.5
    // halfway through a step of 0.1 s; a bounce spends the other half going
    // back up, a slide whose velocity does not leave the plane keeps it.
    const float plane[4] = {0, 0, 1, -0.5f};
    // z and vz go unread when alive is 0, since no particle is left to look at.
    struct Case {
        uint32_t type;
        uint32_t alive;
        float z;    // after the step
        float vz;
    };
    // The fall covers 10 * 0.1 = 1 unit. Stop rests on the plane at 0.5, bounce goes 0.5 down and
    // 0.5 back up to 1, and slide ends at 1 - 1 = 0 with its speed unchanged.
    for (const Case& k : {Case{GR_CLOUD_OBSTACLE_STOP, 1, 0.5f, 0}, Case{GR_CLOUD_OBSTACLE_KILL, 0, 0, 0},
                          Case{GR_CLOUD_OBSTACLE_BOUNCE, 1, 1, 10}, Case{GR_CLOUD_OBSTACLE_SLIDE, 1, 0, -10}}) {
        HGrCloud c = Make({10, 10});
        const float loss = 0;
        GrCloudSetObstacles(c, 1, plane, &k.type, &loss);
        // Placed by hand with no emitter in the cloud, so the single particle's fate depends on
        // the obstacle alone. No force or gravity is set, so its speed stays at 10 until the
        // plane.
        Particles(c).push_back({{0, 0, 1}, {0, 0, -10}, {0, 0, 0}, 0, 10, 0});
        Update(c, 0.1f, 0);
        ASSERT_EQ(Particles(c).size(), k.alive) << k.type;
        if (!k.alive)
            continue;
        const GrCloudParticle& p = Particles(c)[0];
        EXPECT_NEAR(p.position.z, k.z, 1e-5f) << k.type;
        EXPECT_NEAR(p.velocity.z, k.vz, 1e-5f) << k.type;
        EXPECT_EQ(p.acceleration.z, 0) << k.type;
    }
}

TEST_F(GrCloudTest, EmissionStopsAtTheParticleCap) {
    HGrCloud c = Make({100, 100});
    // Three seconds at this period ask for 30,000 particles and none dies within its 100 s, so the
    // cap alone ends the growth.
    AddPoint(c, 1e-4f);
    for (int i = 0; i < 3; ++i)
        Update(c, 1);   // 10,000 a second
    EXPECT_EQ(Particles(c).size(), GR_CLOUD_MAX_PARTICLES);
    EXPECT_EQ(IGrCloudFromHandle(c)->GetIndexCount(), 6 * GR_CLOUD_MAX_PARTICLES);
    // A 16-bit index reaches vertex 65535. At four vertices a quad, the cap may not exceed 16,384
    // particles.
    EXPECT_LE(IGrCloudFromHandle(c)->GetVertexCount(), 65536u);

    // A period lost in the timer's rounding neither hangs nor floods.
    HGrCloud tiny = Make({10, 10});
    // Floats near 5 are about 4.8e-7 apart, so taking 1e-9 from such a timer leaves it unchanged;
    // a loop waiting for it to run down would not end.
    AddPoint(tiny, 1e-9f);
    Update(tiny, 5);
    EXPECT_LE(Particles(tiny).size(), GR_CLOUD_MAX_PARTICLES);
}

TEST_F(GrCloudTest, SettingsFromDamagedModelsAreRefused) {
    // The first range has its minimum above its maximum. The second is well formed but useless as
    // a lifetime or a mass.
    const GrRangeF reversed = {2, 1}, zero = {0, 0};
    EXPECT_EQ(GrCloudCreate(0, 1, &ZERO, &ZERO, 0, &reversed, 0, nullptr, 0), nullptr);
    EXPECT_EQ(GrCloudCreate(0, 1, &ZERO, &ZERO, 0, &zero, 0, nullptr, 0), nullptr);
    HGrCloud c = Make();
    // Each call from here spoils one argument: a zero period, an unknown shape, a reversed size,
    // then a zero mass. An index of uint32_t(-1) reports the refusal.
    EXPECT_EQ(GrCloudAddEmitter(c, GR_CLOUD_SHAPE_RING, 0, &NONE, &ZERO, &NONE, &NONE, &NONE, &ONE), uint32_t(-1));
    EXPECT_EQ(GrCloudAddEmitter(c, 9, 1, &NONE, &ZERO, &NONE, &NONE, &NONE, &ONE), uint32_t(-1));
    EXPECT_EQ(GrCloudAddEmitter(c, GR_CLOUD_SHAPE_RING, 1, &reversed, &ZERO, &NONE, &NONE, &NONE, &ONE),
              uint32_t(-1));
    EXPECT_EQ(GrCloudAddEmitter(c, GR_CLOUD_SHAPE_RING, 1, &NONE, &ZERO, &NONE, &NONE, &NONE, &zero), uint32_t(-1));
    GrCloudSetFlipbook(c, 0, 4, 0, 4, 1);
    // The grid is valid here, but a table of eight floats for each of that many frames would be
    // enormous. Both calls must leave the cloud without a flipbook.
    GrCloudSetFlipbook(c, 4, 4, 0, 0x7FFFFFFF, 1);
    EXPECT_EQ(IGrCloudFromHandle(c)->m_flipbook, nullptr);
    const float plane[8] = {0, 0, 1, 0, 0, 0, 1, 0};
    // Type 7 is unknown, so the first plane is dropped while the second is kept: one bad entry
    // does not discard the rest.
    const uint32_t types[2] = {7, GR_CLOUD_OBSTACLE_KILL};
    const float losses[2] = {0, 0};
    GrCloudSetObstacles(c, 2, plane, types, losses);
    EXPECT_EQ(IGrCloudFromHandle(c)->m_obstacles.size(), 1u);
    // All the emitters above were refused, so the cloud has none and no index is valid.
    GrCloudSetEmitterTransform(c, 5);   // out of range: nothing
}

// A seeded cloud with every kind of emitter, replayed against the vertex
// stream it wrote when this was recorded.
TEST_F(GrCloudTest, ASeededCloudReplaysItsVertexStream) {
    // Replaces the seed from SetUp. The figures below depend on each random draw and its order, so
    // adding, removing or reordering a draw in the simulation changes them.
    GrRandSeed(61);
    const GrVector3 gravity = {0, 0, -9.8f};
    HGrCloud c = Make({0.5f, 1.5f}, GR_CLOUD_QUAD_GEOMETRY, gravity, 0.25f);
    const GrRangeF size = {0.5f, 1}, speed = {0, 2}, mass = {1, 3};
    const GrVector3 up = {0, 0, 1};
    // Emitters are added in shape order, so an emitter's index equals its shape and the loop below
    // can place it at x = e.
    for (uint32_t shape = 0; shape < GR_CLOUD_SHAPES; ++shape) {
        const uint32_t e = GrCloudAddEmitter(c, shape, 0.05f, &size, &up, &ONE, &speed, &speed, &mass);
        PlaceEmitter(c, e, {float(shape), 0, 0});
    }
    const float times[3] = {0, 0.5f, 1.5f};
    const uint32_t colors[3] = {0xFFFFFFFF, 0x80FF8000, 0x00000000};
    GrCloudSetColorRamp(c, 3, times, colors);
    const uint32_t enabled[5] = {1, 1, 1, 1, 1};
    // Twenty steps of 1/30 s make about 0.67 s, longer than the shortest lifetime of 0.5, so
    // deaths can occur as well as births. Moving each emitter 0.1 in y per frame makes particles
    // start along a path.
    for (int frame = 0; frame < 20; ++frame) {
        for (uint32_t e = 0; e < GR_CLOUD_SHAPES; ++e)
            PlaceEmitter(c, e, {float(e), 0.1f * float(frame), 0});
        GrCloudUpdate(c, 1 / 30.0f, nullptr, 5, enabled);
    }
    CGrCloud* cloud = IGrCloudFromHandle(c);
    const uint32_t count = uint32_t(cloud->m_particleArray.size());
    std::vector<CloudVertex> vertices(4 * count);
    std::vector<uint16_t> indices(6 * count);
    GrMatrix world, view;
    GrMatrixIdentity(&world);
    GrMatrixIdentity(&view);
    float device[16];
    GrMatrixToDeviceAffine(device, &view);
    uint32_t transformed = 0;
    // Draw flags of 0 leave out the blending sort, so the vertices follow the order of the
    // simulation's array.
    cloud->OutputVertices(4 * count, vertices.data(), CloudVertex::Fvf, 6 * count, indices.data(), &world, device,
                          &transformed, 0);
    EXPECT_EQ(transformed, 1u);
    // Doubles keep the summing itself from adding float rounding to the result, and the colour
    // total needs more than 32 bits.
    double sum[3] = {};
    uint64_t colorSum = 0;
    for (const CloudVertex& v : vertices) {
        sum[0] += v.x, sum[1] += v.y, sum[2] += v.z;
        colorSum += v.color;
    }
    // Recorded; sines and cosines of the ring emitter allow a tolerance.
    EXPECT_EQ(count, 70u);
    EXPECT_NEAR(sum[0], 603.503509, 1e-3);
    EXPECT_NEAR(sum[1], 634.610774, 1e-3);
    EXPECT_NEAR(sum[2], -117.677519, 1e-3);
    // Colours are whole numbers, so their total is compared exactly, unlike the positions.
    EXPECT_EQ(colorSum, 807857516140u);
    EXPECT_NEAR(vertices[0].x, 3.627825f, 1e-5f);
    EXPECT_NEAR(vertices[0].y, 0.06148162f, 1e-5f);
    EXPECT_NEAR(vertices[0].z, -1.828047f, 1e-5f);
    EXPECT_EQ(vertices[0].color, 0x6ad46a00u);
    EXPECT_EQ(vertices[0].u, 0);
    EXPECT_EQ(vertices[0].v, 0);
    // The second quad's indices start at entry 6 and refer to its first vertex, number 4.
    EXPECT_EQ(indices[6], 4);
}

}  // namespace
