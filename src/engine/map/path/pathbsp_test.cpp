/*
 * Checks the segment BSP's split fractions, vertex marks and cut output in two ways: against a
 * quadratic reference that compares a new segment with each earlier one, and against small cases
 * worked by hand. In the random test both sides share one history: after each kept segment the
 * reference's list takes the BSP's cut output, not the segment as drawn. Fractions run from a
 * segment's upper end, so the horizontal cases read from right to left.
 */
#include "engine/map/path/pathbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

PathBuildSegment BspSeg(double x0, double y0, double x1, double y1, int16_t portal = -1) {
    // The end with the greater y is the upper one, and on equal y the one with the greater x. (0,
    // 0)-(10, 0) therefore gets upper (10, 0) and vector (-10, 0).
    const bool firstUpper = y0 > y1 || (y0 == y1 && x0 >= x1);
    PathBuildSegment s;
    s.upper = firstUpper ? PathBuildPoint{x0, y0} : PathBuildPoint{x1, y1};
    s.lower = firstUpper ? PathBuildPoint{x1, y1} : PathBuildPoint{x0, y0};
    s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
    s.map = 0;
    s.portal = portal;
    return s;
}

// When dropped is set, splits is empty and output holds nothing to compare.
struct BspResult {
    bool dropped;
    std::vector<PathBspSplit> splits;
    PathBuildSegment output;
};

// Every earlier output segment against the new one, without a tree.
BspResult BruteSplits(const std::vector<PathBuildSegment>& earlier, const PathBuildSegment& s) {
    // Both ends start out as new vertices; an earlier segment that ends there clears the mark.
    std::vector<PathBspSplit> found{{0.0, 1}, {1.0, 1}};
    std::vector<std::pair<double, double>> ranges;
    const PathBuildPoint a = s.upper, b = s.lower, d = s.vector;
    for (const PathBuildSegment& n : earlier) {
        // The cross product of the two directions; zero means parallel, which the division further
        // down cannot take.
        const double den = d.x * n.vector.y - d.y * n.vector.x;
        if (den == 0) {
            // Parallel but on another line: the two share no point.
            if ((n.lower.x - a.x) * d.y != d.x * (n.lower.y - a.y))
                continue;
            if (n.upper == a || n.lower == a)
                found[0].vertex = 0;
            if (n.upper == b || n.lower == b)
                found[1].vertex = 0;
            // Projecting on the axis where the segment is longer keeps the divisor away from zero
            // for vertical and horizontal segments alike.
            const bool onX = std::fabs(d.x) > std::fabs(d.y);
            double t0 = onX ? (n.upper.x - a.x) / d.x : (n.upper.y - a.y) / d.y;
            double t1 = onX ? (n.lower.x - a.x) / d.x : (n.lower.y - a.y) / d.y;
            if (t1 < t0)
                std::swap(t0, t1);
            if (0 < t0 && t0 < 1)
                found.push_back({t0, 0});
            if (t1 > 0 && t1 < 1)
                found.push_back({t1, 0});
            // Segments that only touch at an end cover nothing, so they add no range.
            if (t1 > 0 && t0 < 1)
                ranges.push_back({t0, t1});
            continue;
        }
        // Solves a + t * d = n.upper + u * n.vector. For (5, 10)-(5, 0) against (10, 5)-(0, 5),
        // den is -100, t is -50 / -100 = 0.5 and u is also 0.5, a proper crossing.
        const double t = ((a.y - n.upper.y) * n.vector.x - n.vector.y * (a.x - n.upper.x)) / den;
        const double u = (d.x * (a.y - n.upper.y) - d.y * (a.x - n.upper.x)) / den;
        const bool uEnd = u == 0 || u == 1;
        // A point where the earlier segment ends has its vertex already, hence mark 0. A new
        // segment that ends in the middle of an earlier one keeps mark 1 for that end.
        if (t == 0 && uEnd)
            found[0].vertex = 0;
        else if (t == 1 && uEnd)
            found[1].vertex = 0;
        else if (0 < t && t < 1 && uEnd)
            found.push_back({t, 0});
        else if (0 < t && t < 1 && 0 < u && u < 1)
            found.push_back({t, 1});
    }
    // Merge the covered ranges.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& r : ranges) {
        // Ranges that meet at a point are joined, so two earlier segments laid end to end can
        // cover the new one together.
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    BspResult result{};
    for (const auto& r : merged) {
        // The ranges are sorted and disjoint by now, so the first one is the only candidate to
        // cover 0 to 1 whole.
        if (r.second >= 0) {
            if (r.first <= 0 && r.second >= 1) {
                result.dropped = true;
                return result;
            }
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const PathBspSplit& x, const PathBspSplit& y) { return x.t < y.t; });
    for (const PathBspSplit& p : found) {
        bool inside = false;
        // The comparison is strict: the ends of a covered range stay as split points, while what
        // lies between them goes.
        for (const auto& r : merged)
            inside |= r.first < p.t && p.t < r.second;
        if (inside)
            continue;
        // Several earlier segments can meet the new one at the same fraction. The point counts as
        // new only if every one of them says so.
        if (!result.splits.empty() && result.splits.back().t == p.t)
            result.splits.back().vertex &= p.vertex;
        else
            result.splits.push_back(p);
    }
    const double t0 = result.splits.front().t, t1 = result.splits.back().t;
    result.output = s;
    result.output.upper = {a.x + t0 * d.x, a.y + t0 * d.y};
    result.output.lower = {a.x + t1 * d.x, a.y + t1 * d.y};
    result.output.vector = {result.output.lower.x - result.output.upper.x,
                            result.output.lower.y - result.output.upper.y};
    return result;
}

