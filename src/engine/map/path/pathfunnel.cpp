// The string pulling: walks the chain of trapezoids the search found and
// keeps a funnel of the shared edges from an apex; when the funnel's sides
// cross, the side that stayed becomes the new apex and is written out.
// Map changes on side portals are kept as crossings and written as the
// points where the path meets each portal.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t FUNNEL_MAX_STEPS = 3000;

struct Side {
    CVector2 p;
    uint32_t map;
    uint32_t trapezoid;
    uint32_t crossings;
    CVector2 v;
};

bool IsZero(const CVector2& v) { return v.x == 0 && v.y == 0; }

// cross(a, b) with a tolerance: 0 for a zero vector or a small cross, also
// when the vectors' directions are within 0.01 of each other.
float Cross(const CVector2& a, const CVector2& b) {
    if (IsZero(a) || IsZero(b))
        return 0;
    const float c = a.x * b.y - b.x * a.y;
    const float m = std::fabs(c);
    if (m < 0.01f)
        return 0;
    if (m < 1) {
        const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
        const float n = (a.x / la) * (b.y / lb) - (b.x / lb) * (a.y / la);
        if (std::fabs(n) < 0.01f)
            return 0;
    }
    return c;
}

struct Funnel {
    PathState* path;
    const PathStaticData* data;
    Side left, right;
    CVector2 apex;
    uint32_t apexMap, apexTrapezoid;
    uint32_t map;
    float lastX, lastY;
    uint32_t lastMap;
    PathPoint start, goal;
    PathPoint* begin;
    PathPoint* cursor;
    PathPoint* limit;
    PathNode* node;

    void Output(float x, float y, uint32_t m, uint32_t t) {
        if (x == lastX && y == lastY && m == lastMap)
            return;
        lastX = x;
        lastY = y;
        lastMap = m;
        if (cursor == limit)
            return;
        if (cursor > begin && cursor[-1].x == x && cursor[-1].y == y)
            cursor[-1] = {x, y, m, t};   // a map change at a corner: the later map
        else
            *cursor++ = {x, y, m, t};
    }

    void Emit(const CVector2& p, uint32_t m, uint32_t t) {
        TArray<PathCrossing>& crossings = path->crossings;
        for (const PathCrossing& e : crossings) {
            if (cursor == limit)
                break;
            CVector2 at = e.start;
            if (!IsZero(e.vector)) {
                float t1, u;
                if (!MathIntersectLines(apex, {p.x - apex.x, p.y - apex.y}, e.start, e.vector, &t1, &u))
                    u = 0;
                if (u < -0.01f)
                    at = e.start;
                else if (u > 1.01f)
                    at = {e.start.x + e.vector.x, e.start.y + e.vector.y};
                else
                    at = {e.start.x + u * e.vector.x, e.start.y + u * e.vector.y};
            }
            Output(at.x, at.y, e.map, e.trapezoid);
        }
        crossings.SetCount(0);
        Output(p.x, p.y, m, t);
    }

    // The side becomes the apex (the other side with it); the points from
    // the old apex to it are written.
    void MoveApex(const Side& side) {
        const Side chosen = side;
        TArray<PathCrossing>& crossings = path->crossings;
        if (chosen.crossings < crossings.Count())
            crossings.SetCount(chosen.crossings);
        Emit(chosen.p, chosen.map, chosen.trapezoid);
        apex = chosen.p;
        apexMap = chosen.map;
        apexTrapezoid = chosen.trapezoid;
        map = chosen.map;
        left = chosen;
        right = chosen;
        left.v = right.v = {0, 0};
    }

    void BackToApex() { node = path->trapezoidNode[apexTrapezoid]; }

    void Restart(const Side& l, const Side& r, bool leftStayed, bool rightStayed) {
        if (leftStayed) {
            MoveApex(left);
            BackToApex();
        } else if (rightStayed) {
            MoveApex(right);
            BackToApex();
        } else {
            const float dr = (r.p.x - apex.x) * (r.p.x - apex.x) + (r.p.y - apex.y) * (r.p.y - apex.y);
            const float dl = (l.p.x - apex.x) * (l.p.x - apex.x) + (l.p.y - apex.y) * (l.p.y - apex.y);
            MoveApex(dr <= dl ? right : left);
        }
    }

    void AddPortal(const CVector2& p, const CVector2& q, uint32_t t, PathNode* next) {
        const CVector2 vp = {p.x - apex.x, p.y - apex.y};
        const CVector2 vq = {q.x - apex.x, q.y - apex.y};
        const uint32_t count = path->crossings.Count();
        const bool leftMoves = Cross(vp, left.v) >= 0;
        const bool rightMoves = Cross(vq, right.v) <= 0;
        const Side l = leftMoves ? Side{p, map, t, count, vp} : left;
        const Side r = rightMoves ? Side{q, map, t, count, vq} : right;
        if (!IsZero(left.v) && Cross(l.v, r.v) > 0) {
            Restart(l, r, !leftMoves, !rightMoves);
            return;
        }
        left = l;
        right = r;
        node = next;
    }

