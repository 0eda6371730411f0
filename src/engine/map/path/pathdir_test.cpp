#include "base/rtl/log/log_testing.h"
#include "engine/map/path/path_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A 400 x 300 room of 100-unit cells.
PathGridMap DirRoomMap() {
    PathGridMap map;
    map.xs = {0, 100, 200, 300, 400};
    map.ys = {0, 100, 200, 300};
    map.walkable.assign(12, 1);
    return map;
}

PathGridWorld DirRoom() { return PathGridWorldOf(DirRoomMap()); }

// The room with a solid pillar over [100, 200] x [100, 200].
PathGridWorld DirPillar() {
    PathGridMap map = DirRoomMap();
    map.walkable[1 * 4 + 1] = 0;
    return PathGridWorldOf(map);
}

// A column [0, 300] wide whose right wall rises straight to y 100, leans
// at 45 degrees to (200, 200), then more steeply to (150, 300).
PathGridWorld DirLeaning() {
    PathGridMap map;
    map.xs = {0, 300};
    map.ys = {0, 100, 200, 300};
    map.walkable.assign(3, 1);
    map.shift = {0, 0, 0, 0, 0, -100, 0, -150};
    return PathGridWorldOf(map);
}

// The room with a thin wall at x 200 in the lowest row: two runs meet
// under the middle of the row above.
PathGridWorld DirSplitBelow() {
    PathGridMap map = DirRoomMap();
    map.wallRight.assign(12, 0);
    map.wallRight[0 * 4 + 1] = 1;
    return PathGridWorldOf(map);
}

// The room as the ground, and a deck (map 1) east of it over [400, 800] x
// [100, 300], joined by a portal along x 400.
PathGridWorld DirDeck() {
    PathGridWorld world;
    world.rect = {0, 0, 800, 300};
    PathGridMap deck;
    deck.xs = {400, 600, 800};
    deck.ys = {100, 200, 300};
    deck.walkable.assign(4, 1);
    deck.propIndex = 3;
    world.maps = {DirRoomMap(), deck};
    world.portals = {{0, 1, 400, 100, 300, 1}};
    return world;
}

struct DirPoint {
    float x, y;
    uint32_t map;
};

struct DirCase {
    const char* name;
    std::function<PathGridWorld()> world;
    PathPoint start;
    CVector2 dir;   // normalised by the test
    float length;
    uint32_t single;
    std::vector<DirPoint> want;
};

constexpr float DIAG = 0.70710678f;

TEST(PathDir, WalksAndSlidesToTheExpectedPoints) {
    const DirCase cases[] = {
        // An axis direction leans by 0.001; the walk ends inside.
        {"ends inside, axis tilted", DirRoom, {50, 50, 0, 0}, {1, 0}, 100, 0, {{149.99990f, 50.1f, 0}}},
        {"single walk into a wall", DirRoom, {350, 150, 0, 0}, {1, 0}, 500, 1, {{400, 150.05f, 0}}},
        {"single walk at 45 degrees", DirRoom, {360, 50, 0, 0}, {1, 1}, 200, 1, {{400, 90, 0}}},
        // Along a straight wall over three trapezoids: the wall point and
        // the end, no corner between.
        {"slide along a straight wall", DirRoom, {360, 50, 0, 0}, {1, 1}, 200, 0, {{400, 90, 0}, {400, 233.43146f, 0}}},
        {"slide down a wall", DirRoom, {360, 250, 0, 0}, {1, -1}, 100, 0, {{400, 210, 0}, {400, 166.56854f, 0}}},
        {"slide left along the floor", DirRoom, {100, 40, 0, 0}, {-1, -1}, 100, 0, {{60, 0, 0}, {16.568542f, 0, 0}}},
        // An inside corner turns back against the direction: the slide
        // stops there.
        {"inside corner stops", DirRoom, {360, 250, 0, 0}, {1, 1}, 200, 0, {{400, 290, 0}, {400, 300, 0}}},
        {"inside corner, bottom left", DirRoom, {40, 60, 0, 0}, {-1, -1}, 500, 0, {{0, 20, 0}, {0, 0, 0}}},
        // An outside corner: the wall turns away and the walk goes on.
        {"outside corner leaves the wall", DirPillar, {250, 60, 0, 0}, {-1, 1}, 200, 0,
         {{200, 110, 0}, {200, 200, 0}, {172.21825f, 227.78175f, 0}}},
        {"single walk stops at the pillar", DirPillar, {250, 60, 0, 0}, {-1, 1}, 200, 1, {{200, 110, 0}}},
        {"slide under the pillar", DirPillar, {130, 60, 0, 0}, {1, 1}, 100, 0,
         {{170, 100, 0}, {200, 100, 0}, {209.49747f, 109.49747f, 0}}},
        // Walls at three angles: each bend is a point.
        {"slide up a bending wall", DirLeaning, {250, 50, 0, 0}, {0.6f, 0.8f}, 400, 0,
         {{292.85715f, 107.14286f, 0}, {200, 200, 0}, {150, 300, 0}}},
        {"single walk into a leaning wall", DirLeaning, {250, 50, 0, 0}, {0.6f, 0.8f}, 400, 1,
         {{292.85715f, 107.14286f, 0}}},
        {"slide ends on a leaning wall", DirLeaning, {250, 50, 0, 0}, {0.6f, 0.8f}, 100, 0,
         {{292.85715f, 107.14286f, 0}, {272.65411f, 127.34589f, 0}}},
        // Through the portal onto the deck and back.
        {"onto the deck", DirDeck, {350, 250, 0, 0}, {1, 0}, 300, 1, {{400, 250.05f, 1}, {649.99969f, 250.3f, 1}}},
        {"back from the deck", DirDeck, {700, 150, 1, 0}, {-1, 0}, 500, 1, {{400, 150.3f, 0}, {200.0005f, 150.5f, 0}}},
        // Sliding up the ground's wall to where the portal opens: on
        // through it onto the deck.
        {"slide into the portal", DirDeck, {360, 50, 0, 0}, {1, 1}, 200, 0,
         {{400, 90, 0}, {400, 100, 1}, {494.35028f, 194.35028f, 1}}},
        {"beside the portal is a wall", DirDeck, {350, 50, 0, 0}, {1, 0}, 300, 1, {{400, 50.05f, 0}}},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathLoaded loaded(c.world());
        ASSERT_NE(loaded.path, nullptr);
        const float n = std::hypot(c.dir.x, c.dir.y);
        PathPoint out[16];
        uint32_t count = 99;
        PathDir(loaded.path, c.start, {c.dir.x / n, c.dir.y / n}, c.length, c.single, 16, &count, out);
        ASSERT_EQ(count, c.want.size());
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_NEAR(out[i].x, c.want[i].x, 0.001f) << "point " << i;
            EXPECT_NEAR(out[i].y, c.want[i].y, 0.001f) << "point " << i;
            EXPECT_EQ(out[i].map, c.want[i].map) << "point " << i;
            EXPECT_NE(out[i].trapezoid, PATH_NO_TRAPEZOID) << "point " << i;
        }
    }
}

