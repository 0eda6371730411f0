// Each zone's binary space partition of its edges, built once when the zone
// is added: the point test, the point test with a margin from the border,
// and the segment test that gives the coverage codes of the 192-unit cells.
// Walks use explicit stacks: a tree over collinear edges is as deep as the
// polygon has edges.
#include "base/rtl/context/pseudorandom.h"
#include "core/error/error.h"
#include "engine/map/zones/zntypes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Builds and walks trees whose nodes all lie in zones->nodes and link by index, -1 meaning no
// child. ZonesBuildBsp sends a polygon's edges down from the root, cutting them at the node lines
// they cross. A missing front child means inside and a missing back child outside, which relies on
// clockwise vertices with y north. The point, margin and segment walks end on those missing
// children; ZonesComputeCoverage uses the segment walk to write two-bit cell codes that
// ZonesCoverageCode reads back.
constexpr float SPLIT_MIN = 0.0001f;
constexpr float SPLIT_MAX = 0.9999f;

// The member e is the vector from a to the end, not the end point.
struct Segment {
    CVector2 a, e;
};
struct Entry {
    int32_t node;
    Segment segment;
};

// Cross product with the edge vector: positive to the right of the edge, zero on its line. It
// scales with the edge length, so values of different nodes don't compare. For an edge from (0,0)
// along (0,1000), the point (100,100) gives 100000.
float Side(const ZoneBspNode& n, const CVector2& p) { return (p.x - n.x) * n.dy - (p.y - n.y) * n.dx; }

int32_t NewNode(Zones* zones, const Segment& s) {
    zones->nodes.push_back({s.a.x, s.a.y, s.e.x, s.e.y, -1, -1});
    return int32_t(zones->nodes.size() - 1);
}

// Sends a piece to a child: a new node where there is none, else onwards.
void Send(Zones* zones, std::vector<Entry>* stack, int32_t node, bool front, const Segment& piece) {
    const int32_t child = front ? zones->nodes[size_t(node)].front : zones->nodes[size_t(node)].back;
    if (child < 0) {
        // NewNode can reallocate zones->nodes, so the parent is indexed afresh afterwards rather
        // than held by reference.
        const int32_t made = NewNode(zones, piece);
        if (front)
            zones->nodes[size_t(node)].front = made;
        else
            zones->nodes[size_t(node)].back = made;
    } else {
        stack->push_back({child, piece});
    }
}

// Pushes one edge down the tree until each piece has become a node of its own. A cut leaves two
// pieces, which go to opposite children.
void Insert(Zones* zones, int32_t root, const Segment& segment) {
    std::vector<Entry> stack;
    stack.push_back({root, segment});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // A copy, because Send may grow the node array while n is still in use.
        const ZoneBspNode n = zones->nodes[size_t(entry.node)];
        const Segment& s = entry.segment;
        float t = 0, u = 0;
        // The position t runs along the segment. Cuts within 0.01% of either end are not made, so
        // an edge that merely starts on the node's line stays whole instead of shedding a sliver.
        if (MathIntersectLines(s.a, s.e, {n.x, n.y}, {n.dx, n.dy}, &t, &u) && t > SPLIT_MIN && t < SPLIT_MAX) {
            const CVector2 at{s.a.x + t * s.e.x, s.a.y + t * s.e.y};
            const Segment first{s.a, {at.x - s.a.x, at.y - s.a.y}};
            const Segment second{at, {s.a.x + s.e.x - at.x, s.a.y + s.e.y - at.y}};
            // The midpoint decides the side, since the cut point itself lies on the line, where
            // the sign is only rounding noise.
            const CVector2 mid{first.a.x + 0.5f * first.e.x, first.a.y + 0.5f * first.e.y};
            const bool firstFront = Side(n, mid) > 0;
            Send(zones, &stack, entry.node, firstFront, first);
            Send(zones, &stack, entry.node, !firstFront, second);
        } else {
            const CVector2 mid{s.a.x + 0.5f * s.e.x, s.a.y + 0.5f * s.e.y};
            Send(zones, &stack, entry.node, Side(n, mid) > 0, s);
        }
    }
}

}  // namespace

