/*
 * Walks a map's run of trapezoids from first to last, either testing a point against each one or
 * growing a rectangle round them all. Neither function uses the search graph, so the results can
 * serve as an independent check on it.
 */
#include "engine/map/path/pathprobe_testing.h"

#include "engine/map/path/pathdata.h"

#include <algorithm>

std::vector<uint32_t> PathProbeHolding(const PathState* path, uint32_t map, float x, float y) {
    std::vector<uint32_t> found;
    const PathStaticData& data = *path->staticData;
    if (map >= data.map.Count())
        return found;
    const PathMap& m = data.map[map];
    for (uint32_t i = 0; i < m.trapezoidCount; ++i)
        if (PathPointInTrapezoid({x, y}, data.trapezoids[m.firstTrapezoid + i]))
            found.push_back(m.firstTrapezoid + i);
    return found;
}

bool PathProbeBounds(const PathState* path, uint32_t map, uint32_t* count, CRect* bounds) {
    const PathStaticData& data = *path->staticData;
    *count = 0;
    // The count is already zero when this returns, but bounds is left unwritten.
    if (map >= data.map.Count() || !data.map[map].trapezoidCount)
        return false;
    const PathMap& m = data.map[map];
    *count = m.trapezoidCount;
    // Starts inside out, so that the first trapezoid replaces all four sides.
    CRect r = {1e30f, 1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; i < m.trapezoidCount; ++i) {
        const PathTrapezoid& t = data.trapezoids[m.firstTrapezoid + i];
        r.x0 = std::min({r.x0, t.topLeftX, t.bottomLeftX});
        r.x1 = std::max({r.x1, t.topRightX, t.bottomRightX});
        r.y0 = std::min(r.y0, t.bottomY);
        r.y1 = std::max(r.y1, t.topY);
    }
    *bounds = r;
    return true;
}
