// The straight walk: from a point along a direction through the trapezoids
// it crosses and the side portals onto other maps, up to the first wall.
// The search falls back to it when the goal cannot be reached.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/record/maprecord.h"

#include <cmath>
#include <limits>

namespace {

enum : uint32_t { EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM, EDGE_LEFT, EDGES, EDGE_NONE = EDGES };
constexpr uint32_t OPPOSITE[EDGES] = {2, 3, 0, 1};
constexpr uint32_t WALK_MAX_TRAPEZOIDS = 500;
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

struct Barrier {
    uint32_t side;   // 0: followed from start to end, 1: from end to start
    CVector2 start, end, vector;
    uint32_t edge;
    uint32_t map;
    uint32_t trapezoid;
};

struct Walker {
    Barrier barrier{};
    float remaining = 0;
    CVector2 dir{};
    CVector2 edgeStart[EDGES]{}, edgeVector[EDGES]{};
    uint32_t lastExit = EDGE_NONE;
    uint32_t map = 0;
    PathState* path = nullptr;
    const PathStaticData* data = nullptr;
    PathPoint* begin = nullptr;
    PathPoint* cursor = nullptr;
    PathPoint* limit = nullptr;
    PathPoint start{};
    CVector2 pos{};
    uint32_t trapezoid = PATH_NONE;

    const PathTrapezoid& T() const { return data->trapezoids[trapezoid]; }

    void SetEdges() {
        const PathTrapezoid& t = T();
        edgeStart[EDGE_TOP] = {t.topLeftX, t.topY};
        edgeVector[EDGE_TOP] = {t.topRightX - t.topLeftX, 0};
        edgeStart[EDGE_RIGHT] = {t.topRightX, t.topY};
        edgeVector[EDGE_RIGHT] = {t.bottomRightX - t.topRightX, t.bottomY - t.topY};
        edgeStart[EDGE_BOTTOM] = {t.bottomRightX, t.bottomY};
        edgeVector[EDGE_BOTTOM] = {t.bottomLeftX - t.bottomRightX, 0};
        edgeStart[EDGE_LEFT] = {t.bottomLeftX, t.bottomY};
        edgeVector[EDGE_LEFT] = {t.topLeftX - t.bottomLeftX, t.topY - t.bottomY};
    }

    void Output() {
        if (cursor == limit)
            return;
        if (cursor > begin && cursor[-1].x == pos.x && cursor[-1].y == pos.y) {
            if (cursor[-1].map != map)
                cursor[-1] = {pos.x, pos.y, map, trapezoid};
            return;
        }
        *cursor++ = {pos.x, pos.y, map, trapezoid};
    }

    void LogBound(uint32_t bound) const {
        if (PathLogOnce(PATH_LOG_DIR))
            LogMsg(LOG_SEVERITY_WARNING, "PathDir: map=%u (0x%x,0x%x,%u) (0x%08x,0x%08x)  value < %u", PathLogMapId(),
                   PathFloatBits(start.x), PathFloatBits(start.y), start.map, PathFloatBits(dir.x),
                   PathFloatBits(dir.y), bound);
    }

