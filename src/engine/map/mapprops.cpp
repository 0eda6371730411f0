// The Props chunk's row, and the facade's calls on the props: per frame,
// by prop id for the gadgets, and the segment tests that combine props
// with the terrain.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/env/env.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapprops.h"
#include "engine/map/mapvis.h"
#include "engine/map/path/path.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/props.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trnquery.h"

#include <cmath>

namespace {

// Joins the props to the rest of the map. The chunk functions create, load, bloat and destroy the
// props that a map record or a conversion state owns through an untyped pointer. Per-frame calls
// take the map record and pass on visibility, fog distance and render lists. Gadget calls start
// from the current map, turn a prop id into an index and do nothing when that fails. The ray tests
// narrow one shared distance from candidate to candidate, so the order of the tests matters.
constexpr float MAP_INTERSECT_DISTANCE = 25000.0f;
// The bloat and the import of its output share the chunk's progress.
constexpr float PROPS_BLOAT_SHARE = 0.9f;
// The two shares add up to 1, so bloat and import together fill the chunk's whole progress.
constexpr float PROPS_IMPORT_SHARE = 0.1f;

MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

Props* CurrentProps() { return static_cast<Props*>(CurrentMap()->props); }

// The prop index of a prop id, or -1.
int32_t PropIndex(uint32_t propId) {
    // A map without props also gives -1, so a caller that gets an index of 0 or more can use
    // CurrentProps() without a null check.
    Props* props = CurrentProps();
    return props ? PropsFindById(props, propId) : -1;
}

}  // namespace

void MapChunkPropsCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    // The record owns one props object at a time; overwriting the pointer would leak the old one.
    ASSERT(!map->props);
    map->props = PropsCreate(map->params.rect);
}

void MapChunkPropsDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->props);
    PropsDestroy(static_cast<Props*>(map->props));
    map->props = nullptr;
}

bool MapChunkPropsLoad(uint32_t stage, const char16_t*, uint32_t type, uintptr_t, uint32_t dataBytes,
                       const uint8_t* data, const char16_t* filenames, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT_MSG(type == MAP_TYPE_CLIENT, "Only clients can bloat client maps");
    ASSERT(!map->props);
    // An empty chunk fails the load and leaves map->props null.
    if (!data || !dataBytes)
        return false;
    map->props = PropsImport(map->params.rect, dataBytes, data, filenames ? filenames : u"", false);
    return map->props != nullptr;
}

