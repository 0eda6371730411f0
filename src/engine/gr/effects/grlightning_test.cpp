// Lightning: firing, targets, ageing, re-shaping, the ribbon's vertices and
// triangles, the bolt cap, and a seeded run against its recorded stream.
#include "engine/gr/effects/grlightning.h"

#include "testing/zv_test.h"

#include <cmath>
#include <vector>

namespace {

// No scatter: the ends of a bolt fall exactly on the given positions, so tests can compare
// coordinates without knowing the random stream.
const GrRangeF POINT = {0, 0};

// Owns the handles of the objects a test makes. The helpers act on the newest one, so a test with
// two objects keeps the raw pointer of the older.
class GrLightningTest : public ::testing::Test {
protected:
    void SetUp() override { GrRandSeed(1); }
    void TearDown() override {
        for (HGrLightning l : m_objects)
            HandleClose(l);
    }
    // The lifetime range has equal ends by default, which makes every bolt live exactly one second
    // however the random numbers fall.
    CGrLightning* Make(uint32_t segments = 3, float frequency = 0, GrRangeF life = {1, 1}, float amplitude = 0.1f) {
        HGrLightning l = GrLightningCreate(0, &life, frequency, segments, 0, 1, 0.5f, amplitude, 0);
        m_objects.push_back(l);
        return IGrLightningFromHandle(l);
    }
    HGrLightning Handle() const { return m_objects.back(); }
    // A source at the origin and a target at (10, 0, 0), both points; the
    // source's timer starts at 0.
    CGrLightning* MakePair(float period, uint32_t segments = 3, float frequency = 0) {
        // Make comes first: it stores the handle that the calls below fetch through Handle().
        CGrLightning* l = Make(segments, frequency);
        const GrVector3 s = {0, 0, 0}, t = {10, 0, 0};
        GrLightningAddSource(Handle(), GR_LIGHTNING_END_SPHERE, period, &POINT, &s, 1);
        GrLightningAddTarget(Handle(), GR_LIGHTNING_END_SPHERE, &POINT, &t);
        // With the timer at a known value, the number of bolts follows from the update times
        // alone.
        l->m_sources[0].timer = 0;
        return l;
    }
    struct Fill {
        std::vector<GrLightningVertex> vertices;
        std::vector<uint16_t> indices;
    };
    // Sizes both buffers from the object's own counts, as OutputVertices writes into memory of the
    // caller.
    static Fill Draw(CGrLightning* l, uint32_t drawFlags = 0) {
        Fill f;
        f.vertices.resize(l->GetVertexCount());
        f.indices.resize(l->GetIndexCount());
        GrMatrix world, view;
        GrMatrixIdentity(&world);
        GrMatrixIdentity(&view);
        view.m[2][3] = -20;   // the eye at (0, 0, 20)
        float device[16];
        GrMatrixToDeviceAffine(device, &view);
        // Any value but 0 would do: the check below then proves that OutputVertices wrote the
        // flag.
        uint32_t transformed = 7;
        l->OutputVertices(l->GetVertexCount(), f.vertices.data(), GrLightningVertex::Fvf, l->GetIndexCount(),
                          f.indices.data(), &world, device, &transformed, drawFlags);
        EXPECT_EQ(transformed, 0u);
        return f;
    }

