// The props' record: creation, destruction and the calls by prop index.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/prtypes.h"

#include <cstring>

namespace {

// Shared by all Props records. PropsCreate copies the resulting distance into its record, so a
// later PropsSetDetail leaves that copy as it was.
float s_detailFactor = 1;

// The pointer is borrowed: propArray keeps ownership of the prop.
IProps::Prop* PropAt(const Props* props, uint32_t index) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(index < props->propArray.size(), "index < props->propArray.Count()");
    return props->propArray[index].get();
}

// XOR ignores the order of the values, and equal pairs cancel out: {1, 1, 0, 0, 0} hashes to 0
// just as all zeros do. A matching hash is therefore only a quick filter, and SameColor decides.
uint32_t ColorHash(const PropsColor& color) {
    uint32_t hash = 0;
    for (float v : color.values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        hash ^= bits;
    }
    return hash;
}

// Compares bits, in line with ColorHash, so 0.0 and -0.0 count as different colours.
bool SameColor(const PropsColor& a, const PropsColor& b) { return std::memcmp(a.values, b.values, sizeof(a.values)) == 0; }

// The partition's chunks: 16 tiles, or 32 where a map is so large that 16
// would give 256 chunks a side, more than the partition counts.
uint32_t PartitionTiles(const CRect& rect) {
    const float size = float(PROPS_PARTITION_TILES) * PARTITION_TILE_SIZE;
    // The longer side decides, as one chunk size serves both directions. With chunks of 1536
    // units, a side of 393216 gives exactly 256, so the map gets chunks of 32 tiles and 128 a
    // side.
    const float extent = rect.x1 - rect.x0 > rect.y1 - rect.y0 ? rect.x1 - rect.x0 : rect.y1 - rect.y0;
    return MathRoundToInt(extent / size) < 256 ? PROPS_PARTITION_TILES : 2 * PROPS_PARTITION_TILES;
}

}  // namespace

bool PropsNameIsArchive(const char16_t* name) { return name && ExtractArchiveFileId(name) != 0; }

// The caller owns the record and ends it with PropsDestroy.
Props* PropsCreate(const CRect& mapRect) {
    Props* props = new Props;
    props->rect = mapRect;
    props->drawDistance = PropsGetDrawDistance();
    // Entry 0 of colors and of callbacks is reserved for "none". PropsSetColor and
    // PropsSetCallback search from 1 and use 0 to mean not found, so both tables need this entry
    // before any call.
    props->colors.push_back({0, {{0, 0, 0, 0, 0}}});
    props->callbacks.push_back({0, nullptr});
    PartitionInit(&props->partition);
    // The partition finds each prop's record inside it.
    static const IProps::Prop s_layout;
    props->partition.linkOffset = uint32_t(reinterpret_cast<const uint8_t*>(&s_layout.partitionItem) -
                                           reinterpret_cast<const uint8_t*>(&s_layout));
    PartitionCreate(&props->partition, {mapRect.x0, mapRect.y0, mapRect.x1, mapRect.y1}, PartitionTiles(mapRect));
    return props;
}

void PropsDestroy(Props* props) {
    ASSERT_MSG(props, "props");
    for (auto& prop : props->propArray)
        if (prop->model)
            PropsModel()->Close(prop->model);
    // Comes before the delete because the partition's link records lie inside the props, which are
    // freed with the record.
    PartitionDestroy(&props->partition);
    delete props;
}

// A factor of 0 stands for 1. With a unit of 21504, a factor of 1.5 gives 32256, and 2 would give
// 43008 but is capped at 36864.
void PropsSetDetail(float factor) { s_detailFactor = factor == 0 ? 1 : factor; }

float PropsGetDrawDistance() {
    const float d = s_detailFactor * PROPS_DRAW_DISTANCE_UNIT;
    return d < PROPS_DRAW_DISTANCE_MAX ? d : PROPS_DRAW_DISTANCE_MAX;
}

void PropsEnableFading(Props* props, bool enable) {
    ASSERT_MSG(props, "props");
    // Only stops props from counting as blocked. One that is already faded comes back through the
    // usual delay and rise in UpdateOpacity.
    props->fadingOff = !enable;
}

uint32_t PropsGetCount(const Props* props) {
    ASSERT_MSG(props, "props");
    return uint32_t(props->propArray.size());
}

// Null until the prop's model is built, even when its model data is already there. The text
// belongs to the model data.
const char16_t* PropsGetModelFileName(const Props* props, uint32_t index) {
    ASSERT_MSG(index < props->propArray.size(), "propIndex < props->propArray.Count()");
    const IProps::Prop* prop = props->propArray[index].get();
    return prop->model && prop->modelData ? prop->modelData->fileName.c_str() : nullptr;
}

