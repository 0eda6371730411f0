#include "engine/map/path/path.h"
#include "engine/map/path/pathobstacle.h"

#include "base/rtl/log/log_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float OBSTACLE_INF = std::numeric_limits<float>::infinity();

// The first touch of a circle of radius R moving from s along d with the
// circle c, as a fraction of d, the way the grid computes it.
float TouchTime(const CCircle& c, const CVector2& s, const CVector2& d, float R) {
    const CVector2 w = {s.x - c.x, s.y - c.y};
    const float m = w.x * d.x + w.y * d.y;
    if (!(m < 0))
        return OBSTACLE_INF;
    const float k = (R + c.r) * (R + c.r), q = w.x * w.x + w.y * w.y;
    if (k > q)
        return 0;
    const float dd = d.x * d.x + d.y * d.y;
    const float disc = m * m - dd * (q - k);
    if (!(disc > 0))
        return OBSTACLE_INF;
    const float t = (-m - std::sqrt(disc)) / dd;
    return t >= 0 ? t : OBSTACLE_INF;
}

std::vector<CCircle> RandomCircles(std::mt19937* rng, const CRect& r, uint32_t n) {
    std::uniform_real_distribution<float> ux(r.x0, r.x1), uy(r.y0, r.y1), ur(0, 60);
    std::vector<CCircle> circles;
    for (uint32_t i = 0; i < n; ++i)
        circles.push_back({ux(*rng), uy(*rng), i % 7 == 0 ? 0 : ur(*rng)});
    return circles;
}

TEST(PathObstacle, ContainsAgreesWithBruteForce) {
    std::mt19937 rng(3);
    const CRect rect = {-3000, -2000, 3100, 2500};
    const std::vector<CCircle> circles = RandomCircles(&rng, rect, 400);
    PathObstacleGrid grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, uint32_t(circles.size()), circles.data(), &grid));
    EXPECT_EQ(grid.cellsX, 6u);
    EXPECT_EQ(grid.cellsY, 5u);
    std::uniform_real_distribution<float> ux(rect.x0, rect.x1), uy(rect.y0, rect.y1);
    for (uint32_t i = 0; i < 20000; ++i) {
        const CVector2 p = {ux(rng), uy(rng)};
        bool want = false;
        for (const CCircle& c : circles)
            want = want || c.r * c.r > (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        ASSERT_EQ(PathObstacleContains(grid, rect, p), int(want)) << p.x << ", " << p.y;
    }
    // On a circle is not inside; on the map's border never is.
    const CRect small = {0, 0, 2048, 2048};
    const CCircle one[] = {{100, 100, 50}, {0, 500, 100}};
    ASSERT_TRUE(PathObstacleGridBuild(small, 2, one, &grid));
    EXPECT_EQ(PathObstacleContains(grid, small, {150, 100}), 0);
    EXPECT_EQ(PathObstacleContains(grid, small, {149, 100}), 1);
    EXPECT_EQ(PathObstacleContains(grid, small, {0, 500}), 0);
}

// In a map of one cell the walk has one cell: the answer is the earliest
// touch of all circles.
TEST(PathObstacle, IntersectInOneCellIsTheEarliestTouch) {
    std::mt19937 rng(5);
    const CRect rect = {0, 0, 1000, 1000};
    const std::vector<CCircle> circles = RandomCircles(&rng, rect, 60);
    PathObstacleGrid grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, uint32_t(circles.size()), circles.data(), &grid));
    std::uniform_real_distribution<float> u(0, 1000), ud(-300, 300);
    for (uint32_t i = 0; i < 5000; ++i) {
        const CVector2 s = {u(rng), u(rng)}, d = {ud(rng), ud(rng)};
        const float R = i % 3 ? 10.0f : 0.0f;
        float want = OBSTACLE_INF;
        for (const CCircle& c : circles) {
            if (c.r != 0)
                want = std::min(want, TouchTime(c, s, d, R));
        }
        CVector2 centre;
        float radius;
        const float got = PathObstacleIntersect(grid, rect, s, d, R, rect, &centre, &radius);
        ASSERT_EQ(got, want) << i;
        if (got != OBSTACLE_INF)
            EXPECT_GT(radius, 0);
        else
            EXPECT_EQ(radius, 0);
    }
}