    std::vector<HGrLightning> m_objects;
};

TEST_F(GrLightningTest, SourcesFireOncePerPeriodExceeded) {
    CGrLightning* l = MakePair(0.1f);
    l->m_sources[0].timer = 0;
    // The third argument is the mask of sources that may fire, the fourth the mask of targets they
    // may strike. A source mask of 0 only ages the bolts.
    GrLightningUpdate(Handle(), 0.1f, 1, 1);   // equal to the period: not yet
    EXPECT_TRUE(l->m_bolts.empty());
    GrLightningUpdate(Handle(), 0.001f, 1, 1);
    EXPECT_EQ(l->m_bolts.size(), 1u);
    // The last update left 0.001 on the timer; 0.351 holds three more periods of 0.1, so one bolt
    // becomes four.
    GrLightningUpdate(Handle(), 0.35f, 1, 1);   // several in one update
    EXPECT_EQ(l->m_bolts.size(), 4u);
    // A frame above a second counts as one second: the first bolt dies
    // (age 1.35), the three made last reach their lifetime of 1 and live.
    EXPECT_EQ(GrLightningUpdate(Handle(), 5, 0, 1), 1u);
    EXPECT_EQ(l->m_bolts.size(), 3u);
    EXPECT_EQ(l->m_bolts[0].age, 1);
    EXPECT_EQ(l->m_bufferPool.size(), 1u);
    // They die next; their buffers serve the two bolts fired then.
    GrLightningUpdate(Handle(), 0.2f, 1, 1);
    EXPECT_EQ(l->m_bolts.size(), 2u);
    // The pool held one buffer and gains three from the dying bolts; the two new bolts take two of
    // the four. Were bolts fired before the old ones are removed, three would remain.
    EXPECT_EQ(l->m_bufferPool.size(), 2u);
}

TEST_F(GrLightningTest, FiringNeedsATargetTheSourceMayStrike) {
    CGrLightning* l = MakePair(0.1f);
    const GrVector3 t = {0, 10, 0};
    GrLightningAddTarget(Handle(), GR_LIGHTNING_END_SPHERE, &POINT, &t);
    // Target mask 2 and the source's own mask 1 share no bit, so nothing fires although the period
    // has passed several times.
    GrLightningUpdate(Handle(), 0.5f, 1, 2);   // the source may only strike target 0
    EXPECT_TRUE(l->m_bolts.empty());
    GrLightningUpdate(Handle(), 0.5f, 1, 0xFFFFFFFF);   // limited to the two targets
    ASSERT_FALSE(l->m_bolts.empty());
    // The source's mask still rules out target 1, so the choice is not random here.
    EXPECT_EQ(l->m_bolts[0].target, 0u);
    EXPECT_EQ(l->m_bolts[0].end.x, 10);
}

TEST_F(GrLightningTest, BoltsFollowTheirEndsAndTheBoundsKeepTheLastValue) {
    CGrLightning* l = MakePair(0.1f);
    GrLightningUpdate(Handle(), 0.15f, 1, 1);
    ASSERT_EQ(l->m_bolts.size(), 1u);
    const GrVector3 moved = {10, 5, 0};
    // Living bolts move with the call itself, before the next update; only the end on the target's
    // side changes.
    GrLightningSetTarget(Handle(), 0, GR_LIGHTNING_END_SPHERE, &POINT, &moved);
    EXPECT_EQ(l->m_bolts[0].end.y, 5);
    EXPECT_EQ(l->m_bolts[0].start.y, 0);
    // The bounds are checked after an update. The ends (0, 0, 0) and (10, 5, 0) give the centre
    // (5, 2.5, 0).
    GrLightningUpdate(Handle(), 0.01f, 0, 1);
    // End points only, not displacement or width.
    EXPECT_FLOAT_EQ(l->m_bound.center.x, 5);
    EXPECT_FLOAT_EQ(l->m_bound.center.y, 2.5f);
    EXPECT_FLOAT_EQ(l->m_bound.m_boxExtent.z, 0);
    // The bolt passes its lifetime of 1 and dies. With no ends left to enclose, the bounds stay as
    // they were.
    GrLightningUpdate(Handle(), 1, 0, 1);
    EXPECT_TRUE(l->m_bolts.empty());
    EXPECT_FLOAT_EQ(l->m_bound.center.y, 2.5f);
}

TEST_F(GrLightningTest, WithoutAFrequencyBoltsKeepTheirFirstShape) {
    CGrLightning* l = MakePair(0.1f);
    GrLightningUpdate(Handle(), 0.15f, 1, 1);
    // A copy, so that later changes to the bolt's own buffer show up in the comparison.
    const std::vector<float> first = l->m_bolts[0].displacement;
    GrLightningUpdate(Handle(), 0.5f, 0, 1);
    EXPECT_EQ(l->m_bolts[0].displacement, first);
    EXPECT_EQ(l->m_textureOffset, 0);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 0);

    // From here Handle() names this second object; the first is no longer updated.
    CGrLightning* reshaped = MakePair(0.1f, 3, 10);
    GrLightningUpdate(Handle(), 0.15f, 1, 1);
    const std::vector<float> before = reshaped->m_bolts[0].displacement;
    // At 10 shapes per second, 0.1 seconds is one full interval.
    GrLightningUpdate(Handle(), 0.1f, 0, 1);
    EXPECT_NE(reshaped->m_bolts[0].displacement, before);
    // The scroll speed is 0 for both objects, so this offset comes from re-shaping and not from
    // scrolling.
    EXPECT_NE(reshaped->m_textureOffset, 0);
}

