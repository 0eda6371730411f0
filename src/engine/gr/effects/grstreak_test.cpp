// Streaks: drops, ageing, fading edges, distance mode, colours, the ring's
// capacity, and a recorded trail.
#include "engine/gr/effects/grstreak.h"

#include "testing/zv_test.h"

#include <cmath>
#include <vector>

namespace {

// Drives the streak functions through their handles with small, hand-traceable motions and checks
// the rings, the vertices and the indices that come out. The fixture owns the handles; its helpers
// update the streak made last and draw one into buffers sized by its own counts. Most cases begin
// with a short update that plants the first point, then take a longer step and compare points,
// lives or colours. The last case runs two emitters for 30 frames and compares sums over the whole
// vertex stream with recorded values.
const GrVector3 STILL = {0, 0, 0};

class GrStreakTest : public ::testing::Test {
protected:
    // Handles are closed here rather than in the tests, so a case that stops at a failed ASSERT
    // still lets go of its streaks.
    void TearDown() override {
        for (HGrStreak s : m_streaks)
            HandleClose(s);
    }
    CGrStreak* Make() {
        m_streaks.push_back(GrStreakCreate(0));
        return IGrStreakFromHandle(m_streaks.back());
    }
    // The streak made last. After a second Make, Update no longer reaches the first streak.
    HGrStreak Handle() const { return m_streaks.back(); }
    // The edge from (x, 0, 1) to (x, 0, 0), not moving on its own.
    void Update(uint32_t emitter, float dt, float x, GrVector3 velocity = STILL) {
        const GrVector3 top = {x, 0, 1}, bottom = {x, 0, 0};
        GrStreakUpdateEmitter(Handle(), emitter, dt, &top, &velocity, &bottom, &velocity);
    }
    struct Fill {
        std::vector<GrStreakVertex> vertices;
        std::vector<uint16_t> indices;
    };
    static Fill Draw(CGrStreak* s, uint32_t drawFlags = 0) {
        Fill f;
        f.vertices.resize(s->GetVertexCount());
        f.indices.resize(s->GetIndexCount());
        // Starts at a value other than 0, so the check below proves that OutputVertices wrote to
        // it.
        uint32_t transformed = 7;
        s->OutputVertices(s->GetVertexCount(), f.vertices.data(), GrStreakVertex::Fvf, s->GetIndexCount(),
                          f.indices.data(), nullptr, nullptr, &transformed, drawFlags);
        EXPECT_EQ(transformed, 0u);
        return f;
    }

    std::vector<HGrStreak> m_streaks;
};

TEST_F(GrStreakTest, OneUpdateLeavesOnePointAndNoTriangles) {
    CGrStreak* s = Make();
    EXPECT_EQ(s->GetVertexCount(), 0u);
    EXPECT_EQ(s->GetIndexCount(), 0u);
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, 0);
    // Before the first update the emitter's box is still inside out, so the bounds are cleared and
    // the radius is 0.
    GrStreakUpdateBounds(Handle());
    EXPECT_EQ(s->m_bound.m_sphereRadius, 0);
    // Half a period: no drop is due, so the single point is the head, and one point has no segment
    // to index.
    Update(0, 0.05f, 0);
    EXPECT_EQ(s->GetVertexCount(), 2u);
    EXPECT_EQ(s->GetIndexCount(), 0u);
    const Fill f = Draw(s);
    EXPECT_EQ(f.vertices[0].z, 1);
    EXPECT_EQ(f.vertices[1].z, 0);
    EXPECT_EQ(f.vertices[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(f.vertices[0].u, 1);   // the newest point
}

TEST_F(GrStreakTest, DropsFallOnTheCurveBetweenFrames) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, GR_STREAK_SOLID);
    Update(0, 0.01f, 0);
    Update(0, 0.2f, 2);   // two drops, at s = 0.45 and 0.95 of the way
    const GrStreakEmitter& e = s->m_emitters[0];
    // The first point, two drops and the head.
    ASSERT_EQ(e.count, 4u);
    // Through (0, 0, 2): 2 (H + s/2), H = 0.75 s^2 - 0.25 s^3.
    const float at = 0.45f, h = 0.75f * at * at - 0.25f * at * at * at;
    // At 0.45 h is 0.12909, so x is 2 * (0.12909 + 0.225), about 0.708. A straight line would give
    // 0.9.
    EXPECT_NEAR(e.At(1).top.x, 2 * (h + at / 2), 1e-5f);
    EXPECT_GT(e.At(2).top.x, e.At(1).top.x);
    EXPECT_EQ(e.At(3).top.x, 2);   // the head
    EXPECT_EQ(s->GetIndexCount(), 18u);
    const Fill f = Draw(s);
    // Point i owns vertices 2i and 2i + 1, and each group of six makes the two triangles between a
    // point and the next.
    EXPECT_EQ(f.indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(f.vertices[2].color >> 24, 255u);   // solid
    GrStreakUpdateBounds(Handle());
    EXPECT_NEAR(s->m_bound.center.x, 1, 0.01f);
    EXPECT_FLOAT_EQ(s->m_bound.center.z, 0.5f);
}

TEST_F(GrStreakTest, ALongPauseDropsOnlyWhatCanStillBeAlive) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, 0);
    Update(0, 0.01f, 0);
    // The timer reaches 100.01 and is cut back to about 1.01, so about 10 drops follow instead of
    // 1000. With the faded first point and the head that makes 12.
    Update(0, 100, 1);
    EXPECT_GE(s->m_emitters[0].count, 10u);
    EXPECT_LE(s->m_emitters[0].count, 12u);
}

