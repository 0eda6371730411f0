// The path search: an A* over trapezoids, a node standing for a trapezoid
// entered at one point of its boundary; neighbours are the trapezoids above
// and below and those across the side portals, on other maps too. The chain
// found is pulled tight by the funnel (pathfunnel.cpp).
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr float NINE_TENTHS = 0.9f;
constexpr float ONE_TENTH = 0.100000024f;   // 1 - 0.9 in single precision

float FastLength(float dx, float dy) {
    float v = dx * dx + dy * dy;
    MathFastSqrt(&v);
    return v;
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

struct Search {
    PathState* path;
    const PathStaticData* data;
    const PathTrapezoid* trapezoids;
    PathPoint goal;   // located
    float maxLength;
};

// Pushes t from n through the point c, unless t already has an open node
// that is at least as good.
void Push(Search* s, PathNode* n, uint32_t t, const PathPoint& c, float g, float f) {
    PathState* path = s->path;
    PathNode* node = path->trapezoidNode[t];
    if (node) {
        if (node->link.Priority() < f)
            return;
        if (node->link.IsLinked())
            path->queue.Remove(node->link.Index());
    } else {
        node = new (path->nodePool.Alloc(sizeof(PathNode), "IPath::PathNode")) PathNode;
        path->trapezoidNode[t] = node;
        path->nodeList.Add(node);
    }
    node->closed = 0;
    node->g = g;
    node->parent = n;
    node->point = c;
    path->queue.SetPriority(node, f);
    path->queue.Add(node);
}

// Offers t, entered at c, to the search from n.
void Offer(Search* s, PathNode* n, uint32_t t, const PathPoint& c) {
    const float gNew = n->g + FastLength(c.x - n->point.x, c.y - n->point.y);
    const PathTrapezoid& z = s->trapezoids[t];
    const PathPoint& goal = s->goal;
    const float xb = Clamp(goal.x, z.bottomLeftX, z.bottomRightX);
    const float xt = Clamp(goal.x, z.topLeftX, z.topRightX);
    float h = std::min(FastLength(goal.x - xb, goal.y - z.bottomY), FastLength(goal.x - xt, goal.y - z.topY));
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
        MathFastRecip(&frac);
        frac *= y - q.y;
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
            float inv = ab.x * ab.x + ab.y * ab.y;
            MathFastRecip(&inv);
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

void CleanUp(PathState* path) {
    path->queue.RemoveAll();
    for (PathNode* node : path->nodeList) {
        path->trapezoidNode[node->point.trapezoid] = nullptr;
        node->~PathNode();
        path->nodePool.Free(node);
    }
    path->nodeList.SetCount(0);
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

void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, float maxLength, uint32_t maxCount,
              uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(path);
    ASSERT(maxCount);
    ASSERT(pathCount);
    ASSERT(pathArray);
    *pathCount = 0;
    const uint32_t startT = PathFindBufferTrapezoid(path, start);
    if (startT == PATH_NONE)
        return;
    Search s;
    s.path = path;
    s.data = path->staticData;
    s.trapezoids = s.data->trapezoids.Ptr();
    s.maxLength = maxLength;
    PathLocatePoint(path, goal, &s.goal);
    const uint32_t goalT = s.goal.trapezoid == PATH_NO_TRAPEZOID ? PATH_NONE : s.goal.trapezoid;
    if (goalT == startT) {
        pathArray[0] = s.goal;
        *pathCount = 1;
        return;
    }

    PathPoint from = start;
    from.trapezoid = startT;
    Push(&s, nullptr, startT, from, 0, 0);
    PathNode* startNode = path->trapezoidNode[startT];
    float bestD2 = std::numeric_limits<float>::infinity();
    uint32_t bestMap = 0, bestT = PATH_NONE;
    bool reached = false;
    while (PathNode* n = path->queue.Root()) {
        path->queue.Remove(0);
        n->closed = 1;
        const uint32_t t = n->point.trapezoid;
        if (t == goalT) {
            Reverse(n);
            *pathCount = PathFunnelRun(path, startNode, from, s.goal, maxCount, pathArray);
            reached = true;
            break;
        }
        const float d2 = PathTrapezoidDistSq({s.goal.x, s.goal.y}, s.trapezoids[t]);
        if (d2 < bestD2) {
            bestD2 = d2;
            bestMap = n->point.map;
            bestT = t;
        }
        Expand(&s, n);
    }
    if (!reached) {
        if (bestT != PATH_NONE && PathPointInTrapezoid({s.goal.x, s.goal.y}, s.trapezoids[bestT])) {
            // The goal lies on another map at the same x and y.
            Reverse(path->trapezoidNode[bestT]);
            const PathPoint end = {s.goal.x, s.goal.y, bestMap, bestT};
            *pathCount = PathFunnelRun(path, startNode, from, end, maxCount, pathArray);
        } else {
            CleanUp(path);
            CVector2 dir = {goal.x - start.x, goal.y - start.y};
            float scale = dir.x * dir.x + dir.y * dir.y;
            MathFastRecipSqrt(&scale);
            dir.x *= scale;
            dir.y *= scale;
            *pathCount = PathWalkStraight(path, start, dir, maxLength, maxCount, pathArray);
            return;
        }
    }
    CleanUp(path);
}
