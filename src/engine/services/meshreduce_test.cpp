#include "engine/services/meshreduce.h"

#include "engine/services/mesh_test_util.h"
#include "engine/services/meshreduce_internal.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Position then one texture coordinate pair, read as set 0 or as set 1
// (which the reduction does not look at).
constexpr uint32_t FVF_XYZ = 0x201;
constexpr uint32_t FVF_XYZ_UV = 0x101;

struct Reduced {
    bool ok = false;
    std::vector<uint16_t> indices;
};

void Adjacency(const TestMesh& mesh, MeshAdjacency* adj) {
    EXPECT_TRUE(MeshBuildAdjacency(sizeof(TestVertex), mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(),
                                   mesh.indices.data(), 0.1f, adj));
}

Reduced ToCost(const TestMesh& mesh, float maxCost, const std::vector<uint16_t>& locked = {},
               uint32_t fvf = FVF_XYZ_UV) {
    MeshAdjacency adj;
    Adjacency(mesh, &adj);
    TArray<uint16_t> out;
    Reduced r;
    r.ok = MeshReduceToCost(fvf, mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(), mesh.indices.data(),
                            uint32_t(locked.size()), locked.data(), &adj, maxCost, 100, 100, &out);
    r.indices.assign(out.begin(), out.end());
    return r;
}

Reduced ToCount(const TestMesh& mesh, uint32_t target, const std::vector<uint16_t>& locked = {},
                uint32_t fvf = FVF_XYZ_UV) {
    MeshAdjacency adj;
    Adjacency(mesh, &adj);
    TArray<uint16_t> out;
    Reduced r;
    r.ok = MeshReduceToCount(fvf, mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(), mesh.indices.data(),
                             uint32_t(locked.size()), locked.data(), &adj, target, 100, 100, &out);
    r.indices.assign(out.begin(), out.end());
    return r;
}

std::set<uint16_t> Used(const std::vector<uint16_t>& indices) { return {indices.begin(), indices.end()}; }

// Signed area of a triangle seen from +z.
float AreaZ(const TestMesh& mesh, uint16_t a, uint16_t b, uint16_t c) {
    const TestVertex &A = mesh.vertices[a], &B = mesh.vertices[b], &C = mesh.vertices[c];
    return 0.5f * ((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x));
}

// Every output triangle has three distinct vertices in range, and each is
// an input triangle's corners moved onto other input vertices: no new
// positions, and the output is no longer than the input.
void ExpectWellFormed(const TestMesh& mesh, const Reduced& r) {
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.indices.size() % 3, 0u);
    ASSERT_LE(r.indices.size(), mesh.indices.size());
    for (size_t i = 0; i < r.indices.size(); i += 3) {
        uint16_t a = r.indices[i], b = r.indices[i + 1], c = r.indices[i + 2];
        ASSERT_LT(std::max({a, b, c}), mesh.VertexCount());
        EXPECT_TRUE(a != b && b != c && c != a) << i;
    }
}

TEST(MeshReduce, FlatGridLosesItsInteriorAndKeepsItsCorners) {
    TestMesh grid = MakeFlatGrid(8, 6);
    Reduced r = ToCost(grid, 1e-3f, {}, FVF_XYZ);
    ExpectWellFormed(grid, r);
    EXPECT_LT(r.indices.size(), grid.indices.size() / 4);
    std::set<uint16_t> used = Used(r.indices);
    for (uint16_t corner : {0, 8, 6 * 9, 6 * 9 + 8})
        EXPECT_TRUE(used.count(corner)) << "corner " << corner;
    // Still covers the whole grid once, every face the right way up.
    float area = 0;
    for (size_t i = 0; i < r.indices.size(); i += 3) {
        float a = AreaZ(grid, r.indices[i], r.indices[i + 1], r.indices[i + 2]);
        EXPECT_GT(a, 0) << i;
        area += a;
    }
    EXPECT_NEAR(area, 48.0f, 1e-3f);

    // With texture coordinates running across it, moving a vertex smears
    // the texture: the same small cost leaves the grid alone.
    r = ToCost(grid, 1e-3f, {}, FVF_XYZ_UV);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.indices, grid.indices);
}

