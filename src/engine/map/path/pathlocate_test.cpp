/*
 * Checks point location on generated mazes against a plain search of the layout's trapezoids.
 * Random points are sorted by that search into held, within the buffer and out of reach, and each
 * group has its own expectations for PathLocatePoint and the two yes-or-no queries. A second test
 * covers a map index past the end.
 */
#include "engine/map/path/path_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Point location against every trapezoid: the one that holds the point, or
// the nearest within the buffer distance, whose boundary the point is
// moved onto.
TEST(PathLocate, AgreesWithBruteForce) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        PathLoaded loaded(PathGridWorldOf(PathGridBrickMaze(40, 30, 64, 2 + seed, 0.3f, seed)));
        ASSERT_NE(loaded.path, nullptr);
        std::mt19937 rng(seed);
        // The points reach 100 units past the 2560 by 1920 maze on each side, far enough for some
        // to lie beyond the buffer.
        std::uniform_real_distribution<float> ux(-100, 40 * 64 + 100), uy(-100, 30 * 64 + 100);
        for (uint32_t i = 0; i < 3000; ++i) {
            const PathPoint p = {ux(rng), uy(rng), 0, PATH_NO_TRAPEZOID};
            int inside = -1;
            float nearest = 1e30f;
            for (uint32_t t = 0; t < loaded.layout.trapezoids.size(); ++t) {
                const PathGridTrapezoid& z = loaded.layout.trapezoids[t];
                if (PathFixtureStrictlyInside(z, p.x, p.y) && inside < 0)
                    inside = int(t);
                nearest = std::min(nearest, PathFixtureDistSq(z, p.x, p.y));
            }
            PathPoint out;
            const bool found = PathLocatePoint(loaded.path, p, &out);
            SCOPED_TRACE("point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            if (inside >= 0) {
                ASSERT_TRUE(found);
                const PathGridTrapezoid& z = loaded.layout.trapezoids[out.trapezoid];
                // On a thin wall two trapezoids hold the point; either will do.
                EXPECT_TRUE(PathFixtureStrictlyInside(z, p.x, p.y));
                EXPECT_EQ(out.x, p.x);
                EXPECT_EQ(out.y, p.y);
                EXPECT_TRUE(PathIsPointWalkable(loaded.path, loaded.world.rect, p));
            } else if (nearest < 49.5f * 49.5f) {
                // Distances from 49.5 to 50.5 are left unchecked by both branches, since rounding
                // at the buffer's limit may decide either way.
                ASSERT_TRUE(found);
                const PathGridTrapezoid& z = loaded.layout.trapezoids[out.trapezoid];
                // Moved onto (a hair inside) the nearest trapezoid's boundary.
                EXPECT_LE(PathFixtureDistSq(z, out.x, out.y), 0.0001f);
                const float moved = (out.x - p.x) * (out.x - p.x) + (out.y - p.y) * (out.y - p.y);
                // The slack covers the 0.01 inset and grows by one percent of the distance: at 40
                // units it is 0.42.
                EXPECT_NEAR(std::sqrt(moved), std::sqrt(nearest), 0.02f + 0.01f * std::sqrt(nearest));
                // A point in the buffer counts as on the map but not as walkable, which tells the
                // two queries apart.
                EXPECT_TRUE(PathIsPointOnMap(loaded.path, p));
                EXPECT_FALSE(PathIsPointWalkable(loaded.path, loaded.world.rect, p));
            } else if (nearest > 50.5f * 50.5f) {
                EXPECT_FALSE(found);
                EXPECT_EQ(out.trapezoid, PATH_NO_TRAPEZOID);
                EXPECT_FALSE(PathIsPointOnMap(loaded.path, p));
            }
        }
    }
}

TEST(PathLocate, AMapIndexBeyondTheMapsFindsNothing) {
    PathLoaded loaded(PathGridWorldOf(PathGridBrickMaze(4, 4, 64, 2, 0, 1)));
    PathPoint out;
    // The world has one map, so 1 is the first index out of range. The same coordinates on map 0
    // succeed below, so the index alone makes this fail.
    EXPECT_FALSE(PathLocatePoint(loaded.path, {10, 10, 1, 0}, &out));
    EXPECT_TRUE(PathLocatePoint(loaded.path, {10, 10, 0, 0}, &out));
}

}  // namespace
