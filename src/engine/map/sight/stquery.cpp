// Segment queries: a walk down the k-d tree that cuts the segment at each
// split it crosses, and the segment tested against each placement's solids
// in model space (convex sets of planes).
#include "core/error/error.h"
#include "engine/map/sight/sight_internal.h"

#include <algorithm>
#include <bit>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float SIGHT_EPSILON = 1e-8f;
// A solid grown by r moves its corners further than r: a corner where three
// faces meet at right angles moves by r times the square root of 3. A thick
// walk widens its descent by this many radii.
constexpr float SIGHT_THICK_REACH = 2.0f;

float Axis(const CVector3& v, uint32_t axis) { return axis ? v.y : v.x; }

CVector3 Lerp(const CVector3& a, const CVector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

CVector3 Transform(const float rows[3][4], const CVector3& p) {
    return {rows[0][0] * p.x + rows[0][1] * p.y + rows[0][2] * p.z + rows[0][3],
            rows[1][0] * p.x + rows[1][1] * p.y + rows[1][2] * p.z + rows[1][3],
            rows[2][0] * p.x + rows[2][1] * p.y + rows[2][2] * p.z + rows[2][3]};
}

float Side(const CPlane& plane, const CVector3& p) { return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d; }

// A hit's fraction of the whole segment, or a value of 1 or more for none.
// Every plane's distance is lowered by grow (the solid grows by it).
float ThinTest(const CPlane* planes, uint32_t count, const CVector3& a, const CVector3& b, float grow) {
    float entry = -1, exit = 1;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < count; ++i) {
        const float sa = Side(planes[i], a) - grow, sb = Side(planes[i], b) - grow;
        if (sa > 0 && sb > 0)
            return 1;
        if (sa > 0)
            startOutside = true;
        if (sb > 0)
            endOutside = true;
        if (sa < 0 && sb < 0)
            continue;
        if (sa <= sb)
            exit = std::min(exit, (sa + SIGHT_EPSILON) / (sa - sb));
        else
            entry = std::max(entry, (sa - SIGHT_EPSILON) / (sa - sb));
    }
    if (!startOutside || !(entry > -1))
        return 1;
    if (endOutside && !(entry < exit))
        return 1;
    return std::max(entry, 0.0f);
}

// A thick segment is a thin one against the grown solid, except that a
// start inside the grown solid (or a solid without planes) blocks at once.
// Only the planes it runs into are not enough: a segment that passes
// beside a solid, outside a plane along its whole length, is not blocked.
float ThickTest(const CPlane* planes, uint32_t count, const CVector3& a, const CVector3& b, float radius) {
    bool startInside = true;
    for (uint32_t i = 0; i < count && startInside; ++i)
        startInside = Side(planes[i], a) - radius <= 0;
    if (startInside)
        return 0;
    return ThinTest(planes, count, a, b, radius);
}

struct Query {
    Sight* sight;
    CVector3 from, to;
    uint32_t mask;
    float radius;
    float fraction;
    ISight::Ray ray;
    // The segment in the model space of the last placement a wide walk
    // tested (solids of one placement tend to sit side by side in it).
    uint32_t placement = SIGHT_NO_ID;
    CVector3 a{}, b{};
};

bool SolidCounts(const ISight::Solid& solid, uint32_t mask, uint32_t state) {
    if (!(solid.flags & mask & (SIGHT_SOLID_CLASS_4 | SIGHT_SOLID_CLASS_8)))
        return false;
    if ((solid.flags & SIGHT_SOLID_STATE_1) && state != 1)
        return false;
    if ((solid.flags & SIGHT_SOLID_STATE_2) && state != 2)
        return false;
    return true;
}