HModel PropsGetModel(const Props* props, uint32_t index) {
    const IProps::Prop* prop = PropAt(props, index);
    // Hands out a duplicate, because the prop's own handle is closed by PropsDestroy.
    return prop->model ? PropsModel()->Duplicate(prop->model) : nullptr;
}

void PropsGetPlacements(const Props* props, TArray<PropsPlacement>* out) {
    ASSERT_MSG(props, "props");
    for (const auto& prop : props->propArray) {
        PropsPlacement p{};
        // Read without a null check for built and unbuilt props alike, so every prop must have its
        // model data by now.
        p.modelFileName = prop->modelData->fileName.c_str();
        p.position = prop->position;
        p.vectorA = prop->vectorA;
        p.vectorB = prop->vectorB;
        p.scale = prop->scale;
        p.propId = prop->idRecord ? int32_t(prop->idRecord->propId) : -1;
        p.flags = prop->flags;
        p.propIndex = prop->propIndex;
        out->Add(p);
    }
}

const uint16_t* PropsGetPathOutlines(const Props* props, uint32_t* count) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(count, "count");
    *count = uint32_t(props->outlineIndexes.size());
    // Points into the record's own array, so it holds only until that array changes or the record
    // is destroyed.
    return props->outlineIndexes.data();
}

void PropsGetPathPoints(const Props* props, TArray<PropsCollisionPoint>* collisionPoints,
                        TArray<CVector2>* portalPoints) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(collisionPoints, "collisionPoints");
    ASSERT_MSG(portalPoints, "portalPoints");
    // Both lists are appended to what the caller's arrays already hold.
    collisionPoints->Append(props->collisionPoints.data(), props->collisionPoints.size());
    portalPoints->Append(props->portalPoints.data(), props->portalPoints.size());
}

int32_t PropsFindById(const Props* props, uint32_t propId) {
    ASSERT_MSG(props, "props");
    // The hash gives a place in idRecords, and the record there gives the prop's index. An unknown
    // id gives -1.
    const auto it = props->idHash.find(propId);
    return it == props->idHash.end() ? -1 : int32_t(props->idRecords[it->second].propIndex);
}

bool PropsGetPosition(const Props* props, uint32_t index, CVector3* position) {
    // Null props or an index out of range is an ordinary false here, not an assertion as in
    // PropAt, and position is then left unwritten.
    if (!props || index >= props->propArray.size())
        return false;
    *position = props->propArray[index]->position;
    return true;
}

float PropsGetOpacity(const Props* props, uint32_t index) { return PropAt(props, index)->opacity; }

bool PropsIsBuilt(const Props* props, uint32_t index) { return PropAt(props, index)->model != nullptr; }

uint32_t PropsGetVisMode(const Props* props) { return props->visMode; }

uint32_t PropsGetCellTiles(const Props* props) {
    // Turns the stored reciprocal back into tiles: for chunks of 1536 units and tiles of 96, 1 /
    // (96 / 1536) is 16. Rounding absorbs the float error.
    return MathRoundToInt(1.0f / (props->partition.inverseChunkSize * PARTITION_TILE_SIZE));
}

void PropsSetMapTextureSource(Props* props, HGrTexture (*source)(void* context, const CVector3& point),
                              void* context) {
    props->mapTexture = source;
    props->mapTextureContext = context;
}

void PropsSetTextureVariant(Props* props, uint32_t index, uint32_t blitId) {
    IProps::Prop* prop = PropAt(props, index);
    // The variant is not stored, so a call before the model is built has no effect.
    if (prop->model)
        PropsModel()->UpdateBlitTexture(prop->model, blitId);
}

void PropsSetSequence(Props* props, uint32_t index, uint32_t sequenceId, uint32_t sequenceFlags) {
    IProps::Prop* prop = PropAt(props, index);
    // Stored even when there is no model yet, so that the sequence can start once the model is
    // built.
    prop->sequenceId = sequenceId;
    prop->sequenceFlags = sequenceFlags;
    prop->hasSequence = true;
    if (prop->model)
        PropsModel()->SeqPlay(prop->model, sequenceId, sequenceFlags);
}

void PropsSetColor(Props* props, uint32_t index, const PropsColor& color) {
    IProps::Prop* prop = PropAt(props, index);
    const uint32_t hash = ColorHash(color);
    uint32_t entry = 0;
    // Equal colours share one entry: giving the same red to two props leaves the table with two
    // entries, the reserved one and red at index 1.
    for (uint32_t i = 1; i < props->colors.size(); ++i) {
        if (props->colors[i].hash == hash && SameColor(props->colors[i].color, color)) {
            entry = i;
            break;
        }
    }
    if (!entry) {
        entry = uint32_t(props->colors.size());
        props->colors.push_back({hash, color});
    }
    // The prop already uses this entry, so its model needs no update.
    if (entry == prop->colorIndex)
        return;
    prop->colorIndex = uint16_t(entry);
    if (prop->model)
        PropsApplyColorOrCallback(props, prop);
}

