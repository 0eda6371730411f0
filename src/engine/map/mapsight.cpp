// The Sight chunk's row and the facade's line of sight: the bloat builds
// the sight data from the placed props (the ground cover's zone models
// join when that layer does) and the solids of their model files.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"

#include <cmath>
#include <vector>

namespace {

// The model engine's placement takes its default axes for axes that are not
// unit length; the sight build places the solids the same way.
bool IsUnit(const CVector3& v) { return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) < 0.01f; }

// A model file's solids: its plane groups, their kinds the solid flags.
// Opening its collision data expands a downloaded model into its streams;
// the plane groups are in the full model's. Only a file of the archive is
// read: a name from map data never reaches the disk.
void ReadModelSolids(const char16_t* fileName, SightSolids* solids, void*) {
    const uint32_t fileId = fileName ? ExtractArchiveFileId(fileName) : 0;
    if (!fileId || !ArchiveFileExistsPath(nullptr, fileName))
        return;
    uint32_t error = 0;
    HFile collision = ModelOpenCollisionFile(fileName, &error);
    if (!collision)
        return;
    HandleClose(collision);
    HFile file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_FULL, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    ModelReadPlanes(file, &solids->flags, &solids->planeCounts, &solids->planes);
    HandleClose(file);
}

}  // namespace

// The props' placements as the sight build takes them; props whose flag
// byte has bit 7 set are left out.
void MapSightGatherPlacements(const Props* props, std::vector<SightPlacementSource>* out) {
    TArray<PropsPlacement> placements(64);
    PropsGetPlacements(props, &placements);
    for (const PropsPlacement& p : placements) {
        if (p.flags & PROP_FLAG_VIEW)
            continue;
        SightPlacementSource s{};
        s.modelFileName = p.modelFileName;
        const bool unit = IsUnit(p.vectorA) && IsUnit(p.vectorB);
        const GrVector3 position = {p.position.x, p.position.y, p.position.z};
        const GrVector3 forward = unit ? GrVector3{p.vectorA.x, p.vectorA.y, p.vectorA.z} : GrVector3{0, 1, 0};
        const GrVector3 up = unit ? GrVector3{p.vectorB.x, p.vectorB.y, p.vectorB.z} : GrVector3{0, 0, -1};
        ModelCalcPlacementAxes(&position, &forward, &up, p.scale, s.rows[0], s.rows[1], s.rows[2]);
        s.id = p.propId < 0 ? SIGHT_NO_ID : uint32_t(p.propId);
        out->push_back(s);
    }
}

void MapChunkSightCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->sight);
    map->sight = SightCreate();
}

void MapChunkSightDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->sight);
    SightDestroy(map->sight);
    map->sight = nullptr;
}

bool MapChunkSightLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                       const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->sight);
    map->sight = SightLoad(dataBytes, data);
    return map->sight != nullptr;
}

bool MapChunkSightBloat(uint32_t stage, uint32_t, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                        MapConvertState* state, MsProgress*, TArray<uint8_t>* output) {
    if (stage != MAP_STAGE_BLOATED)
        return true;
    if (!state->props)
        return false;
    std::vector<SightPlacementSource> placements;
    MapSightGatherPlacements(static_cast<const Props*>(state->props), &placements);
    return SightBloat(state->params.rect, placements.data(), uint32_t(placements.size()), ReadModelSolids, nullptr,
                      dataBytes, data, output);
}

bool MapLineOfSight(const CVector3& from, const CVector3& to, uint32_t flags, float* fraction, float radius) {
    ASSERT(fraction);
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return false;
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    float distance = 1;
    bool blocked = map->sight && SightQuery(map->sight, from, to, flags, &distance, radius);
    if ((flags & MAP_SIGHT_TERRAIN) && map->terrain) {
        float hit = 0;
        if (TrnIntersectSegment(map->terrain, from, to, &hit) && (!blocked || hit < distance)) {
            distance = hit;
            blocked = true;
        }
    }
    if (blocked)
        *fraction = distance;
    return blocked;
}

void MapSetSightState(uint32_t placementId, uint32_t state) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    ASSERT_MSG(map->sight, "sight");
    SightSetState(map->sight, placementId, state);
}
