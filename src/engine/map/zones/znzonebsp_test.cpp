// The zone BSP against brute force: the point test against the polygon
// containment test, the margin test against the distance to every edge's
// line, and the coverage codes against sampled cells.
#include "engine/map/zones/zntypes.h"
#include "engine/services/gridray.h"
#include "testing/zv_test.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

// A star-shaped polygon around (cx, cy), clockwise (x east, y north).
std::vector<CVector2> RandomPolygon(std::mt19937* rng, uint32_t n, float cx, float cy, float radius) {
    // Radii vary between 0.3 and 1 of the given radius, which makes most larger polygons concave.
    std::uniform_real_distribution<float> r(0.3f * radius, radius), jitter(0.0f, 0.8f);
    std::vector<CVector2> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The minus sign gives the clockwise order that the tree's inside test depends on. Jitter
        // stays below one step, so the vertex angles keep their order.
        const float a = -2 * std::numbers::pi_v<float> * (float(i) + jitter(*rng)) / float(n);
        const float d = r(*rng);
        v[i] = {std::round(cx + d * std::cos(a)), std::round(cy + d * std::sin(a))};
    }
    return v;
}

// Owns its Zones and destroys them at the end of the scope. Don't copy one, as both copies would
// destroy the same store.
struct BspWorld {
    Zones* zones;
    explicit BspWorld(const CRect& rect) : zones(ZonesCreate(rect, 0)) {}
    ~BspWorld() { ZonesDestroy(zones); }
};

// Distance from p to the infinite line of every edge.
float NearestLine(const std::vector<CVector2>& v, const CVector2& p) {
    // Measures to whole lines rather than edges, because the tree's node lines also run past the
    // ends of their edges. The cross product divided by the edge length is the distance.
    float best = INFINITY;
    for (size_t i = 0; i < v.size(); ++i) {
        const CVector2& a = v[i];
        const CVector2& b = v[(i + 1) % v.size()];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float s = (p.x - a.x) * dy - (p.y - a.y) * dx;
        best = std::min(best, std::fabs(s) / std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

}  // namespace

TEST(ZoneBsp, ThePointTestAgreesWithPolygonContainmentOnRandomPolygons) {
    std::mt19937 rng(11);
    uint32_t inside = 0, checked = 0;
    for (uint32_t trial = 0; trial < 60; ++trial) {
        BspWorld w({0, 0, 6144, 6144});
        // Runs from 3 to 42 vertices, so both triangles and long outlines are covered.
        const uint32_t n = 3 + trial % 40;
        const std::vector<CVector2> poly = RandomPolygon(&rng, n, 3000, 3000, 2500);
        // A null def is enough here, as the tree is built from the vertices alone.
        IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, poly.data(), n);
        std::uniform_real_distribution<float> coord(0, 6144);
        for (uint32_t k = 0; k < 400; ++k) {
            const CVector2 p{coord(rng), coord(rng)};
            // The reference counts points within a unit of cross product of an
            // edge as on it: leave those out.
            if (NearestLine(poly, p) < 0.5f)
                continue;
            const bool expected = PolygonContainsPoint(p, poly.data(), n) != 0;
            ASSERT_EQ(ZonesBspContains(w.zones, zone->bspRoot, p), expected)
                << "trial " << trial << " point " << p.x << "," << p.y;
            inside += expected;
            ++checked;
        }
    }
    // Guards against a run where nearly all points fall outside and the agreement would prove
    // little.
    EXPECT_GT(inside, checked / 10) << "the random points hit the insides too";
}

TEST(ZoneBsp, TheSamePolygonAlwaysGivesTheSameTree) {
    std::mt19937 rng(5);
    const std::vector<CVector2> poly = RandomPolygon(&rng, 30, 1000, 1000, 800);
    BspWorld a({0, 0, 3072, 3072}), b({0, 0, 3072, 3072});
    ZonesAddZone(a.zones, nullptr, 0, 0, poly.data(), 30);
    ZonesAddZone(b.zones, nullptr, 0, 0, poly.data(), 30);
    // Has to be an ASSERT: with unequal sizes the loop below could read past the end of the second
    // array.
    ASSERT_EQ(a.zones->nodes.size(), b.zones->nodes.size());
    for (size_t i = 0; i < a.zones->nodes.size(); ++i) {
        EXPECT_EQ(a.zones->nodes[i].x, b.zones->nodes[i].x);
        EXPECT_EQ(a.zones->nodes[i].front, b.zones->nodes[i].front);
        EXPECT_EQ(a.zones->nodes[i].back, b.zones->nodes[i].back);
    }
}

TEST(ZoneBsp, APointOnAnEdgesLineIsOnItsBackSide) {
    BspWorld w({0, 0, 3072, 3072});
    // Clockwise: north up the west edge, down the slope, then back west along the bottom.
    const CVector2 tri[3] = {{0, 0}, {0, 1000}, {1000, 0}};
    IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, tri, 3);
    EXPECT_TRUE(ZonesBspContains(w.zones, zone->bspRoot, {100, 100}));
    // Here the west edge's cross product is 0 * 1000 - 500 * 0 = 0, which is not above zero, so
    // the walk takes the back side.
    EXPECT_FALSE(ZonesBspContains(w.zones, zone->bspRoot, {0, 500})) << "on the west edge: its back";
    EXPECT_FALSE(ZonesBspContains(w.zones, zone->bspRoot, {-1, 500}));
}

