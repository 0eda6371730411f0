// The path maps of a map: where characters can walk, how to get from one
// point to another, and the round obstacles on the way.
//
// A map's walkable ground is one path map per map index (0 the ground, each
// further index a walkable surface of a prop), each a set of trapezoids with
// a point-location graph over them and portals on their sides that join the
// maps. A PathState holds them for as long as the map is loaded; the map's
// Path chunk callbacks make and destroy it, and the facade asks it through
// the operations below. Everything runs on the thread that owns the map, one
// query at a time (the search keeps its scratch in the state).
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/map/record/mappoint.h"

#include <cstdint>

struct MsProgress;
struct PathState;

// Points are map positions (PathPoint, mappoint.h): x, y, the map index,
// and the global id of the trapezoid that holds the point
// (PATH_NO_TRAPEZOID when unknown). Callers may pass any trapezoid value;
// the search locates its points itself.

// A point is moved onto a trapezoid from at most this far away.
constexpr float PATH_BUFFER_DISTANCE = 50.0f;

// ---------------------------------------------------------------------------
// Lifecycle (the Path chunk's callbacks)

// An empty path: no path maps, so every locate, search and walk fails
// gracefully. It keeps the seed points (count pairs of x, y).
PathState* PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints);
// Imports a Bloated Path chunk payload. Null when the payload is short,
// mistagged, or names anything out of range (an index, a count, a pairing);
// queries on a state that loaded never meet a bad index. The map rectangle
// sizes the obstacle grid, which must agree with it.
PathState* PathLoad(const uint32_t guid[4], const CRect& mapRect, uint32_t bloatDataLength,
                    const uint8_t* bloatData, MsProgress* progress);
void PathDestroy(PathState* path);

// ---------------------------------------------------------------------------
// Queries

// False when the map's Path chunk said that the data rebuilt by this client
// differs from the data the map was made with.
bool PathIsDataValid(const PathState* path);
// The number of path maps (0 for an empty path).
uint32_t PathGetMapCount(const PathState* path);

// The prop index and prop layer of a path map (-1, -1 for map 0); the map
// index must be below the map count.
void PathGetProp(const PathState* path, uint32_t map, int32_t* propIndex, int32_t* propLayer);
// The map index of a prop's walkable surface; 0 when the prop has none.
uint32_t PathGetPropMap(const PathState* path, int32_t propIndex, int32_t propLayer);
// A disabled map (a prop's pathing switched off) is never entered by the
// search or the walk.
void PathDisableMap(PathState* path, uint32_t map);
void PathEnableMap(PathState* path, uint32_t map);

// The trapezoid of the point's map that holds the point, else the nearest
// within PATH_BUFFER_DISTANCE with the point moved onto its boundary. out
// gets the (moved) x and y, the point's map and the trapezoid
// (PATH_NO_TRAPEZOID, and false, when none). out may be the point itself.
bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* out);
// A trapezoid holds the point as it is, and no obstacle circle does.
bool PathIsPointWalkable(PathState* path, const CRect& mapRect, const PathPoint& point);
// Some trapezoid lies within PATH_BUFFER_DISTANCE of the point.
bool PathIsPointOnMap(PathState* path, const PathPoint& point);

// The path from start to goal over the path maps, at most maxLength long:
// up to maxCount points after the start, ending at the goal (or where the
// search had to stop), with the points where the path changes map. The
// count is 0 when the start lies on no path map. When the goal cannot be
// reached, the path walks straight towards it until a wall.
void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float maxLength, uint32_t maxCount,
              uint32_t* pathCount, PathPoint* pathArray);

// Walks from start along a unit direction for length over the path maps,
// through side portals onto other maps: up to maxCount points, where the
// walk changes map, meets a wall and ends. A single walk stops at the
// first wall; otherwise the walk slides along the walls, leaves them where
// they turn away from the direction and stops where one turns back against
// it. The count is 0 when the start lies on no path map or the walk fails.
void PathDir(PathState* path, const PathPoint& start, const CVector2& direction, float length, uint32_t singleWalk,
             uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray);

// The fraction of direction after which a circle of radius moving from
// start first touches an obstacle circle, looking only in the cells of
// bounds; +infinity when none. The obstacle's centre and radius come back
// (centre +infinity and radius 0 when none); 0 when the start touches one
// already.
float PathIntersectObstacle(const PathState* path, const CRect& mapRect, const CVector2& start,
                            const CVector2& direction, float radius, const CRect& bounds, CVector2* obstacleCenter,
                            float* obstacleRadius);

// ---------------------------------------------------------------------------
// Debug views

// The altitude under a point within radius (the map facade's, which the
// path layer sits below).
using PathAltitudeFn = float (*)(const PathPoint& point, float radius);
// Shows the walls of the ground's path map as upright quads 200 units high
// around the ground, and the obstacle circles as cylinders, in one solid
// colour; hides them when shown. Nothing on a path without maps.
void PathDebugToggle(PathState* path, uint32_t argb, PathAltitudeFn altitude);
// Adds the wall model, while it is shown, to a render pass's models; the
// model or null.
HGrModel PathDebugGetModel(const PathState* path, TArray<HGrModel>* models);
// The 96-unit tiles of the map rectangle (rounded to whole tiles), row 0 at
// the top: 0 where a trapezoid of the ground's path map reaches, else 1.
void PathBuildTileMap(const PathState* path, const CRect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap);

// Bounded loops log their line once per run; tests start again with this.
void PathResetLogOnce();
