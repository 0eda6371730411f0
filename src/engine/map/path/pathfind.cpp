// The path search: an A* over trapezoids, a node standing for a trapezoid
// entered at one point of its boundary; neighbours are the trapezoids above
// and below and those across the side portals, on other maps too. The chain
// found is pulled tight by the funnel (pathfunnel.cpp).
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathfast.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr float NINE_TENTHS = 0.9f;
constexpr float ONE_TENTH = 0.100000024f;   // 1 - 0.9 in single precision

float FastLength(float dx, float dy, const PathFastTables& fast) { return PathFastSqrt(dx * dx + dy * dy, fast); }

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

struct Search {
    PathState* path;
    const PathStaticData* data;
    const PathTrapezoid* trapezoids;
    PathPoint goal;   // located
    float maxLength;
    const PathFastTables* fast;
};

// Pushes t from n through the point c, unless t already has an open node
// that is at least as good.
void Push(Search* s, PathNode* n, uint32_t t, const PathPoint& c, float g, float f) {
    PathState* path = s->path;
    PathNode* node = path->trapezoidNode[t];
    if (node) {
        if (node->f < f)
            return;
        if (node->heapIndex != PATH_NOT_QUEUED)
            path->queue.Remove(node->heapIndex);
    } else {
        node = static_cast<PathNode*>(path->nodePool.Alloc(sizeof(PathNode), "IPath::PathNode"));
        node->heapIndex = PATH_NOT_QUEUED;
        path->trapezoidNode[t] = node;
        path->nodeList.Add(node);
    }
    node->closed = 0;
    node->g = g;
    node->parent = n;
    node->point = c;
    node->f = f;
    path->queue.Add(node, f);
}

// Offers t, entered at c, to the search from n.
void Offer(Search* s, PathNode* n, uint32_t t, const PathPoint& c) {
    const float gNew = n->g + FastLength(c.x - n->point.x, c.y - n->point.y, *s->fast);
    const PathTrapezoid& z = s->trapezoids[t];
    const PathPoint& goal = s->goal;
    const float xb = Clamp(goal.x, z.bottomLeftX, z.bottomRightX);
    const float xt = Clamp(goal.x, z.topLeftX, z.topRightX);
    // The fast square root never decreases as its argument grows, so the
    // root of the smaller square is the smaller root.
    const float db = (goal.x - xb) * (goal.x - xb) + (goal.y - z.bottomY) * (goal.y - z.bottomY);
    const float dt = (goal.x - xt) * (goal.x - xt) + (goal.y - z.topY) * (goal.y - z.topY);
    float h = PathFastSqrt(std::min(db, dt), *s->fast);
    if (z.bottomY <= goal.y && goal.y <= z.topY)
        h -= 0.01f;
    if (s->maxLength > gNew)
        Push(s, n, t, c, gNew, gNew + h);
}

bool Open(const PathState* path, uint32_t t) {
    const PathNode* node = path->trapezoidNode[t];
    return !node || !node->closed;
}

// Through a horizontal edge at y shared from lo to hi.
void OfferEdge(Search* s, PathNode* n, uint32_t t, float y, float lo, float hi) {
    if (!Open(s->path, t))
        return;
    const PathPoint& q = n->point;
    const PathPoint& goal = s->goal;
    PathPoint c = {0, y, q.map, t};
    float frac = goal.y - q.y;
    bool aside = q.y == goal.y;
    if (!aside) {
        frac = PathFastRecip(frac, *s->fast) * (y - q.y);
        aside = frac < 0;
    }
    if (aside)
        c.x = NINE_TENTHS * Clamp(q.x, lo, hi) + ONE_TENTH * Clamp(goal.x, lo, hi);
    else
        c.x = Clamp(q.x + frac * (goal.x - q.x), lo, hi);
    Offer(s, n, t, c);
}