TEST(MeshReduce, NothingCollapsesAtNoCostOrFullCount) {
    TestMesh grid = MakeFlatGrid(5, 4);
    Reduced r = ToCost(grid, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.indices, grid.indices);
    r = ToCount(grid, grid.TriangleCount());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.indices, grid.indices);
    // The output is appended to what the array holds.
    MeshAdjacency adj;
    Adjacency(grid, &adj);
    TArray<uint16_t> out;
    out.Add(77);
    ASSERT_TRUE(MeshReduceToCost(FVF_XYZ, grid.VertexCount(), grid.vertices.data(), grid.IndexCount(),
                                 grid.indices.data(), 0, nullptr, &adj, 0, 100, 100, &out));
    EXPECT_EQ(out.Count(), grid.IndexCount() + 1);
    EXPECT_EQ(out[0], 77);
}

TEST(MeshReduce, LockedVerticesStayAndEndTheReductionWhenAllIsLocked) {
    TestMesh grid = MakeGrid(6, 6, 1.0f, [](float x, float y) { return 0.3f * std::sin(x) * std::cos(y); });
    std::vector<uint16_t> all(grid.VertexCount());
    for (uint16_t i = 0; i < all.size(); ++i)
        all[i] = i;
    Reduced r = ToCost(grid, 1e30f, all);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.indices, grid.indices);
    r = ToCount(grid, 0, all);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.indices, grid.indices);

    // A few locked vertices are never removed, while the rest collapses
    // hard around them.
    std::vector<uint16_t> locked = {0, 17, 24, 30, 48};
    r = ToCount(grid, 10, locked);
    ExpectWellFormed(grid, r);
    EXPECT_LT(r.indices.size(), grid.indices.size() / 2);
    std::set<uint16_t> used = Used(r.indices);
    for (uint16_t v : locked)
        EXPECT_TRUE(used.count(v)) << v;
}

TEST(MeshReduce, ACountReductionStopsAtItsBudget) {
    // On a closed surface each collapse takes two faces.
    TestMesh torus = MakeTorus(24, 12);
    for (uint32_t target : {500u, 300u, 100u}) {
        Reduced r = ToCount(torus, target, {}, FVF_XYZ);
        ExpectWellFormed(torus, r);
        EXPECT_EQ(r.indices.size() / 3, target) << target;
    }
    Reduced r = ToCount(torus, torus.TriangleCount() + 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.indices.empty());
}

TEST(MeshReduce, FacesKeepTheirInputOrder) {
    TestMesh grid = MakeGrid(8, 8, 1.0f, [](float x, float y) { return 0.2f * std::sin(x + y); });
    Reduced r = ToCount(grid, 60);
    ExpectWellFormed(grid, r);
    // Each output face is an input face with some corners moved; match each
    // to the first later input face that shares a corner in the same place
    // and check the matches run forward.
    size_t next = 0;
    for (size_t i = 0; i < r.indices.size(); i += 3) {
        size_t at = next;
        while (at < grid.indices.size()) {
            bool same = false;
            for (int k = 0; k < 3; ++k)
                same = same || grid.indices[at + k] == r.indices[i + k];
            if (same)
                break;
            at += 3;
        }
        ASSERT_LT(at, grid.indices.size()) << i;
        next = at + 3;
    }
}

TEST(MeshReduce, SeamCopiesMoveTogether) {
    // A bumpy textured grid with a seam down column 4: the two sides of the
    // seam must still meet at the same positions after the reduction.
    TestMesh grid = MakeGrid(8, 8, 1.0f, [](float x, float y) { return 0.3f * std::sin(x) + 0.2f * std::cos(y); }, 4);
    for (uint32_t target : {100u, 40u}) {
        Reduced r = ToCount(grid, target);
        ExpectWellFormed(grid, r);
        std::set<std::pair<float, float>> leftSeam, rightSeam;
        for (size_t i = 0; i < r.indices.size(); ++i) {
            const TestVertex& v = grid.vertices[r.indices[i]];
            if (v.x != 4.0f)
                continue;
            // Which side: the face's other corners.
            const uint16_t* face = &r.indices[i - i % 3];
            float side = 0;
            for (int k = 0; k < 3; ++k)
                side += grid.vertices[face[k]].x - 4.0f;
            (side < 0 ? leftSeam : rightSeam).insert({v.y, v.z});
        }
        EXPECT_EQ(leftSeam, rightSeam) << target;
        EXPECT_FALSE(leftSeam.empty());
    }
}

