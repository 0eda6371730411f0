// The slide of the direction walk: along the walls (the boundary of the
// walkable ground) from where the walk met one, corner by corner, until the
// length runs out, a wall turns back against the direction, or the wall
// turns away and the walk goes on.
#include "core/error/error.h"
#include "engine/map/path/pathwalker.h"

#include <cmath>

namespace {

// The edge that follows an edge when the walk moves into a neighbour, by
// the side the barrier is followed from.
constexpr uint32_t TURN[2][PATH_EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};
constexpr float CORNER_TOLERANCE = 0.01f;

// Compares each axis on its own, so the accepted area is a square reaching 0.01 to each side of
// the corner, not a circle.
bool NearCorner(const CVector2& p, float x, float y) {
    return std::fabs(p.x - x) <= CORNER_TOLERANCE && std::fabs(p.y - y) <= CORNER_TOLERANCE;
}

// A top of zero width with nothing above is the tip of a triangle. There is no edge to follow
// there, and NextBarrier goes straight to the opposite side.
bool HasTop(const PathTrapezoid& t) { return t.above[0] != PATH_NONE || t.topRightX != t.topLeftX; }
bool HasBottom(const PathTrapezoid& t) { return t.below[0] != PATH_NONE || t.bottomRightX != t.bottomLeftX; }

}  // namespace

