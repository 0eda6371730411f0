// The path-map build: for each map index a trapezoidal decomposition swept
// along y, made by inserting the map's segments one at a time (each split
// first by the segment BSP so that none crosses another), with the
// point-location graph that records every split. Then the clean-up (no
// zero-height trapezoids, nothing no seed reaches), the portals filed along
// their trapezoids, and the ten sub-records the import reads back.
//
// Records refer to each other by index into the builder's arrays, which
// only grow during a map's build, so no split ever loses a record and no
// reference moves. The input comes from downloaded maps (collision lines,
// prop outlines, seeds): whatever breaks the build's invariants fails the
// map with its log line, never an assertion.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"

#include "base/rtl/log/log.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// Marks an absent index in the builder's arrays; the writer turns it into PATH_NONE.
constexpr uint32_t NONE = 0xFFFFFFFF;
// The tolerance for heights and edge widths, equal to the step of the vertex grid.
constexpr double NEAR = 0.01;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double SEED_LIMIT = 131071.0;
constexpr uint32_t PORTAL_MAX_TRAPEZOIDS = 1024;
constexpr uint32_t BUILD_GROWTH = 131072;
// The side of a portal on which its trapezoids lie. A trapezoid whose left side is the portal lies
// to the right of it and is filed under SIDE_RIGHT.
enum : uint32_t { SIDE_LEFT = 0, SIDE_RIGHT = 1 };
enum : uint8_t { NODE_REACHED = 1, NODE_UNREACHED = 2 };

// Two equal infinities are not near each other, because their difference is NaN. The open edges of
// the outermost trapezoids therefore fall through to the plain comparisons.
bool Near(double a, double b) { return std::fabs(a - b) <= NEAR; }

// A piece of an input segment between two neighbouring split points, with the same order of ends.
// portal indexes the map's portals, -1 for a wall.
struct Sub {
    PathBuildPoint upper, lower, vector;
    int16_t portal;
};

// A region between the horizontal lines through top and bottom and between two subsegments; the
// defaults describe the whole plane. top and bottom are points rather than heights, because x
// orders points that lie on one line. Each neighbour list holds at most two entries, with a single
// one in slot 0 and the left one of two in slot 0.
struct Trap {
    uint32_t above[2] = {NONE, NONE};
    uint32_t below[2] = {NONE, NONE};
    uint16_t portalLeft = PATH_NO_PORTAL, portalRight = PATH_NO_PORTAL;
    uint32_t left = NONE, right = NONE;   // subsegments
    bool dropLeft = false, dropRight = false;   // a portal side that no partner faces
    double topLeftX = -INF, topRightX = INF;
    PathBuildPoint top{INF, INF};
    double bottomLeftX = -INF, bottomRightX = INF;
    PathBuildPoint bottom{-INF, -INF};
    // The graph node that names this trapezoid. Each trapezoid gets its own, and that node is
    // rewritten in place when the trapezoid is split.
    uint32_t sink = NONE;
    bool alive = true;
    bool reached = false;
    uint32_t id = NONE;
};

// X nodes send a point left (child 0) or right (child 1) of a subsegment, Y nodes above (child 0)
// or below (child 1) a vertex, and sinks name a trapezoid. Nodes can have several parents, so this
// is a graph and not a tree. id stays NONE until the writer numbers the node.
struct Node {
    uint8_t type;
    uint8_t flags = 0;
    uint32_t id = NONE;
    uint32_t sub = NONE;         // X nodes
    PathBuildPoint vertex{};     // Y nodes
    uint32_t child[2] = {NONE, NONE};
    uint32_t trap = NONE;        // sink nodes
    bool alive = true;
};

struct VertexKey {
    uint64_t x, y;
    bool operator==(const VertexKey& o) const { return x == o.x && y == o.y; }
};
struct VertexKeyHash {
    size_t operator()(const VertexKey& k) const { return size_t(k.x * 0x9E3779B97F4A7C15ull ^ (k.y + (k.x << 7))); }
};

// traps collects the candidates first; filing moves them into one run of the builder's
// portalTraps, given by first and count.
struct PortalSide {
    std::vector<uint32_t> traps;
    uint32_t count = 0, first = 0;
};
struct PortalEntry {
    uint16_t target, link;
    uint8_t flags;
    PortalSide side[2];
};

// The stretch of a portal that its own map's trapezoids really line. The table outlives a single
// map, so that a later map can trim its side of the same portal; the key is the map index in the
// high half and the link in the low half.
struct Extent {
    PathBuildPoint upper, lower;
};
using ExtentTable = std::unordered_map<uint32_t, Extent>;

// Everything one map's build shares. Records are retired with their alive flag and not erased, so
// an index stays valid throughout. portals starts with one entry per input portal in input order,
// which lets a subsegment's portal index it directly; copies for second sides go behind them.
// portalsIn is borrowed from the caller.
struct Builder {
    uint32_t map = 0;
    bool failed = false;
    std::vector<PathBuildSeed> seeds;
    const PathBuildPortal* portalsIn = nullptr;
    uint32_t portalCount = 0;
    std::vector<Sub> subs;
    std::vector<Trap> traps;
    std::vector<Node> nodes;
    uint32_t root = NONE;
    std::vector<PathBuildPoint> vertices;   // snapped, in table order
    std::unordered_map<VertexKey, uint32_t, VertexKeyHash> vertexTable;
    std::vector<PortalEntry> portals;
    std::vector<uint32_t> portalTraps;
};

// Only the first reason is logged. The call does not stop anything by itself, so loops and callers
// have to test failed.
void Fail(Builder* b, const char* why) {
    if (!b->failed)
        LogMsg(2, "Path build of map %u: %s", b->map, why);
    b->failed = true;
}

// ---------------------------------------------------------------------------
// Vertices

double Snap(double v) { return std::trunc(v / 0.01) * 0.01; }

uint32_t AddVertex(Builder* b, const PathBuildPoint& p) {
    // Coordinates are cut towards zero to hundredths, 1.239 to about 1.23, and points that land on
    // the same grid position share an index. Only the vertex table is snapped; trapezoids and
    // subsegments keep their full precision.
    const PathBuildPoint s{Snap(p.x), Snap(p.y)};
    const VertexKey key{std::bit_cast<uint64_t>(s.x), std::bit_cast<uint64_t>(s.y)};
    const auto found = b->vertexTable.find(key);
    if (found != b->vertexTable.end())
        return found->second;
    const uint32_t id = uint32_t(b->vertices.size());
    b->vertices.push_back(s);
    b->vertexTable.emplace(key, id);
    return id;
}

// ---------------------------------------------------------------------------
// Trapezoid geometry

bool SubHorizontal(const Sub& s) { return Near(s.upper.y, s.lower.y); }

double SubX(const Sub& s, double y) {
    // The exact end points come first, so that rounding cannot move a corner off a vertex. In
    // between, (10, 10)-(0, 0) at y = 5 gives 10 + (-5 / -10) * -10 = 5.
    if (y == s.upper.y)
        return s.upper.x;
    if (y == s.lower.y)
        return s.lower.x;
    return s.upper.x + (y - s.upper.y) / s.vector.y * s.vector.x;
}

