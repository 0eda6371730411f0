// The card carousel's geometry: the curved path its cards stand on, where
// each card sits on it for a scroll offset, the camera that looks at it
// and the pick ray through a point of the frame. Pure functions of their
// arguments.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

// The fewest visible cards the path is made for: with fewer the path would
// have a single point. A carousel that shows fewer, or holds only one or
// two cards, lays its cards out side by side instead (UiCardLineOffset).
constexpr uint32_t UI_CARD_PATH_MIN_VISIBLE = 3;

// The camera: from (0, 0, -UI_CARD_EYE_DISTANCE) looking at the origin with
// y up.
constexpr float UI_CARD_EYE_DISTANCE = 1.3032253f;
constexpr float UI_CARD_NEAR = 100.0f;

struct UiCardPath {
    float halfWidthFactor = 0.0f;
    float fov = 0.0f;                   // horizontal, radians
    std::vector<CVector3> points;       // visible cards - 1 of them
};

// The path for a frame of w x h (any size; a zero height counts as 1).
// visibleCards is at least UI_CARD_PATH_MIN_VISIBLE.
void UiCardPathBuild(UiCardPath* path, float cardWidth, float cardHeight, float endsDepth, float middleDepth,
                     uint32_t visibleCards, float w, float h);

// Where card index of count sits on the path for the scroll offset: on the
// path when within 0..1.
float UiCardPathPosition(uint32_t count, uint32_t visibleCards, uint32_t index, float scroll);
// The largest scroll either way, or a negative value when the cards fit
// and the scroll stays 0.
float UiCardPathScrollLimit(uint32_t count, uint32_t visibleCards);
// The point and tangent at t (0..1) of the Catmull-Rom spline through the
// points (at least two).
void UiCardPathPoint(const std::vector<CVector3>& points, float t, CVector3* position, CVector3* tangent);

// The x offset of card index of count when the cards stand side by side at
// the middle depth, spaced by gap.
float UiCardLineOffset(uint32_t count, uint32_t index, float gap);

// The pick ray from the eye through (x, y) of the frame, each -1..1 (y up),
// for the horizontal field of view and the frame's aspect w / h: a unit
// direction.
void UiCardPickRay(float x, float y, float fov, float aspect, CVector3* origin, CVector3* direction);

// A card's placement: three unit axes and an origin, scaled by scale.
struct UiCardFrame {
    CVector3 axisX, axisY, axisZ;
    CVector3 origin;
    float scale;
};
// The frame at a path point: X along the tangent ((1, 0, 0) when it is
// nearly zero), Z = X x (0, 1, 0), Y = Z x X, then turned by angle about
// X (a card flips up from lying flat while it fades in).
UiCardFrame UiCardFrameAt(const CVector3& point, const CVector3& tangent, float angle, float scale);
// Where a ray hits the card's rectangle [x0, x1] x [y0, y1] at local depth
// z, widened by tolerance per unit of distance: the distance along the ray,
// or a negative value for a miss (also for a ray along the plane or one
// that hits behind its origin).
float UiCardHitRect(const UiCardFrame& frame, float x0, float y0, float x1, float y1, float z, float tolerance,
                    const CVector3& origin, const CVector3& direction);
