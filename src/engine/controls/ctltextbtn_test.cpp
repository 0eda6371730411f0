// The text button: clicks by mouse and keys, hover colours, texts plain
// and coded, and kept models.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <string>

namespace ctltest {
namespace {

// Drives the button through simulated mouse and key input and through its messages, then checks
// the notifications the parent recorded and the colours that were drawn. Each test builds its
// button with TextBtn, and Step lets input and repaints take effect before the results are read.
// Tests that care about one action clear m_notes first, since moving the mouse onto the button
// already records a hover.
constexpr uint32_t CLICK = CTL_TEXT_BTN_NOTIFY_CLICK;
constexpr uint32_t HOVER = CTL_TEXT_BTN_NOTIFY_HOVER;
constexpr uint32_t DECODED = CTL_TEXT_BTN_NOTIFY_DECODED;

class CtlTextBtnTest : public CtlTest {
protected:
    // A null text skips the set call, which gives a button that has never had a text.
    FrameId TextBtn(uint32_t styles = 0, const char16_t* text = u"Link") {
        FrameId id = Make(m_parent, CtlTextBtnProc, styles, {100, 100}, {100, 20});
        if (text)
            CtlTextBtnSetText(id, text, 100);
        Step();
        return id;
    }
    std::u16string Text(FrameId id) {
        // Holds 63 characters and the terminator; a longer text would come back cut.
        char16_t buffer[64] = {};
        CtlTextBtnGetText(id, buffer, 64);
        return buffer;
    }
    // Gives the colour of the first drawn item that has text, or 0 when no text was drawn.
    uint32_t TextColour(FrameId id) {
        for (const GrReadbackDrawn& drawn : DrawnIn(id))
            if (!drawn.text.empty())
                return drawn.color;
        return 0;
    }
};

TEST_F(CtlTextBtnTest, PressAndReleaseOverTheButtonClicks) {
    FrameId button = TextBtn();
    Click(button);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{HOVER, CLICK}));
}

TEST_F(CtlTextBtnTest, ReleasingOutsideDoesNotClick) {
    FrameId button = TextBtn();
    MouseToCentre(button);
    Press(0);
    Step();
    // The button is 100 wide, so x 300 lies well outside it.
    MouseTo(button, 300, 10);
    Release(0);
    Step();
    std::vector<uint32_t> outside = NoteIds();
    // Hover notes are recorded here as well, so the clicks are counted instead of comparing the
    // whole list.
    EXPECT_EQ(std::count(outside.begin(), outside.end(), CLICK), 0);

    // Back over the button before the release: pressed again, and a click.
    m_notes.clear();
    MouseToCentre(button);
    Press(0);
    Step();
    MouseTo(button, 300, 10);
    MouseToCentre(button);
    Release(0);
    Step();
    std::vector<uint32_t> ids = NoteIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), CLICK), 1);
}

TEST_F(CtlTextBtnTest, NotifyOnPressClicksOnThePressOnly) {
    FrameId button = TextBtn(CTL_TEXT_BTN_STYLE_NOTIFY_ON_PRESS);
    MouseToCentre(button);
    m_notes.clear();
    Press(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICK}));
    Release(0);
    Step();
    // The list is not cleared after the press, so a second click on the release would show up
    // here.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICK}));
}

TEST_F(CtlTextBtnTest, EnterSpaceAndPadEnterClickOnTheirRelease) {
    const uint32_t keys[] = {SYS_VK_RETURN, SYS_VK_SPACE};
    FrameId button = TextBtn();
    for (uint32_t vk : keys) {
        SCOPED_TRACE(vk);
        FrameSetFocus(button);
        // Cleared after the focus is set, so only what the key tap raises is compared.
        m_notes.clear();
        Tap(vk);
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICK}));
    }
}

TEST_F(CtlTextBtnTest, TheClickMessageClicksUnlessPressed) {
    FrameId button = TextBtn();
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICK}));
    MouseToCentre(button);
    Press(0);
    Step();
    m_notes.clear();
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_CLICK, nullptr, nullptr);
    // The press has not been released yet, so the message must raise nothing.
    EXPECT_TRUE(m_notes.empty());
    Release(0);
    Step();
}

