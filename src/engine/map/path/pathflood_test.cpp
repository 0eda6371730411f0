/*
 * Runs the terrain flood on small made-up height grids and checks the walls it returns, then
 * checks the orientation and portal data of single added segments. The flood tests change a flat
 * 20 x 20 grid, call PathFloodTerrain through one helper and compare the result as a set of walls,
 * by its extent, or by whether the walls close. Two of them use a ridge as a barrier that is
 * crossed only when a guide opens it. The segment tests run from a table of cases and need no
 * terrain.
 */
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log/log_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Level ground at height 0 unless a test changes it. Cell goes 48 to the right but only 30 down,
// which gives fractions of 0.5 and 0.3125 and puts the point clearly in the upper left triangle,
// away from the diagonal. Its (k, l) count from 0, so it names the flood's cell (k + 1, l + 1).
struct FloodTerrain {
    uint32_t w = 20, h = 20;
    std::vector<float> heights;
    float x0 = 1000, y1 = 5000;
    FloodTerrain() : heights(size_t(w) * h, 0.0f) {}
    float& At(uint32_t k, uint32_t l) { return heights[size_t(l) * w + k]; }
    // World position of the middle of the cell whose top-left sample is (k, l).
    PathBuildPoint Cell(uint32_t k, uint32_t l) const { return {x0 + 96.0 * k + 48, y1 - 96.0 * l - 30}; }
};

// Only borrows the heights, seeds and guides, which need to live no longer than the call. Inputs
// that are meant to fail call PathFloodTerrain directly, because this helper expects success.
std::vector<PathBuildSegment> Flood(const FloodTerrain& t, const std::vector<PathBuildPoint>& seeds,
                                    uint32_t flagBit = 0, const std::vector<PathBuildPoint>& guides = {}) {
    PathFloodInput in;
    in.width = t.w;
    in.height = t.h;
    in.heights = t.heights.data();
    in.x0 = t.x0;
    in.y1 = t.y1;
    in.flagBit = flagBit;
    in.seedCount = uint32_t(seeds.size());
    in.seeds = seeds.data();
    in.guideCount = uint32_t(guides.size());
    in.guides = guides.data();
    std::vector<PathBuildSegment> out;
    EXPECT_TRUE(PathFloodTerrain(in, &out));
    return out;
}

using SegKey = std::tuple<double, double, double, double>;
// Drops the order, since the shuffle depends on how many walls there are, but keeps repeats, since
// each later seed appends the earlier loops again.
std::multiset<SegKey> Keys(const std::vector<PathBuildSegment>& s) {
    std::multiset<SegKey> keys;
    for (const PathBuildSegment& x : s)
        keys.insert({x.upper.x, x.upper.y, x.lower.x, x.lower.y});
    return keys;
}

// Every end point is shared by an even number of segment ends: the walls
// form closed loops.
void ExpectClosed(const std::vector<PathBuildSegment>& segments) {
    // A loop passing through a point adds two ends to it, so a point shared by two loops, or by
    // one loop stored twice, counts 4. An odd count would mean that a wall is missing.
    std::map<std::pair<double, double>, int> ends;
    for (const PathBuildSegment& s : segments) {
        EXPECT_TRUE(s.vector.x != 0 || s.vector.y != 0);
        EXPECT_TRUE(s.upper.y > s.lower.y || (s.upper.y == s.lower.y && s.upper.x > s.lower.x));
        EXPECT_EQ(s.map, 0);
        EXPECT_EQ(s.portal, -1);
        ++ends[{s.upper.x, s.upper.y}];
        ++ends[{s.lower.x, s.lower.y}];
    }
    for (const auto& [point, count] : ends)
        EXPECT_EQ(count % 2, 0) << point.first << ", " << point.second;
}

TEST(PathFlood, FlatGroundGivesOneClosedLoopAroundTheMap) {
    FloodTerrain t;
    const std::vector<PathBuildSegment> s = Flood(t, {t.Cell(10, 10)});
    ASSERT_GE(s.size(), 4u);
    ExpectClosed(s);
    // The walls may reach the outer edge of the 20 cells, x from 1000 to 2920 here, but not the
    // blocked ring beyond it.
    for (const PathBuildSegment& x : s) {
        for (const PathBuildPoint& p : {x.upper, x.lower}) {
            EXPECT_GE(p.x, t.x0);
            EXPECT_LE(p.x, t.x0 + 96.0 * t.w);
            EXPECT_LE(p.y, t.y1);
            EXPECT_GE(p.y, t.y1 - 96.0 * t.h);
        }
    }
    // The same input gives the same walls in the same order.
    const std::vector<PathBuildSegment> again = Flood(t, {t.Cell(10, 10)});
    ASSERT_EQ(again.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(again[i].upper, s[i].upper);
        EXPECT_EQ(again[i].lower, s[i].lower);
    }
}