// A thin segment meets a solid's planes only inside the solid's box, a
// placement's solids only inside the placement's box and a node's
// placements only inside the node's: boxes before planes, clipped to the
// nearest hit so far. A thick one tests every plane (a
// grown solid's corners move by more than its radius).
void TestPlacements(Query* q, const ISight::Node& node) {
    Sight* sight = q->sight;
    const bool thin = !(q->radius > 0);
    for (uint32_t i = 0; i < node.count; ++i) {
        const uint32_t index = sight->nodePlacements[node.first + i];
        if (sight->stamps[index] == sight->serial)
            continue;
        sight->stamps[index] = sight->serial;
        const ISight::Placement& placement = sight->placements[index];
        if (thin && !ISight::RayMayMeetBox(q->ray, placement.bounds, q->fraction))
            continue;
        const CVector3 a = Transform(placement.rows, q->from), b = Transform(placement.rows, q->to);
        const ISight::Ray inModel = ISight::RayOf(a, b);
        const ISight::Model& model = sight->models[placement.model];
        for (uint32_t s = 0; s < model.solidCount; ++s) {
            const ISight::Solid& solid = sight->solids[sight->modelSolids[model.firstSolid + s]];
            if (!SolidCounts(solid, q->mask, sight->states[index]))
                continue;
            if (thin && !ISight::RayMayMeetBox(inModel, solid.bounds, q->fraction))
                continue;
            const CPlane* planes = sight->planes.data() + solid.firstPlane;
            const float hit = thin ? ThinTest(planes, solid.planeCount, a, b, 0)
                                   : ThickTest(planes, solid.planeCount, a, b, q->radius);
            if (hit < q->fraction)
                q->fraction = hit;
        }
    }
}

// The wide walk's test of one solid: the thin test of the whole segment in
// its placement's model space.
void TestWideSolid(Query* q, const ISight::WideSolid& entry) {
    Sight* sight = q->sight;
    const ISight::Solid& solid = sight->solids[entry.solid];
    if (!SolidCounts(solid, q->mask, sight->states[entry.placement]))
        return;
    if (entry.placement != q->placement) {
        const ISight::Placement& placement = sight->placements[entry.placement];
        q->placement = entry.placement;
        q->a = Transform(placement.rows, q->from);
        q->b = Transform(placement.rows, q->to);
    }
    const float hit = ThinTest(sight->planes.data() + solid.firstPlane, solid.planeCount, q->a, q->b, 0);
    if (hit < q->fraction)
        q->fraction = hit;
}

// The children of a wide node that the segment may meet before limit, a
// bit each, and where it enters their boxes. The same slabs as
// RayMayMeetBox, with the same answer where a fraction is not a number
// (the min and max instructions pick their second operand then). The
// segment's start and inverse extent are spread over four lanes once per
// walk, not once per node.
#if defined(__SSE2__)
struct WideRay {
    __m128 from[3], inverse[3];
};

// As RayOf, the three axes at once: an axis without extent gets +infinity.
WideRay WideRayOf(const CVector3& from, const CVector3& to) {
    const __m128 a = _mm_setr_ps(from.x, from.y, from.z, 0), b = _mm_setr_ps(to.x, to.y, to.z, 0);
    const __m128 d = _mm_sub_ps(b, a);
    const __m128 flat = _mm_cmpeq_ps(d, _mm_setzero_ps());
    const __m128 inverse = _mm_or_ps(_mm_and_ps(flat, _mm_set1_ps(INFINITY)),
                                     _mm_andnot_ps(flat, _mm_div_ps(_mm_set1_ps(1), d)));
    WideRay wide;
    wide.from[0] = _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0));
    wide.from[1] = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1));
    wide.from[2] = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2));
    wide.inverse[0] = _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(0, 0, 0, 0));
    wide.inverse[1] = _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(1, 1, 1, 1));
    wide.inverse[2] = _mm_shuffle_ps(inverse, inverse, _MM_SHUFFLE(2, 2, 2, 2));
    return wide;
}

// One axis of the slabs (written out per axis: the loop was kept, with
// the ray's lanes read back from memory on every turn).
inline void MeetAxis(const float* lo, const float* hi, __m128 from, __m128 inverse, __m128* t0, __m128* t1) {
    const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(lo), from), inverse);
    const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(hi), from), inverse);
    *t0 = _mm_max_ps(_mm_min_ps(a, b), *t0);
    *t1 = _mm_min_ps(_mm_max_ps(b, a), *t1);
}

