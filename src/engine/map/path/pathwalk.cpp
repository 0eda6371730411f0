// The direction walk: from a point along a direction through the
// trapezoids it crosses and the side portals onto other maps, up to the
// walls it meets, and in slide mode along them (pathslide.cpp). The map
// facade's walk and the straight steps of the searches use it.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathwalker.h"
#include "engine/map/record/maprecord.h"

#include <cmath>
#include <limits>

namespace {

// Indexed by the edge a walk left through, this gives the edge by which it came into the next
// trapezoid: out through the top (0) is in through the bottom (2).
constexpr uint32_t OPPOSITE[PATH_EDGES] = {2, 3, 0, 1};
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

// The edge's line against the ray: false when parallel; u is the fraction
// along the edge, t the ray's length to the hit.
bool HitEdge(const PathWalker& w, uint32_t e, float* u, float* t) {
    // Neither value is clamped here. A u outside 0 to 1 means the ray meets the line beyond the
    // edge's ends, and a negative t means the line lies behind the position; Advance sorts these
    // cases out.
    return MathIntersectLines(w.edgeStart[e], w.edgeVector[e], w.pos, w.dir, u, t) != 0;
}

}  // namespace

// Has to run again whenever trapezoid changes, because Advance intersects against these cached
// edges. Since u follows the clockwise order, a hit at u 0.25 on a bottom edge from x 0 to 100
// lies at x 75.
void PathWalker::SetEdges() {
    const PathTrapezoid& t = Trapezoid(trapezoid);
    edgeStart[PATH_EDGE_TOP] = {t.topLeftX, t.topY};
    edgeVector[PATH_EDGE_TOP] = {t.topRightX - t.topLeftX, 0};
    edgeStart[PATH_EDGE_RIGHT] = {t.topRightX, t.topY};
    edgeVector[PATH_EDGE_RIGHT] = {t.bottomRightX - t.topRightX, t.bottomY - t.topY};
    edgeStart[PATH_EDGE_BOTTOM] = {t.bottomRightX, t.bottomY};
    edgeVector[PATH_EDGE_BOTTOM] = {t.bottomLeftX - t.bottomRightX, 0};
    edgeStart[PATH_EDGE_LEFT] = {t.bottomLeftX, t.bottomY};
    edgeVector[PATH_EDGE_LEFT] = {t.topLeftX - t.bottomLeftX, t.topY - t.bottomY};
}

void PathWalker::Output() {
    // A full array drops the point without failing the walk, so the count stops at maxCount and
    // later points are lost.
    if (cursor == limit)
        return;
    // The test against begin keeps cursor[-1] from being read while the array is empty. Exact
    // comparison is enough, since crossing a portal leaves pos untouched.
    if (cursor > begin && cursor[-1].x == pos.x && cursor[-1].y == pos.y) {
        // The same spot on another map (a portal crossed at a wall point)
        // replaces the point; on the same map it is said once.
        if (cursor[-1].map != map)
            cursor[-1] = {pos.x, pos.y, map, trapezoid};
        return;
    }
    *cursor++ = {pos.x, pos.y, map, trapezoid};
}

void PathWalker::LogBound(uint32_t bound) const {
    if (PathLogOnce(PATH_LOG_DIR))
        LogMsg(LOG_SEVERITY_WARNING, "PathDir: map=%u (0x%x,0x%x,%u) (0x%08x,0x%08x)  value < %u", PathLogMapId(),
               PathFloatBits(start.x), PathFloatBits(start.y), start.map, PathFloatBits(dir.x), PathFloatBits(dir.y),
               bound);
}

void PathWalker::LogData() const {
    LogMsg(LOG_SEVERITY_WARNING, "PathDir: map=%u (0x%x,0x%x,%u) (0x%08x,0x%08x)", PathLogMapId(),
           PathFloatBits(start.x), PathFloatBits(start.y), start.map, PathFloatBits(dir.x), PathFloatBits(dir.y));
}

