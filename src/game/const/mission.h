// Maps, missions and worlds: what the client knows of every map, the maps of
// each campaign and world, the tile grids of the world-map images with their
// files, and the maps with rules of their own.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_MISSION_CHAPTERS = 6;
constexpr uint32_t CONST_WORLD_MISSION_LISTS = 6;
constexpr uint32_t WORLDS = 9;

// One map (124 bytes).
struct ConstMissionClientData {
    uint32_t chapter;        // campaign, 0 to 5
    uint32_t category;       // 0 to 9
    uint32_t region;         // 0 to 27
    uint32_t mapType;        // 0 to 21
    uint32_t flags;
    uint32_t artFile;        // archive file id
    uint32_t partyMin;       // 1 to 8
    uint32_t partyMax;       // 1 to 12
    uint32_t code32;         // 1 (4 for one map)
    uint32_t partyLimit;     // 1 to 12, a second party size limit
    uint32_t code40;         // 0 to 18
    uint32_t code44;         // 0 to 4
    uint32_t levelMin;       // 1 (20 for a few maps)
    uint32_t levelMax;       // 20 (10 or 15 for a few)
    uint32_t code56;         // 1440 for most maps
    uint32_t associatedMap;  // MISSIONS for none
    uint32_t worldPoint[2];  // the map's point on the world map
    uint32_t worldRect[2][4];   // two rectangles on the world map: left, top, right, bottom
    uint32_t file2;          // a second archive file id, 0 for most
    uint32_t code108;        // 0 to 25
    uint32_t code112;        // 0 to 11
    TextStringId name;       // TEXT_STRING_NONE for none
    TextStringId description;
};
static_assert(sizeof(ConstMissionClientData) == 124);

struct ConstMissionChapterData {
    uint32_t map[3];   // MISSIONS for none
    uint32_t count;
    uint32_t list[3];  // count small numbers
};

struct ConstWorldData {
    uint32_t code;
    uint32_t chunkCX;        // tile grid of the detailed map
    uint32_t chunkCY;
    uint32_t parchmentCX;    // tile grid of the parchment map
    uint32_t parchmentCY;
    uint32_t tileSize;       // pixels
    uint32_t satelliteCX;    // tile grid of the satellite map
    uint32_t satelliteCY;
    uint32_t left;           // the world's area in pixels of the chunk grid
    uint32_t top;
    uint32_t right;
    uint32_t bottom;
};
static_assert(sizeof(ConstWorldData) == 48);

struct ConstTilePoint {
    uint32_t x;
    uint32_t y;
};

// Null out of range.
const ConstMissionClientData* ConstMissionGetClientData(uint32_t map);
const ConstMissionChapterData* ConstMissionGetChapterData(uint32_t chapter);
// The map ids of a world's list and their number in *count; null and 0 out
// of range.
const uint32_t* ConstMissionGetWorldMaps(uint32_t index, uint32_t* count);
const ConstWorldData* ConstWorldGetData(uint32_t world);

// The archive file id of one tile of a world's map images; null for the
// worlds without images (7 and 8) and for a world or tile out of range.
const uint32_t* ConstWorldMapGetChunkFile(uint32_t world, ConstTilePoint tile);
const uint32_t* ConstWorldMapGetParchmentFile(uint32_t world, ConstTilePoint tile);
const uint32_t* ConstWorldMapGetSatelliteFile(uint32_t world, ConstTilePoint tile);

// Maps played with the sealed-deck skill pool: 796 and 823 to 836.
bool ConstMapIsSealedDeck(uint32_t map);
// Maps on which the client skips its checks of skill ownership: 721 to 725.
bool ConstMapIsUnrestricted(uint32_t map);