bool MapChunkPropsBloat(uint32_t stage, uint32_t type, uint32_t dataBytes, const uint8_t* data,
                        const char16_t* filenames, MapConvertState* state, MsProgress* progress,
                        TArray<uint8_t>* output) {
    // Other stages have nothing to convert: they succeed with the output untouched.
    if (stage != MAP_STAGE_BLOATED)
        return true;
    ASSERT_MSG(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
    if (!data || !dataBytes)
        return false;
    const char16_t* names = filenames ? filenames : u"";
    if (progress)
        MsProgressBegin(progress, PROPS_BLOAT_SHARE);
    // The result is kept until the progress section is closed, so that a failed bloat still leaves
    // begin and end paired.
    const bool bloated = PropsBloat(dataBytes, data, names, progress, output);
    if (progress)
        MsProgressEnd(progress);
    if (!bloated)
        return false;
    if (progress)
        MsProgressBegin(progress, PROPS_IMPORT_SHARE);
    ASSERT(!state->props);
    // The fresh output is imported straight away, so data that cannot be imported fails the
    // conversion here. The state owns the result until MapConvertStateDestroyProps.
    state->props = PropsImport(state->params.rect, output->Count(), output->Ptr(), names, true);
    if (progress)
        MsProgressEnd(progress);
    return state->props != nullptr;
}

void MapConvertStateDestroyProps(MapConvertState* state) {
    if (state->props) {
        PropsDestroy(static_cast<Props*>(state->props));
        // Cleared so that a second call does nothing.
        state->props = nullptr;
    }
}

void MapPropsUpdate(MapRecord* map, const CVector3& eye, const CVector3& target) {
    Props* props = static_cast<Props*>(map->props);
    if (!props)
        return;
    // Without an initialised visibility map the grid goes to PropsUpdate as constructed.
    PropsVisGrid vis;
    if (MapVisIsInit()) {
        // The visibility level whose cells are the partition's: level 0 has
        // cells of two tiles.
        const uint32_t tiles = PropsGetCellTiles(props);
        uint32_t level = 0;
        // Level n has cells of 2 << n tiles. With 8 tiles per partition cell the loop passes 2 and
        // 4 and stops at level 2, where 2 << 2 is 8. The second condition keeps the level within
        // the existing ones.
        while ((2u << level) < tiles && level + 1 < MAP_VIS_MIP_LEVELS)
            ++level;
        const uint32_t side = MAP_CX >> level;
        vis.layers[0] = MapVisGetLevel(MAP_VIS_VISIBLE, level, nullptr);
        vis.layers[1] = MapVisGetLevel(MAP_VIS_WATER, level, nullptr);
        vis.cols = side;
        vis.rows = side;
        // Rounded up to whole 32-bit words: a side of 40 cells takes (40 + 31) / 32 = 2 words.
        vis.wordsPerRow = (side + 31) / 32;
        int32_t originX = 0, originY = 0;
        MapVisGetOrigin(&originX, &originY);
        // The origin is turned from tiles into cells. The cast keeps the division signed: -16 / 8
        // gives -2, while an unsigned divisor would turn a negative origin into a huge number.
        vis.originX = originX / int32_t(tiles);
        vis.originY = originY / int32_t(tiles);
    }
    // Props end where the fog hides everything. A map without fog (a fog
    // end of 0 turns the device's haze off) hides nothing: the props' own
    // draw distance bounds them then.
    float distance = map->environment ? EnvGetFogDistance(map->environment) : 0;
    // Written as a negated comparison so that 0, a negative value and NaN all end up as no limit.
    if (!(distance > 0))
        distance = INFINITY;
    PropsUpdate(props, eye, target, distance, vis);
}

void MapPropsRender(MapRecord* map, uint32_t pass, float time, TArray<HGrModel>* models,
                    TArray<HGrModel>* secondModels) {
    if (map->props)
        PropsRender(static_cast<Props*>(map->props), pass, time, map->updateCounter, models, secondModels);
}

void MapPropsEnableFading(MapRecord* map, bool enable) {
    if (map->props)
        PropsEnableFading(static_cast<Props*>(map->props), enable);
}

bool MapPropsGetFileFlags(MapRecord* map, uint32_t propIndex, uint32_t* fileFlags) {
    *fileFlags = 0;
    Props* props = static_cast<Props*>(map->props);
    if (!props || propIndex >= PropsGetCount(props))
        return false;
    HModel model = PropsGetModel(props, propIndex);
    if (!model)
        return false;
    *fileFlags = PropsModel()->GetFileFlags(model);
    // The handle from PropsGetModel is closed once the flags are read, so it must not be used
    // after this.
    PropsModel()->Close(model);
    return true;
}

bool MapPropsQueryAltitude(MapRecord* map, const PathPoint& position, float radius, float terrainAltitude,
                           float* altitude) {
    Props* props = static_cast<Props*>(map->props);
    if (!props || !map->path)
        return false;
    int32_t propIndex = -1, propLayer = -1;
    PathGetProp(map->path, position.map, &propIndex, &propLayer);
    // The position's path map belongs to no prop, as on the ground; *altitude stays unwritten and
    // the caller keeps its own value.
    if (propIndex < 0 || propLayer < 0)
        return false;
    float surface = 0;
    if (!PropsQueryAltitude(props, uint32_t(propIndex), uint32_t(propLayer), {position.x, position.y, terrainAltitude},
                            radius, &surface))
        return false;
    // The higher surface is the smaller z.
    *altitude = surface < terrainAltitude ? surface : terrainAltitude;
    return true;
}

void MapPropSetTextureVariant(uint32_t propId, uint32_t variant) {
    const int32_t index = PropIndex(propId);
    if (index >= 0)
        PropsSetTextureVariant(CurrentProps(), uint32_t(index), variant);
}

void MapPropPlaySequence(uint32_t propId, uint32_t animation, uint32_t flags) {
    const int32_t index = PropIndex(propId);
    if (index >= 0)
        PropsSetSequence(CurrentProps(), uint32_t(index), animation, flags);
}

void MapPropSetColor(uint32_t propId, const PropsColor& color) {
    const int32_t index = PropIndex(propId);
    if (index >= 0)
        PropsSetColor(CurrentProps(), uint32_t(index), color);
}

void MapPropSetCallback(uint32_t propId, uint32_t key, PropsCallback callback) {
    const int32_t index = PropIndex(propId);
    if (index >= 0)
        PropsSetCallback(CurrentProps(), uint32_t(index), key, callback);
}

void MapPropsCycleVisMode() {
    if (Props* props = CurrentProps())
        PropsCycleVisMode(props);
}

const char16_t* MapGetPropModelName(uint32_t propIndex) {
    Props* props = CurrentProps();
    if (!props || propIndex >= PropsGetCount(props))
        return nullptr;
    return PropsGetModelFileName(props, propIndex);
}

void MapSetPropPathing(uint32_t propId, uint32_t layer, uint32_t enable) {
    MapRecord* map = CurrentMap();
    const int32_t index = PropIndex(propId);
    if (index < 0 || !map->path)
        return;
    const uint32_t pathMap = PathGetPropMap(map->path, index, int32_t(layer));
    // Map 0 is the ground, so it stands for "no path map" here and must not reach the calls below,
    // which would switch the ground itself.
    if (!pathMap)
        return;
    if (enable)
        PathEnableMap(map->path, pathMap);
    else
        PathDisableMap(map->path, pathMap);
}

bool MapIntersectProps(const CVector3& origin, const CVector3& direction, float* distance, uint32_t* propIndex) {
    ASSERT(distance && propIndex);
    *propIndex = 0;
    Props* props = CurrentProps();
    if (!props)
        return false;
    bool hit = false;
    for (uint32_t i = 0; i < PropsGetCount(props); ++i) {
        // The cylinder is a cheap first test and works on a copy. If it shortened *distance
        // itself, a model lying a little behind its cylinder's surface could be cut off before it
        // is tested.
        float cylinder = *distance;
        if (!PropsIntersectCylinder(props, i, origin, direction, &cylinder))
            continue;
        // The model test gets the caller's distance, which each hit shortens, so a later prop
        // replaces the index only by hitting within what is left.
        if (PropsIntersectGrModels(props, i, origin, direction, distance)) {
            *propIndex = i;
            hit = true;
        }
    }
    return hit;
}

bool MapIntersectSegment(const CVector3& origin, const CVector3& direction, CVector3* point, uint32_t* pathIndex) {
    ASSERT(point && pathIndex);
    MapRecord* map = CurrentMap();
    // Distance counts in lengths of direction, so the limit is in world units only when direction
    // has length 1.
    float distance = MAP_INTERSECT_DISTANCE;
    bool hit = false;
    *pathIndex = 0;
    if (Props* props = static_cast<Props*>(map->props)) {
        uint32_t propIndex = 0, layer = 0;
        if (PropsIntersectSegment(props, origin, direction, &distance, &propIndex, &layer)) {
            // The reported layer is one higher than the path's layer index: layer 1 looks up index
            // 0. Without path data the index stays 0.
            hit = true;
            *pathIndex = map->path ? PathGetPropMap(map->path, int32_t(propIndex), int32_t(layer) - 1) : 0;
        }
    }
    // Tested after the props with the distance they left, so a terrain hit takes over and resets
    // the path index to the ground's 0.
    if (map->terrain && TrnIntersectRay(map->terrain, origin, direction, &distance)) {
        hit = true;
        *pathIndex = 0;
    }
    if (!hit) {
        *point = {0, 0, 0};
        return false;
    }
    *point = {origin.x + direction.x * distance, origin.y + direction.y * distance, origin.z + direction.z * distance};
    return true;
}
