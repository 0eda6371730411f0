// Drawing models: the submodel draw records that the model layer keeps and
// queues, the 17 sort groups they are queued into, and the draw batches
// (command 21 with its sub-packets) written from them into a device's
// queue 2.
//
// A render call empties the groups, lets the model layer append the
// visible submodels of each model, orders each group by its sort type,
// lights the records batch by batch within the back end's light slots, and
// writes the batches. Records move by pointer; the groups and the key
// distance tables are reused from call to call, so a steady frame
// allocates nothing. Everything runs on the game context's thread; the
// groups are process-wide, so a render call is not re-entrant.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grbound.h"

#include <cstdint>

class CGrLightZone;
class CGrDynGeo;
class CGrGeoset;
class CRefObject;
class GrDebugOverride;

constexpr uint32_t GR_SORT_TYPES = 4;
// 1 nearest material first, 2 state order, 3 farthest first.
extern const uint32_t s_sortType[GR_SORTS];

// Material flag: the item's colour goes out halved in every byte.
constexpr uint32_t GR_MATERIAL_HALVE_COLOR = 0x2000;

// One keyed value of a submodel, passed to the back end with the item.
struct GrKeyedValue {
    uint32_t key;
    uint32_t values[4];
};

// A submodel's draw record, owned by its model.
struct GrSubmodel {
    uint32_t modelId;
    uint32_t submodelIndex;
    int32_t dynasetId;    // -1 for a static geoset
    int32_t geosetId;     // -1 for dynamic geometry
    uint32_t sortOrder;   // its group
    float depth;          // written when it is culled in
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t collageId;
    uint32_t materialFlags;
    int32_t viewId;       // written at render time
    uint32_t color;       // ARGB
    const CGrLightZone* lightZone;    // the model's, copied at render time
    const CGrLightZone* lightZone2;
    GrBound bound;        // world bound, kept by the combiner
    uint32_t lightMask;   // written by the lighting of the batch
    TArray<GrKeyedValue> values{12};   // sorted by key
    CGrDynGeo* dynamic;       // one reference, or null
    CGrGeoset* geoset;        // one reference, or null
    CGrGeoset* queryGeoset;   // the geoset ray queries use (one more reference), or null
    CRefObject* material;     // one reference
    uint32_t visible;
};

// The process-wide groups, emptied by IGrBatchBegin.
TArray<GrSubmodel*>* IGrBatchGetGroups();
void IGrBatchBegin();
// Appends a queued record to the group of its sort order.
void IGrBatchAdd(GrSubmodel* record);
// Orders the groups and writes the draw batches of what was queued into
// the device's queue 2. keepDistances (render flag bit 0) keeps the key
// distances of the previous call. With a debug override (the device's debug
// mode) every record whose geometry has normals is lit, and each draws with
// the override's material.
void IGrBatchEmit(uint32_t deviceId, uint32_t keepDistances, GrDebugOverride* debug);
