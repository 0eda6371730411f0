// The several-line edit box: line feeds, the view and the keys that move
// it, the wheel and the scroll bar child.
#include "engine/controls/ctledit_test_util.h"
#include "engine/controls/ctlscroll.h"

namespace ctltest {
namespace {

// Drives a several-line edit box with simulated keys, wheel turns and clicks, then checks its
// text, selection, notifications and first visible line. Lines() builds a box that shows three
// lines, so the tests that load SIX can state offsets and first lines as plain numbers. The
// selection is sometimes read straight after a key, but the view fields are read after a Step(),
// so keep that order when adding checks. Offsets count line feeds: line n of SIX starts at 3 * n.
class CtlEditLinesTest : public CtlEditTest {
protected:
    // A box three lines high.
    FrameId Lines(uint32_t styles = 0) {
        // The height of the box depends on the text's line height, which is read from a frame, so
        // a throwaway edit box supplies it first.
        FrameId probe = Edit();
        m_lineHeight = FrameGetTextStyleHeight(probe);
        FrameDestroy(probe);
        // Three lines of text have two gaps of 2 units between them. With a line height of 10 the
        // box is 30 + 4 + 8.5 = 42.5 units high.
        FrameId id = Make(m_parent, CtlEditProc, styles | CTL_EDIT_STYLE_MULTILINE, {100, 100},
                          {300, 3 * m_lineHeight + 2 * 2 + 8.5f});
        Step();
        return id;
    }
    // The cast is unchecked, so the id must be that of a box made with the multi-line style, as
    // Lines() does.
    static const CEditMultiLine* Many(FrameId id) { return static_cast<const CEditMultiLine*>(Peek(id)); }
    // Stays 0 until Lines() has run, so tests may use it only after making their box.
    float m_lineHeight = 0;
};

// Six lines: "l0\n" starts at 0, "l1\n" at 3, ... "l5" at 15.
const char16_t* const SIX = u"l0\nl1\nl2\nl3\nl4\nl5";

TEST_F(CtlEditLinesTest, EnterTypesALineFeedAndNotifies) {
    FrameId edit = Lines();
    FrameSetFocus(edit);
    Step();
    // Drops whatever arrived while the box was made and focused, so that the list below holds the
    // typing alone.
    m_notes.clear();
    Type(u"ab");
    Tap(SYS_VK_RETURN);
    Type(u"c");
    EXPECT_EQ(Text(edit), u"ab\nc");
    // Return yields two notifications, the text change first and then ENTER; each of the three
    // letters yields one change.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED,
                                                CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_ENTER,
                                                CTL_EDIT_NOTIFY_CHANGED}));
    FrameId refusing = Lines(CTL_EDIT_STYLE_NO_LINE_FEED);
    FrameSetFocus(refusing);
    Step();
    Type(u"x");
    Tap(SYS_VK_RETURN);
    EXPECT_EQ(Text(refusing), u"x");
}

TEST_F(CtlEditLinesTest, SetTextPutsTheCaretAtTheStart) {
    FrameId edit = Lines();
    CtlEditSetText(edit, SIX);
    EXPECT_EQ(Selection(edit), Sel(0, 0));
    Step();
    EXPECT_EQ(Many(edit)->m_firstLine, 0u);
    EXPECT_EQ(Many(edit)->m_view.first, 0u);
    // The end is exclusive and counts the line feeds: three lines of 3 characters give 9, where
    // "l3" starts.
    EXPECT_EQ(Many(edit)->m_view.last, 9u) << "three lines shown";
    std::vector<std::u16string> texts = TextsIn(edit);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], u"l0");
    EXPECT_EQ(texts[2], u"l2");
}

