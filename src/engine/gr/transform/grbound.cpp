/*
 * Builds bounds from boxes, points or spheres, and tests bounds and spheres against boxes,
 * frustums, cones and rays. Each builder finds an axis-aligned box, lets SetBox store its centre
 * and half sizes, adds a radius, and ends in ClearIfInconsistent, so that NaN input yields the
 * zero bound. The tests depend on that: GrBoundTestFrustum asserts that the radius is no smaller
 * than the smallest half size. Plane distances are positive outside, and normals and ray
 * directions are taken to be of unit length. Nothing is kept between calls.
 */
#include "engine/gr/transform/grbound.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Slack for the error of the fast square root, in world units.
constexpr float TOLERANCE = 1.0f;
// Scale and offset add up to 1, so a depth fraction of 0 maps to 1/1024 and a fraction of 1 to
// exactly the far end.
constexpr float DEPTH_SCALE = 0.99902344f;    // 1023/1024
constexpr float DEPTH_OFFSET = 0.0009765625f;   // 1/1024

inline float FastSqrt(float x) {
    MathFastSqrt(&x);
    return x;
}

inline float Dot(const GrVector3& a, const GrVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline float Distance(const GrPlane& plane, const GrVector3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.d;
}

// Leaves the radius untouched, so callers must set it before the bound is used. min must not
// exceed max, or the half sizes come out negative.
void SetBox(GrBound* bound, const GrVector3& min, const GrVector3& max) {
    bound->center = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    bound->m_boxExtent = {(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2};
}

// A bound with a coordinate that is not a number, or whose radius falls
// short of every extent by more than the tolerance (fast square roots are
// never that far off: only input that is not finite does it), would trip the
// frustum test's consistency check later or cull at random. Such input comes
// from model files, so the bound is cleared here instead. The fast square
// root turns a NaN into a large finite radius, so the floats are looked at
// one by one.
bool HasNaN(const float* f, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (std::isnan(f[i]))
            return true;
    return false;
}

void ClearIfInconsistent(GrBound* bound) {
    // The 7 floats are the whole bound, read as one run from center.x. A box from -infinity to
    // +infinity is caught here too, as its centre is the sum of the two, a NaN.
    if (HasNaN(&bound->center.x, 7)) {
        GrBoundClear(bound);
        return;
    }
    float reach = bound->m_sphereRadius + TOLERANCE;
    const GrVector3& e = bound->m_boxExtent;
    // Falls short only if the radius misses even the smallest half size: radius 1 with half sizes
    // 3, 4, 5 gives a reach of 2 and is cleared, while 2, 4, 5 would stay.
    if (!(reach >= e.x || reach >= e.y || reach >= e.z))
        GrBoundClear(bound);
}

}  // namespace

void GrBoundClear(GrBound* bound) { std::memset(bound, 0, sizeof(*bound)); }

void GrBoundFromBox(GrBound* bound, const GrVector3* min, const GrVector3* max) {
    SetBox(bound, *min, *max);
    // Half the box's diagonal, so the sphere encloses the corners. NaN input needs no check
    // beforehand: it passes through the sums into the centre and is found by the next call.
    bound->m_sphereRadius = FastSqrt(Dot(bound->m_boxExtent, bound->m_boxExtent));
    ClearIfInconsistent(bound);
}

void GrBoundFromPoints(GrBound* bound, uint32_t count, const GrVector3* first, uint32_t stride) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    auto at = [&](uint32_t i) {
        GrVector3 p;
        // Copied bytewise because the stride may place a point at any alignment. The index is
        // widened first so that the product is not cut to 32 bits where size_t is wider.
        std::memcpy(&p, reinterpret_cast<const uint8_t*>(first) + size_t(i) * stride, sizeof(p));
        return p;
    };
    // Must run before the box is built: fmin and fmax return the other operand for a NaN, and a
    // comparison with NaN is false, so a bad point would otherwise be skipped silently.
    for (uint32_t i = 0; i < count; ++i) {
        GrVector3 p = at(i);
        if (HasNaN(&p.x, 3)) {
            GrBoundClear(bound);
            return;
        }
    }
    GrVector3 min = at(0);
    GrVector3 max = min;
    for (uint32_t i = 1; i < count; ++i) {
        GrVector3 p = at(i);
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    SetBox(bound, min, max);
    // A second pass, as the distances need the finished centre. The farthest point gives a tighter
    // sphere than the box's diagonal: (1,0,0), (-1,0,0), (0,1,0), (0,-1,0) give radius 1 instead
    // of 1.41. Squares are compared so that one root is enough.
    float largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GrVector3 p = at(i);
        GrVector3 d = {p.x - bound->center.x, p.y - bound->center.y, p.z - bound->center.z};
        float q = Dot(d, d);
        if (q > largest)
            largest = q;
    }
    bound->m_sphereRadius = FastSqrt(largest);
    ClearIfInconsistent(bound);
}

