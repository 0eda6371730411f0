// The chunk table and the chunk lists of the map types.
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"

#include <iterator>

namespace {

// The order matters. Loading and creation follow it and destruction runs backwards. Map Parameters
// precedes the layers because the loader takes the size for default layers from map->params.rect,
// and Collision precedes Path because the path-map build reads the converted collision.
const MapChunkEntry s_clientList[] = {
    {MAP_CHUNK_HEADER, 0},      {MAP_CHUNK_PARAMS, 0},      {MAP_CHUNK_PROPS, 0},     {MAP_CHUNK_ZONES, 0},
    {MAP_CHUNK_COLLISION, 0},   {MAP_CHUNK_CUBEMAP, 0},     {MAP_CHUNK_TERRAIN, 0},   {MAP_CHUNK_MISSION, 0},
    {MAP_CHUNK_WATER, 0},       {MAP_CHUNK_PATH, 0},        {MAP_CHUNK_ENVIRONMENT, 0}, {MAP_CHUNK_LOCATIONS, 0},
    {MAP_CHUNK_LIGHT, 0},       {MAP_CHUNK_SHORE, 0},       {MAP_CHUNK_SIGHT, 0},     {MAP_CHUNK_SOUND, 0},
    {MAP_CHUNK_VISDATA, 0},     {MAP_CHUNK_OCCLUDERS, 0},   {MAP_CHUNK_PATHENGINE, 0},
};
// The client list with two more entries: the old editor chunk in third place and the editor chunk
// at the end. Two map types share it, at different stages.
const MapChunkEntry s_editList[] = {
    {MAP_CHUNK_HEADER, 0},    {MAP_CHUNK_PARAMS, 0},      {MAP_CHUNK_EDITOR_OLD, 0}, {MAP_CHUNK_PROPS, 0},
    {MAP_CHUNK_ZONES, 0},     {MAP_CHUNK_COLLISION, 0},   {MAP_CHUNK_CUBEMAP, 0},    {MAP_CHUNK_TERRAIN, 0},
    {MAP_CHUNK_MISSION, 0},   {MAP_CHUNK_WATER, 0},       {MAP_CHUNK_PATH, 0},       {MAP_CHUNK_ENVIRONMENT, 0},
    {MAP_CHUNK_LOCATIONS, 0}, {MAP_CHUNK_LIGHT, 0},       {MAP_CHUNK_SHORE, 0},      {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_SOUND, 0},     {MAP_CHUNK_VISDATA, 0},     {MAP_CHUNK_OCCLUDERS, 0},  {MAP_CHUNK_PATHENGINE, 0},
    {MAP_CHUNK_EDITOR, 0},
};
// Props and Terrain carry the flag, so a conversion neither reads their dependency lists nor
// writes any for the server map.
const MapChunkEntry s_serverList[] = {
    {MAP_CHUNK_HEADER, 0},  {MAP_CHUNK_PARAMS, 0},    {MAP_CHUNK_PROPS, MAP_CHUNK_ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_TERRAIN, MAP_CHUNK_ENTRY_NO_DEPENDENCIES},
    {MAP_CHUNK_MISSION, 0}, {MAP_CHUNK_PATH, 0},      {MAP_CHUNK_LOCATIONS, 0}, {MAP_CHUNK_SIGHT, 0},
    {MAP_CHUNK_PATHENGINE, 0},
};
// The counts are fixed so that an entry dropped or added by accident stops the build: 19 for the
// client, 21 for the edit list with its two editor kinds, 9 for the server.
static_assert(std::size(s_clientList) == 19);
static_assert(std::size(s_editList) == 21);
static_assert(std::size(s_serverList) == 9);

// Indexed by map type, so the rows must stay in the order of the type constants. The second and
// fourth rows differ only in stage, Raw against Bloated. Only the first row writes the client riff
// type.
const MapTypeInfo s_mapTypes[MAP_TYPES] = {
    {uint32_t(std::size(s_clientList)), s_clientList, MAP_STAGE_BLOATED, MAP_RIFF_TYPE_CLIENT},
    {uint32_t(std::size(s_editList)), s_editList, MAP_STAGE_RAW, MAP_RIFF_TYPE_OTHER},
    {uint32_t(std::size(s_serverList)), s_serverList, MAP_STAGE_BLOATED, MAP_RIFF_TYPE_OTHER},
    {uint32_t(std::size(s_editList)), s_editList, MAP_STAGE_BLOATED, MAP_RIFF_TYPE_OTHER},
};

}  // namespace