TEST(MeshReduce, DegenerateTrianglesAreLeftOut) {
    TestMesh grid = MakeFlatGrid(3, 3);
    grid.indices.insert(grid.indices.begin() + 3, {5, 5, 6});
    Reduced r = ToCost(grid, 0);
    ASSERT_TRUE(r.ok);
    TestMesh plain = MakeFlatGrid(3, 3);
    EXPECT_EQ(r.indices, plain.indices);
}

TEST(MeshReduce, RefusesMeshesItCannotRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestMesh grid = MakeFlatGrid(3, 3);
    MeshAdjacency adj;
    Adjacency(grid, &adj);
    auto run = [&](const TestMesh& mesh, const MeshAdjacency& a, uint32_t fvf = FVF_XYZ_UV,
                   std::vector<uint16_t> locked = {}) {
        TArray<uint16_t> out;
        bool ok = MeshReduceToCost(fvf, mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(),
                                   mesh.indices.data(), uint32_t(locked.size()), locked.data(), &a, 1.0f, 100, 100,
                                   &out);
        if (!ok) {
            EXPECT_EQ(out.Count(), 0u);
        }
        return ok;
    };
    ASSERT_TRUE(run(grid, adj));

    TestMesh bad = grid;
    bad.indices[4] = uint16_t(grid.VertexCount());
    EXPECT_FALSE(run(bad, adj)) << "index out of range";
    bad = grid;
    bad.vertices[5].y = nan;
    EXPECT_FALSE(run(bad, adj)) << "position not finite";
    bad = grid;
    bad.vertices[5].u = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(run(bad, adj)) << "texture coordinate not finite";
    EXPECT_TRUE(run(bad, adj, FVF_XYZ)) << "texture coordinates unread";
    EXPECT_FALSE(run(grid, adj, 0x2)) << "no room for a position";
    EXPECT_FALSE(run(grid, adj, FVF_XYZ_UV, {3, uint16_t(grid.VertexCount())})) << "locked out of range";
    bad = grid;
    bad.indices.pop_back();
    EXPECT_FALSE(run(bad, adj)) << "index count";

    MeshAdjacency other;
    Adjacency(MakeFlatGrid(2, 2), &other);
    EXPECT_FALSE(run(grid, other)) << "another mesh's adjacency";
    const std::vector<std::vector<uint16_t>> groups = {
        {2, 1, 2, 2, 1, 3},   // vertex 1 in two groups
        {2, 1, 99},           // member out of range
        {3, 1, 2},            // count past the end
        {0},                  // empty group
    };
    for (const std::vector<uint16_t>& g : groups) {
        MeshAdjacency broken;
        Adjacency(grid, &broken);
        for (uint16_t x : g)
            broken.sharedGroups.Add(x);
        EXPECT_FALSE(run(grid, broken)) << g.size();
    }
}

// Random soups: shared and repeated vertices, duplicated and flipped faces,
// seams, locks and far-apart coordinates. Nothing may break.
TEST(MeshReduce, RandomMeshesReduceToWellFormedOutput) {
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        TestMesh mesh;
        uint32_t vertexCount = 3 + rng() % 40;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            float scale = round % 7 == 0 ? 1e15f : 4.0f;
            if (i > 0 && rng() % 4 == 0)
                mesh.vertices.push_back(mesh.vertices[rng() % i]);   // a seam copy
            else
                mesh.vertices.push_back({scale * float(rng() % 9), scale * float(rng() % 9), float(rng() % 3),
                                         float(rng() % 5) / 4, float(rng() % 5) / 4});
            mesh.vertices.back().u += float(rng() % 2);
        }
        uint32_t triangles = 1 + rng() % 60;
        for (uint32_t t = 0; t < 3 * triangles; ++t)
            mesh.indices.push_back(uint16_t(rng() % vertexCount));
        std::vector<uint16_t> locked;
        for (uint32_t i = rng() % 4; i--;)
            locked.push_back(uint16_t(rng() % vertexCount));
        MeshAdjacency adj;
        if (!MeshBuildAdjacency(sizeof(TestVertex), mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(),
                                mesh.indices.data(), 0.1f, &adj))
            continue;
        Reduced r = ToCount(mesh, rng() % (triangles + 1), locked);
        ExpectWellFormed(mesh, r);
        r = ToCost(mesh, float(rng() % 100), locked, FVF_XYZ);
        ExpectWellFormed(mesh, r);
    }
}