uint32_t MeetWide(const ISight::Wide& w, const WideRay& ray, float limit, float enter[4]) {
    __m128 t0 = _mm_setzero_ps(), t1 = _mm_set1_ps(limit);
    MeetAxis(w.lo[0], w.hi[0], ray.from[0], ray.inverse[0], &t0, &t1);
    MeetAxis(w.lo[1], w.hi[1], ray.from[1], ray.inverse[1], &t0, &t1);
    MeetAxis(w.lo[2], w.hi[2], ray.from[2], ray.inverse[2], &t0, &t1);
    _mm_storeu_ps(enter, t0);
    return uint32_t(_mm_movemask_ps(_mm_cmple_ps(t0, t1)));
}
#else
using WideRay = ISight::Ray;

WideRay WideRayOf(const CVector3& from, const CVector3& to) { return ISight::RayOf(from, to); }

uint32_t MeetWide(const ISight::Wide& w, const WideRay& ray, float limit, float enter[4]) {
    uint32_t hits = 0;
    for (int c = 0; c < 4; ++c) {
        float t0 = 0, t1 = limit;
        for (int axis = 0; axis < 3; ++axis) {
            const float a = (w.lo[axis][c] - ray.from[axis]) * ray.inverse[axis];
            const float b = (w.hi[axis][c] - ray.from[axis]) * ray.inverse[axis];
            const float in = a < b ? a : b, out = b > a ? b : a;
            t0 = in > t0 ? in : t0;
            t1 = out < t1 ? out : t1;
        }
        enter[c] = t0;
        hits |= uint32_t(t0 <= t1) << c;
    }
    return hits;
}
#endif

// The children of the bits in the order the segment enters their boxes,
// ties in their order in the node; how many.
inline uint32_t NearestFirst(uint32_t bits, const float enter[4], uint32_t order[4]) {
    if (!(bits & (bits - 1))) {
        order[0] = uint32_t(std::countr_zero(bits));
        return 1;
    }
    uint32_t count = 0;
    for (; bits; bits &= bits - 1) {
        const uint32_t c = uint32_t(std::countr_zero(bits));
        uint32_t at = count++;
        for (; at > 0 && enter[order[at - 1]] > enter[c]; --at)
            order[at] = order[at - 1];
        order[at] = c;
    }
    return count;
}

// A thin segment through the wide tree: the boxes it meets before the
// nearest hit so far, nearest first, so that a hit there passes over the
// boxes behind it. The nearest child node is walked into at once; the
// others wait on the stack, farthest deepest, with where the segment
// enters them.
void WalkWide(Query* q) {
    Sight* sight = q->sight;
    for (const ISight::WideSolid& entry : sight->unbounded)
        TestWideSolid(q, entry);
    if (sight->wide.empty())
        return;
    const ISight::Wide* wide = sight->wide.data();
    uint32_t* nodes = sight->wideStack.data();
    float* entries = sight->wideStackEntry.data();
    const size_t room = sight->wideStack.size();
    const WideRay ray = WideRayOf(q->from, q->to);
    size_t top = 0;
    uint32_t node = 0;
    for (;;) {
        const ISight::Wide& w = wide[node];
        float enter[4];
        const uint32_t hits = MeetWide(w, ray, q->fraction, enter) & w.present;
        // The child nodes met: the nearest is walked into next, the others
        // wait, the farthest deepest.
        bool descend = false;
        uint32_t next = 0;
        float nextEntry = 0;
        if (const uint32_t nodeHits = hits & ~w.solids) {
            uint32_t order[4];
            const uint32_t count = NearestFirst(nodeHits, enter, order);
            for (uint32_t i = count - 1; i > 0; --i) {
                ASSERT(top < room);
                nodes[top] = w.child[order[i]];
                entries[top++] = enter[order[i]];
            }
            descend = true;
            next = w.child[order[0]];
            nextEntry = enter[order[0]];
        }
        // The solids met, nearest first.
        if (const uint32_t solidHits = hits & w.solids) {
            uint32_t order[4];
            const uint32_t count = NearestFirst(solidHits, enter, order);
            for (uint32_t i = 0; i < count; ++i)
                TestWideSolid(q, sight->wideSolids[w.child[order[i]] & ~ISight::WIDE_SOLID]);
        }
        if (descend && !(nextEntry > q->fraction)) {
            node = next;
            continue;
        }
        do {
            if (!top)
                return;
            --top;
        } while (entries[top] > q->fraction);
        node = nodes[top];
    }
}

