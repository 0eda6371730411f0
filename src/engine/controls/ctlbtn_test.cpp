// The button: actions from the mouse, keys and messages, check boxes and
// radio groups, hot keys, blinking, drawing and measuring.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <string>

namespace ctltest {
namespace {

// Runs real button frames through mouse, key and message input and checks what they notify, how
// they draw and how large they measure. Tests make a button, call Step, feed input, and then
// compare m_notes, or its bare ids through NoteIds, with the expected sequence. Notes pile up
// across a test, so phases that need a fresh count clear m_notes first. Drawing tests change the
// button and step again before reading TextsIn or ColoursIn, since those show what was drawn. The
// last tests put a recording class on top of CtlBtnProc, or a fake text source under it, to reach
// the drawing hooks and deferred decoding.
constexpr uint32_t CLICKED = CTL_BTN_NOTIFY_CLICKED;
constexpr uint32_t CHECKED = CTL_BTN_NOTIFY_CHECKED;
constexpr uint32_t UNCHECKED = CTL_BTN_NOTIFY_UNCHECKED;

class CtlBtnTest : public CtlTest {
protected:
    // The default label has no '_', so such a button reacts to no hot key. A null text leaves the
    // label unset, which the measuring test needs for its bare probe and its first case.
    FrameId Button(uint32_t styles = 0, const char16_t* text = u"OK", FramePoint pos = {100, 100}) {
        FrameId id = Make(m_parent, CtlBtnProc, styles, pos, {100, 40});
        if (text)
            CtlBtnSetText(id, text);
        return id;
    }
};

TEST_F(CtlBtnTest, AClickIsAPressAndAReleaseOverTheButton) {
    FrameId button = Button();
    Step();
    MouseToCentre(button);
    Press(0);
    Step();
    EXPECT_TRUE(CtlBtnIsPushed(button));
    EXPECT_TRUE(m_notes.empty()) << "nothing before the release";
    Release(0);
    Step();
    EXPECT_FALSE(CtlBtnIsPushed(button));
    EXPECT_EQ(m_notes, (std::vector<Note>{{button, CLICKED, 0}}));

    // Out and released: nothing. Out and back in: a click.
    m_notes.clear();
    MouseToCentre(button);
    Press(0);
    Step();
    // Leaving with the mouse button held clears the pushed state, so the release out here notifies
    // nothing.
    MouseTo(m_parent, 600, 600);
    EXPECT_FALSE(CtlBtnIsPushed(button));
    Release(0);
    Step();
    EXPECT_TRUE(m_notes.empty());
    MouseToCentre(button);
    Press(0);
    Step();
    MouseTo(m_parent, 600, 600);
    // The press is still remembered outside: coming back pushes the button again, and the release
    // then counts as one click.
    MouseToCentre(button);
    EXPECT_TRUE(CtlBtnIsPushed(button));
    Release(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
}

TEST_F(CtlBtnTest, ActOnPressClicksWhenTheButtonGoesDown) {
    FrameId button = Button(CTL_BTN_STYLE_ACT_ON_PRESS);
    Step();
    MouseToCentre(button);
    Press(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
    Release(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED})) << "not again on the release";
}

TEST_F(CtlBtnTest, ADisabledButtonIgnoresClicksKeysAndMessage70ButTakesSetChecked) {
    // The styles and label give every input below something to trigger: Enter through the default
    // style, G through the hot key, plus the mouse and message 70. Only the disabled state can
    // hold them back.
    FrameId button = Button(CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_DEFAULT, u"_Go");
    Step();
    FrameEnable(button, 0);
    Step();
    Click(button);
    Tap(SYS_VK_RETURN);
    Tap('G');
    CtlBtnClick(button);
    EXPECT_TRUE(m_notes.empty());
    EXPECT_FALSE(CtlBtnIsPushed(button));
    CtlBtnSetChecked(button, 1);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_TRUE(m_notes.empty()) << "setting checked notifies nothing";
}

TEST_F(CtlBtnTest, Message70OnAPushedButtonDoesNothing) {
    FrameId button = Button();
    Step();
    MouseToCentre(button);
    Press(0);
    Step();
    CtlBtnClick(button);
    EXPECT_TRUE(m_notes.empty());
    Release(0);
    Step();
    // The two notes come from different paths: the release over the button gives the first and
    // this message the second. The message sent while the button was pushed adds none.
    CtlBtnClick(button);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED, CLICKED}));
}

