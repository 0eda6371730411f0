// The countdown clock's pie: how many triangles cover the time left, where
// their corners lie on a square, and how the times given are held.
#include "ui/game/skills/gmclock.h"

#include "engine/gr/models/grdyngeo.h"
#include "ui/game/skills/gmskills_fixture.h"

#include <cmath>

namespace {

using namespace gmskillstest;

struct ClockVertexRead {
    float x, y, z;
    uint32_t color;
    float u, v;
};

std::vector<ClockVertexRead> ClockVertices(const GmClock& clock) {
    CGrDynGeo* geo = IGrDynGeoFromHandle(clock.Geometry());
    std::vector<ClockVertexRead> v(geo->GetVertexCount());
    uint32_t transformed = 0;
    geo->OutputVertices(uint32_t(v.size()), v.data(), geo->GetFvf(), 0, nullptr, nullptr, nullptr, &transformed, 0);
    return v;
}

class GmClockTest : public SkillsTest {};

TEST_F(GmClockTest, TheCoverShrinksClockwiseFromTheTopAsTheTimeRunsOut) {
    GmClock clock(0);
    HGrModel model = clock.SetRect({0, 0, 2, 2});
    struct Case {
        float elapsed;
        size_t triangles;
    };
    // A whole pie is five triangles (the four corners and back to the
    // top); a corner the sweep has reached is passed.
    const Case cases[] = {{0, 5}, {0.9f, 5}, {1, 4}, {1.25f, 4}, {2, 4}, {4, 3}, {6, 2}, {7.5f, 1}, {7.99f, 1}};
    for (const Case& c : cases) {
        clock.SetTime(c.elapsed, 8);
        EXPECT_EQ(ClockVertices(clock).size(), 3 * c.triangles) << "elapsed " << c.elapsed;
    }
    HandleClose(model);
}

TEST_F(GmClockTest, AWholePieRunsFromTheTopThroughTheCornersBackToTheTop) {
    GmClock clock(0);
    HGrModel model = clock.SetRect({0, 0, 2, 2});
    clock.SetTime(0, 10);
    const std::vector<ClockVertexRead> v = ClockVertices(clock);
    ASSERT_EQ(v.size(), 15u);
    const float expected[5][2][2] = {
        {{1, 2}, {2, 2}}, {{2, 2}, {2, 0}}, {{2, 0}, {0, 0}}, {{0, 0}, {0, 2}}, {{0, 2}, {1, 2}},
    };
    for (size_t t = 0; t < 5; ++t) {
        EXPECT_FLOAT_EQ(v[3 * t].x, 1);
        EXPECT_FLOAT_EQ(v[3 * t].y, 1);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(v[3 * t + 1 + k].x, expected[t][k][0], 1e-5) << "triangle " << t;
            EXPECT_NEAR(v[3 * t + 1 + k].y, expected[t][k][1], 1e-5) << "triangle " << t;
        }
        EXPECT_EQ(v[3 * t].color, 0xFFFFFFFFu);
    }
    // A quarter gone: the cover starts at the middle of the right edge.
    clock.SetTime(2.5f, 10);
    const std::vector<ClockVertexRead> q = ClockVertices(clock);
    ASSERT_EQ(q.size(), 12u);
    EXPECT_NEAR(q[1].x, 2, 1e-5);
    EXPECT_NEAR(q[1].y, 1, 1e-4);
    HandleClose(model);
}

TEST_F(GmClockTest, AdvancingStopsAtTheEndAndTimesFromOutsideAreHeld) {
    GmClock clock(0);
    HGrModel model = clock.SetRect({0, 0, 1, 1});
    clock.SetTime(0, 1);
    EXPECT_TRUE(clock.Advance(0.5f));
    EXPECT_FLOAT_EQ(clock.Elapsed(), 0.5f);
    EXPECT_FALSE(clock.Advance(0.75f));
    EXPECT_FLOAT_EQ(clock.Elapsed(), 1.0f);
    // The recharge values are the server's: more time gone than the whole
    // is the end, not a failure.
    clock.SetTime(5, 2);
    EXPECT_FLOAT_EQ(clock.Elapsed(), 2.0f);
    EXPECT_FALSE(clock.Advance(0));
    clock.SetTime(-3, 2);
    EXPECT_FLOAT_EQ(clock.Elapsed(), 0.0f);
    clock.SetTime(NAN, NAN);
    EXPECT_FALSE(clock.Advance(1));
    HandleClose(model);
}

TEST_F(GmClockTest, TheClocksShareOneMaterialWhileAnyLives) {
    EXPECT_EQ(GmClock::Count(), 0u);
    {
        GmClock a(0), b(0);
        EXPECT_EQ(GmClock::Count(), 2u);
    }
    EXPECT_EQ(GmClock::Count(), 0u);
    // The leak check at teardown finds the shared material gone too.
}

}  // namespace
