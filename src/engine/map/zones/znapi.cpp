// The zones object: creation, destruction and the small calls of the map
// facade.
#include "core/error/error.h"
#include "engine/map/zones/zntypes.h"

namespace {

// Creates and destroys the zones object and passes small settings and queries straight to its
// fields. The detail factor is shared by the whole file, but creation copies it, so a later change
// reaches only zones created afterwards. Creation sizes one square window per level from that
// copy.
float s_detail = 1.0f;

}  // namespace

// Zero, negative and NaN factors all fail the comparison and fall back to 1.
void ZonesSetDetail(float factor) { s_detail = factor > 0 ? factor : 1.0f; }

Zones* ZonesCreate(const CRect& mapRect, uint32_t mapType) {
    Zones* zones = new Zones;
    zones->rect = mapRect;
    zones->mapType = mapType;
    zones->detail = s_detail;
    ZonesStoreInit(zones);
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneWindow& w = zones->windows[level];
        w.half = ZonesWindowHalf(level, zones->detail);
        w.side = 2 * w.half;
        // A half of 8, for example, gives a side of 16 and 256 zeroed words.
        w.words.assign(size_t(w.side) * size_t(w.side), 0);
    }
    return zones;
}

void ZonesDestroy(Zones* zones) {
    ASSERT_MSG(zones, "zones");
    ZonesReleaseAll(zones);
    ZonesFreeAtlas(zones);
    ZonesFreeUnusedDefs(zones);
    // Each zone gives back its one reference before the list is cleared, so that the second sweep
    // can leave no definitions; one still held elsewhere would trip the assert below.
    for (auto& zone : zones->zones) {
        if (zone->def) {
            ASSERT_MSG(zone->def->refCount, "def->refCount");
            --zone->def->refCount;
        }
    }
    zones->zones.clear();
    ZonesFreeUnusedDefs(zones);
    ASSERT(zones->defs.empty());
    delete zones;
}

void ZonesSetTerrain(Zones* zones, ITerrain::Terrain* terrain) { zones->terrain = terrain; }
void ZonesSetEnvironment(Zones* zones, MapEnvironment* environment) { zones->environment = environment; }
void ZonesEnable(Zones* zones, bool on) { zones->enabled = on; }

uint32_t ZonesGetZoneCount(const Zones* zones) { return uint32_t(zones->zones.size()); }
uint32_t ZonesGetDefinitionCount(const Zones* zones) { return uint32_t(zones->defs.size()); }
float ZonesGetPhase(const Zones* zones) { return zones->phase; }
void ZonesSetPhase(Zones* zones, float phase) { zones->phase = phase; }
bool ZonesIsUpdated(const Zones* zones) { return !zones->propsInvalid; }