TEST(ZoneBsp, TheMarginTestKeepsPointsAwayFromTheBorderOfConvexZones) {
    // On a convex polygon every split line is an edge's line near the
    // border: a point passes when it is inside and at least the margin from
    // every edge's line.
    std::mt19937 rng(3);
    for (uint32_t trial = 0; trial < 30; ++trial) {
        BspWorld w({0, 0, 6144, 6144});
        const uint32_t n = 3 + trial % 12;
        std::vector<CVector2> poly(n);
        for (uint32_t i = 0; i < n; ++i) {
            const float a = -2 * std::numbers::pi_v<float> * float(i) / float(n);
            // A regular polygon with 3 to 14 corners, clockwise like the random ones. Its vertices
            // are not rounded, which keeps it convex.
            poly[i] = {3000 + 2000 * std::cos(a), 3000 + 2000 * std::sin(a)};
        }
        IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, poly.data(), n);
        std::uniform_real_distribution<float> coord(800, 5200), margin(0, 400);
        for (uint32_t k = 0; k < 300; ++k) {
            const CVector2 p{coord(rng), coord(rng)};
            const float m = margin(rng);
            const float d = NearestLine(poly, p);
            // Leaves out near ties, where float rounding could tip the answer either way.
            if (std::fabs(d - m) < 0.05f)
                continue;
            // A distance equal to the margin passes, since the walk refuses strictly smaller ones.
            const bool expected = PolygonContainsPoint(p, poly.data(), n) && d >= m;
            EXPECT_EQ(ZonesBspContainsMargin(w.zones, zone->bspRoot, p, m), expected)
                << "trial " << trial << " margin " << m << " distance " << d;
        }
    }
}

// Checks one direction only. In a concave zone the extended node lines may refuse points that are
// far from the border, so a refusal proves nothing and is skipped, while a pass must hold.
TEST(ZoneBsp, TheMarginTestNeverPassesAPointOutsideOrNearTheBorder) {
    std::mt19937 rng(21);
    for (uint32_t trial = 0; trial < 40; ++trial) {
        BspWorld w({0, 0, 6144, 6144});
        const uint32_t n = 5 + trial % 30;
        const std::vector<CVector2> poly = RandomPolygon(&rng, n, 3000, 3000, 2500);
        IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, poly.data(), n);
        std::uniform_real_distribution<float> coord(0, 6144);
        for (uint32_t k = 0; k < 300; ++k) {
            const CVector2 p{coord(rng), coord(rng)};
            const float m = 50;
            if (!ZonesBspContainsMargin(w.zones, zone->bspRoot, p, m))
                continue;
            EXPECT_TRUE(PolygonContainsPoint(p, poly.data(), n));
            float nearestEdge = INFINITY;
            // Measures to the edges themselves, unlike NearestLine, since the promise to callers
            // concerns the real border.
            for (uint32_t i = 0; i < n; ++i)
                nearestEdge = std::min(nearestEdge, std::sqrt(MathDistSqPointSegment(p, poly[i], poly[(i + 1) % n])));
            // The hundredth of a unit allows for float rounding in both computations.
            EXPECT_GE(nearestEdge, m - 0.01f);
        }
    }
}

