// Cloth: the fixed step's timing, relaxation, colliders, restarts and scale,
// levels of detail, output, and the refusal of data that does not fit.
#include "engine/gr/effects/grcloth.h"

#include "engine/gr/effects/grcloth_fixture.h"
#include "engine/gr/models/grvertexop.h"
#include "testing/zv_test.h"

#include <cmath>
#include <vector>

namespace {

// Drives cloth through its public calls, then reads the CGrCloth behind the handle to check
// particles, normals, stamp and accumulator. Make builds a cloth whose leading vertices are locked
// to palette entry 0, Translate moves that entry, and Step calls GrClothSimulate with a dt of one
// whole step unless told otherwise. A new cloth's first step places it under its anchor and leaves
// it without speed, so several tests spend one Step before the move or acceleration they measure.
// Expected numbers follow the step's own arithmetic, with tolerances where it uses fast estimates.
constexpr float FREE = 0;
const GrVector3 NO_ACCEL = {0, 0, 0};

class GrClothTest : public ::testing::Test {
protected:
    void SetUp() override { GrVertexOpRegisterAll(); }
    void TearDown() override {
        for (HGrCloth c : m_cloths)
            HandleClose(c);
        // The switch belongs to no single cloth: left off, it would make GrClothSimulate return
        // early in the next test too.
        GrClothEnable(1);
    }

    // Vertices as (x, y, z) with one texture pair (u = the index); the first
    // lockedCount are locked to group 0.
    HGrCloth Make(std::vector<GrVector3> positions, std::vector<uint16_t> indices, uint32_t lockedCount,
                  uint32_t flags = 0) {
        std::vector<float> v;
        for (size_t i = 0; i < positions.size(); ++i)
            v.insert(v.end(), {positions[i].x, positions[i].y, positions[i].z, float(i), FREE});
        // With soft lock the free vertices are skinned as well, so there is a group for each
        // vertex; otherwise only the locked ones have one.
        const uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? uint32_t(positions.size()) : lockedCount;
        std::vector<uint32_t> groups(groupEntries, 0);
        HGrCloth c = GrClothCreate(1, uint32_t(positions.size()), v.data(), uint32_t(indices.size()),
                                   indices.data(), lockedCount, groups.data(), 1, nullptr, 1, nullptr, flags);
        if (c)
            m_cloths.push_back(c);
        return c;
    }
    // With the default dt the accumulator goes 0 - GR_CLOTH_STEP + GR_CLOTH_STEP = 0, so each call
    // takes exactly one step. The mass of 1 leaves the anchor's impulse undivided.
    void Step(HGrCloth c, uint32_t iterations = 1, GrVector3 accel = NO_ACCEL, float dt = GR_CLOTH_STEP) {
        GrClothSimulate(c, dt, iterations, m_model.handle, 0, &accel, 1);
    }
    // Returns a reference into the cloth's own level, so a test can write particles through it,
    // and a reference kept across Step shows the new positions.
    static GrClothParticles& Level(HGrCloth c, uint32_t level = 0) { return IGrClothFromHandle(c)->m_cps[level]; }
    // Writes only the translation column of palette entry 0; the cloth sees it at the next step
    // that runs.
    void Translate(float x, float y, float z) {
        GrMatrix& m = m_model.object->m_palette[0];
        m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
    }

