/*
 * Builds one small world with a ground and two prop decks, and runs the facade's calls on a
 * freshly loaded copy of it in each test. The tests check the lookups between props and maps in
 * both directions, then points around an obstacle's edge and the ground's border. The last one
 * switches a deck off and on again, and expects both the search and the walk to follow. Map
 * numbers in the expectations are positions in the world's map list.
 */
#include "engine/map/path/path_fixture.h"

#include <gtest/gtest.h>

namespace {

// A 300 x 300 ground with an obstacle, and two decks of prop 9 (its
// layers 0 and 1) east of it; the first is joined to the ground.
PathGridWorld OpsWorld() {
    PathGridWorld world;
    world.rect = {0, 0, 900, 300};
    PathGridMap ground;
    ground.xs = {0, 300};
    ground.ys = {0, 300};
    ground.walkable = {1};
    PathGridMap deck;
    deck.xs = {300, 600};
    deck.ys = {0, 300};
    deck.walkable = {1};
    deck.propIndex = 9;
    // The order sets the map numbers: ground 0, decks 1 and 2. Both decks cover the same
    // rectangle, so only the map number tells them apart.
    world.maps = {ground, deck, deck};
    world.portals = {{0, 1, 300, 0, 300, 1}};
    world.obstacles = {{100, 100, 30}};
    return world;
}

TEST(PathOps, PropTableAndPropsOfMaps) {
    PathLoaded loaded(OpsWorld());
    ASSERT_NE(loaded.path, nullptr);
    EXPECT_EQ(PathGetPropMap(loaded.path, 9, 0), 1u);
    EXPECT_EQ(PathGetPropMap(loaded.path, 9, 1), 2u);
    EXPECT_EQ(PathGetPropMap(loaded.path, 8, 0), 0u) << "a prop without path maps: the ground";
    int32_t index = 0, layer = 0;
    PathGetProp(loaded.path, 0, &index, &layer);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(layer, -1);
    PathGetProp(loaded.path, 2, &index, &layer);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(layer, 1);
}

TEST(PathOps, PointTests) {
    PathLoaded loaded(OpsWorld());
    ASSERT_NE(loaded.path, nullptr);
    const CRect& rect = loaded.world.rect;
    // The obstacle at (100, 100) with radius 30 ends at x = 130 on this row, hence the pair of
    // points at 129.9 and 130.1.
    struct {
        PathPoint point;
        bool walkable, onMap;
    } const cases[] = {
        {{50, 250, 0, 0}, true, true},
        {{100, 100, 0, 0}, false, true},     // inside the obstacle
        {{129.9f, 100, 0, 0}, false, true},  // just inside its edge
        {{130.1f, 100, 0, 0}, true, true},
        {{-30, 150, 0, 0}, false, true},     // off the ground, within the buffer
        {{-60, 150, 0, 0}, false, false},
        {{450, 150, 1, 0}, true, true},      // on the deck's own map
        {{450, 150, 0, 0}, false, false},    // the ground does not reach it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << " on map " << c.point.map);
        EXPECT_EQ(PathIsPointWalkable(loaded.path, rect, c.point), c.walkable);
        EXPECT_EQ(PathIsPointOnMap(loaded.path, c.point), c.onMap);
    }
}

TEST(PathOps, ADisabledPropStopsSearchesAndWalks) {
    PathLoaded loaded(OpsWorld());
    ASSERT_NE(loaded.path, nullptr);
    // The start is 50 units west of the border at x = 300, the goal 150 units east of it.
    const PathPoint start = {250, 150, 0, PATH_NO_TRAPEZOID}, goal = {450, 150, 1, PATH_NO_TRAPEZOID};
    PathPoint out[8];
    uint32_t count = 0;
    // The last point decides: a path that ends on the ground does not count as reaching the deck.
    // The count is tested first because count - 1 would wrap at zero.
    auto reaches = [&]() {
        PathFind(loaded.path, start, goal, 1e6f, 8, &count, out);
        return count && out[count - 1].map == 1;
    };
    auto walksOnto = [&]() {
        PathDir(loaded.path, start, {1, 0}, 200, 1, 8, &count, out);
        return count && out[count - 1].map == 1;
    };
    EXPECT_TRUE(reaches());
    EXPECT_TRUE(walksOnto());
    PathDisableMap(loaded.path, PathGetPropMap(loaded.path, 9, 0));
    EXPECT_FALSE(reaches());
    EXPECT_FALSE(walksOnto());
    // Map 1 is what the lookup of prop 9, layer 0 gave above, so this undoes the same disable.
    PathEnableMap(loaded.path, 1);
    EXPECT_TRUE(reaches());
    EXPECT_TRUE(walksOnto());
}

}  // namespace
