/*
 * Holds the constant tables for maps, campaigns and worlds and looks rows up by index, answering
 * null for an index out of range. The world map lists and the tile files are flat arrays without
 * separators, so a position is found by adding up the sizes of what lies before it. The tile
 * lookups for the three image kinds share TileFile, which learns from a Grid which columns of
 * s_worldData and which file list to use. The static_asserts tie the lengths of the included data
 * to those sizes, so the two must change together.
 */
#include "game/const/mission.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const ConstMissionClientData s_missionClientData[] = {
#include "mission.inc"
};
static_assert(std::size(s_missionClientData) == MISSIONS);

// The number after the maps says how many list entries count. It is needed because 0 is a real
// entry, as in {3, 0}, and also fills the unused places.
const ConstMissionChapterData s_missionChapterData[] = {
    {{248, 315, 280}, 2, {3, 0}},
    {{55, 316, 148}, 2, {0, 1}},
    {{194, 317, 416}, 1, {2}},
    {{449, 498, 514}, 2, {4, 5}},
    {{MISSIONS, MISSIONS, MISSIONS}, 3, {0, 2, 4}},
    {{MISSIONS, MISSIONS, MISSIONS}, 3, {0, 2, 4}},
};
static_assert(std::size(s_missionChapterData) == CONST_MISSION_CHAPTERS);

const uint32_t s_worldMissionIds[] = {
#include "worldmaps.inc"
};
constexpr uint32_t s_worldMissionCount[] = {362, 15, 168, 183, 123, 24};
static_assert(std::size(s_worldMissionCount) == CONST_WORLD_MISSION_LISTS);

