#include "engine/services/meshweld.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

struct Point {
    float x, y, z;
};

// The welding as the diagonal hash does it, key by key, one record at a
// time, which the weld must reproduce exactly.
std::vector<uint32_t> ReferenceWeld(const std::vector<Point>& points, float tolerance) {
    std::map<int32_t, std::vector<uint32_t>> cells;
    std::vector<Point> records;
    std::vector<uint32_t> weldOf;
    for (const Point& p : points) {
        int32_t cell = int32_t((p.x + p.y + p.z) / (10 * tolerance));
        uint32_t found = UINT32_MAX;
        for (int32_t key = cell - 1; key <= cell + 1 && found == UINT32_MAX; ++key)
            for (uint32_t r : cells[key]) {
                float dx = records[r].x - p.x, dy = records[r].y - p.y, dz = records[r].z - p.z;
                if (dx * dx + dy * dy + dz * dz <= tolerance * tolerance) {
                    found = r;
                    break;
                }
            }
        if (found == UINT32_MAX) {
            found = uint32_t(records.size());
            records.push_back(p);
            cells[cell].push_back(found);
        }
        weldOf.push_back(found);
    }
    return weldOf;
}

// Welds the points laid out vertexSize bytes apart (the rest of each vertex
// filled with a pattern the weld must not read as a position).
std::vector<uint32_t> Weld(const std::vector<Point>& points, float tolerance, uint32_t vertexSize,
                           uint32_t* records) {
    std::vector<uint8_t> bytes(points.size() * vertexSize, 0xA5);
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(&bytes[i * vertexSize], &points[i], sizeof(Point));
    std::vector<uint32_t> weldOf(points.size());
    *records = MeshWeldPositions(vertexSize, uint32_t(points.size()), bytes.data(), tolerance, weldOf.data());
    return weldOf;
}

void ExpectSameAsReference(const std::vector<Point>& points, float tolerance, const char* what, uint32_t seed) {
    const std::vector<uint32_t> expected = ReferenceWeld(points, tolerance);
    for (uint32_t vertexSize : {12u, 20u, 32u}) {
        uint32_t records = 0;
        const std::vector<uint32_t> weldOf = Weld(points, tolerance, vertexSize, &records);
        ASSERT_EQ(weldOf, expected) << what << ", seed " << seed << ", tolerance " << tolerance << ", vertex size "
                                    << vertexSize;
        ASSERT_EQ(records, *std::max_element(expected.begin(), expected.end()) + 1) << what;
    }
}

// Point sets that put the weld's choices on edge: clusters denser than the
// tolerance, so that a vertex lies within reach of several records of
// different keys; copies and steps of exactly the tolerance; positions on
// the borders of the diagonal cells and of any power-of-two grid the search
// may use; lattices far from the origin, where the f32 steps are coarse.
std::vector<Point> MakePoints(int kind, std::mt19937& rng, float t, uint32_t count) {
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Point> points;
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    switch (kind) {
    case 0: {   // clusters, jittered within a little more than the tolerance
        const float spread = t * (1.5f + 30 * unit(rng));
        std::vector<Point> centres(1 + pick(60));
        for (Point& c : centres)
            c = {(2 * unit(rng) - 1) * spread, (2 * unit(rng) - 1) * spread, (2 * unit(rng) - 1) * spread};
        while (points.size() < count) {
            const Point& c = centres[pick(uint32_t(centres.size()))];
            const float j = 0.7f * t;
            points.push_back({c.x + (2 * unit(rng) - 1) * j, c.y + (2 * unit(rng) - 1) * j,
                              c.z + (2 * unit(rng) - 1) * j});
        }
        break;
    }
    case 1: {   // a lattice of tolerance steps, with exact copies
        const float offset = float(int(pick(2001)) - 1000) * t;
        while (points.size() < count) {
            Point p = {offset + float(pick(12)) * t, float(pick(12)) * t, -float(pick(12)) * t};
            points.push_back(p);
            if (pick(4) == 0)
                points.push_back(p);
        }
        break;
    }
    case 2: {   // on the borders: multiples of 2, 4, 8, 10, 16, 64 tolerances
        const float steps[] = {2, 4, 8, 10, 16, 64, 80, 128};
        while (points.size() < count) {
            const float step = steps[pick(8)] * t;
            const float nudge = pick(3) == 0 ? (pick(2) ? 1 : -1) * t * std::ldexp(1.0f, -int(pick(24))) : 0;
            Point p = {float(int(pick(9)) - 4) * step + nudge, float(int(pick(9)) - 4) * step,
                       float(int(pick(9)) - 4) * step - nudge};
            points.push_back(p);
            // One exactly a tolerance away along an axis, and one a little
            // further or nearer.
            if (pick(2)) {
                Point q = p;
                (&q.x)[pick(3)] += (pick(2) ? 1 : -1) * t * (pick(2) ? 1.0f : 1.0f + (unit(rng) - 0.5f) * 1e-5f);
                points.push_back(q);
            }
        }
        break;
    }
    case 3: {   // far from the origin, steps near the f32 resolution
        const float base = std::ldexp(1.0f, 10 + int(pick(14))) * t;
        const float step = std::max(base * std::ldexp(1.0f, -23), t * 0.3f);
        while (points.size() < count)
            points.push_back({base + float(pick(20)) * step, -base + float(pick(20)) * step, float(pick(5)) * step});
        break;
    }
    default: {   // scattered far apart, each in a neighbourhood of its own
        while (points.size() < count)
            points.push_back({float(pick(4000)) * 70 * t, float(pick(4000)) * 70 * t, float(pick(8)) * 70 * t});
        break;
    }
    }
    std::shuffle(points.begin(), points.end(), rng);
    // Now and then copies right after their originals, as meshes split
    // along seams often have them.
    if (pick(2))
        for (size_t i = 0; i < points.size(); ++i)
            if (pick(6) == 0)
                points.insert(points.begin() + i + 1, points[i]);
    points.resize(count);
    return points;
}