// The change is notified before the click. The mouse click takes the box from 0 to 1 and gives
// CHECKED, CLICKED; message 70 takes it back to 0 and gives UNCHECKED, CLICKED.
TEST_F(CtlBtnTest, ACheckBoxTogglesAndSaysWhichWay) {
    FrameId box = Button(CTL_BTN_STYLE_CHECK);
    Step();
    Click(box);
    EXPECT_TRUE(CtlBtnIsChecked(box));
    CtlBtnClick(box);
    EXPECT_FALSE(CtlBtnIsChecked(box));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CHECKED, CLICKED, UNCHECKED, CLICKED}));
}

TEST_F(CtlBtnTest, ARadioButtonUnchecksTheOthersOfItsGroup) {
    // Two groups: r0 r1 r2 | r3 r4, then a plain frame and r5 (not a group
    // start, but past a frame that is not a button).
    std::vector<FrameId> r;
    for (uint32_t i = 0; i < 5; ++i) {
        // Buttons 0 and 3 carry the group style, so a group runs from one of them up to the next.
        // The x positions are 10, 120, 230, 340 and 450, which leaves 10 units between buttons 100
        // wide.
        uint32_t styles = CTL_BTN_STYLE_RADIO | (i == 0 || i == 3 ? CTL_BTN_STYLE_GROUP : 0);
        r.push_back(Button(styles, u"r", {10.0f + 110 * i, 100}));
    }
    MakeFrame(m_parent, 1);
    r.push_back(Button(CTL_BTN_STYLE_RADIO, u"r", {700, 100}));
    Step();
    // Setting checked does not clear the siblings: r3 and r4 share a group and both are still
    // checked in the first comparison. Only an action such as the click on r1 clears the others,
    // here r0 and r2.
    for (FrameId id : r)
        CtlBtnSetChecked(id, 1);
    CtlBtnClick(r[1]);
    std::vector<uint32_t> checked;
    for (FrameId id : r)
        checked.push_back(CtlBtnIsChecked(id));
    EXPECT_EQ(checked, (std::vector<uint32_t>{0, 1, 0, 1, 1, 1}));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED})) << "already checked: clicked only";

    m_notes.clear();
    // This clears r3 and stops at the edges of the group: r1 lies before the group start and r5
    // beyond the plain frame, so both stay checked.
    Click(r[4]);
    checked.clear();
    for (FrameId id : r)
        checked.push_back(CtlBtnIsChecked(id));
    EXPECT_EQ(checked, (std::vector<uint32_t>{0, 1, 0, 0, 1, 1}));
    // Unchecked first, so that the next click really changes the state and reports CHECKED ahead
    // of CLICKED.
    CtlBtnSetChecked(r[4], 0);
    m_notes.clear();
    CtlBtnClick(r[4]);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CHECKED, CLICKED}));
}

TEST_F(CtlBtnTest, StyleKeysPressTheButton) {
    struct Case {
        const char* name;
        uint32_t styles;
        uint32_t vk;
        uint32_t keyFlags;
        bool clicks;
    };
    const Case cases[] = {
        {"default: Enter", CTL_BTN_STYLE_DEFAULT, SYS_VK_RETURN, 0, true},
        {"default: keypad Enter", CTL_BTN_STYLE_DEFAULT, SYS_VK_RETURN, SYS_USER_KEY_KEYPAD, true},
        {"default: Space", CTL_BTN_STYLE_DEFAULT, SYS_VK_SPACE, 0, true},
        {"default: not Escape", CTL_BTN_STYLE_DEFAULT, SYS_VK_ESCAPE, 0, false},
        {"cancel: Escape", CTL_BTN_STYLE_CANCEL, SYS_VK_ESCAPE, 0, true},
        {"cancel: not Enter", CTL_BTN_STYLE_CANCEL, SYS_VK_RETURN, 0, false},
        {"enter-space: Enter", CTL_BTN_STYLE_ENTER_SPACE, SYS_VK_RETURN, 0, true},
        {"enter-space: Space", CTL_BTN_STYLE_ENTER_SPACE, SYS_VK_SPACE, 0, true},
        {"none: Enter", 0, SYS_VK_RETURN, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId button = Button(c.styles);
        Step();
        m_notes.clear();
        Tap(c.vk, {}, c.keyFlags);
        EXPECT_EQ(!m_notes.empty(), c.clicks);
        // The button goes before the next case, or its keys could answer for the following button;
        // the last case needs Enter to find nobody.
        FrameDestroy(button);
    }
}

TEST_F(CtlBtnTest, TheLabelsHotKeyPressesTheButton) {
    // The hot key is the character after the '_', wherever it stands in the label: here the 'a' of
    // "all", matched as key 65.
    FrameId button = Button(0, u"Save _all");
    Step();
    Tap('A');
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED})) << "folded to upper case: key 65";
    m_notes.clear();
    Tap('A', {SYS_VK_MENU});
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED})) << "and with Alt";

    // A new label takes the hot key with it; one ending in '_' has none.
    CtlBtnSetText(button, u"Load _7");
    m_notes.clear();
    Tap('A');
    EXPECT_TRUE(m_notes.empty());
    Tap('7');
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
    // With nothing after the '_' there is no hot key. Tapping 7 shows that the previous one is
    // gone, and L that the first letter does not step in.
    CtlBtnSetText(button, u"Load_");
    m_notes.clear();
    Tap('7');
    Tap('L');
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(CtlBtnTest, AFocusedButtonActsOnKeysButNotOnTab) {
    FrameId button = Button(CTL_STYLE_TAB_STOP);
    Step();
    FrameSetFocus(button);
    // X is neither a hot key nor a style key here; the button acts on it only because it has the
    // focus.
    Tap('X');
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
    Tap(SYS_VK_TAB);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
}