// c > 0: the point lies right of the segment.
double SubSide(const Sub& s, double x, double y) {
    // For (0, 10)-(0, 0) and the point (3, 5) this is 0 - 3 * -10 = 30, to the right. A horizontal
    // segment has its vector pointing to negative x, so points above it come out negative, as
    // left, and points below it as right.
    return (y - s.upper.y) * s.vector.x - (x - s.upper.x) * s.vector.y;
}

// Derives the four corner x values from the sides. It has to run again whenever top, bottom or a
// side changes, since overlap tests and link order read the stored corners.
void Recompute(const Builder& b, Trap* t) {
    auto sideX = [&](uint32_t sub, double none, bool top) {
        if (sub == NONE)
            return none;
        const Sub& s = b.subs[sub];
        // A nearly horizontal side has no useful x for a given height, so the corner takes the x
        // of the trapezoid's own top or bottom point.
        if (SubHorizontal(s))
            return top ? t->top.x : t->bottom.x;
        return SubX(s, top ? t->top.y : t->bottom.y);
    };
    t->topLeftX = sideX(t->left, -INF, true);
    t->topRightX = sideX(t->right, INF, true);
    t->bottomLeftX = sideX(t->left, -INF, false);
    t->bottomRightX = sideX(t->right, INF, false);
}

uint32_t NewSink(Builder* b, uint32_t trap) {
    Node n;
    n.type = PATH_SINK_NODE;
    n.trap = trap;
    b->nodes.push_back(n);
    return uint32_t(b->nodes.size() - 1);
}

// Creates a trapezoid together with its sink. Its links are empty and its drop flags clear, so the
// caller has to fill them in. The arrays may move while growing: references into traps or nodes
// taken before this call are no longer usable after it.
uint32_t NewTrap(Builder* b, uint32_t left, uint32_t right, const PathBuildPoint& top, const PathBuildPoint& bottom) {
    Trap t;
    t.left = left;
    t.right = right;
    t.top = top;
    t.bottom = bottom;
    Recompute(*b, &t);
    b->traps.push_back(t);
    const uint32_t index = uint32_t(b->traps.size() - 1);
    b->traps[index].sink = NewSink(b, index);
    return index;
}

// The lower trapezoid's top edge and the upper one's bottom edge share more
// than a point.
bool Overlap(const Trap& lo, const Trap& up) {
    // Edges from 0 to 5 and from 5 to 9 give 5 - 5 = 0 and are no neighbours. Without this, the
    // flood from the seeds could slip through a corner where two walls meet.
    const double a0 = std::max(lo.topLeftX, up.bottomLeftX);
    const double a1 = std::min(lo.topRightX, up.bottomRightX);
    return a1 - a0 > NEAR;
}

// Closes the gap as well: code elsewhere takes an empty slot 0 as no neighbour at all.
void RemoveLink(uint32_t* links, uint32_t trap) {
    if (links[1] == trap)
        links[1] = NONE;
    if (links[0] == trap) {
        links[0] = links[1];
        links[1] = NONE;
    }
}

// Adds a link keeping index 0 the left one (by the edge's left x).
void AddLink(Builder* b, uint32_t* links, uint32_t trap, bool aboveList) {
    if (links[0] == trap || links[1] == trap)
        return;
    // The decomposition leaves at most two neighbours on an edge; a third one means that its
    // invariants are broken.
    if (links[1] != NONE) {
        Fail(b, "a trapezoid edge with more than two neighbours");
        return;
    }
    if (links[0] == NONE) {
        links[0] = trap;
        return;
    }
    // Compares the edges that face the shared line: the bottom edges of trapezoids above, the top
    // edges of those below.
    const Trap& x = b->traps[links[0]];
    const Trap& y = b->traps[trap];
    const double xLeft = aboveList ? x.bottomLeftX : x.topLeftX;
    const double yLeft = aboveList ? y.bottomLeftX : y.topLeftX;
    if (yLeft < xLeft) {
        links[1] = links[0];
        links[0] = trap;
    } else {
        links[1] = trap;
    }
}

// Enters the pair on both sides, because every walk and the flood count on the links being mutual.
void Link(Builder* b, uint32_t lo, uint32_t up) {
    AddLink(b, b->traps[lo].above, up, true);
    AddLink(b, b->traps[up].below, lo, false);
}

// Replaces t by an upper and a lower trapezoid split by the horizontal line
// through p; the old sink becomes a Y node on p.
void HSplit(Builder* b, uint32_t t, const PathBuildPoint& p, uint32_t* upperOut, uint32_t* lowerOut) {
    // A copy, because creating the two halves can move the array.
    const Trap old = b->traps[t];
    const uint32_t up = NewTrap(b, old.left, old.right, old.top, p);
    const uint32_t lo = NewTrap(b, old.left, old.right, p, old.bottom);
    Trap& u = b->traps[up];
    Trap& l = b->traps[lo];
    u.dropLeft = l.dropLeft = old.dropLeft;
    u.dropRight = l.dropRight = old.dropRight;
    u.above[0] = old.above[0];
    u.above[1] = old.above[1];
    l.below[0] = old.below[0];
    l.below[1] = old.below[1];
    // The outer neighbours are redirected slot by slot, which keeps their left-to-right order
    // without another comparison.
    for (const uint32_t a : old.above) {
        if (a == NONE)
            continue;
        for (uint32_t& x : b->traps[a].below)
            if (x == t)
                x = up;
    }
    for (const uint32_t d : old.below) {
        if (d == NONE)
            continue;
        for (uint32_t& x : b->traps[d].above)
            if (x == t)
                x = lo;
    }
    // The halves become neighbours only where the cut is wider than the tolerance. At a corner
    // where both sides meet there is no passage between them.
    if (!(u.bottomRightX - u.bottomLeftX <= NEAR)) {
        u.below[0] = lo;
        l.above[0] = up;
    }
    // Changing the node in place means that every parent which led to the old trapezoid now asks
    // on which side of p a point lies.
    Node& n = b->nodes[old.sink];
    n.type = PATH_Y_NODE;
    n.vertex = p;
    n.trap = NONE;
    n.child[0] = b->traps[up].sink;
    n.child[1] = b->traps[lo].sink;
    b->traps[t].alive = false;
    *upperOut = up;
    *lowerOut = lo;
}

// Finds the trapezoid of a point from the root down. On a vertex's own line, points from its x
// onwards count as above; a point exactly on a subsegment goes to the left child. The step limit
// ends the search even in a damaged graph, and NONE is also the answer where the clean-up has
// removed a child.
uint32_t Locate(const Builder& b, double x, double y) {
    uint32_t node = b.root;
    for (size_t steps = 0; node != NONE && steps <= b.nodes.size(); ++steps) {
        const Node& n = b.nodes[node];
        if (n.type == PATH_SINK_NODE)
            return n.trap;
        if (n.type == PATH_Y_NODE)
            node = (y > n.vertex.y || (y == n.vertex.y && x >= n.vertex.x)) ? n.child[0] : n.child[1];
        else
            node = SubSide(b.subs[n.sub], x, y) > 0 ? n.child[1] : n.child[0];
    }
    return NONE;
}

// ---------------------------------------------------------------------------
// The walking tests of one insertion

