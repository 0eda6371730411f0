// Bounds: a sphere and an axis-aligned box with the same centre, carried by
// every piece of geometry, and the tests that cull them against a view's
// frustum and occluders, pick them with rays and reach them with lights.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>

// The first four floats alone are a sphere (x, y, z, r), which is what the
// sphere tests read. The radius is at least the smallest box extent to
// within a unit: it comes from the fast approximate square root.
struct GrBound {
    GrVector3 center;
    float m_sphereRadius;
    GrVector3 m_boxExtent;
};
static_assert(sizeof(GrBound) == 7 * 4, "seven floats");

struct GrSphere {
    float x, y, z, r;
};

void GrBoundClear(GrBound* bound);
// Bounds built from model data: input that is not a number gives the zero
// bound instead of an inconsistent one.
void GrBoundFromBox(GrBound* bound, const GrVector3* min, const GrVector3* max);
// count points, stride bytes apart; no points gives the zero bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const GrVector3* first, uint32_t stride);
// count must be > 0.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const GrSphere* spheres);
float GrBoundPlaneDistance(const GrBound* bound, const GrPlane* plane);
// 1 when the boxes overlap (boxes that only touch do not).
uint32_t GrBoundTestBox(const GrBound* bound, const GrVector3* min, const GrVector3* max);
// 1 when the boxes overlap or touch: what a light reaches, which includes
// flat geometry (a floor, a water plane), whose box has no thickness and so
// never overlaps anything strictly.
uint32_t GrBoundTouchesBox(const GrBound* bound, const GrVector3* min, const GrVector3* max);
// A view's five frustum planes (sides 0 to 3, 0 opposite 2 and 1 opposite
// 3, then the far plane) and its depth, and occluder planes in groups of
// five. 1 visible, with *depthFactor from about 1/1024 at the eye to 1 at the
// far plane; 0 culled.
uint32_t GrBoundTestFrustum(const GrBound* bound, const GrPlane* planes, float depth, uint32_t occluderPlaneCount,
                            const GrPlane* occluderPlanes, float* depthFactor);
// 1 when the sphere touches the ray from origin along the unit direction
// whose radius grows by spread per unit of distance.
uint32_t GrSphereTestCone(const GrSphere* sphere, const GrVector3* origin, const GrVector3* direction, float spread);
// The distance along the ray to the sphere: 0 from inside, +infinity when
// the ray misses.
float GrSphereRayDistance(const GrSphere* sphere, const GrVector3* origin, const GrVector3* direction);
