#include "engine/services/gridray.h"

#include "engine/services/gridray_test_util.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;   // (col, row)

const PartitionRect kGrid = {-100, -50, 250, 100};   // 7 x 5 cells of 50 x 30

Cells Walk(const CVector2& from, const CVector2& to) {
    GridRay walk;
    GridRayInit(&walk, kGrid, 7, 5);
    Cells cells;
    if (GridRayBegin(&walk, from, to))
        do
            cells.push_back({walk.col, walk.row});
        while (GridRayNext(&walk) && cells.size() < 100);
    return cells;
}

// The distance from (x, y) to the nearest cell corner.
double CornerDistance(double x, double y) {
    double cx = std::remainder(x - kGrid.minX, 50.0), cy = std::remainder(y - kGrid.minY, 30.0);
    return std::hypot(cx, cy);
}

TEST(GridRay, SegmentsAndRaysFromTheParts) {
    // Inside one cell: that cell, then the end.
    EXPECT_EQ(Walk({-90, 90}, {-60, 75}), (Cells{{0, 0}}));
    // Across three cells of one row, left to right.
    EXPECT_EQ(Walk({-80, 10}, {40, 10}), (Cells{{0, 3}, {1, 3}, {2, 3}}));
    // From the right, leftwards, entering from outside.
    EXPECT_EQ(Walk({400, 80}, {160, 80}), (Cells{{6, 0}, {5, 0}}));
    // Starting outside and pointing away.
    EXPECT_TRUE(Walk({300, 0}, {400, 10}).empty());
    // Too short to reach the grid.
    EXPECT_TRUE(Walk({300, 0}, {260, 0}).empty());
    // A point.
    EXPECT_EQ(Walk({0, 0}, {0, 0}), (Cells{{2, 3}}));

    PartitionRect cell;
    GridRay walk;
    GridRayInit(&walk, kGrid, 7, 5);
    ASSERT_EQ(GridRayBegin(&walk, {60, -40}, {60, -40}), 1);
    GridRayGetCellRect(&walk, &cell);
    EXPECT_EQ(cell.minX, 50.0f);
    EXPECT_EQ(cell.maxX, 100.0f);
    EXPECT_EQ(cell.minY, -50.0f);
    EXPECT_EQ(cell.maxY, -20.0f);
}

// Random segments against the cells whose boxes they meet; segments that
// pass within a hair of a cell corner are left out (which cells they touch
// there is a matter of rounding).
TEST(GridRay, SegmentsVisitTheCellsTheyCrossInOrder) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> x(-180, 330), y(-110, 160);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        CVector2 a = {x(rng), y(rng)}, b = {x(rng), y(rng)};
        if (round % 5 == 0)
            b.y = a.y;   // horizontal
        bool nearCorner = false;
        for (int s = 0; s <= 2000 && !nearCorner; ++s) {
            double t = s / 2000.0;
            nearCorner = CornerDistance(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)) < 0.2;
        }
        if (nearCorner)
            continue;
        ++checked;
        std::set<std::pair<int32_t, int32_t>> expected;
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t col = 0; col < 7; ++col)
                if (SegmentMeetsBox(a.x, a.y, b.x, b.y, -100 + 50 * col, 100 - 30 * (row + 1), -100 + 50 * (col + 1),
                                    100 - 30 * row))
                    expected.insert({col, row});
        Cells cells = Walk(a, b);
        const std::set<std::pair<int32_t, int32_t>> visited(cells.begin(), cells.end());
        ASSERT_EQ(visited, expected)
            << a.x << "," << a.y << " -> " << b.x << "," << b.y;
        ASSERT_EQ(cells.size(), expected.size());
        for (size_t i = 1; i < cells.size(); ++i) {
            int32_t dc = cells[i].first - cells[i - 1].first, dr = cells[i].second - cells[i - 1].second;
            ASSERT_EQ(std::abs(dc) + std::abs(dr), 1);
            // Columns follow dx, rows (counted downwards) follow -dy.
            ASSERT_TRUE(dc == 0 || (dc > 0) == (b.x > a.x));
            ASSERT_TRUE(dr == 0 || (dr > 0) == (b.y < a.y));
        }
    }
    EXPECT_GT(checked, 2000);
}