void PathWalker::SharedPiece(float y, float lo, float hi, float ny, float nlo, float nhi, float* a, float* b) const {
    // A height difference of 0.01 or more is logged, but the overlap is worked out regardless.
    // Edges 0 to 100 and 60 to 150 share 60 to 100; edges that do not meet give an a above b.
    if (std::fabs(y - ny) >= 0.01f)
        LogData();
    *a = std::fmax(lo, nlo);
    *b = std::fmin(hi, nhi);
}

// The index on the trapezoid is local to its map, while pair indexes the whole portal array. The
// result is the record on the far side, whose trapezoid list EnterPortal searches.
const PathPortal* PathWalker::OpenPair(uint32_t t, bool leftSide) const {
    const PathTrapezoid& z = Trapezoid(t);
    const uint16_t index = leftSide ? z.portalLeft : z.portalRight;
    if (index == PATH_NO_PORTAL)
        return nullptr;
    const PathMap& m = data->map[z.map];
    // The import checks every portal index against its map.
    ASSERT_MSG(index < m.portalCount, leftSide ? "m_trapezoid->portalLeft < pathMap.portalCount"
                                                : "m_trapezoid->portalRight < pathMap.portalCount");
    const PathPortal& portal = data->portals[m.firstPortal + index];
    if (portal.pair == PATH_NONE)
        return nullptr;
    const PathPortal& pair = data->portals[portal.pair];
    ASSERT_MSG(pair.map < data->map.Count(), "barrier->map < m_path.staticData->map.Count()");
    // The flag comes from the path state, not the static data, and it is the far map's flag that
    // counts; the map being left is not tested here.
    if (path->mapFlags[pair.map] & PATH_MAP_DISABLED)
        return nullptr;
    return &pair;
}