bool CrossesBottom(const Sub& s, const Trap& t) {
    if (SubHorizontal(s))
        return false;
    // The segment has to reach from above the bottom line to below it and meet that line between
    // the trapezoid's sides. An end within the tolerance of the line is judged by x: right of the
    // bottom vertex counts as above, left of it as below.
    const double c = t.bottom.y;
    if (!Near(s.upper.y, c)) {
        if (s.upper.y < c)
            return false;
    } else if (s.upper.x <= t.bottom.x) {
        return false;
    }
    if (!Near(s.lower.y, c)) {
        if (c < s.lower.y)
            return false;
    } else if (t.bottom.x <= s.lower.x) {
        return false;
    }
    const double x = SubX(s, c);
    return t.bottomLeftX - NEAR <= x && x <= t.bottomRightX + NEAR;
}

bool CrossesTop(const Sub& s, const Trap& t) {
    if (SubHorizontal(s))
        return false;
    // The same test on the top edge. An infinite top fails it at once, since the upper end of a
    // segment is always lower.
    const double c = t.top.y;
    if (!Near(s.lower.y, c)) {
        if (s.upper.y < c)
            return false;
    } else if (t.top.x <= s.lower.x) {
        return false;
    }
    if (!Near(s.upper.y, c)) {
        if (c < s.lower.y)
            return false;
    } else if (s.upper.x <= t.top.x) {
        // The upper end on the top edge's line counts as above it only
        // right of the edge's vertex, as the bottom-edge test has it.
        return false;
    }
    const double x = SubX(s, c);
    return t.topLeftX - NEAR <= x && x <= t.topRightX + NEAR;
}

// Whether the segment's upper end lies in the trapezoid: strictly below its top, at or above its
// bottom, and between the sides or on one of them.
bool ContainsU(const Builder& b, const Sub& s, const Trap& t) {
    const PathBuildPoint& u = s.upper;
    if (!(u.y < t.top.y))
        return false;
    if (Near(u.y, t.bottom.y)) {
        if (!(u.x >= t.bottom.x))
            return false;
    } else if (!(u.y >= t.bottom.y)) {
        return false;
    }
    if (t.left != NONE && SubSide(b.subs[t.left], u.x, u.y) < 0)
        return false;
    if (t.right != NONE && SubSide(b.subs[t.right], u.x, u.y) > 0)
        return false;
    return true;
}

// Gives the next trapezoid along the segment towards its upper end (up) or lower end, or NONE to
// stay. Candidates are neighbours that the segment crosses, or that hold its upper end; with two
// neighbours the shared edge is tested before the far one.
uint32_t StepRule(const Builder& b, const Sub& s, const Trap& o, bool up) {
    const uint32_t* n = up ? o.above : o.below;
    uint32_t pick = NONE;
    auto first = [&](bool (*test)(const Sub&, const Trap&)) {
        for (int k = 0; k < 2 && pick == NONE; ++k)
            if (n[k] != NONE && test(s, b.traps[n[k]]))
                pick = n[k];
    };
    if (n[1] == NONE) {
        if (n[0] != NONE) {
            const Trap& a = b.traps[n[0]];
            if (CrossesTop(s, a) || CrossesBottom(s, a) || ContainsU(b, s, a))
                pick = n[0];
        }
    } else {
        if (up) {
            first(CrossesBottom);
            first(CrossesTop);
        } else {
            first(CrossesTop);
            first(CrossesBottom);
        }
        for (int k = 0; k < 2 && pick == NONE; ++k)
            if (ContainsU(b, s, b.traps[n[k]]))
                pick = n[k];
    }
    // A neighbour is accepted only if it starts before the segment's end. With the upper end at y
    // = 10, a neighbour above whose bottom vertex is that very end is refused, and the walk stops
    // in the trapezoid just below it.
    if (pick == NONE)
        return NONE;
    const Trap& p = b.traps[pick];
    if (up) {
        const PathBuildPoint& u = s.upper;
        if ((Near(p.bottom.y, u.y) && p.bottom.x < u.x) || (!Near(p.bottom.y, u.y) && p.bottom.y < u.y))
            return pick;
    } else {
        const PathBuildPoint& l = s.lower;
        if ((Near(p.top.y, l.y) && p.top.x > l.x) || (!Near(p.top.y, l.y) && p.top.y > l.y))
            return pick;
    }
    return NONE;
}

// Starts from a point inside the segment and steps on until the rule refuses. No correct walk
// visits more trapezoids than exist, so the limit catches links that run in a circle.
uint32_t LocateAndStep(Builder* b, const Sub& s, const PathBuildPoint& p, bool up) {
    uint32_t t = Locate(*b, p.x, p.y);
    if (t == NONE) {
        Fail(b, "a segment end located no trapezoid");
        return NONE;
    }
    for (size_t steps = 0; steps <= b->traps.size(); ++steps) {
        const uint32_t next = StepRule(*b, s, b->traps[t], up);
        if (next == NONE)
            return t;
        t = next;
    }
    Fail(b, "the step towards a segment end did not stop");
    return NONE;
}

// ---------------------------------------------------------------------------
// Insertion

