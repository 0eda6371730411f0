/*
 * Checks the map, campaign and world lookups row by row, at the first index past each table, and
 * at the edges of the special map ranges. Because the lookups return addresses inside static
 * arrays, the tests for world lists and tiles compare pointers: a result must start exactly where
 * the one before it ended. That shows layout and order without knowing any file id. Out-of-range
 * calls run inside ExpectLoggedOutOfRange, which is given the text of the check that has to fail.
 */
#include "game/const/mission.h"

#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

#include <set>
#include <vector>

namespace {

TEST(Mission, ClientDataRowsAndOutOfRange) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData* row = ConstMissionGetClientData(map);
        ASSERT_NE(row, nullptr);
        EXPECT_LT(row->chapter, CONST_MISSION_CHAPTERS) << map;
        // MISSIONS itself is allowed, as it means no associated map.
        EXPECT_LE(row->associatedMap, MISSIONS) << map;
    }
    ExpectLoggedOutOfRange("index < arrsize(s_missionClientData)",
                           [] { EXPECT_EQ(ConstMissionGetClientData(MISSIONS), nullptr); });
}

TEST(Mission, ChapterData) {
    struct Case {
        uint32_t chapter;
        uint32_t map[3];
        std::vector<uint32_t> list;
    } cases[] = {
        {0, {248, 315, 280}, {3, 0}},
        {1, {55, 316, 148}, {0, 1}},
        {2, {194, 317, 416}, {2}},
        {3, {449, 498, 514}, {4, 5}},
        {4, {MISSIONS, MISSIONS, MISSIONS}, {0, 2, 4}},
        {5, {MISSIONS, MISSIONS, MISSIONS}, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        const ConstMissionChapterData* row = ConstMissionGetChapterData(c.chapter);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(row->map, row->map + 3), std::vector<uint32_t>(c.map, c.map + 3)) << c.chapter;
        // Only the first count entries are compared, since the rest of the array is filler.
        EXPECT_EQ(std::vector<uint32_t>(row->list, row->list + row->count), c.list) << c.chapter;
    }
    ExpectLoggedOutOfRange("index < arrsize(s_missionChapterData)",
                           [] { EXPECT_EQ(ConstMissionGetChapterData(6), nullptr); });
}

TEST(Mission, WorldListsAreDisjointSlices) {
    const uint32_t counts[] = {362, 15, 168, 183, 123, 24};
    const uint32_t* previousEnd = nullptr;
    for (uint32_t index = 0; index < CONST_WORLD_MISSION_LISTS; ++index) {
        // A value no list has, so a call that leaves count untouched is noticed.
        uint32_t count = 1234;
        const uint32_t* maps = ConstMissionGetWorldMaps(index, &count);
        ASSERT_NE(maps, nullptr);
        EXPECT_EQ(count, counts[index]);
        // The first list has no predecessor; from then on each must begin at the end of the last,
        // so they neither overlap nor leave gaps.
        if (previousEnd) {
            EXPECT_EQ(maps, previousEnd) << index;
        }
        previousEnd = maps + count;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_LE(maps[i], MISSIONS) << index << " " << i;
    }
    uint32_t count = 1234;
    ExpectLoggedOutOfRange("index < arrsize(s_worldMissions)", [&] {
        // Six lists make 6 the first bad index, and count must fall from 1234 to 0.
        EXPECT_EQ(ConstMissionGetWorldMaps(6, &count), nullptr);
        EXPECT_EQ(count, 0u);
    });
}

TEST(World, DataAsGiven) {
    const ConstWorldData* world = ConstWorldGetData(1);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->code, 1u);
    EXPECT_EQ(world->chunkCX, 4u);
    EXPECT_EQ(world->chunkCY, 8u);
    EXPECT_EQ(world->parchmentCX, 1u);
    EXPECT_EQ(world->parchmentCY, 2u);
    EXPECT_EQ(world->tileSize, 512u);
    // 1536 - 286 and 1440 - 190: the area is a square of 1250 pixels.
    EXPECT_EQ(world->right - world->left, 1250u);
    EXPECT_EQ(world->bottom - world->top, 1250u);
    EXPECT_EQ(ConstWorldGetData(6)->chunkCX, 8u);
    EXPECT_EQ(ConstWorldGetData(8)->left, 416u);
    ExpectLoggedOutOfRange("index < arrsize(s_worldData)", [] { EXPECT_EQ(ConstWorldGetData(WORLDS), nullptr); });
}