TEST_F(CtlBtnTest, TheBackgroundShowsTheState) {
    // The push-like style leaves out the check glyph, so the background has to show the checked
    // state.
    FrameId button = Button(CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_PUSHLIKE);
    Step();
    Step();
    std::vector<uint32_t> colours = ColoursIn(button);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF404040u), colours.end());
    std::optional<GrReadbackRect> outer = DrawnRect(button);
    ASSERT_TRUE(outer.has_value());
    CtlBtnSetChecked(button, 1);
    Step();
    colours = ColoursIn(button);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF8080FFu), colours.end());
    MouseToCentre(button);
    // Checked is taken off while the mouse is over the button, so the colour looked for next is
    // that of an unchecked button under the mouse.
    CtlBtnSetChecked(button, 0);
    Step();
    colours = ColoursIn(button);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF808080u), colours.end()) << "under the mouse";
    EXPECT_EQ(TextsIn(button), (std::vector<std::u16string>{u"OK"}));
}

TEST_F(CtlBtnTest, TheBlinkHidesTheLabelEveryOtherInterval) {
    FrameId button = Button();
    Step();
    EXPECT_EQ(TextsIn(button).size(), 1u);
    float seconds = 0.5f;
    CtlBtnSetBlink(button, &seconds);
    Step();
    EXPECT_TRUE(TextsIn(button).empty()) << "the blink starts hidden";
    // One full interval of 0.5 seconds passes and the phase flips; the second Step draws the new
    // phase. Another 500 hides the label again.
    Step(500);
    Step();
    EXPECT_EQ(TextsIn(button).size(), 1u);
    Step(500);
    Step();
    EXPECT_TRUE(TextsIn(button).empty());
    // The blink is stopped in its hidden phase, so the label can only reappear if stopping also
    // resets the phase.
    CtlBtnSetBlink(button, nullptr);
    Step();
    EXPECT_EQ(TextsIn(button).size(), 1u) << "a stopped blink leaves the label shown";
    Step(1000);
    Step();
    EXPECT_EQ(TextsIn(button).size(), 1u);
}

