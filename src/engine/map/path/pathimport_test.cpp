#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/map/path/path_fixture.h"
#include "engine/map/path/pathdata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <map>

namespace {

// Two small maps and a deck prop: enough for every record to have entries.
PathGridWorld ImportWorld() {
    PathGridWorld world;
    world.rect = {0, 0, 2048, 1500};
    PathGridMap ground;
    ground.xs = {0, 100, 200, 300, 400};
    ground.ys = {0, 100, 200, 300};
    ground.walkable = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    PathGridMap deck;
    deck.xs = {400, 600, 800};
    deck.ys = {100, 200, 300};
    deck.walkable = {1, 1, 1, 1};
    deck.propIndex = 7;
    world.maps = {ground, deck};
    world.portals = {{0, 1, 400, 100, 300, 5}};
    world.obstacles = {{500, 500, 20}, {1030, 100, 50}};
    return world;
}

// Where each record's body lies in a payload the writer made: maps'
// records by (map << 8 | tag), the others by tag. The bodies are walked by
// their sizes, as the import reads them (the seed points' stored length is
// larger than their body).
std::map<uint32_t, size_t> RecordOffsets(const MapBytes& b) {
    std::map<uint32_t, size_t> at;
    size_t p = 12;
    auto header = [&](uint32_t* length) {
        *length = EndianLoad32(&b[p + 1]);
        p += 5;
        return p;
    };
    uint32_t length;
    at[7] = header(&length);
    p += length;
    at[8] = header(&length);
    const uint32_t maps = EndianLoad32(&b[p]);
    p += 4;
    for (uint32_t m = 0; m < maps; ++m) {
        uint32_t h[8];
        for (uint32_t tag : {0u, 11u, 1u, 2u, 3u, 4u, 5u, 6u, 10u, 9u}) {
            at[m << 8 | tag] = header(&length);
            if (tag == 0) {
                for (uint32_t i = 0; i < 8; ++i)
                    h[i] = EndianLoad32(&b[p + 4 * i]);
            }
            p += tag == 11 ? 8 * h[0] : length;
        }
    }
    for (uint32_t tag : {12u, 13u, 14u}) {
        at[tag] = header(&length);
        p += length;
    }
    return at;
}

PathState* LoadBytes(const MapBytes& bytes, const CRect& rect) {
    const uint32_t guid[4] = {};
    return PathLoad(guid, rect, uint32_t(bytes.size()), bytes.data(), nullptr);
}

TEST(PathImport, MapsPropsAndTheirLayers) {
    PathGridWorld world = ImportWorld();
    PathGridMap deck2 = world.maps[1];
    PathGridMap other = world.maps[1];
    other.propIndex = 9;
    world.maps.push_back(deck2);   // the same prop again: layer 1
    world.maps.push_back(other);   // another prop: layer 0
    PathLoaded loaded(world);
    ASSERT_NE(loaded.path, nullptr);
    EXPECT_EQ(PathGetMapCount(loaded.path), 4u);
    int32_t prop, layer;
    const int32_t want[4][2] = {{-1, -1}, {7, 0}, {7, 1}, {9, 0}};
    for (uint32_t m = 0; m < 4; ++m) {
        PathGetProp(loaded.path, m, &prop, &layer);
        EXPECT_EQ(prop, want[m][0]) << m;
        EXPECT_EQ(layer, want[m][1]) << m;
    }
    EXPECT_EQ(PathGetPropMap(loaded.path, 7, 0), 1u);
    EXPECT_EQ(PathGetPropMap(loaded.path, 7, 1), 2u);
    EXPECT_EQ(PathGetPropMap(loaded.path, 9, 0), 3u);
    EXPECT_EQ(PathGetPropMap(loaded.path, 8, 0), 0u);
    EXPECT_TRUE(PathIsDataValid(loaded.path));
}

TEST(PathImport, FewerPropEntriesThanMapsLeaveTheRestAtPropZero) {
    PathGridWorld world = ImportWorld();
    world.maps.push_back(world.maps[1]);
    world.propCount = 2;
    PathLoaded loaded(world);
    int32_t prop, layer;
    PathGetProp(loaded.path, 2, &prop, &layer);
    EXPECT_EQ(prop, 0);
    EXPECT_EQ(layer, 0);
    PathGetProp(loaded.path, 1, &prop, &layer);
    EXPECT_EQ(prop, 7);
}

TEST(PathImport, AMismatchFlagLoadsButSaysSo) {
    PathGridWorld world = ImportWorld();
    world.mismatch = 1;
    PathLoaded loaded(world);
    ASSERT_NE(loaded.path, nullptr);
    EXPECT_FALSE(PathIsDataValid(loaded.path));
}

// The checksum word folds the CRC-32 of two bodies; the CRC is zlib's.
TEST(PathImport, ChecksumIsZlibsCrc32OfBothBodies) {
    const PathGridWorld world = ImportWorld();
    const MapBytes bytes = PathWriteBloated(world);
    const std::map<uint32_t, size_t> at = RecordOffsets(bytes);
    const uint32_t mapsLength = EndianLoad32(&bytes[at.at(8) - 4]);
    const uint32_t gridLength = EndianLoad32(&bytes[at.at(13) - 4]);
    const uint32_t want = uint32_t(crc32(0, &bytes[at.at(8)], mapsLength)) ^
                          uint32_t(crc32(0, &bytes[at.at(13)], gridLength));
    EXPECT_EQ(PathWriteChecksum(world), want);
}

TEST(PathImport, TwoPortalsOfOneMapToItselfPairWithEachOther) {
    // One row with a thin wall at x = 200, and a portal of the ground to
    // itself across it: the second of its two records finds the first.
    PathGridWorld world;
    world.rect = {0, 0, 400, 100};
    PathGridMap ground;
    ground.xs = {0, 100, 200, 300, 400};
    ground.ys = {0, 100};
    ground.walkable = {1, 1, 1, 1};
    ground.wallRight = {0, 1, 0, 0};
    world.maps = {ground};
    world.portals = {{0, 0, 200, 0, 100, 3}};
    PathLoaded loaded(world);
    ASSERT_NE(loaded.path, nullptr);
    uint32_t count = 0;
    PathPoint points[8];
    PathFind(loaded.path, {50, 50, 0, PATH_NO_TRAPEZOID}, {350, 50, 0, PATH_NO_TRAPEZOID}, 1e9f, 8, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(points[count - 1].x, 350);
    EXPECT_EQ(points[count - 1].y, 50);
}

struct Corruption {
    const char* name;
    std::function<void(MapBytes*, const std::map<uint32_t, size_t>&)> apply;
};

void Put32(MapBytes* b, size_t at, uint32_t value) { EndianStore32(&(*b)[at], value); }
void Put16(MapBytes* b, size_t at, uint16_t value) { EndianStore16(&(*b)[at], value); }

// Every index the queries follow is checked at import.
TEST(PathImport, OutOfRangeContentFailsTheImport) {
    const Corruption cases[] = {
        {"fast-save sequence", [](MapBytes* b, auto&) { Put32(b, 8, 0xFFFFFFFF); }},
        {"wrong magic", [](MapBytes* b, auto&) { Put32(b, 0, 0x12345678); }},
        {"wrong version", [](MapBytes* b, auto&) { Put32(b, 4, 13); }},
        {"X node origin beyond the vertices", [](MapBytes* b, auto& at) { Put32(b, at.at(4), 100000); }},
        {"X node end beyond the vertices", [](MapBytes* b, auto& at) { Put32(b, at.at(4) + 4, 100000); }},
        {"Y node vertex beyond the vertices", [](MapBytes* b, auto& at) { Put32(b, at.at(5), 100000); }},
        {"X child beyond the X nodes", [](MapBytes* b, auto& at) { Put32(b, at.at(4) + 8, 5000); }},
        {"Y child beyond the Y nodes", [](MapBytes* b, auto& at) { Put32(b, at.at(5) + 4, 0x40001000); }},
        {"child beyond the sink nodes", [](MapBytes* b, auto& at) { Put32(b, at.at(5) + 4, 0x80001000); }},
        {"sink beyond the trapezoids", [](MapBytes* b, auto& at) { Put32(b, at.at(6), 1000); }},
        {"neighbour beyond the trapezoids", [](MapBytes* b, auto& at) { Put32(b, at.at(2), 1000); }},
        {"portalLeft beyond the portals", [](MapBytes* b, auto& at) { Put16(b, at.at(2) + 16, 3); }},
        {"portalRight beyond the portals", [](MapBytes* b, auto& at) { Put16(b, at.at(2) + 18, 3); }},
        {"top below bottom", [](MapBytes* b, auto& at) { Put32(b, at.at(2) + 20, 0xC2C80000); }},   // -100
        {"a coordinate not a number", [](MapBytes* b, auto& at) { Put32(b, at.at(2) + 28, 0x7FC00000); }},
        {"root type 3", [](MapBytes* b, auto& at) { (*b)[at.at(3)] = 3; }},
        {"portal reference beyond the trapezoids", [](MapBytes* b, auto& at) { Put32(b, at.at(10), 1000); }},
        {"portal run beyond the references", [](MapBytes* b, auto& at) { Put16(b, at.at(9), 40); }},
        {"portal run start beyond the references", [](MapBytes* b, auto& at) { Put16(b, at.at(9) + 2, 1); }},
        {"more prop entries than maps", [](MapBytes* b, auto& at) { Put16(b, at.at(12), 3); }},
        {"obstacle grid of other dimensions", [](MapBytes* b, auto& at) { Put16(b, at.at(13), 3); }},
        {"obstacle cell past the circles", [](MapBytes* b, auto& at) { (*b)[at.at(13) + 6] = 200; }},
        {"map count too large for the data", [](MapBytes* b, auto& at) { Put32(b, at.at(8), 0x7FFFFFFF); }},
        {"a trapezoid count too large for the data", [](MapBytes* b, auto& at) { Put32(b, at.at(0) + 8, 1u << 30); }},
    };
    const PathGridWorld world = ImportWorld();
    const MapBytes good = PathWriteBloated(world);
    const std::map<uint32_t, size_t> at = RecordOffsets(good);
    PathState* path = LoadBytes(good, world.rect);
    ASSERT_NE(path, nullptr);
    PathDestroy(path);
    for (const Corruption& c : cases) {
        MapBytes bad = good;
        c.apply(&bad, at);
        PathState* loaded = LoadBytes(bad, world.rect);
        EXPECT_EQ(loaded, nullptr) << c.name;
        if (loaded)
            PathDestroy(loaded);
    }
}

TEST(PathImport, APortalPairedTwiceFailsTheImport) {
    // Three portals with one link on the line x = 400: map 0's, map 1's
    // (pairs with it) and map 2's (looks up map 0's again).
    PathGridWorld world = ImportWorld();
    world.maps.push_back(world.maps[1]);
    world.portals.push_back({0, 2, 400, 100, 300, 5});
    std::string why;
    PathGridLayout layout;
    // Map 0 would carry two portals on one side: give the second its own
    // runs by cutting map 0's portal range in two.
    world.portals[0].y1 = 200;
    world.portals[1].y0 = 200;
    ASSERT_TRUE(PathGridBuildLayout(world, &layout, &why)) << why;
    // Map 0's two portals have link 5 and targets 1 and 2; map 1's looks up
    // (0 << 16 | 5), the first of them, and map 2's finds the same one.
    const MapBytes bytes = PathWriteBloated(world);
    EXPECT_EQ(LoadBytes(bytes, world.rect), nullptr);
}

// A graph that loops is stopped by the bound of point location, which logs
// once per run (until the tests' reset).
TEST(PathImport, ALoopingLocationGraphStopsAtItsBoundAndLogsOnce) {
    const PathGridWorld world = ImportWorld();
    MapBytes bytes = PathWriteBloated(world);
    const std::map<uint32_t, size_t> at = RecordOffsets(bytes);
    Put32(&bytes, at.at(5) + 8, 0x40000000);   // the root's below child: the root itself
    PathState* path = LoadBytes(bytes, world.rect);
    ASSERT_NE(path, nullptr);
    PathResetLogOnce();
    LogCapture log;
    PathPoint out;
    EXPECT_FALSE(PathLocatePoint(path, {50, 50, 0, 0}, &out));
    EXPECT_TRUE(log.Saw(u"Path: FindTrapezoid loop count exceeded: map=0 (0x42480000,0x42480000,0)"));
    // The buffered walk's visited set ends the loop before its bound.
    EXPECT_FALSE(log.Saw(u"Path: FindBufferTrapezoid loop count exceeded"));
    log.Clear();
    EXPECT_FALSE(PathLocatePoint(path, {50, 50, 0, 0}, &out));
    EXPECT_TRUE(log.Texts().empty());
    PathResetLogOnce();
    EXPECT_FALSE(PathLocatePoint(path, {50, 50, 0, 0}, &out));
    EXPECT_EQ(log.Texts().size(), 1u);
    PathDestroy(path);
}

TEST(PathImport, EveryTruncationFailsCleanly) {
    const PathGridWorld world = ImportWorld();
    const MapBytes good = PathWriteBloated(world);
    for (size_t n = 0; n < good.size(); ++n) {
        MapBytes cut(good.begin(), good.begin() + n);
        PathState* path = LoadBytes(cut, world.rect);
        EXPECT_EQ(path, nullptr) << n;
        if (path)
            PathDestroy(path);
    }
}

TEST(PathImport, TheObstacleGridMustFitTheMapRectangle) {
    const PathGridWorld world = ImportWorld();
    const MapBytes bytes = PathWriteBloated(world);
    EXPECT_EQ(LoadBytes(bytes, {0, 0, 4096, 1500}), nullptr);
    PathState* path = LoadBytes(bytes, world.rect);
    EXPECT_NE(path, nullptr);
    PathDestroy(path);
}

}  // namespace
