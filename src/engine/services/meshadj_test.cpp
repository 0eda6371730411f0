#include "engine/services/meshadj.h"

#include "engine/services/mesh_test_util.h"
#include "testing/zv_test.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<int32_t> Raw(const MeshAdjacency& adj) { return {adj.rawAdjacency.begin(), adj.rawAdjacency.end()}; }
std::vector<int32_t> Welded(const MeshAdjacency& adj) {
    return {adj.weldedAdjacency.begin(), adj.weldedAdjacency.end()};
}
std::vector<uint16_t> Groups(const MeshAdjacency& adj) { return {adj.sharedGroups.begin(), adj.sharedGroups.end()}; }

bool Build(const TestMesh& mesh, MeshAdjacency* adj, float tolerance = 0.1f) {
    return MeshBuildAdjacency(sizeof(TestVertex), mesh.VertexCount(), mesh.vertices.data(), mesh.IndexCount(),
                              mesh.indices.data(), tolerance, adj);
}

TEST(MeshAdjacency, IdenticalPositionsFormOneGroupLastWeldedFirst) {
    TestMesh mesh;
    mesh.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 1, 1}};
    mesh.indices = {0, 1, 2, 3, 2, 1};
    MeshAdjacency adj;
    ASSERT_TRUE(Build(mesh, &adj));
    EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 3, 1}));
}

TEST(MeshAdjacency, WeldsAcrossADiagonalCellBoundary) {
    // Sums 0.99 and 1.04: cells 0 and 1 at ten tolerances a cell, 0.03 apart.
    TestMesh mesh;
    mesh.vertices = {{0.33f, 0.33f, 0.33f, 0, 0}, {5, 5, 5, 0, 0}, {0.35f, 0.35f, 0.34f, 0, 0}};
    mesh.indices = {0, 1, 2};
    MeshAdjacency adj;
    ASSERT_TRUE(Build(mesh, &adj));
    EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 2, 0}));

    // Just beyond the tolerance stays apart; within it on the other side of
    // the origin's wide cell too.
    mesh.vertices = {{0, 0, 0.f, 0, 0}, {5, 5, 5, 0, 0}, {0, 0, 0.1001f, 0, 0}};
    ASSERT_TRUE(Build(mesh, &adj));
    EXPECT_TRUE(Groups(adj).empty());
    mesh.vertices = {{0, 0, 0.04f, 0, 0}, {5, 5, 5, 0, 0}, {0, 0, -0.05f, 0, 0}};
    ASSERT_TRUE(Build(mesh, &adj));
    EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 2, 0}));
}

TEST(MeshAdjacency, BordersSeamsAndNeighbours) {
    // Two triangles over the diagonal of a unit square: by vertex numbers
    // (0 1 2 / 2 1 3), and the same with the second triangle on copies of
    // the diagonal's vertices (a seam).
    TestMesh shared;
    shared.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}};
    shared.indices = {0, 1, 2, 2, 1, 3};
    MeshAdjacency adj;
    ASSERT_TRUE(Build(shared, &adj));
    EXPECT_EQ(Raw(adj), (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(Welded(adj), Raw(adj));
    EXPECT_TRUE(Groups(adj).empty());

    TestMesh seam = shared;
    seam.vertices.push_back({0, 1, 0, 1, 0});   // 4: copy of 2
    seam.vertices.push_back({1, 0, 0, 1, 0});   // 5: copy of 1
    seam.indices = {0, 1, 2, 4, 5, 3};
    ASSERT_TRUE(Build(seam, &adj));
    EXPECT_EQ(Raw(adj), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Welded(adj), (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 5, 1, 2, 4, 2}));
}

TEST(MeshAdjacency, ADirectedEdgeUsedTwiceKeepsItsFirstTriangle) {
    TestMesh mesh;
    mesh.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, 1, 0, 0}};
    // Triangles 0 and 1 both run 0 -> 1; triangle 2 runs 1 -> 0.
    mesh.indices = {0, 1, 2, 0, 1, 4, 1, 0, 3};
    MeshAdjacency adj;
    ASSERT_TRUE(Build(mesh, &adj));
    EXPECT_EQ(Raw(adj)[0], 2);
    EXPECT_EQ(Raw(adj)[3], 2);
    EXPECT_EQ(Raw(adj)[6], 0);
    EXPECT_EQ(Welded(adj), Raw(adj));

    // The same around a vertex with more edges than a short list holds,
    // which is searched another way: a fan of 19 triangles around vertex 0,
    // a 20th that runs 0 -> 1 again and a 21st that runs 1 -> 0.
    TestMesh fan;
    fan.vertices.push_back({0, 0, 0, 0, 0});
    for (int i = 1; i <= 22; ++i)
        fan.vertices.push_back({std::cos(0.25f * i), std::sin(0.25f * i), 0.01f * i, 0, 0});
    for (uint16_t i = 1; i < 20; ++i)
        fan.indices.insert(fan.indices.end(), {0, i, uint16_t(i + 1)});
    fan.indices.insert(fan.indices.end(), {0, 1, 21, 1, 0, 22});
    ASSERT_TRUE(Build(fan, &adj));
    EXPECT_EQ(Raw(adj)[3 * 20], 0);
    EXPECT_EQ(Raw(adj)[0], 20);
    EXPECT_EQ(Raw(adj)[3 * 19], 20);
}