TEST_F(GrStreakTest, ByDistanceAStillEmitterNeitherDropsNorAges) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.5f, 1, GR_STREAK_BY_DISTANCE);
    // The first update has no earlier position to measure from, so its distance is 0 whatever dt
    // says.
    Update(0, 0.1f, 0);
    // Drops fall due at distances 0.5 and 1; the second lies right under the head.
    Update(0, 0.1f, 1);   // moved 1: two drops
    const uint32_t count = s->m_emitters[0].count;
    const float life = s->m_emitters[0].At(0).life;
    // The 0.5 passed as time is replaced by a distance of 0. The head is taken out and put back,
    // so the count stays the same.
    for (int i = 0; i < 5; ++i)
        Update(0, 0.5f, 1);
    EXPECT_EQ(s->m_emitters[0].count, count);
    EXPECT_EQ(s->m_emitters[0].At(0).life, life);
}

TEST_F(GrStreakTest, AFadedPointStaysUntilItsFollowerFadesToo) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.4f, 1, 0);
    const GrStreakEmitter& e = s->m_emitters[0];
    Update(0, 0.01f, 0);
    Update(0, 0.4f, 0);   // one drop at age about 0.01
    // The first point, the drop and the head.
    ASSERT_EQ(e.count, 3u);
    Update(0, 1, 0);      // the first point fades to 0 but its follower still lives
    // Life is clamped at 0 rather than left negative, so an exact comparison holds.
    EXPECT_EQ(e.At(0).life, 0);
    EXPECT_EQ(Draw(s).vertices[0].color >> 24, 0u);   // a transparent edge
    const uint32_t count = e.count;
    Update(0, 0.05f, 0);   // the follower fades: the first goes
    EXPECT_LT(e.count, count + 1);
    EXPECT_GT(e.At(0).texPosition, 0);
}

TEST_F(GrStreakTest, ColourChangesRecolourTheWholeTrail) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, GR_STREAK_SOLID);
    Update(0, 0.01f, 0);
    Update(0, 0.3f, 1);
    // The alpha 0x80 must not show, since a solid emitter draws with 255.
    GrStreakSetColor(Handle(), 0, 0x80102030);
    const Fill f = Draw(s);
    for (const GrStreakVertex& v : f.vertices)
        EXPECT_EQ(v.color, 0xFF102030u);
    // Each channel is halved, alpha too: FF to 7F, 10 to 08, 20 to 10, 30 to 18.
    EXPECT_EQ(Draw(s, GR_DRAW_HALF_COLOR).vertices[0].color, 0x7F081018u);
}

TEST_F(GrStreakTest, AFullRingGivesUpItsOldestPoint) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 1, 0.5f, 1, 0);
    GrStreakEmitter& e = s->m_emitters[0];
    EXPECT_EQ(e.capacity, 5u);   // ceil(1 / 0.5) + 3
    // A ring smaller than the points due.
    e.capacity = 3;
    // Capacity and ring size must change together, as the ring is indexed modulo capacity. The
    // ring is still empty here, so no stored point is lost.
    e.ring.resize(3);
    for (int i = 0; i < 20; ++i)
        Update(0, 0.11f, float(i));
    EXPECT_EQ(e.count, 3u);
    EXPECT_EQ(e.At(2).top.x, 19);   // the newest are kept
    const Fill f = Draw(s);
    EXPECT_EQ(f.vertices.size(), 6u);

    // All emitters together stay within what 16-bit indices reach.
    CGrStreak* big = Make();
    // A thousand million points would be wanted, so this emitter takes the whole limit and the
    // next one is left with none.
    GrStreakAddEmitter(Handle(), 1e6f, 1e-3f, 1, 0);
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, 0);
    EXPECT_EQ(big->m_emitters[0].capacity, GR_STREAK_MAX_POINTS);
    EXPECT_EQ(big->m_emitters[1].capacity, 0u);
    for (int i = 0; i < 3; ++i) {
        const GrVector3 top = {float(i), 0, 1}, bottom = {float(i), 0, 0};
        // 200000 drops are due in one step; the timer is cut to what the ring holds before the
        // loop runs.
        GrStreakUpdateEmitter(Handle(), 0, 200, &top, &STILL, &bottom, &STILL);
        GrStreakUpdateEmitter(Handle(), 1, 200, &top, &STILL, &bottom, &STILL);
    }
    EXPECT_LE(big->GetVertexCount(), 65536u);
    // An emitter without room can be updated but stores nothing.
    EXPECT_EQ(big->m_emitters[1].count, 0u);
}

