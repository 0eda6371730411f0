// The frame model builders: geometry, texture coordinates and materials
// as the recording device received them.
#include "engine/frame/frame_record.h"
#include "engine/gr/readback/grreadback_testing.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

class FrameModelTest : public ::testing::Test {
protected:
    void SetUp() override { GrReadbackReset(); }
    // An art file of that side on disk (the front end loads what it names);
    // its path.
    static std::string Art(const char* name, GrDims dims) {
        const std::string path = ZvTestTempDir() + "/" + name;
        EXPECT_TRUE(GrReadbackWriteArtFile(path, dims, 0xff808080, 0xff808080)) << path;
        return path;
    }
    void TearDown() override {
        FrameFlushArtCache();
        EXPECT_EQ(GrReadbackLiveObjects(), 0u) << GrReadbackDescribeLive();
    }
};

constexpr float HALF = 0.5f / 64;   // half a texel of a 64-texel side

// Scaled as the nine-part model scales a border into the inset range.
constexpr float Inset(float border) { return border / 64 * (1 - 2 * HALF) + HALF; }

struct NineCase {
    const char* name;
    FrameRect rect;
    FrameRect borders;
    float x[4], y[4];   // grid lines, left to right and bottom to top
    float u[4], v[4];   // texture coordinates on them
};

const NineCase s_nineCases[] = {
    {"equal borders", {0, 0, 100, 50}, {16, 16, 16, 16}, {0, 16, 84, 100}, {0, 16, 34, 50},
     {HALF, Inset(16), 1 - Inset(16), 1 - HALF}, {1 - HALF, 1 - Inset(16), Inset(16), HALF}},
    // The bottom strip (8 units) shows the image's bottom 8 texels, the top
    // strip (24 units) its top 24.
    {"unequal bottom and top", {0, 0, 100, 50}, {16, 8, 16, 24}, {0, 16, 84, 100}, {0, 8, 26, 50},
     {HALF, Inset(16), 1 - Inset(16), 1 - HALF}, {1 - HALF, 1 - Inset(8), Inset(24), HALF}},
    // Narrower than both borders: split in their ratio.
    {"crossing, equal", {0, 0, 20, 50}, {16, 16, 16, 16}, {0, 10, 10, 20}, {0, 16, 34, 50},
     {HALF, 10.0f / 64, 1 - 10.0f / 64, 1 - HALF}, {1 - HALF, 1 - Inset(16), Inset(16), HALF}},
    {"crossing, 1 : 3", {0, 0, 20, 50}, {8, 16, 24, 16}, {0, 5, 5, 20}, {0, 16, 34, 50},
     {HALF, 5.0f / 64, 1 - 15.0f / 64, 1 - HALF}, {1 - HALF, 1 - Inset(16), Inset(16), HALF}},
    {"crossing vertically, 1 : 3", {0, 0, 100, 20}, {16, 5, 16, 15}, {0, 16, 84, 100}, {0, 5, 5, 20},
     {HALF, Inset(16), 1 - Inset(16), 1 - HALF}, {1 - HALF, 1 - 5.0f / 64, 15.0f / 64, HALF}},
    {"mirrored", {100, 0, 0, 50}, {16, 16, 16, 16}, {100, 84, 16, 0}, {0, 16, 34, 50},
     {HALF, Inset(16), 1 - Inset(16), 1 - HALF}, {1 - HALF, 1 - Inset(16), Inset(16), HALF}},
};

TEST_F(FrameModelTest, NinePartGeometry) {
    const std::string frame = Art("frame.tex", {64, 64});
    for (const NineCase& c : s_nineCases) {
        SCOPED_TRACE(c.name);
        HGrModel model = FrameModelNine(&c.rect, &c.borders, frame.c_str(), {64, 64}, 3, 0x4);
        std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
        std::vector<uint16_t> indices = GrReadbackModelIndices(model);
        ASSERT_EQ(v.size(), 16u);
        ASSERT_EQ(indices.size(), 54u);
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t col = 0; col < 4; ++col) {
                const GrVertexXyzUv& p = v[row * 4 + col];
                EXPECT_EQ(p.x, c.x[col]) << row << "," << col;
                EXPECT_EQ(p.y, c.y[row]) << row << "," << col;
                EXPECT_EQ(p.z, 0);
                EXPECT_FLOAT_EQ(p.u, c.u[col]) << row << "," << col;
                EXPECT_FLOAT_EQ(p.v, c.v[row]) << row << "," << col;
            }
        // Nine quads of two triangles over the grid, each cell once.
        std::vector<int> cover(9, 0);
        for (uint32_t q = 0; q < 9; ++q) {
            uint16_t bl = indices[q * 6];
            uint32_t row = bl / 4, col = bl % 4;
            ASSERT_TRUE(row < 3 && col < 3);
            ++cover[row * 3 + col];
            const uint16_t want[6] = {bl, uint16_t(bl + 4), uint16_t(bl + 1), uint16_t(bl + 1), uint16_t(bl + 4),
                                      uint16_t(bl + 5)};
            for (uint32_t k = 0; k < 6; ++k)
                EXPECT_EQ(indices[q * 6 + k], want[k]);
        }
        EXPECT_EQ(cover, std::vector<int>(9, 1));
        GrReadbackMaterialInfo material = GrReadbackModelMaterial(model);
        EXPECT_EQ(material.textureNames, std::vector<std::string>{frame});
        EXPECT_EQ(material.layerFlags, std::vector<uint32_t>{0x4 | 0x180 | 0x12});
        EXPECT_EQ(material.texOps, std::vector<uint32_t>{3});
        EXPECT_EQ(material.flags, 992u);
        EXPECT_EQ(material.sortOrder, 11u) << "the default order of a blending material";
        HandleClose(model);
    }
}