// The ridge rises 600 within 96 units, about 81 degrees, so it is blocked on both of its sides and
// splits the map in two. The first pass stores the left area; the second stores the left one again
// together with the right, hence onlyA twice and onlyB once.
TEST(PathFlood, EachSeedPassAppendsEveryAreaFloodedSoFar) {
    FloodTerrain t;
    for (uint32_t l = 0; l < t.h; ++l)
        t.At(10, l) = 600;   // a ridge too steep to cross
    const PathBuildPoint a = t.Cell(4, 10), b = t.Cell(15, 10);
    const std::vector<PathBuildSegment> onlyA = Flood(t, {a});
    const std::vector<PathBuildSegment> onlyB = Flood(t, {b});
    ASSERT_FALSE(onlyA.empty());
    ASSERT_FALSE(onlyB.empty());
    ExpectClosed(onlyA);
    ExpectClosed(onlyB);
    std::multiset<SegKey> expected = Keys(onlyA);
    for (const SegKey& k : Keys(onlyA))
        expected.insert(k);
    for (const SegKey& k : Keys(onlyB))
        expected.insert(k);
    EXPECT_EQ(Keys(Flood(t, {a, b})), expected);
    // A second seed inside the first area floods nothing new.
    std::multiset<SegKey> twice = Keys(onlyA);
    // The second pass traces the same flooded area over again. Both seeds were marked before the
    // first flood, so both passes simplify it alike.
    for (const SegKey& k : Keys(onlyA))
        twice.insert(k);
    EXPECT_EQ(Keys(Flood(t, {a, t.Cell(5, 12)})), twice);
}

TEST(PathFlood, SlopesSeedsAndTheFlagBit) {
    FloodTerrain steep;
    for (uint32_t l = 0; l < steep.h; ++l)
        for (uint32_t k = 0; k < steep.w; ++k)
            steep.At(k, l) = 120.0f * float(k);   // about 51 degrees: blocked
    auto extent = [](const std::vector<PathBuildSegment>& s) {
        // With no walls at all this gives -2e30, so an upper limit on the extent also accepts an
        // empty result, while a lower limit does not.
        double lo = 1e30, hi = -1e30;
        for (const PathBuildSegment& x : s) {
            lo = std::min({lo, x.upper.x, x.lower.x});
            hi = std::max({hi, x.upper.x, x.lower.x});
        }
        return hi - lo;
    };
    // The seed's own cell is made walkable whatever its slope, and nothing
    // around it is: at most its cell's outline.
    const std::vector<PathBuildSegment> alone = Flood(steep, {steep.Cell(8, 8)});
    EXPECT_LE(extent(alone), 96.0);
    // With the flag bit, ground at or above 0 is walkable on any slope.
    const std::vector<PathBuildSegment> flagged = Flood(steep, {steep.Cell(8, 8)}, 1);
    ExpectClosed(flagged);
    EXPECT_GE(extent(flagged), 96.0 * (steep.w - 2));
    // A seed in the outer ring floods nothing; one outside the grid is
    // skipped with a log line.
    FloodTerrain flat;
    // This point lies in cell (0, 0). Its mark is overwritten when the ring is blocked, so the
    // flood stops at its first triangle and there is no boundary to trace.
    EXPECT_TRUE(Flood(flat, {{flat.x0 - 50, flat.y1 + 50}}).empty());
    LogCapture log;
    EXPECT_TRUE(Flood(flat, {{flat.x0 - 5000, flat.y1}}).empty());
    EXPECT_TRUE(log.Saw(u"outside the flood grid"));
    // However far off, or no number at all: skipped the same way, beside a
    // seed that floods.
    const double far[] = {-3.3923e35, 3.3923e35, 1e300, -INFINITY, INFINITY, NAN};
    // The stray seed comes first, so the test also shows that skipping it does not end the loop
    // over the seeds. It adds no pass of its own, otherwise the walls of the good seed would
    // appear twice.
    for (double d : far) {
        SCOPED_TRACE(d);
        const std::vector<PathBuildSegment> one = Flood(flat, {flat.Cell(8, 8)});
        for (const PathBuildPoint& off : {PathBuildPoint{d, flat.y1 - 500}, PathBuildPoint{flat.x0 + 500, d},
                                          PathBuildPoint{d, d}})
            EXPECT_EQ(Keys(Flood(flat, {off, flat.Cell(8, 8)})), Keys(one));
    }
}