    GrTestModel m_model;
    // Handles that TearDown closes; a cloth made without Make has to be added by hand.
    std::vector<HGrCloth> m_cloths;
};

// A call takes dt off the accumulator, steps when nothing is left and then adds 1/30. From 0, two
// calls of 0.02 step and leave 0.0133 and 0.0267; the third leaves 0.0067 and waits; 0.5 is many
// steps long, yet gives one step and an accumulator held at 0.
TEST_F(GrClothTest, StepsAtMostOncePerThirtiethOfASecond) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}}, {}, 1);
    CGrCloth* cloth = IGrClothFromHandle(c);
    // (stamp before the call, dt, whether it steps, accumulator after)
    struct Case {
        uint32_t stamp;
        float dt;
        bool steps;
        float accumulator;
    };
    // Keeps the order of operations of GrClothSimulate, so that the rounding agrees.
    const float a1 = (0 - 0.02f) + GR_CLOTH_STEP;
    const float a2 = (a1 - 0.02f) + GR_CLOTH_STEP;
    const float a3 = a2 - 0.02f;
    const Case cases[] = {{1, 0.02f, true, a1}, {2, 0.02f, true, a2}, {3, 0.02f, false, a3}, {4, 0.5f, true, 0}};
    uint32_t lastStamp = 0;
    for (const Case& k : cases) {
        m_model.object->m_stamp = k.stamp;
        Step(c, 1, NO_ACCEL, k.dt);
        // The stamp is taken only by a step that runs: after the call with stamp 3 it is still 2.
        if (k.steps)
            lastStamp = k.stamp;
        EXPECT_EQ(cloth->GetModelStamp(), lastStamp) << k.stamp;
        EXPECT_FLOAT_EQ(cloth->m_accumulator, k.accumulator) << k.stamp;
    }
    EXPECT_NEAR(a1, 0.0133333f, 1e-6f);
    EXPECT_NEAR(a2, 0.0266667f, 1e-6f);
}

// The free pair starts 2 apart. For a rest length of 1 the estimated length is (1 + 4) / 2 = 2.5,
// the factor is (2.5 - 1) * 0.4 * 0.5 = 0.3, and each end moves about 0.3 * 2 = 0.6 inwards. A
// rest length of 3 moves each about 0.38 outwards, and 2 gives an estimate of 2 and no correction.
TEST_F(GrClothTest, ConstraintsPullStretchedEndsTogetherAndPushCompressedApart) {
    struct Case {
        float rest;
        int direction;   // +1 together, -1 apart, 0 about still
    };
    for (const Case& k : {Case{1, 1}, Case{3, -1}, Case{2, 0}}) {
        // The locked vertex stands off at x = 100 and is in no constraint, so it has no influence
        // on the pair.
        HGrCloth c = Make({{100, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {}, 1);
        const uint16_t pair[2] = {1, 2};
        EXPECT_EQ(GrClothSetConstraints(c, 0, 1, pair, &k.rest), 1u);
        Step(c);
        const GrClothParticles& ps = Level(c);
        // Both are signed so that a positive value means towards the other end.
        const float moved1 = ps.curr[1].x, moved2 = 2 - ps.curr[2].x;
        EXPECT_NEAR(moved1, moved2, 1e-6f) << k.rest;   // both ends by the same amount
        if (k.direction)
            EXPECT_GT(moved1 * float(k.direction), 0.1f) << k.rest;
        else
            EXPECT_LT(std::abs(moved1), 0.01f) << k.rest;   // only the estimate's error
        EXPECT_EQ(ps.curr[1].y, 0);
    }
}

TEST_F(GrClothTest, SpherePushesAParticleTowardsItsSurface) {
    HGrCloth c = Make({{10, 0, 0}, {1, 0, 0}}, {}, 1);
    const GrVector3 centre = {0, 0, 0}, axis = {0, 0, 1};
    EXPECT_EQ(GrClothAddCollider(c, GR_CLOTH_COLLIDE_SPHERE, 0, &centre, &axis, 2), 1u);
    Step(c);
    // One pass only approaches the surface: 2 / (5/4 + 1e-8).
    EXPECT_FLOAT_EQ(Level(c).curr[1].x, 1.6f);
    EXPECT_EQ(Level(c).curr[1].y, 0);
}

TEST_F(GrClothTest, PlaneAndCylinderPushParticlesOut) {
    HGrCloth c = Make({{10, 0, 0}, {0, 0, -1}, {0.5f, 0, 3}}, {}, 1);
    const GrVector3 origin = {0, 0, 0}, up = {0, 0, 2};   // not unit: normalised on the way
    // Particle 1 lies 1 below the plane and is moved up by 1. That puts it on the cylinder's axis,
    // where the sideways offset is zero and there is nothing to push.
    GrClothAddCollider(c, GR_CLOTH_COLLIDE_PLANE, 0, &origin, &up, 0);
    // Particle 2 is 0.5 from the axis of a cylinder of radius 1: the divisor is (0.25 + 1) / 2 =
    // 0.625, so x becomes about 0.5 / 0.625 = 0.8, inside the limits below.
    GrClothAddCollider(c, GR_CLOTH_COLLIDE_CYLINDER, 0, &origin, &up, 1);
    Step(c);
    const GrClothParticles& ps = Level(c);
    EXPECT_NEAR(ps.curr[1].z, 0, 0.02f);     // lifted onto the plane
    EXPECT_GT(ps.curr[2].x, 0.7f);           // pushed away from the axis
    EXPECT_LT(ps.curr[2].x, 1.0f);
    EXPECT_NEAR(ps.curr[2].z, 3, 0.05f);    // the axis is only about unit length
}

// Pinning happens at the end of each relaxation pass, so a step with no pass leaves locked
// particles where the integration put them. The anchor's move of 1 gives an acceleration of -30,
// which over one step shifts x by -30 / 900, about -0.033, instead of to 1.
TEST_F(GrClothTest, WithoutIterationsTheLockedParticlesAreNotPinned) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}}, {}, 1);
    Step(c);
    Translate(1, 0, 0);
    Step(c, 0);
    EXPECT_LT(Level(c).curr[0].x, 0.5f);   // integrated only (with the anchor's inertia)
    Step(c, 1);
    EXPECT_FLOAT_EQ(Level(c).curr[0].x, 1);   // pinned to its bone again
}