// Returns true once b is a wall, with its ends filled in, and false after turning to another edge
// or trapezoid, when it must be called again. Only b changes, never the walker. Walls run
// clockwise whichever side is followed: top left to right, right side down, bottom right to left,
// left side up.
bool PathWalker::HandleEdge(PathBarrier* b) const {
    const PathTrapezoid& z = Trapezoid(b->trapezoid);
    const float x = pos.x, y = pos.y;
    const uint32_t s = b->side;
    auto wall = [&](const CVector2& from, const CVector2& to) {
        b->start = from;
        b->end = to;
        return true;
    };
    auto move = [&](uint32_t t, uint32_t edge) {
        b->trapezoid = t;
        b->edge = TURN[s][edge];
        return false;
    };
    switch (b->edge) {
    case PATH_EDGE_TOP: {
        const float ty = z.topY;
        if (z.above[0] == PATH_NONE)
            return wall({z.topLeftX, ty}, {z.topRightX, ty});
        const bool two = z.above[1] != PATH_NONE;
        float a0, a1, b0 = 0, b1 = 0;
        const PathTrapezoid& a = Trapezoid(z.above[0]);
        // a0 to a1 is the stretch of the top open to the first neighbour, b0 to b1 the stretch
        // open to the second, further right. What lies outside them is wall.
        SharedPiece(ty, z.topLeftX, z.topRightX, a.bottomY, a.bottomLeftX, a.bottomRightX, &a0, &a1);
        if (two) {
            const PathTrapezoid& n = Trapezoid(z.above[1]);
            SharedPiece(ty, z.topLeftX, z.topRightX, n.bottomY, n.bottomLeftX, n.bottomRightX, &b0, &b1);
        }
        const float last = two ? b1 : a1;
        // At exactly the opening's left end the side decides. With a top from 0 to 100, open from
        // 30, and x = 30, side 1 gets the wall from 0 to 30 while side 0 goes up through the
        // opening.
        if (a0 > x || (a0 == x && s == 1 && z.topLeftX < a0))
            return wall({z.topLeftX, ty}, {a0, ty});
        if (last < x || (x == last && s == 0 && last < z.topRightX))
            return wall({last, ty}, {z.topRightX, ty});
        // Where two openings meet at one x, side 1 takes the first here and side 0 falls through
        // to the second, so no wall of zero width arises between them.
        if (!two || x < a1 || (x == a1 && s == 1))
            return move(z.above[0], PATH_EDGE_TOP);
        if (x <= b0 && (x < b0 || s == 1))
            return wall({a1, ty}, {b0, ty});
        return move(z.above[1], PATH_EDGE_TOP);
    }
    case PATH_EDGE_BOTTOM: {
        // Bottom barriers run right to left.
        const float by = z.bottomY;
        if (z.below[0] == PATH_NONE)
            return wall({z.bottomRightX, by}, {z.bottomLeftX, by});
        const bool two = z.below[1] != PATH_NONE;
        float a0, a1, b0 = 0, b1 = 0;
        const PathTrapezoid& a = Trapezoid(z.below[0]);
        SharedPiece(by, z.bottomLeftX, z.bottomRightX, a.topY, a.topLeftX, a.topRightX, &a0, &a1);
        if (two) {
            const PathTrapezoid& n = Trapezoid(z.below[1]);
            SharedPiece(by, z.bottomLeftX, z.bottomRightX, n.topY, n.topLeftX, n.topRightX, &b0, &b1);
        }
        const float last = two ? b1 : a1;
        // The side tests are the reverse of those for the top, because side 0 runs leftwards along
        // a bottom.
        if (a0 > x || (a0 == x && s == 0 && z.bottomLeftX < a0))
            return wall({a0, by}, {z.bottomLeftX, by});
        if (last < x || (x == last && s == 1 && last < z.bottomRightX))
            return wall({z.bottomRightX, by}, {last, by});
        if (!two || x < a1 || (x == a1 && s == 0))
            return move(z.below[0], PATH_EDGE_BOTTOM);
        if (x <= b0 && (x < b0 || s == 0))
            return wall({b0, by}, {a1, by});
        return move(z.below[1], PATH_EDGE_BOTTOM);
    }
    case PATH_EDGE_LEFT:
    case PATH_EDGE_RIGHT: {
        const bool left = b->edge == PATH_EDGE_LEFT;
        const CVector2 top = {left ? z.topLeftX : z.topRightX, z.topY};
        const CVector2 bottom = {left ? z.bottomLeftX : z.bottomRightX, z.bottomY};
        // After a move into a wider neighbour the position can lie in the middle of its edge, far
        // from this side. The side is then not the wall being followed, and the next edge by TURN
        // is tried.
        if (!NearCorner(pos, top.x, top.y) && !NearCorner(pos, bottom.x, bottom.y)) {
            b->edge = TURN[s][b->edge];
            return false;
        }
        if (const PathPortal* pair = OpenPair(b->trapezoid, left)) {
            // The first trapezoid of the pair's run (top to bottom) that
            // reaches below the corner; one that ends level with it only
            // when following the wall up along this side.
            const uint32_t levelAtOnce = left ? 1 : 0;
            uint32_t found = PATH_NONE, level = PATH_NONE;
            for (uint32_t i = 0; i < pair->trapezoidCount && found == PATH_NONE; ++i) {
                const uint32_t t = data->portalRefs[pair->firstRef + i];
                const float ty = Trapezoid(t).bottomY;
                // With y = 100 and bottoms at 150, 100 and 40, the first is passed over. The
                // second is taken at once or only remembered, depending on the side, and in the
                // latter case the third wins.
                if (ty < y || (ty == y && s == levelAtOnce))
                    found = t;
                else if (ty == y)
                    level = t;
            }
            // Nothing in the run reaches below the corner, so the one level with it will do.
            // Without that either, the side counts as a wall.
            if (found == PATH_NONE)
                found = level;
            if (found != PATH_NONE) {
                b->trapezoid = found;
                b->map = pair->map;
                return false;
            }
        }
        return left ? wall(bottom, top) : wall(top, bottom);
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable '*edge'");
        return true;
    }
}

// Steps round the trapezoid from the current barrier, clockwise for side 0 and the other way for
// side 1, then lets HandleEdge run until it reports a wall. It works on a copy, so on failure
// neither the walker's barrier nor *next has changed.
bool PathWalker::NextBarrier(PathBarrier* next) const {
    PathBarrier b = barrier;
    const PathTrapezoid& z = Trapezoid(b.trapezoid);
    const uint32_t s = b.side;
    ASSERT_MSG(b.edge != PATH_EDGE_NONE, "edge != EDGE_NONE");
    switch (b.edge) {
    case PATH_EDGE_TOP:
        b.edge = s == 0 ? PATH_EDGE_RIGHT : PATH_EDGE_LEFT;
        break;
    case PATH_EDGE_RIGHT:
        b.edge = s == 0 ? (HasBottom(z) ? PATH_EDGE_BOTTOM : PATH_EDGE_LEFT) : (HasTop(z) ? PATH_EDGE_TOP : PATH_EDGE_LEFT);
        break;
    case PATH_EDGE_BOTTOM:
        b.edge = s == 0 ? PATH_EDGE_LEFT : PATH_EDGE_RIGHT;
        break;
    case PATH_EDGE_LEFT:
        b.edge = s == 0 ? (HasTop(z) ? PATH_EDGE_TOP : PATH_EDGE_RIGHT) : (HasBottom(z) ? PATH_EDGE_BOTTOM : PATH_EDGE_RIGHT);
        break;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'nextBarrier->edge'");
    }
    // Neighbour links could send HandleEdge round without ever meeting a wall, so the number of
    // calls is bounded.
    for (uint32_t calls = 0;; ++calls) {
        if (calls > PATH_WALK_MAX_HANDLER_CALLS) {
            LogBound(PATH_WALK_MAX_HANDLER_CALLS);
            return false;
        }
        if (HandleEdge(&b))
            break;
    }
    b.vector = {b.end.x - b.start.x, b.end.y - b.start.y};
    *next = b;
    return true;
}

// Expects the position to be on the current barrier. False means a bound was hit. After true,
// remaining tells the outcome: zero when the walk is over, above zero when it left the wall and
// can go on.
bool PathWalker::Slide() {
    for (uint32_t switches = 0;;) {
        // Along the barrier towards the end it is followed to.
        const CVector2 target = barrier.side == 0 ? barrier.end : barrier.start;
        if (barrier.edge == PATH_EDGE_LEFT || barrier.edge == PATH_EDGE_RIGHT) {
            const float dx = target.x - pos.x, dy = target.y - pos.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Taking the equal case here also keeps a zero d out of the division below. The corner
            // is copied, not computed, because HandleEdge compares coordinates exactly. From (0,
            // 0) towards (30, 40) with 25 left, the other branch stops at (15, 20).
            if (remaining >= d) {
                pos = target;
                remaining -= d;
            } else {
                pos = {pos.x + remaining * dx / d, pos.y + remaining * dy / d};
                remaining = 0;
            }
        } else {
            // Tops and bottoms are level, so only x changes.
            const float dx = target.x - pos.x;
            if (remaining >= std::fabs(dx)) {
                pos.x = target.x;
                remaining -= std::fabs(dx);
            } else {
                pos.x += std::copysign(remaining, dx);
                remaining = 0;
            }
        }
        if (remaining == 0) {
            Output();
            return true;
        }
        PathBarrier next;
        // A wall whose ends coincide has no direction to judge. It becomes the current barrier, so
        // that the next call steps on from it.
        for (uint32_t zero = 0;;) {
            if (!NextBarrier(&next))
                return false;
            if (next.start.x != next.end.x || next.start.y != next.end.y)
                break;
            if (next.trapezoid == PATH_NONE) {
                Output();
                remaining = 0;
                return true;
            }
            if (++zero > PATH_WALK_MAX_STEPS) {
                LogBound(PATH_WALK_MAX_STEPS);
                return false;
            }
            barrier = next;
        }
        enum { KEEP, LEAVE, STOP } what = KEEP;
        // A wall shorter than 0.01 gives no dependable direction, so it is simply followed.
        const float n2 = next.vector.x * next.vector.x + next.vector.y * next.vector.y;
        if (n2 >= 0.0001f) {
            const float length = std::sqrt(n2);
            const CVector2 n = {next.vector.x / length, next.vector.y / length};
            const float along = n.x * dir.x + n.y * dir.y;
            // Since walls run clockwise, a negative cross product means the ground side, whichever
            // way the wall is followed. On a top wall n = (1, 0), a direction of (0.6, -0.8) gives
            // -0.8 and leaves.
            if (n.x * dir.y - n.y * dir.x < 0)
                what = LEAVE;   // the direction points away from the wall
            else if ((barrier.side ? -along : along) < 0)
                what = STOP;    // the wall turns back against the direction
            else if (next.map != barrier.map)
                what = LEAVE;
        }
        if (what == KEEP) {
            // Only a bend gives a point: (10, 0) followed by (5, 0) has cross product 0 and adds
            // none.
            if (next.vector.x * barrier.vector.y - next.vector.y * barrier.vector.x != 0) {
                map = next.map;
                trapezoid = next.trapezoid;
                Output();
            }
            barrier = next;
            if (++switches > PATH_WALK_MAX_STEPS) {
                LogBound(PATH_WALK_MAX_STEPS);
                return false;
            }
            continue;
        }
        map = next.map;
        trapezoid = next.trapezoid;
        Output();
        if (what == STOP) {
            remaining = 0;
            return true;
        }
        SetEdges();
        return true;
    }
}
