// Shapes and solid colours: the fixed vertex tables, the geosets made from
// them, and the one-block textures.
#include "engine/gr/models/grshape.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Compares shape tables, geosets and solid-colour blocks with values worked out by hand or by
// repeating the builders' own arithmetic. Selected vertices go through a row check, while index
// lists are compared whole or by their first triangles. Several tests refill one mesh or block,
// which also shows that nothing of the earlier contents matters. The geoset test closes what it
// creates, because it ends by expecting no live geosets.
struct Row {
    uint32_t index;
    GrShapeVertex vertex;
};

// Checks only the rows listed, so a table can be sampled. Floats are compared exactly, without
// tolerance, so expected values must be computed with the same steps as the builder's.
void ExpectRows(const GrShapeMesh& mesh, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        // The bound is tested before the lookup, which would otherwise read past the end of a
        // table that is too short.
        ASSERT_LT(row.index, mesh.vertices.Count());
        const GrShapeVertex& v = mesh.vertices[row.index];
        const GrShapeVertex& e = row.vertex;
        EXPECT_EQ(v.x, e.x);
        EXPECT_EQ(v.y, e.y);
        EXPECT_EQ(v.z, e.z);
        EXPECT_EQ(v.nx, e.nx);
        EXPECT_EQ(v.ny, e.ny);
        EXPECT_EQ(v.nz, e.nz);
        EXPECT_EQ(v.u, e.u);
        EXPECT_EQ(v.v, e.v);
    }
}

// Copied into a vector so that a whole index list can be compared in one step.
std::vector<uint16_t> Indices(const GrShapeMesh& mesh) {
    return std::vector<uint16_t>(mesh.indices.Ptr(), mesh.indices.Ptr() + mesh.indices.Count());
}

TEST(GrShapeTest, TheBoxTable) {
    GrShapeMesh mesh;
    // The three sides differ in length, so swapped axes would show; the cap centre must come out
    // at (1, 2).
    const GrVector3 min{0, 0, 0}, max{2, 4, 6};
    IGrShapeBox(&mesh, &min, &max);
    ASSERT_EQ(mesh.vertices.Count(), 26u);
    ExpectRows(mesh, {
                         {0, {1, 2, 0, 0, 0, -1, 0, 0}},
                         {1, {0, 0, 0, 0, 0, -1, 0, 0.25f}},
                         {3, {2, 4, 0, 0, 0, -1, 0.5f, 0.25f}},
                         {4, {0, 4, 0, 0, 0, -1, 0.75f, 0.25f}},
                         {5, {1, 2, 6, 0, 0, 1, 0, 1}},
                         {7, {2, 0, 6, 0, 0, 1, 0.25f, 0.75f}},
                         {10, {0, 0, 0, 0, -1, 0, 0, 0.25f}},
                         {13, {2, 0, 6, 0, -1, 0, 0.25f, 0.75f}},
                         {14, {2, 0, 0, 1, 0, 0, 0.25f, 0.25f}},
                         {17, {2, 4, 6, 1, 0, 0, 0.5f, 0.75f}},
                         {18, {2, 4, 0, 0, 1, 0, 0.5f, 0.25f}},
                         {21, {0, 4, 6, 0, 1, 0, 0.75f, 0.75f}},
                         {22, {0, 4, 0, -1, 0, 0, 0.75f, 0.25f}},
                         {23, {0, 0, 0, -1, 0, 0, 1, 0.25f}},
                         {25, {0, 0, 6, -1, 0, 0, 1, 0.75f}},
                     });
    // The first 24 indices are the two cap fans, about vertices 0 and 5; the other 24 are two
    // triangles for each of the four sides.
    const std::vector<uint16_t> expected = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                            7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                            16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    EXPECT_EQ(Indices(mesh), expected);

    // min = max: a degenerate box on one point, no assertion.
    IGrShapeBox(&mesh, &max, &max);
    // The centres are included: (2 + 2) / 2 is 2 again, and likewise 4 for y.
    for (uint32_t i = 0; i < 26; ++i)
        EXPECT_TRUE(mesh.vertices[i].x == 2 && mesh.vertices[i].y == 4 && mesh.vertices[i].z == 6) << i;
}

TEST(GrShapeTest, TheDiscTable) {
    GrShapeMesh mesh;
    const GrVector3 center{10, 20, 5};
    IGrShapeDisc(&mesh, &center, 2, 3, 1);
    ASSERT_EQ(mesh.vertices.Count(), 4u);
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
    // Added up as the builder does it. Multiplying instead could differ in the last bit and fail
    // the exact comparison.
    const float a2 = GR_SHAPE_TWO_PI / 3 + GR_SHAPE_TWO_PI / 3;
    ExpectRows(mesh, {
                         {0, {10, 20, 5, 0, 0, -1, 0.5f, 0.5f}},
                         {1, {12, 20, 5, 0, 0, -1, 1, 0.5f}},
                         {3, {10 + 2 * std::cos(a2), 20 + 2 * std::sin(a2), 5, 0, 0, -1, 0.5f + std::cos(a2) / 2,
                              0.5f - std::sin(a2) / 2}},
                     });
    // In mode 1 the whole disc has to stay inside the texture.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(mesh.vertices[i].u >= 0 && mesh.vertices[i].u <= 1) << i;
        EXPECT_TRUE(mesh.vertices[i].v >= 0 && mesh.vertices[i].v <= 1) << i;
    }
    // In the other mode the uv is the plain cosine and sine: (0, 0) at the centre and (1, 0) at
    // angle 0.
    IGrShapeDisc(&mesh, &center, 2, 3, 0);
    ExpectRows(mesh, {{0, {10, 20, 5, 0, 0, -1, 0, 0}}, {1, {12, 20, 5, 0, 0, -1, 1, 0}}});
}