// A squared anchor move above 1600 shifts the particles as a body instead of giving an impulse.
// The later move from 50 to 51 is below the limit, so the free particle is pushed back by about
// 0.033.
TEST_F(GrClothTest, AnAnchorJumpMovesTheClothRigidlyAndLeavesItAtRest) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, 1);
    Step(c);
    // A copy, because the next step overwrites the vector that Level refers to.
    const std::vector<GrVector3> before = Level(c).curr;
    Translate(50, 0, 0);   // 2500 > 1600
    Step(c);
    const GrClothParticles& ps = Level(c);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(ps.curr[i].x, before[i].x + 50) << i;
        EXPECT_FLOAT_EQ(ps.curr[i].y, before[i].y) << i;
        // Equal previous and current positions mean no speed to carry into the next step.
        EXPECT_EQ(ps.prev[i].x, ps.curr[i].x) << i;
    }
    // An ordinary move of the same anchor does give an impulse.
    Translate(51, 0, 0);
    Step(c);
    EXPECT_LT(ps.curr[1].x, before[1].x + 50);
}

// The rest lengths are multiplied on both levels although only level 0 is simulated, so a later
// switch finds level 1 at the right scale. Distances and rest lengths double together, which
// leaves the relaxation next to nothing to correct.
TEST_F(GrClothTest, AnAnchorScaledByTwoDoublesTheRestLengthsOfBothLevels) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 1);
    const uint16_t pairs[4] = {0, 1, 1, 2};
    const float rest[2] = {1, 1};
    GrClothSetConstraints(c, 0, 2, pairs, rest);
    GrClothSetConstraints(c, 1, 1, pairs, rest);
    // Level 1 keeps two of the three vertices; the three weights and sources tell how to rebuild
    // the dropped one, here wholly from vertex 1.
    ASSERT_EQ(GrClothAddLod(c, 2, 0, nullptr, std::vector<float>{1, 0, 0}.data(),
                            std::vector<uint16_t>{1, 0, 0}.data()),
              1u);
    GrMatrix& m = m_model.object->m_palette[0];
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 2;
    m.flags = GR_MATRIX_SCALE;
    Step(c);
    // The scale is the fast square root's, about 2.
    const float s = GrMatrixGetMaxScale(&m);
    EXPECT_NEAR(s, 2, 0.01f);
    // Exact equality holds because each length was 1 and is multiplied by the scale once: the
    // later check for a changed scale finds no difference.
    for (uint32_t level : {0u, 1u})
        for (const GrClothConstraint& k : Level(c, level).constraints)
            EXPECT_EQ(k.restLength, s) << level;
    EXPECT_NEAR(Level(c).curr[2].x, 4, 0.01f);   // placed under the anchor
}

