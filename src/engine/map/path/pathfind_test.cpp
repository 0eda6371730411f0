#include "base/rtl/log/log_testing.h"
#include "engine/map/path/path_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr uint32_t FIND_MAX = 256;

struct FindResult {
    uint32_t count = 0;
    PathPoint points[FIND_MAX];
};

FindResult FindOn(PathState* path, PathPoint start, PathPoint goal, float maxLength = 1e9f,
                  uint32_t maxCount = FIND_MAX) {
    FindResult r;
    PathFind(path, start, goal, maxLength, maxCount, &r.count, r.points);
    return r;
}

// A random point strictly inside a random walkable trapezoid of map 0.
PathPoint RandomInside(const PathGridLayout& layout, std::mt19937* rng, uint32_t* trapezoid) {
    for (;;) {
        const uint32_t t = (*rng)() % layout.trapezoids.size();
        const PathGridTrapezoid& z = layout.trapezoids[t];
        if (z.map != 0)
            continue;
        std::uniform_real_distribution<float> u(0.05f, 0.95f);
        *trapezoid = t;
        return {z.x0 + u(*rng) * (z.x1 - z.x0), z.y0 + u(*rng) * (z.y1 - z.y0), 0, PATH_NO_TRAPEZOID};
    }
}

TEST(PathFind, RandomMazesGivePathsOverWalkableGroundToTheGoal) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        PathLoaded loaded(PathGridWorldOf(PathGridBrickMaze(24, 24, 100, 2 + seed % 4, 0.25f, seed)));
        ASSERT_NE(loaded.path, nullptr);
        std::mt19937 rng(seed);
        uint32_t found = 0;
        for (uint32_t query = 0; query < 60; ++query) {
            uint32_t ts, tg;
            const PathPoint start = RandomInside(loaded.layout, &rng, &ts);
            const PathPoint goal = RandomInside(loaded.layout, &rng, &tg);
            const FindResult r = FindOn(loaded.path, start, goal);
            SCOPED_TRACE("seed " + std::to_string(seed) + " query " + std::to_string(query));
            ASSERT_GT(r.count, 0u);
            CVector2 from = {start.x, start.y};
            for (uint32_t i = 0; i < r.count; ++i) {
                std::string why;
                EXPECT_TRUE(PathFixtureOnWalkable(loaded.layout, 0, r.points[i].x, r.points[i].y, 0.05f));
                EXPECT_TRUE(PathFixtureSegmentClear(loaded.layout, 0, from, {r.points[i].x, r.points[i].y}, &why))
                    << why << " (point " << i << ")";
                from = {r.points[i].x, r.points[i].y};
            }
            if (PathFixtureReachable(loaded.layout, ts)[tg]) {
                ++found;
                EXPECT_EQ(r.points[r.count - 1].x, goal.x);
                EXPECT_EQ(r.points[r.count - 1].y, goal.y);
                EXPECT_EQ(r.points[r.count - 1].trapezoid, tg);
                // The search's entry points make it no shortest-path search
                // (nor a symmetric one: the facade orders the two ends for
                // that), but a path is never shorter than the straight line.
                EXPECT_GE(PathFixtureLength(start, r.count, r.points) + 0.01f,
                          std::hypot(goal.x - start.x, goal.y - start.y));
            }
        }
        EXPECT_GT(found, 10u);
    }
}

// Ground: a 4 x 3 grid of 100-unit cells, with a solid cell in the middle
// row; a deck (map 1) east of x = 400 joined to the ground's east edge by a
// portal over the two upper rows.
PathGridWorld Deck(uint8_t flags = 0) {
    PathGridWorld world;
    world.rect = {0, 0, 800, 300};
    PathGridMap ground;
    ground.xs = {0, 100, 200, 300, 400};
    ground.ys = {0, 100, 200, 300};
    ground.walkable = {1, 1, 1, 1,   // row 0
                       1, 0, 1, 1,   // row 1: solid at column 1
                       1, 1, 1, 1};
    PathGridMap deck;
    deck.xs = {400, 600, 800};
    deck.ys = {100, 200, 300};
    deck.walkable = {1, 1, 1, 1};
    deck.propIndex = 7;
    world.maps = {ground, deck};
    world.portals = {{0, 1, 400, 100, 300, 5, flags, flags}};
    return world;
}

