// The Path chunk's bloat: the path maps of a downloaded map are built here
// from the layers the conversion has already bloated (the terrain's height
// samples, the collision layer's chains and the props' outlines, the
// ground cover's plants), so what the client walks on is what it draws.
#include "base/rtl/log/log.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/zones/zones.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// The coarsest plants only: grass and flowers do not stop a walker.
constexpr uint32_t PATH_OBSTACLE_MIN_LEVEL = 2;

// A portal joins the two maps whose chains carry its link id; a link id
// met on one map only stays a portal of that map.
void PairPortals(std::vector<std::vector<PathRawRecord>>* groups) {
    std::unordered_map<uint16_t, std::vector<uint16_t>> mapsOfLink;
    for (const std::vector<PathRawRecord>& group : *groups)
        for (const PathRawRecord& r : group)
            if ((r.flags & PATH_RAW_PORTAL) && !(r.flags & (PATH_RAW_SEED | PATH_RAW_SKIP))) {
                std::vector<uint16_t>& maps = mapsOfLink[r.link];
                if (std::find(maps.begin(), maps.end(), r.map) == maps.end())
                    maps.push_back(r.map);
            }
    for (std::vector<PathRawRecord>& group : *groups)
        for (PathRawRecord& r : group) {
            if (!(r.flags & PATH_RAW_PORTAL))
                continue;
            r.target = r.map;
            const auto it = mapsOfLink.find(r.link);
            if (it == mapsOfLink.end())
                continue;
            for (uint16_t other : it->second)
                if (other != r.map) {
                    r.target = other;
                    break;
                }
        }
}

bool GatherFromLayers(void* context, const std::vector<PathBuildPoint>& chunkSeeds, PathGathered* out) {
    const MapConvertState* state = static_cast<const MapConvertState*>(context);
    if (!state->terrain) {
        LogMsg(LOG_SEVERITY_ERROR, "Path gather: the map has no terrain to walk on");
        return false;
    }
    // The height samples, rows from the map's top edge.
    const ITerrain::MapMgr& mgr = state->terrain->mapMgr;
    const TrnCoord dims = mgr.heights.Dims();
    std::vector<float> heights(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            heights[size_t(y) * dims.x + x] = mgr.heights.Cell(x, y);

    PathGatherInput input;
    std::vector<PathBuildPoint> guides;
    // The records by map, each map's in the order met: a portal's index
    // counts from its group's first portal, and the build numbers each
    // map's portals from 0.
    std::map<uint16_t, std::vector<PathRawRecord>> byMap;

    // The collision layer's chains lie on the ground.
    TArray<CollisionPathVertex> vertices;
    TArray<CollisionPortalPoint> collisionPortals;
    CollisionGatherPathing(state->collision, &vertices, &collisionPortals);
    for (uint32_t i = 0; i < vertices.Count(); ++i) {
        const CollisionPathVertex& v = vertices[i];
        byMap[0].push_back({v.x, v.y, 0, 0, v.flags, v.portalId, 0});
    }
    for (uint32_t i = 0; i < collisionPortals.Count(); ++i)
        guides.push_back({collisionPortals[i].x, collisionPortals[i].y});

    // The props' outlines: outline id 0 is a wall on the ground, outline id
    // k the walkable surface of path map k, whose prop the outline index
    // list names.
    if (const Props* props = static_cast<const Props*>(state->props)) {
        TArray<PropsCollisionPoint> points;
        TArray<CVector2> portalPoints;
        PropsGetPathPoints(props, &points, &portalPoints);
        uint32_t outlineCount = 0;
        const uint16_t* outlines = PropsGetPathOutlines(props, &outlineCount);
        for (uint32_t i = 0; i < points.Count(); ++i) {
            const PropsCollisionPoint& p = points[i];
            if (p.outlineId && p.outlineId >= outlineCount) {
                LogMsg(LOG_SEVERITY_ERROR, "Path gather: outline %u has no prop", p.outlineId);
                return false;
            }
            byMap[uint16_t(p.outlineId)].push_back({p.x, p.y, 0, uint16_t(p.outlineId), p.flags, p.portalId, 0});
        }
        for (uint32_t i = 0; i < portalPoints.Count(); ++i)
            guides.push_back({portalPoints[i].x, portalPoints[i].y});
        input.pathableProps.assign(outlines, outlines + outlineCount);
    }
    for (auto& [map, records] : byMap) {
        // A group ends its last chain.
        if (!records.empty() && !(records.back().flags & PATH_RAW_SEED))
            records.back().flags |= PATH_RAW_SKIP;
        input.recordGroups.push_back(std::move(records));
    }
    PairPortals(&input.recordGroups);

    const MapParams& params = state->params;
    input.flood.variant = params.flags >> 24;
    input.flood.width = dims.x;
    input.flood.height = dims.y;
    input.flood.heights = heights.data();
    input.flood.x0 = params.rect.x0;
    input.flood.y1 = params.rect.y1;
    input.flood.flagBit = params.flags & 1;
    input.flood.seedCount = uint32_t(chunkSeeds.size());
    input.flood.seeds = chunkSeeds.data();
    input.flood.guideCount = uint32_t(guides.size());
    input.flood.guides = guides.data();
    return PathDataGather(input, out);
}

}  // namespace

bool MapChunkPathBloat(uint32_t stage, uint32_t, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                       MapConvertState* state, MsProgress* progress, TArray<uint8_t>* output) {
    if (stage != MAP_STAGE_BLOATED)
        return true;
    if (!data)
        return false;
    // The ground cover's plants from level 2 up, populated over the whole
    // map as the zones' export gives them, are the obstacle grid's circles:
    // each the radius of its model's collision cylinder times its scale
    // (plants without one are left out).
    std::vector<CCircle> plants;
    if (Zones* zones = static_cast<Zones*>(state->zones)) {
        ZonesSetTerrain(zones, state->terrain);
        std::vector<ZonePlacement> placements;
        ZonesGetPlacements(zones, PATH_OBSTACLE_MIN_LEVEL, true, &placements);
        for (const ZonePlacement& p : placements)
            plants.push_back({p.position.x, p.position.y, p.size});
    }
    return PathBloatSteps(dataBytes, data, state->params.rect, GatherFromLayers, state, uint32_t(plants.size()),
                          plants.data(), progress, output);
}