void InsertSub(Builder* b, uint32_t sIndex) {
    const Sub s = b->subs[sIndex];
    const PathBuildPoint& U = s.upper;
    const PathBuildPoint& L = s.lower;

    // The end point itself may be a corner of several trapezoids, which makes locating it
    // ambiguous. A point a tenth of the way in, (9, 9) for (10, 10)-(0, 0), lies on the segment's
    // own course. If the end is no vertex yet, the trapezoid is cut there.
    uint32_t tu = LocateAndStep(b, s, {U.x + 0.1 * s.vector.x, U.y + 0.1 * s.vector.y}, true);
    if (tu == NONE)
        return;
    if (!(b->traps[tu].top == U)) {
        uint32_t up, lo;
        HSplit(b, tu, U, &up, &lo);
    }
    // This search has to follow the first cut: both ends may lie in one trapezoid, which that cut
    // has just retired.
    uint32_t start = LocateAndStep(b, s, {L.x - 0.1 * s.vector.x, L.y - 0.1 * s.vector.y}, false);
    if (start == NONE)
        return;
    if (!(b->traps[start].bottom == L)) {
        uint32_t up, lo;
        HSplit(b, start, L, &up, &lo);
        // The upper half has the lower end as its bottom, so the segment starts there.
        start = up;
    }

    // The trapezoids the subsegment crosses, bottom to top.
    std::vector<uint32_t> walk{start};
    for (;;) {
        const Trap& t = b->traps[walk.back()];
        if (Near(t.top.y, U.y) && t.top.x >= U.x)
            break;
        // Takes the left neighbour if the segment crosses its bottom edge, else the right one, and
        // falls back to the left when there is no right one.
        uint32_t next = t.above[0] != NONE && CrossesBottom(s, b->traps[t.above[0]]) ? t.above[0] : t.above[1];
        if (next == NONE)
            next = t.above[0];
        if (next == NONE || walk.size() > b->traps.size()) {
            Fail(b, "a segment's walk met no trapezoid above");
            return;
        }
        walk.push_back(next);
    }

    // Each crossed trapezoid is cut along the segment. Pieces above each other with the same outer
    // side stay one trapezoid, so several entries of leftOf or rightOf can name the same piece.
    std::vector<uint32_t> leftOf(walk.size()), rightOf(walk.size());
    const Trap first = b->traps[walk[0]];
    uint32_t curL = NewTrap(b, first.left, sIndex, first.top, first.bottom);
    uint32_t curR = NewTrap(b, sIndex, first.right, first.top, first.bottom);
    b->traps[curL].dropLeft = first.dropLeft;
    b->traps[curR].dropRight = first.dropRight;
    leftOf[0] = curL;
    rightOf[0] = curR;
    // The neighbours below the lowest crossed trapezoid are handed to whichever of the two pieces
    // they share an edge with, possibly both.
    for (const uint32_t d : first.below) {
        if (d == NONE)
            continue;
        RemoveLink(b->traps[d].above, walk[0]);
        for (const uint32_t piece : {curL, curR})
            if (Overlap(b->traps[d], b->traps[piece]))
                Link(b, d, piece);
    }
    for (size_t i = 1; i < walk.size(); ++i) {
        const Trap prev = b->traps[walk[i - 1]];
        const Trap t = b->traps[walk[i]];
        std::vector<uint32_t> lowers, uppers;
        std::vector<bool> lowerNew, upperNew;
        // The same outer side continues, so the piece simply grows up to this top. If two crossed
        // trapezoids differ only in their right sides, the left is one piece and the right two.
        if (t.left == prev.left) {
            b->traps[curL].top = t.top;
            Recompute(*b, &b->traps[curL]);
        } else {
            // Otherwise the piece ends here and a new one begins; both wait in the lists below
            // until all the neighbours on this level are known.
            lowers.push_back(curL);
            curL = NewTrap(b, t.left, sIndex, t.top, t.bottom);
            b->traps[curL].dropLeft = t.dropLeft;
            uppers.push_back(curL);
        }
        if (t.right == prev.right) {
            b->traps[curR].top = t.top;
            Recompute(*b, &b->traps[curR]);
        } else {
            lowers.push_back(curR);
            curR = NewTrap(b, sIndex, t.right, t.top, t.bottom);
            b->traps[curR].dropRight = t.dropRight;
            uppers.push_back(curR);
        }
        leftOf[i] = curL;
        rightOf[i] = curR;
        const size_t newLowers = lowers.size(), newUppers = uppers.size();
        // Neighbours beside the walk, above the previous trapezoid or below this one, lose their
        // link to the retired one and have to be matched with the new pieces.
        for (const uint32_t a : prev.above) {
            if (a != NONE && a != walk[i]) {
                RemoveLink(b->traps[a].below, walk[i - 1]);
                uppers.push_back(a);
            }
        }
        for (const uint32_t d : t.below) {
            if (d != NONE && d != walk[i - 1]) {
                RemoveLink(b->traps[d].above, walk[i]);
                lowers.push_back(d);
            }
        }
        for (size_t x = 0; x < lowers.size(); ++x) {
            for (size_t y = 0; y < uppers.size(); ++y) {
                // Two neighbours that both existed before keep the link they have, if any; only
                // pairs with a new or finished piece need testing.
                if (x >= newLowers && y >= newUppers)
                    continue;
                if (Overlap(b->traps[lowers[x]], b->traps[uppers[y]]))
                    Link(b, lowers[x], uppers[y]);
            }
        }
    }
    const Trap last = b->traps[walk.back()];
    for (const uint32_t a : last.above) {
        if (a == NONE)
            continue;
        RemoveLink(b->traps[a].below, walk.back());
        for (const uint32_t piece : {curL, curR})
            if (Overlap(b->traps[piece], b->traps[a]))
                Link(b, piece, a);
    }
    // The old sinks turn into X nodes last, as the pieces are final only now. Where a piece spans
    // several crossed trapezoids, their nodes share its sink as a child, and the graph stays
    // smaller than a tree.
    for (size_t i = 0; i < walk.size(); ++i) {
        Node& n = b->nodes[b->traps[walk[i]].sink];
        n.type = PATH_X_NODE;
        n.sub = sIndex;
        n.trap = NONE;
        n.child[0] = b->traps[leftOf[i]].sink;
        n.child[1] = b->traps[rightOf[i]].sink;
        b->traps[walk[i]].alive = false;
    }
}

void InsertSegment(Builder* b, PathBsp* bsp, const PathBuildSegment& segment) {
    TArray<PathBspSplit> splits;
    PathBuildSegment output;
    PathBspInsert(bsp, segment, &output, &splits);
    std::vector<PathBuildPoint> points;
    // The fractions refer to the segment as passed in, not to the cut output, so the points are
    // taken from the former. A segment covered by earlier ones has no splits and adds nothing.
    for (const PathBspSplit& split : splits) {
        const PathBuildPoint p{segment.upper.x + split.t * segment.vector.x,
                               segment.upper.y + split.t * segment.vector.y};
        // Points at the ends of earlier segments are in the table already.
        if (split.vertex)
            AddVertex(b, p);
        points.push_back(p);
    }
    // Written as k + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t k = 0; k + 1 < points.size() && !b->failed; ++k) {
        Sub s;
        s.upper = points[k];
        s.lower = points[k + 1];
        s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
        s.portal = segment.portal;
        if (s.vector.x == 0 && s.vector.y == 0)
            continue;
        // Rounding in p(t) can turn a nearly horizontal piece over.
        if (s.lower.y > s.upper.y || (s.lower.y == s.upper.y && s.lower.x > s.upper.x)) {
            std::swap(s.upper, s.lower);
            s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
        }
        // The subsegment has to be in the array first: the new trapezoids look up their sides
        // there by index.
        b->subs.push_back(s);
        InsertSub(b, uint32_t(b->subs.size() - 1));
    }
}

// ---------------------------------------------------------------------------
// Clean-up

bool PortalSideOf(const Builder& b, uint32_t sub, bool dropped) {
    return sub != NONE && !dropped && b.subs[sub].portal != -1;
}