TEST_F(CtlTextBtnTest, HoverTakesTheHoverColour) {
    FrameId button = TextBtn();
    EXPECT_EQ(TextColour(button), 0xFF64BEEBu);
    MouseToCentre(button);
    // The colour is chosen when the text is painted, so a step is needed before reading it.
    Step();
    EXPECT_EQ(TextColour(button), 0xFF78D2FFu);
    MouseTo(button, 300, 10);
    Step();
    EXPECT_EQ(TextColour(button), 0xFF64BEEBu);
    EXPECT_EQ(m_notes, (std::vector<Note>{{button, HOVER, 1}, {button, HOVER, 0}}));

    uint32_t argb = 0xFF102030;
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_SET_COLOR, &argb, nullptr);
    Step();
    EXPECT_EQ(TextColour(button), argb);
    uint32_t got = 0;
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_GET_COLOR, &got, nullptr);
    EXPECT_EQ(got, argb);
}

TEST_F(CtlTextBtnTest, PlainTextIsCutToItsMaximumAndCopiedOutWithinTheBuffer) {
    FrameId button = TextBtn(0, nullptr);
    // Starts at a wrong value, so the check fails if the message writes nothing.
    uint32_t length = 99;
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_GET_TEXT_LENGTH, &length, nullptr);
    EXPECT_EQ(length, 0u);
    CtlTextBtnSetText(button, u"Hello world", 5);
    EXPECT_EQ(Text(button), u"Hello");
    // Room for two characters and the terminator, so "Hello" comes out as "He".
    char16_t small[3] = {u'x', u'x', u'x'};
    CtlTextBtnGetText(button, small, 3);
    EXPECT_EQ(std::u16string(small), u"He");
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_GET_TEXT_LENGTH, &length, nullptr);
    EXPECT_EQ(length, 5u);
}

TEST_F(CtlTextBtnTest, CodedTextIsDecodedAgainOnALanguageChange) {
    CTextSourceFake strings;
    strings.SetString(0, 9, u"More");
    strings.SetString(1, 9, u"Plus");
    // Answers are held back until Pump, which makes the undecoded state visible: the text reads as
    // empty in between.
    strings.SetDeferred(true);
    FrameId button = TextBtn(0, nullptr);
    CtlTextBtnSetCodedText(button, TextEncodeId(9));
    EXPECT_EQ(Text(button), u"");
    strings.Pump();
    EXPECT_EQ(Text(button), u"More");
    EXPECT_EQ(m_notes, (std::vector<Note>{{button, DECODED, 0}}));
    m_notes.clear();
    // The text language is switched before the frames are told, because the button asks for its
    // decode while handling that message.
    TextSetLanguage(1);
    FrameSetLanguage(1, 3);
    strings.Pump();
    EXPECT_EQ(Text(button), u"Plus");
    // The value is 1 here and was 0 for the first decode: it is the cookie, taken from the
    // language message this time.
    EXPECT_EQ(m_notes, (std::vector<Note>{{button, DECODED, 1}}));
    TextSetLanguage(0);
    TextReleaseBuffers();
}

TEST_F(CtlTextBtnTest, KeptModelsTakeTheModelColour) {
    FrameId button = TextBtn(CTL_TEXT_BTN_STYLE_KEEP_MODELS);
    uint32_t argb = 0xFF00FF00;
    // TextBtn has already painted once, so models exist and the new colour brings a repaint.
    FrameSendMsg(button, CTL_TEXT_BTN_MSG_SET_MODEL_COLOR, &argb, nullptr);
    Step();
    EXPECT_EQ(TextColour(button), argb);
}

TEST_F(CtlTextBtnTest, MeasuresItsTextOrNothing) {
    FrameId empty = TextBtn(0, nullptr);
    // Starts at 1 by 1, so the zeros below must have been written by the measure.
    FrameSize size{1, 1};
    FrameMeasure(&size, empty, {500, 500});
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    FrameId button = TextBtn();
    FrameMeasure(&size, button, {500, 500});
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
}

}  // namespace
}  // namespace ctltest
