// The chunk-table rows of the locations and collision layers, and the end
// of a conversion's state.
#include "core/error/error.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/terrain/trnterrain.h"

// Runs for a default map, and in a load when the image has neither data nor a dependency list for
// Locations. The map's size is not used.
void MapChunkLocationsCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->locations);
    map->locations = LocationsCreate();
}

void MapChunkLocationsDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->locations);
    LocationsDestroy(map->locations);
    // The create and load callbacks assert a null pointer, so the field is cleared along with the
    // layer.
    map->locations = nullptr;
}

bool MapChunkLocationsLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                           const uint8_t* data, const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->locations);
    // Data is null when the image holds a dependency list for this kind but no data chunk. That
    // counts as a failed load, which IMapLoadData logs as corrupt.
    map->locations = data ? LocationsLoad(dataBytes, data) : nullptr;
    return map->locations != nullptr;
}

bool MapChunkLocationsBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                            MapConvertState*, MsProgress*, TArray<uint8_t>* output) {
    // Success with an empty output makes IMapConvert copy the source chunk as it is, so
    // conversions to Raw or Stripped leave the payload unchanged.
    if (stage != MAP_STAGE_BLOATED)
        return true;
    ASSERT(type != MAP_TYPE_SERVER);
    return data && LocationsBloat(dataBytes, data, output);
}

// A map without a Path chunk gets the empty path of one seed point.
void MapChunkPathCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->path);
    const float seed[2] = {0, 0};
    // The guid comes from the map's parameters, so Map Parameters has to be created or loaded
    // first; the chunk lists put it ahead of Path. The 1 is the number of points in seed, each an
    // x, y pair.
    map->path = PathCreate(map->params.guid, 1, seed);
    ASSERT(map->path);
}

void MapChunkPathDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->path);
    PathDestroy(map->path);
    map->path = nullptr;
}

// The obstacle grid is sized by the map rectangle, which the Map Parameters
// chunk set before this one loads.
bool MapChunkPathLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                      const char16_t*, MsProgress* progress, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->path);
    map->path = data ? PathLoad(map->params.guid, map->params.rect, dataBytes, data, progress) : nullptr;
    // A Path chunk that is there but does not load fails the map. The one-point default is no
    // fallback for it, because create runs only for an absent chunk.
    return map->path != nullptr;
}

void MapChunkPathEngineCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PathEngineCreate();
}

void MapChunkPathEngineDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->pathEngine);
    PathEngineDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

// Without the library the mesh is not read and the load succeeds.
bool MapChunkPathEngineLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                            const uint8_t* data, const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->pathEngine);
    // Unlike the Locations and Path loads, absent data is not refused here: it is passed on as a
    // null mesh of 0 bytes, and the returned pointer alone decides.
    map->pathEngine = PathEngineCreateFromMesh(data ? dataBytes : 0, data);
    return map->pathEngine != nullptr;
}

void MapChunkCollisionCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->collision);
    map->collision = CollisionCreate();
}

void MapChunkCollisionDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->collision);
    CollisionDestroy(map->collision);
    map->collision = nullptr;
}

// A loaded client map keeps no collision data: only the path-map build
// reads it, during the conversion.
bool MapChunkCollisionLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                           const uint8_t* data, const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->collision);
    map->collision = CollisionLoad(dataBytes, data, 0);
    return map->collision != nullptr;
}

// Passes the chunk through unchanged and also leaves the parsed collision in the conversion state.
// Collision stands before Path in the client and edit lists, so it is ready when the path map is
// built.
bool MapChunkCollisionBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                            MapConvertState* state, MsProgress*, TArray<uint8_t>* output) {
    if (stage != MAP_STAGE_BLOATED)
        return true;
    // The server list has no Collision entry, and IMapConvert allows an edit map only the Raw
    // stage, so neither type gets this far.
    ASSERT(type == MAP_TYPE_CLIENT || type == MAP_TYPE_FULL);
    ASSERT(!state->collision);
    if (!data)
        return false;
    output->Append(data, dataBytes);
    // Parses the output's copy, so the append above has to come first.
    state->collision = CollisionLoad(output->Count(), output->Ptr(), 1);
    return state->collision != nullptr;
}

// IMapConvert calls this after its loop, on success and on failure alike. Terrain and collision
// may be null, since a conversion can stop early or run a list without them, and clearing the
// pointers lets a second call skip them.
void MapConvertStateDestroy(MapConvertState* state) {
    MapConvertStateDestroyZones(state);
    MapConvertStateDestroyProps(state);
    if (state->terrain) {
        TrnDestroy(state->terrain);
        state->terrain = nullptr;
    }
    if (state->collision) {
        CollisionDestroy(state->collision);
        state->collision = nullptr;
    }
}