void GrBoundFromSpheres(GrBound* bound, uint32_t count, const GrSphere* spheres) {
    // The first sphere is read unconditionally below to seed the box.
    ASSERT(count);
    for (uint32_t i = 0; i < count; ++i)
        if (HasNaN(&spheres[i].x, 4)) {
            GrBoundClear(bound);
            return;
        }
    GrVector3 min = {spheres[0].x - spheres[0].r, spheres[0].y - spheres[0].r, spheres[0].z - spheres[0].r};
    GrVector3 max = {spheres[0].x + spheres[0].r, spheres[0].y + spheres[0].r, spheres[0].z + spheres[0].r};
    for (uint32_t i = 1; i < count; ++i) {
        const GrSphere& s = spheres[i];
        min = {std::fmin(min.x, s.x - s.r), std::fmin(min.y, s.y - s.r), std::fmin(min.z, s.z - s.r)};
        max = {std::fmax(max.x, s.x + s.r), std::fmax(max.y, s.y + s.r), std::fmax(max.z, s.z + s.r)};
    }
    SetBox(bound, min, max);
    // The spheres lie inside the box, so its half diagonal covers them, if loosely: unit spheres
    // at x = 0 and x = 4 give half sizes 3, 1, 1 and a radius of about 3.32 where 3 would do.
    bound->m_sphereRadius = FastSqrt(Dot(bound->m_boxExtent, bound->m_boxExtent));
    ClearIfInconsistent(bound);
}

float GrBoundPlaneDistance(const GrBound* bound, const GrPlane* plane) { return Distance(*plane, bound->center); }

uint32_t GrBoundTestBox(const GrBound* bound, const GrVector3* min, const GrVector3* max) {
    const GrVector3& c = bound->center;
    const GrVector3& e = bound->m_boxExtent;
    // On each axis the overlap runs from the larger start to the smaller end. The strict
    // comparison wants it to have length, so 0..2 against 2..4 fails with 2 < 2.
    return std::fmax(min->x, c.x - e.x) < std::fmin(max->x, c.x + e.x) &&
                   std::fmax(min->y, c.y - e.y) < std::fmin(max->y, c.y + e.y) &&
                   std::fmax(min->z, c.z - e.z) < std::fmin(max->z, c.z + e.z)
               ? 1
               : 0;
}

uint32_t GrBoundTouchesBox(const GrBound* bound, const GrVector3* min, const GrVector3* max) {
    const GrVector3& c = bound->center;
    const GrVector3& e = bound->m_boxExtent;
    return std::fmax(min->x, c.x - e.x) <= std::fmin(max->x, c.x + e.x) &&
                   std::fmax(min->y, c.y - e.y) <= std::fmin(max->y, c.y + e.y) &&
                   std::fmax(min->z, c.z - e.z) <= std::fmin(max->z, c.z + e.z)
               ? 1
               : 0;
}

