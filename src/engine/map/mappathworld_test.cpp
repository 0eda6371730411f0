// The generated world's path maps, built by the client while it converts
// the downloaded map: the ground from the terrain, the collision border and
// the props' walls, and the bridge's deck joined to the ground at its ends.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/map/map.h"
#include "engine/map/maparchive_fixture.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathprobe_testing.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prworld_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/map/zones/zones.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WORLD_ID = 0x7800;
constexpr uint32_t WORLD_SEED = 1;

class MapPathWorld : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestEnsureArchive();
        MapResetProcessState();
        MapStartup();
        std::vector<PropsWorldFile> files;
        m_world = MapWriteWorldWithProps(WORLD_ID, WORLD_SEED, 4, &files);
        for (const PropsWorldFile& file : files)
            MapTestWriteStream(file.fileId, 0, file.bytes);
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            MapTestWriteStream(WORLD_ID + 1 + k, 0, TrnTestTileTexture(TrnTestGround(k), WORLD_SEED));
    }
    void TearDown() override {
        MapUnload();
        MapResetProcessState();
    }
    // Converts the Stripped image as a download is converted, and loads it.
    void Load(const MapBytes& image) {
        const std::u16string name = MapArchiveName(WORLD_ID);
        TArray<uint8_t> bloated;
        MsProgress progress;
        ASSERT_TRUE(MapConvert(name.c_str(), uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
        MapTestWriteStream(WORLD_ID, 0, image);
        MapTestWriteStream(WORLD_ID, 1, MapBytes(bloated.Ptr(), bloated.Term()));
        ASSERT_EQ(MapLoad(name.c_str(), 0, nullptr, nullptr), 1u);
        ASSERT_TRUE(MapGetCurrent()->path);
    }
    // The ground cover's plants from level 2 up on the loaded map's ground,
    // as the conversion exported them into the obstacle grid.
    static std::vector<ZonePlacement> Bushes() {
        std::vector<ZonePlacement> bushes;
        if (Zones* zones = static_cast<Zones*>(MapGetCurrent()->zones)) {
            ZonesSetTerrain(zones, MapGetCurrent()->terrain);
            ZonesGetPlacements(zones, 2, true, &bushes);
        }
        return bushes;
    }
    MapBytes m_world;
};

TEST_F(MapPathWorld, TheSettledChecksumMatchesTheClientsOwnBuild) {
    Load(m_world);
    EXPECT_FALSE(MapPathIsInSync()) << "the written chunk carries 0";
    MapUnload();
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    EXPECT_TRUE(MapPathIsInSync());
    // The same build twice gives the same checksum.
    MapBytes again = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &again));
    EXPECT_EQ(again, settled);
}

TEST_F(MapPathWorld, TheBridgesDeckIsAPathMapOfItsOwn) {
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    MapRecord* map = MapGetCurrent();
    const PathState* path = map->path;
    ASSERT_EQ(PathGetMapCount(path), 3u) << "the ground, the house's floor and the bridge's deck";

    // The floor's map belongs to the house, the first placement, the deck's
    // to the bridge, the last.
    Props* props = static_cast<Props*>(map->props);
    ASSERT_TRUE(props);
    const int32_t bridge = int32_t(PropsGetCount(props) - 1);
    const struct {
        int32_t prop;
        uint32_t map;
    } owners[] = {{0, 1}, {bridge, 2}};
    for (const auto& owner : owners) {
        int32_t propIndex = -1, propLayer = -1;
        PathGetProp(path, owner.map, &propIndex, &propLayer);
        EXPECT_EQ(propIndex, owner.prop);
        EXPECT_EQ(propLayer, 0);
        EXPECT_EQ(PathGetPropMap(path, owner.prop, 0), owner.map);
    }

    CVector3 at;
    ASSERT_TRUE(PropsGetPosition(props, uint32_t(bridge), &at));
    const PathPoint deck = {at.x, at.y, 2, PATH_NO_TRAPEZOID};
    EXPECT_TRUE(MapPathIsValid(deck)) << "the middle of the deck";
    EXPECT_FALSE(MapPathIsValid({at.x + 400, at.y, 2, PATH_NO_TRAPEZOID})) << "beside the deck";
}

