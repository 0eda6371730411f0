// The loaded sight data: the payload's blobs turned into indices once they
// were checked, so that a query follows no offset from the file.
#pragma once

#include "engine/map/sight/sight.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace ISight {

// A box that holds a solid (model space) or a placement's solids (world
// space); infinite where that is not known, so that it rejects nothing.
struct Box {
    CVector3 lo{-INFINITY, -INFINITY, -INFINITY}, hi{INFINITY, INFINITY, INFINITY};
};

struct Node {
    uint32_t low = 0, high = 0;   // node indices; 0 none (the root is never a child)
    float split = 0;
    uint32_t first = 0, count = 0;   // into Sight::nodePlacements
    Box bounds;                      // world space: its placements' and its children's
};

struct Solid {
    uint32_t flags = 0;
    uint32_t firstPlane = 0, planeCount = 0;
    Box bounds;   // model space
};

struct Model {
    uint32_t firstSolid = 0, solidCount = 0;   // into Sight::modelSolids
};

struct Placement {
    uint32_t model = 0;   // index into Sight::models
    float rows[3][4]{};   // world to model
    uint32_t id = SIGHT_NO_ID;
    Box bounds;           // world space
};

// A node of a query's walk down the tree with its part of the segment,
// which starts at fraction t0 of the whole.
struct Step {
    uint32_t node;
    uint32_t axis;
    CVector3 from, to;
    float t0, t1;
    bool thick;
};

// The wide tree that thin segments walk instead of the k-d tree: every
// solid that a query can meet, as a box in world space, under nodes of four
// boxes each, stored axis by axis so that a segment meets all four in a few
// vector operations. A solid without a finite box is tested by every thin
// query (Sight::unbounded).
constexpr uint32_t WIDE_SOLID = 0x80000000;   // a child that is a WideSolid's index
constexpr uint32_t WIDE_EMPTY = 0xFFFFFFFF;
struct alignas(16) Wide {
    float lo[3][4], hi[3][4];   // [axis][child]; an empty child's box lies at +infinity
    uint32_t child[4];
    // A bit per child: one that is there, one that is a solid.
    uint32_t present = 0, solids = 0;
};
struct WideSolid {
    uint32_t placement, solid;
};
// More solids than this (counted once per placement) get no wide tree:
// thin queries then walk the k-d tree as thick ones do.
constexpr uint64_t SIGHT_WIDE_MAX_SOLIDS = 1u << 20;
// The wide tree over the solids of every placement that the k-d tree
// holds (a placement it does not name is never tested), with room on the
// layer's stack for its deepest walk; false (nothing built) past
// SIGHT_WIDE_MAX_SOLIDS.
bool BuildWide(Sight* sight);

// Solids with more planes than this get no bounds: finding their corners
// takes the fourth power of the plane count.
constexpr uint32_t SIGHT_BOUNDED_PLANES = 32;

// The inverse of a transform of three rows; false (out untouched) when it
// cannot be inverted.
bool InvertRows(const float m[3][4], float out[3][4]);
// The bounds of the solid the planes enclose (inside n.p + d <= 0), padded
// against rounding; infinite when it is unbounded, empty by rounding, has
// more than SIGHT_BOUNDED_PLANES planes or anything is not a number.
Box SolidBounds(const CPlane* planes, uint32_t count);
// The world box of a model-space box under a model-to-world transform.
Box TransformBox(const float rows[3][4], const Box& box);
// A segment from a point, with the inverse of its extent on each axis
// (infinite where it has none), for many box tests.
struct Ray {
    float from[3];
    float inverse[3];
};
// Inline: every query makes one, and a call costs as much as the work.
inline Ray RayOf(const CVector3& a, const CVector3& b) {
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    Ray ray{};
    for (int axis = 0; axis < 3; ++axis) {
        ray.from[axis] = from[axis];
        const float d = to[axis] - from[axis];
        ray.inverse[axis] = d == 0 ? INFINITY : 1 / d;
    }
    return ray;
}
// Whether the segment may meet the box before fraction limit. Branch-free
// slabs: an axis without extent gives infinite fractions (and NaN on a
// face, which the comparisons pass over, so the box is kept).
inline bool RayMayMeetBox(const Ray& ray, const Box& box, float limit) {
    const float lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
    float t0 = 0, t1 = limit;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = (lo[axis] - ray.from[axis]) * ray.inverse[axis];
        const float b = (hi[axis] - ray.from[axis]) * ray.inverse[axis];
        const float enter = a < b ? a : b, leave = a < b ? b : a;
        t0 = enter > t0 ? enter : t0;
        t1 = leave < t1 ? leave : t1;
    }
    return t0 <= t1 && box.lo.x <= box.hi.x;
}
// The union of two boxes.
Box Union(const Box& a, const Box& b);

}  // namespace ISight

struct Sight {
    std::vector<ISight::Node> nodes;   // empty: nothing blocks
    std::vector<uint32_t> nodePlacements;
    std::vector<ISight::Placement> placements;
    std::vector<ISight::Model> models;
    std::vector<uint32_t> modelSolids;   // solid indices
    std::vector<ISight::Solid> solids;
    std::vector<CPlane> planes;
    std::unordered_map<uint32_t, uint32_t> idToPlacement;
    std::vector<ISight::Step> stack;   // a query's walk; room for every node from the load
    bool useWide = false;
    std::vector<ISight::Wide> wide;   // empty: no bounded solid
    std::vector<ISight::WideSolid> wideSolids;
    std::vector<ISight::WideSolid> unbounded;
    std::vector<uint32_t> wideStack;   // a thin query's walk: node indices
    std::vector<float> wideStackEntry;  // with the fraction where the segment enters each
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> states;
    uint32_t serial = 0;
};
