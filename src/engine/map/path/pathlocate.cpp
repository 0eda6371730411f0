// Point location: which trapezoid holds a point, by a depth-first walk of
// the map's point-location graph, and the nearest one within the buffer
// distance when none does.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/record/maprecord.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Pops of one walk; also what ends a graph that loops.
constexpr uint32_t LOCATE_MAX_POPS = 49999;
// Squared once here, so the distances of PathTrapezoidDistSq compare with it without a square
// root.
constexpr float BUFFER_SQ = PATH_BUFFER_DISTANCE * PATH_BUFFER_DISTANCE;
constexpr float INF = std::numeric_limits<float>::infinity();

// One bit for each message that may be logged once, set by its first report. It is atomic, so of
// two threads reporting together only one sees the bit clear.
std::atomic<uint32_t> s_logged{0};

// Projects p onto the line through a and b and holds the result between the ends. A segment of no
// length, as the top of a triangle, is measured as a point, since its squared length has no
// reciprocal. With a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3, so b is nearest and the
// result is 9 + 16 = 25.
float DistSqToSegment(const CVector2& p, const CVector2& a, const CVector2& b) {
    const CVector2 ab = {b.x - a.x, b.y - a.y};
    if (ab.x == 0 && ab.y == 0) {
        const float dx = p.x - a.x, dy = p.y - a.y;
        return dx * dx + dy * dy;
    }
    float inv = ab.x * ab.x + ab.y * ab.y;
    MathFastRecip(&inv);
    const float t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) * inv;
    CVector2 n;
    if (t < 0)
        n = a;
    else if (t > 1)
        n = b;
    else
        n = {a.x + t * ab.x, a.y + t * ab.y};
    const float dx = p.x - n.x, dy = p.y - n.y;
    return dx * dx + dy * dy;
}

// The coordinates are printed as their float bits, which shows the exact value that failed: 50
// appears as 0x42480000.
void LogBound(uint32_t which, const char* text, const PathPoint& p) {
    if (!PathLogOnce(which))
        return;
    LogMsg(LOG_SEVERITY_WARNING, "%s: map=%u (0x%x,0x%x,%u)", text, PathLogMapId(), PathFloatBits(p.x),
           PathFloatBits(p.y), p.map);
}

// The nearest point to p on the segment a -> b, its y kept within the
// segment's y range.
CVector2 NearestOnSide(const CVector2& p, const CVector2& a, const CVector2& b) {
    const CVector2 ab = {b.x - a.x, b.y - a.y};
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // A side of no length has no direction to project on, so t = 0 picks a.
    float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    CVector2 n = {a.x + t * ab.x, a.y + t * ab.y};
    // Rounding in a.y + t * ab.y can step just past an end; this brings it back into the
    // trapezoid's height.
    n.y = std::clamp(n.y, std::min(a.y, b.y), std::max(a.y, b.y));
    return n;
}

}  // namespace

uint32_t PathLogMapId() {
    const MapRecord* map = MapGetCurrent();
    return map ? map->id : 0;
}

// True for the first call with this value since start or reset. fetch_or returns the bits as they
// were before, so testing and setting are one step.
bool PathLogOnce(uint32_t which) {
    ASSERT(which < PATH_LOG_COUNT);
    const uint32_t bit = 1u << which;
    return !(s_logged.fetch_or(bit) & bit);
}

void PathResetLogOnce() { s_logged = 0; }

// The top and bottom edges count as outside and the slanted sides as inside, so a trapezoid of no
// height holds nothing. A y that is not a number fails the first test, because the comparison is
// written negated.
bool PathPointInTrapezoid(const CVector2& p, const PathTrapezoid& t) {
    if (!(t.bottomY < p.y && p.y < t.topY))
        return false;
    // Negative here, since the top is above the bottom. The side tests are multiplied through by
    // it, which avoids dividing by the height. For a square from (0, 0) to (100, 100) and p = (30,
    // 50), h is -100 and dy is -50: the left test gives 3000 and the right -7000, so p is inside.
    const float h = t.bottomY - t.topY;
    const float dy = p.y - t.topY;
    return dy * (t.bottomLeftX - t.topLeftX) - h * (p.x - t.topLeftX) >= 0 &&
           dy * (t.bottomRightX - t.topRightX) - h * (p.x - t.topRightX) <= 0;
}

float PathTrapezoidDistSq(const CVector2& p, const PathTrapezoid& t) {
    if (PathPointInTrapezoid(p, t))
        return 0;
    const CVector2 tl = {t.topLeftX, t.topY}, tr = {t.topRightX, t.topY};
    const CVector2 br = {t.bottomRightX, t.bottomY}, bl = {t.bottomLeftX, t.bottomY};
    float best = DistSqToSegment(p, tl, tr);
    best = std::min(best, DistSqToSegment(p, tr, br));
    best = std::min(best, DistSqToSegment(p, br, bl));
    best = std::min(best, DistSqToSegment(p, bl, tl));
    return best;
}