TEST_F(MapPathWorld, RocksAndTreesAreWallsOfTheGround) {
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    Props* props = static_cast<Props*>(MapGetCurrent()->props);
    // The house (placement 0) stands on the ground: its middle is walled off.
    CVector3 house;
    ASSERT_TRUE(PropsGetPosition(props, 0, &house));
    EXPECT_FALSE(MapPathIsValid({house.x, house.y, 0, PATH_NO_TRAPEZOID}));
    uint32_t walkable = 0;
    for (uint32_t d = 0; d < 8; ++d) {
        const float a = float(d) * 0.785398f;
        walkable += MapPathIsValid({house.x + 450 * std::cos(a), house.y + 450 * std::sin(a), 0,
                                    PATH_NO_TRAPEZOID});
    }
    EXPECT_GT(walkable, 0u) << "the ground round the house";
}

// The ground cover's bushes (its plants from level 2 up) stand in the
// obstacle grid as the circles of their models' cylinders: on walkable
// ground a bush's middle is no valid position, and a circle moving at it
// stops at its rim.
TEST_F(MapPathWorld, TheGroundCoversBushesAreObstacles) {
    Load(m_world);
    const std::vector<ZonePlacement> bushes = Bushes();
    ASSERT_GT(bushes.size(), 20u);
    uint32_t onGround = 0;
    for (const ZonePlacement& bush : bushes) {
        ASSERT_GT(bush.size, 0.0f);
        const PathPoint middle = {bush.position.x, bush.position.y, 0, PATH_NO_TRAPEZOID};
        if (!MapPathLocate(middle))
            continue;   // on ground too steep to walk
        ++onGround;
        EXPECT_FALSE(MapPathIsValid(middle)) << bush.position.x << ", " << bush.position.y;
        // From 50 units outside its rim straight at its middle.
        const float reach = bush.size + 50;
        const PathPoint start = {bush.position.x - reach, bush.position.y, 0, PATH_NO_TRAPEZOID};
        const CRect bounds = {start.x - 10, bush.position.y - 10, bush.position.x + 10, bush.position.y + 10};
        CVector2 centre;
        float radius = 0;
        const float hit = MapPathQueryObstacle(start, {reach, 0}, 0, bounds, &centre, &radius);
        EXPECT_LE(hit, 50 / reach + 1e-3f) << bush.position.x << ", " << bush.position.y;
        EXPECT_GT(radius, 0.0f);
    }
    EXPECT_GT(onGround, 10u);
}