// A thread keeps its working records from call to call: a small mesh
// reduced after a larger one, and after a mesh that was refused half-read,
// comes out as it does on a thread that never reduced before, and so does
// its adjacency.
TEST(MeshReduce, ACallAfterALargerOneGivesTheSameResult) {
    const TestMesh small = MakeGrid(6, 5, 1.0f, [](float x, float y) { return 0.3f * std::sin(x + 2 * y); }, 3);
    const TestMesh large = MakeGrid(60, 50, 0.5f, [](float x, float y) { return std::sin(x) * std::cos(y); }, 20);
    struct Result {
        std::vector<int32_t> raw, welded;
        std::vector<uint16_t> groups;
        Reduced byCount, byCost;
    };
    auto reduceSmall = [&] {
        Result result;
        MeshAdjacency adj;
        Adjacency(small, &adj);
        result.raw.assign(adj.rawAdjacency.begin(), adj.rawAdjacency.end());
        result.welded.assign(adj.weldedAdjacency.begin(), adj.weldedAdjacency.end());
        result.groups.assign(adj.sharedGroups.begin(), adj.sharedGroups.end());
        result.byCount = ToCount(small, 12, {5});
        result.byCost = ToCost(small, 0.5f);
        return result;
    };
    Result fresh;
    std::thread([&] { fresh = reduceSmall(); }).join();
    ExpectWellFormed(large, ToCount(large, 500));
    ExpectWellFormed(large, ToCost(large, 2.0f));
    TestMesh unreadable = large;
    unreadable.vertices.back().u = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(ToCount(unreadable, 500).ok);
    const Result reused = reduceSmall();
    EXPECT_EQ(reused.raw, fresh.raw);
    EXPECT_EQ(reused.welded, fresh.welded);
    EXPECT_EQ(reused.groups, fresh.groups);
    ASSERT_TRUE(reused.byCount.ok);
    EXPECT_EQ(reused.byCount.indices, fresh.byCount.indices);
    ASSERT_TRUE(reused.byCost.ok);
    EXPECT_EQ(reused.byCost.indices, fresh.byCost.indices);
    EXPECT_LT(reused.byCount.indices.size(), small.indices.size());
}

// A thread keeps the records of meshes up to the kept size for its next
// call, and lets a larger mesh's go when its call ends.
TEST(MeshReduce, ALargeMeshsRecordsGoWhenItsCallEnds) {
    const TestMesh small = MakeGrid(6, 5, 1.0f, [](float x, float y) { return 0.3f * std::sin(x + 2 * y); });
    const TestMesh large = MakeGrid(100, 90, 0.5f, [](float x, float y) { return std::sin(x) * std::cos(y); });
    ASSERT_GT(large.TriangleCount(), MESH_KEPT_TRIANGLES);
    std::thread([&] {
        const IMeshReduce::Reducer& r = IMeshReduce::ThreadReducer();
        ExpectWellFormed(small, ToCount(small, 20));
        EXPECT_GE(r.faces.capacity(), small.TriangleCount());
        ExpectWellFormed(large, ToCount(large, 2000));
        EXPECT_EQ(r.faces.capacity(), 0u);
        EXPECT_EQ(r.edges.capacity(), 0u);
        EXPECT_EQ(r.vertices.capacity(), 0u);
        ExpectWellFormed(small, ToCount(small, 20));
        EXPECT_GE(r.faces.capacity(), small.TriangleCount());
    }).join();
}

