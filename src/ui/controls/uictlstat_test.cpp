// The status controls: the row's children, texts and places, the value
// box's background and margins, the titled panel's band and title and the
// plus button.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uictlstat.h"
#include "ui/controls/uiskin_test_util.h"

#include <climits>
#include <string>

namespace {

using frametest::RecClass;

class UiCtlStatTest : public uiskintest::SkinTest {
protected:
    // The tests run this before they read drawn content, rectangles or measured sizes. Margins and
    // coded texts are read without it.
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
    // Gives an empty string for a control without text, so that no string is built from an empty
    // array's pointer.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // FrameRect runs left, bottom, right, top, with y growing upwards, so the position is the
    // lower left corner. A frame at (137, 0) of 63 x 20 gives {137, 0, 200, 20}.
    static FrameRect Rect(FrameId frame) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    // Keeps the order of Content and skips entries without art, so a comparison with a list checks
    // the order and the count as well as the ids.
    std::vector<uint32_t> ArtInLayer(FrameId frame, uint32_t layer) {
        std::vector<uint32_t> arts;
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.artId && d.layer == layer)
                arts.push_back(d.artId);
        return arts;
    }
    // The first text that is not empty. A layer without one gives an empty string, which fails the
    // comparison instead of stopping the test.
    std::u16string TextInLayer(FrameId frame, uint32_t layer) {
        for (const uiskintest::Drawn& d : Content(frame))
            if (d.layer == layer && !d.text.empty())
                return d.text;
        return u"";
    }
};

TEST_F(UiCtlStatTest, TheRowShowsItsNameAndValueInTheirPlaces) {
    // The children's rectangles count from the row's own corner: in a row 200 wide placed at x 10
    // the value must end at 200, not at 210.
    const FrameId row = CtlTest::Make(m_parent, UiCtlStatProc, 0, {10, 10}, {200, 20});
    const FrameId name = FrameGetChild(row, UI_STAT_CHILD_NAME);
    const FrameId value = FrameGetChild(row, UI_STAT_CHILD_VALUE);
    ASSERT_TRUE(name && value);
    EXPECT_EQ(CtlTextGetColor(name), 0xFFFFEAB8u);
    EXPECT_TRUE(FrameHasClass(value, UiCtlStatValueProc));
    EXPECT_EQ(CtlTextGetColor(value), 0xFFF0F0F0u);

    // The message parameter is a plain void pointer, so the cast only drops the const of the
    // encoded text.
    FrameSendMsg(row, UI_STAT_MSG_SET_NAME, const_cast<char16_t*>(TextEncodeId(300)), nullptr);
    FrameSendMsg(row, UI_STAT_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(301)), nullptr);
    EXPECT_EQ(Coded(name), std::u16string(TextEncodeId(300)));
    EXPECT_EQ(Coded(value), std::u16string(TextEncodeId(301)));

    FrameRect margins{};
    FrameGetMargins(&margins, row);
    EXPECT_EQ(margins.bottom, 2);
    EXPECT_EQ(margins.top, 2);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(margins.right, 0);

    Settle();
    // The value at the right, the name at the left, neither over the other.
    const FrameRect n = Rect(name), v = Rect(value);
    EXPECT_FLOAT_EQ(n.left, 0);
    EXPECT_FLOAT_EQ(v.right, 200);
    EXPECT_LE(n.right, v.left);
    EXPECT_GE(v.right - v.left, 23) << "the value box is never narrower than 23";

    // Measured: both parts and 5 between them.
    FrameSize nameSize{}, valueSize{}, rowSize{};
    FrameMeasure(&nameSize, name, {0, 0});
    FrameMeasure(&valueSize, value, {0, 0});
    FrameMeasure(&rowSize, row, {0, 0});
    // The measured width comes from the parts and not from the 200 the row was made with: a name
    // of 40 and a value of 30 would give 75.
    EXPECT_FLOAT_EQ(rowSize.width, nameSize.width + 5 + valueSize.width);
}