TEST(GrShapeTest, TheCylinderTableClosesItsSeam) {
    GrShapeMesh mesh;
    const float center[2] = {1, 2}, z[2] = {0, 4};
    const uint32_t rings = 5;
    IGrShapeCylinder(&mesh, center, 3, z, rings);
    ASSERT_EQ(mesh.vertices.Count(), 4 * rings + 6);
    ASSERT_EQ(mesh.indices.Count(), 12 * rings);
    // Half the height is 2 and the radius 3, so l is about 0.187, and v runs from about 0.313 to
    // 0.687 on the sides.
    const float l = std::atan2(2.0f, 3.0f) / GR_SHAPE_PI;
    const float vTop = 0.5f + l, vBottom = 0.5f - l;
    // Centre x of 1 plus radius 3 puts angle 0 at x = 4. Rows 1 and rings + 1 share that position
    // and differ only in u, and so do the first and last side pairs.
    ExpectRows(mesh, {
                         {0, {1, 2, 4, 0, 0, 1, 0.5f, 1}},
                         {1, {4, 2, 4, 0, 0, 1, 0, vTop}},
                         {rings + 1, {4, 2, 4, 0, 0, 1, 1, vTop}},   // the seam: angle 0 exactly
                         {rings + 2, {1, 2, 0, 0, 0, -1, 0.5f, 0}},
                         {rings + 3, {4, 2, 0, 0, 0, -1, 0, vBottom}},
                         {2 * rings + 4, {4, 2, 4, 1, 0, 0, 0, vTop}},
                         {2 * rings + 5, {4, 2, 0, 1, 0, 0, 0, vBottom}},
                         {4 * rings + 4, {4, 2, 4, 1, 0, 0, 1, vTop}},
                         {4 * rings + 5, {4, 2, 0, 1, 0, 0, 1, vBottom}},
                     });
    // The second rim point, at the angle summed once.
    const float a = GR_SHAPE_TWO_PI / rings;
    EXPECT_EQ(mesh.vertices[2].x, 1 + 3 * std::cos(a));
    // With 5 rings this is vertex 16, the top point of the second side pair; the first pair is 14
    // and 15.
    EXPECT_EQ(mesh.vertices[2 * rings + 6].nx, std::cos(a));
    EXPECT_EQ(mesh.vertices[2 * rings + 6].u, 1.0f / rings);

    const std::vector<uint16_t> idx = Indices(mesh);
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 3), (std::vector<uint16_t>{0, 1, 2}));
    // The top fan fills the first 3 * rings indices, so the bottom one starts at 15 with (7, 9,
    // 8), turned the other way.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 3 * rings, idx.begin() + 3 * rings + 3),
              (std::vector<uint16_t>{rings + 2, rings + 4, rings + 3}));
    const uint16_t s = 2 * rings + 4;
    // The sides follow both fans, from index 6 * rings.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 6 * rings, idx.begin() + 6 * rings + 6),
              (std::vector<uint16_t>{s, uint16_t(s + 1), uint16_t(s + 2), uint16_t(s + 2), uint16_t(s + 1),
                                     uint16_t(s + 3)}));
    // Covers the triangles not compared above: none may point past the last vertex.
    for (uint16_t i : idx)
        EXPECT_LT(i, mesh.vertices.Count());

    // z0 > z1: the +z cap is at z1 all the same.
    const float flipped[2] = {4, 0};
    IGrShapeCylinder(&mesh, center, 3, flipped, rings);
    // z[1] is 0 here, and vertex 0 must lie there with its normal still +z.
    EXPECT_EQ(mesh.vertices[0].z, 0);
    EXPECT_EQ(mesh.vertices[0].nz, 1);
    EXPECT_EQ(mesh.vertices[rings + 2].z, 4);
}