// Indexed by chunk kind, so rows are found by position and not by name. A null create makes the
// chunk required in a load or conversion, a null destroy means nothing to undo, and a null bloat
// copies the payload.
const MapChunkInfo g_mapChunkInfo[MAP_CHUNK_KINDS] = {
    {nullptr, nullptr, MapChunkHeaderLoad, nullptr, "Header"},
    {nullptr, nullptr, nullptr, nullptr, "Editor (old)"},
    {MapChunkTerrainCreate, MapChunkTerrainDestroy, MapChunkTerrainLoad, MapChunkTerrainBloat, "Terrain"},
    {MapChunkZonesCreate, MapChunkZonesDestroy, MapChunkZonesLoad, MapChunkZonesBloat, "Zones"},
    {MapChunkPropsCreate, MapChunkPropsDestroy, MapChunkPropsLoad, MapChunkPropsBloat, "Props"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (1)"},
    {MapChunkWaterCreate, MapChunkWaterDestroy, MapChunkWaterLoad, nullptr, "Water"},
    {MapChunkMissionCreate, nullptr, MapChunkMissionLoad, nullptr, "Mission"},
    {MapChunkPathCreate, MapChunkPathDestroy, MapChunkPathLoad, MapChunkPathBloat, "Path"},
    {MapChunkEnvCreate, MapChunkEnvDestroy, MapChunkEnvLoad, nullptr, "Environment"},
    {MapChunkLocationsCreate, MapChunkLocationsDestroy, MapChunkLocationsLoad, MapChunkLocationsBloat, "Locations"},
    {nullptr, nullptr, nullptr, nullptr, "Obsolete (2)"},
    {MapChunkParamsCreate, nullptr, MapChunkParamsLoad, MapChunkParamsBloat, "Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, "Editor"},
    {MapChunkCollisionCreate, MapChunkCollisionDestroy, MapChunkCollisionLoad, MapChunkCollisionBloat, "Collision"},
    {MapChunkLightCreate, MapChunkLightDestroy, MapChunkLightLoad, nullptr, "Light"},
    {MapChunkShoreCreate, MapChunkShoreDestroy, MapChunkShoreLoad, nullptr, "Shore"},
    {MapChunkSightCreate, MapChunkSightDestroy, MapChunkSightLoad, MapChunkSightBloat, "Sight"},
    {MapChunkSoundCreate, MapChunkSoundDestroy, MapChunkSoundLoad, nullptr, "Sound"},
    {MapChunkCubeMapCreate, MapChunkCubeMapDestroy, MapChunkCubeMapLoad, nullptr, "CubeMap"},
    {MapChunkStubCreate, MapChunkVisDataDestroy, MapChunkVisDataLoad, nullptr, "VisData"},
    {MapChunkOccludersCreate, MapChunkOccludersDestroy, MapChunkOccludersLoad, nullptr, "Occluders"},
    // The payload is the library's own mesh, copied unchanged at bloat.
    {MapChunkPathEngineCreate, MapChunkPathEngineDestroy, MapChunkPathEngineLoad, nullptr, "PathEngine"},
};

// The reference is to a static table, so callers may keep it.
const MapTypeInfo& MapGetTypeInfo(uint32_t type) {
    ASSERT(type < MAP_TYPES);
    return s_mapTypes[type];
}

const char* MapChunkKindName(uint32_t kind) {
    ASSERT(kind < MAP_CHUNK_KINDS);
    return g_mapChunkInfo[kind].name;
}

bool MapChunkHasDefault(uint32_t kind) {
    ASSERT(kind < MAP_CHUNK_KINDS);
    // Looks in the program's own table, even if a builder was given another one. VisData answers
    // true as well, since its create callback is an empty function and not null.
    return g_mapChunkInfo[kind].create != nullptr;
}

// Makes nothing, but being non-null it lets a map without the chunk load: the loader calls it
// where a null create would fail the map as missing.
void MapChunkStubCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord*) {}

// Has the same effect as a null destroy callback, which DestroyEntries skips.
void MapChunkStubDestroy(uint32_t, MapRecord*) {}

// Reports success without looking at the bytes, so a chunk with this callback cannot fail a load,
// whatever it holds.
bool MapChunkStubLoad(uint32_t, const char16_t*, uint32_t, uintptr_t, uint32_t, const uint8_t*, const char16_t*,
                      MsProgress*, MapRecord*) {
    return true;
}