TEST_F(GrLightningTest, OneSegmentIsTwoTrianglesAroundOneInnerPair) {
    CGrLightning* l = MakePair(0.1f, 1);
    GrLightningUpdate(Handle(), 0.15f, 1, 1);
    // One inner point and two ends make three pairs, hence six values.
    l->m_bolts[0].displacement = {0, 0, 0, 0, 0, 0};   // straight
    const Fill f = Draw(l);
    ASSERT_EQ(f.vertices.size(), 4u);
    // Vertex 0 is the first tip, 1 and 2 the inner pair, 3 the last tip. Both triangles share the
    // edge between 1 and 2.
    EXPECT_EQ(f.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // Tips at the ends, the pair halfway, half a unit to either side of the
    // bolt as seen from the eye above it.
    EXPECT_EQ(f.vertices[0].x, 0);
    EXPECT_EQ(f.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(f.vertices[1].x, 5);
    // Which side comes first is left open; the next check only wants the other vertex opposite.
    EXPECT_NEAR(std::abs(f.vertices[1].y), 0.5f, 0.005f);
    EXPECT_FLOAT_EQ(f.vertices[2].y, -f.vertices[1].y);
    EXPECT_EQ(f.vertices[1].v, 0);
    EXPECT_EQ(f.vertices[2].v, 1);
    EXPECT_FLOAT_EQ(f.vertices[3].x, 10);
    EXPECT_FLOAT_EQ(f.vertices[3].u, 10);   // two spans of 5 over a texture length of 1
    EXPECT_EQ(f.vertices[1].color, 0xFFFFFFFFu);
    // Each of the four channels is halved, alpha included: 255 becomes 127.
    EXPECT_EQ(Draw(l, GR_DRAW_HALF_COLOR).vertices[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrLightningTest, ColourTablesHoldAtMostSixteenEntries) {
    CGrLightning* l = Make(3, 0, {1, 2});
    const float times[2] = {0, 2};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x00000000};
    GrLightningSetColorRamp(Handle(), 2, times, colors);
    EXPECT_EQ(l->m_colorTable.size(), 16u);
    // Sixteen entries have 15 steps between them; over two seconds that is 7.5 steps per second.
    EXPECT_FLOAT_EQ(l->m_tableRate, 7.5f);
    GrLightningSetColorRamp(Handle(), 1, times, colors + 1);
    EXPECT_EQ(l->m_colorTable, std::vector<uint32_t>{0});
}

TEST_F(GrLightningTest, BoltsStopAtWhatSixteenBitIndicesReach) {
    // 65535 / 2002 gives 32; a 33rd bolt would need 66,066 vertices. Ten updates of 0.1 at this
    // period ask for far more, and none of the bolts outlives its second meanwhile.
    CGrLightning* l = MakePair(0.01f, 1000);   // 2002 vertices a bolt: 32 bolts
    for (int i = 0; i < 10; ++i)
        GrLightningUpdate(Handle(), 0.1f, 1, 1);
    EXPECT_EQ(l->m_bolts.size(), 32u);
    EXPECT_LT(l->GetVertexCount(), 65536u);
    const Fill f = Draw(l);
    // The closing tip of the last bolt, 64,063, still fits 16 bits.
    EXPECT_EQ(f.indices.back(), 32 * 2002 - 1);
}

TEST_F(GrLightningTest, SettingsFromDamagedModelsAreRefused) {
    const GrRangeF life = {1, 1}, reversed = {2, 1};
    EXPECT_EQ(GrLightningCreate(0, &life, 0, 0, 0, 1, 1, 1, 0), nullptr);
    EXPECT_EQ(GrLightningCreate(0, &reversed, 0, 3, 0, 1, 1, 1, 0), nullptr);
    // 40,000 segments need 80,002 vertices for a single bolt, more than 16-bit indices reach.
    EXPECT_EQ(GrLightningCreate(0, &life, 0, 40000, 0, 1, 1, 1, 0), nullptr);
    CGrLightning* l = Make();
    const GrVector3 o = {0, 0, 0};
    EXPECT_EQ(GrLightningAddSource(Handle(), 3, 1, &POINT, &o, 1), uint32_t(-1));
    EXPECT_EQ(GrLightningAddSource(Handle(), 0, 1, &reversed, &o, 1), uint32_t(-1));
    // Target masks have 32 bits, one for each target, so the 33rd is not added.
    for (int i = 0; i < 33; ++i)
        GrLightningAddTarget(Handle(), GR_LIGHTNING_END_RING, &POINT, &o);
    EXPECT_EQ(l->m_targets.size(), 32u);
    GrLightningSetSource(Handle(), 4, 0, 1, &POINT, &o, 1);   // never added: nothing
    const uint32_t s = GrLightningAddSource(Handle(), 0, 0.001f, &POINT, &o, 1);
    // Shorter periods are raised to 0.01, which bounds how many bolts one update can ask for.
    EXPECT_EQ(l->m_sources[s].period, 0.01f);
    // A bone at infinity (bad animation data) keeps its bolts out of the
    // bounds instead of stopping the program.
    const GrVector3 far = {INFINITY, 0, 0};
    GrLightningSetTarget(Handle(), 0, GR_LIGHTNING_END_SPHERE, &POINT, &far);
    GrLightningUpdate(Handle(), 0.5f, 1u << s, 1);
    EXPECT_FALSE(l->m_bolts.empty());
    GrLightningUpdate(Handle(), 0.01f, 0, 1);
}

TEST_F(GrLightningTest, ASeededObjectReplaysItsVertexStream) {
    // Seeded before the object is made, so that everything drawn for it comes from this seed. A
    // change in the number or order of the draws changes the recorded values.
    GrRandSeed(61);
    const GrRangeF life = {0.2f, 0.6f}, scatter = {0.5f, 1.5f}, ball = {0, 2};
    HGrLightning h = GrLightningCreate(0, &life, 8, 4, 2, 3, 0.25f, 0.2f, GR_LIGHTNING_RANDOM_PHASE);
    m_objects.push_back(h);
    CGrLightning* l = IGrLightningFromHandle(h);
    const GrVector3 s0 = {0, 0, 0}, s1 = {0, 5, 0}, t0 = {10, 0, 0}, t1 = {10, 5, 5};
    GrLightningAddSource(h, GR_LIGHTNING_END_RING, 0.07f, &scatter, &s0, 3);
    GrLightningAddSource(h, GR_LIGHTNING_END_HEMISPHERE, 0.11f, &scatter, &s1, 2);
    GrLightningAddTarget(h, GR_LIGHTNING_END_SPHERE, &ball, &t0);
    GrLightningAddTarget(h, GR_LIGHTNING_END_HEMISPHERE, &scatter, &t1);
    const float times[2] = {0, 0.6f};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x20406080};
    GrLightningSetColorRamp(h, 2, times, colors);
    // Twelve frames make 0.4 seconds, inside the lifetime range of 0.2 to 0.6, so bolts may die as
    // well as fire during the run.
    for (int frame = 0; frame < 12; ++frame)
        GrLightningUpdate(h, 1 / 30.0f, 3, 3);
    const Fill f = Draw(l);
    double sum[5] = {};
    uint64_t colorSum = 0;
    for (const GrLightningVertex& v : f.vertices) {
        sum[0] += v.x, sum[1] += v.y, sum[2] += v.z, sum[3] += v.u, sum[4] += v.v;
        colorSum += v.color;
    }
    // Recorded; ring ends use sines and cosines, which allow a tolerance.
    EXPECT_EQ(l->m_bolts.size(), 8u);
    EXPECT_NEAR(sum[0], 422.655314, 1e-3);
    EXPECT_NEAR(sum[1], 193.015488, 1e-3);
    EXPECT_NEAR(sum[2], 88.411813, 1e-3);
    EXPECT_NEAR(sum[3], 167.408218, 1e-3);
    // Exact: a bolt has two tips at 0.5 and four inner pairs of 0 and 1, which add up to 5, and
    // there are eight bolts.
    EXPECT_EQ(sum[4], 40);
    EXPECT_EQ(colorSum, 257746249810u);
    // One inner vertex is checked by itself, since errors of opposite sign could cancel out in the
    // sums.
    EXPECT_NEAR(f.vertices[1].x, 3.380481f, 1e-5f);
    EXPECT_NEAR(f.vertices[1].y, 5.051889f, 1e-5f);
    EXPECT_NEAR(f.vertices[1].z, 0.423218f, 1e-5f);
    EXPECT_EQ(f.vertices[1].color, 0x96a5b4c3u);
    EXPECT_NEAR(f.vertices[1].u, 1.080355f, 1e-5f);
}

}  // namespace