struct EdgeCase {
    const char* name;
    PathPoint start, goal;
    float maxLength;
    uint32_t maxCount;
    bool disableDeck;
    uint8_t portalFlags;
    std::vector<PathPoint> want;   // trapezoid ignored; an empty list: 0 points
};

TEST(PathFind, EdgeCases) {
    const uint32_t N = PATH_NO_TRAPEZOID;
    const EdgeCase cases[] = {
        {"start and goal in one trapezoid: the goal alone", {10, 10, 0, N}, {390, 90, 0, N}, 1e9f, 16, false, 0,
         {{390, 90, 0, N}}},
        {"a goal 30 units outside is moved onto the boundary", {10, 250, 0, N}, {50, 330, 0, N}, 1e9f, 16, false, 0,
         {{50, 300, 0, N}}},
        // Both sides of the solid cell are as long; the search's entry
        // points favour the right one.
        {"round the solid cell's corner", {250, 50, 0, N}, {50, 250, 0, N}, 1e9f, 16, false, 0,
         {{200, 200, 0, N}, {50, 250, 0, N}}},
        {"straight up past it: the goal alone", {250, 50, 0, N}, {250, 250, 0, N}, 1e9f, 16, false, 0,
         {{250, 250, 0, N}}},
        {"onto the deck round a corner on the portal: one point there, with the later map", {350, 50, 0, N},
         {700, 150, 1, N}, 1e9f, 16, false, 0, {{400, 100, 1, N}, {700, 150, 1, N}}},
        {"a goal only the deck covers is reached on the deck", {350, 150, 0, N}, {700, 150, 0, N}, 1e9f, 16, false,
         0, {{400, 150, 1, N}, {700, 150, 1, N}}},
        // The search may not cross it; the straight walk it falls back to
        // does not look at portal flags, and ends at the deck's far wall.
        {"a portal that may not be crossed", {350, 150, 0, N}, {700, 150, 1, N}, 1e9f, 16, false, 4,
         {{400, 150.05f, 1, N}, {800, 150.45f, 1, N}}},
        {"a disabled deck is never entered", {350, 150, 0, N}, {700, 150, 1, N}, 1e9f, 16, true, 0,
         {{400, 150.05f, 0, N}}},
        {"maxLength below the first step: the straight walk", {250, 50, 0, N}, {50, 250, 0, N}, 40, 16, false, 0,
         {{221.783f, 78.217f, 0, N}}},   // along the fast reciprocal square root's unit vector
        {"maxCount 1 on a long path", {250, 50, 0, N}, {50, 250, 0, N}, 1e9f, 1, false, 0, {{200, 200, 0, N}}},
        {"a start on no trapezoid: no points", {-500, -500, 0, N}, {150, 250, 0, N}, 1e9f, 16, false, 0, {}},
        {"a start on a map that is not there: no points", {10, 10, 9, N}, {150, 250, 0, N}, 1e9f, 16, false, 0, {}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathLoaded loaded(Deck(c.portalFlags));
        ASSERT_NE(loaded.path, nullptr);
        if (c.disableDeck)
            PathDisableMap(loaded.path, 1);
        const FindResult r = FindOn(loaded.path, c.start, c.goal, c.maxLength, c.maxCount);
        ASSERT_EQ(r.count, c.want.size());
        for (uint32_t i = 0; i < r.count; ++i) {
            EXPECT_NEAR(r.points[i].x, c.want[i].x, 0.01f) << "point " << i;
            EXPECT_NEAR(r.points[i].y, c.want[i].y, 0.01f) << "point " << i;
            EXPECT_EQ(r.points[i].map, c.want[i].map) << "point " << i;
        }
    }
}

TEST(PathFind, AGoalFarFromEveryTrapezoidWalksStraightAtMostMaxLength) {
    PathLoaded loaded(Deck());
    const PathPoint start = {50, 150, 0, PATH_NO_TRAPEZOID};
    const FindResult r = FindOn(loaded.path, start, {50, 5000, 0, PATH_NO_TRAPEZOID}, 1e9f);
    // Straight up to the top wall.
    ASSERT_EQ(r.count, 1u);
    EXPECT_NEAR(r.points[0].y, 300, 0.01f);
    const FindResult shortWalk = FindOn(loaded.path, start, {50, 5000, 0, PATH_NO_TRAPEZOID}, 60);
    ASSERT_EQ(shortWalk.count, 1u);
    EXPECT_NEAR(shortWalk.points[0].y, 210, 0.01f);
}

// A chain of more trapezoids than the string pulling's bound: it stops
// there with what it wrote, after one log line.
TEST(PathFind, TheFunnelStopsAtItsBoundWithThePointsWritten) {
    // Corridors of nine cells up column 0, then column 2, joined by full
    // rows, so the path turns at every block.
    PathGridMap map;
    const uint32_t rows = 3400;
    for (uint32_t i = 0; i <= 3; ++i)
        map.xs.push_back(float(i) * 50);
    for (uint32_t i = 0; i <= rows; ++i)
        map.ys.push_back(float(i) * 50);
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t block = row / 10;
        const bool joint = row % 10 == 9;
        for (uint32_t col = 0; col < 3; ++col)
            map.walkable.push_back(joint || col == (block % 2 ? 2u : 0u));
    }
    PathGridWorld world = PathGridWorldOf(map);
    PathLoaded loaded(world);
    ASSERT_NE(loaded.path, nullptr);
    PathResetLogOnce();
    LogCapture log;
    const PathPoint start = {25, 25, 0, PATH_NO_TRAPEZOID}, goal = {25, rows * 50.0f - 25, 0, PATH_NO_TRAPEZOID};
    const FindResult r = FindOn(loaded.path, start, goal);
    EXPECT_GT(r.count, 100u);
    EXPECT_LT(r.points[r.count - 1].y, goal.y - 1000);
    EXPECT_TRUE(log.Saw(u"PathFind: map=0 (0x41c80000,0x41c80000,0)"));
    log.Clear();
    FindOn(loaded.path, start, goal);
    EXPECT_TRUE(log.Texts().empty());
}

