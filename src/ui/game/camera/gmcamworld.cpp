// The empty world and the world the camera asks.
#include "ui/game/camera/gmcamworld.h"

#include <cmath>

namespace {

// Holds the one pointer through which the camera reaches its world, and the terrain answers a
// world gets without overriding them. Line and grid heights come from MapAltitude and the grid's
// extent from MapRect, so overriding those two keeps the defaults consistent.
CGmCamWorld* s_world = nullptr;

constexpr float LINE_STEP = GMCAM_CELL_SIZE / 4.0f;
constexpr uint32_t LINE_MAX_SAMPLES = 4096;
constexpr float GRID_MAX_EXTENT = 1e7f;

}  // namespace

void CGmCamWorld::MapTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line) {
    line->SetCount(0);
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length))
        return;
    uint32_t steps = uint32_t(std::ceil(length / LINE_STEP));
    // At least one step, so that equal ends still give two points. 240 units make 10 steps and 11
    // points; past 4096 steps the spacing widens instead.
    steps = steps < 1 ? 1 : (steps > LINE_MAX_SAMPLES ? LINE_MAX_SAMPLES : steps);
    for (uint32_t i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const float x = from.x + dx * t, y = from.y + dy * t;
        line->Add({x, y, MapAltitude(x, y)});
    }
}

bool CGmCamWorld::MapTerrainGrid(TrnRect* rect) {
    *rect = {0, 0, 0, 0};
    const CRect map = MapRect();
    const float w = map.x1 - map.x0, h = map.y1 - map.y0;
    // The empty world's rectangle, 2e30 wide, stops here: its sample count would not fit the
    // uint32_t below.
    if (!(w > 0 && h > 0 && w < GRID_MAX_EXTENT && h < GRID_MAX_EXTENT))
        return false;
    *rect = {0, 0, uint32_t(w / GMCAM_CELL_SIZE) + 1, uint32_t(h / GMCAM_CELL_SIZE) + 1};
    return true;
}

void CGmCamWorld::MapTerrainHeights(const TrnRect& rect, float* out) {
    const CRect map = MapRect();
    for (uint32_t r = rect.y0; r < rect.y1; ++r)
        for (uint32_t c = rect.x0; c < rect.x1; ++c)
            *out++ = MapAltitude(map.x0 + float(c) * GMCAM_CELL_SIZE, map.y1 - float(r) * GMCAM_CELL_SIZE);
}

float CGmCamWorld::Random() {
    // xorshift32: the shake needs no more.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    // 24 bits fit a float exactly, so the largest result stays below 1.
    return float(m_seed >> 8) * (1.0f / 16777216.0f);
}

CGmCamWorld* GmCamWorld() {
    static CGmCamWorld s_empty;
    return s_world ? s_world : &s_empty;
}

// Not owned: the world must outlive its use here.
void GmCamSetWorld(CGmCamWorld* world) { s_world = world; }