// The back side has its own vertices after the 10 front ones and its triangles after the 12 front
// indices. Triangle 0, 1, 2 comes back as 12, 11, 10: shifted by 10 and wound the other way.
TEST_F(GrClothTest, DoubleSidedClothAddsReversedBackTriangles) {
    std::vector<GrVector3> p(10, GrVector3{0, 0, 0});
    const std::vector<uint16_t> tris = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    HGrCloth c = Make(p, tris, 1, GR_CLOTH_DOUBLE_SIDED);
    CGrCloth* cloth = IGrClothFromHandle(c);
    const std::vector<uint16_t>& ib = cloth->m_ib[0];
    ASSERT_EQ(ib.size(), 24u);
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(ib[12 + 3 * t + k], tris[3 * t + 2 - k] + 10);
    EXPECT_EQ(cloth->GetVertexCount(), 20u);
    EXPECT_EQ(cloth->GetIndexCount(), 24u);
}

// While cloth is off a step returns before it reads the stamp or moves a particle, so the stamp
// stays 5 and z stays 0. The same call after switching on takes stamp 6 and drops the free
// particle by 980 / 900, about 1.09.
TEST_F(GrClothTest, DisabledClothDrawsNothingAndKeepsItsState) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1);
    CGrCloth* cloth = IGrClothFromHandle(c);
    m_model.object->m_stamp = 5;
    Step(c);
    GrClothEnable(0);
    EXPECT_EQ(cloth->GetVertexCount(), 0u);
    EXPECT_EQ(cloth->GetIndexCount(), 0u);
    m_model.object->m_stamp = 6;
    Step(c, 1, {0, 0, -980});
    EXPECT_EQ(cloth->GetModelStamp(), 5u);
    EXPECT_EQ(Level(c).curr[1].z, 0);
    GrClothEnable(1);
    EXPECT_EQ(cloth->GetVertexCount(), 3u);
    Step(c, 1, {0, 0, -980});
    EXPECT_EQ(cloth->GetModelStamp(), 6u);
    EXPECT_LT(Level(c).curr[1].z, 0);
}

// Level 1 keeps vertices 0 to 2 and drops vertex 3, which is rebuilt on the way back as half of
// vertex 1 plus half of vertex 2: (4, 0, 0) and (0, 4, 0) give (2, 2, 0).
TEST_F(GrClothTest, LevelsSwitchAndRebuildDroppedVerticesFromWeights) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {0, 1, 2, 1, 3, 2}, 1);
    CGrCloth* cloth = IGrClothFromHandle(c);
    GrClothSetLod(c, 5);   // one level: nothing to do
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    const float weights[3] = {0.5f, 0.5f, 0};
    const uint16_t sources[3] = {1, 2, 0};
    ASSERT_EQ(GrClothAddLod(c, 3, 3, std::vector<uint16_t>{0, 1, 2}.data(), weights, sources), 1u);
    GrClothSetLod(c, 5);   // clamped to level 1
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    EXPECT_EQ(cloth->GetVertexCount(), 3u);
    // The normals are sized to the current level, whose indices address them in the next step.
    EXPECT_EQ(cloth->m_normals.size(), 3u);
    Level(c, 1).curr[1] = {4, 0, 0};
    Level(c, 1).curr[2] = {0, 4, 0};
    GrClothSetLod(c, 0);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    EXPECT_EQ(Level(c).curr[1].x, 4);
    const GrVector3 rebuilt = Level(c).curr[3];
    EXPECT_EQ(rebuilt.x, 2);
    EXPECT_EQ(rebuilt.y, 2);
    EXPECT_EQ(rebuilt.z, 0);
    // The test never changed the previous positions of level 1, so the 2 here shows that the
    // previous position is set from the rebuilt current one and the vertex starts without speed
    // along x.
    EXPECT_EQ(Level(c).prev[3].x, 2);
    // At zero the next call steps at once, however short its dt.
    EXPECT_EQ(cloth->m_accumulator, 0);
}