void OfferPortal(Search* s, PathNode* n, const PathTrapezoid& o, uint16_t portalIndex, bool left) {
    if (portalIndex == PATH_NO_PORTAL)
        return;
    const PathStaticData* data = s->data;
    const PathPortal& portal = data->portals[data->map[o.map].firstPortal + portalIndex];
    if ((portal.flags & PATH_PORTAL_NO_CROSSING) || portal.pair == PATH_NONE)
        return;
    const PathPortal& pair = data->portals[portal.pair];
    if (s->path->mapFlags[pair.map] & PATH_MAP_DISABLED)
        return;
    const PathPoint& q = n->point;
    const PathPoint& goal = s->goal;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
        const uint32_t t = data->portalRefs[pair.firstRef + i];
        if (!Open(s->path, t))
            continue;
        const PathTrapezoid& z = s->trapezoids[t];
        CVector2 a, b;
        PathPortalPiece(o, z, left, &a, &b);
        if (b.y > a.y)
            continue;
        const CVector2 ab = {b.x - a.x, b.y - a.y};
        PathPoint c = {0, 0, pair.map, t};
        float t1, u;
        if (MathIntersectLines({q.x, q.y}, {goal.x - q.x, goal.y - q.y}, a, ab, &t1, &u) && u >= 0) {
            u = std::min(u, 1.0f);
        } else {
            const float inv = PathFastRecip(ab.x * ab.x + ab.y * ab.y, *s->fast);
            const float uq = Clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) * inv, 0, 1);
            const float ug = Clamp(((goal.x - a.x) * ab.x + (goal.y - a.y) * ab.y) * inv, 0, 1);
            u = NINE_TENTHS * uq + ONE_TENTH * ug;
        }
        c.x = a.x + u * ab.x;
        c.y = a.y + u * ab.y;
        Offer(s, n, t, c);
    }
}

void Expand(Search* s, PathNode* n) {
    const PathTrapezoid& o = s->trapezoids[n->point.trapezoid];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t t = o.above[i];
        if (t == PATH_NONE)
            continue;
        const PathTrapezoid& z = s->trapezoids[t];
        OfferEdge(s, n, t, o.topY, std::max(o.topLeftX, z.bottomLeftX), std::min(o.topRightX, z.bottomRightX));
    }
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t t = o.below[i];
        if (t == PATH_NONE)
            continue;
        const PathTrapezoid& z = s->trapezoids[t];
        OfferEdge(s, n, t, o.bottomY, std::max(o.bottomLeftX, z.topLeftX), std::min(o.bottomRightX, z.topRightX));
    }
    OfferPortal(s, n, o, o.portalLeft, true);
    OfferPortal(s, n, o, o.portalRight, false);
}

// Turns the chain that ends at last round, so that each node's parent is
// the next one towards it; returns the chain's first node.
PathNode* Reverse(PathNode* last) {
    PathNode* next = nullptr;
    PathNode* node = last;
    for (;;) {
        PathNode* parent = node->parent;
        node->parent = next;
        if (!parent)
            return node;
        next = node;
        node = parent;
    }
}

}  // namespace

void PathSearchCleanUp(PathState* path) {
    path->queue.Clear();
    for (PathNode* node : path->nodeList) {
        path->trapezoidNode[node->point.trapezoid] = nullptr;
        path->nodePool.Free(node);
    }
    path->nodeList.SetCount(0);
}

namespace {

// The buffered location of the start. A start strictly inside the trapezoid
// that the plain location finds lies in no other (trapezoids do not
// overlap), so the buffered walk would stop at that one as well: it is
// taken without the walk.
uint32_t LocateStart(PathState* path, const PathPoint& start) {
    const uint32_t t = PathFindTrapezoid(path, start);
    if (t != PATH_NONE) {
        const PathTrapezoid& z = path->staticData->trapezoids[t];
        const float h = z.bottomY - z.topY;
        const float dy = start.y - z.topY;
        if (z.bottomY < start.y && start.y < z.topY &&
            dy * (z.bottomLeftX - z.topLeftX) - h * (start.x - z.topLeftX) > 0 &&
            dy * (z.bottomRightX - z.topRightX) - h * (start.x - z.topRightX) < 0)
            return t;
    }
    return PathFindBufferTrapezoid(path, start);
}

}  // namespace

