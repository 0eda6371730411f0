// A position on the map's walkable surfaces, as the path and altitude calls
// take and give it: plane 0 is the terrain, plane n > 0 a walkable layer of
// a prop through the path maps. The last word is the path layer's: the
// trapezoid holding the point, or 0 when it is not known. The record is
// 16 bytes on every build, so callers can keep positions in their own
// records.
#pragma once

#include <cstdint>

struct PathPoint {
    float x, y;
    uint32_t map;         // the path map (plane) index
    uint32_t trapezoid;   // the path layer's id of the trapezoid + 1; 0 unknown
};
static_assert(sizeof(PathPoint) == 16);
