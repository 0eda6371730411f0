// The camera world's map half over the map facade.
#include "ui/game/camera/gmcamworld_map.h"

#include "engine/map/map.h"

#include <cmath>

// Zero is the answer without a map, so a caller can ask at any time.
uint32_t CGmCamMapWorld::MapId() { return MapIsCreated() ? ::MapGetId() : 0; }
CRect CGmCamMapWorld::MapRect() {
    CRect rect = {0, 0, 0, 0};
    if (MapIsCreated())
        ::MapGetRect(&rect);
    return rect;
}

float CGmCamMapWorld::MapAltitude(float x, float y) {
    // A NaN or infinite coordinate gives height 0 and never reaches the facade.
    if (!MapIsCreated() || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    return ::MapGetAltitude({x, y, 0, PATH_NO_TRAPEZOID}, 1.0f);
}

void CGmCamMapWorld::MapTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line) {
    // Emptied first, so points from an earlier call do not remain when there is no map.
    line->SetCount(0);
    if (MapIsCreated())
        ::MapQueryTerrainLine(from, to, line);
}

bool CGmCamMapWorld::MapLineOfSight(const CVector3& from, const CVector3& to, uint32_t flags, float* fraction) {
    // Without a map the facade is not called and fraction keeps the caller's value.
    return MapIsCreated() && ::MapLineOfSight(from, to, flags, fraction, 0);
}

bool CGmCamMapWorld::MapTerrainGrid(TrnRect* rect) {
    *rect = {0, 0, 0, 0};
    return MapIsCreated() && ::MapGetTerrainVertexDims(rect);
}

// out needs room for every height the cursor yields; the count is not returned.
void CGmCamMapWorld::MapTerrainHeights(const TrnRect& rect, float* out) {
    TBlockGridCursor<float> cursor;
    ::MapGetTerrainHeightCursor(&cursor, rect);
    while (const float* height = cursor.Next())
        *out++ = *height;
}

// The :: picks the facade function; without it the method would call itself.
void CGmCamMapWorld::MapSetTerrainBudget(uint32_t budget) {
    if (MapIsCreated())
        ::MapSetTerrainBudget(budget);
}