TEST_F(CtlEditLinesTest, LineAndPageKeysMoveTheCaretAndTheView) {
    FrameId edit = Lines(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(edit, SIX);
    FrameSetFocus(edit);
    Step();
    Tap(SYS_VK_END);
    EXPECT_EQ(Selection(edit), Sel(2, 2)) << "End stops before the line feed";
    Step();
    Tap(SYS_VK_DOWN);
    EXPECT_EQ(Selection(edit), Sel(5, 5)) << "down at the remembered x";
    Step();
    Tap(SYS_VK_HOME);
    EXPECT_EQ(Selection(edit), Sel(3, 3));
    Step();
    Tap(SYS_VK_DOWN);
    Step();
    Tap(SYS_VK_DOWN);
    Step();
    EXPECT_EQ(Selection(edit), Sel(9, 9));
    EXPECT_EQ(Many(edit)->m_firstLine, 1u) << "the view went one line down";
    Tap(SYS_VK_NEXT);
    Step();
    EXPECT_EQ(Selection(edit), Sel(12, 12)) << "the caret at the start of the page after";
    EXPECT_EQ(Many(edit)->m_firstLine, 3u) << "never past the last full page";
    // Starting from offset 12, the first Down reaches 15 and the other two have no line to go to.
    Tap(SYS_VK_DOWN);
    Step();
    Tap(SYS_VK_DOWN);
    Step();
    Tap(SYS_VK_DOWN);
    Step();
    EXPECT_EQ(Selection(edit), Sel(15, 15)) << "the last line keeps the caret";
    Tap(SYS_VK_HOME, {SYS_VK_CONTROL});
    Step();
    EXPECT_EQ(Selection(edit), Sel(0, 0));
    EXPECT_EQ(Many(edit)->m_firstLine, 0u) << "the view comes back to the caret";
    Tap(SYS_VK_DOWN, {SYS_VK_SHIFT});
    EXPECT_EQ(Selection(edit), Sel(3, 0)) << "Shift keeps the anchor";
}

TEST_F(CtlEditLinesTest, TheScrollBarAndTheWheel) {
    FrameId edit = Lines();
    FrameId bar = FrameGetChild(edit, CTL_EDIT_CHILD_SCROLL_BAR);
    ASSERT_NE(bar, 0u);
    CtlEditSetText(edit, u"one");
    Step();
    CtlScrollRange range{};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(CtlScrollGetSize(bar), 1u);
    EXPECT_EQ(range.max, 0u) << "all lines fit";
    CtlEditSetText(edit, SIX);
    Step();
    CtlScrollGetRange(bar, &range);
    // The range counts first lines, not text lines: 6 lines less 3 shown gives positions 0 to 3.
    EXPECT_EQ(range.max, 3u);
    EXPECT_EQ(CtlScrollGetPos(bar), 0u);
    MouseToCentre(edit);
    Wheel(-120);
    Step();
    Step();
    EXPECT_EQ(Many(edit)->m_firstLine, 1u);
    EXPECT_EQ(CtlScrollGetPos(bar), 1u);
    Wheel(120);
    Step();
    Step();
    EXPECT_EQ(Many(edit)->m_firstLine, 0u);
    // The bar asks for a first line.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POSITION, 2, nullptr);
    Step();
    EXPECT_EQ(Many(edit)->m_firstLine, 2u);
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_INC, 0, nullptr);
    Step();
    EXPECT_EQ(Many(edit)->m_firstLine, 3u);

    FrameId hidden = Lines(CTL_EDIT_STYLE_NO_SCROLL_BAR);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(hidden, CTL_EDIT_CHILD_SCROLL_BAR)));
}

TEST_F(CtlEditLinesTest, AClickPlacesTheCaretOnItsLine) {
    FrameId edit = Lines();
    CtlEditSetText(edit, SIX);
    Step();
    FrameSetFocus(edit);
    Step();
    const float w = ctledit::TextWidth(edit, u"l1", 2);
    // The second line, 2 units below the first.
    FrameRect client{};
    FrameGetClientRect(&client, edit);
    // Heights grow upward, so the point is measured down from the top: one line, the gap of 2,
    // then half a line. One unit past the width of "l1" puts the caret behind its two characters,
    // 3 + 2 = 5.
    MouseTo(edit, w + 1, client.top - client.bottom - 1.5f * m_lineHeight - 2);
    Press(0);
    Release(0);
    Step();
    EXPECT_EQ(Selection(edit), Sel(5, 5));
}

}  // namespace
}  // namespace ctltest
