/*
 * Checks the debug mesh builders on small shapes whose vertices and indices can be worked out by
 * hand. Hulls come from a box of planes, walls and floors from a short list of path records, and
 * normal lines and group colours from one skinned geoset of two triangles. The tests read the
 * packed float lists directly, so their offsets depend on the vertex format of each mesh. Refused
 * input is tested too, and for hulls also that the mesh keeps its earlier contents.
 */
#include "engine/model/debug/mdldebug.h"

#include "core/endian/endian.h"
#include "engine/gr/models/grfvf.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/combine/mdlcombine_testing.h"
#include "testing/zv_test.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

// The box |x| <= 10, |y| <= 20, |z| <= 30 as six outward planes.
std::vector<CPlane> Box() {
    // The fourth number is d in n.x + d <= 0, so it is minus the distance from the origin: x - 10
    // <= 0 and -x - 10 <= 0 bound x on both sides.
    return {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -20}, {0, -1, 0, -20}, {0, 0, 1, -30}, {0, 0, -1, -30}};
}

TEST(MdlDebug, ABoxOfSixPlanesIsSixQuadsOnItsFaces) {
    const std::vector<CPlane> box = Box();
    MdlDebugMesh mesh;
    ASSERT_TRUE(MdlDebugBuildHull(uint32_t(box.size()), box.data(), &mesh));
    EXPECT_EQ(mesh.fvf, MDL_DEBUG_HULL_FVF);
    // Six faces of two triangles each. The faces share no vertices, as each corner carries its
    // face's normal, hence 24 and not 8.
    EXPECT_EQ(mesh.indices.size(), 12u * 3);
    EXPECT_EQ(mesh.VertexCount(), 24u);
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
        const float* p = &mesh.vertices[8 * v];
        // The corners are cut from squares reaching out to 100000, where neighbouring floats are
        // 1/128 apart, so they can be slightly off.
        EXPECT_NEAR(std::fabs(p[0]), 10, 0.05f) << v;   // every corner is a corner of the box
        EXPECT_NEAR(std::fabs(p[1]), 20, 0.05f) << v;
        EXPECT_NEAR(std::fabs(p[2]), 30, 0.05f) << v;
        // It carries its face's normal, pointing the way it lies.
        EXPECT_GT(p[0] * p[3] + p[1] * p[4] + p[2] * p[5], 0) << v;
        EXPECT_EQ(p[6], 0);
        EXPECT_EQ(p[7], 0);
    }
}

TEST(MdlDebug, APlaneCuttingACornerAddsItsFace) {
    std::vector<CPlane> planes = Box();
    // Scales the normal (1, 1, 1) to unit length, without which the hull would be refused; d is
    // scaled by the same factor. The corner (10, 20, 30) sums to 60 and is cut off, while its
    // nearest neighbour (-10, 20, 30) sums to 40 and stays.
    const float s = 1 / std::sqrt(3.f);
    planes.push_back({s, s, s, -50 * s});   // x + y + z <= 50 cuts the (10, 20, 30) corner
    MdlDebugMesh mesh;
    ASSERT_TRUE(MdlDebugBuildHull(uint32_t(planes.size()), planes.data(), &mesh));
    // The cut is a triangle; the three faces it touches become pentagons.
    EXPECT_EQ(mesh.indices.size() / 3, 3u * 3 + 3u * 2 + 1u);
}

TEST(MdlDebug, AShapeWithAPlaneOffItsOwnPointIsSkipped) {
    std::vector<CPlane> planes = Box();
    MdlDebugMesh mesh;
    ASSERT_TRUE(MdlDebugBuildHull(uint32_t(planes.size()), planes.data(), &mesh));
    // A copy to show that neither refused shape below changes the mesh.
    const MdlDebugMesh before = mesh;
    planes[2] = {0, 2, 0, -20};   // not a unit normal
    EXPECT_FALSE(MdlDebugBuildHull(uint32_t(planes.size()), planes.data(), &mesh));
    // Comparisons with NaN are false, so this passes just if the tolerance test is written to
    // refuse whatever is not below the limit.
    planes[2] = {0, NAN, 0, -20};
    EXPECT_FALSE(MdlDebugBuildHull(uint32_t(planes.size()), planes.data(), &mesh));
    EXPECT_EQ(mesh.vertices, before.vertices);
    EXPECT_EQ(mesh.indices, before.indices);
    // A second good shape goes after the first.
    ASSERT_TRUE(MdlDebugBuildHull(uint32_t(Box().size()), Box().data(), &mesh));
    EXPECT_EQ(mesh.indices.size(), 2 * before.indices.size());
    // The second box starts at vertex 24, so its last index is 24 + 23.
    EXPECT_EQ(mesh.indices.back(), 47u);
}