// Walks down from the map's root and returns the first trapezoid it reaches, or PATH_NONE. A point
// clearly on one side of a node pushes one child; a tie pushes both, and the one pushed last is
// tried first. The stack belongs to the PathState, so two walks on one state must not overlap.
uint32_t PathFindTrapezoid(PathState* path, const PathPoint& point) {
    const PathStaticData* data = path->staticData;
    if (point.map >= data->map.Count())
        return PATH_NONE;
    const uint32_t root = data->map[point.map].root;
    if (root == PATH_NONE)
        return PATH_NONE;
    const PathQueryNode* nodes = data->nodes.Ptr();
    TArray<uint32_t>& stack = path->stack;
    stack.SetCount(0);
    stack.Add(root);
    const float px = point.x, py = point.y;
    for (uint32_t pops = 0; stack.Count(); ++pops) {
        if (pops == LOCATE_MAX_POPS) {
            stack.SetCount(0);
            LogBound(PATH_LOG_FIND_TRAPEZOID, "Path: FindTrapezoid loop count exceeded", point);
            return PATH_NONE;
        }
        const uint32_t index = stack.Top();
        stack.SetCount(stack.Count() - 1);
        if (index == PATH_NONE)
            continue;
        const PathQueryNode& node = nodes[index];
        if (node.type == PATH_SINK_NODE) {
            // A region outside the map, reached by one side of a tie, leaves
            // the other side to try.
            if (node.child[0] == PATH_NONE && stack.Count())
                continue;
            // The rest of the stack holds only the untried sides of ties, so it is dropped. The
            // result is PATH_NONE if this last sink has no trapezoid.
            stack.SetCount(0);
            return node.child[0];
        }
        if (node.type == PATH_Y_NODE) {
            // Child 0 is the side above the vertex's height, child 1 the side below.
            const float d = py - node.y;
            if (d > 0) {
                stack.Add(node.child[0]);
            } else if (d < 0) {
                stack.Add(node.child[1]);
            } else if (px > node.x) {
                // On the line through the vertex, right of it: above first.
                // Between two vertices of one height that order leads into
                // the sliver of no height between them, which the map has
                // not kept: then the trapezoid below holds the point.
                stack.Add(node.child[1]);
                stack.Add(node.child[0]);
            } else if (px < node.x) {
                stack.Add(node.child[0]);
                stack.Add(node.child[1]);
            } else {
                stack.Add(node.child[1]);
                stack.Add(node.child[0]);
            }
        } else {
            // The cross product of the node's direction with the offset to the point: positive to
            // the left of the direction. For a direction of (0, 1) at x = 200, a point at x = 150
            // gives 50 and goes to child 1.
            const float c = (py - node.y) * node.dx - (px - node.x) * node.dy;
            if (c > 0) {
                stack.Add(node.child[1]);
            } else if (c < 0) {
                stack.Add(node.child[0]);
            } else {
                stack.Add(node.child[0]);
                stack.Add(node.child[1]);
            }
        }
    }
    return PATH_NONE;
}

