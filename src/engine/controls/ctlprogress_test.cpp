// The progress bar: values and their text at the limits, the running fill,
// the label and the default drawing.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frame_rectcontent.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <cstdint>
#include <string>

namespace ctltest {
namespace {

constexpr uint32_t DONE = CTL_PROGRESS_NOTIFY_DONE;

// Shared helpers for the cases below, which drive a bar through its public calls and judge it by
// what is drawn, what it reports and which notifications land in m_notes. Values reach the drawing
// only after a Step, so tests of the picture step first, while getters answer at once.
class CtlProgressTest : public CtlTest {
protected:
    FrameId Bar(uint32_t styles = 0, FrameSize size = {200, 30}) {
        return Make(m_parent, CtlProgressProc, styles, {100, 100}, size);
    }
    // The fill's width as drawn, 0 when there is none.
    float FillWidth(FrameId bar) {
        // The fill is told apart from text by having none and by its exact default colour. A
        // changed default colour would make this return 0 and fail the width tests, although the
        // bar still drew a fill.
        for (const GrReadbackDrawn& drawn : DrawnIn(bar))
            if (drawn.text.empty() && drawn.color == 0xFF3C8CDC)
                return drawn.rect.right - drawn.rect.left;
        return 0;
    }
};

// Percentages are cut, not rounded: 1 of 3 gives 33, and 2147483647 of 4294967295 is just under a
// half and gives 49. With 42949673 the product is 4294967300, five past the 32-bit limit. A
// maximum of 0 leaves the percent bar without text, while the count bar still shows "0 / 0".
TEST_F(CtlProgressTest, PercentAndCountTextsAtTheLimits) {
    struct Case {
        uint32_t styles;
        uint32_t curr;
        uint32_t max;
        const char16_t* text;
    };
    // Percentages of maxima past 42.9 million, where current x 100 no
    // longer fits 32 bits, come out right.
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 0, 100, u"0%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 100, 100, u"100%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 1, 3, u"33%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 50000000, 100000000, u"50%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 42949673, 42949673, u"100%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, UINT32_MAX / 2, UINT32_MAX, u"49%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, UINT32_MAX, UINT32_MAX, u"100%"},
        {CTL_PROGRESS_STYLE_TEXT_PERCENT, 5, 0, nullptr},
        {CTL_PROGRESS_STYLE_TEXT_COUNT, 0, 0, u"0 / 0"},
        {CTL_PROGRESS_STYLE_TEXT_COUNT, 7, 12, u"7 / 12"},
        {CTL_PROGRESS_STYLE_TEXT_COUNT, UINT32_MAX, UINT32_MAX, u"4294967295 / 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.curr << " of " << c.max);
        FrameId bar = Bar(c.styles, {400, 30});
        CtlProgressSetMax(bar, c.max);
        // Current is not limited to the maximum: the case of 5 of 0 must read back as 5.
        CtlProgressSetCurrent(bar, c.curr);
        EXPECT_EQ(CtlProgressGetCurrent(bar), c.curr);
        EXPECT_EQ(CtlProgressGetMax(bar), c.max);
        Step();
        // Comparing the whole list also catches stray text: for a null case it must be empty.
        std::vector<std::u16string> expected;
        if (c.text)
            expected.push_back(c.text);
        EXPECT_EQ(TextsIn(bar), expected);
        FrameDestroy(bar);
    }
}

// The result is max * percent / 100, cut to a whole number: 50% of 3 is 1, and 1% of 4294967295 is
// 42949672. The last row checks that a maximum of 0 yields 0.
TEST_F(CtlProgressTest, SetPercentAtTheLimits) {
    struct Case {
        uint32_t max;
        uint32_t percent;
        uint32_t curr;
    };
    const Case cases[] = {
        {100, 0, 0},
        {100, 100, 100},
        {3, 50, 1},
        {100000000, 50, 50000000},
        {UINT32_MAX, 100, UINT32_MAX},
        {UINT32_MAX, 1, 42949672},
        {0, 50, 0},
    };
    FrameId bar = Bar();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% of " << c.max);
        // The percentage is turned into a current value when it is set, so the maximum has to be
        // in place first.
        CtlProgressSetMax(bar, c.max);
        CtlProgressSetPercent(bar, c.percent);
        EXPECT_EQ(CtlProgressGetCurrent(bar), c.curr);
    }
}

TEST_F(CtlProgressTest, TheFillSpansTheFractionOfTheWidth) {
    FrameId bar = Bar();
    Step();
    EXPECT_EQ(FillWidth(bar), 0) << "nothing filled at 0";
    // No maximum has been set here, so the expected width shows the starting one: 25 of 100 over a
    // 200 wide bar is 50.
    CtlProgressSetCurrent(bar, 25);
    Step();
    EXPECT_NEAR(FillWidth(bar), 50, 0.5f);
    CtlProgressSetCurrent(bar, 100);
    Step();
    EXPECT_NEAR(FillWidth(bar), 200, 0.5f);
    // Current stays at 100 here, so this covers a filled bar whose maximum drops to 0.
    CtlProgressSetMax(bar, 0);
    Step();
    EXPECT_EQ(FillWidth(bar), 0) << "a maximum of 0 fills nothing";
}

TEST_F(CtlProgressTest, ARunningFillStopsAtZeroAndRaisesDoneOnce) {
    FrameId bar = Bar();
    CtlProgressSetCurrent(bar, 5);
    // A negative rate runs the fill downward. Half a second at -10 per second is exactly the 5
    // there is, so the value must land on 0 without wrapping below it.
    CtlProgressSetRate(bar, -10);
    Step(500);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 0u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{bar, DONE, 0}}));
    Step(500);
    Step(500);
    EXPECT_EQ(m_notes.size(), 1u) << "done once; the run is over";
}