// A step whose part of a thin segment starts this far past the nearest hit
// so far holds no nearer one (rounding of the cut fractions aside).
constexpr float SIGHT_STEP_SLACK = 1e-5f;

}  // namespace

bool SightQuery(Sight* sight, const CVector3& from, const CVector3& to, uint32_t mask, float* fraction, float radius) {
    ASSERT_MSG(sight, "sight");
    ASSERT(fraction);
    *fraction = 1;
    if (sight->nodes.empty())
        return false;
    const bool thin = !(radius > 0);
    if (thin && sight->useWide) {
        // The wide walk makes its own ray.
        Query q{sight, from, to, mask ? mask : SIGHT_SOLID_CLASS_8, radius, 1, {}};
        WalkWide(&q);
        *fraction = q.fraction;
        return q.fraction < 1;
    }
    Query q{sight, from, to, mask ? mask : SIGHT_SOLID_CLASS_8, radius, 1, ISight::RayOf(from, to)};
    // A wrapped serial would match placements stamped long ago.
    if (++sight->serial == 0) {
        std::fill(sight->stamps.begin(), sight->stamps.end(), 0);
        sight->serial = 1;
    }
    // The tree's depth comes from the file: walk it with a stack of our own,
    // the layer's, which the load gave room for every node (each is pushed
    // at most once: the load refuses a node with two parents). A thin
    // segment's near part goes first, so that a hit there passes over the
    // far part's nodes.
    std::vector<ISight::Step>& stack = sight->stack;
    stack.clear();
    stack.push_back({0, 0, from, to, 0, 1, radius > 0});
    while (!stack.empty()) {
        const ISight::Step step = stack.back();
        stack.pop_back();
        if (step.t0 > q.fraction + SIGHT_STEP_SLACK)
            continue;
        const ISight::Node& node = sight->nodes[step.node];
        // A thin segment that misses the box of everything below the node
        // (up to the nearest hit so far) has nothing to meet there.
        if (thin && !ISight::RayMayMeetBox(q.ray, node.bounds, q.fraction))
            continue;
        TestPlacements(&q, node);
        const float a = Axis(step.from, step.axis) - node.split, b = Axis(step.to, step.axis) - node.split;
        const uint32_t next = step.axis ^ 1;
        const float r = step.thick ? radius * SIGHT_THICK_REACH : 0;
        if (a > r && b > r) {
            if (node.high)
                stack.push_back({node.high, next, step.from, step.to, step.t0, step.t1, step.thick});
        } else if (step.thick ? (a <= -r && b <= -r) : (a <= 0 && b <= 0)) {
            if (node.low)
                stack.push_back({node.low, next, step.from, step.to, step.t0, step.t1, step.thick});
        } else if (step.thick) {
            // A grown solid on either side may reach any part of the
            // segment, at every depth: both children get all of it.
            if (node.low)
                stack.push_back({node.low, next, step.from, step.to, step.t0, step.t1, true});
            if (node.high)
                stack.push_back({node.high, next, step.from, step.to, step.t0, step.t1, true});
        } else {
            // The ends lie on either side: each child gets its part, the
            // far one pushed first.
            const float cutAt = a / (a - b);
            const CVector3 cut = Lerp(step.from, step.to, cutAt);
            const float tCut = step.t0 + (step.t1 - step.t0) * cutAt;
            const bool fromLow = a <= 0;
            const ISight::Step lowStep = {node.low, next, fromLow ? step.from : cut, fromLow ? cut : step.to,
                                          fromLow ? step.t0 : tCut, fromLow ? tCut : step.t1, false};
            const ISight::Step highStep = {node.high, next, fromLow ? cut : step.from, fromLow ? step.to : cut,
                                           fromLow ? tCut : step.t0, fromLow ? step.t1 : tCut, false};
            const ISight::Step& nearStep = fromLow ? lowStep : highStep;
            const ISight::Step& farStep = fromLow ? highStep : lowStep;
            if (farStep.node)
                stack.push_back(farStep);
            if (nearStep.node)
                stack.push_back(nearStep);
        }
    }
    *fraction = q.fraction;
    return q.fraction < 1;
}