    // The run of the pair of o's portal on the given side holds t: the
    // map changes there.
    bool CrossPortal(const PathTrapezoid& o, uint16_t portalIndex, uint32_t t, bool leftSide, PathNode* next) {
        if (portalIndex == PATH_NO_PORTAL)
            return false;
        const PathPortal& portal = data->portals[data->map[o.map].firstPortal + portalIndex];
        if (portal.pair == PATH_NONE)
            return false;
        const PathPortal& pair = data->portals[portal.pair];
        bool found = false;
        for (uint32_t i = 0; i < pair.trapezoidCount && !found; ++i)
            found = data->portalRefs[pair.firstRef + i] == t;
        if (!found)
            return false;
        CVector2 a, b;
        PathPortalPiece(o, data->trapezoids[t], leftSide, &a, &b);
        map = pair.map;
        path->crossings.Add({a, {b.x - a.x, b.y - a.y}, map, t});
        if (leftSide)
            AddPortal(b, a, t, next);
        else
            AddPortal(a, b, t, next);
        return true;
    }

    // False when the walk ends (done, or the chain is broken).
    bool Step() {
        PathNode* next = node->parent;
        if (!next) {
            const CVector2 g = {goal.x, goal.y};
            const CVector2 v = {g.x - apex.x, g.y - apex.y};
            if (Cross(v, left.v) < 0) {
                MoveApex(left);
                BackToApex();
                return true;
            }
            if (Cross(v, right.v) <= 0) {
                Emit(g, goal.map, goal.trapezoid);
                return false;
            }
            MoveApex(right);
            BackToApex();
            return true;
        }
        const PathTrapezoid& o = data->trapezoids[node->point.trapezoid];
        const uint32_t t = next->point.trapezoid;
        const PathTrapezoid& z = data->trapezoids[t];
        if (t == o.above[0] || t == o.above[1]) {
            AddPortal({std::max(o.topLeftX, z.bottomLeftX), o.topY}, {std::min(o.topRightX, z.bottomRightX), o.topY},
                      t, next);
        } else if (t == o.below[0] || t == o.below[1]) {
            // Going down, the larger x is on the walker's left.
            AddPortal({std::min(o.bottomRightX, z.topRightX), o.bottomY},
                      {std::max(o.bottomLeftX, z.topLeftX), o.bottomY}, t, next);
        } else if (!CrossPortal(o, o.portalRight, t, false, next) && !CrossPortal(o, o.portalLeft, t, true, next)) {
            LogMsg(LOG_SEVERITY_WARNING, "Next pathing trapezoid not found");
            return false;
        }
        return true;
    }
};

}  // namespace

uint32_t PathFunnelRun(PathState* path, PathNode* startNode, const PathPoint& start, const PathPoint& goal,
                       uint32_t maxCount, PathPoint* pathArray) {
    Funnel f;
    f.path = path;
    f.data = path->staticData;
    const Side origin = {{start.x, start.y}, start.map, start.trapezoid, 0, {0, 0}};
    f.left = origin;
    f.right = origin;
    f.apex = origin.p;
    f.apexMap = start.map;
    f.apexTrapezoid = start.trapezoid;
    f.map = start.map;
    f.lastX = f.lastY = std::numeric_limits<float>::infinity();
    f.lastMap = 0xFFFFFFFF;
    f.start = start;
    f.goal = goal;
    f.begin = f.cursor = pathArray;
    f.limit = pathArray + maxCount;
    f.node = startNode;
    path->crossings.SetCount(0);
    uint32_t steps = 0;
    for (;;) {
        if (steps++ == FUNNEL_MAX_STEPS) {
            // What was written so far stands: a path that ends short beats
            // none for a walker already on its way.
            if (PathLogOnce(PATH_LOG_FUNNEL))
                LogMsg(LOG_SEVERITY_WARNING, "PathFind: map=%u (0x%x,0x%x,%u) (0x%08x,0x%08x,%u)", PathLogMapId(),
                       PathFloatBits(start.x), PathFloatBits(start.y), start.map, PathFloatBits(goal.x),
                       PathFloatBits(goal.y), goal.map);
            break;
        }
        if (!f.node || !f.Step())
            break;
    }
    path->crossings.SetCount(0);
    return uint32_t(f.cursor - f.begin);
}
