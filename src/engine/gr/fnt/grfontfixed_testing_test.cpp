// The test font source "fixed" on the front end and the recording back end.
#include "engine/gr/fnt/grfontfixed_testing.h"

#include "base/rtl/context/prop.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <array>

namespace {

class GrFontFixedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
        PropContextSet(m_context);
        ImgRegisterAll();   // a solid material is a texture of the colour
        GrFontFixedRegister();
        ASSERT_TRUE(GrFontSelectSource("fixed"));
        GrFontFixedResetAdvances();
    }
    void TearDown() override {
        GrFontFixedResetAdvances();
        EXPECT_EQ(GrFontFixedLiveCount(), 0u);
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        // The other tests of the program run on the glyph files.
        GrFontSelectSource("glyphs");
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

// The rectangle a model's vertices cover: left, bottom, right, top.
std::array<float, 4> FixedModelRect(HGrModel model) {
    const std::vector<GrVertexXyzUv> vertices = GrTestModelVertices(model);
    std::array<float, 4> rect{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (const GrVertexXyzUv& v : vertices) {
        rect[0] = std::min(rect[0], v.x), rect[1] = std::min(rect[1], v.y);
        rect[2] = std::max(rect[2], v.x), rect[3] = std::max(rect[3], v.y);
    }
    return rect;
}

// Cell 10 x 20 drawn at height 10: a pixel is half a unit.
TEST_F(GrFontFixedTest, MeasuresInFontPixelsAsTheLayoutWalkDoes) {
    GrDims cell{10, 20};
    HGrFont font = GrFontCreate(0, &cell);
    GrFontFixedSetAdvance(u'W', 13);
    struct Case {
        const char16_t* text;
        uint32_t length;
        float limit;
        uint32_t fit;
        float width;
    } cases[] = {
        {u"ab", 2, 100, 2, 10},
        {u"a b", 3, 100, 3, 12.5f},          // the space: (20 + 3) / 4 = 5 pixels
        {u"\u4e2da", 2, 100, 2, 15},          // wide: 20 pixels
        {u"W", 1, 100, 1, 6.5f},              // a set advance
        {u"abc", 3, 9.4f, 1, 5},              // 9.4 units: (188 + 5) / 10 = 19 pixels
        {u"abc", 3, 10.0f, 2, 10},
        {u"abc", 3, -4, 0, 0},                // a negative limit fits nothing
        {u"ab\0cd", 5, 100, 2, 10},           // a 0 ends the text
        {u"abc", 1, 100, 1, 5},
    };
    for (const Case& c : cases) {
        uint32_t fit = 99;
        float width = -1;
        GrFontMeasureText(font, c.text, c.length, c.limit, 10, 0, &fit, &width);
        EXPECT_EQ(fit, c.fit) << c.limit;
        EXPECT_EQ(width, c.width);
    }
    HandleClose(font);
}

TEST_F(GrFontFixedTest, RecordsRangesAndTextModels) {
    HGrFont font = GrFontCreateDefault();
    EXPECT_TRUE(GrFontFixedIsDefault(font));
    EXPECT_EQ(GrFontGetCellDims(font).y, 21u);
    GrFontAddRange(font, 0xFF01, 0x10000, u"ab");
    ASSERT_EQ(GrFontFixedRanges(font).size(), 1u);
    EXPECT_EQ(GrFontFixedRanges(font)[0].termChar, 0x10000u);
    EXPECT_EQ(GrFontFixedRanges(font)[0].file, u"ab");
    HGrFont copy = HandleDuplicate(font);
    EXPECT_EQ(GrFontFixedObject(copy), GrFontFixedObject(font));
    HandleClose(copy);

    GrVector3 at{10, 20, 0};
    GrRectF clip{0, 0, 50, 50};
    uint32_t colour = 0x80FF0000;
    HGrModel model = GrFontBuildModel(font, u"Hi", 2, 21, &at, &clip, &colour, 0x10);
    EXPECT_EQ(GrFontFixedModelText(model), u"Hi");
    EXPECT_EQ(FixedModelRect(model), (std::array<float, 4>{10, 20, 46, 41}));
    GrFontFixedTextModel record = GrFontFixedModel(model);
    EXPECT_TRUE(record.clipped);
    EXPECT_EQ(record.clip.right, 50);
    EXPECT_EQ(record.argb, colour);
    EXPECT_EQ(record.fontFlags, 0x10u);
    // The record stays while any handle of the model is open.
    HGrModel second = HandleDuplicate(model);
    HandleClose(model);
    EXPECT_EQ(GrFontFixedModelText(second), u"Hi");
    HandleClose(second);
    HandleClose(font);
}

}  // namespace
