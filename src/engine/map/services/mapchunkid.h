// Chunk ids of map files: kind | type << 24 | stage << 28. A kind is a map
// layer; the type says whether a chunk holds the layer's data or the
// dependency list that belongs to it; the stage is how far the data has
// been processed (the editor's Raw data, the Stripped copy the file server
// sends, the Bloated copy the client loads).
#pragma once

#include "core/error/error.h"

#include <cstdint>

constexpr uint32_t MAP_STAGE_RAW = 0;
constexpr uint32_t MAP_STAGE_STRIP = 1;
constexpr uint32_t MAP_STAGE_BLOATED = 2;
constexpr uint32_t MAP_STAGES = 3;

constexpr uint32_t MAP_CHUNK_TYPE_DATA = 0;
constexpr uint32_t MAP_CHUNK_TYPE_DEPENDENCIES = 1;
constexpr uint32_t MAP_CHUNK_TYPES = 2;

constexpr uint32_t MAP_CHUNK_TYPE_SHIFT = 24;
constexpr uint32_t MAP_CHUNK_STAGE_SHIFT = 28;

inline uint32_t MapChunkId(uint32_t kind, uint32_t type, uint32_t stage) {
    ASSERT(kind < (1u << MAP_CHUNK_TYPE_SHIFT));
    ASSERT(type < 16);
    ASSERT(stage < 16);
    return kind | type << MAP_CHUNK_TYPE_SHIFT | stage << MAP_CHUNK_STAGE_SHIFT;
}

// The kinds of map chunks, one per layer; the map file's chunk table has a
// row for each.
enum MapChunkKind : uint32_t {
    MAP_CHUNK_HEADER = 0,
    MAP_CHUNK_EDITOR_OLD = 1,
    MAP_CHUNK_TERRAIN = 2,
    MAP_CHUNK_ZONES = 3,
    MAP_CHUNK_PROPS = 4,
    MAP_CHUNK_OBSOLETE_1 = 5,
    MAP_CHUNK_WATER = 6,
    MAP_CHUNK_MISSION = 7,
    MAP_CHUNK_PATH = 8,
    MAP_CHUNK_ENVIRONMENT = 9,
    MAP_CHUNK_LOCATIONS = 10,
    MAP_CHUNK_OBSOLETE_2 = 11,
    MAP_CHUNK_PARAMS = 12,
    MAP_CHUNK_EDITOR = 13,
    MAP_CHUNK_COLLISION = 14,
    MAP_CHUNK_LIGHT = 15,
    MAP_CHUNK_SHORE = 16,
    MAP_CHUNK_SIGHT = 17,
    MAP_CHUNK_SOUND = 18,
    MAP_CHUNK_CUBEMAP = 19,
    MAP_CHUNK_VISDATA = 20,
    MAP_CHUNK_OCCLUDERS = 21,
    MAP_CHUNK_PATHENGINE = 22,
    MAP_CHUNK_KINDS = 23,
};

// The map types, each with its own chunk list, stage and chunk-file type.
constexpr uint32_t MAP_TYPE_CLIENT = 0;
constexpr uint32_t MAP_TYPE_EDIT = 1;
constexpr uint32_t MAP_TYPE_SERVER = 2;
constexpr uint32_t MAP_TYPE_FULL = 3;
constexpr uint32_t MAP_TYPES = 4;

// Chunk-file types of map files.
constexpr uint8_t MAP_RIFF_TYPE_OTHER = 1;
constexpr uint8_t MAP_RIFF_TYPE_CLIENT = 3;