// A clipped ray walks the cells of the unclipped walk while they stay inside
// the cells the clip rect touches, and nothing when it enters the grid
// outside them.
TEST(GridRay, ClippedRaysStayInTheirCells) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> x(-180, 330), y(-110, 160), angle(0, 6.2831853f);
    for (int round = 0; round < 2000; ++round) {
        CVector2 start = {x(rng), y(rng)};
        float a = angle(rng);
        CVector2 dir = {std::cos(a), std::sin(a)};
        PartitionRect clip = {x(rng), y(rng), 0, 0};
        clip.maxX = clip.minX + std::fabs(x(rng));
        clip.maxY = clip.minY + std::fabs(y(rng));
        Cells all = Walk(start, {start.x + 2000 * dir.x, start.y + 2000 * dir.y});
        int32_t x0 = int32_t(std::floor((std::max(clip.minX, -100.0f) + 100) / 50));
        int32_t y0 = int32_t(std::floor((100 - std::min(clip.maxY, 100.0f)) / 30));
        int32_t x1 = int32_t(std::ceil((std::min(clip.maxX, 250.0f) + 100) / 50));
        int32_t y1 = int32_t(std::ceil((100 - std::max(clip.minY, -50.0f)) / 30));
        Cells expected;
        for (auto [col, row] : all) {
            if (col < x0 || col >= x1 || row < y0 || row >= y1)
                break;
            expected.push_back({col, row});
        }
        GridRay walk;
        GridRayInit(&walk, kGrid, 7, 5);
        Cells cells;
        if (GridRayBeginClipped(&walk, start, dir, clip))
            do
                cells.push_back({walk.col, walk.row});
            while (GridRayNext(&walk) && cells.size() < 100);
        ASSERT_EQ(cells, expected) << round;
    }
}

TEST(Polygon, WindingAndBoundingCircle) {
    // Containment counts a point within a unit of cross product of an edge
    // line as on it, so the square is in world units.
    const CVector2 big[] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    EXPECT_EQ(PolygonContainsPoint({0, 0}, big, 4), 1);
    EXPECT_EQ(PolygonContainsPoint({51, 0}, big, 4), 0);
    EXPECT_EQ(PolygonContainsPoint({49, 0}, big, 4), 1);
    const CVector2 square[] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    EXPECT_EQ(PolygonContainsPoint({0, 0}, square, 4), 0);
    CVector2 centre;
    float radiusSq;
    PolygonBoundingCircle(square, 4, &centre, &radiusSq);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(radiusSq, 0.5f);

    // Random star-shaped polygons (simple, either winding) against the
    // crossing count in double, away from the edges.
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> radius(50, 400), coord(-450, 450);
    for (int round = 0; round < 300; ++round) {
        std::vector<CVector2> poly;
        uint32_t n = 3 + rng() % 12;
        for (uint32_t i = 0; i < n; ++i) {
            float a = 6.2831853f * (float(i) + 0.3f) / float(n) * (round % 2 ? 1 : -1);
            float r = radius(rng);
            poly.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
        }
        for (int k = 0; k < 50; ++k) {
            CVector2 p = {coord(rng), coord(rng)};
            bool inside = false, near = false;
            for (uint32_t i = 0; i < n; ++i) {
                const CVector2 &a = poly[i], &b = poly[(i + 1) % n];
                double ex = b.x - a.x, ey = b.y - a.y;
                double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                near = near || std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y) < 0.5;
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey)
                    inside = !inside;
            }
            if (near)
                continue;
            ASSERT_EQ(PolygonContainsPoint(p, poly.data(), n), inside ? 1 : 0) << round << ":" << k;
        }
    }
}

}  // namespace