void PathPortalPiece(const PathTrapezoid& o, const PathTrapezoid& t, bool left, CVector2* a, CVector2* b) {
    if (o.topY < t.topY)
        *a = {left ? o.topLeftX : o.topRightX, o.topY};
    else
        *a = {left ? t.topRightX : t.topLeftX, t.topY};
    if (o.bottomY > t.bottomY)
        *b = {left ? o.bottomLeftX : o.bottomRightX, o.bottomY};
    else
        *b = {left ? t.bottomRightX : t.bottomLeftX, t.bottomY};
}

bool PathSearch(PathState* path, const PathPoint& start, const PathPoint& goal, float maxLength,
                PathSearchResult* result) {
    Search s;
    s.path = path;
    s.data = path->staticData;
    s.trapezoids = s.data->trapezoids.Ptr();
    s.maxLength = maxLength;
    s.goal = goal;
    s.fast = &PathFastTablesGet();
    const uint32_t goalT = goal.trapezoid;
    Push(&s, nullptr, start.trapezoid, start, 0, 0);
    result->startNode = path->trapezoidNode[start.trapezoid];
    float bestD2 = std::numeric_limits<float>::infinity();
    uint32_t bestMap = 0, bestT = PATH_NONE;
    while (PathNode* n = path->queue.Root()) {
        path->queue.Remove(0);
        n->closed = 1;
        const uint32_t t = n->point.trapezoid;
        if (t == goalT) {
            Reverse(n);
            result->end = goal;
            return true;
        }
        // Only a trapezoid nearer than the best so far counts; its corners'
        // box is never farther than the trapezoid, so a box well beyond the
        // best skips the exact distance.
        const PathTrapezoid& z = s.trapezoids[t];
        const float bx = std::max({std::min(z.topLeftX, z.bottomLeftX) - goal.x, 0.0f,
                                   goal.x - std::max(z.topRightX, z.bottomRightX)});
        const float by = std::max({z.bottomY - goal.y, 0.0f, goal.y - z.topY});
        if ((bx * bx + by * by) * 0.999f < bestD2) {
            const float d2 = PathTrapezoidDistSq({goal.x, goal.y}, z);
            if (d2 < bestD2) {
                bestD2 = d2;
                bestMap = n->point.map;
                bestT = t;
            }
        }
        Expand(&s, n);
    }
    // The goal may lie on another map at the same x and y.
    if (bestT != PATH_NONE && PathPointInTrapezoid({goal.x, goal.y}, s.trapezoids[bestT])) {
        Reverse(path->trapezoidNode[bestT]);
        result->end = {goal.x, goal.y, bestMap, bestT};
        return true;
    }
    return false;
}

void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float maxLength, uint32_t maxCount,
              uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(path);
    ASSERT(maxCount);
    ASSERT(pathCount);
    ASSERT(pathArray);
    *pathCount = 0;
    const uint32_t startT = LocateStart(path, start);
    if (startT == PATH_NONE)
        return;
    PathPoint located;
    PathLocatePoint(path, goal, &located);
    const uint32_t goalT = located.trapezoid;
    if (goalT == startT) {
        pathArray[0] = located;
        *pathCount = 1;
        return;
    }
    PathPoint from = start;
    from.trapezoid = startT;
    PathSearchResult result;
    if (PathSearch(path, from, located, maxLength, &result)) {
        *pathCount = PathFunnelRun(path, result.startNode, from, result.end, maxCount, pathArray);
    } else {
        PathSearchCleanUp(path);
        CVector2 dir = {goal.x - start.x, goal.y - start.y};
        float scale = dir.x * dir.x + dir.y * dir.y;
        MathFastRecipSqrt(&scale);
        dir.x *= scale;
        dir.y *= scale;
        *pathCount = PathDirRun(path, start, dir, maxLength, true, maxCount, pathArray);
        return;
    }
    PathSearchCleanUp(path);
}