TEST(PathFind, AnEmptyPathFindsNothing) {
    const uint32_t guid[4] = {};
    const float seed[2] = {0, 0};
    PathState* path = PathCreate(guid, 1, seed);
    FindResult r = FindOn(path, {0, 0, 0, 0}, {10, 10, 0, 0});
    EXPECT_EQ(r.count, 0u);
    PathPoint out;
    EXPECT_FALSE(PathLocatePoint(path, {0, 0, 0, 0}, &out));
    EXPECT_FALSE(PathIsPointOnMap(path, {0, 0, 0, 0}));
    EXPECT_EQ(PathGetMapCount(path), 0u);
    PathDestroy(path);
}

// A searched state keeps no scratch: the same search gives the same path.
TEST(PathFind, SearchesLeaveNothingBehind) {
    PathLoaded loaded(PathGridWorldOf(PathGridBrickMaze(30, 30, 50, 3, 0.2f, 42)));
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < 20; ++i) {
        uint32_t ts, tg;
        const PathPoint a = RandomInside(loaded.layout, &rng, &ts);
        const PathPoint b = RandomInside(loaded.layout, &rng, &tg);
        const FindResult first = FindOn(loaded.path, a, b);
        const FindResult second = FindOn(loaded.path, a, b);
        ASSERT_EQ(first.count, second.count);
        for (uint32_t k = 0; k < first.count; ++k) {
            EXPECT_EQ(first.points[k].x, second.points[k].x);
            EXPECT_EQ(first.points[k].y, second.points[k].y);
        }
    }
}

}  // namespace
