// The Zones chunk's row and the facade's calls on the ground cover. The
// ground cover reads the terrain and the environment, whose chunks load
// after it: the facade hands them over before each update.
#include "core/error/error.h"
#include "engine/map/env/env.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapzones.h"
#include "engine/map/zones/zones.h"

void MapChunkZonesCreate(const MapDims&, uint32_t type, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->zones);
    map->zones = ZonesCreate(map->params.rect, type);
}

void MapChunkZonesDestroy(uint32_t, MapRecord* map) {
    if (map->zones)
        ZonesDestroy(static_cast<Zones*>(map->zones));
    // Cleared so that a later create or load on the same record passes its assertion.
    map->zones = nullptr;
}

bool MapChunkZonesLoad(uint32_t stage, const char16_t*, uint32_t type, uintptr_t, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->zones);
    // An empty chunk is a failure here, and so is one that ZonesLoad refuses; the VisData row, by
    // contrast, reports success without its data.
    if (!data || !dataBytes)
        return false;
    map->zones = ZonesLoad(map->params.rect, type, dataBytes, data, filenames ? filenames : u"");
    return map->zones != nullptr;
}

bool MapChunkZonesBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                        const char16_t* filenames, MapConvertState* state, MsProgress*, TArray<uint8_t>* output) {
    // Other stages succeed without touching output or state.
    if (stage != MAP_STAGE_BLOATED)
        return true;
    if (!data || !dataBytes)
        return false;
    const char16_t* names = filenames ? filenames : u"";
    if (!ZonesBloat(state->params.rect, type, dataBytes, data, names, output))
        return false;
    ASSERT(!state->zones);
    // Loads the bytes just written to output, not the input, so the conversion fails here if they
    // cannot be read back. The state keeps the result until MapConvertStateDestroyZones.
    state->zones = ZonesLoad(state->params.rect, type, output->Count(), output->Ptr(), names);
    return state->zones != nullptr;
}

void MapConvertStateDestroyZones(MapConvertState* state) {
    if (state->zones) {
        ZonesDestroy(static_cast<Zones*>(state->zones));
        state->zones = nullptr;
    }
}

// Does nothing on a map without zones. The terrain and environment pointers are set anew on each
// call, before ZonesUpdate.
void MapZonesUpdate(MapRecord* map, const CVector3& eye, const CVector3& target) {
    Zones* zones = static_cast<Zones*>(map->zones);
    if (!zones)
        return;
    ZonesSetTerrain(zones, map->terrain);
    ZonesSetEnvironment(zones, map->environment);
    ZonesVisGrid vis;
    // Stays null while the visibility grid is not set up; ZonesUpdate is then called without one.
    ZonesVisGrid* visGrid = nullptr;
    if (MapVisIsInit()) {
        // Bounded by both level counts, since vis has room for one and MapVisGetLevel is asked for
        // the other.
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT && level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t side = MAP_CX >> level;
            vis.layers[level][0] = MapVisGetLevel(MAP_VIS_VISIBLE, level, nullptr);
            vis.layers[level][1] = MapVisGetLevel(MAP_VIS_WATER, level, nullptr);
            vis.cells[level] = side;
            // One bit per cell, each row rounded up to whole words: a side of 40 takes (40 + 31) /
            // 32 = 2 words. It must match the row length of the masks, as in the debug picture's
            // Hidden.
            vis.wordsPerRow[level] = (side + 31) / 32;
        }
        MapVisGetOrigin(&vis.originX, &vis.originY);
        visGrid = &vis;
    }
    ZonesUpdate(zones, eye, target, visGrid);
}

void MapZonesRender(MapRecord* map, uint32_t pass, float time, TArray<HGrModel>* models) {
    Zones* zones = static_cast<Zones*>(map->zones);
    // A pass before the first update of the map (or right after an export)
    // has nothing to draw yet.
    if (!zones || !ZonesIsUpdated(zones))
        return;
    // A map without an environment draws its ground cover with no wind.
    const float wind = map->environment ? EnvGetWindFactor(map->environment) : 0;
    ZonesRender(zones, pass, time, wind, map->updateCounter, models);
}

void MapZonesEnable(MapRecord* map, bool on) {
    if (map->zones)
        ZonesEnable(static_cast<Zones*>(map->zones), on);
}