TEST(ZoneBsp, SegmentCodesAndCoverageAgreeWithSampledCells) {
    std::mt19937 rng(8);
    for (uint32_t trial = 0; trial < 12; ++trial) {
        BspWorld w({0, 0, 6144, 6144});
        // From 4 to 37 vertices, in steps of three.
        const uint32_t n = 4 + trial * 3;
        const std::vector<CVector2> poly = RandomPolygon(&rng, n, 3000, 3000, 2600);
        IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, poly.data(), n);
        ZonesComputeCoverage(w.zones, zone);
        // Whole bytes per row depend on this width.
        EXPECT_EQ((zone->x1 - zone->x0) % 4, 0);
        for (int32_t cy = zone->y0; cy < zone->y1; ++cy) {
            for (int32_t cx = zone->x0; cx < zone->x1; ++cx) {
                // Sample the cell on a grid: all in, all out, or mixed.
                uint32_t in = 0, total = 0;
                for (int32_t sy = 0; sy <= 16; ++sy) {
                    for (int32_t sx = 0; sx <= 16; ++sx) {
                        // The odd offsets keep samples off cell sides and off the whole-unit
                        // vertices. Step 16 lands at 192.37, past the cell, and is dropped below,
                        // so 16 by 16 samples remain.
                        const CVector2 p{float(cx) * 192 + float(sx) * 12 + 0.37f,
                                         float(cy) * 192 + float(sy) * 12 + 0.41f};
                        if (p.x >= float(cx + 1) * 192 || p.y >= float(cy + 1) * 192)
                            continue;
                        in += PolygonContainsPoint(p, poly.data(), n) != 0;
                        ++total;
                    }
                }
                const uint32_t code = ZonesCoverageCode(w.zones, zone, cx, cy);
                // The uniform cases are checked loosely, because a sliver of border can slip
                // between samples 12 units apart and rightly give code 1. Mixed samples prove that
                // the border is there, so that case is exact.
                if (in == total) {
                    EXPECT_NE(code, 0u) << "a cell wholly inside is never code 0";
                } else if (in == 0) {
                    EXPECT_NE(code, 3u) << "a cell outside is never code 3";
                } else {
                    EXPECT_EQ(code, 1u) << "the border passes through cell " << cx << "," << cy;
                }
            }
        }
    }
}

TEST(ZoneBsp, CoverageCodesOfCellsInsideOnTheBorderAndOutside) {
    BspWorld w({0, 0, 12288, 12288});
    const CVector2 square[4] = {{1000, 1000}, {1000, 5000}, {5000, 5000}, {5000, 1000}};
    IZones::Zone* zone = ZonesAddZone(w.zones, nullptr, 0, 0, square, 4);
    ZonesComputeCoverage(w.zones, zone);
    // 1000 / 192 is 5.2, rounded down to 5. The east side, 5000 / 192 = 26.04, rounds up to 27,
    // which gives the 22 cells that are then padded to 24.
    EXPECT_EQ(zone->x0, 5);
    EXPECT_EQ(zone->y0, 5);
    EXPECT_EQ(zone->x1, 5 + 24) << "22 cells rounded up to 24";
    // Cell 15 spans 2880 to 3072 both ways, well inside the square.
    EXPECT_EQ(ZonesCoverageCode(w.zones, zone, 15, 15), 3u);
    EXPECT_EQ(ZonesCoverageCode(w.zones, zone, 5, 15), 1u) << "x 960..1152 holds the west edge";
    EXPECT_EQ(ZonesCoverageCode(w.zones, zone, 27, 15), 0u) << "the padding past the east edge";
    // Beyond the stored range, so this is answered by the range check and not by the array.
    EXPECT_EQ(ZonesCoverageCode(w.zones, zone, 60, 60), 0u);

    // A polygon inside one cell, touching none of its edges: nothing grows.
    const CVector2 tiny[3] = {{2000, 2000}, {2010, 2060}, {2050, 2000}};
    // Cell 10 spans 1920 to 2112, so all four of its sides lie outside the triangle, and so does
    // the corner (1920, 1920) that then decides the code.
    IZones::Zone* small = ZonesAddZone(w.zones, nullptr, 0, 0, tiny, 3);
    ZonesComputeCoverage(w.zones, small);
    EXPECT_EQ(ZonesCoverageCode(w.zones, small, 10, 10), 0u);
}