// constexpr, because GridFiles reads the grid sizes at compile time for the checks below.
constexpr ConstWorldData s_worldData[] = {
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
    {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
    {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
    {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},
    {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
    {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
};
static_assert(std::size(s_worldData) == WORLDS);

// Worlds 0 to 6 have map images; each grid's files lie world after world.
constexpr uint32_t WORLDS_WITH_IMAGES = 7;

const uint32_t s_chunkFiles[] = {
#include "worldchunk.inc"
};
const uint32_t s_parchmentFiles[] = {
#include "worldparchment.inc"
};
const uint32_t s_satelliteFiles[] = {
#include "worldsatellite.inc"
};

// The member pointers name the width and height columns of one image kind; the two texts are what
// a failed x or y check logs.
struct Grid {
    uint32_t ConstWorldData::*cx;
    uint32_t ConstWorldData::*cy;
    const uint32_t* files;
    uint32_t fileCount;
    const char* checkX;
    const char* checkY;
};

// Counts the tiles of the worlds before the given one, which is also the offset of that world's
// first tile. For chunks, worlds = 2 gives 16 * 32 + 4 * 8 = 544.
constexpr uint32_t GridFiles(uint32_t ConstWorldData::*cx, uint32_t ConstWorldData::*cy, uint32_t worlds) {
    uint32_t total = 0;
    for (uint32_t world = 0; world < worlds; ++world)
        total += s_worldData[world].*cx * s_worldData[world].*cy;
    return total;
}

constexpr uint32_t WorldMissionTotal() {
    uint32_t total = 0;
    for (uint32_t count : s_worldMissionCount)
        total += count;
    return total;
}
static_assert(std::size(s_worldMissionIds) == WorldMissionTotal());
static_assert(std::size(s_chunkFiles) ==
              GridFiles(&ConstWorldData::chunkCX, &ConstWorldData::chunkCY, WORLDS_WITH_IMAGES));
static_assert(std::size(s_parchmentFiles) ==
              GridFiles(&ConstWorldData::parchmentCX, &ConstWorldData::parchmentCY, WORLDS_WITH_IMAGES));
static_assert(std::size(s_satelliteFiles) ==
              GridFiles(&ConstWorldData::satelliteCX, &ConstWorldData::satelliteCY, WORLDS_WITH_IMAGES));

const Grid s_chunkGrid = {&ConstWorldData::chunkCX, &ConstWorldData::chunkCY, s_chunkFiles,
                          uint32_t(std::size(s_chunkFiles)), "chunk.x < worldData.chunkCX",
                          "chunk.y < worldData.chunkCY"};
const Grid s_parchmentGrid = {&ConstWorldData::parchmentCX, &ConstWorldData::parchmentCY, s_parchmentFiles,
                              uint32_t(std::size(s_parchmentFiles)), "chunk.x < worldData.parchmentCX",
                              "chunk.y < worldData.parchmentCY"};
const Grid s_satelliteGrid = {&ConstWorldData::satelliteCX, &ConstWorldData::satelliteCY, s_satelliteFiles,
                              uint32_t(std::size(s_satelliteFiles)), "chunk.x < worldData.satelliteCX",
                              "chunk.y < worldData.satelliteCY"};

const uint32_t* TileFile(const Grid& grid, uint32_t world, ConstTilePoint tile) {
    if (!CONST_CHECK_INDEX(world, WORLDS, "world < WORLDS"))
        return nullptr;
    // Worlds 7 and 8 are valid but have no files, so this answers null without a log entry and
    // before the tile is looked at.
    if (world >= WORLDS_WITH_IMAGES)
        return nullptr;
    const ConstWorldData& data = s_worldData[world];
    // Each coordinate needs its own check: in world 0 a chunk x of 16 would otherwise land on the
    // first tile of the next row.
    if (!CONST_CHECK_INDEX(tile.x, data.*grid.cx, grid.checkX) || !CONST_CHECK_INDEX(tile.y, data.*grid.cy, grid.checkY))
        return nullptr;
    // x runs fastest, then y, then the world: chunk (2, 3) of world 1 is 512 + 3 * 4 + 2 = 526.
    uint32_t offset = GridFiles(grid.cx, grid.cy, world) + tile.y * (data.*grid.cx) + tile.x;
    if (!CONST_CHECK_INDEX(offset, grid.fileCount, "offset < files.count"))
        return nullptr;
    return &grid.files[offset];
}

}  // namespace

const ConstMissionClientData* ConstMissionGetClientData(uint32_t map) {
    return CONST_TABLE_ROW(s_missionClientData, map, "index < arrsize(s_missionClientData)");
}

const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t chapter) {
    return CONST_TABLE_ROW(s_missionChapterData, chapter, "index < arrsize(s_missionChapterData)");
}

const uint32_t* ConstMissionGetWorldMaps(uint32_t index, uint32_t* count) {
    *count = 0;
    if (!CONST_CHECK_INDEX(index, CONST_WORLD_MISSION_LISTS, "index < arrsize(s_worldMissions)"))
        return nullptr;
    uint32_t first = 0;
    // List 2 begins after the first two, at 362 + 15 = 377.
    for (uint32_t list = 0; list < index; ++list)
        first += s_worldMissionCount[list];
    *count = s_worldMissionCount[index];
    return &s_worldMissionIds[first];
}

const ConstWorldData* ConstWorldGetData(uint32_t world) {
    return CONST_TABLE_ROW(s_worldData, world, "index < arrsize(s_worldData)");
}

const uint32_t* ConstWorldMapGetChunkFile(uint32_t world, ConstTilePoint tile) {
    return TileFile(s_chunkGrid, world, tile);
}

const uint32_t* ConstWorldMapGetParchmentFile(uint32_t world, ConstTilePoint tile) {
    return TileFile(s_parchmentGrid, world, tile);
}

const uint32_t* ConstWorldMapGetSatelliteFile(uint32_t world, ConstTilePoint tile) {
    return TileFile(s_satelliteGrid, world, tile);
}

// Both ends of the range count, and the id is not checked against MISSIONS.
bool ConstMapIsSealedDeck(uint32_t map) { return map == 796 || (map >= 823 && map <= 836); }

bool ConstMapIsUnrestricted(uint32_t map) { return map >= 721 && map <= 725; }