// Appends this polygon's nodes to the shared array and returns the index of the root. Cut edges
// make more nodes than the polygon has edges.
int32_t ZonesBuildBsp(Zones* zones, const CVector2* v, uint32_t count) {
    ASSERT_MSG(count > 2, "zone->vertexCount > 2");
    // The open edges in a shuffled order (the same for every build of one
    // polygon: the generator starts from seed 0), then the closing edge.
    std::vector<uint32_t> order(count - 1);
    for (uint32_t i = 0; i + 1 < count; ++i)
        order[i] = i;
    RandomMinStd random;
    // A different seed or shuffle can give another tree, and with it other answers from the margin
    // test, which depends on where the node lines fall.
    RandomMinStdSeed(&random, 0);
    // The modulus keeps the swaps among the first count - 1 edges; the closing edge, index count -
    // 1, is added last below.
    for (uint32_t i = 0; i + 1 < count; ++i)
        std::swap(order[i], order[RandomMinStdNext(&random) % (count - 1)]);
    auto edge = [&](uint32_t i) {
        const CVector2& a = v[i];
        const CVector2& b = v[(i + 1) % count];
        return Segment{a, {b.x - a.x, b.y - a.y}};
    };
    const int32_t root = NewNode(zones, edge(order[0]));
    for (uint32_t k = 1; k < order.size(); ++k)
        Insert(zones, root, edge(order[k]));
    Insert(zones, root, edge(count - 1));
    return root;
}

// Follows a single path from the root. A point exactly on a node's line takes the back side, so
// border points tend to count as outside.
bool ZonesBspContains(const Zones* zones, int32_t root, const CVector2& p) {
    int32_t node = root;
    while (node >= 0) {
        const ZoneBspNode& n = zones->nodes[size_t(node)];
        if (Side(n, p) > 0) {
            if (n.front < 0)
                return true;
            node = n.front;
        } else {
            if (n.back < 0)
                return false;
            node = n.back;
        }
    }
    return false;
}

// Follows both sides wherever p is within the margin of a node's line, and passes only if every
// end reached is inside. Node lines run on past their edges, so in a concave zone a point far from
// the border can be refused. A margin of 0 gives the same answer as ZonesBspContains. The root
// must be a real node, as -1 visits nothing and returns true.
bool ZonesBspContainsMargin(const Zones* zones, int32_t root, const CVector2& p, float margin) {
    int32_t stack[256];
    std::vector<int32_t> overflow;
    uint32_t depth = 0;
    auto push = [&](int32_t node) {
        if (depth < 256)
            stack[depth++] = node;
        else
            overflow.push_back(node);
    };
    auto pop = [&](int32_t* node) {
        // Overflow fills only once the array is full, so emptying it first keeps last-in,
        // first-out order.
        if (!overflow.empty()) {
            *node = overflow.back();
            overflow.pop_back();
            return true;
        }
        if (!depth)
            return false;
        *node = stack[--depth];
        return true;
    };
    push(root);
    const float margin2 = margin * margin;
    int32_t start;
    while (pop(&start)) {
        int32_t node = start;
        while (node >= 0) {
            const ZoneBspNode& n = zones->nodes[size_t(node)];
            const float s = Side(n, p);
            // s is the cross product with the edge vector: its square over the
            // edge's squared length is the squared distance from the line.
            if (s * s < margin2 * (n.dx * n.dx + n.dy * n.dy)) {
                // With a child missing here, the line borders directly on an end region, and the
                // point counts as too close.
                if (n.front < 0 || n.back < 0)
                    return false;
                push(n.front);
                push(n.back);
                break;
            }
            if (s > 0) {
                // Inside on this path; the paths still on the stack must agree.
                if (n.front < 0)
                    break;
                node = n.front;
            } else {
                if (n.back < 0)
                    return false;
                node = n.back;
            }
        }
    }
    return true;
}

// Splits the segment from a along the vector e at the node lines and notes which ends its pieces
// reach. Some is set by any inside piece, whole by the absence of outside ones.
void ZonesBspSegment(const Zones* zones, int32_t root, const CVector2& a, const CVector2& e, bool* someInside,
                     bool* wholeInside) {
    bool inside = false, outside = false;
    std::vector<Entry> stack;
    stack.push_back({root, {a, e}});
    auto reach = [&](int32_t child, bool front, const Segment& piece) {
        if (child < 0) {
            if (front)
                inside = true;
            else
                outside = true;
        } else {
            stack.push_back({child, piece});
        }
    };
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // A reference is enough here, unlike in Insert, as this walk adds no nodes.
        const ZoneBspNode& n = zones->nodes[size_t(entry.node)];
        const Segment& s = entry.segment;
        const CVector2 end{s.a.x + s.e.x, s.a.y + s.e.y};
        const float sa = Side(n, s.a), sb = Side(n, end);
        if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
            // The side values change linearly along the segment: 300 at the start and -100 at the
            // end put the crossing at 0.75. Opposite signs rule out a zero divisor.
            const float t = sa / (sa - sb);
            const CVector2 at{s.a.x + t * s.e.x, s.a.y + t * s.e.y};
            const Segment first{s.a, {at.x - s.a.x, at.y - s.a.y}};
            const Segment second{at, {end.x - at.x, end.y - at.y}};
            const Segment& front = sa > 0 ? first : second;
            const Segment& back = sa > 0 ? second : first;
            reach(n.front, true, front);
            reach(n.back, false, back);
        } else if (sa > 0) {
            reach(n.front, true, s);
        } else {
            reach(n.back, false, s);
        }
    }
    *someInside = inside;
    *wholeInside = !outside;
}

