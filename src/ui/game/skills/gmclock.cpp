/*
 * Turns elapsed and total seconds into a fan of triangles around the centre of a rectangle,
 * covering the share of time that is left. SetRect, SetTime and Advance store their values and
 * then go through Rebuild, which rewrites the clock's own vertex set, the same one SetRect builds
 * its model from. The clocks share one solid material, counted by s_count: the first clock creates
 * it and the last one closes it.
 */
#include "ui/game/skills/gmclock.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grfvf.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t CLOCK_COLOR = 0xA0000000;
constexpr uint32_t CLOCK_LAYER_CLASS = 6;

struct ClockVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
// Rebuild writes these structs straight into the locked vertex memory, so their size has to match
// the format.
static_assert(sizeof(ClockVertex) == GrFvfGetVertexSize(CLOCK_FVF));

// The pie's corners, clockwise from the top: the angle at which each edge
// of the sweep ends, the value that puts its end on the rectangle's
// boundary, and the side it lies on (0 left, 1 bottom, 2 right, 3 top).
struct SweepRow {
    float angle;
    float value;
    uint32_t side;
};
constexpr float PI = std::numbers::pi_v<float>;
// Each value is the tangent of its row's angle. Angles must rise, because Rebuild takes the first
// row beyond the sweep.
constexpr SweepRow s_sweep[] = {
    {PI / 4, 1, 3}, {3 * PI / 4, -1, 2}, {5 * PI / 4, 1, 1}, {7 * PI / 4, -1, 0}, {2 * PI, 0, 3},
};
constexpr uint32_t SWEEP_ROWS = uint32_t(std::size(s_sweep));

HGrMaterial s_material = nullptr;
uint32_t s_count = 0;

struct Point {
    float x, y;
};

// Here v is the tangent of the clockwise angle from the top. Top and bottom scale it by the half
// height, while left and right divide by it, which works because the tangent is not zero within
// their angles.
Point Boundary(const GmClockRect& r, uint32_t side, float v) {
    const float cx = (r.left + r.right) / 2, cy = (r.bottom + r.top) / 2;
    const float hw = (r.right - r.left) / 2, hh = (r.top - r.bottom) / 2;
    switch (side) {
    case 0: return {r.left, cy - hw / v};
    case 1: return {cx - hh * v, r.bottom};
    case 2: return {r.right, cy + hw / v};
    default: return {cx + hh * v, r.top};
    }
}

}  // namespace

uint32_t GmClock::Count() { return s_count; }

GmClock::GmClock(float totalSeconds) : m_total(totalSeconds) {
    m_geometry = GrDynasetCreate(CLOCK_FVF, 0);
    if (s_count++ == 0) {
        const uint32_t argb = CLOCK_COLOR;
        s_material = GrMaterialCreateSolid(&argb, GR_MATERIAL_OVERLAY_FLAGS, 0);
    }
}

GmClock::~GmClock() {
    HandleClose(m_geometry);
    ASSERT(s_count);
    if (--s_count == 0) {
        HandleClose(s_material);
        s_material = nullptr;
    }
}

HGrModel GmClock::SetRect(const GmClockRect& rect) {
    m_rect = rect;
    Rebuild();
    HGrGeoset geometry = m_geometry;
    HGrMaterial material = s_material;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // The identity is set only for the model, and the pop gives the caller its world transform
    // back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(model, CLOCK_LAYER_CLASS);
    return model;
}

void GmClock::SetTime(float elapsedSeconds, float totalSeconds) {
    // The total is cleaned first because it is the upper limit for elapsed: SetTime(5, 2) stores
    // 2, and a NaN total makes both 0.
    if (!std::isfinite(totalSeconds) || totalSeconds < 0)
        totalSeconds = 0;
    if (!std::isfinite(elapsedSeconds) || elapsedSeconds < 0)
        elapsedSeconds = 0;
    m_total = totalSeconds;
    m_elapsed = std::fmin(elapsedSeconds, totalSeconds);
    Rebuild();
}

bool GmClock::Advance(float seconds) {
    if (std::isfinite(seconds) && seconds > 0)
        m_elapsed = std::fmin(m_total, m_elapsed + seconds);
    Rebuild();
    return m_elapsed < m_total;
}

void GmClock::Rebuild() {
    // A clock without time draws nothing new.
    if (!(m_total > 0))
        return;
    // With 2 of 8 seconds gone the angle is PI / 2, so row 0 is passed, row 1 is first and four
    // triangles remain. An angle exactly on a corner also passes that row.
    const float angle = m_elapsed / m_total * 2 * PI;
    uint32_t first = 0;
    while (first < SWEEP_ROWS && !(s_sweep[first].angle > angle))
        ++first;
    if (first == SWEEP_ROWS)
        return;

    const GmClockRect& r = m_rect;
    const Point centre{(r.left + r.right) / 2, (r.bottom + r.top) / 2};
    const uint32_t count = 3 * (SWEEP_ROWS - first);
    auto* v = static_cast<ClockVertex*>(GrDynasetLockVertices(m_geometry, count));
    auto put = [&v](Point p) { *v++ = {p.x, p.y, 0, 0xFFFFFFFF, 0.5f, 0.5f}; };
    // The first edge starts at the live angle, and later triangles start where the previous one
    // ended, so the fan has no gaps.
    Point previous = Boundary(r, s_sweep[first].side, std::sin(angle) / std::cos(angle));
    for (uint32_t row = first; row < SWEEP_ROWS; ++row) {
        const Point next = Boundary(r, s_sweep[row].side, s_sweep[row].value);
        put(centre);
        put(previous);
        put(next);
        previous = next;
    }
    const GrVector3 min{r.left, r.bottom, 0}, max{r.right, r.top, 0};
    GrDynasetUnlockVertices(m_geometry, &min, &max);
}
