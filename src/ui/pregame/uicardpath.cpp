/*
 * Lays cards out on a curved path or a straight line and measures where a ray strikes one.
 * UiCardPathBuild fills the path's points, UiCardPathPosition turns a card's index and the scroll
 * into a parameter, and UiCardPathPoint turns that into a position and tangent. UiCardFrameAt
 * makes axes from those two, and UiCardHitRect tests a ray, such as UiCardPickRay's, in that
 * frame. Nothing is remembered between calls.
 */
#include "ui/pregame/uicardpath.h"

#include "core/error/error.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float WIDE_FOV = 1.308997f;             // 75 degrees
// Halved because it is multiplied by a * b: at a * b = 2 the formula gives 2 * atan(0.7673), or 75
// degrees, and meets WIDE_FOV without a jump.
constexpr float HALF_TAN_FOV = 0.3836635f;        // tan(37.5 degrees) / 2
constexpr float CARD_HEIGHT_ROOM = 1.2f;
constexpr float FLAT_TANGENT = 1e-8f;

CVector3 Add(const CVector3& a, const CVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVector3 Sub(const CVector3& a, const CVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVector3 Scale(const CVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3 Cross(const CVector3& a, const CVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
CVector3 Unit(const CVector3& a) {
    const float length = std::sqrt(Dot(a, a));
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}

}  // namespace

void UiCardPathBuild(UiCardPath* path, float cardWidth, float cardHeight, float endsDepth, float middleDepth,
                     uint32_t visibleCards, float w, float h) {
    ASSERT_MSG(visibleCards >= UI_CARD_PATH_MIN_VISIBLE, "visibleCards >= 3");
    const float a = h != 0.0f ? w / h : 1.0f;
    const float b = CARD_HEIGHT_ROOM * cardHeight;
    // With a card height of 1, b is 1.2: a 4:3 view has 2 / a = 1.5 and stays at 75 degrees, while
    // 16:9 has 1.125 and gets about 78.6.
    if (2.0f / a > b) {
        path->halfWidthFactor = 2.0f;
        path->fov = WIDE_FOV;
    } else {
        path->halfWidthFactor = a * b;
        path->fov = 2.0f * std::atan(a * b * HALF_TAN_FOV);
    }
    const uint32_t n = visibleCards - 1;
    const float e = 0.5f * cardWidth + 0.5f * path->halfWidthFactor;
    path->points.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Five visible cards give four points at 0, 60, 120 and 180 degrees, so x runs -e, -e/2,
        // e/2, e. A single point would divide by zero.
        const float angle = PI * float(i) / float(n - 1);
        path->points[i] = {-e * std::cos(angle), 0.0f, endsDepth + e * (middleDepth - endsDepth) * std::sin(angle)};
    }
}

// Three cards with five visible sit at 0.25, 0.5 and 0.75. The result is not clamped, and
// UiCardPathPoint asserts on values outside 0..1.
float UiCardPathPosition(uint32_t count, uint32_t visibleCards, uint32_t index, float scroll) {
    ASSERT_MSG(visibleCards >= 2, "visibleCards >= 2");
    const float span = float(visibleCards - 1);
    return 0.5f - float(count ? count - 1 : 0) * 0.5f / span + float(index) / span + scroll;
}

// Seven cards with five visible give (3 - 0.5) / 4 = 0.625; three cards fit within visibleCards -
// 2 and give -1, which no real limit equals.
float UiCardPathScrollLimit(uint32_t count, uint32_t visibleCards) {
    const float m = (float(count ? count - 1 : 0) * 0.5f - (0.5f * float(visibleCards) - 2.0f)) /
                    float(visibleCards - 1);
    if (m >= 0.0f && int64_t(count) > int64_t(visibleCards) - 2)
        return m;
    return -1.0f;
}

void UiCardPathPoint(const std::vector<CVector3>& points, float t, CVector3* position, CVector3* tangent) {
    ASSERT_MSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    const uint32_t count = uint32_t(points.size());
    ASSERT_MSG(count >= 2, "count >= 2");
    const float u = t * float(count - 1);
    const uint32_t i0 = MathFloorToUnsigned(u);
    // The ceiling, unlike i0 + 1, keeps t = 1 on the last point. At t = 0 all of p0, p1 and p2
    // coincide, so the tangent is zero and UiCardFrameAt falls back to the X axis.
    const uint32_t i1 = MathCeilToUnsigned(u);
    ASSERT_MSG(i0 < count, "i0 < count");
    ASSERT_MSG(i1 < count, "i1 < count");
    const CVector3& p0 = points[i0 ? i0 - 1 : 0];
    const CVector3& p1 = points[i0];
    const CVector3& p2 = points[i1];
    const CVector3& p3 = points[i1 + 1 < count ? i1 + 1 : i1];
    const float f = u - float(i0);
    // a = (3 p1 - p0 - 3 p2 + p3) / 2, b = (2 p0 - 5 p1 + 4 p2 - p3) / 2,
    // c = (p2 - p0) / 2, d = p1.
    const CVector3 ca = Scale(Add(Sub(Sub(Scale(p1, 3.0f), p0), Scale(p2, 3.0f)), p3), 0.5f);
    const CVector3 cb = Scale(Sub(Add(Sub(Scale(p0, 2.0f), Scale(p1, 5.0f)), Scale(p2, 4.0f)), p3), 0.5f);
    const CVector3 cc = Scale(Sub(p2, p0), 0.5f);
    if (position)
        *position = Add(Scale(Add(Scale(Add(Scale(ca, f), cb), f), cc), f), p1);
    if (tangent)
        *tangent = Add(Scale(Add(Scale(ca, 3.0f * f), Scale(cb, 2.0f)), f), cc);
}

float UiCardLineOffset(uint32_t count, uint32_t index, float gap) {
    return (float(index) - float(count ? count - 1 : 0) * 0.5f) * gap;
}

void UiCardPickRay(float x, float y, float fov, float aspect, CVector3* origin, CVector3* direction) {
    const float across = std::tan(fov * 0.5f);
    const float up = across / (aspect > 0.0f ? aspect : 1.0f);
    *origin = {0.0f, 0.0f, -UI_CARD_EYE_DISTANCE};
    *direction = Unit({x * across, y * up, 1.0f});
}

UiCardFrame UiCardFrameAt(const CVector3& point, const CVector3& tangent, float angle, float scale) {
    UiCardFrame frame{};
    frame.axisX = Dot(tangent, tangent) < FLAT_TANGENT ? CVector3{1.0f, 0.0f, 0.0f} : Unit(tangent);
    // Built paths keep y at 0, so their tangents are never parallel to the up vector, which would
    // leave this axis zero.
    frame.axisZ = Unit(Cross(frame.axisX, {0.0f, 1.0f, 0.0f}));
    frame.axisY = Cross(frame.axisZ, frame.axisX);
    const float c = std::cos(angle), s = std::sin(angle);
    // Copies, because axisY is overwritten before axisZ is computed from its old value.
    const CVector3 y = frame.axisY, z = frame.axisZ;
    frame.axisY = Add(Scale(y, c), Scale(z, s));
    frame.axisZ = Sub(Scale(z, c), Scale(y, s));
    frame.origin = point;
    frame.scale = scale;
    return frame;
}

float UiCardHitRect(const UiCardFrame& frame, float x0, float y0, float x1, float y1, float z, float tolerance,
                    const CVector3& origin, const CVector3& direction) {
    if (frame.scale <= 0.0f)
        return -1.0f;
    const CVector3 p = Sub(origin, frame.origin);
    const float across = Dot(direction, frame.axisZ);
    if (std::fabs(across) < FLAT_TANGENT)
        return -1.0f;
    const float distance = (z * frame.scale - Dot(p, frame.axisZ)) / across;
    // The negated test also rejects a NaN distance.
    if (!(distance >= 0.0f))
        return -1.0f;
    const CVector3 hit = Add(p, Scale(direction, distance));
    const float hx = Dot(hit, frame.axisX) / frame.scale, hy = Dot(hit, frame.axisY) / frame.scale;
    // Tolerance is per unit of distance: 0.01 at distance 2 and scale 0.5 widens each side by 0.04
    // card units.
    const float margin = tolerance * distance / frame.scale;
    if (hx < x0 - margin || hx > x1 + margin || hy < y0 - margin || hy > y1 + margin)
        return -1.0f;
    return distance;
}