// The house's floor is a map of its own, entered from the ground through
// the doorway in its west wall (the ground east and south of the house is
// too steep to walk): a walk from the yard before the doorway to the middle
// of the room passes the doorway, and back; from the ground north of the
// house the walls turn a walk round to the doorway.
TEST_F(MapPathWorld, TheHouseIsEnteredThroughItsDoorway) {
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    const PathState* path = MapGetCurrent()->path;
    Props* props = static_cast<Props*>(MapGetCurrent()->props);
    CVector3 house;
    ASSERT_TRUE(PropsGetPosition(props, 0, &house));
    const uint32_t floorMap = PathGetPropMap(path, 0, 0);
    ASSERT_NE(floorMap, 0u) << "the floor is a path map of its own";
    auto at = [&](float x, float y, uint32_t map) {
        const CVector2 p = PropsWorldPoint(house, PROPS_WORLD_HOUSE_TURN, x, y);
        return PathPoint{p.x, p.y, map, PATH_NO_TRAPEZOID};
    };
    // A world point in the house's own frame.
    const CVector2 east = PropsWorldPoint(house, PROPS_WORLD_HOUSE_TURN, 1, 0);
    const float ex = east.x - house.x, ey = east.y - house.y;
    auto local = [&](const PathPoint& p) {
        const float dx = p.x - house.x, dy = p.y - house.y;
        return CVector2{ex * dx + ey * dy, ex * dy - ey * dx};
    };
    const float wall = -PROPS_WORLD_HOUSE_HALF_X, doorY = PROPS_WORLD_DOORWAY_Y;
    const PathPoint room = at(0, 0, floorMap);
    const PathPoint yard = at(wall - 150, doorY, 0);
    const PathPoint north = at(-100, PROPS_WORLD_HOUSE_HALF_Y + 200, 0);
    ASSERT_TRUE(MapPathIsValid(room)) << "the middle of the room";
    ASSERT_TRUE(MapPathIsValid(yard)) << "the ground before the doorway";
    ASSERT_TRUE(MapPathIsValid(north)) << "the ground north of the house";
    EXPECT_FALSE(MapPathIsValid(at(0, 0, 0))) << "the ground under the floor";
    EXPECT_FALSE(MapPathIsValid(at(wall - 150, doorY, floorMap))) << "the floor ends at the walls";

    const struct {
        const char* what;
        PathPoint from, to;
    } walks[] = {
        {"in", yard, room},
        {"out", room, yard},
        {"in from the north", north, room},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.what);
        PathPoint points[64];
        uint32_t count = 0;
        MapPathFind(walk.from, walk.to, 100000, 64, &count, points);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(points[count - 1].x, walk.to.x);
        EXPECT_EQ(points[count - 1].y, walk.to.y);
        EXPECT_EQ(points[count - 1].map, walk.to.map);
        // The one step from one map to the other crosses the west wall's
        // line in the doorway.
        PathPoint previous = walk.from;
        uint32_t crossings = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (points[i].map != previous.map) {
                ++crossings;
                // The step reaches the wall's line (it may end on it, in
                // the portal) and meets it in the doorway.
                const CVector2 a = local(previous), b = local(points[i]);
                ASSERT_LE(std::fmin(a.x, b.x), wall + 1);
                ASSERT_GE(std::fmax(a.x, b.x), wall - 1);
                const float t = a.x == b.x ? 0 : std::clamp((wall - a.x) / (b.x - a.x), 0.0f, 1.0f);
                EXPECT_LE(std::fabs(a.y + t * (b.y - a.y) - doorY), PROPS_WORLD_DOORWAY_HALF_WIDTH + 1);
            }
            previous = points[i];
        }
        EXPECT_EQ(crossings, 1u);
        const float distance = MapPathDistance(walk.from, walk.to, 100000, 0);
        EXPECT_EQ(MapPathDistance(walk.to, walk.from, 100000, 0), distance);
    }
    EXPECT_NEAR(MapPathDistance(yard, room, 100000, 0), std::hypot(wall - 150, doorY), 20.0f)
        << "straight through the doorway";
    EXPECT_GT(MapPathDistance(north, room, 100000, 0), std::hypot(100.0f, PROPS_WORLD_HOUSE_HALF_Y + 200) + 100)
        << "round the north-west corner, not through the wall";
}

// The deck's ends lie on the banks: a walk from its middle crosses either
// end onto the ground, and back. North of the lake the bank lies in a basin
// that a steep ridge parts from the rest of the dry ground: only the seed
// past the deck's end reaches it.
TEST_F(MapPathWorld, TheDeckIsJoinedToTheGroundAtBothEnds) {
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    Props* props = static_cast<Props*>(MapGetCurrent()->props);
    CVector3 at;
    ASSERT_TRUE(PropsGetPosition(props, PropsGetCount(props) - 1, &at));
    const uint32_t deckMap = PathGetPropMap(MapGetCurrent()->path, int32_t(PropsGetCount(props) - 1), 0);
    ASSERT_NE(deckMap, 0u);
    const PathPoint deck = {at.x, at.y, deckMap, PATH_NO_TRAPEZOID};
    EXPECT_FALSE(MapPathIsValid({at.x, at.y, 0, PATH_NO_TRAPEZOID})) << "the water under the deck";
    for (float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side < 0 ? "south" : "north");
        // The deck's end, then a step onto the bank.
        float end = 0;
        while (end < 5000 && MapPathIsValid({at.x, at.y + side * (end + 10), deckMap, PATH_NO_TRAPEZOID}))
            end += 10;
        ASSERT_GT(end, 500.0f);
        const float reach = end + 200;
        const PathPoint ground = {at.x, at.y + side * reach, 0, PATH_NO_TRAPEZOID};
        ASSERT_TRUE(MapPathIsValid(ground)) << "the bank past the end";
        PathPoint points[32];
        uint32_t count = 0;
        MapPathFind(deck, ground, 100000, 32, &count, points);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(points[count - 1].x, ground.x);
        EXPECT_EQ(points[count - 1].y, ground.y);
        EXPECT_EQ(points[count - 1].map, 0u);
        MapPathFind(ground, deck, 100000, 32, &count, points);
        ASSERT_GE(count, 1u);
        EXPECT_EQ(points[count - 1].map, deckMap);
        const float there = MapPathDistance(deck, ground, 100000, 0);
        EXPECT_NEAR(there, reach, 50.0f);
        EXPECT_EQ(MapPathDistance(ground, deck, 100000, 0), there);
    }
}

