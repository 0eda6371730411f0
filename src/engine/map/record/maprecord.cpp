/*
 * Keeps the calling thread's current map in a property context slot, reaches its rectangle and id
 * through that slot, and decides whether a rectangle may size a map's grids. The rectangle and id
 * accessors assert a current map, so MapSetCurrent comes before them.
 */
#include "engine/map/record/maprecord.h"

#include "base/rtl/context/prop.h"
#include "core/error/error.h"

MapRecord* MapGetCurrent() { return static_cast<MapRecord*>(PropContextGetSlot(PROP_SLOT_MAP)); }

void MapSetCurrent(MapRecord* map) { PropContextSetSlot(PROP_SLOT_MAP, map); }

CRect* MapGetRect(CRect* rect) {
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    *rect = map->params.rect;
    return rect;
}

uint32_t MapGetId() {
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    return map->id;
}

void MapSetId(uint32_t id) {
    MapRecord* map = MapGetCurrent();
    ASSERT(map);
    map->id = id;
}

bool MapRectIsUsable(const CRect& rect) {
    // Written so that NaN fails every comparison.
    const float coords[] = {rect.x0, rect.y0, rect.x1, rect.y1};
    for (float c : coords) {
        if (!(c >= -MAP_RECT_MAX_COORD && c <= MAP_RECT_MAX_COORD))
            return false;
    }
    if (MathRectIsEmpty(rect))
        return false;
    // Coordinates can each be in range and still lie too far apart: -300000 to 300000 spans
    // 600000, over the limit of 4096 * 96 = 393216.
    return rect.x1 - rect.x0 <= MAP_RECT_MAX_EXTENT && rect.y1 - rect.y0 <= MAP_RECT_MAX_EXTENT;
}
