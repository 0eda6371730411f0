// Text models: their quads on the shared glyph sheets, the page pixels, the
// materials and the frame end.
#include "engine/gr/fnt/fontcolor.h"
#include "engine/gr/fnt/grfont_fixture.h"

#include "base/rtl/context/clienttime.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgreg.h"

#include <string>
#include <vector>

namespace {

// A font of one box glyph, '!', ten columns of full ink over the whole
// 21-row cell, so n of them measure 10 n pixels.
class GrFontModelTest : public GrFontTest {
protected:
    void SetUp() override {
        GrFontTest::SetUp();
        ImgRegisterAll();
        GrTestReset();
        const GrDims cell{10, 21};
        m_font = GrFontCreate(0, &cell);
        const std::vector<std::string> rows(21, std::string(10, '#'));
        m_data = FontTestEncode({{0, rows}});
        GrFontAddBuiltInRange(m_font, u'!', m_data.data(), uint32_t(m_data.size()));
    }
    void TearDown() override {
        HandleClose(m_font);
        EXPECT_EQ(FontSheetCount(), 0u) << "the last font takes the sheets";
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrFontTest::TearDown();
    }

    HGrModel Build(uint32_t glyphs, const GrRectF* clip = nullptr, uint32_t argb = 0xFFFFFFFF, float x = 0) {
        const std::u16string text(glyphs, u'!');
        const GrVector3 pos{x, 0, 0.5f};
        return GrFontBuildModel(m_font, text.data(), glyphs, 21, &pos, clip, &argb, 0);
    }

