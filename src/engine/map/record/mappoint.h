// A position on the map's walkable surfaces, as the path and altitude calls
// take and give it: x, y, the map index (plane 0 is the terrain, plane
// n > 0 a walkable layer of a prop through the path maps), and the global
// id of the path-map trapezoid that holds it (PATH_NO_TRAPEZOID when
// unknown). The record is 16 bytes on every build, so callers can keep
// positions in their own records; the path layer and the facade share it.
#pragma once

#include <cstdint>

struct PathPoint {
    float x, y;
    uint32_t map;
    uint32_t trapezoid;
};
static_assert(sizeof(PathPoint) == 16);
constexpr uint32_t PATH_NO_TRAPEZOID = 0xFFFFFFFF;
