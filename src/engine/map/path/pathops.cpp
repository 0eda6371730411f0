// The operations the map facade calls: thin checks around the Parts of the
// path layer that do the work.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"

bool PathIsDataValid(const PathState* path) {
    ASSERT(path);
    return !path->staticData->dataMismatch;
}

uint32_t PathGetMapCount(const PathState* path) {
    ASSERT(path);
    return path->staticData->map.Count();
}

void PathGetProp(const PathState* path, uint32_t map, int32_t* propIndex, int32_t* propLayer) {
    ASSERT(path);
    ASSERT(propIndex && propLayer);
    const PathStaticData* data = path->staticData;
    // An index equal to the count is already out of range. The outputs then get the same -1 pair
    // that the ground has, so a caller cannot tell the two cases apart.
    if (map >= data->map.Count()) {
        // A map index in a position from the server: logged, and taken as
        // the ground rather than a fatal error.
        LogMsg(LOG_SEVERITY_WARNING, "PathGetProp: Map=%u (guid=%08x-%08x-%08x-%08x)", map, data->guid[0],
               data->guid[1], data->guid[2], data->guid[3]);
        LogMsg(LOG_SEVERITY_WARNING, "PathGetProp: mission=%u map=%u", PathLogMapId(), map);
        *propIndex = -1;
        *propLayer = -1;
        return;
    }
    *propIndex = data->map[map].propIndex;
    *propLayer = data->map[map].propLayer;
}

uint32_t PathGetPropMap(const PathState* path, int32_t propIndex, int32_t propLayer) {
    ASSERT(path);
    // The key holds the index in its upper 16 bits and the layer in its lower 16: prop 9, layer 1
    // gives 0x00090001. Without the mask a negative layer would sign-extend over the index half.
    const uint32_t key = uint32_t(propIndex) << 16 | (uint32_t(propLayer) & 0xFFFF);
    const PathPropEntry* entry = path->staticData->propTable.Find(CHashKeyPrehashed(key));
    return entry ? entry->map : 0;
}

void PathDisableMap(PathState* path, uint32_t map) {
    ASSERT(path);
    ASSERT(map < path->mapFlags.Count());
    // One bit, not a counter: a single enable undoes any number of disables, and the map's other
    // flags stay as they are.
    path->mapFlags[map] |= PATH_MAP_DISABLED;
}

void PathEnableMap(PathState* path, uint32_t map) {
    ASSERT(path);
    ASSERT(map < path->mapFlags.Count());
    path->mapFlags[map] &= ~PATH_MAP_DISABLED;
}

bool PathIsPointWalkable(PathState* path, const CRect& mapRect, const PathPoint& point) {
    ASSERT(path);
    if (PathFindTrapezoid(path, point) == PATH_NONE)
        return false;
    // The obstacle test gets only x and y, not the point's map, so an obstacle also blocks a deck
    // that lies over it.
    return !PathObstacleContains(path->staticData->obstacles, mapRect, {point.x, point.y});
}

bool PathIsPointOnMap(PathState* path, const PathPoint& point) {
    ASSERT(path);
    // Obstacles are not consulted here, so a point inside one can be on the map and still not be
    // walkable.
    return PathFindBufferTrapezoid(path, point) != PATH_NONE;
}

float PathIntersectObstacle(const PathState* path, const CRect& mapRect, const CVector2& start,
                            const CVector2& direction, float radius, const CRect& bounds, CVector2* obstacleCenter,
                            float* obstacleRadius) {
    ASSERT(path);
    ASSERT(obstacleCenter);
    ASSERT(obstacleRadius);
    return PathObstacleIntersect(path->staticData->obstacles, mapRect, start, direction, radius, bounds,
                                 obstacleCenter, obstacleRadius);
}
