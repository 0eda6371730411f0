// The facade's altitude and path queries.
//
// They answer from the layers a map has: the ground from the terrain (at
// altitude 0 facing up on a map without one); the path operations ask the
// map's path maps (on a map without a Path chunk every locate, search and
// walk fails: no points, no path, limit + 1, and no obstacle is met).
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/mapprops.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>
#include <limits>

namespace {

// World z points down, so up is negative z and a higher place has a smaller altitude.
constexpr CVector3 MAP_UP = {0, 0, -1};
// Distance and centre given when there is no obstacle to meet.
constexpr float INF = std::numeric_limits<float>::infinity();
// Room for the points of a distance query's path.
constexpr uint32_t MAP_DISTANCE_PATH_POINTS = 20;
// Added to the caller's limit for the search alone; MapPathDistance still caps its answer at limit
// + 1.
constexpr float MAP_DISTANCE_SEARCH_MARGIN = 500.0f;
// Squared distance below which two points count as the same, about 0.00035 units apart.
constexpr float MAP_FIND_SAME_POINT_DIST2 = 1.1920929e-7f;

MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

// Ignores the map numbers, so a step between two path maps at one x and y adds no length.
float Dist2d(const PathPoint& a, const PathPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The path layer's search and walk over the map's path maps.
void PathFindOnMap(MapRecord* map, const PathPoint& start, const PathPoint& goal, float maxLength, uint32_t maxCount,
                   uint32_t* pathCount, PathPoint* pathArray) {
    *pathCount = 0;
    // Without path maps the count stays 0 and the array is left untouched.
    if (map->path)
        PathFind(map->path, start, goal, maxLength, maxCount, pathCount, pathArray);
}

void PathDirOnMap(MapRecord* map, const PathPoint& start, const CVector2& unit, float length, uint32_t walkFlags,
                  uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    *pathCount = 0;
    if (map->path)
        PathDir(map->path, start, unit, length, walkFlags, maxCount, pathCount, pathArray);
}

// On the path maps as it is (walkable: inside no obstacle either), or
// within the path layer's buffer distance.
bool PathLocateOnMap(MapRecord* map, const PathPoint& point, bool buffered) {
    if (!map->path)
        return false;
    // Only the strict test takes the map's rect and rules out obstacles; the buffered one accepts
    // points a little off the maps.
    return buffered ? PathIsPointOnMap(map->path, point) : PathIsPointWalkable(map->path, map->params.rect, point);
}

// The terrain's altitude under a disc, with its normal: false when the
// disc misses the terrain (or the map has none).
bool TerrainAltitude(MapRecord* map, float x, float y, float radius, float* altitude, CVector3* normal) {
    *altitude = 0;
    *normal = MAP_UP;
    if (!map->terrain)
        return false;
    // Filled locally so that a miss leaves the caller's normal at MAP_UP. The altitude is passed
    // straight through, which is why callers set it to 0 again after a miss.
    CVector3 ground;
    if (!TrnQueryAltitude(map->terrain, {x, y, radius}, altitude, &ground))
        return false;
    *normal = ground;
    return true;
}

}  // namespace

// A path engine with a mesh answers alone. Otherwise the terrain is asked first, and for a
// position on a prop's path map its altitude is handed on to the props' query, whose result is
// returned. The normal is optional and is the terrain's only on map 0; on props and meshes it is
// straight up.
bool MapQueryAltitude(const PathPoint& position, float radius, float* altitude, CVector3* normal) {
    MapRecord* map = CurrentMap();
    ASSERT(altitude);
    if (PathEngineHasMesh(map->pathEngine)) {
        if (normal)
            *normal = MAP_UP;
        return PathEngineQueryAltitude(map->pathEngine, position, altitude);
    }
    const CRect& rect = map->params.rect;
    float x = position.x, y = position.y;
    if (x < rect.x0 || y < rect.y0 || x > rect.x1 || y > rect.y1) {
        LogMsg(LOG_SEVERITY_ERROR, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
               double(x), double(y), position.map, double(rect.x0), double(rect.y0), double(rect.x1),
               double(rect.y1));
        // Pulls the point back to one unit inside the rect: with x from -3072 to 3072, an x of
        // 4000 becomes 3071. A side shorter than one unit uses its own length as the inset. Only
        // the terrain query uses the moved point; the props' query gets the original position.
        const float dx = std::fmin(rect.x1 - rect.x0, 1.0f), dy = std::fmin(rect.y1 - rect.y0, 1.0f);
        x = std::fmin(std::fmax(x, rect.x0 + dx), rect.x1 - dx);
        y = std::fmin(std::fmax(y, rect.y0 + dy), rect.y1 - dy);
    }
    CVector3 ground;
    const bool found = TerrainAltitude(map, x, y, radius, altitude, &ground);
    if (!found)
        *altitude = 0;
    if (normal)
        *normal = position.map ? MAP_UP : ground;
    // On the ground the terrain's answer is final. On a prop a terrain miss is no failure, as the
    // deck may still be found, with 0 as the ground altitude.
    if (!position.map)
        return found;
    // A prop's walkable layer: the props' surface where the path maps put
    // the position.
    return MapPropsQueryAltitude(map, position, radius, *altitude, altitude);
}

// Drops the found flag, so ground at altitude 0 and no ground look alike; callers that must tell
// them apart need MapQueryAltitude.
float MapGetAltitude(const PathPoint& position, float radius) {
    float altitude = 0;
    MapQueryAltitude(position, radius, &altitude, nullptr);
    return altitude;
}

void MapGetNormal(const PathPoint& position, float radius, CVector3* normal) {
    ASSERT(normal);
    MapRecord* map = CurrentMap();
    float altitude = 0;
    if (position.map)
        *normal = MAP_UP;
    else
        TerrainAltitude(map, position.x, position.y, radius, &altitude, normal);
}

float MapGetTerrainAltitude(float x, float y, float radius) {
    MapRecord* map = CurrentMap();
    float altitude = 0;
    CVector3 normal;
    // Positions come from the server: a miss is an answer, not a fault.
    if (!TerrainAltitude(map, x, y, radius, &altitude, &normal) && map->terrain) {
        // Logged only on a map that has terrain; on one without, 0 is the normal answer.
        LogMsg(LOG_SEVERITY_WARNING, "MapGetTerrainAltitude() no terrain at (%f,%f)", double(x), double(y));
        altitude = 0;
    }
    return altitude;
}

// The result 0 means that no surface is known. On a prop the path map leads to the prop and the
// prop to its model file's flags; on the ground the terrain tile decides.
uint32_t MapGetSurfaceKind(const PathPoint& position) {
    MapRecord* map = CurrentMap();
    if (position.map) {
        // A prop's walkable layer: its model file says what it is made of.
        if (!map->path)
            return 0;
        int32_t propIndex = -1, propLayer = -1;
        PathGetProp(map->path, position.map, &propIndex, &propLayer);
        uint32_t fileFlags = 0;
        // The sign is tested before the cast, since -1 would turn into a huge index. A prop whose
        // model is not built yet gives no flags and so also ends in 0.
        if (propIndex < 0 || !MapPropsGetFileFlags(map, uint32_t(propIndex), &fileFlags))
            return 0;
        // The order of the tests is the precedence: flags 0x110 hold both 0x100 and 0x10 and yield
        // surface A, kind 28.
        if (fileFlags & MAP_MODEL_FILE_SURFACE_A)
            return MAP_SURFACE_PROP_A;
        if (fileFlags & MAP_MODEL_FILE_SURFACE_B)
            return MAP_SURFACE_PROP_B;
        if (fileFlags & MAP_MODEL_FILE_SURFACE_C)
            return MAP_SURFACE_PROP_C;
        return 0;
    }
    TrnCoord vertex;
    // Non-finite coordinates are turned away before the conversion to a grid vertex.
    if (!map->terrain || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !TrnWorldToVertex(map->terrain, {position.x, position.y, 0}, &vertex))
        return 0;
    const uint32_t kind = TrnGetTileSurface(&map->terrain->mapMgr, vertex) & MAP_SURFACE_TILE_MASK;
    // A tile with no surface bits still counts as ground, which keeps 0 for positions off the
    // terrain.
    return kind ? kind : MAP_SURFACE_GROUND;
}

// Returns at most limit + 1, so a result above limit means out of reach, whether the path is too
// long or there is none.
float MapPathDistance(const PathPoint& from, const PathPoint& to, float limit, uint32_t straight) {
    MapRecord* map = CurrentMap();
    // Both orders of one pair search the same path.
    bool swap = to.map > from.map || (to.map == from.map && (to.y > from.y || (to.y == from.y && to.x > from.x)));
    // The search starts from the point with the larger map number, then larger y, then larger x.
    // For (0, 0) and (10, 5) on one map it starts at (10, 5) whichever is passed first, so both
    // directions give the same distance.
    const PathPoint& start = swap ? to : from;
    const PathPoint& end = swap ? from : to;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float d2 = dx * dx + dy * dy;
    float distance;
    // Points within one unit on the same map need no search. The straight flag skips it for any
    // pair, even across maps.
    if ((start.map == end.map && d2 <= 1.0f) || straight) {
        distance = std::sqrt(d2);
    } else {
        PathPoint path[MAP_DISTANCE_PATH_POINTS];
        uint32_t count = 0;
        PathFindOnMap(map, start, end, limit + MAP_DISTANCE_SEARCH_MARGIN, MAP_DISTANCE_PATH_POINTS, &count, path);
        if (count) {
            // Adds the legs from start to the first point, between the points, and from the last
            // to end. With start (0, 0), one point (30, 40) and end (30, 100) that is 50 + 60 =
            // 110. An end point already in the path adds a leg of 0.
            distance = Dist2d(start, path[0]);
            for (uint32_t i = 1; i < count; ++i)
                distance += Dist2d(path[i - 1], path[i]);
            distance += Dist2d(path[count - 1], end);
        } else {
            distance = limit + 1;
        }
    }
    // With limit 100 the search may go up to 600, but a path of 450 still returns 101, the same as
    // no path.
    return std::fmin(limit + 1, distance);
}

// Tries the cheapest answer first: the goal itself when already there, then the path engine's
// mesh, then a straight walk, and last the full search. The limit applies only to that search. The
// points go into the caller's array, which must hold maxCount.
void MapPathFind(const PathPoint& from, const PathPoint& to, float limit, uint32_t maxCount, uint32_t* pathCount,
                 PathPoint* pathArray) {
    MapRecord* map = CurrentMap();
    ASSERT_MSG(maxCount, "maxCount");
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d2 = dx * dx + dy * dy;
    // Also keeps d above zero for the division below.
    if (d2 <= MAP_FIND_SAME_POINT_DIST2) {
        pathArray[0] = to;
        *pathCount = 1;
        return;
    }
    if (PathEngineHasMesh(map->pathEngine)) {
        PathEngineFind(map->pathEngine, from, to, maxCount, pathCount, pathArray);
        return;
    }
    // A straight walk first: when it reaches the goal, the goal ends it.
    const float d = std::sqrt(d2);
    const CVector2 unit = {dx / d, dy / d};
    // Walks half a unit too far, so that rounding cannot leave the end just short of d.
    PathDirOnMap(map, from, unit, d + 0.5f, 1, maxCount, pathCount, pathArray);
    if (*pathCount) {
        PathPoint& last = pathArray[*pathCount - 1];
        // The walk counts only if it covers the whole distance, ends on the goal's path map and
        // the goal itself is walkable; otherwise the search below starts over and replaces these
        // points.
        if (Dist2d(from, last) >= d && last.map == to.map && MapPathIsValid(to)) {
            // Puts the exact goal in place of an end that may lie up to half a unit beyond it.
            last = to;
            // Points before the end that share the goal's x and y merge into one that carries the
            // goal's map: A, (5, 5) on map 1, (5, 5) on map 2 becomes A, (5, 5) on map 2.
            while (*pathCount > 1 && pathArray[*pathCount - 2].x == to.x && pathArray[*pathCount - 2].y == to.y) {
                pathArray[*pathCount - 2].map = to.map;
                --*pathCount;
            }
            return;
        }
    }
    PathFindOnMap(map, from, to, limit, maxCount, pathCount, pathArray);
    ASSERT(*pathCount <= maxCount);
}

// The length of direction is the distance to walk, so it must not be normalised by the caller: (3,
// 4) means 5 units along (0.6, 0.8).
void MapPathWalk(const PathPoint& start, const CVector2& direction, uint32_t walkFlags, uint32_t maxCount,
                 uint32_t* pathCount, PathPoint* pathArray) {
    MapRecord* map = CurrentMap();
    ASSERT_MSG(maxCount, "maxCount");
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    if (PathEngineHasMesh(map->pathEngine)) {
        PathEngineWalk(map->pathEngine, start, direction, walkFlags != 0, maxCount, pathCount, pathArray);
        return;
    }
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero direction has no unit vector; the answer is the start point alone.
    if (length == 0) {
        pathArray[0] = start;
        *pathCount = 1;
        return;
    }
    const CVector2 unit = {direction.x / length, direction.y / length};
    PathDirOnMap(map, start, unit, length + 0.5f, walkFlags, maxCount, pathCount, pathArray);
    ASSERT_MSG(*pathCount <= maxCount, "*pathCount <= maxCount");
}

// Only x and y of the position reach the path layer; its map number plays no part.
float MapPathQueryObstacle(const PathPoint& position, const CVector2& direction, float radius, const CRect& bounds,
                           CVector2* obstacleCenter, float* obstacleRadius) {
    MapRecord* map = CurrentMap();
    ASSERT_MSG(obstacleCenter, "obstacleCenter");
    ASSERT_MSG(obstacleRadius, "obstacleRadius");
    if (map->path)
        return PathIntersectObstacle(map->path, map->params.rect, {position.x, position.y}, direction, radius, bounds,
                                     obstacleCenter, obstacleRadius);
    *obstacleCenter = {INF, INF};
    *obstacleRadius = 0;
    // An infinite distance loses every comparison for the nearest obstacle, so callers need no
    // separate test for a map without path data.
    return INF;
}

bool MapPathIsValid(const PathPoint& position) { return PathLocateOnMap(CurrentMap(), position, false); }

bool MapPathLocate(const PathPoint& position) { return PathLocateOnMap(CurrentMap(), position, true); }

// Unlike MapPathIsValid, it first snaps the position to the path maps and then tests the snapped
// point, so a position slightly off can still pass.
bool MapIsPointOnPathMap(const PathPoint& position) {
    MapRecord* map = CurrentMap();
    PathPoint snapped;
    if (!map->path || !PathLocatePoint(map->path, position, &snapped))
        return false;
    return PathIsPointWalkable(map->path, map->params.rect, snapped);
}

bool MapPathIsInSync() {
    MapRecord* map = CurrentMap();
    // A map without path data has nothing that could be out of step and counts as in sync.
    return !map->path || PathIsDataValid(map->path);
}