TEST(PathBsp, RandomSegmentSetsAgreeWithBruteForce) {
    // Small integer lattices make shared ends, collinear overlaps and end
    // points on other segments common.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        // The smaller lattice of 5 by 5 points makes coincident ends and overlaps more frequent.
        const int span = seed % 3 == 0 ? 4 : 9;
        std::uniform_int_distribution<int> coord(0, span);
        PathBsp* bsp = PathBspCreate(0);
        std::vector<PathBuildSegment> inserted;
        for (int k = 0; k < 40; ++k) {
            PathBuildSegment s;
            // Draws again until the ends differ, since a segment's vector must not be zero.
            do {
                const int x0 = coord(rng), y0 = coord(rng);
                // Many axis-aligned and diagonal segments.
                int x1 = coord(rng), y1 = coord(rng);
                if (k % 4 == 1)
                    y1 = y0;
                if (k % 4 == 2)
                    x1 = x0;
                s = BspSeg(x0, y0, x1, y1);
            } while (s.vector.x == 0 && s.vector.y == 0);
            const BspResult expected = BruteSplits(inserted, s);
            TArray<PathBspSplit> splits;
            PathBuildSegment output{};
            PathBspInsert(bsp, s, &output, &splits);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " segment " << k);
            // A covered segment has no output to compare, and it does not join the reference's
            // list.
            if (expected.dropped) {
                EXPECT_EQ(splits.Count(), 0u);
                continue;
            }
            ASSERT_EQ(splits.Count(), expected.splits.size());
            for (uint32_t i = 0; i < splits.Count(); ++i) {
                EXPECT_DOUBLE_EQ(splits[i].t, expected.splits[i].t) << i;
                EXPECT_EQ(splits[i].vertex, expected.splits[i].vertex) << i;
            }
            // The ends are compared exactly, while the fractions above may differ by a few units
            // in the last place.
            EXPECT_EQ(output.upper, expected.output.upper);
            EXPECT_EQ(output.lower, expected.output.lower);
            inserted.push_back(output);
        }
        PathBspDestroy(bsp);
    }
}

TEST(PathBsp, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<PathBuildSegment> before;
        PathBuildSegment segment;
        std::vector<PathBspSplit> splits;   // empty: dropped
    };
    // In "overlap inside" the segment runs from x = 10 to 0, so the earlier one from 5 to 3 gives
    // (10 - 5) / 10 = 0.5 and (10 - 3) / 10 = 0.7, both with mark 0 because the earlier segment
    // ends there.
    const Case cases[] = {
        {"first segment whole", {}, BspSeg(0, 0, 10, 10), {{0, 1}, {1, 1}}},
        {"shared end point", {BspSeg(0, 0, 10, 0)}, BspSeg(10, 0, 10, 10), {{0, 1}, {1, 0}}},
        {"crossing splits the later one", {BspSeg(0, 5, 10, 5)}, BspSeg(5, 0, 5, 10), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"end point on it", {BspSeg(0, 5, 5, 5)}, BspSeg(5, 0, 5, 10), {{0, 1}, {0.5, 0}, {1, 1}}},
        {"on a longer collinear one", {BspSeg(0, 0, 10, 0)}, BspSeg(2, 0, 6, 0), {}},
        {"partial overlap", {BspSeg(0, 0, 6, 0)}, BspSeg(4, 0, 10, 0), {{0, 1}, {2.0 / 3.0, 0}}},
        {"overlap inside", {BspSeg(3, 0, 5, 0)}, BspSeg(0, 0, 10, 0), {{0, 1}, {0.5, 0}, {0.7, 0}, {1, 1}}},
        {"parallel apart", {BspSeg(0, 1, 10, 1)}, BspSeg(0, 0, 10, 0), {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathBsp* bsp = PathBspCreate(0);
        for (const PathBuildSegment& b : c.before) {
            TArray<PathBspSplit> ignored;
            PathBuildSegment out;
            PathBspInsert(bsp, b, &out, &ignored);
        }
        TArray<PathBspSplit> splits;
        PathBuildSegment out{};
        PathBspInsert(bsp, c.segment, &out, &splits);
        ASSERT_EQ(splits.Count(), c.splits.size());
        for (uint32_t i = 0; i < splits.Count(); ++i) {
            EXPECT_NEAR(splits[i].t, c.splits[i].t, 1e-12) << i;
            EXPECT_EQ(splits[i].vertex, c.splits[i].vertex) << i;
        }
        PathBspDestroy(bsp);
    }
}

TEST(PathBsp, PartialOverlapCutsTheOutputSegment) {
    PathBsp* bsp = PathBspCreate(0);
    TArray<PathBspSplit> splits;
    PathBuildSegment out{};
    PathBspInsert(bsp, BspSeg(0, 0, 6, 0), &out, &splits);
    // The caller has to empty the array between two insertions.
    splits.SetCount(0);
    // Upper end (10, 0), lower end (4, 0): the covered part [4, 6] is cut.
    PathBspInsert(bsp, BspSeg(4, 0, 10, 0), &out, &splits);
    EXPECT_EQ(out.upper, (PathBuildPoint{10, 0}));
    EXPECT_NEAR(out.lower.x, 6, 1e-12);
    EXPECT_EQ(out.lower.y, 0);
    // The vector has to follow the cut end: 6 - 10 = -4, no longer -6.
    EXPECT_NEAR(out.vector.x, -4, 1e-12);
    PathBspDestroy(bsp);
}

}   // namespace