TEST(PathDir, TwoRunsMeetingBelowAreEnteredOnTheSideOfTheWalk) {
    PathLoaded loaded(DirSplitBelow());
    ASSERT_NE(loaded.path, nullptr);
    // From the meeting point down: right of it with x growing, else left.
    const uint32_t left = 0, right = 1;
    PathPoint located;
    ASSERT_TRUE(PathLocatePoint(loaded.path, {200, 100, 0, 0}, &located));
    ASSERT_EQ(located.trapezoid, 2u);   // the row above: the walk crosses at the meeting point
    for (const float dx : {0.01f, -0.01f}) {
        PathPoint out[4];
        uint32_t count = 0;
        const float n = std::hypot(dx, 1.0f);
        PathDir(loaded.path, {200, 100, 0, 0}, {dx / n, -1 / n}, 50, 1, 4, &count, out);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(out[0].trapezoid, dx > 0 ? right : left);
    }
}

TEST(PathDir, ADisabledDeckIsAWall) {
    PathLoaded loaded(DirDeck());
    ASSERT_NE(loaded.path, nullptr);
    PathPoint out[4];
    uint32_t count = 0;
    PathDisableMap(loaded.path, 1);
    PathDir(loaded.path, {350, 250, 0, 0}, {1, 0}, 300, 1, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].x, 400, 0.001f);
    EXPECT_EQ(out[0].map, 0u);
    PathEnableMap(loaded.path, 1);
    PathDir(loaded.path, {350, 250, 0, 0}, {1, 0}, 300, 1, 4, &count, out);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[1].map, 1u);
}

TEST(PathDir, OutputStopsAtMaxCountAndOffTheMapGivesNothing) {
    PathLoaded loaded(DirPillar());
    ASSERT_NE(loaded.path, nullptr);
    PathPoint out[4];
    uint32_t count = 0;
    PathDir(loaded.path, {250, 60, 0, 0}, {-DIAG, DIAG}, 200, 0, 2, &count, out);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(out[1].y, 200, 0.001f);
    PathDir(loaded.path, {-500, -500, 0, 0}, {1, 0}, 10, 0, 4, &count, out);
    EXPECT_EQ(count, 0u);
}

TEST(PathDir, TheTrapezoidBoundFailsTheWalkAndLogsOnce) {
    PathGridMap column;
    column.xs = {0, 10};
    for (uint32_t i = 0; i <= 600; ++i)
        column.ys.push_back(float(i));
    column.walkable.assign(600, 1);
    PathLoaded loaded(PathGridWorldOf(column));
    ASSERT_NE(loaded.path, nullptr);
    PathResetLogOnce();
    LogCapture log;
    PathPoint out[4];
    uint32_t count = 99;
    PathDir(loaded.path, {5, 0.5f, 0, 0}, {0, 1}, 590, 1, 4, &count, out);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(log.Saw(u"PathDir: map=0 (0x40a00000,0x3f000000,0) (0x3a83126f,0x3f7fffef)  value < 500"));
    log.Clear();
    PathDir(loaded.path, {5, 0.5f, 0, 0}, {0, 1}, 590, 1, 4, &count, out);
    EXPECT_TRUE(log.Texts().empty());
    // Within the bound the walk goes through.
    PathDir(loaded.path, {5, 0.5f, 0, 0}, {0, 1}, 400, 1, 4, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].y, 400.5f, 0.001f);
}

}  // namespace