// Takes out trapezoids of exactly zero height with at most one neighbour above and below and no
// portal side. Removing one can leave another with fewer neighbours, so the passes repeat until
// none qualifies.
void RemoveZeroHeight(Builder* b) {
    for (;;) {
        std::vector<bool> removable(b->traps.size(), false);
        bool any = false;
        for (size_t i = 0; i < b->traps.size(); ++i) {
            const Trap& t = b->traps[i];
            if (t.alive && t.top.y == t.bottom.y && t.above[1] == NONE && t.below[1] == NONE &&
                !PortalSideOf(*b, t.left, t.dropLeft) && !PortalSideOf(*b, t.right, t.dropRight)) {
                removable[i] = true;
                any = true;
            }
        }
        if (!any)
            return;
        auto isRemovableSink = [&](uint32_t node) {
            return node != NONE && b->nodes[node].type == PATH_SINK_NODE && removable[b->nodes[node].trap];
        };
        // Steps over a stack of removable trapezoids to the first one that stays and gives its
        // sink, or NONE if the stack ends at an edge without neighbours.
        auto follow = [&](uint32_t trap, bool down) {
            for (size_t steps = 0; trap != NONE && steps <= b->traps.size(); ++steps) {
                if (!removable[trap])
                    return b->traps[trap].sink;
                trap = down ? b->traps[trap].below[0] : b->traps[trap].above[0];
            }
            return NONE;
        };
        // The graph is mended before the links, since follow still needs the links of the
        // trapezoids that are about to go. An X node just loses the child; a Y node's upper child
        // is replaced by what lies below the flat trapezoid, its lower child by what lies above.
        for (Node& n : b->nodes) {
            if (!n.alive || n.type == PATH_SINK_NODE)
                continue;
            for (int k = 0; k < 2; ++k) {
                if (!isRemovableSink(n.child[k]))
                    continue;
                if (n.type == PATH_X_NODE)
                    n.child[k] = NONE;
                else
                    n.child[k] = follow(b->nodes[n.child[k]].trap, k == 0);
            }
        }
        for (size_t i = 0; i < b->traps.size(); ++i) {
            if (!removable[i])
                continue;
            const uint32_t t = uint32_t(i);
            // Joins the neighbours above and below directly. If that enters the same trapezoid
            // twice, the pair folds into one, and slot 0 is filled again. In a stack each removal
            // updates the next one's links, so the order within the pass does not matter.
            const uint32_t a = b->traps[t].above[0], d = b->traps[t].below[0];
            if (a != NONE) {
                uint32_t* links = b->traps[a].below;
                for (int k = 0; k < 2; ++k)
                    if (links[k] == t)
                        links[k] = d;
                if (links[0] == links[1])
                    links[1] = NONE;
                if (links[0] == NONE) {
                    links[0] = links[1];
                    links[1] = NONE;
                }
            }
            if (d != NONE) {
                uint32_t* links = b->traps[d].above;
                for (int k = 0; k < 2; ++k)
                    if (links[k] == t)
                        links[k] = a;
                if (links[0] == links[1])
                    links[1] = NONE;
                if (links[0] == NONE) {
                    links[0] = links[1];
                    links[1] = NONE;
                }
            }
            b->traps[t].alive = false;
            b->nodes[b->traps[t].sink].alive = false;
            if (b->root == b->traps[t].sink)
                b->root = NONE;
        }
    }
}

// Floods from each seed over the neighbour links. These only lead through horizontal edges, so a
// wall stops the flood. Then it removes the parts of the graph that lead to no reached trapezoid,
// and those trapezoids with them.
void RemoveUnreached(Builder* b) {
    std::vector<uint32_t> stack;
    for (const PathBuildSeed& seed : b->seeds) {
        const uint32_t t = Locate(*b, seed.x, seed.y);
        // Seeds that hit no trapezoid, or an area another seed has already flooded, add nothing.
        if (t == NONE || b->traps[t].reached)
            continue;
        stack.push_back(t);
        while (!stack.empty()) {
            const uint32_t x = stack.back();
            stack.pop_back();
            Trap& tr = b->traps[x];
            if (tr.reached || !tr.alive)
                continue;
            tr.reached = true;
            b->nodes[tr.sink].flags |= NODE_REACHED;
            for (const uint32_t n : {tr.above[0], tr.above[1], tr.below[0], tr.below[1]})
                if (n != NONE && !b->traps[n].reached)
                    stack.push_back(n);
        }
    }
    if (b->root == NONE)
        return;
    // Bottom-up over the graph: a node whose every sink is unreached.
    std::vector<uint8_t> state(b->nodes.size(), 0);   // 0 new, 1 open, 2 done
    std::vector<std::pair<uint32_t, int>> work{{b->root, 0}};
    while (!work.empty()) {
        auto& [node, phase] = work.back();
        Node& n = b->nodes[node];
        if (phase == 0) {
            // A shared node can be on the stack twice, pushed by two parents before it was
            // visited; the second entry is dropped.
            if (state[node] == 2) {
                work.pop_back();
                continue;
            }
            state[node] = 1;
            // Set before the children are pushed, because the push can move the entry that node
            // and phase refer to.
            phase = 1;
            if (n.type != PATH_SINK_NODE) {
                for (const uint32_t c : n.child)
                    if (c != NONE && state[c] == 0)
                        work.push_back({c, 0});
            }
            continue;
        }
        // Children are finished before their parent, so their flags are final here. A missing
        // child counts as unreached.
        bool unreached = true;
        if (n.type == PATH_SINK_NODE) {
            unreached = !(n.flags & NODE_REACHED);
        } else {
            for (const uint32_t c : n.child)
                if (c != NONE && !(b->nodes[c].flags & NODE_UNREACHED))
                    unreached = false;
        }
        if (unreached)
            n.flags |= NODE_UNREACHED;
        state[node] = 2;
        work.pop_back();
    }
    for (Node& n : b->nodes) {
        if (!n.alive || n.type == PATH_SINK_NODE)
            continue;
        for (uint32_t& c : n.child)
            if (c != NONE && (b->nodes[c].flags & NODE_UNREACHED))
                c = NONE;
    }
    for (size_t i = 0; i < b->nodes.size(); ++i) {
        Node& n = b->nodes[i];
        // The root stays even if nothing below it was reached, so the graph keeps its entry; its
        // children have been cleared by then.
        if (!n.alive || !(n.flags & NODE_UNREACHED) || i == b->root)
            continue;
        n.alive = false;
        if (n.type == PATH_SINK_NODE)
            b->traps[n.trap].alive = false;
    }
    // Trapezoids no seed reached but that no node names any more go too.
    for (Trap& t : b->traps)
        if (t.alive && !t.reached && t.sink != b->root)
            t.alive = false;
}

// ---------------------------------------------------------------------------
// Portals

bool PortalSegment(const Builder& b, uint32_t sub, bool dropped, uint32_t* portal) {
    if (!PortalSideOf(b, sub, dropped))
        return false;
    *portal = uint32_t(int32_t(b.subs[sub].portal));
    return true;
}

void SplitAtExtents(Builder* b, ExtentTable* extents) {
    // Pieces split off here are visited too: the ones that keep the
    // portal lie within the partner's extent and split no further.
    for (size_t i = 0; i < b->traps.size() && !b->failed; ++i) {
        // A trapezoid can have a portal on each side. If the left side splits it, the loop breaks
        // on the retired record, and the pieces, appended to the array, get their right side
        // examined later.
        for (int side = 0; side < 2; ++side) {
            uint32_t t = uint32_t(i);
            if (!b->traps[t].alive)
                break;
            uint32_t portal;
            const Trap& tr = b->traps[t];
            if (!PortalSegment(*b, side ? tr.right : tr.left, side ? tr.dropRight : tr.dropLeft, &portal))
                continue;
            const PathBuildPortal& def = b->portalsIn[portal];
            // Looks up what the partner map recorded for this portal. Without an entry the partner
            // is not built yet or has filed nothing, and the side stays whole.
            const auto found = extents->find(uint32_t(def.target) << 16 | def.link);
            if (found == extents->end())
                continue;
            const Extent e = found->second;
            auto drop = [&](uint32_t x) { (side ? b->traps[x].dropRight : b->traps[x].dropLeft) = true; };
            // Entirely above or below the partner's stretch: this side stops being a portal.
            if (tr.top.y < e.lower.y || tr.bottom.y > e.upper.y) {
                drop(t);
                continue;
            }
            // Cuts off what sticks out above, then goes on with the rest. With a partner from y =
            // 2 to 8 and a trapezoid from 0 to 10, the first cut at 8 drops 8 to 10, the second at
            // 2 drops 0 to 2, and the piece from 2 to 8 keeps the portal. The trapezoid is read by
            // index each time, since a split can move the array.
            if (e.upper.y < b->traps[t].top.y) {
                if (b->traps[t].below[1] != NONE) {
                    Fail(b, "a portal's trapezoid to split has two neighbours below");
                    return;
                }
                AddVertex(b, e.upper);
                uint32_t up, lo;
                HSplit(b, t, e.upper, &up, &lo);
                drop(up);
                t = lo;
            }
            if (e.lower.y > b->traps[t].bottom.y) {
                if (b->traps[t].below[1] != NONE) {
                    Fail(b, "a portal's trapezoid to split has two neighbours below");
                    return;
                }
                AddVertex(b, e.lower);
                uint32_t up, lo;
                HSplit(b, t, e.lower, &up, &lo);
                drop(lo);
            }
        }
    }
}