    HGrFont m_font = nullptr;
    std::vector<uint8_t> m_data;
};

const CIGrTexture* PageTexture(HGrModel model, uint32_t page) {
    return static_cast<const CIGrTexture*>(GrTestModelMaterial(model, page).textures.at(0));
}

uint16_t SheetPixel(const CIGrTexture* texture, uint32_t x, uint32_t y) {
    const CIGrTexture2dData* data = IGrTexture2dGetData(const_cast<CIGrTexture*>(texture));
    return static_cast<const uint16_t*>(data->Bits()[0])[y * data->m_dims.x + x];
}

TEST_F(GrFontModelTest, AShortTextIsOneQuadOnARectangleOfItsVisibleRows) {
    HGrModel model = Build(10);   // 100 pixels
    const std::vector<GrVertexXyzUv> v = GrTestModelVertices(model);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(GrTestModelIndices(model), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // The band: 102 columns (one before the text, one after), 21 rows, on a
    // 128 x 32 page whose sheet rectangle keeps 24 rows.
    const float half = 1.0f / 512;
    const std::vector<float> expect = {0,   21, 0.5f, half, half,                 101, 21, 0.5f, 102.0f / 256 - half, half,
                                       0,   0,  0.5f, half, 21.0f / 256 + half,   101, 0,  0.5f, 102.0f / 256 - half,
                                       21.0f / 256 + half};
    std::vector<float> got;
    for (const GrVertexXyzUv& vertex : v)
        got.insert(got.end(), {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v});
    EXPECT_EQ(got, expect);
    EXPECT_EQ(GrTestModelLayer(model), 6u);

    const GrTestMaterialInfo material = GrTestModelMaterial(model);
    EXPECT_EQ(material.texOps, (std::vector<uint32_t>{7}));
    EXPECT_EQ(material.layerFlags, (std::vector<uint32_t>{0x19A}));
    EXPECT_EQ(material.flags, 0x3E0u);
    EXPECT_EQ(material.sortOrder, 11u) << "the default order, which a translucent material resolves to";
    // White ink in "ARGB 4444"; the columns before and after the text are
    // the text colour with no alpha.
    const CIGrTexture* page = PageTexture(model, 0);
    EXPECT_EQ(SheetPixel(page, 0, 0), 0x0FFFu);
    EXPECT_EQ(SheetPixel(page, 1, 0), 0xFFFFu);
    EXPECT_EQ(SheetPixel(page, 100, 20), 0xFFFFu);
    EXPECT_EQ(SheetPixel(page, 101, 0), 0x0FFFu);
    EXPECT_EQ(FontSheetCount(), 1u);
    HandleClose(model);
}

TEST_F(GrFontModelTest, WideTextsStackTheirBandsOnPagesAndPlaceTheQuadsSideBySide) {
    HGrModel model = Build(60);   // 600 pixels: bands of 256, 256 and 128 columns
    const std::vector<GrVertexXyzUv> v = GrTestModelVertices(model);
    ASSERT_EQ(v.size(), 12u);
    const std::vector<float> lefts = {v[0].x, v[4].x, v[8].x}, rights = {v[1].x, v[5].x, v[9].x};
    EXPECT_EQ(lefts, (std::vector<float>{0, 255, 510}));
    EXPECT_EQ(rights, (std::vector<float>{255, 510, 601}));
    EXPECT_EQ(GrTestModelIndices(model),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
    // The second band sits 32 rows below the first on the 256 x 128 page.
    EXPECT_EQ(v[4].v, 32.0f / 256 + 1.0f / 512);
    HandleClose(model);

    // The ninth band starts a second page, whose indices start again.
    HGrModel nine = Build(205);
    const std::vector<uint16_t> indices = GrTestModelIndices(nine);
    ASSERT_EQ(indices.size(), 9u * 6);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 48, indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(GrTestModelVertices(nine).size(), 36u);
    EXPECT_NE(PageTexture(nine, 0), PageTexture(nine, 1));
    EXPECT_EQ(FontSheetCount(), 2u) << "a full page fills a sheet";
    HandleClose(nine);
}

TEST_F(GrFontModelTest, WhatNoBandCoversIsClearOnTheSheet) {
    // Ink over a whole rectangle first, given back; then one glyph: its band
    // of 16 columns on a page of 32 leaves columns 16 to 31 to nothing but
    // the clear page, whatever the rectangle or the page's memory held.
    HandleClose(Build(3));
    HGrModel model = Build(1);
    const std::vector<GrVertexXyzUv> v = GrTestModelVertices(model);
    ASSERT_EQ(v.size(), 4u);
    const uint32_t rx = uint32_t(v[0].u * 256), ry = uint32_t(v[0].v * 256);
    const CIGrTexture* page = PageTexture(model, 0);
    EXPECT_EQ(SheetPixel(page, rx + 5, ry + 5), 0xFFFFu);
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 16; x < 32; ++x)
            ASSERT_EQ(SheetPixel(page, rx + x, ry + y), 0u) << x << "," << y;
    HandleClose(model);
}

TEST_F(GrFontModelTest, TextsShareSheetsAndGiveTheirRectanglesBack) {
    HGrModel a = Build(10);
    HGrModel b = Build(10, nullptr, 0xFF0000FF);
    const CIGrTexture* pa = PageTexture(a, 0);
    const CIGrTexture* pb = PageTexture(b, 0);
    EXPECT_EQ(IGrTexture2dGetData(const_cast<CIGrTexture*>(pa)), IGrTexture2dGetData(const_cast<CIGrTexture*>(pb)));
    EXPECT_EQ(FontSheetCount(), 1u);
    const float bu = GrTestModelVertices(b)[0].v;
    EXPECT_NE(GrTestModelVertices(a)[0].v + GrTestModelVertices(a)[0].u, bu + GrTestModelVertices(b)[0].u)
        << "two rectangles";
    HandleClose(a);
    HGrModel c = Build(10);
    EXPECT_EQ(GrTestModelVertices(c)[0].u, 1.0f / 512) << "the first rectangle came back";
    EXPECT_EQ(GrTestModelVertices(c)[0].v, 1.0f / 512);
    HandleClose(b);
    HandleClose(c);
}

TEST_F(GrFontModelTest, ClippedTextsKeepTheirVisiblePart) {
    // Clipped at x 50: the quad starts at the clip.
    const GrRectF left{50, -100, 1000, 100};
    HGrModel model = Build(10, &left);
    const std::vector<GrVertexXyzUv> v = GrTestModelVertices(model);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 50);
    EXPECT_EQ(SheetPixel(PageTexture(model, 0), 1, 0), 0xFFFFu);
    HandleClose(model);

    // Nothing visible: still a model, one band of no rows.
    const GrRectF away{500, -100, 1000, 100};
    HGrModel none = Build(10, &away);
    const std::vector<GrVertexXyzUv> empty = GrTestModelVertices(none);
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0].y, empty[2].y);
    HandleClose(none);
}

TEST_F(GrFontModelTest, TheFrameEndMovesTheClockCountsSheetsAndAgesRamps) {
    HGrDevice device = GrTestDeviceCreate();
    HGrModel model = Build(3);
    EXPECT_EQ(FontRampCount(), 1u);
    m_clock.AdvanceMs(1234);
    const uint32_t now = TimeGetMs();
    GrDeviceEndFrame(device);
    EXPECT_EQ(FontNow(), now);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FONT, 0), 1u);
    for (uint32_t frame = 1; frame < FONT_RAMP_MAX_AGE; ++frame)
        IGrDeviceGetHook(GR_HOOK_AGE_GLYPH_PAGES)(0);
    EXPECT_EQ(FontRampCount(), 0u);
    HandleClose(model);
    HandleClose(device);
}

}  // namespace
