// The rows of the cube-map, occluder and ambient sound chunks, and the
// facade's cube-map calls. The render's use of the occluders is in
// maprender.cpp, the update's use of the sound in mapupdate.cpp.
#include "core/error/error.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/map.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/sound/mapsound.h"

void MapChunkCubeMapCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapsCreate();
}

void MapChunkCubeMapDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->cubeMap);
    CubeMapsDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

bool MapChunkCubeMapLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                         const uint8_t* data, const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->cubeMap);
    map->cubeMap = CubeMapsLoad(dataBytes, data, filenames);
    return map->cubeMap != nullptr;
}

void MapChunkOccludersCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->occluders);
    map->occluders = OccludersCreate();
}

void MapChunkOccludersDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->occluders);
    OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

bool MapChunkOccludersLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                           const uint8_t* data, const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->occluders);
    map->occluders = OccludersLoad(dataBytes, data, filenames);
    return map->occluders != nullptr;
}

void MapChunkSoundCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->sound);
    map->sound = MapSoundCreate();
}

void MapChunkSoundDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->sound);
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}

bool MapChunkSoundLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                       const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->sound);
    map->sound = MapSoundLoad(dataBytes, data, filenames);
    return map->sound != nullptr;
}

HGrTexture MapGetNearestCubeMap(const CVector3& point) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    ASSERT_MSG(map->cubeMap, "cubeMaps");
    return CubeMapsGetNearest(map->cubeMap, point);
}

HGrTexture MapGetCubeMap(uint32_t kind) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map->cubeMap ? CubeMapsGetFirst(map->cubeMap, kind) : nullptr;
}