// Over many cells the first cell with a touch decides: the answer is a real
// touch of the circle it names, never earlier than the earliest of all.
TEST(PathObstacle, IntersectOverCellsGivesATouchOfTheNamedCircle) {
    std::mt19937 rng(9);
    const CRect rect = {0, 0, 6000, 5000};
    const std::vector<CCircle> circles = RandomCircles(&rng, rect, 800);
    PathObstacleGrid grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, uint32_t(circles.size()), circles.data(), &grid));
    std::uniform_real_distribution<float> ux(0, 6000), uy(0, 5000), ud(-3000, 3000);
    uint32_t hits = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        const CVector2 s = {ux(rng), uy(rng)}, d = {ud(rng), ud(rng)};
        float earliest = OBSTACLE_INF;
        for (const CCircle& c : circles) {
            if (c.r != 0)
                earliest = std::min(earliest, TouchTime(c, s, d, 20));
        }
        CVector2 centre;
        float radius;
        const float got = PathObstacleIntersect(grid, rect, s, d, 20, rect, &centre, &radius);
        if (got == OBSTACLE_INF) {
            EXPECT_EQ(earliest, OBSTACLE_INF);
            continue;
        }
        ++hits;
        EXPECT_GE(got, earliest);
        EXPECT_EQ(got, TouchTime({centre.x, centre.y, radius}, s, d, 20));
    }
    EXPECT_GT(hits, 100u);
}

TEST(PathObstacle, IntersectCases) {
    const CRect rect = {0, 0, 2048, 2048};
    const CCircle circles[] = {{500, 500, 40}};
    PathObstacleGrid grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, 1, circles, &grid));
    CVector2 centre;
    float radius;
    // A direction of length 2: a touch 10 units away is 5 of it.
    EXPECT_FLOAT_EQ(PathObstacleIntersect(grid, rect, {450, 500}, {-2, 0}, 0, rect, &centre, &radius),
                    OBSTACLE_INF);
    EXPECT_FLOAT_EQ(PathObstacleIntersect(grid, rect, {450, 500}, {2, 0}, 0, rect, &centre, &radius), 5);
    EXPECT_EQ(centre.x, 500);
    EXPECT_EQ(radius, 40);
    // Starting in the grown circle: moving towards it gives 0, away ignores it.
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {455, 500}, {1, 0}, 10, rect, &centre, &radius), 0);
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {455, 500}, {-1, 0}, 10, rect, &centre, &radius), OBSTACLE_INF);
    EXPECT_EQ(centre.x, OBSTACLE_INF);
    // A start far beyond any map, and a direction whose square vanishes.
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {-1.7e38f, 500}, {10, 0}, 0, rect, &centre, &radius), OBSTACLE_INF);
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {450, 500}, {1e-30f, 0}, 0, rect, &centre, &radius), OBSTACLE_INF);
    // No direction, and bounds away from the obstacle's cell.
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {450, 500}, {0, 0}, 0, rect, &centre, &radius), OBSTACLE_INF);
    EXPECT_EQ(PathObstacleIntersect(grid, rect, {450, 500}, {2, 0}, 0, {1100, 1100, 2000, 2000}, &centre, &radius),
              OBSTACLE_INF);
}

TEST(PathObstacle, BuildStoresACircleInEveryCellItsGrownSquareTouchesAndDropsWhatTheRecordCannotHold) {
    const CRect rect = {0, 0, 3072, 3072};
    // Near the corner of four cells: stored in each.
    const CCircle corner[] = {{1000, 2040, 10}, {500, 500, 0}};
    PathObstacleGrid grid;
    ASSERT_TRUE(PathObstacleGridBuild(rect, 2, corner, &grid));
    EXPECT_EQ(grid.circles.Count(), 4u);
    uint32_t cells = 0;
    for (const PathObstacleCell& cell : grid.cells)
        cells += cell.count ? 1 : 0;
    EXPECT_EQ(cells, 4u);
    // 300 circles in one cell: 255 stay, one log line says so.
    std::vector<CCircle> crowd(300, CCircle{500, 500, 5});
    LogCapture log;
    ASSERT_TRUE(PathObstacleGridBuild(rect, uint32_t(crowd.size()), crowd.data(), &grid));
    EXPECT_EQ(grid.circles.Count(), 255u);
    EXPECT_TRUE(log.Saw(u"45 obstacle circles dropped"));
    // The record round trip.
    TArray<uint8_t> bytes;
    PathObstacleGridWrite(grid, &bytes);
    EXPECT_EQ(bytes.Count(), 6u + 9 * 3 + 255 * 12);
    PathObstacleGrid back;
    const uint8_t* cursor = bytes.Ptr();
    ASSERT_TRUE(PathObstacleGridRead(&cursor, bytes.Term(), rect, &back));
    EXPECT_EQ(cursor, bytes.Term());
    EXPECT_EQ(back.circles.Count(), 255u);
    EXPECT_EQ(back.cells[2 * 3 + 0].count, 255u);   // row 2 from the top, column 0
}

}  // namespace