void FilePortals(Builder* b, ExtentTable* extents) {
    for (uint32_t k = 0; k < b->portalCount; ++k) {
        const PathBuildPortal& p = b->portalsIn[k];
        PortalEntry e;
        e.target = p.target;
        e.link = p.link;
        e.flags = p.flags;
        b->portals.push_back(std::move(e));
    }
    // Map 0 is built first and finds no extents. The splits have to come before the filing, as
    // they create trapezoids and take portal sides away.
    if (b->map > 0)
        SplitAtExtents(b, extents);
    if (b->failed)
        return;
    for (size_t i = 0; i < b->traps.size(); ++i) {
        Trap& t = b->traps[i];
        if (!t.alive)
            continue;
        uint32_t portal;
        if (PortalSegment(*b, t.left, t.dropLeft, &portal)) {
            t.portalLeft = uint16_t(portal);
            b->portals[portal].side[SIDE_RIGHT].traps.push_back(uint32_t(i));
        }
        if (PortalSegment(*b, t.right, t.dropRight, &portal)) {
            t.portalRight = uint16_t(portal);
            b->portals[portal].side[SIDE_LEFT].traps.push_back(uint32_t(i));
        }
    }
    // The size is read anew each time round, so copies appended below are filed as well; they have
    // only one side and are not divided again.
    for (size_t k = 0; k < b->portals.size(); ++k) {
        if (!b->portals[k].side[SIDE_LEFT].traps.empty() && !b->portals[k].side[SIDE_RIGHT].traps.empty()) {
            // A portal that leads to its own map may be lined on both sides. The left side keeps
            // the entry and the right side moves to a copy at the end, since a written portal has
            // a single run of trapezoids.
            if (b->portals[k].target == b->map) {
                PortalEntry copy;
                copy.target = b->portals[k].target;
                copy.link = b->portals[k].link;
                copy.flags = b->portals[k].flags;
                copy.side[SIDE_RIGHT].traps = std::move(b->portals[k].side[SIDE_RIGHT].traps);
                b->portals[k].side[SIDE_RIGHT].traps.clear();
                // A portal open one way only gives just one of the two entries the crossing: with
                // bit 0 alone the copy is closed, with bit 1 alone the original is.
                const uint32_t bits = copy.flags & 3;
                if (bits == 1)
                    copy.flags = PATH_PORTAL_NO_CROSSING;
                else if (bits == 2)
                    b->portals[k].flags = PATH_PORTAL_NO_CROSSING;
                // Indices are stored in 16 bits, with PATH_NO_PORTAL reserved for no portal.
                if (b->portals.size() >= PATH_NO_PORTAL) {
                    Fail(b, "too many portals");
                    return;
                }
                // The copy's index is the size before the push. Trapezoids on the right have the
                // portal as their left side, so portalLeft is the field to change.
                for (const uint32_t t : copy.side[SIDE_RIGHT].traps)
                    b->traps[t].portalLeft = uint16_t(b->portals.size());
                b->portals.push_back(std::move(copy));
            } else {
                const Trap& t = b->traps[b->portals[k].side[SIDE_RIGHT].traps[0]];
                LogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", t.topLeftX, t.top.y);
                b->failed = true;
                return;
            }
        }
        PortalEntry& e = b->portals[k];
        const uint32_t side = e.side[SIDE_LEFT].traps.empty() ? SIDE_RIGHT : SIDE_LEFT;
        std::vector<uint32_t> list = std::move(e.side[side].traps);
        e.side[SIDE_LEFT].traps.clear();
        e.side[SIDE_RIGHT].traps.clear();
        if (list.empty())
            continue;
        // From top to bottom, as the run test below compares each top with the bottom before it.
        std::stable_sort(list.begin(), list.end(), [&](uint32_t x, uint32_t y) {
            const Trap& a = b->traps[x];
            const Trap& c = b->traps[y];
            return a.top.y != c.top.y ? a.top.y > c.top.y : a.top.x > c.top.x;
        });
        size_t run = 1;
        // Keeps the unbroken stretch from the top. Trapezoids from 10 to 8, 8 to 5 and 3 to 1 give
        // a run of two, because 3 is not near 5.
        while (run < list.size() && Near(b->traps[list[run]].top.y, b->traps[list[run - 1]].bottom.y))
            ++run;
        list.resize(run);
        // A side's trapezoids that keep the portal index but fall outside
        // the run are still named by their sides; they stay, unfiled.
        e.side[side].first = uint32_t(b->portalTraps.size());
        e.side[side].count = uint32_t(list.size());
        b->portalTraps.insert(b->portalTraps.end(), list.begin(), list.end());
        if (e.target != b->map) {
            const Trap& f = b->traps[list.front()];
            const Trap& l = b->traps[list.back()];
            const double upperX = side == SIDE_RIGHT ? f.topLeftX : f.topRightX;
            const double lowerX = side == SIDE_RIGHT ? l.bottomLeftX : l.bottomRightX;
            // Recorded for the partner map, if that is built later; an entry already under the key
            // is kept. The shift binds tighter than the or: map 1 with link 3 gives 65536 + 3 =
            // 65539, the key formed there from target and link.
            extents->emplace(uint32_t(e.link) | b->map << 16, Extent{{upperX, f.top.y}, {lowerX, l.bottom.y}});
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

void WriteMap(Builder* b, TArray<uint8_t>* out) {
    // Numbers the records first, because they refer to each other in both directions, then writes
    // the ten sub-records and patches each length and count once it is known. A failure here does
    // not take back what has been written.
    constexpr uint32_t STAGE = MAP_STAGE_BLOATED;
    out->SetChunk(BUILD_GROWTH);
    uint32_t lengthPos;

    // Number the live trapezoids and the nodes reachable from the root.
    std::vector<uint32_t> trapList;
    for (size_t i = 0; i < b->traps.size(); ++i) {
        if (b->traps[i].alive) {
            b->traps[i].id = uint32_t(trapList.size());
            trapList.push_back(uint32_t(i));
        }
    }
    std::vector<uint32_t> xNodes, yNodes, sinkNodes;
    if (b->root != NONE) {
        // The root is numbered first and so is the first of its type. That matters because the
        // root record holds nothing but a type.
        std::vector<uint32_t> stack{b->root};
        while (!stack.empty()) {
            const uint32_t index = stack.back();
            stack.pop_back();
            Node& n = b->nodes[index];
            // A node with several parents is written once.
            if (n.id != NONE)
                continue;
            if (n.type == PATH_X_NODE) {
                n.id = PATH_FIRST_X_NODE_INDEX + uint32_t(xNodes.size());
                xNodes.push_back(index);
            } else if (n.type == PATH_Y_NODE) {
                n.id = PATH_FIRST_Y_NODE_INDEX + uint32_t(yNodes.size());
                yNodes.push_back(index);
            } else {
                n.id = PATH_FIRST_SINK_NODE_INDEX + uint32_t(sinkNodes.size());
                sinkNodes.push_back(index);
                if (!b->traps[n.trap].alive)
                    Fail(b, "a sink names a removed trapezoid");
            }
            if (n.type != PATH_SINK_NODE) {
                for (const uint32_t c : n.child)
                    if (c != NONE && b->nodes[c].id == NONE)
                        stack.push_back(c);
            }
        }
    }
    // Every point a node writes has its vertex.
    std::vector<uint32_t> xVertex(xNodes.size() * 2), yVertex(yNodes.size());
    // This has to precede the vertex record, since it can still add to the table.
    for (size_t i = 0; i < xNodes.size(); ++i) {
        const Sub& s = b->subs[b->nodes[xNodes[i]].sub];
        xVertex[i * 2] = AddVertex(b, s.upper);
        xVertex[i * 2 + 1] = AddVertex(b, s.lower);
    }
    for (size_t i = 0; i < yNodes.size(); ++i)
        yVertex[i] = AddVertex(b, b->nodes[yNodes[i]].vertex);

    for (const PortalEntry& e : b->portals) {
        if (e.side[SIDE_LEFT].count && e.side[SIDE_RIGHT].count)
            Fail(b, "a portal with trapezoids on both sides");
        if (e.side[SIDE_LEFT].count + e.side[SIDE_RIGHT].count >= PORTAL_MAX_TRAPEZOIDS)
            Fail(b, "a portal along too many trapezoids");
    }
    // A portal stores the start of its run in 16 bits.
    if (b->portalTraps.size() > 0xFFFF)
        Fail(b, "too many portal trapezoids");

    auto childId = [&](uint32_t c) { return c == NONE ? PATH_NONE : b->nodes[c].id; };
    auto trapId = [&](uint32_t t) { return t == NONE ? PATH_NONE : b->traps[t].id; };

    MsChunkWriteTag(STAGE, PATH_TAG_MAP_HEADER, 32, nullptr, out);
    const uint32_t header = out->Count();
    for (int i = 0; i < 8; ++i)
        MapWriteU32(out, 0);
    // Addresses the header by offset through the current pointer, as the buffer may have moved
    // since. The portal count sits at 24 and the count of portal trapezoids at 28, although the
    // latter's record is written first.
    auto patch = [&](uint32_t offset, uint32_t value) {
        EndianStore32(out->Ptr() + header + offset, value);
    };
    const uint32_t seedCount = uint32_t(b->seeds.size());
    // The stored length is twice the body, as the import expects.
    MsChunkWriteTag(STAGE, PATH_TAG_MAP_SEEDS, 16 * seedCount, nullptr, out);
    for (const PathBuildSeed& s : b->seeds) {
        MapWriteF32(out, float(s.x));
        MapWriteF32(out, float(s.y));
    }
    patch(0, seedCount);

    MsChunkWriteTag(STAGE, PATH_TAG_VERTICES, 0, &lengthPos, out);
    for (const PathBuildPoint& v : b->vertices) {
        MapWriteF32(out, float(v.x));
        MapWriteF32(out, float(v.y));
    }
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(4, uint32_t(b->vertices.size()));

    MsChunkWriteTag(STAGE, PATH_TAG_TRAPEZOIDS, 0, &lengthPos, out);
    bool infinite = false;
    for (const uint32_t index : trapList) {
        const Trap& t = b->traps[index];
        for (const uint32_t* links : {t.above, t.below}) {
            // Links to removed trapezoids are left out and the rest moves up to slot 0.
            uint32_t kept[2] = {PATH_NONE, PATH_NONE}, k = 0;
            for (int i = 0; i < 2; ++i)
                if (links[i] != NONE && b->traps[links[i]].alive)
                    kept[k++] = trapId(links[i]);
            MapWriteU32(out, kept[0]);
            MapWriteU32(out, kept[1]);
        }
        MapWriteU16(out, t.portalLeft);
        MapWriteU16(out, t.portalRight);
        float topY = float(t.top.y), bottomY = float(t.bottom.y);
        float tl = float(t.topLeftX), tr = float(t.topRightX), bl = float(t.bottomLeftX), br = float(t.bottomRightX);
        // A seed outside closed walls floods into trapezoids that are open at an edge. They
        // survive the clean-up, and their infinite bounds fail the map here.
        if (!std::isfinite(topY) || !std::isfinite(bottomY) || !std::isfinite(tl) || !std::isfinite(tr) ||
            !std::isfinite(bl) || !std::isfinite(br))
            infinite = true;
        // Rounding to float can put the corners of a very narrow or flat trapezoid in the wrong
        // order, so the greater bound is raised to the lesser.
        tr = std::max(tr, tl);
        br = std::max(br, bl);
        topY = std::max(topY, bottomY);
        for (const float f : {topY, bottomY, tl, tr, bl, br})
            MapWriteF32(out, f);
    }
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(8, uint32_t(trapList.size()));
    if (infinite) {
        LogMsg(2, "Failure: Infinite trapezoid bounds");
        b->failed = true;
    }

    MsChunkWriteTag(STAGE, PATH_TAG_ROOT, 1, nullptr, out);
    MapWriteU8(out, b->root == NONE ? uint8_t(PATH_SINK_NODE) : b->nodes[b->root].type);

    MsChunkWriteTag(STAGE, PATH_TAG_X_NODES, 0, &lengthPos, out);
    for (size_t i = 0; i < xNodes.size(); ++i) {
        const Node& n = b->nodes[xNodes[i]];
        MapWriteU32(out, xVertex[i * 2]);
        MapWriteU32(out, xVertex[i * 2 + 1]);
        MapWriteU32(out, childId(n.child[0]));
        MapWriteU32(out, childId(n.child[1]));
    }
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(12, uint32_t(xNodes.size()));

    MsChunkWriteTag(STAGE, PATH_TAG_Y_NODES, 0, &lengthPos, out);
    for (size_t i = 0; i < yNodes.size(); ++i) {
        const Node& n = b->nodes[yNodes[i]];
        MapWriteU32(out, yVertex[i]);
        MapWriteU32(out, childId(n.child[0]));
        MapWriteU32(out, childId(n.child[1]));
    }
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(16, uint32_t(yNodes.size()));

    MsChunkWriteTag(STAGE, PATH_TAG_SINK_NODES, 0, &lengthPos, out);
    for (const uint32_t index : sinkNodes)
        MapWriteU32(out, trapId(b->nodes[index].trap));
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(20, uint32_t(sinkNodes.size()));

    MsChunkWriteTag(STAGE, PATH_TAG_PORTAL_REFS, 0, &lengthPos, out);
    for (const uint32_t t : b->portalTraps)
        MapWriteU32(out, trapId(t));
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(28, uint32_t(b->portalTraps.size()));

    MsChunkWriteTag(STAGE, PATH_TAG_PORTALS, 0, &lengthPos, out);
    for (const PortalEntry& e : b->portals) {
        // By now at most one side has trapezoids; an empty portal is written with a count and
        // start of zero, so that later portal indices do not shift.
        const PortalSide& s = e.side[SIDE_LEFT].count ? e.side[SIDE_LEFT] : e.side[SIDE_RIGHT];
        MapWriteU16(out, uint16_t(s.count));
        MapWriteU16(out, uint16_t(s.count ? s.first : 0));
        MapWriteU16(out, e.target);
        MapWriteU16(out, e.link);
        MapWriteU8(out, e.flags);
    }
    MsChunkPatchLength(STAGE, lengthPos, out);
    patch(24, uint32_t(b->portals.size()));
}

// Builds one map into out. The steps depend on this order: insertion, removal of flat trapezoids,
// removal of unreached ones, portals, writing. Portals come after the clean-up so that only live
// trapezoids are filed.
bool PathBuildMap(uint32_t map, const PathBuildSegment* segments, uint32_t segmentCount,
                  const PathBuildPortal* portals, uint32_t portalCount, const std::vector<PathBuildSeed>& seeds,
                  ExtentTable* extents, MsProgress* progress, TArray<uint8_t>* out) {
    Builder b;
    b.map = map;
    b.portalsIn = portals;
    b.portalCount = portalCount;
    for (const PathBuildSeed& s : seeds) {
        if (s.map != map)
            continue;
        // Written as a negated range so that NaN fails it too. A seed outside is skipped, while a
        // bad segment fails the whole map.
        if (!(s.x < SEED_LIMIT && s.x > -SEED_LIMIT && s.y < SEED_LIMIT && s.y > -SEED_LIMIT)) {
            LogMsg(2, "Path build of map %u: seed (%g, %g) lies outside the world and is skipped", map, s.x, s.y);
            continue;
        }
        b.seeds.push_back(s);
    }
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const PathBuildSegment& s = segments[i];
        // The sweep relies on finite coordinates, ordered ends, a vector that equals lower - upper
        // exactly and a portal index within this map's run. All of it is checked before anything
        // is inserted.
        const bool finite = std::isfinite(s.upper.x) && std::isfinite(s.upper.y) && std::isfinite(s.lower.x) &&
                            std::isfinite(s.lower.y) && std::fabs(s.upper.x) < 1e7 && std::fabs(s.upper.y) < 1e7 &&
                            std::fabs(s.lower.x) < 1e7 && std::fabs(s.lower.y) < 1e7;
        const bool oriented = s.upper.y > s.lower.y || (s.upper.y == s.lower.y && s.upper.x > s.lower.x);
        if (!finite || !oriented || s.vector.x != s.lower.x - s.upper.x || s.vector.y != s.lower.y - s.upper.y ||
            s.portal < -1 || (s.portal >= 0 && uint32_t(s.portal) >= portalCount)) {
            Fail(&b, "a segment out of range");
            return false;
        }
    }

    // The root covers the plane.
    b.traps.push_back(Trap{});
    b.traps[0].sink = NewSink(&b, 0);
    b.root = b.traps[0].sink;

    MsProgressBegin(progress, 0.8f);
    PathBsp* bsp = PathBspCreate(map);
    for (uint32_t i = 0; i < segmentCount && !b.failed; ++i)
        InsertSegment(&b, bsp, segments[i]);
    PathBspDestroy(bsp);
    MsProgressEnd(progress);

    MsProgressBegin(progress, 0.1f);
    if (!b.failed) {
        RemoveZeroHeight(&b);
        RemoveUnreached(&b);
    }
    MsProgressEnd(progress);

    MsProgressBegin(progress, 0.1f);
    if (!b.failed)
        FilePortals(&b, extents);
    MsProgressEnd(progress);

    if (b.failed)
        return false;
    WriteMap(&b, out);
    return !b.failed;
}

}   // namespace

// Cuts the sorted lists into one run per map and builds the maps in index order. The order matters
// for portals between maps, since a map can only be trimmed to partners built before it.
bool PathDataBuildMaps(uint32_t pathableProps, const std::vector<PathBuildSeed>& seeds,
                       const std::vector<PathBuildSegment>& segments, const std::vector<PathBuildPortal>& portals,
                       MsProgress* progress, TArray<uint8_t>* out) {
    MsProgress local;
    if (!progress)
        progress = &local;
    // The runs of segments and portals are sorted by map index without gaps.
    for (size_t i = 1; i < segments.size(); ++i) {
        // The index may stay or grow by one: 0, 0, 1, 2 passes, 0, 2 does not. Together with the
        // start at 0 this makes every round of the main loop consume at least one segment.
        if (segments[i].map != segments[i - 1].map && segments[i].map != segments[i - 1].map + 1) {
            LogMsg(2, "Failed to build path map for map index %d", int(segments[i].map));
            return false;
        }
    }
    if (!segments.empty() && segments[0].map != 0) {
        LogMsg(2, "Failed to build path map for map index %d", 0);
        return false;
    }
    for (size_t i = 1; i < portals.size(); ++i) {
        // Portals only need to be sorted; a map may have none.
        if (portals[i].map < portals[i - 1].map) {
            LogMsg(2, "Failed to build path map for map index %d", int(portals[i].map));
            return false;
        }
    }
    // The position is kept as an offset, because the maps written behind it can make the buffer
    // move. The count is filled in at the end, also after a failure, and then includes the map
    // that failed.
    const uint32_t countPos = out->Count();
    MapWriteU32(out, 0);
    ExtentTable extents;
    uint32_t built = 0;
    size_t seg = 0, portal = 0;
    bool ok = true;
    while (seg < segments.size()) {
        const uint32_t map = built;
        size_t segEnd = seg;
        while (segEnd < segments.size() && segments[segEnd].map == map)
            ++segEnd;
        // Passes over portals of maps before this one, so that the run starts at portal 0 of this
        // map.
        while (portal < portals.size() && portals[portal].map < map)
            ++portal;
        size_t portalEnd = portal;
        while (portalEnd < portals.size() && portals[portalEnd].map == map)
            ++portalEnd;
        // The first map takes the whole progress share; the others add none.
        MsProgressBegin(progress, map == 0 ? 1.0f : 0.0f);
        const bool mapOk = PathBuildMap(map, segments.data() + seg, uint32_t(segEnd - seg), portals.data() + portal,
                                        uint32_t(portalEnd - portal), seeds, &extents, progress, out);
        MsProgressEnd(progress);
        ++built;
        if (!mapOk) {
            LogMsg(2, "Failed to build path map for map index %d", int(map));
            ok = false;
            break;
        }
        seg = segEnd;
        portal = portalEnd;
    }
    EndianStore32(out->Ptr() + countPos, built);
    if (!ok)
        return false;
    // Only segments bring a map into being, so a prop without usable segments shows up as a
    // missing map.
    if (built < pathableProps) {
        LogMsg(2,
               "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
               "props that have nothing but degenerate pathing segments. Check for props that have been placed in "
               "ways that would invalidate their pathing.  For example a horizontal walkable plane that has been "
               "rotated making it vertical would cause this error.Check RazUrud.log for the locations of the "
               "degenerate pathing data.",
               pathableProps, built);
        return false;
    }
    return true;
}