TEST(MeshWeld, MatchesTheDiagonalSearch) {
    const char* kinds[] = {"clusters", "lattice with copies", "borders", "far out", "scattered"};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const float tolerances[] = {0.1f, 0.01f, 1.0f, 0.37f, 3.3f, 0.001f};
        const float t = tolerances[seed % 6];
        const int kind = int(seed % 5);
        const uint32_t count = 1 + rng() % 2500;
        ExpectSameAsReference(MakePoints(kind, rng, t, count), t, kinds[kind], seed);
    }
}

TEST(MeshWeld, WeldsWithinTheToleranceAndNotBeyond) {
    struct Case {
        const char* what;
        Point a, b;
        bool welded;
    } cases[] = {
        {"same place", {1, 2, 3}, {1, 2, 3}, true},
        {"0.05 apart across a diagonal cell border", {0.33f, 0.33f, 0.33f}, {0.35f, 0.35f, 0.34f}, true},
        {"just beyond", {0, 0, 0}, {0, 0, 0.1001f}, false},
        {"either side of the origin", {0, 0, 0.04f}, {0, 0, -0.05f}, true},
        {"across a cube border far out", {4096.79f, 0, 0}, {4096.81f, 0, 0}, true},
        {"minus zero beside zero", {0, -0.0f, 0}, {-0.0f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        uint32_t records = 0;
        const std::vector<uint32_t> weldOf = Weld({c.a, {50, 50, 50}, c.b}, 0.1f, 12, &records);
        EXPECT_EQ(weldOf[2] == weldOf[0], c.welded) << c.what;
        EXPECT_EQ(records, c.welded ? 2u : 3u) << c.what;
    }
}

TEST(MeshWeld, RefusesPositionsWithoutACell) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Point bad : {Point{nan, 0, 0}, Point{0, -inf, 0}, Point{3e38f, 3e38f, 0}, Point{1e9f, 0, 0},
                      Point{1e9f, -1e9f, 0}}) {
        uint32_t records = 7;
        Weld({{0, 0, 0}, bad, {1, 1, 1}}, 0.1f, 12, &records);
        EXPECT_EQ(records, 0u) << bad.x << " " << bad.y;
    }
    // Far, but with cells: welded as anywhere else.
    uint32_t records = 0;
    const std::vector<uint32_t> weldOf = Weld({{4e8f, 1, 1}, {4e8f, 1, 1}}, 0.1f, 12, &records);
    EXPECT_EQ(records, 1u);
    EXPECT_EQ(weldOf, (std::vector<uint32_t>{0, 0}));
}

TEST(MeshWeld, LaterMeshesOnTheSameThreadStartAfresh) {
    // A big scattered mesh, then small ones: nothing of the first shows.
    std::mt19937 rng(3);
    const std::vector<Point> big = MakePoints(4, rng, 0.1f, 20000);
    uint32_t records = 0;
    ASSERT_EQ(Weld(big, 0.1f, 12, &records), ReferenceWeld(big, 0.1f));
    for (int round = 0; round < 3; ++round) {
        const std::vector<Point> small = MakePoints(round, rng, 0.1f, 300);
        ExpectSameAsReference(small, 0.1f, "after a big mesh", uint32_t(round));
    }
    ExpectSameAsReference(big, 0.1f, "the big mesh again", 0);
}

TEST(MeshWeld, AMeshAfterAnotherOverTheSameBlocks) {
    // The same places met in another order number their blocks otherwise:
    // what the weld remembers of the blocks of one mesh must not lead the
    // next astray. Then a mesh over some of them and places of its own.
    std::mt19937 rng(5);
    const std::vector<Point> first = MakePoints(1, rng, 0.1f, 2000);
    ExpectSameAsReference(first, 0.1f, "first", 5);
    std::vector<Point> reversed(first.rbegin(), first.rend());
    ExpectSameAsReference(reversed, 0.1f, "the same places reversed", 5);
    std::vector<Point> some(first.begin() + 1000, first.begin() + 1100);
    for (uint32_t i = 0; i < 50; ++i)
        some.push_back({first[i].x + 7.3f, first[i].y, first[i].z - 2.1f});
    ExpectSameAsReference(some, 0.1f, "some of them and new ones", 5);
}

TEST(MeshWeld, GivesBackTheMemoryOfAHugeMeshAfterASmallOne) {
    std::mt19937 rng(9);
    const std::vector<Point> big = MakePoints(4, rng, 0.1f, 60000);
    uint32_t records = 0;
    Weld(big, 0.1f, 12, &records);
    const size_t afterBig = MeshWeldScratchBytes();
    // Meshes of one size keep what they use.
    Weld(big, 0.1f, 12, &records);
    EXPECT_EQ(MeshWeldScratchBytes(), afterBig);
    const std::vector<Point> small = MakePoints(0, rng, 0.1f, 300);
    ExpectSameAsReference(small, 0.1f, "after a huge mesh", 9);
    EXPECT_LT(MeshWeldScratchBytes(), afterBig / 4);
    ExpectSameAsReference(big, 0.1f, "the huge mesh again", 9);
}

}  // namespace