TEST(GrShapeTest, TheQuadTableInBothUvModes) {
    GrShapeMesh mesh;
    const GrRectF rect{1, 2, 3, 4};   // x0, y0, x1, y1
    IGrShapeQuad(&mesh, &rect, 7, 1);
    // v runs against y in this mode: the edge at y = 2 has v = 1 and the one at y = 4 has v = 0.
    ExpectRows(mesh, {{0, {1, 2, 7, 0, 0, -1, 0, 1}},
                      {1, {1, 4, 7, 0, 0, -1, 0, 0}},
                      {2, {3, 2, 7, 0, 0, -1, 1, 1}},
                      {3, {3, 4, 7, 0, 0, -1, 1, 0}}});
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Here v follows y instead, and both coordinates span -1 to 1.
    IGrShapeQuad(&mesh, &rect, 7, 0);
    ExpectRows(mesh, {{0, {1, 2, 7, 0, 0, -1, -1, -1}},
                      {1, {1, 4, 7, 0, 0, -1, -1, 1}},
                      {2, {3, 2, 7, 0, 0, -1, 1, -1}},
                      {3, {3, 4, 7, 0, 0, -1, 1, 1}}});
}

TEST(GrShapeTest, GeosetsHoldTheTablesAndCheckTheirArguments) {
    const GrVector3 min{0, 0, 0}, max{1, 1, 1};
    HGrGeoset box = GrGeosetCreateBox(&min, &max);
    CGrGeoset* object = IGrGeosetFromHandle(box);
    uint32_t count = 0, fvf = 0;
    const void* vertices = nullptr;
    IGrGeosetGetVertices(object->Id(), &count, &vertices, &fvf);
    EXPECT_EQ(count, 26u);
    EXPECT_EQ(fvf, 0x105u);
    GrShapeMesh mesh;
    IGrShapeBox(&mesh, &min, &max);
    // A byte comparison works because the vertex is eight floats with no padding between them.
    EXPECT_EQ(std::memcmp(vertices, mesh.vertices.Ptr(), 26 * sizeof(GrShapeVertex)), 0);
    EXPECT_EQ(IGrGeosetGetIndexCount(object), 48u);
    HandleClose(box);

    const float center[2] = {0, 0}, z[2] = {0, 1};
    HGrGeoset cylinder = GrGeosetCreateCylinder(center, 1, z, 3);
    // 4 * 3 + 6 vertices for the smallest ring count allowed.
    EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetFromHandle(cylinder)), 18u);
    HandleClose(cylinder);
    const GrRectF rect{0, 0, 1, 1};
    HGrGeoset quad = GrGeosetCreateQuad(&rect, 0, 1);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(quad)), 6u);
    HandleClose(quad);

    // Only y is below the minimum, so the x check passes and the y check is the one that must
    // fire.
    const GrVector3 bad{1, -1, 1};
    EXPECT_ASSERT(GrGeosetCreateBox(&min, &bad), "maxPoint.y >= minPoint.y");
    EXPECT_ASSERT(GrGeosetCreateCylinder(center, 1, z, 2), "rings >= 3");
    // Holds because the three handles above were closed and the two rejected calls stop at their
    // checks, before a geoset is made.
    EXPECT_EQ(IGrGeosetLiveCount(), 0u);
}

TEST(GrShapeTest, SolidBlocksByAlpha) {
    uint8_t block[16];
    // The RGB digits are there to show that a colour with alpha 0 ignores them.
    EXPECT_EQ(GrSolidBlockEncode(0x00123456, block), GR_FORMAT_DXT1);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(block[i], 0xFF) << "transparent: both ends 0xFFFF, every index 3";

    EXPECT_EQ(GrSolidBlockEncode(0x80FF0000, block), GR_FORMAT_DXT5);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_EQ(block[1], 0x80);
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0) << "every alpha index 0";
    // Read low byte first; five set red bits at the top of a 565 value make 0xF800.
    EXPECT_EQ(block[8] | block[9] << 8, 0xF800) << "the colour half: pure red in 565";

    EXPECT_EQ(GrSolidBlockEncode(0xFF0000FF, block), GR_FORMAT_DXT1);
    const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    // Blue fills the lowest five bits, 0x001F. Either end may hold it, so the test does not fix
    // which.
    EXPECT_TRUE(c0 == 0x001F || c1 == 0x001F) << "pure blue";
    EXPECT_GE(c0, c1) << "opaque: never the three-colour mode";
}

TEST(GrShapeTest, SolidTexturesAreFourByFourWithThreeLevels) {
    ImgRegisterAll();
    // One colour for each branch of the encoder: alpha 0, a value between, and 255. Only the
    // middle one may be DXT5.
    for (uint32_t color : {0x00000000u, 0x80808080u, 0xFFFFFFFFu}) {
        CIGrTexture* texture = IGrTextureCreateSolid(color, 0);
        CIGrTextureData* data = texture->m_data;
        EXPECT_EQ(data->m_format, (color >> 24) == 0x80 ? GR_FORMAT_DXT5 : GR_FORMAT_DXT1) << std::hex << color;
        EXPECT_EQ(data->m_dims.x, 4u);
        EXPECT_EQ(data->m_dims.y, 4u);
        EXPECT_EQ(data->m_levels, 3u);
        // Gives back the one reference that creation handed to the caller.
        texture->Release();
    }
    const uint32_t color = 0xFF00FF00;
    HGrTextureCube cube = GrTextureCubeCreateSolid(&color, 0);
    // Only the creation itself is checked for the cube, not its faces or levels.
    EXPECT_NE(cube, nullptr);
    HandleClose(cube);
}

}  // namespace