// Output of a 1-set cloth: position, normal, u, v per vertex.
struct OutVertex {
    GrVector3 p, n;
    float u, v;
};

// The accumulator is the time left until the next step: a full GR_CLOTH_STEP shows the previous
// positions and zero shows the current ones. The acceleration of -900 moves the free vertices by
// 900 / 900 = 1, so the two differ clearly.
TEST_F(GrClothTest, OutputInterpolatesFromThePreviousStepToTheCurrentOne) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1);
    CGrCloth* cloth = IGrClothFromHandle(c);
    Step(c);
    Step(c, 1, {0, 0, -900});
    const GrClothParticles& ps = Level(c);
    ASSERT_NE(ps.prev[1].z, ps.curr[1].z);
    OutVertex out[3];
    uint16_t index[3];
    uint32_t transformed = 0;
    const GrMatrix* palette = m_model.object->m_palette.data();
    for (float accumulator : {GR_CLOTH_STEP, 0.0f}) {
        cloth->m_accumulator = accumulator;
        cloth->OutputVertices(3, out, cloth->GetFvf(), 3, index, palette, nullptr, &transformed, 0);
        EXPECT_EQ(transformed, 1u);
        const GrVector3& expected = accumulator == 0 ? ps.curr[1] : ps.prev[1];
        EXPECT_FLOAT_EQ(out[1].p.z, expected.z) << accumulator;
        EXPECT_EQ(out[1].u, 1);
        EXPECT_EQ(index[2], 2);
    }
    EXPECT_EQ(out[0].p.x, 0);   // the locked vertex is skinned from its rest position
    // The free corners have dropped to z = -1, so the edges are (1, 0, -1) and (0, 1, -1) and
    // their cross product is (1, 1, 1), still with a positive z.
    EXPECT_GT(out[0].n.z, 0);   // counter-clockwise in x-y faces +z
    EXPECT_EQ(cloth->GetFvf(), 0x105u);
    // The caller's vertex format has to be the cloth's own; another one stops at the assertion.
    EXPECT_ASSERT(cloth->OutputVertices(3, out, 0x305, 3, index, palette, nullptr, &transformed, 0),
                  "vertexFvf == m_fvf");
}

// Both free vertices fall by 1 in the second step. Weight 1 hides this and shows vertex 1 at its
// skinned place, z = 0, while weight 0 shows vertex 2 where the simulation has it.
TEST_F(GrClothTest, SoftLockWeightOneFollowsTheSkeletonAndZeroSimulates) {
    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 1, GR_CLOTH_SOFT_LOCK);
    CGrCloth* cloth = IGrClothFromHandle(c);
    const float weights[2] = {1, 0};
    ASSERT_EQ(GrClothSetSoftLock(c, 2, weights), 1u);
    EXPECT_EQ(GrClothSetSoftLock(c, 3, weights), 0u);   // one per unlocked vertex
    Step(c);
    Step(c, 1, {0, 0, -900});
    OutVertex out[3];
    uint32_t transformed;
    cloth->m_accumulator = 0;
    cloth->OutputVertices(3, out, cloth->GetFvf(), 0, nullptr, m_model.object->m_palette.data(), nullptr,
                          &transformed, 0);
    EXPECT_EQ(out[1].p.z, 0);
    EXPECT_EQ(out[1].p.x, 1);
    EXPECT_LT(out[2].p.z, 0);

    // Made for soft lock but never given weights: every free vertex simulates.
    HGrCloth bare = Make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 1, GR_CLOTH_SOFT_LOCK);
    Step(bare);
    Step(bare, 1, {0, 0, -900});
    CGrCloth* b = IGrClothFromHandle(bare);
    b->m_accumulator = 0;
    b->OutputVertices(3, out, b->GetFvf(), 0, nullptr, m_model.object->m_palette.data(), nullptr, &transformed, 0);
    EXPECT_LT(out[1].p.z, 0);
}