// Point location on the built maps (the ground and the deck) against every
// trapezoid: a point inside one is found in one that holds it, and is
// walkable unless a plant's circle covers it; a point in none is not
// walkable, and moves at most the buffer distance onto a trapezoid.
TEST_F(MapPathWorld, PointLocationAgreesWithBruteForceOnTheBuiltMaps) {
    MapBytes settled = m_world;
    ASSERT_TRUE(MapWriteWorldSettlePathChecksum(MapArchiveName(WORLD_ID), &settled));
    Load(settled);
    PathState* path = MapGetCurrent()->path;
    const std::vector<ZonePlacement> bushes = Bushes();
    auto inBush = [&](const PathPoint& p) {
        for (const ZonePlacement& b : bushes) {
            const float dx = b.position.x - p.x, dy = b.position.y - p.y;
            if (b.size * b.size > dx * dx + dy * dy)
                return true;
        }
        return false;
    };
    std::mt19937 random(7);
    for (uint32_t map = 0; map < PathGetMapCount(path); ++map) {
        uint32_t count = 0;
        CRect bounds;
        ASSERT_TRUE(PathProbeBounds(path, map, &count, &bounds)) << map;
        std::uniform_real_distribution<float> x(bounds.x0 - 100, bounds.x1 + 100), y(bounds.y0 - 100, bounds.y1 + 100);
        uint32_t inside = 0, outside = 0;
        for (uint32_t i = 0; i < 4000; ++i) {
            const PathPoint p = {x(random), y(random), map, PATH_NO_TRAPEZOID};
            SCOPED_TRACE("map " + std::to_string(map) + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            const std::vector<uint32_t> holding = PathProbeHolding(path, map, p.x, p.y);
            PathPoint out;
            const bool found = PathLocatePoint(path, p, &out);
            if (!holding.empty()) {
                ++inside;
                ASSERT_TRUE(found);
                EXPECT_NE(std::find(holding.begin(), holding.end(), out.trapezoid), holding.end());
                EXPECT_EQ(out.x, p.x);
                EXPECT_EQ(out.y, p.y);
                EXPECT_EQ(MapPathIsValid(p), !inBush(p));
            } else {
                ++outside;
                EXPECT_FALSE(MapPathIsValid(p));
                if (found) {
                    const float moved = std::hypot(out.x - p.x, out.y - p.y);
                    EXPECT_LE(moved, PATH_BUFFER_DISTANCE + 0.1f);
                    // On a sloped edge the moved point may lie a rounding
                    // step beside it, in x as well as in y.
                    bool onEdge = false;
                    for (const float dx : {0.0f, 0.05f, -0.05f})
                        for (const float dy : {0.0f, 0.05f, -0.05f})
                            onEdge = onEdge || !PathProbeHolding(path, map, out.x + dx, out.y + dy).empty();
                    EXPECT_TRUE(onEdge) << "moved onto the trapezoid's edge";
                }
            }
        }
        EXPECT_GT(inside, 100u) << map;
        EXPECT_GT(outside, 10u) << map;
    }
}

// Without props the ground's map comes from the terrain and the collision
// border alone, and the seed points lie on it.
TEST_F(MapPathWorld, AWorldWithoutPropsHasItsGroundMap) {
    Load(MapWriteWorldWithPath(WORLD_ID, WORLD_SEED, 4));
    EXPECT_EQ(PathGetMapCount(MapGetCurrent()->path), 1u);
    EXPECT_FALSE(MapPathIsInSync()) << "the written chunk carries 0";
    CRect rect;
    MapGetRect(&rect);
    uint32_t onGround = 0;
    for (float f : {0.33f, 0.25f, 0.4f})
        onGround += MapPathIsValid({rect.x0 + (rect.x1 - rect.x0) * (0.5f - f / 2),
                                    rect.y0 + (rect.y1 - rect.y0) * (0.5f - f / 2), 0, PATH_NO_TRAPEZOID});
    EXPECT_GT(onGround, 0u);
    EXPECT_FALSE(MapPathIsValid({rect.x0 + 100, rect.y0 + 100, 0, PATH_NO_TRAPEZOID})) << "outside the border";
}

}  // namespace
