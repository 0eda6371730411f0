// The map preferences: process-wide, kept by the facade, the reflection
// level and the texture quality mirrored to the terrain's own.
#include "core/error/error.h"
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/map/mapfacade_internal.h"
#include "engine/map/mapmodelcalls.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trnterrain.h"

namespace {

// Holds preference values in one static record and pushes changes on to the terrain, environment
// and model engine. Setting reflections or texture quality stores the value and forwards it at
// once, while high detail goes through a helper that switches several engine settings together,
// and only when the flag flips. The remaining calls act on the current map's terrain: two tolerate
// a map without terrain by doing nothing, two report it as 0 or null.
struct MapPrefs {
    uint32_t visDebug = 0;
    uint32_t reflections = TRN_PREF_INITIAL_REFLECTIONS;
    uint32_t texQuality = TRN_PREF_INITIAL_TEX_QUALITY;
    uint32_t highDetail = 0;
};

MapPrefs s_prefs;

constexpr float MAP_HIGH_DETAIL_LOD_FACTOR = 10.0f;
constexpr float MAP_HIGH_DETAIL_HAZE_SCALE = 1.55f;

// The detail change of high-detail mode: the haze reaches farther, the
// terrain's range and level of detail grow and the model engine draws
// full detail. Ground cover and props join as they are built.
void ApplyHighDetail(bool on) {
    EnvSetHazeScale(on ? MAP_HIGH_DETAIL_HAZE_SCALE : 1.0f);
    TrnSetRangeFactor(on ? 2 : 1);
    TrnSetLodFactor(on ? MAP_HIGH_DETAIL_LOD_FACTOR : 1.0f);
    MapModel()->ForceFullDetail(on);
    MapModel()->SetAlwaysAnimate(on);
}

}  // namespace

void IMapResetPrefs() {
    // The flag must be read before the record is cleared: it tells whether the engine settings
    // still stand at their high-detail values and have to be put back.
    if (s_prefs.highDetail)
        ApplyHighDetail(false);
    s_prefs = MapPrefs{};
}

uint32_t MapGetPref(uint32_t pref) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            return s_prefs.visDebug;
        case MAP_PREF_REFLECTIONS:
            return s_prefs.reflections;
        case MAP_PREF_TEX_QUALITY:
            // Read from the terrain's own preference, not from s_prefs.texQuality, so the caller
            // gets the value the terrain holds.
            return TrnGetPref(TRN_PREF_TEX_QUALITY);
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'pref'");
            return 0;
    }
}

void MapSetPref(uint32_t pref, uint32_t value) {
    switch (pref) {
        case MAP_PREF_VIS_DEBUG:
            s_prefs.visDebug = value;
            break;
        case MAP_PREF_REFLECTIONS:
            s_prefs.reflections = value;
            TrnSetPref(TRN_PREF_REFLECTIONS, value);
            break;
        case MAP_PREF_TEX_QUALITY:
            s_prefs.texQuality = value;
            TrnSetPref(TRN_PREF_TEX_QUALITY, value);
            break;
        case MAP_PREF_HIGH_DETAIL: {
            // Any nonzero value becomes 1, so setting 1 and then 2 is no change and the engine
            // settings are not applied a second time.
            const uint32_t on = value != 0;
            if (on != s_prefs.highDetail) {
                s_prefs.highDetail = on;
                ApplyHighDetail(on);
            }
            break;
        }
        default:
            break;
    }
}

void MapApplyTerrainPrefs() {
    MapRecord* map = MapGetCurrent();
    // Having no map or no terrain is allowed here, whereas the calls below assert a current map.
    if (map && map->terrain)
        TrnApplyPrefs(map->terrain);
}

uint32_t MapSetTerrainBudget(uint32_t budget) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    if (!map->terrain)
        return 0;
    TrnSetBudget(map->terrain, budget);
    return 1;
}

void MapToggleChunkOutlines() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    if (map->terrain)
        TrnToggleChunkOutline(map->terrain);
}

const uint16_t* MapGetTerrainTileColors(uint32_t* count) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    *count = 0;
    return map->terrain ? TrnGetTileColors(map->terrain, count) : nullptr;
}