// Three guide points cannot form pairs, and a width of 0 leaves no cells. Both are refused before
// anything is flooded, so the shared list must still be empty after the two calls.
TEST(PathFlood, BadInputFailsWithoutOutput) {
    FloodTerrain t;
    const PathBuildPoint guides[3] = {{1, 1}, {2, 2}, {3, 3}};
    PathFloodInput in;
    in.width = t.w;
    in.height = t.h;
    in.heights = t.heights.data();
    in.guideCount = 3;
    in.guides = guides;
    std::vector<PathBuildSegment> out;
    EXPECT_FALSE(PathFloodTerrain(in, &out));
    in.guideCount = 0;
    in.width = 0;
    EXPECT_FALSE(PathFloodTerrain(in, &out));
    EXPECT_TRUE(out.empty());
}

// The same ridge as in the seed test, but the guide runs along one row of cells from one side to
// the other and opens the ridge cells it passes.
TEST(PathFlood, GuideLinesKeepTheirCellsWalkable) {
    FloodTerrain t;
    for (uint32_t l = 0; l < t.h; ++l)
        t.At(10, l) = 600;
    // A guide across the ridge joins the two sides: one seed reaches both.
    const std::vector<PathBuildPoint> guide = {t.Cell(6, 10), t.Cell(14, 10)};
    const std::vector<PathBuildSegment> joined = Flood(t, {t.Cell(4, 10)}, 0, guide);
    ExpectClosed(joined);
    // The ridge stands at x0 + 960. Walls beyond x0 + 1440 can only come from ground on its far
    // side, which the single seed on the left reaches through the opened row.
    double hi = -1e30;
    for (const PathBuildSegment& x : joined)
        hi = std::max({hi, x.upper.x, x.lower.x});
    EXPECT_GT(hi, t.x0 + 96.0 * 15);
}

// The next point is given both above and below the record's point, because that choice also swaps
// the two passing bits.
TEST(PathAddSegment, OrientsSegmentsAndFilesPortals) {
    struct Case {
        const char* name;
        PathRawRecord record;
        PathBuildPoint next;
        bool added;
        PathBuildPoint upper;
        int16_t portal;
        uint8_t flags;
    };
    const Case cases[] = {
        {"next above is the upper end", {0, 0, 0, 2, 0, 0, 0}, {5, 10}, true, {5, 10}, -1, 0},
        {"same y: greater x is upper", {7, 3, 0, 2, 0, 0, 0}, {1, 3}, true, {7, 3}, -1, 0},
        {"zero length dropped", {4, 4, 0, 2, 0, 0, 0}, {4, 4}, false, {}, -1, 0},
        {"portal forward, next upper", {0, 0, 0, 2, PATH_RAW_PORTAL | PATH_RAW_PASS_FORWARD, 9, 0}, {0, 5}, true,
         {0, 5}, 1, 2},
        {"portal forward, next lower", {0, 5, 0, 2, PATH_RAW_PORTAL | PATH_RAW_PASS_FORWARD, 9, 0}, {0, 0}, true,
         {0, 5}, 1, 1},
        {"portal both ways", {0, 0, 0, 2, PATH_RAW_PORTAL | PATH_RAW_PASS_FORWARD | PATH_RAW_PASS_BACK, 9, 0},
         {0, 5}, true, {0, 5}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PathBuildSegment> segments;
        // Two portals are already filed and the call passes 1 as the start of the group, so the
        // new one is third in the list but has index 1 in the segment.
        std::vector<PathBuildPortal> portals{{2, 0, 1, 0, {0, 0}}, {2, 0, 2, 0, {0, 0}}};
        LogCapture log;
        PathAddSegment(c.record, c.next, 1, &segments, &portals);
        ASSERT_EQ(segments.size(), c.added ? 1u : 0u);
        if (!c.added) {
            // A dropped record must leave a log line as well as no segment; the remaining checks
            // would read a segment that is not there.
            EXPECT_TRUE(log.Saw(u"Degenerate pathing segment at (4, 4)"));
            continue;
        }
        EXPECT_EQ(segments[0].upper, c.upper);
        EXPECT_EQ(segments[0].map, 2);
        EXPECT_EQ(segments[0].portal, c.portal);
        if (c.portal >= 0) {
            ASSERT_EQ(portals.size(), 3u);
            EXPECT_EQ(portals[2].flags, c.flags);
            EXPECT_EQ(portals[2].link, 9);
        }
    }
}

}   // namespace