// Moves pos to the edge where the ray leaves the trapezoid, or as far as remaining allows, and
// notes that edge in lastExit for CrossExit. When no exit can be chosen it returns false with pos
// and remaining unchanged.
bool PathWalker::Advance() {
    // Of top and bottom, just the one ahead is tested. This relies on dir.y not being 0, which
    // PathDirRun sees to.
    const uint32_t order[3] = {dir.y > 0 ? uint32_t(PATH_EDGE_TOP) : uint32_t(PATH_EDGE_BOTTOM), PATH_EDGE_LEFT, PATH_EDGE_RIGHT};
    // The edge just entered through would be hit again at a t near 0, so it is left out. On the
    // first step of a walk lastExit is none and no edge is skipped.
    const uint32_t cameIn = lastExit == PATH_EDGE_NONE ? PATH_EDGE_NONE : OPPOSITE[lastExit];
    float best = NEG_INF;
    uint32_t hits = 0;
    bool inSet[PATH_EDGES] = {};
    float hitT[PATH_EDGES] = {};
    // The farthest hit within the ends wins, as a side behind the walk gives a negative t. Hits
    // within 0.01 of the best are kept together: t 5.000 and 5.005 count as two hits, a corner,
    // while 5.2 after 5.0 starts the set afresh.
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
    uint32_t exit = PATH_EDGE_NONE;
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
            // How far past the nearer end the hit lies, as a fraction of the edge: u -0.3 gives
            // 0.3 and u 1.2 gives 0.2, so the second edge is taken. On a tie the edge tested first
            // stays.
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
        const PathTrapezoid& z = Trapezoid(trapezoid);
        // The corner is picked by nearness to the position before this step, first by height and
        // then by side.
        const bool top = std::fabs(pos.y - z.topY) < std::fabs(pos.y - z.bottomY);
        const float cy = top ? z.topY : z.bottomY;
        const float lx = top ? z.topLeftX : z.bottomLeftX, rx = top ? z.topRightX : z.bottomRightX;
        const CVector2 corner = {std::fabs(pos.x - lx) < std::fabs(pos.x - rx) ? lx : rx, cy};
        // A trapezoid without height is not left through its sides here; if the sides alone tied,
        // exit stays none and the step fails.
        const bool flat = z.topY == z.bottomY;
        float score = NEG_INF;
        for (uint32_t e : order) {
            if (!inSet[e] || (flat && (e == PATH_EDGE_LEFT || e == PATH_EDGE_RIGHT)))
                continue;
            CVector2 v = edgeVector[e];
            const CVector2& s = edgeStart[e];
            // Edges run clockwise, so of the two meeting at a corner one starts there and the
            // other ends there. The second is negated so that both point away from the corner
            // before they are compared with dir.
            if (!(std::fabs(s.x - corner.x) <= 0.01f && std::fabs(s.y - corner.y) <= 0.01f))
                v = {-v.x, -v.y};
            // The squared length is turned in place into one over the length, so a long edge gains
            // nothing over a short one in the dot product.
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
    if (exit == PATH_EDGE_NONE)
        return false;
    lastExit = exit;
    const PathTrapezoid& z = Trapezoid(trapezoid);
    CVector2 point;
    bool moved = false;
    if (exit == PATH_EDGE_TOP || exit == PATH_EDGE_BOTTOM) {
        const float lo = exit == PATH_EDGE_TOP ? z.topLeftX : z.bottomLeftX;
        const float hi = exit == PATH_EDGE_TOP ? z.topRightX : z.bottomRightX;
        // The x is clamped to the edge's ends and the y is taken from the trapezoid instead of
        // computed, so rounding errors in y do not add up from one trapezoid to the next.
        const float x = pos.x + exitT * dir.x;
        point = {std::fmin(std::fmax(x, lo), hi), exit == PATH_EDGE_TOP ? z.topY : z.bottomY};
        moved = point.x != x;
    } else {
        point = {pos.x + exitT * dir.x, pos.y + exitT * dir.y};
        const bool right = exit == PATH_EDGE_RIGHT;
        // A hit above or below the side snaps to the side's corner, which keeps the point on the
        // trapezoid.
        if (point.y > z.topY) {
            point = {right ? z.topRightX : z.topLeftX, z.topY};
            moved = true;
        } else if (point.y < z.bottomY) {
            point = {right ? z.bottomRightX : z.bottomLeftX, z.bottomY};
            moved = true;
        }
    }
    float d;
    // After a snap the ray's length no longer fits the point, so the real distance is charged.
    // Otherwise a slightly negative exitT counts as 0, so that remaining does not grow.
    if (moved) {
        const float dx = point.x - pos.x, dy = point.y - pos.y;
        d = std::sqrt(dx * dx + dy * dy);
    } else {
        d = exitT > 0 ? exitT : 0;
    }
    // With 10 remaining and an edge 4 away, 6 are left for the next trapezoid. If its edge is 9
    // away, the walk stops 6 further on and remaining is set to exactly 0, the value Walk tests
    // for.
    if (remaining >= d) {
        pos = point;
        remaining -= d;
    } else {
        pos = {pos.x + remaining * dir.x, pos.y + remaining * dir.y};
        remaining = 0;
    }
    return true;
}


// Takes the walker's current map and trapezoid along, so it must be called before either changes.
void PathWalker::SetBarrier(const CVector2& from, const CVector2& to, uint32_t edge) {
    barrier.start = from;
    barrier.end = to;
    barrier.vector = {to.x - from.x, to.y - from.y};
    barrier.edge = edge;
    barrier.map = map;
    barrier.trapezoid = trapezoid;
    CVector2 n = barrier.vector;
    MathNormalizeInPlace2(&n);
    // The slide follows the wall the way the walk leans; a head-on hit, with a product of 0, gets
    // side 1.
    barrier.side = n.x * dir.x + n.y * dir.y > 0 ? 0 : 1;
}

// Takes the first trapezoid on the far side that spans the position, switches map and trapezoid to
// it and writes the crossing point. On false nothing has changed, and CrossExit treats the side as
// a wall.
bool PathWalker::EnterPortal(uint32_t t, bool leftSide) {
    const PathPortal* pair = OpenPair(t, leftSide);
    if (!pair)
        return false;
    for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
        const uint32_t u = data->portalRefs[pair->firstRef + i];
        const PathTrapezoid& z = Trapezoid(u);
        // Leaving by the left side enters trapezoids by their right side.
        const CVector2 a = leftSide ? CVector2{z.topRightX, z.topY} : CVector2{z.bottomLeftX, z.bottomY};
        const CVector2 b = leftSide ? CVector2{z.bottomRightX, z.bottomY} : CVector2{z.topLeftX, z.topY};
        const CVector2 ab = {b.x - a.x, b.y - a.y};
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        // Written as a negation so that a NaN length is skipped along with a zero one, before the
        // division below.
        if (!(len2 > 0))
            continue;
        // The position projected onto the side, 0 at a and 1 at b. The tolerance scales with the
        // side: one 100 long accepts points up to 1 past its ends.
        const float f = ((pos.x - a.x) * ab.x + (pos.y - a.y) * ab.y) / len2;
        if (f >= -0.01f && f <= 1.01f) {
            map = pair->map;
            trapezoid = u;
            Output();
            return true;
        }
    }
    return false;
}