// 13 and 14 have several bits set and show which one wins, 12 is the one exact value with its own
// colour, and 16 has none of the known bits.
TEST(MdlDebug, ShapeColoursFollowTheirFlags) {
    struct Case {
        uint32_t flags, argb;
    } cases[] = {{0, 0xFF000000}, {1, 0x6000FF00}, {13, 0x6000FF00}, {2, 0x600000FF}, {14, 0x600000FF},
                 {12, 0x60CF6060}, {4, 0x60FFFF00}, {8, 0x6000FFFF}, {16, 0x60000000}};
    for (const Case& c : cases)
        EXPECT_EQ(MdlDebugShapeColor(c.flags), c.argb) << c.flags;
}

// Writes the fields where the path builders read them: flags in byte 0, width in byte 1, position
// from byte 4. The other bytes stay zero.
MdlCollisionRecord PathRecord(uint8_t flags, uint8_t width, float x, float y, float z) {
    MdlCollisionRecord record = {};
    record.bytes[0] = flags;
    record.bytes[1] = width;
    EndianStore32(record.bytes + 4, std::bit_cast<uint32_t>(x));
    EndianStore32(record.bytes + 8, std::bit_cast<uint32_t>(y));
    EndianStore32(record.bytes + 12, std::bit_cast<uint32_t>(z));
    return record;
}

TEST(MdlDebug, PathsBecomeWallsAndFloors) {
    const MdlCollisionRecord records[] = {
        PathRecord(0, 0, 0, 0, 5),   PathRecord(0, 0, 100, 0, 5), PathRecord(MODEL_FLAG_COLLISION_END, 0, 100, 100, 5),
        PathRecord(MDL_FLAG_COLLISION_POINT, 0, 7, 7, 7),
        PathRecord(0, 1, 0, 0, 0),   PathRecord(MODEL_FLAG_COLLISION_END, 1, 0, 50, 0),
    };
    MdlDebugMesh wide, narrow;
    MdlDebugBuildPathWalls(6, records, &wide, &narrow);
    // Three records with the third ending the path: two walls.
    EXPECT_EQ(wide.indices.size(), 2u * 6);
    EXPECT_EQ(narrow.indices.size(), 6u);
    // Every vertex is three floats, so index 2 is the z of the first corner, 5 - 100, and index 11
    // below that of the fourth, 5 + 100.
    EXPECT_EQ(wide.vertices[2], -95);   // z - 100 at the start
    EXPECT_EQ(wide.vertices[11], 105);  // z + 100 at its end
    EXPECT_EQ(narrow.vertices[2], -25);
    EXPECT_EQ(narrow.vertices[11], 0);

    MdlDebugMesh floorWide, floorNarrow, points;
    MdlDebugBuildPathFloors(6, records, &floorWide, &floorNarrow, &points);
    EXPECT_EQ(floorWide.indices.size(), 2u * 6);
    EXPECT_EQ(floorNarrow.indices.size(), 6u);
    ASSERT_EQ(points.VertexCount(), 4u);
    EXPECT_EQ(points.vertices[0], 7 - 20.f);
    // Index 6 is the x of the square's third corner, opposite the first.
    EXPECT_EQ(points.vertices[6], 7 + 20.f);
    // The first wide strip runs along x, 10 to each side.
    EXPECT_EQ(floorWide.vertices[1], 10);
    EXPECT_EQ(floorWide.vertices[7], -10);
    // The narrow path runs along y, so its sideways step is along x: -50 / 50 * 5 = -5.
    EXPECT_EQ(floorNarrow.vertices[0], -5);

    // A path whose last record does not end it stops the walk.
    const MdlCollisionRecord broken[] = {PathRecord(0, 0, 0, 0, 0)};
    // The lone record has no successor, so the walk stops before it adds a wall.
    MdlDebugMesh a, b;
    MdlDebugBuildPathWalls(1, broken, &a, &b);
    EXPECT_TRUE(a.indices.empty());
}

TEST(MdlDebug, CylinderHeights) {
    float z[2];
    MdlDebugCylinderHeights(-50, 9, z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 50);
    MdlDebugCylinderHeights(60, 10, z);
    EXPECT_EQ(z[0], -60);
    EXPECT_EQ(z[1], -10);
    // A negative b is raised to 0. The result is then a negative zero, which still compares equal
    // to 0.
    MdlDebugCylinderHeights(60, -10, z);
    EXPECT_EQ(z[1], 0);
}

}  // namespace