// Needs the bounds and tree that ZonesAddZone sets. Each call appends a fresh block to the shared
// coverage array, so run it once per zone.
void ZonesComputeCoverage(Zones* zones, IZones::Zone* zone) {
    const CRect& m = zones->rect;
    const CRect clipped{std::max(zone->bounds.x0, m.x0), std::max(zone->bounds.y0, m.y0),
                        std::min(zone->bounds.x1, m.x1), std::min(zone->bounds.y1, m.y1)};
    zone->coverageOffset = uint32_t(zones->coverage.size());
    if (!(clipped.x0 <= clipped.x1 && clipped.y0 <= clipped.y1)) {
        // An empty range makes ZonesCoverageCode answer 0 everywhere.
        zone->x0 = zone->x1 = zone->y0 = zone->y1 = 0;
        return;
    }
    // Cell numbers count from the world origin, not from the corner of the map rect.
    zone->x0 = int32_t(std::floor(clipped.x0 / ZONE_COVERAGE_CELL));
    zone->y0 = int32_t(std::floor(clipped.y0 / ZONE_COVERAGE_CELL));
    zone->x1 = int32_t(std::ceil(clipped.x1 / ZONE_COVERAGE_CELL));
    zone->y1 = int32_t(std::ceil(clipped.y1 / ZONE_COVERAGE_CELL));
    // Rounds the width up to four cells so that each row starts on a byte: 22 cells become 24, or
    // 6 bytes.
    zone->x1 = zone->x0 + (zone->x1 - zone->x0 + 3) / 4 * 4;
    const uint32_t rowBytes = uint32_t(zone->x1 - zone->x0) / 4;
    const size_t start = zones->coverage.size();
    zones->coverage.resize(start + size_t(rowBytes) * size_t(zone->y1 - zone->y0), 0);
    const float c = ZONE_COVERAGE_CELL;
    for (int32_t cy = zone->y0; cy < zone->y1; ++cy) {
        for (int32_t cx = zone->x0; cx < zone->x1; ++cx) {
            const float x = float(cx) * c, y = float(cy) * c;
            // The bottom, top, left and right sides of the cell, in that order.
            const CVector2 starts[4] = {{x, y}, {x, y + c}, {x, y + c}, {x + c, y + c}};
            const CVector2 dirs[4] = {{c, 0}, {c, 0}, {0, -c}, {0, -c}};
            // A side that is partly inside settles code 1. Code 3 needs four sides wholly inside;
            // for the remaining cases the corner (x, y) decides between 1 and 0.
            bool border = false, allInside = true;
            for (uint32_t k = 0; k < 4; ++k) {
                bool some = false, whole = false;
                ZonesBspSegment(zones, zone->bspRoot, starts[k], dirs[k], &some, &whole);
                if (some && !whole)
                    border = true;
                if (!whole)
                    allInside = false;
            }
            uint32_t code;
            if (border)
                code = 1;
            else if (allInside)
                code = 3;
            else
                code = ZonesBspContains(zones, zone->bspRoot, {x, y}) ? 1 : 0;
            const uint32_t i = uint32_t(cx - zone->x0);
            // The first cell takes the top two bits. Code 3 at i = 5 goes to byte 1 shifted by 4,
            // giving 0x30. The OR relies on the zeros from resize.
            zones->coverage[start + size_t(cy - zone->y0) * rowBytes + i / 4] |= uint8_t(code << (6 - 2 * (i % 4)));
        }
    }
}

// Takes world cell numbers and gives 0 outside the zone's range, so callers need no bounds check
// of their own.
uint32_t ZonesCoverageCode(const Zones* zones, const IZones::Zone* zone, int32_t x, int32_t y) {
    if (x < zone->x0 || x >= zone->x1 || y < zone->y0 || y >= zone->y1)
        return 0;
    const uint32_t rowBytes = uint32_t(zone->x1 - zone->x0) / 4;
    const uint32_t i = uint32_t(x - zone->x0);
    const size_t at = size_t(zone->coverageOffset) + size_t(y - zone->y0) * rowBytes + i / 4;
    return at < zones->coverage.size() ? (zones->coverage[at] >> (6 - 2 * (i % 4))) & 3u : 0;
}