// Decides what lies behind the point Advance reached on lastExit, so it must follow an Advance
// that got to the edge.
int PathWalker::CrossExit() {
    const PathTrapezoid z = Trapezoid(trapezoid);
    const float x = pos.x;
    auto enter = [&](uint32_t t) {
        trapezoid = t;
        return 0;
    };
    if (lastExit == PATH_EDGE_TOP || lastExit == PATH_EDGE_BOTTOM) {
        const bool top = lastExit == PATH_EDGE_TOP;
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
            const PathTrapezoid& n = Trapezoid(t);
            SharedPiece(y, left, right, top ? n.bottomY : n.topY, top ? n.bottomLeftX : n.topLeftX,
                        top ? n.bottomRightX : n.topRightX, lo, hi);
        };
        float a0, a1;
        piece(next[0], &a0, &a1);
        // With one neighbour, what it does not share is wall: on an edge from 0 to 100 shared from
        // 20 to 80, x 90 gives the wall from 80 to 100.
        if (next[1] == PATH_NONE) {
            if (x < a0)
                return wall(left, a0);
            if (x > a1)
                return wall(a1, right);
            return enter(next[0]);
        }
        // The two neighbours are expected left to right. With shared pieces 0 to 40 and 60 to 100,
        // x 50 falls between them and the wall is 40 to 60.
        float b0, b1;
        piece(next[1], &b0, &b1);
        if (x < a0)
            return wall(left, a0);
        if (x > b1)
            return wall(b1, right);
        // Where both pieces end exactly at x the walk's direction decides; the next test alone
        // would send a rightward walk into the left neighbour.
        if (x == a1 && x == b0)
            return enter(dir.x > 0 ? next[1] : next[0]);
        if (x <= a1)
            return enter(next[0]);
        if (x >= b0)
            return enter(next[1]);
        return wall(a1, b0);
    }
    const bool leftSide = lastExit == PATH_EDGE_LEFT;
    if (EnterPortal(trapezoid, leftSide))
        return 0;
    if (leftSide)
        SetBarrier({z.bottomLeftX, z.bottomY}, {z.topLeftX, z.topY}, PATH_EDGE_LEFT);
    else
        SetBarrier({z.topRightX, z.topY}, {z.bottomRightX, z.bottomY}, PATH_EDGE_RIGHT);
    return 1;
}