namespace {

using namespace MdlCombineTesting;

// offset is in bytes, as in the vertex format, and is divided by four to step through floats.
float FloatAt(const MdlDebugMesh& mesh, uint32_t vertex, uint32_t offset) {
    return mesh.vertices[vertex * mesh.floatsPerVertex + offset / 4];
}
// Gets back an integer, such as a group index or a colour, whose bits were stored in the float
// list.
uint32_t WordAt(const MdlDebugMesh& mesh, uint32_t vertex, uint32_t offset) {
    return std::bit_cast<uint32_t>(FloatAt(mesh, vertex, offset));
}

// Two triangles on groups of one and two transforms.
CModelGeoset SkinnedPair() {
    // The third vertex ends in -1, which the normal line test meets again as a normal pointing
    // down.
    return Geoset(0, {{0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 1, 0}, {0, 10, 0, 1, 0, 1, -1}, {10, 10, 0, 1, 1, 1}},
                  {0, 1, 2, 1, 3, 2}, {{0}, {0, 1}});
}

TEST(MdlDebug, NormalLinesRunFourUnitsFromEachVertex) {
    const CModelGeoset set = SkinnedPair();
    MdlDebugMesh mesh;
    ASSERT_TRUE(MdlDebugBuildNormals(set, &mesh));
    EXPECT_EQ(mesh.fvf, set.fvf);
    ASSERT_EQ(mesh.VertexCount(), 8u);
    // Each line is a triangle with its second end repeated, and every vertex of the geoset starts
    // a new pair.
    ASSERT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}));
    const float nz[] = {1, 1, -1, 1};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(FloatAt(mesh, 2 * v, 0), FloatAt(mesh, 2 * v + 1, 0));
        // All four vertices lie at z 0, so the far end is at the line length times the normal's z.
        EXPECT_EQ(FloatAt(mesh, 2 * v + 1, 8), 4 * nz[v]) << v;
        // Both ends keep the vertex's group, so the line follows the skin.
        EXPECT_EQ(WordAt(mesh, 2 * v + 1, 12), WordAt(mesh, 2 * v, 12));
    }

    // Without normals a line points up; tangents and bitangents add theirs.
    struct Case {
        uint32_t fvf, lines;
    } cases[] = {{GR_FVF_POSITION, 1}, {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 3}};
    for (const Case& c : cases) {
        CModelGeoset plain = {};
        plain.fvf = c.fvf;
        plain.vertexSize = GrFvfGetVertexSize(c.fvf);
        plain.vertexCount = 1;
        plain.vertices.assign(plain.vertexSize, 0);
        // Every float after the position is 1, so each direction present is (1, 1, 1) and its line
        // ends at z 4. A format of positions alone has nothing to fill and ends at -4.
        for (uint32_t k = 3; k < plain.vertexSize / 4; ++k)
            EndianStore32(plain.vertices.data() + 4 * k, std::bit_cast<uint32_t>(1.0f));
        ASSERT_TRUE(MdlDebugBuildNormals(plain, &mesh));
        EXPECT_EQ(mesh.VertexCount(), 2 * c.lines);
        EXPECT_EQ(FloatAt(mesh, 1, 8), c.lines == 1 ? -4.0f : 4.0f);
    }
    CModelGeoset broken = set;
    // Ten bytes cannot hold the four vertices the geoset still claims.
    broken.vertices.resize(10);
    EXPECT_FALSE(MdlDebugBuildNormals(broken, &mesh));
}

TEST(MdlDebug, SkinGroupsAreColouredByTheirTransformCount) {
    CModelGeoset set = SkinnedPair();
    // Sets the transform counts outright: one for group 0 and two for group 1, so white and red.
    set.groups = {1, 2};
    MdlDebugMesh mesh;
    ASSERT_TRUE(MdlDebugBuildSkinGroups(set, &mesh));
    EXPECT_EQ(mesh.fvf, MDL_DEBUG_SKIN_FVF);
    EXPECT_EQ(mesh.floatsPerVertex, 5u);
    EXPECT_EQ(mesh.indices, set.indices);
    const uint32_t colors[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0xFFFF0000};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(WordAt(mesh, v, 12), v < 2 ? 0u : 1u);
        EXPECT_EQ(WordAt(mesh, v, 16), colors[v]) << v;
    }
    // Three and four transforms; five comes round to white again.
    for (auto [ids, color] : {std::pair{3u, 0xFF00FF00u}, {4u, 0xFF0000FFu}, {5u, 0xFFFFFFFFu}}) {
        // Vertex 3 is in group 1, so changing that entry changes its colour. Five gives (5 - 1) %
        // 4 = 0, the first colour again.
        set.groups[1] = ids;
        ASSERT_TRUE(MdlDebugBuildSkinGroups(set, &mesh));
        EXPECT_EQ(WordAt(mesh, 3, 16), color) << ids;
    }
    // The geoset has four vertices, so index 9 points past them and the build must fail.
    set.indices[4] = 9;
    EXPECT_FALSE(MdlDebugBuildSkinGroups(set, &mesh));
}

}  // namespace