// Step takes milliseconds. At 4 per second a step of 100 adds 0.4, so a bar that dropped the
// fraction at each tick would never leave 0.
TEST_F(CtlProgressTest, ARunningFillCarriesPartStepsAndStopsAtMax) {
    FrameId bar = Bar();
    CtlProgressSetMax(bar, 10);
    CtlProgressSetRate(bar, 4);   // one increment every 0.25 s
    Step(100);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 0u) << "a tenth of a second is less than one increment";
    // Ticks of less than an increment each add up.
    for (int i = 0; i < 10 && CtlProgressGetCurrent(bar) == 0; ++i)
        Step(100);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 1u);
    // Ten increments need about 2.5 seconds, or 25 steps. The limit of 40 leaves room and makes a
    // bar that never finishes fail instead of looping forever.
    for (int i = 0; i < 40 && m_notes.empty(); ++i)
        Step(100);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 10u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{bar, DONE, 0}}));
}

// The starting maximum is 100, so 150 is already past the end when the run begins. The run ends
// with its notification, and the value is left at 150, not pulled back to 100.
TEST_F(CtlProgressTest, ATickThatFindsCurrentAboveMaxStopsAtOnce) {
    FrameId bar = Bar();
    CtlProgressSetCurrent(bar, 150);
    CtlProgressSetRate(bar, 1);
    Step();
    EXPECT_EQ(CtlProgressGetCurrent(bar), 150u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{bar, DONE, 0}}));
}

TEST_F(CtlProgressTest, TheLabelIsDecodedShownAndCleared) {
    CTextSourceFake strings;
    strings.SetString(0, 4, u"Loading");
    FrameId bar = Bar();
    CtlProgressSetLabel(bar, TextEncodeId(4));
    // The label is given as a coded id, so the fake source has to deliver string 4 before the step
    // that paints it.
    strings.Pump();
    Step();
    EXPECT_EQ(TextsIn(bar), (std::vector<std::u16string>{u"Loading"}));
    CtlProgressSetLabel(bar, nullptr);
    Step();
    EXPECT_TRUE(TextsIn(bar).empty());
    TextReleaseBuffers();
}

TEST_F(CtlProgressTest, ALabelOnAnAutoTextBarIsAFault) {
    FrameId bar = Bar(CTL_PROGRESS_STYLE_TEXT_PERCENT);
    // The match is on the text of the asserted expression, so rewording that assertion in the
    // control means changing this string too.
    EXPECT_ASSERT(CtlProgressSetLabel(bar, u"x"), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
}

TEST_F(CtlProgressTest, TheBarIgnoresTheMouseAndMeasuresOneAndAHalfLines) {
    FrameId bar = Bar();
    EXPECT_EQ(FrameSetMouseFlags(bar, 0, 0), 0u);
    FrameSize size{};
    // The bar takes the whole width it is offered, but its height comes from the text style and
    // not from the 1000 available.
    FrameMeasure(&size, bar, {321, 1000});
    EXPECT_EQ(size.width, 321);
    EXPECT_FLOAT_EQ(size.height, 1.5f * FrameGetTextStyleHeight(bar));
}

// The corners go from {1, 2, 5, 40} to {2, -5, 40, -1}: a rect 4 wide and 38 high becomes one 38
// wide and 4 high, which no longer counts as vertical.
TEST_F(CtlProgressTest, RotatingAVerticalRect) {
    FrameRect rect{1, 2, 5, 40};
    EXPECT_TRUE(CtlProgressRectIsVertical(rect));
    CtlProgressRotateRect(&rect);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.bottom, -5);
    EXPECT_EQ(rect.right, 40);
    EXPECT_EQ(rect.top, -1);
    EXPECT_FALSE(CtlProgressRectIsVertical(rect));
}

// Draws the same bar twice, once directly and once through the rotated rect with its model turned
// back, and expects both to cover the same place. The rotated rect is {5, -20, 45, -10}, below the
// frame's origin, so only the model's transform can bring it back.
TEST_F(CtlProgressTest, RotatedModelsStandUprightAgain) {
    const FrameRect bar{10, 5, 20, 45};
    RecOn(2, FRAME_MSG_PAINT_LAYERS, [&bar](const FrameMsgHdr* hdr, void*, void*) {
        FrameAddRectContent(hdr->frameId, &bar, 0xFF0000FF, 0, nullptr);
        FrameRect turned = bar;
        CtlProgressRotateRect(&turned);
        HGrModel model = nullptr;
        FrameAddRectContent(hdr->frameId, &turned, 0xFF00FF00, 1, &model);
        CtlProgressRotateModels(1, &model);
        HandleClose(model);
        // A count of 0 must not touch the array, so null is allowed with it.
        CtlProgressRotateModels(0, nullptr);
        return 0;
    });
    FrameId frame = frametest::MakeFrame(m_parent, 2);
    FrameSetRect(frame, {100, 100}, {50, 50});
    Step();
    std::vector<GrReadbackDrawn> drawn = DrawnIn(frame);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].color, 0xFF00FF00u);
    EXPECT_EQ(drawn[1].rect, drawn[0].rect);
    // The world transforms pushed while turning the models must all have been popped again, or
    // later drawing would inherit the turn.
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_WORLD), 0u);
}

}  // namespace
}  // namespace ctltest
