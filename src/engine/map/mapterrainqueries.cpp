// The facade's terrain questions of the game camera: the surface profile
// along a segment, the sight test, and the terrain's height samples.
#include "core/error/error.h"
#include "engine/map/map.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trnquery.h"

#include <cmath>
#include <utility>

namespace {

// A profile sample every quarter tile: fine enough that the camera's
// clearance never misses a ridge one tile wide.
constexpr float MAP_LINE_STEP = MAP_TILE_SIZE / 4.0f;
// The profile's longest segment in samples; a longer one is sampled more
// coarsely rather than grown without bound.
constexpr uint32_t MAP_LINE_MAX_SAMPLES = 4096;

const ITerrain::Terrain* CurrentTerrain() {
    MapRecord* map = MapGetCurrent();
    return map ? map->terrain : nullptr;
}

// Clips the segment a + t (b - a), t in [t0, t1], to the rectangle (Liang-
// Barsky); false when nothing is left.
bool ClipToRect(const CRect& rect, const CVector2& a, const CVector2& b, float* t0, float* t1) {
    const float d[2] = {b.x - a.x, b.y - a.y};
    const float lo[2] = {rect.x0 - a.x, rect.y0 - a.y};
    const float hi[2] = {rect.x1 - a.x, rect.y1 - a.y};
    *t0 = 0;
    *t1 = 1;
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (lo[axis] > 0 || hi[axis] < 0)
                return false;
            continue;
        }
        float ta = lo[axis] / d[axis], tb = hi[axis] / d[axis];
        if (ta > tb)
            std::swap(ta, tb);
        *t0 = std::fmax(*t0, ta);
        *t1 = std::fmin(*t1, tb);
    }
    return *t0 <= *t1;
}

}  // namespace

bool MapQueryTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line) {
    ASSERT_MSG(line, "lineVertices");
    line->SetCount(0);
    const ITerrain::Terrain* terrain = CurrentTerrain();
    if (!terrain || !std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
        !std::isfinite(to.y))
        return false;
    CRect rect;
    MapGetRect(&rect);
    float t0 = 0, t1 = 0;
    if (!ClipToRect(rect, from, to, &t0, &t1))
        return false;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy) * (t1 - t0);
    uint32_t steps = uint32_t(std::ceil(length / MAP_LINE_STEP));
    steps = steps < 1 ? 1 : (steps > MAP_LINE_MAX_SAMPLES ? MAP_LINE_MAX_SAMPLES : steps);
    for (uint32_t i = 0; i <= steps; ++i) {
        const float t = t0 + (t1 - t0) * float(i) / float(steps);
        const float x = from.x + dx * t, y = from.y + dy * t;
        float altitude = 0;
        if (TrnQueryAltitude(terrain, {x, y, 1.0f}, &altitude, nullptr))
            line->Add({x, y, altitude});
        if (length == 0)
            break;
    }
    return line->Count() != 0;
}

bool MapGetTerrainVertexRect(const CRect& worldRect, uint32_t alignment, TrnRect* vertexRect, CVector2* centre,
                             TrnCoord* size) {
    ASSERT_MSG(vertexRect, "vertexRect");
    *vertexRect = {0, 0, 0, 0};
    const ITerrain::Terrain* terrain = CurrentTerrain();
    if (!terrain)
        return false;
    return TrnGetVertexRect(terrain, worldRect, alignment, vertexRect, centre, size);
}

bool MapGetTerrainVertexDims(TrnRect* rect) {
    ASSERT(rect);
    *rect = {0, 0, 0, 0};
    const ITerrain::Terrain* terrain = CurrentTerrain();
    if (!terrain)
        return false;
    TrnGetVertexDims(terrain, rect);
    return true;
}

void MapGetTerrainHeightCursor(TBlockGridCursor<float>* cursor, const TrnRect& rect) {
    const ITerrain::Terrain* terrain = CurrentTerrain();
    ASSERT_MSG(terrain, "terrain");
    TrnHeightCursor(cursor, &terrain->mapMgr, rect);
}