// A fan of many faces around one vertex, whose edges and faces are found on
// the short rings of the rim, reduces as a fan small enough for its
// centre's ring to be walked does: one face less per collapse, none turned
// over.
TEST(MeshReduce, AFanAroundOneVertexLosesAFacePerCollapse) {
    auto fan = [](uint32_t n) {
        TestMesh m;
        m.vertices.push_back({0, 0, 0, 0.5f, 0.5f});
        for (uint32_t i = 0; i < n; ++i) {
            float a = 6.2831853f * float(i) / float(n);
            m.vertices.push_back({std::cos(a), std::sin(a), 0.05f * std::sin(3 * a), 0.5f + 0.5f * std::cos(a),
                                  0.5f + 0.5f * std::sin(a)});
        }
        for (uint32_t i = 0; i < n; ++i)
            m.indices.insert(m.indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % n)});
        return m;
    };
    for (uint32_t n : {IMeshReduce::RING_SHORT - 2, 4 * IMeshReduce::RING_SHORT, 3000u}) {
        const TestMesh m = fan(n);
        Reduced r = ToCount(m, n / 2);
        ExpectWellFormed(m, r);
        // Each collapse takes one rim vertex and its two faces become one.
        EXPECT_EQ(r.indices.size(), 3 * (n - n / 4)) << n;
        for (size_t i = 0; i < r.indices.size(); i += 3)
            EXPECT_GT(AreaZ(m, r.indices[i], r.indices[i + 1], r.indices[i + 2]), 0) << n << " " << i;
    }
}

// The results of both reductions over a varied set of meshes, hashed.
uint64_t HashOfResults() {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t x) {
        hash ^= x;
        hash *= 1099511628211ull;
    };
    auto run = [&](const TestMesh& m, bool byCount, uint32_t target, float maxCost,
                   const std::vector<uint16_t>& locked, uint32_t fvf) {
        MeshAdjacency adj;
        if (!MeshBuildAdjacency(sizeof(TestVertex), m.VertexCount(), m.vertices.data(), m.IndexCount(),
                                m.indices.data(), 0.1f, &adj)) {
            mix(7);
            return;
        }
        TArray<uint16_t> out;
        const bool ok = byCount ? MeshReduceToCount(fvf, m.VertexCount(), m.vertices.data(), m.IndexCount(),
                                                    m.indices.data(), uint32_t(locked.size()), locked.data(), &adj,
                                                    target, 100, 100, &out)
                                : MeshReduceToCost(fvf, m.VertexCount(), m.vertices.data(), m.IndexCount(),
                                                   m.indices.data(), uint32_t(locked.size()), locked.data(), &adj,
                                                   maxCost, 100, 100, &out);
        mix(ok);
        mix(out.Count());
        for (uint16_t i : out)
            mix(i);
    };
    std::mt19937 rng(17);
    // Random soups: seam copies, repeated and flipped faces, locks.
    for (int round = 0; round < 150; ++round) {
        TestMesh m;
        const uint32_t vertexCount = 3 + rng() % 40;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            if (i > 0 && rng() % 4 == 0)
                m.vertices.push_back(m.vertices[rng() % i]);
            else
                m.vertices.push_back({4.0f * float(rng() % 9), 4.0f * float(rng() % 9), float(rng() % 3),
                                      float(rng() % 5) / 4, float(rng() % 5) / 4});
            m.vertices.back().u += float(rng() % 2);
        }
        const uint32_t triangles = 1 + rng() % 60;
        for (uint32_t t = 0; t < 3 * triangles; ++t)
            m.indices.push_back(uint16_t(rng() % vertexCount));
        std::vector<uint16_t> locked;
        for (uint32_t i = rng() % 4; i--;)
            locked.push_back(uint16_t(rng() % vertexCount));
        run(m, true, rng() % (triangles + 1), 0, locked, FVF_XYZ_UV);
        run(m, false, 0, float(rng() % 100), locked, FVF_XYZ);
    }
    // Grids, flat ones full of equal costs, with seams, locks and repeated
    // faces in every turn of their corners.
    for (int g = 0; g < 40; ++g) {
        const uint32_t cols = 2 + rng() % 12, rows = 2 + rng() % 12;
        const float bump = g % 3 == 0 ? 0.0f : 0.3f;
        TestMesh m = MakeGrid(cols, rows, 1.0f, [&](float x, float y) { return bump * std::sin(x + float(g) * y); },
                              g % 2 ? 1 + rng() % cols : 0);
        const uint32_t n = m.TriangleCount();
        for (uint32_t i = g % 4 == 3 ? rng() % (n + 1) : 0; i--;) {
            const uint32_t t = rng() % n;
            const uint16_t a = m.indices[3 * t], b = m.indices[3 * t + 1], c = m.indices[3 * t + 2];
            const uint16_t turns[4][3] = {{a, b, c}, {b, c, a}, {a, c, b}, {c, b, a}};
            const uint16_t* turn = turns[rng() % 4];
            m.indices.insert(m.indices.end(), turn, turn + 3);
        }
        std::vector<uint16_t> locked;
        for (uint32_t i = rng() % 3; i--;)
            locked.push_back(uint16_t(rng() % m.VertexCount()));
        run(m, true, m.TriangleCount() / (2 + rng() % 10), 0, locked, FVF_XYZ_UV);
        run(m, false, 0, float(rng() % 20) / 10, locked, FVF_XYZ);
    }
    // A crowded edge: forty faces on one edge, some twice.
    TestMesh book;
    book.vertices.push_back({0, 0, 0, 0, 0});
    book.vertices.push_back({0, 0, 1, 0, 1});
    for (uint32_t i = 0; i < 40; ++i) {
        const float a = 6.2831853f * float(i) / 40;
        book.vertices.push_back({std::cos(a), std::sin(a), 0.5f, float(i) / 40, 0.5f});
        book.indices.insert(book.indices.end(), {0, 1, uint16_t(2 + i)});
    }
    for (uint32_t i = 0; i < 10; ++i)
        book.indices.insert(book.indices.end(), {1, 0, uint16_t(2 + rng() % 40)});
    run(book, true, 20, 0, {}, FVF_XYZ_UV);
    run(book, false, 0, 1e30f, {}, FVF_XYZ);
    // A fan with some faces repeated the other way round.
    TestMesh fan;
    fan.vertices.push_back({0, 0, 0, 0, 0});
    for (uint32_t i = 0; i < 100; ++i) {
        const float a = 6.2831853f * float(i) / 100;
        fan.vertices.push_back({10 * std::cos(a), 10 * std::sin(a), float(rng() % 5) * 0.1f, float(i) / 100, 0});
    }
    for (uint32_t i = 0; i < 100; ++i)
        fan.indices.insert(fan.indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % 100)});
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t t = rng() % 100;
        fan.indices.insert(fan.indices.end(), {0, uint16_t(1 + (t + 1) % 100), uint16_t(1 + t)});
    }
    run(fan, true, 60, 0, {}, FVF_XYZ_UV);
    run(fan, false, 0, 1e30f, {}, FVF_XYZ);
    return hash;
}

