// The zone store: the polygons, their shared vertices, and a grid of the
// 1536-unit chunks (a level-4 cell) listing the zones each touches, which
// the population asks for the zones of a cell.
#include "core/error/error.h"
#include "engine/map/zones/zntypes.h"

#include <algorithm>
#include <cmath>

namespace {

// Files each polygon under the grid chunks its bounding box overlaps, so that a point lookup reads
// one short list. ZonesStoreInit sizes the grid first, ZonesAddZone stores a polygon and builds
// its tree, and ZonesLinkZone then enters its index in the grid that ZonesAt reads. Because boxes
// are filed, a listed zone may still not contain the point.
constexpr float GRID_CHUNK = 1536.0f;

}  // namespace

// Needs zones->rect set, and must run before linking, as it clears the lists. A width of 2000
// gives 2 columns; an empty rect gives none.
void ZonesStoreInit(Zones* zones) {
    const float width = zones->rect.x1 - zones->rect.x0, height = zones->rect.y1 - zones->rect.y0;
    zones->gridCols = width > 0 ? int32_t(std::ceil(width / GRID_CHUNK)) : 0;
    zones->gridRows = height > 0 ? int32_t(std::ceil(height / GRID_CHUNK)) : 0;
    zones->grid.assign(size_t(zones->gridCols) * size_t(zones->gridRows), {});
}

// Takes a reference on def, which may be null. Linking and coverage are left to the caller.
IZones::Zone* ZonesAddZone(Zones* zones, ZoneDef* def, uint8_t seed, float altitude, const CVector2* vertices,
                           uint32_t count) {
    ASSERT_MSG(count > 2, "zone->vertexCount > 2");
    auto zone = std::make_unique<IZones::Zone>();
    zone->def = def;
    if (def)
        ++def->refCount;
    zone->seed = seed;
    zone->altitude = altitude;
    zone->vertexCount = count;
    // An index survives the growth of the shared array, where a pointer would not.
    zone->firstVertex = uint32_t(zones->vertices.size());
    zones->vertices.insert(zones->vertices.end(), vertices, vertices + count);
    CRect bounds{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (uint32_t i = 1; i < count; ++i) {
        bounds.x0 = std::min(bounds.x0, vertices[i].x);
        bounds.y0 = std::min(bounds.y0, vertices[i].y);
        bounds.x1 = std::max(bounds.x1, vertices[i].x);
        bounds.y1 = std::max(bounds.y1, vertices[i].y);
    }
    zone->bounds = bounds;
    zone->bspRoot = ZonesBuildBsp(zones, vertices, count);
    zones->zones.push_back(std::move(zone));
    return zones->zones.back().get();
}

void ZonesLinkZone(Zones* zones, uint32_t zoneIndex) {
    const IZones::Zone& zone = *zones->zones[zoneIndex];
    if (zones->gridCols <= 0 || zones->gridRows <= 0)
        return;
    auto col = [&](float x) {
        return std::clamp(int32_t(std::floor((x - zones->rect.x0) / GRID_CHUNK)), 0, zones->gridCols - 1);
    };
    auto row = [&](float y) {
        return std::clamp(int32_t(std::floor((y - zones->rect.y0) / GRID_CHUNK)), 0, zones->gridRows - 1);
    };
    // Without this, the clamping above would list a zone outside the map in the border chunks.
    if (zone.bounds.x1 < zones->rect.x0 || zone.bounds.x0 > zones->rect.x1 || zone.bounds.y1 < zones->rect.y0 ||
        zone.bounds.y0 > zones->rect.y1)
        return;
    for (int32_t r = row(zone.bounds.y0); r <= row(zone.bounds.y1); ++r)
        for (int32_t c = col(zone.bounds.x0); c <= col(zone.bounds.x1); ++c)
            zones->grid[size_t(r) * size_t(zones->gridCols) + size_t(c)].push_back(zoneIndex);
}

const std::vector<uint32_t>* ZonesAt(const Zones* zones, float x, float y) {
    // The far edges are excluded, and the negated form also rejects NaN.
    if (!(x >= zones->rect.x0 && x < zones->rect.x1 && y >= zones->rect.y0 && y < zones->rect.y1))
        return nullptr;
    // Rounding in the division could otherwise give a column one past the last.
    const int32_t c = std::min(int32_t((x - zones->rect.x0) / GRID_CHUNK), zones->gridCols - 1);
    const int32_t r = std::min(int32_t((y - zones->rect.y0) / GRID_CHUNK), zones->gridRows - 1);
    if (c < 0 || r < 0)
        return nullptr;
    return &zones->grid[size_t(r) * size_t(zones->gridCols) + size_t(c)];
}