// The same graph walked with every split widened by the buffer distance: a point that close to a
// dividing line follows both sides. Many paths can then lead to one node, so nodeCache keeps the
// visited ones. It must be empty on entry, and each return after the walk starts clears it.
uint32_t PathFindBufferTrapezoid(PathState* path, const PathPoint& point) {
    const PathStaticData* data = path->staticData;
    if (point.map >= data->map.Count())
        return PATH_NONE;
    const uint32_t root = data->map[point.map].root;
    if (root == PATH_NONE)
        return PATH_NONE;
    // Ids left from an earlier walk would make this one skip nodes it has not seen.
    ASSERT(!path->nodeCache.Count());
    const PathQueryNode* nodes = data->nodes.Ptr();
    const PathTrapezoid* trapezoids = data->trapezoids.Ptr();
    TArray<uint32_t>& stack = path->stack;
    CIdCache& cache = path->nodeCache;
    stack.SetCount(0);
    stack.Add(root);
    const CVector2 p = {point.x, point.y};
    float best = INF;
    uint32_t bestTrapezoid = PATH_NONE;
    for (uint32_t pops = 0; stack.Count(); ++pops) {
        if (pops == LOCATE_MAX_POPS) {
            stack.SetCount(0);
            cache.Clear();
            LogBound(PATH_LOG_FIND_BUFFER, "Path: FindBufferTrapezoid loop count exceeded", point);
            return PATH_NONE;
        }
        const uint32_t index = stack.Top();
        stack.SetCount(stack.Count() - 1);
        if (index == PATH_NONE)
            continue;
        // Node ids are index + 1: the cache keeps no 0. It grows as it
        // fills (AddMany), since one walk may visit more than it was sized for.
        const uint32_t id = index + 1;
        if (cache.Contains(id))
            continue;
        cache.AddMany(1, &id);
        const PathQueryNode& node = nodes[index];
        if (node.type == PATH_Y_NODE) {
            const float d = p.y - node.y;
            if (d > PATH_BUFFER_DISTANCE) {
                stack.Add(node.child[0]);
            } else {
                stack.Add(node.child[1]);
                if (d >= -PATH_BUFFER_DISTANCE)
                    stack.Add(node.child[0]);
            }
        } else if (node.type == PATH_X_NODE) {
            // The reciprocal of the direction's length turns the cross product into a signed
            // distance in map units. For a direction of (3, 4) it is 1/5, so a cross product of
            // 100 means 20 units.
            float inv = node.dx * node.dx + node.dy * node.dy;
            MathFastRecipSqrt(&inv);
            const float e = ((p.y - node.y) * node.dx - (p.x - node.x) * node.dy) * inv;
            if (e > PATH_BUFFER_DISTANCE) {
                stack.Add(node.child[1]);
            } else {
                stack.Add(node.child[0]);
                if (e >= -PATH_BUFFER_DISTANCE)
                    stack.Add(node.child[1]);
            }
        } else {
            const uint32_t t = node.child[0];
            const float d2 = PathTrapezoidDistSq(p, trapezoids[t]);
            // Nothing can be nearer than zero, so the walk ends early.
            if (d2 == 0) {
                stack.SetCount(0);
                cache.Clear();
                return t;
            }
            // Both comparisons are strict: a trapezoid exactly at the buffer distance is refused,
            // and of two equally near the first visited stays.
            if (d2 < best && d2 < BUFFER_SQ) {
                best = d2;
                bestTrapezoid = t;
            }
        }
    }
    cache.Clear();
    return bestTrapezoid;
}

// Tries the exact walk first and the buffered one only when that fails. A point that is held keeps
// its coordinates, one within the buffer is moved, and one beyond it returns false with its
// coordinates unchanged and PATH_NO_TRAPEZOID.
bool PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* out) {
    ASSERT(path && out);
    // The copy lets a caller pass the same object as point and out.
    const PathPoint in = point;
    *out = in;
    uint32_t t = PathFindTrapezoid(path, in);
    if (t != PATH_NONE) {
        out->trapezoid = t;
        return true;
    }
    t = PathFindBufferTrapezoid(path, in);
    if (t == PATH_NONE) {
        out->trapezoid = PATH_NO_TRAPEZOID;
        return false;
    }
    // Onto the nearest point of the trapezoid's boundary: the horizontal
    // edges first, then the sides between corners taken 0.01 in from the
    // ends of edges long enough for it, so that the point lands inside.
    const PathTrapezoid& z = path->staticData->trapezoids[t];
    const CVector2 p = {in.x, in.y};
    float best = INF;
    CVector2 moved = p;
    // Keeps the first of equal candidates. For a square from (0, 0) to (100, 100) and p = (130,
    // 50), the top offers (100, 100) at 3400, the bottom ties with it, and the right side wins
    // with (99.99, 50) at about 900.6.
    auto consider = [&](const CVector2& c) {
        const float dx = c.x - p.x, dy = c.y - p.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            moved = c;
        }
    };
    CVector2 tl = {z.topLeftX, z.topY}, tr = {z.topRightX, z.topY};
    CVector2 bl = {z.bottomLeftX, z.bottomY}, br = {z.bottomRightX, z.bottomY};
    // std::clamp needs its lower limit not above its upper, so an edge without width gives its
    // left corner instead.
    consider({tr.x > tl.x ? std::clamp(p.x, tl.x, tr.x) : tl.x, tl.y});
    consider({br.x > bl.x ? std::clamp(p.x, bl.x, br.x) : bl.x, bl.y});
    // Done after the horizontal candidates, which use the full edges. An edge from 10 to 12
    // becomes 10.01 to 11.99; one shorter than 0.02 is left alone, as its corners would cross.
    if (tr.x - tl.x >= 0.02f) {
        tl.x += 0.01f;
        tr.x -= 0.01f;
    }
    if (br.x - bl.x >= 0.02f) {
        bl.x += 0.01f;
        br.x -= 0.01f;
    }
    consider(NearestOnSide(p, tr, br));
    consider(NearestOnSide(p, tl, bl));
    out->x = moved.x;
    out->y = moved.y;
    out->trapezoid = t;
    return true;
}