TEST_F(CtlBtnTest, MeasureTable) {
    // The probe only supplies the text style for the expected sizes; it is not one of the measured
    // cases.
    FrameId probe = Button(0, nullptr);
    const float h = FrameGetTextStyleHeight(probe);
    const FrameRect room{0, 0, 100000, 100000};
    FrameSize one{};
    FrameMeasureText(&one, probe, u"Hi", uint32_t(-1), &room, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 2,
                     nullptr);
    FrameSize wide{};
    FrameMeasureText(&wide, probe, u"A much longer label", uint32_t(-1), &room, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, 2, nullptr);
    ASSERT_GT(h, 0);
    // These two conditions keep the table meaningful: "Hi" must be narrower than the smallest
    // minimum width, and the long label wider than the largest. Otherwise a case would pass or
    // fail for the wrong reason.
    ASSERT_LT(one.width, 3 * one.height);
    ASSERT_GT(wide.width, 6 * wide.height);
    struct Case {
        const char* name;
        uint32_t styles;
        const char16_t* label;
        FrameSize content;
    };
    // Sizes here are without margins. With a label 16 high, the 4.5 case expects 72 by 16, and the
    // loop adds 8 each way for 80 by 24.
    const Case cases[] = {
        {"no label, no image: a square of the text height", 0, nullptr, {h, h}},
        {"a short label: at least one height wide", 0, u"Hi", {std::max(one.width, one.height), one.height}},
        {"min width 3", CTL_BTN_STYLE_MIN_WIDTH_3, u"Hi", {3 * one.height, one.height}},
        {"min width 4.5", CTL_BTN_STYLE_MIN_WIDTH_4_5, u"Hi", {4.5f * one.height, one.height}},
        {"min width 6", CTL_BTN_STYLE_MIN_WIDTH_6, u"Hi", {6 * one.height, one.height}},
        {"a long label keeps its width", CTL_BTN_STYLE_MIN_WIDTH_6, u"A much longer label", wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId button = Button(c.styles, c.label);
        FrameSize size{};
        FrameMeasure(&size, button, {0, 0});
        EXPECT_FLOAT_EQ(size.width, c.content.width + 8) << "4 units of margin on each side";
        EXPECT_FLOAT_EQ(size.height, c.content.height + 8);
        FrameDestroy(button);
    }
}

TEST_F(CtlBtnTest, ACheckGlyphTakesRoomBesideTheLabel) {
    RecOn(1, CTL_BTN_MSG_GET_GLYPH_METRICS, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<CtlBtnGlyphMetrics*>(out) = {30, 12, 3};
        return 0;
    });
    // The recording class sits on top of CtlBtnProc, as a skinned subclass would, so its handler
    // answers the metrics request the button sends to itself.
    frametest::RecSetBase(1, CtlBtnProc);
    FrameId box = FrameCreate(m_parent, CTL_BTN_STYLE_CHECK, 0, RecClass(1), 0, nullptr);
    FrameSetRect(box, {100, 100}, {200, 40});
    CtlBtnSetText(box, u"Hi");
    // The label's room starts at 15, the glyph width 12 plus the gap 3.
    const FrameRect room{15, 0, 100000, 100000};
    FrameSize one{};
    FrameMeasureText(&one, box, u"Hi", uint32_t(-1), &room, 0, FRAME_TEXT_STYLE_DEFAULT, 2, nullptr);
    FrameSize size{};
    FrameMeasure(&size, box, {0, 0});
    // The label still counts as at least one height wide; glyph, gap and margins then add 12 + 3 +
    // 8 = 23.
    EXPECT_FLOAT_EQ(size.width, std::max(one.width, one.height) + 12 + 3 + 8);
    EXPECT_FLOAT_EQ(size.height, 30 + 8) << "raised to the glyph height";
    std::vector<std::pair<uint32_t, uint32_t>> paints;   // kind, layer
    RecOn(1, FRAME_MSG_PAINT, [&paints](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        paints.emplace_back(paint->first, paint->layer);
        return FrameCallBaseProc(hdr, msg, out);
    });
    Step();
    Step();
    // The glyph is asked for as paint kind 1 in layer 4, for a subclass.
    EXPECT_NE(std::find(paints.begin(), paints.end(), std::make_pair(1u, 4u)), paints.end());
    // The handler holds a reference to paints, so it is taken off while paints still exists.
    RecOn(1, FRAME_MSG_PAINT, nullptr);
    EXPECT_EQ(TextsIn(box), (std::vector<std::u16string>{u"Hi"}));
}

TEST_F(CtlBtnTest, ACodedLabelIsDrawnOnceDecodedAndDecodedAgainOnALanguageChange) {
    CTextSourceFake strings;
    strings.SetString(0, 5, u"_Fire");
    strings.SetString(1, 5, u"_Feu!");
    // Deferred decoding holds the text back until Pump, which makes the undecoded state visible to
    // the test.
    strings.SetDeferred(true);
    CtlBtnCreateParam param{TextEncodeId(5)};
    FrameId button = Make(m_parent, CtlBtnProc, 0, {100, 100}, {100, 40}, 0, reinterpret_cast<uintptr_t>(&param));
    Step();
    Step();
    EXPECT_TRUE(TextsIn(button).empty()) << "nothing while decoding";
    strings.Pump();
    Step();
    // The label goes to the text layout with its hot key mark and the hot
    // key text flag.
    EXPECT_EQ(TextsIn(button), (std::vector<std::u16string>{u"_Fire"}));
    Tap('F');
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLICKED}));
    // The button keeps its coded text, id 5, and decodes it again in language 1; nobody sets the
    // label anew.
    TextSetLanguage(1);
    FrameSetLanguage(1, 1);
    strings.Pump();
    Step();
    EXPECT_EQ(TextsIn(button), (std::vector<std::u16string>{u"_Feu!"}));
    // The language belongs to the text module and not to this button, so it is put back to 0
    // before the test ends.
    TextSetLanguage(0);
    TextReleaseBuffers();
}

}  // namespace
}  // namespace ctltest
