/*
 * Loads small client maps from images built in memory and checks what becomes of the Path chunk
 * when it is present, absent or cut short. LoadWithPath assembles the header, the parameters and
 * the optional path for each test. A test that gets a map back owns it and ends with MapDestroy.
 */
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/testing/mapwrite_testing.h"

#include "testing/zv_test.h"

#include <string>

namespace {

const uint32_t s_pathChunkGuid[4] = {5, 6, 7, 8};

MapRecord* LoadWithPath(const MapBytes* path) {
    const std::u16string name = MapArchiveName(0x4321);
    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    // Written under the name that MapLoadData gets below, because the GUID's key is made from it.
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED,
                    MapWriteParams(MapWriteParamsOfChunks(2, 2, s_pathChunkGuid), name.c_str()));
    if (path)
        builder.SetData(MAP_CHUNK_PATH, MAP_STAGE_BLOATED, *path);
    const MapBytes image = builder.Image();
    MsProgress progress;
    return MapLoadData(MAP_TYPE_CLIENT, name.c_str(), 0, uint32_t(image.size()), image.data(), &progress);
}

// A maze over the 2 x 2-chunk map's rectangle, whose obstacle grid it sizes.
PathGridWorld PathChunkWorld() {
    PathGridMap maze = PathGridBrickMaze(12, 12, 512, 3, 0.2f, 3);
    for (float& x : maze.xs)
        x -= 3072;
    // Both shifts centre the maze on the origin, as the map's rectangle runs from -3072 to 3072.
    for (float& y : maze.ys)
        y -= 3072;
    PathGridWorld world = PathGridWorldOf(maze);
    world.obstacles = {{0, 0, 30}};
    return world;
}

TEST(MapPathChunk, APathChunkLoadsIntoTheMapsPathMaps) {
    const MapBytes payload = PathWriteBloated(PathChunkWorld());
    MapRecord* map = LoadWithPath(&payload);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(PathGetMapCount(map->path), 1u);
    CVector2 centre;
    float radius;
    // The ray starts 500 left of the obstacle's centre and meets its circle of radius 30 after 500
    // - 30 = 470.
    EXPECT_EQ(PathIntersectObstacle(map->path, map->params.rect, {-500, 0}, {1, 0}, 0, map->params.rect, &centre,
                                    &radius),
              470.0f);
    MapDestroy(map);
}

TEST(MapPathChunk, WithoutAPathChunkTheMapHasTheEmptyPath) {
    MapRecord* map = LoadWithPath(nullptr);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(PathGetMapCount(map->path), 0u);
    // Starts at 1 so that the 0 expected below must have been written by PathFind.
    uint32_t count = 1;
    PathPoint points[4];
    PathFind(map->path, {0, 0, 0, 0}, {100, 100, 0, 0}, 1e9f, 4, &count, points);
    EXPECT_EQ(count, 0u);
    MapDestroy(map);
}

TEST(MapPathChunk, ADamagedPathChunkFailsTheLoad) {
    MapBytes payload = PathWriteBloated(PathChunkWorld());
    // The header and parameters stay whole, so the failure comes from the path: a damaged one is
    // not replaced by the empty path.
    payload.resize(payload.size() / 2);
    EXPECT_FALSE(LoadWithPath(&payload));
}

}  // namespace