bool PathWalker::Walk() {
    if (trapezoid == PATH_NONE) {
        LogData();
        return false;
    }
    // A walk that goes on after a slide has no entry edge, so an exit left from the walk before
    // must not hide one.
    lastExit = PATH_EDGE_NONE;
    for (uint32_t entered = 0;;) {
        if (!Advance())
            return false;
        // Length used up exactly on an edge ends here too: no wall is recorded and no neighbour is
        // entered.
        if (remaining == 0) {
            // A walk may end off its trapezoid by the edge tolerances, but
            // not far outside the map.
            const MapRecord* record = MapGetCurrent();
            const CRect r = record ? record->params.rect : CRect{};
            // Without a current map record the end is written unchecked. An end outside the
            // widened rectangle is left out of the array, yet the walk still succeeds.
            if (!record ||
                (r.x0 - 1024 <= pos.x && pos.x < r.x1 + 1024 && r.y0 - 1024 <= pos.y && pos.y < r.y1 + 1024))
                Output();
            return true;
        }
        // The barrier stays set and remaining is above 0, which PathDirRun takes as the sign that
        // there is a wall to slide along.
        if (CrossExit()) {
            Output();
            return true;
        }
        // 500 crossings pass; the 501st fails the walk.
        if (++entered > PATH_WALK_MAX_STEPS) {
            LogBound(PATH_WALK_MAX_STEPS);
            return false;
        }
        // Needed after a crossing, since the cached edges still belong to the trapezoid just left.
        SetEdges();
    }
}

// Returns the number of points written, or 0 on failure, even if the array already holds some. The
// walk itself writes portal crossings, wall hits and the end, but no separate point for the start.
uint32_t PathDirRun(PathState* path, const PathPoint& start, const CVector2& direction, float length,
                    bool singleWalk, uint32_t maxCount, PathPoint* pathArray) {
    PathWalker w;
    w.path = path;
    w.data = path->staticData;
    w.start = start;
    // The walk never runs exactly along an axis.
    w.dir = direction;
    // The small component becomes 0.001 whatever its sign: (-1, -0.0005) turns into (-0.99999899,
    // 0.001). A zero direction takes the first branch and walks along x.
    if (std::fabs(w.dir.y) < 0.001f)
        w.dir = {std::copysign(0.99999899f, w.dir.x), 0.001f};
    else if (std::fabs(w.dir.x) < 0.001f)
        w.dir = {0.001f, std::copysign(0.99999899f, w.dir.y)};
    PathPoint located;
    if (!PathLocatePoint(path, start, &located) || located.trapezoid == PATH_NONE)
        return 0;
    w.pos = {located.x, located.y};
    w.map = located.map;
    w.trapezoid = located.trapezoid;
    w.remaining = length;
    w.begin = w.cursor = pathArray;
    w.limit = pathArray + maxCount;
    w.SetEdges();
    if (!w.Walk())
        return 0;
    if (!singleWalk) {
        uint32_t cycleStart = PATH_NONE;
        for (uint32_t cycles = 0; w.remaining != 0; ++cycles) {
            // Back in the trapezoid the last slide began in: the walk
            // would go round the same walls again.
            if (w.trapezoid == cycleStart)
                break;
            cycleStart = w.trapezoid;
            // Slide starts from the barrier the last Walk set. If it leaves length over, the wall
            // turned away and another Walk carries on from there.
            if (!w.Slide())
                return 0;
            if (w.remaining == 0)
                break;
            if (cycles + 1 > PATH_WALK_MAX_STEPS) {
                w.LogBound(PATH_WALK_MAX_STEPS);
                return 0;
            }
            if (!w.Walk())
                return 0;
        }
    }
    return uint32_t(w.cursor - w.begin);
}

void PathDir(PathState* path, const PathPoint& start, const CVector2& direction, float length, uint32_t singleWalk,
             uint32_t maxCount, uint32_t* pathCount, PathPoint* pathArray) {
    ASSERT(path);
    ASSERT_MSG(pathCount, "pathCount");
    ASSERT_MSG(pathArray, "pathArray");
    *pathCount = PathDirRun(path, start, direction, length, singleWalk != 0, maxCount, pathArray);
}
