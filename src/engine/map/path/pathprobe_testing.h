// Brute force over the trapezoids of a loaded path state, for tests that
// check its point-location graph against every trapezoid of a map (maps
// built from downloaded content, whose trapezoids the test does not know).
#pragma once

#include "base/rtl/math/rect.h"
#include "engine/map/path/path.h"

#include <cstdint>
#include <vector>

// The trapezoids of map `map` that hold (x, y) strictly inside, by global
// index (what PathLocatePoint answers in PathPoint::trapezoid).
std::vector<uint32_t> PathProbeHolding(const PathState* path, uint32_t map, float x, float y);
// How many trapezoids map `map` has, and the rectangle round them (false
// when it has none).
bool PathProbeBounds(const PathState* path, uint32_t map, uint32_t* count, CRect* bounds);