// Which edge collapses next follows every rounding of the costs and every
// tie the queue breaks, and the work that makes the reduction faster must
// leave it alone: a hash of the results over a varied set of meshes pins
// it. A change meant to alter the results records the new value.
TEST(MeshReduce, ResultsOverVariedMeshesStayAsRecorded) {
    EXPECT_EQ(HashOfResults(), 0x5fb8b61c343bb70aull);
}

// The validity walk compares squared lengths with the bound instead of
// taking their fast roots: that is only the same test while the fast root
// never falls as its argument grows. Every pattern near the bound, a spread
// over all the rest, infinity and NaN agree.
TEST(MeshReduce, TheFlatFaceBoundAgreesWithTheFastRoot) {
    const float bound = IMeshReduce::FastSqrtBound(0.001f);
    auto agrees = [&](uint32_t bits) {
        float x = std::bit_cast<float>(bits);
        float root = x;
        MathFastSqrt(&root);
        return (root < 0.001f) == (x < bound);
    };
    const uint32_t at = std::bit_cast<uint32_t>(bound);
    for (uint32_t bits = at - (1u << 20); bits < at + (1u << 20); ++bits)
        ASSERT_TRUE(agrees(bits)) << std::hex << bits;
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 4099)
        ASSERT_TRUE(agrees(bits)) << std::hex << bits;
    EXPECT_TRUE(agrees(0x7F800000u));
    EXPECT_TRUE(agrees(0x7FC00000u));
}

}  // namespace
