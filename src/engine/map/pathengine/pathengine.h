// A map's navigation mesh for the outside path-finding library, the layer
// of its PathEngine chunk. When the library is present and the chunk holds
// a mesh, the facade answers altitudes, walks and paths through it; when
// either is missing (the library is absent on this system) the object holds
// no mesh and the facade uses the map's own path maps.
#pragma once

#include "engine/map/record/mappoint.h"

#include "base/rtl/math/math.h"

#include <cstdint>

struct PathEngineObject;

// The chunk's create callback: loads the library when it is there. Never
// fails.
PathEngineObject* PathEngineCreate();
// The chunk's load callback: the object with the payload's mesh (none for
// an empty payload or without the library); null when the library refused
// the mesh.
PathEngineObject* PathEngineCreateFromMesh(uint32_t bytes, const uint8_t* data);
void PathEngineDestroy(PathEngineObject* object);

bool PathEngineHasMesh(const PathEngineObject* object);
// False with altitude 0 for a point off the mesh.
bool PathEngineQueryAltitude(const PathEngineObject* object, const PathPoint& point, float* altitude);
// The mesh's shortest path for the agent, cut to capacity points; none when
// an end lies off the mesh.
void PathEngineFind(const PathEngineObject* object, const PathPoint& start, const PathPoint& goal, uint32_t capacity,
                    uint32_t* count, PathPoint* points);
// A straight move along vector that slides once along the first wall it
// meets: at most two points (the end, or the wall point and the end of the
// slide); one when stopping at the first wall.
void PathEngineWalk(const PathEngineObject* object, const PathPoint& start, const CVector2& vector,
                    bool stopAtFirstHit, uint32_t capacity, uint32_t* count, PathPoint* points);
