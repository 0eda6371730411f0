// The Water and Environment chunks' rows, and the facade's calls on them.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/env/env.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapenv.h"
#include "engine/map/shores/shores.h"
#include "engine/map/water/water.h"

namespace {

// Gives the facade calls below the current map and asserts that there is one. The chunk rows take
// the map as a parameter instead, because the old map can still be current while a new one loads.
MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

}  // namespace

// Has to run before the Environment row, which hands map->water to EnvCreate or EnvLoad.
void MapChunkWaterCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->water);
    map->water = WaterCreate();
}

void MapChunkWaterDestroy(uint32_t stage, MapRecord* map) {
    ASSERT_MSG(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    WaterDestroy(map->water);
    // Cleared so that the assertion in a later create or load holds and MapGetWaterLevel falls
    // back to 0.
    map->water = nullptr;
}

bool MapChunkWaterLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                       const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT_MSG(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    ASSERT(!map->water);
    map->water = WaterLoad(dataBytes, data, filenames);
    return true;
}

void MapChunkShoreCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->shore);
    // Needs the map rectangle, so the Map Parameters must already be in place.
    map->shore = ShoreCreate(map->params.rect);
}

void MapChunkShoreDestroy(uint32_t, MapRecord* map) {
    // A map without a shore is accepted here, and the stage is not checked.
    if (map->shore)
        ShoreDestroy(static_cast<ShoreLayer*>(map->shore));
    map->shore = nullptr;
}

bool MapChunkShoreLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                       const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT_MSG(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    ASSERT(!map->shore);
    map->shore = ShoreLoad(map->params.rect, dataBytes, data, filenames);
    // A null layer turns into false, which the loader reports as a corrupt chunk before it
    // destroys the earlier kinds.
    return map->shore != nullptr;
}

void MapChunkEnvCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->environment);
    map->environment = EnvCreate(map->params.rect, map->water);
}

// Kinds are destroyed in reverse load order, so the environment goes while the water it was given
// still exists.
void MapChunkEnvDestroy(uint32_t stage, MapRecord* map) {
    ASSERT_MSG(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

bool MapChunkEnvLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                     const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT_MSG(stage == MAP_STAGE_BLOATED, "No valid case for switch variable 'stage'");
    ASSERT(!map->environment);
    // Terrain and Water precede Environment in the load order, so both pointers have their final
    // values by now.
    map->environment = EnvLoad(dataBytes, data, filenames, map->params.rect, map->terrain, map->water);
    return map->environment != nullptr;
}

// Does nothing on a map without an environment, as do the other calls here that change it.
void MapEnvFade(uint32_t fromTag, uint32_t toTag, float seconds) {
    MapRecord* map = CurrentMap();
    if (map->environment)
        EnvFade(map->environment, fromTag, toTag, seconds);
}

void MapStartFireworks(const char16_t* const textures[4], const char16_t* skyTexture, const char16_t* sound,
                       uint32_t colourSet) {
    MapRecord* map = CurrentMap();
    if (map->environment)
        EnvStartFireworks(map->environment, textures, skyTexture, sound, colourSet);
}

void MapStopFireworks() {
    MapRecord* map = CurrentMap();
    if (map->environment)
        EnvStopFireworks(map->environment);
}

void MapGetEnvLighting(uint32_t type, EnvLighting* lighting) {
    MapRecord* map = CurrentMap();
    ASSERT(lighting);
    // Should execution continue after the assertion, a type such as 2 is answered as 1.
    if (type > 1) {
        ASSERT_MSG(false, "No valid case for switch variable 'type'");
        type = 1;
    }
    if (map->environment) {
        *lighting = EnvGetLighting(map->environment, type);
        return;
    }
    // Without an environment both types get the light of a default-constructed EnvRecord, so the
    // caller's struct is filled either way. The values are matched by position and must follow the
    // field order of EnvLighting.
    const EnvRecord defaults;
    *lighting = {defaults.ambientColour, defaults.ambientIntensity, defaults.sunColour, defaults.sunIntensity,
                 defaults.sunAngle};
}

uint32_t MapGetEnvWaterKind() {
    MapRecord* map = CurrentMap();
    return map->environment ? EnvGetWaterKind(map->environment) : EnvRecord{}.waterKind;
}

// Without water the answer is 0, which a caller cannot tell from a real surface at that height.
float MapGetWaterLevel() {
    MapRecord* map = CurrentMap();
    return map->water ? WaterGetLevel(map->water) : 0;
}

void MapSetEnvLightPass(uint32_t zone) {
    MapRecord* map = CurrentMap();
    if (map->environment)
        EnvSelectLightZone(map->environment, zone);
}