    bool Advance();
    // 1: a barrier was hit; 0: a neighbour was entered.
    int CrossExit();
    void SetBarrier(const CVector2& from, const CVector2& to, uint32_t edge);
    bool EnterPortal(uint16_t portalIndex, bool leftSide);
};

// The edge's line against the ray: false when parallel or the hit lies
// outside the edge by more than the tolerance; u is the fraction along the
// edge, t the ray's length to the hit.
bool HitEdge(const Walker& w, uint32_t e, float* u, float* t) {
    return MathIntersectLines(w.edgeStart[e], w.edgeVector[e], w.pos, w.dir, u, t) != 0;
}

bool Walker::Advance() {
    const uint32_t order[3] = {dir.y > 0 ? uint32_t(EDGE_TOP) : uint32_t(EDGE_BOTTOM), EDGE_LEFT, EDGE_RIGHT};
    const uint32_t cameIn = lastExit == EDGE_NONE ? EDGE_NONE : OPPOSITE[lastExit];
    float best = NEG_INF;
    uint32_t hits = 0;
    bool inSet[EDGES] = {};
    float hitT[EDGES] = {};
    for (uint32_t e : order) {
        if (e == cameIn)
            continue;
        float u, t;
        if (!HitEdge(*this, e, &u, &t) || u < -0.001f || u > 1.001f)
            continue;
        hitT[e] = t;
        if (t < best - 0.01f)
            continue;
        if (t > best + 0.01f) {
            best = t;
            hits = 1;
            for (bool& b : inSet)
                b = false;
        } else {
            ++hits;
        }
        inSet[e] = true;
    }
    uint32_t exit = EDGE_NONE;
    float exitT = 0;
    if (!hits) {
        // No edge was met within its ends: the one met least outside them.
        float least = std::numeric_limits<float>::infinity();
        for (uint32_t e : order) {
            if (e == cameIn)
                continue;
            float u, t;
            if (!HitEdge(*this, e, &u, &t))
                continue;
            const float outside = u < -0.001f ? -u : u > 1.001f ? u - 1 : 0;
            if (outside < least) {
                least = outside;
                exit = e;
                exitT = t;
            }
        }
    } else if (hits == 1) {
        for (uint32_t e : order) {
            if (inSet[e]) {
                exit = e;
                exitT = hitT[e];
            }
        }
    } else {
        // A corner: the edge that leads away from it most along the walk.
        const PathTrapezoid& z = T();
        const bool top = std::fabs(pos.y - z.topY) < std::fabs(pos.y - z.bottomY);
        const float cy = top ? z.topY : z.bottomY;
        const float lx = top ? z.topLeftX : z.bottomLeftX, rx = top ? z.topRightX : z.bottomRightX;
        const CVector2 corner = {std::fabs(pos.x - lx) < std::fabs(pos.x - rx) ? lx : rx, cy};
        const bool flat = z.topY == z.bottomY;
        float score = NEG_INF;
        for (uint32_t e : order) {
            if (!inSet[e] || (flat && (e == EDGE_LEFT || e == EDGE_RIGHT)))
                continue;
            CVector2 v = edgeVector[e];
            const CVector2& s = edgeStart[e];
            if (!(std::fabs(s.x - corner.x) <= 0.01f && std::fabs(s.y - corner.y) <= 0.01f))
                v = {-v.x, -v.y};
            float scale = v.x * v.x + v.y * v.y;
            MathFastRecipSqrt(&scale);
            const float dot = (v.x * dir.x + v.y * dir.y) * scale;
            if (dot > score) {
                score = dot;
                exit = e;
                exitT = hitT[e];
            }
        }
    }
    if (exit == EDGE_NONE)
        return false;
    lastExit = exit;
    const PathTrapezoid& z = T();
    CVector2 point;
    bool moved = false;
    if (exit == EDGE_TOP || exit == EDGE_BOTTOM) {
        const float lo = exit == EDGE_TOP ? z.topLeftX : z.bottomLeftX;
        const float hi = exit == EDGE_TOP ? z.topRightX : z.bottomRightX;
        const float x = pos.x + exitT * dir.x;
        point = {std::fmin(std::fmax(x, lo), hi), exit == EDGE_TOP ? z.topY : z.bottomY};
        moved = point.x != x;
    } else {
        point = {pos.x + exitT * dir.x, pos.y + exitT * dir.y};
        const bool right = exit == EDGE_RIGHT;
        if (point.y > z.topY) {
            point = {right ? z.topRightX : z.topLeftX, z.topY};
            moved = true;
        } else if (point.y < z.bottomY) {
            point = {right ? z.bottomRightX : z.bottomLeftX, z.bottomY};
            moved = true;
        }
    }
    float d;
    if (moved) {
        const float dx = point.x - pos.x, dy = point.y - pos.y;
        d = std::sqrt(dx * dx + dy * dy);
    } else {
        d = exitT > 0 ? exitT : 0;
    }
    if (remaining >= d) {
        pos = point;
        remaining -= d;
    } else {
        pos = {pos.x + remaining * dir.x, pos.y + remaining * dir.y};
        remaining = 0;
    }
    return true;
}

void Walker::SetBarrier(const CVector2& from, const CVector2& to, uint32_t edge) {
    barrier.start = from;
    barrier.end = to;
    barrier.vector = {to.x - from.x, to.y - from.y};
    barrier.edge = edge;
    barrier.map = map;
    barrier.trapezoid = trapezoid;
    CVector2 n = barrier.vector;
    MathNormalizeInPlace2(&n);
    barrier.side = n.x * dir.x + n.y * dir.y > 0 ? 0 : 1;
}

bool Walker::EnterPortal(uint16_t portalIndex, bool leftSide) {
    if (portalIndex == PATH_NO_PORTAL)
        return false;
    const PathTrapezoid& o = T();
    const PathPortal& portal = data->portals[data->map[o.map].firstPortal + portalIndex];
    if (portal.pair == PATH_NONE)
        return false;
    const PathPortal& pair = data->portals[portal.pair];
    if (path->mapFlags[pair.map] & PATH_MAP_DISABLED)
        return false;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
        const uint32_t t = data->portalRefs[pair.firstRef + i];
        const PathTrapezoid& z = data->trapezoids[t];
        // Leaving by the left side enters trapezoids by their right side.
        const CVector2 a = leftSide ? CVector2{z.topRightX, z.topY} : CVector2{z.bottomLeftX, z.bottomY};
        const CVector2 b = leftSide ? CVector2{z.bottomRightX, z.bottomY} : CVector2{z.topLeftX, z.topY};
        const CVector2 ab = {b.x - a.x, b.y - a.y};
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        if (!(len2 > 0))
            continue;
        const float u = ((pos.x - a.x) * ab.x + (pos.y - a.y) * ab.y) / len2;
        if (u >= -0.01f && u <= 1.01f) {
            map = pair.map;
            trapezoid = t;
            Output();
            return true;
        }
    }
    return false;
}

