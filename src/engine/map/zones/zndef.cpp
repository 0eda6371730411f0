// Zone definitions: a table keyed by id, so any id a map names is accepted
// and nothing is allocated beyond the definitions the chunk holds.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/zones/zntypes.h"

namespace {

// Reach of each level at detail factor 1, and the view distance given back
// per size class.
constexpr float LEVEL_REACH[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Used for level 0 from detail 2 on: the reach there is 7680, where the table alone would give
// 3840.
constexpr float LEVEL0_HIGH_REACH = 3840;
constexpr uint32_t SIZE_CLASS_SHORTFALL[3] = {500, 1000, 2000};
// Spacing below 9.6 x 2^L is level L.
constexpr float LEVEL_SPACING_UNIT = 9.6f;

}  // namespace

float ZonesLevelReach(uint32_t level, float detail) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    if (level == 0 && detail >= 2)
        return detail * LEVEL0_HIGH_REACH;
    return detail * LEVEL_REACH[level];
}

int32_t ZonesWindowHalf(uint32_t level, float detail) {
    // Level 0 is recentred in steps of four cells, the others at each of their own cells, so level
    // 0 needs the wider margin.
    const uint32_t extra = level == 0 ? 4 : 1;
    return int32_t(uint32_t(ZonesLevelReach(level, detail)) / uint32_t(ZonesCellSize(level)) + extra);
}

void ZonesDeriveLayer(ZoneLayer* layer, float detail) {
    uint32_t level = ZONE_LEVEL_COUNT - 1;
    // The loop stops one short, so the last level takes every larger spacing.
    for (uint32_t l = 0; l + 1 < ZONE_LEVEL_COUNT; ++l) {
        if (layer->spacing < LEVEL_SPACING_UNIT * float(1u << l)) {
            level = l;
            break;
        }
    }
    layer->mipLevel = level;
    // Unknown classes become class 1, which also keeps the index into the three shortfalls in
    // range.
    if (layer->sizeClass >= 3)
        layer->sizeClass = 1;
    const uint32_t reach = uint32_t(ZonesLevelReach(level, detail));
    const uint32_t shortfall = SIZE_CLASS_SHORTFALL[layer->sizeClass];
    // Half the reach is the floor: a reach of 1920 less 1000 leaves 920, so 960 is used.
    const uint32_t half = reach / 2;
    const uint32_t less = reach > shortfall ? reach - shortfall : 0;
    layer->viewDistance = float(half > less ? half : less);
}

// Takes ownership and returns a pointer that lives as long as the table entry. A refused
// definition is destroyed and null returned; one without models is logged but still added.
ZoneDef* ZonesAddDef(Zones* zones, std::unique_ptr<ZoneDef> def) {
    uint32_t modelCount = 0;
    for (const ZoneLayer& layer : def->layers)
        modelCount += layer.modelCount;
    if (modelCount == 0) {
        if (!def->name.empty())
            LogMsg(1, u"Zones: Zone definition %s has zero models", def->name.c_str());
        else
            LogMsg(1, "Zones: Zone id #%u has zero models", def->id);
    }
    // Id 0 asks for any id: the one freed last, or else the one after the largest seen.
    if (def->id == 0) {
        if (!zones->freeIds.empty()) {
            def->id = zones->freeIds.back();
            zones->freeIds.pop_back();
        } else {
            def->id = zones->idCount;
        }
    }
    if (def->id == 0 || zones->defs.count(def->id))
        return nullptr;
    // After id 0xFFFFFFFF the sum would wrap to 0, so idCount stays there, and a later request for
    // a new id finds it taken.
    if (def->id >= zones->idCount)
        zones->idCount = def->id + 1 > def->id ? def->id + 1 : def->id;
    ZoneDef* added = def.get();
    if (!added->name.empty())
        zones->defsByName.emplace(added->name, added);
    zones->defs.emplace(added->id, std::move(def));
    ++zones->changeCounter;
    return added;
}

ZoneDef* ZonesFindDef(const Zones* zones, uint32_t id) {
    auto it = zones->defs.find(id);
    return it == zones->defs.end() ? nullptr : it->second.get();
}

// Drops definitions no zone counts on. Pointers to them from ZonesAddDef or ZonesFindDef are
// dangling afterwards.
void ZonesFreeUnusedDefs(Zones* zones) {
    for (auto it = zones->defs.begin(); it != zones->defs.end();) {
        if (it->second->refCount == 0) {
            if (!it->second->name.empty())
                zones->defsByName.erase(it->second->name);
            zones->freeIds.push_back(it->first);
            it = zones->defs.erase(it);
            ++zones->changeCounter;
        } else {
            ++it;
        }
    }
}