TEST(MeshAdjacency, ClosedAndOpenMeshes) {
    // Every edge of a torus has a neighbour, and the neighbour points back.
    TestMesh torus = MakeTorus(12, 8);
    MeshAdjacency adj;
    ASSERT_TRUE(Build(torus, &adj));
    std::vector<int32_t> raw = Raw(adj);
    for (uint32_t i = 0; i < raw.size(); ++i) {
        ASSERT_GE(raw[i], 0) << i;
        uint32_t t = i / 3, k = i % 3;
        uint16_t a = torus.indices[i], b = torus.indices[3 * t + (k + 1) % 3];
        bool back = false;
        for (uint32_t m = 0; m < 3; ++m)
            back = back || (raw[3 * raw[i] + m] == int32_t(t) && torus.indices[3 * raw[i] + m] == b &&
                            torus.indices[3 * raw[i] + (m + 1) % 3] == a);
        EXPECT_TRUE(back) << i;
    }
    EXPECT_EQ(Welded(adj), raw);

    // A 4 x 3 grid has 2 x (4 + 3) border edges.
    TestMesh grid = MakeFlatGrid(4, 3);
    ASSERT_TRUE(Build(grid, &adj));
    uint32_t borders = 0;
    for (int32_t n : Raw(adj))
        borders += n == -1;
    EXPECT_EQ(borders, 14u);

    // The same grid with a seam: the raw side sees a border along it, the
    // welded side does not, and each seam vertex pairs with its copy.
    TestMesh split = MakeFlatGrid(4, 3, 1.0f, 2);
    ASSERT_TRUE(Build(split, &adj));
    uint32_t rawBorders = 0, weldedBorders = 0;
    for (int32_t n : Raw(adj))
        rawBorders += n == -1;
    for (int32_t n : Welded(adj))
        weldedBorders += n == -1;
    EXPECT_EQ(rawBorders, 14u + 6u);
    EXPECT_EQ(weldedBorders, 14u);
    EXPECT_EQ(adj.sharedGroups.Count(), 4u * 3u);
}

TEST(MeshAdjacency, RefusesMeshesItCannotRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        TestVertex bad;
    } cases[] = {
        {"NaN", {nan, 0, 0, 0, 0}},
        {"infinity", {0, -inf, 0, 0, 0}},
        {"huge", {3e38f, 3e38f, 0, 0, 0}},
        {"far cell", {1e9f, 0, 0, 0, 0}},
        {"far cube across the diagonal", {1e9f, -1e9f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestMesh mesh = MakeFlatGrid(2, 2);
        mesh.vertices[4] = c.bad;
        MeshAdjacency adj;
        adj.sharedGroups.Add(7);
        EXPECT_FALSE(Build(mesh, &adj)) << c.what;
        EXPECT_EQ(adj.rawAdjacency.Count() + adj.weldedAdjacency.Count() + adj.sharedGroups.Count(), 0u)
            << c.what;
    }

    TestMesh mesh = MakeFlatGrid(2, 2);
    MeshAdjacency adj;
    EXPECT_FALSE(MeshBuildAdjacency(sizeof(TestVertex), mesh.VertexCount(), mesh.vertices.data(), 5,
                                    mesh.indices.data(), 0.1f, &adj));
    EXPECT_FALSE(MeshBuildAdjacency(sizeof(TestVertex), mesh.VertexCount(), mesh.vertices.data(), 0,
                                    mesh.indices.data(), 0.1f, &adj));
    mesh.indices[7] = uint16_t(mesh.VertexCount());
    EXPECT_FALSE(Build(mesh, &adj));

    // Every vertex at one place: the group's count would not fit its u16.
    std::vector<TestVertex> many(MESH_MAX_VERTICES, TestVertex{1, 2, 3, 0, 0});
    std::vector<uint16_t> indices = {0, 1, 2};
    EXPECT_FALSE(MeshBuildAdjacency(sizeof(TestVertex), uint32_t(many.size()), many.data(), 3, indices.data(),
                                    0.1f, &adj));
    many.push_back({});
    EXPECT_FALSE(MeshBuildAdjacency(sizeof(TestVertex), uint32_t(many.size()), many.data(), 3, indices.data(),
                                    0.1f, &adj));
    many.resize(MESH_MAX_VERTICES);
    many.back() = {9, 9, 9, 0, 0};
    EXPECT_TRUE(MeshBuildAdjacency(sizeof(TestVertex), uint32_t(many.size()), many.data(), 3, indices.data(),
                                   0.1f, &adj));
    EXPECT_EQ(adj.sharedGroups.Count(), MESH_MAX_VERTICES);
    EXPECT_EQ(adj.sharedGroups[0], 0xFFFF);
}

TEST(MeshAdjacency, PlainPositionsAsVertices) {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[] = {0, 1, 2};
    MeshAdjacency adj;
    ASSERT_TRUE(MeshBuildAdjacency(12, 3, positions, 3, indices, 0.1f, &adj));
    EXPECT_EQ(Raw(adj), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(Welded(adj), Raw(adj));
    EXPECT_TRUE(Groups(adj).empty());
    EXPECT_ASSERT(MeshBuildAdjacency(8, 3, positions, 3, indices, 0.1f, &adj), "vertexSize >= sizeof(Coord3f)");
}

}  // namespace