TEST_F(GrStreakTest, SettingsFromDamagedModelsAreRefused) {
    CGrStreak* s = Make();
    // A period of 0, then a negative lifetime. Neither adds an emitter, so the valid one further
    // down gets index 0.
    EXPECT_EQ(GrStreakAddEmitter(Handle(), 1, 0, 1, 0), uint32_t(-1));
    EXPECT_EQ(GrStreakAddEmitter(Handle(), -1, 0.1f, 1, 0), uint32_t(-1));
    Update(3, 0.1f, 0);   // no such emitter: nothing
    EXPECT_EQ(s->GetVertexCount(), 0u);
    // A time step that is not a number leaves lives that are not either:
    // the trail draws transparent instead of stopping the program.
    GrStreakAddEmitter(Handle(), 1, 0.1f, 1, 0);
    Update(0, 0.05f, 0);
    // NaN passes through the clamp on life, so the draw has to turn it into alpha 0.
    Update(0, NAN, 1);
    Draw(s);
}

TEST_F(GrStreakTest, ATrailReplaysItsVertexStream) {
    CGrStreak* s = Make();
    GrStreakAddEmitter(Handle(), 0.5f, 0.04f, 2, 0);
    GrStreakAddEmitter(Handle(), 0.3f, 0.25f, 1, GR_STREAK_TEXTURE_FIXED | GR_STREAK_BY_DISTANCE);
    GrStreakSetColor(Handle(), 0, 0xC0FF8040);
    for (int frame = 0; frame < 30; ++frame) {
        const float a = 0.2f * float(frame);
        const GrVector3 top = {std::cos(a), std::sin(a), 1}, bottom = {0.5f * std::cos(a), 0.5f * std::sin(a), 0};
        const GrVector3 up = {0, 0, 0.5f}, down = {0, 0, -0.25f};
        GrStreakUpdateEmitter(Handle(), 0, 1 / 30.0f, &top, &up, &bottom, &down);
        GrStreakUpdateEmitter(Handle(), 1, 1 / 30.0f, &top, &up, &bottom, &down);
    }
    const Fill f = Draw(s);
    double sum[5] = {};
    uint64_t colorSum = 0;
    for (const GrStreakVertex& v : f.vertices) {
        sum[0] += v.x, sum[1] += v.y, sum[2] += v.z, sum[3] += v.u, sum[4] += v.v;
        colorSum += v.color;
    }
    // Recorded (the edge's path takes sines and cosines: a tolerance).
    EXPECT_EQ(s->m_totalSegments, 19u);
    // 19 points in two ribbons make 17 segments of 6 indices.
    EXPECT_EQ(f.indices.size(), 102u);
    EXPECT_NEAR(sum[0], 0.138865, 1e-4);
    EXPECT_NEAR(sum[1], -15.552532, 1e-4);
    EXPECT_NEAR(sum[2], 20.127752, 1e-4);
    EXPECT_NEAR(sum[3], 116.148896, 1e-4);
    // The bottom vertex of each point has v = 1 and the top one 0, so this sum is the point count
    // and is exact.
    EXPECT_EQ(sum[4], 19);
    EXPECT_EQ(colorSum, 66604566392u);
    EXPECT_NEAR(f.vertices[0].x, -0.8943016f, 1e-5f);
    EXPECT_NEAR(f.vertices[0].y, 0.4452691f, 1e-5f);
    // The oldest point is 0.52 old: its top rose from 1 by 0.5 * 0.52 to 1.26, and its u is 2 *
    // (-0.52 / 0.5) + 1 = -1.08.
    EXPECT_NEAR(f.vertices[0].z, 1.26f, 1e-5f);
    EXPECT_EQ(f.vertices[0].color, 0x00ff8040u);   // the faded end
    EXPECT_NEAR(f.vertices[0].u, -1.080001f, 1e-5f);
}

}  // namespace