void PropsSetCallback(Props* props, uint32_t index, uint32_t key, PropsCallback callback) {
    IProps::Prop* prop = PropAt(props, index);
    uint32_t entry = 0;
    if (key) {
        for (uint32_t i = 1; i < props->callbacks.size(); ++i) {
            // The key alone identifies an entry. A second call with a known key shares the entry
            // and keeps its first callback; the one passed in is ignored.
            if (props->callbacks[i].key == key) {
                entry = i;
                break;
            }
        }
        if (!entry) {
            entry = uint32_t(props->callbacks.size());
            props->callbacks.push_back({key, callback});
        }
    }
    // Key 0 arrives here with entry 0, whose callback is null, and so removes the prop's callback.
    prop->callbackIndex = uint16_t(entry);
    if (prop->model)
        PropsApplyColorOrCallback(props, prop);
}

void PropsCycleVisMode(Props* props) {
    ASSERT_MSG(props, "props");
    const uint32_t previous = props->visMode;
    ASSERT_MSG(previous < PROPS_VIS_MODES, "No valid case for switch variable 'props->visMode'");
    // The last mode wraps to 0. The new mode is stored before the loop, and the old one is passed
    // along, so PropsApplyVisMode can know both.
    props->visMode = previous + 1 == PROPS_VIS_MODES ? 0 : previous + 1;
    for (auto& prop : props->propArray)
        if (prop->model)
            PropsApplyVisMode(props, prop.get(), previous);
}

// False means no height was found, the index is out of range or the model is not built; altitude
// is then 0. As 0 can also be a real height, callers have to check the result.
bool PropsQueryAltitude(Props* props, uint32_t index, uint32_t layer, const CVector3& point, float radius,
                        float* altitude) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(altitude, "altitude");
    *altitude = 0;
    if (index >= props->propArray.size())
        return false;
    IProps::Prop* prop = props->propArray[index].get();
    if (!prop->model)
        return false;
    const GrVector3 p = {point.x, point.y, point.z};
    float height = 0;
    // Layers count from 0 here but from 1 in the model call.
    if (!PropsModel()->GetCollisionHeight(prop->model, &p, layer + 1, radius, &height))
        return false;
    *altitude = height;
    return true;
}

bool PropsCollectSurface(Props* props, uint32_t index, uint32_t layer, const CVector3& point, float radius,
                         HGrGeoset* geoset, uint32_t* signature, uint32_t* changed) {
    ASSERT_MSG(props, "props");
    ASSERT(geoset && signature && changed);
    *changed = 0;
    if (index >= props->propArray.size())
        return false;
    IProps::Prop* prop = props->propArray[index].get();
    if (!prop->model)
        return false;
    const GrVector3 p = {point.x, point.y, point.z};
    // True only says that the model was asked. Whether anything was collected has to be read from
    // the outputs.
    PropsModel()->CollectCollision(prop->model, &p, layer + 1, radius, geoset, signature, changed);
    return true;
}

// First fit: takes the start of the first free run that is long enough, and grows the array only
// when there is none. Taking 3 from the run {10, 8} returns 10 and leaves {13, 5}. Reused vertices
// still hold their old contents.
uint32_t PropsStoreTake(Props* props, uint32_t count) {
    for (size_t i = 0; i < props->freeRuns.size(); ++i) {
        PropsFreeRun& run = props->freeRuns[i];
        if (run.count < count)
            continue;
        // Copied out first, because run refers to an element that the erase below removes.
        const uint32_t first = run.first;
        if (run.count == count) {
            props->freeRuns.erase(props->freeRuns.begin() + ptrdiff_t(i));
        } else {
            run.first += count;
            run.count -= count;
        }
        return first;
    }
    const uint32_t first = uint32_t(props->vertexArray.size());
    // Growing may move the vertices, so keep indexes across this call, not pointers.
    props->vertexArray.resize(props->vertexArray.size() + count);
    return first;
}

// Expects the first and count of a taken run, once per run; a second release would let two takers
// share the same vertices. Neighbouring runs are not joined: {0, 4} and {4, 4} do not serve a
// request for 8.
void PropsStoreRelease(Props* props, uint32_t first, uint32_t count) {
    if (count)
        props->freeRuns.push_back({first, count});
}