TEST_F(GrClothTest, DataThatDoesNotFitIsRefused) {
    // A vertex takes three position floats and two for each texture set: 5 for one set, 11 for
    // four.
    const float v[3 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float v4[3 * 11] = {};
    const uint16_t tri[3] = {0, 1, 2}, badTri[3] = {0, 1, 3};
    const uint32_t groups[3] = {0, 0, 0}, badGroups[1] = {1};
    struct Case {
        const char* what;
        uint32_t sets;
        const float* vertices;
        uint32_t indexCount;
        const uint16_t* indices;
        uint32_t locked;
        const uint32_t* groups;
        uint32_t flags;
    };
    const Case cases[] = {
        {"no texture set", 0, v, 3, tri, 1, groups, 0},
        {"five texture sets", 5, v4, 3, tri, 1, groups, 0},
        {"index beyond the vertices", 1, v, 3, badTri, 1, groups, 0},
        {"not whole triangles", 1, v, 2, tri, 1, groups, 0},
        {"more locked than vertices", 1, v, 3, tri, 4, groups, 0},
        {"no vertex group for the anchor", 1, v, 3, tri, 0, groups, 0},
        {"group beyond the palette", 1, v, 3, tri, 1, badGroups, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GrClothCreate(k.sets, 3, k.vertices, k.indexCount, k.indices, k.locked, k.groups, 1, nullptr, 1,
                                nullptr, k.flags),
                  nullptr)
            << k.what;

    HGrCloth c = Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 1);
    const uint16_t pairs[6] = {0, 1, 1, 7, 2, 1};
    const float rest[3] = {1, 1, 1};
    // The pair 1, 7 names a vertex the cloth lacks and is dropped; the other two are kept and
    // counted.
    EXPECT_EQ(GrClothSetConstraints(c, 0, 3, pairs, rest), 2u);
    EXPECT_EQ(Level(c).constraints[1].index[0], 2u);   // sorted
    EXPECT_EQ(GrClothSetConstraints(c, 2, 3, pairs, rest), 0u);
    const float w[3] = {1, 0, 0};
    const uint16_t beyond[3] = {2, 0, 0};
    EXPECT_EQ(GrClothAddLod(c, 2, 0, nullptr, w, beyond), 0u);   // a source past level 1
    // Index 2 of the triangle is beyond a level of two vertices.
    EXPECT_EQ(GrClothAddLod(c, 2, 3, tri, w, std::vector<uint16_t>{1, 0, 0}.data()), 0u);
    EXPECT_EQ(GrClothAddLod(c, 0, 0, nullptr, w, beyond), 0u);
    const GrVector3 o = {0, 0, 0};
    EXPECT_EQ(GrClothAddCollider(c, 3, 0, &o, &o, 1), 0u);

    // A model whose palette is shorter than the cloth's groups: no step.
    const uint32_t twoGroups[2] = {0, 1};
    const float v2[2 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    HGrCloth wide = GrClothCreate(1, 2, v2, 0, nullptr, 2, twoGroups, 2, nullptr, 2, nullptr, 0);
    ASSERT_NE(wide, nullptr);
    m_cloths.push_back(wide);
    // A step that ran would store this 9; a refused one leaves the cloth's stamp at 0.
    m_model.object->m_stamp = 9;
    Step(wide);
    EXPECT_EQ(IGrClothFromHandle(wide)->GetModelStamp(), 0u);
}

}  // namespace