TEST_F(UiCtlStatTest, ANumberShowsAsItsTextOrItsSizeWhenBelowZero) {
    const FrameId row = CtlTest::Make(m_parent, UiCtlStatProc, 0, {10, 10}, {200, 20});
    const struct {
        // The number travels inside the message pointer itself, so it has the pointer's width and
        // keeps its sign.
        intptr_t number;
        uint32_t stringId;
        uint32_t shown;
    } cases[] = {{-12, UI_STAT_TEXT_NEGATIVE, 12},
                 {0, UI_STAT_TEXT_NUMBER, 0},
                 {7, UI_STAT_TEXT_NUMBER, 7},
                 {INT_MIN, UI_STAT_TEXT_NEGATIVE, 0x80000000u}};
    // One row takes all the cases in turn, so each number must also replace the text of the one
    // before. INT_MIN is the edge case: its size, 2147483648, does not fit a signed 32-bit number
    // and is expected as an unsigned one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        FrameSendMsg(row, UI_STAT_MSG_SET_NUMBER, reinterpret_cast<void*>(c.number), nullptr);
        EXPECT_EQ(Coded(FrameGetChild(row, UI_STAT_CHILD_VALUE)),
                  std::u16string(TextEncode(c.stringId, TEXT_PARAM_NUMBER_FIRST, c.shown, 0)));
    }
}

TEST_F(UiCtlStatTest, TheValueBoxLiesOnThePanelBackgroundTwoLessAtTheTop) {
    const FrameId value = CtlTest::Make(m_parent, UiCtlStatValueProc, 0, {10, 10}, {60, 20});
    FrameRect margins{};
    FrameGetMargins(&margins, value);
    EXPECT_EQ(margins.left, 6);
    EXPECT_EQ(margins.bottom, 4);
    EXPECT_EQ(margins.right, 6);
    EXPECT_EQ(margins.top, 2);
    Settle();
    // Comparing the whole list also proves that nothing else with art is drawn in layer 0.
    EXPECT_EQ(ArtInLayer(value, 0), std::vector<uint32_t>{134698});
}

TEST_F(UiCtlStatTest, TheTitledPanelDrawsItsBandAndTitleOverTheBackground) {
    const FrameId panel = CtlTest::Make(m_parent, UiCtlTitledPanelProc, 0, {10, 10}, {200, 120});
    FrameSetTitle(panel, TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"Attributes", 0));
    FrameRect margins{};
    FrameGetMargins(&margins, panel);
    EXPECT_EQ(margins.top, 20);
    EXPECT_EQ(margins.left, 0);
    EXPECT_EQ(margins.bottom, 0);
    Settle();
    // The order matters here: the background comes first and the band after it.
    EXPECT_EQ(ArtInLayer(panel, 0), (std::vector<uint32_t>{134698, 134732}));
    EXPECT_EQ(TextInLayer(panel, 6), u"Attributes");
    // The band lies over the panel's top, 12 above it.
    for (const uiskintest::Drawn& d : Content(panel))
        if (d.artId == 134732) {
            // For a panel 200 wide the band is 190 wide. Without a band this loop would check
            // nothing, but the list of arts above has already required one.
            EXPECT_FLOAT_EQ(d.rect.right - d.rect.left, 200 + 6 - 16);
        }
}

TEST_F(UiCtlStatTest, ThePlusButtonIsASmallFaceSixteenWider) {
    const FrameId plus = CtlTest::Make(m_parent, UiCtlPlusBtnProc, 0, {10, 10}, {40, 20});
    // The reference is an ordinary face button with the same small flag and the same text, so the
    // text's width cancels out and only the 16 extra remain.
    const FrameId button = CtlTest::Make(m_parent, UiCtlBtnProc, UI_BTN_STYLE_FACE, {60, 10}, {40, 20});
    FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_FLAG_SMALL, 0);
    CtlBtnSetText(button, u"+");
    Settle();
    EXPECT_EQ(ArtInLayer(plus, 0), std::vector<uint32_t>{134709}) << "the small face";
    FrameSize plusSize{}, buttonSize{};
    FrameMeasure(&plusSize, plus, {0, 0});
    FrameMeasure(&buttonSize, button, {0, 0});
    EXPECT_FLOAT_EQ(plusSize.width, buttonSize.width + 16);
    // The test sets no text on the plus button, so the sign must come from the control itself.
    EXPECT_EQ(TextInLayer(plus, 6), u"+");
}

}  // namespace