using TileFunc = const uint32_t* (*)(uint32_t, ConstTilePoint);

TEST(World, TileFilesCoverEachGridOnce) {
    struct Grid {
        const char* name;
        TileFunc get;
        uint32_t ConstWorldData::*cx;
        uint32_t ConstWorldData::*cy;
        const char* checkX;
        const char* checkY;
    } grids[] = {
        {"chunk", ConstWorldMapGetChunkFile, &ConstWorldData::chunkCX, &ConstWorldData::chunkCY,
         "chunk.x < worldData.chunkCX", "chunk.y < worldData.chunkCY"},
        {"parchment", ConstWorldMapGetParchmentFile, &ConstWorldData::parchmentCX, &ConstWorldData::parchmentCY,
         "chunk.x < worldData.parchmentCX", "chunk.y < worldData.parchmentCY"},
        {"satellite", ConstWorldMapGetSatelliteFile, &ConstWorldData::satelliteCX, &ConstWorldData::satelliteCY,
         "chunk.x < worldData.satelliteCX", "chunk.y < worldData.satelliteCY"},
    };
    // Raised before each use, so the three grids ask for worlds 10, 11 and 12 and no log text
    // repeats.
    uint32_t badWorld = WORLDS;
    for (const Grid& grid : grids) {
        // Every tile of worlds 0 to 6 has its own entry, in rows, the worlds
        // one after the other.
        std::set<const uint32_t*> entries;
        // Walks the whole file list: one step per tile, carried across rows and worlds without a
        // reset.
        const uint32_t* next = grid.get(0, {0, 0});
        for (uint32_t world = 0; world < 7; ++world) {
            const ConstWorldData& data = *ConstWorldGetData(world);
            for (uint32_t y = 0; y < data.*grid.cy; ++y)
                for (uint32_t x = 0; x < data.*grid.cx; ++x) {
                    const uint32_t* file = grid.get(world, {x, y});
                    ASSERT_EQ(file, next) << grid.name << " world " << world << " " << x << "," << y;
                    ++next;
                    entries.insert(file);
                }
            // The log keeps one line per place and text for a while: each
            // bad index here is new.
            uint32_t cx = data.*grid.cx + 1000 * (world + 1), cy = data.*grid.cy + 1000 * (world + 1);
            // One coordinate is bad at a time, because x is checked first and its failure would
            // hide the check of y.
            ExpectLoggedOutOfRange(grid.checkX, [&] { EXPECT_EQ(grid.get(world, {cx, 0}), nullptr); });
            ExpectLoggedOutOfRange(grid.checkY, [&] { EXPECT_EQ(grid.get(world, {0, cy}), nullptr); });
        }
        // Worlds 7 and 8 have no images, whatever the tile.
        EXPECT_EQ(grid.get(7, {0, 0}), nullptr) << grid.name;
        // This tile is out of range too, but the world alone decides the answer.
        EXPECT_EQ(grid.get(8, {1000, 1000}), nullptr) << grid.name;
        ExpectLoggedOutOfRange("world < WORLDS", [&] { EXPECT_EQ(grid.get(++badWorld, {0, 0}), nullptr); });
    }
}

TEST(World, LastChunkTileOfWorld0) {
    // Tile (15, 31) has offset 31 * 16 + 15 = 511. With x = 16 the offset would be 512, the first
    // tile of world 1, which the x check has to prevent.
    EXPECT_EQ(ConstWorldMapGetChunkFile(0, {15, 31}), ConstWorldMapGetChunkFile(0, {0, 0}) + 511);
    ExpectLoggedOutOfRange("chunk.x < worldData.chunkCX", [] { EXPECT_EQ(ConstWorldMapGetChunkFile(0, {16, 31}), nullptr); });
}

TEST(Map, SpecialSets) {
    // Runs up to MISSIONS itself, the id that stands for no map.
    for (uint32_t map = 0; map <= MISSIONS; ++map) {
        EXPECT_EQ(ConstMapIsSealedDeck(map), map == 796 || (map >= 823 && map <= 836)) << map;
        EXPECT_EQ(ConstMapIsUnrestricted(map), map >= 721 && map <= 725) << map;
    }
    // The edges as literal answers, independent of the formula repeated above.
    struct Case {
        uint32_t map;
        bool sealed;
    } cases[] = {{795, false}, {796, true}, {797, false}, {822, false}, {823, true}, {836, true}, {837, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ConstMapIsSealedDeck(c.map), c.sealed) << c.map;
}

}  // namespace