// Tests from cheap to costly: sphere against the frustum, box corners where the sphere alone
// cannot decide, then occluders. The factor is zeroed first, so each culled return leaves it at 0.
uint32_t GrBoundTestFrustum(const GrBound* bound, const GrPlane* planes, float depth, uint32_t occluderPlaneCount,
                            const GrPlane* occluderPlanes, float* depthFactor) {
    *depthFactor = 0;
    const GrVector3& c = bound->center;
    const GrVector3& e = bound->m_boxExtent;
    float r = bound->m_sphereRadius;
    // With a unit normal the box reaches at least this far towards any plane. A centre no further
    // outside than this needs no corner test.
    float minBoxDist = std::fmin(e.x, std::fmin(e.y, e.z));
    ASSERT_MSG(minBoxDist <= r, "minBoxDist <= m_sphereRadius");

    // All five distances first and the verdict from them in one go: the
    // outcome is the same as testing plane by plane (a side's opposite plane
    // counts only when the sphere lies wholly inside the side), without a
    // hard-to-predict branch per plane.
    float d[5];
    for (int k = 0; k < 5; ++k)
        d[k] = Distance(planes[k], c);
    const float d4 = d[4];
    // d4 is 0 on the far plane and -depth at the eye. With depth 200 and radius 1.73, a centre 3
    // behind the eye has d4 = -203, below -201.73, and is culled.
    bool culled = (d4 > r) | (d4 < -depth - r);
    // Bit k of mark stands for planes[k]; this is the far plane's.
    uint32_t mark = d4 > minBoxDist ? 0x10 : 0;
    for (uint32_t side = 0; side < 2; ++side) {
        bool inside = d[side] < -r;
        culled |= (d[side] > r) | (inside & (d[side + 2] > r));
        // The sphere crosses the side (d >= -r follows from d > minBoxDist).
        mark |= (d[side] > minBoxDist ? 1u : 0u) << side;
        mark |= ((inside & (d[side + 2] > minBoxDist)) ? 4u : 0u) << side;
    }
    if (culled)
        return 0;
    if (mark) {
        // The corner of the box furthest inside each marked plane.
        bool boxOut = false;
        for (uint32_t k = 0; k < 5; ++k) {
            const GrPlane& p = planes[k];
            // On each axis the corner goes against the normal. For a plane at x = 100 facing +x
            // and half size 5, a centre at 102 gives corner 97, still inside; a centre at 106
            // gives 101, and the box is out.
            GrVector3 inner = {p.x > 0 ? c.x - e.x : c.x + e.x, p.y > 0 ? c.y - e.y : c.y + e.y,
                               p.z > 0 ? c.z - e.z : c.z + e.z};
            boxOut |= ((mark >> k) & 1) & (Distance(p, inner) > 0);
        }
        if (boxOut)
            return 0;
    }
    // Hidden means the whole sphere lies on the inner side of all five planes of one group; groups
    // are not combined. Fewer than five planes left at the end are ignored.
    for (uint32_t group = 0; group + 5 <= occluderPlaneCount; group += 5) {
        uint32_t k = 0;
        while (k < 5 && Distance(occluderPlanes[group + k], c) <= -r)
            ++k;
        if (k == 5)
            return 0;
    }
    // Measures to the sphere's point nearest the eye, hence the minus r. At depth 200, a centre on
    // the far plane with radius 1.73 gives about 0.991. A depth of 0 can yield 0 / 0, which the
    // next line turns into the nearest factor.
    float factor = ((depth + d4 - r) * DEPTH_SCALE / depth) + DEPTH_OFFSET;
    *depthFactor = std::isnan(factor) ? DEPTH_OFFSET : factor;
    return 1;
}

uint32_t GrSphereTestCone(const GrSphere* sphere, const GrVector3* origin, const GrVector3* direction, float spread) {
    GrVector3 v = {sphere->x - origin->x, sphere->y - origin->y, sphere->z - origin->z};
    // Projects the centre onto the ray. Ahead of the origin v is reduced to the part across the
    // ray; behind it v stays whole, so the test becomes whether the sphere contains the origin.
    // Sphere (0, 20, 6) of radius 2 along +y with spread 0.25 gives 5 + 2 >= 6, a hit.
    float t = Dot(v, *direction);
    if (t <= 0)
        t = 0;
    else
        v = {v.x - t * direction->x, v.y - t * direction->y, v.z - t * direction->z};
    return t * spread + sphere->r >= FastSqrt(Dot(v, v)) ? 1 : 0;
}

float GrSphereRayDistance(const GrSphere* sphere, const GrVector3* origin, const GrVector3* direction) {
    GrVector3 v = {sphere->x - origin->x, sphere->y - origin->y, sphere->z - origin->z};
    float t = Dot(v, *direction);
    if (t <= 0)
        t = 0;
    else
        v = {v.x - t * direction->x, v.y - t * direction->y, v.z - t * direction->z};
    float across = Dot(v, v);
    float r2 = sphere->r * sphere->r;
    // Compared as squares, which also keeps the root below from getting a negative number.
    if (across > r2)
        return std::numeric_limits<float>::infinity();
    // Steps back from the closest approach by half the chord: centre (3, 10, 0), radius 5, ray
    // along +y gives 10 - sqrt(25 - 9) = 6. From inside the result would be negative and is raised
    // to 0.
    return std::fmax(0.0f, t - FastSqrt(r2 - across));
}