TEST_F(FrameModelTest, ArtQuadsInsetHalfATexelAndShareTheirTexture) {
    FrameRect rect{10, 20, 42, 52};
    // One file under two spellings of its name.
    const std::string button = Art("Button.tex", {128, 64});
    std::string spelled = button;
    spelled.replace(spelled.size() - 10, 10, "button.TEX");
    HGrModel a = FrameModelArtQuad(&rect, button.c_str(), {128, 64}, {32, 16}, {32, 16}, 13, 0x100000);
    HGrModel b = FrameModelArtQuad(&rect, spelled.c_str(), {128, 64}, {0, 0}, {128, 64}, 2, 0);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u);
    EXPECT_EQ(GrReadbackModelMaterial(a).textures, GrReadbackModelMaterial(b).textures);
    std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(a);
    ASSERT_EQ(v.size(), 4u);
    const float uA = 32.5f / 128, uB = 63.5f / 128, vA = 16.5f / 64, vB = 31.5f / 64;
    const GrVertexXyzUv want[4] = {{10, 20, 0, uA, vB}, {42, 20, 0, uB, vB}, {42, 52, 0, uB, vA}, {10, 52, 0, uA, vA}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, want[i].x);
        EXPECT_EQ(v[i].y, want[i].y);
        EXPECT_FLOAT_EQ(v[i].u, want[i].u);
        EXPECT_FLOAT_EQ(v[i].v, want[i].v);
    }
    EXPECT_EQ(GrReadbackModelIndices(a), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    // A blending texture operation sorts late; flags with 0x100000 get no
    // layer defaults.
    GrReadbackMaterialInfo ma = GrReadbackModelMaterial(a);
    EXPECT_EQ(ma.sortOrder, 12u);
    EXPECT_EQ(ma.layerFlags, std::vector<uint32_t>{0x100000 | 0x180});
    EXPECT_EQ(GrReadbackModelMaterial(b).sortOrder, 2u) << "the default order of an opaque material";
    EXPECT_EQ(GrReadbackModelLayer(a), 6u);
    HandleClose(a);
    HandleClose(b);
    // The cache keeps the texture until it is flushed.
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u);
    FrameFlushArtCache();
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 0u);
}

TEST_F(FrameModelTest, QuadsMapTheirTextureRangeTopDown) {
    uint32_t color = 0xff000000;
    HGrMaterial material = GrMaterialCreateSolid(&color, 0, 0);
    FrameRect rect{0, 0, 8, 4};
    HGrModel model = FrameModelQuad(&rect, {0.25f, 0.5f}, {0.75f, 1}, material);
    HandleClose(material);
    std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].v, 1.0f);    // bottom-left takes the larger v
    EXPECT_EQ(v[2].v, 0.5f);    // top-left the smaller
    EXPECT_EQ(v[1].u, 0.75f);
    EXPECT_EQ(GrReadbackModelIndices(model), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(GrReadbackModelRect(model), (GrReadbackRect{0, 0, 8, 4}));
    HandleClose(model);
}

TEST_F(FrameModelTest, OutlinesRepeatTheirPatternEvery32Units) {
    FrameRect rect{0, 0, 64, 16};
    HGrModel model = FrameModelOutline(&rect, 0xff00ff00, 0x0F0F0F0F);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_IMAGE), 0u);   // the pattern's image bits are freed
    std::vector<GrVertexXyzUv> v = GrReadbackModelVertices(model);
    ASSERT_EQ(v.size(), 8u);
    const float u[8] = {0, 2, 0, 2, 0, 0.5f, 0, 0.5f};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(v[i].u, u[i]) << i;
        EXPECT_EQ(v[i].v, 0) << i;
    }
    EXPECT_EQ(GrReadbackModelIndices(model), (std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}));
    GrReadbackMaterialInfo material = GrReadbackModelMaterial(model);
    EXPECT_EQ(material.texOps, std::vector<uint32_t>{7});
    EXPECT_EQ(material.layerFlags, std::vector<uint32_t>{0x400312});
    HandleClose(model);
}

TEST_F(FrameModelTest, OutlinePatternPixels) {
    // Every row of the 32 x 32 pattern texture holds the pattern: pixel i
    // is the colour where bit i is set.
    FrameRect rect{0, 0, 32, 32};
    HGrModel model = FrameModelOutline(&rect, 0xffff0000, 0x80000001);
    GrReadbackMaterialInfo material = GrReadbackModelMaterial(model);
    ASSERT_EQ(material.textures.size(), 1u);
    for (uint32_t y : {0u, 31u}) {
        EXPECT_EQ(GrReadbackTextureObjectPixel(material.textures[0], 0, y), 0xffff0000u);
        EXPECT_EQ(GrReadbackTextureObjectPixel(material.textures[0], 1, y), 0u);
        EXPECT_EQ(GrReadbackTextureObjectPixel(material.textures[0], 31, y), 0xffff0000u);
    }
    HandleClose(model);
}

}  // namespace