int Walker::CrossExit() {
    const PathTrapezoid z = T();
    const float x = pos.x;
    auto enter = [&](uint32_t t) {
        trapezoid = t;
        return 0;
    };
    if (lastExit == EDGE_TOP || lastExit == EDGE_BOTTOM) {
        const bool top = lastExit == EDGE_TOP;
        const uint32_t* next = top ? z.above : z.below;
        const float y = top ? z.topY : z.bottomY;
        const float left = top ? z.topLeftX : z.bottomLeftX, right = top ? z.topRightX : z.bottomRightX;
        // Barriers on the top run left to right, on the bottom right to left.
        auto wall = [&](float from, float to) {
            if (top)
                SetBarrier({from, y}, {to, y}, lastExit);
            else
                SetBarrier({to, y}, {from, y}, lastExit);
            return 1;
        };
        if (next[0] == PATH_NONE)
            return wall(left, right);
        auto piece = [&](uint32_t t, float* lo, float* hi) {
            const PathTrapezoid& n = data->trapezoids[t];
            *lo = std::fmax(left, top ? n.bottomLeftX : n.topLeftX);
            *hi = std::fmin(right, top ? n.bottomRightX : n.topRightX);
        };
        float a0, a1;
        piece(next[0], &a0, &a1);
        if (next[1] == PATH_NONE) {
            if (x < a0)
                return wall(left, a0);
            if (x > a1)
                return wall(a1, right);
            return enter(next[0]);
        }
        float b0, b1;
        piece(next[1], &b0, &b1);
        if (x < a0)
            return wall(left, a0);
        if (x > b1)
            return wall(b1, right);
        if (x == a1 && x == b0)
            return enter(dir.x > 0 ? next[1] : next[0]);
        if (x <= a1)
            return enter(next[0]);
        if (x >= b0)
            return enter(next[1]);
        return wall(a1, b0);
    }
    const bool leftSide = lastExit == EDGE_LEFT;
    if (EnterPortal(leftSide ? z.portalLeft : z.portalRight, leftSide))
        return 0;
    if (leftSide)
        SetBarrier({z.bottomLeftX, z.bottomY}, {z.topLeftX, z.topY}, EDGE_LEFT);
    else
        SetBarrier({z.topRightX, z.topY}, {z.bottomRightX, z.bottomY}, EDGE_RIGHT);
    return 1;
}

}  // namespace

uint32_t PathWalkStraight(PathState* path, const PathPoint& start, const CVector2& direction, float length,
                          uint32_t maxCount, PathPoint* pathArray) {
    Walker w;
    w.path = path;
    w.data = path->staticData;
    w.start = start;
    PathPoint located;
    if (!PathLocatePoint(path, start, &located))
        return 0;
    w.pos = {located.x, located.y};
    w.map = located.map;
    w.trapezoid = located.trapezoid;
    w.remaining = length;
    // The walk never runs exactly along an axis.
    w.dir = direction;
    if (std::fabs(w.dir.y) < 0.001f)
        w.dir = {std::copysign(0.99999899f, w.dir.x), 0.001f};
    else if (std::fabs(w.dir.x) < 0.001f)
        w.dir = {0.001f, std::copysign(0.99999899f, w.dir.y)};
    w.begin = w.cursor = pathArray;
    w.limit = pathArray + maxCount;
    w.SetEdges();
    w.lastExit = EDGE_NONE;
    for (uint32_t entered = 0;;) {
        if (!w.Advance())
            return 0;
        if (w.remaining == 0) {
            const MapRecord* map = MapGetCurrent();
            const CRect r = map ? map->params.rect : CRect{};
            if (!map || (r.x0 - 1024 <= w.pos.x && w.pos.x < r.x1 + 1024 && r.y0 - 1024 <= w.pos.y &&
                         w.pos.y < r.y1 + 1024))
                w.Output();
            break;
        }
        if (w.CrossExit()) {
            w.Output();
            break;
        }
        if (++entered > WALK_MAX_TRAPEZOIDS) {
            w.LogBound(WALK_MAX_TRAPEZOIDS);
            return 0;
        }
        w.SetEdges();
    }
    return uint32_t(w.cursor - w.begin);
}
