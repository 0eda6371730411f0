// The edit control: the filter, typing, keys, selection, the clipboard,
// the prompt and what it draws.
#include "engine/controls/ctledit_test_util.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ctltest {
namespace {

// Checks the edit control at two levels. The filter, refilter and word functions are called
// directly with plain values and need no frame. The fixture tests make a real edit, drive it
// through the CtlEdit calls, keys, mouse events and the clipboard, and read back its text,
// selection and notifications. Selections are written caret first, anchor second, so Sel(3, 0) has
// its caret at 3. What depends on focus or drawing is read after a Step(), and some tests look
// into the object itself through Peek().
TEST(CtlEditFilter, Table) {
    constexpr uint32_t ML = CTL_EDIT_STYLE_MULTILINE;
    constexpr uint32_t LO = CTL_EDIT_STYLE_LOWERCASE;
    constexpr uint32_t UP = CTL_EDIT_STYLE_UPPERCASE;
    constexpr uint32_t AL = CTL_EDIT_STYLE_ALPHA;
    constexpr uint32_t NU = CTL_EDIT_STYLE_NUMERIC;
    constexpr uint32_t MW = CTL_EDIT_STYLE_MULTIWORD;
    constexpr uint32_t NL = CTL_EDIT_STYLE_NO_LINE_FEED;
    constexpr uint32_t NW = CTL_EDIT_STYLE_NO_WHITESPACE;
    struct Case {
        const char* name;
        uint32_t styles;
        // p and n are the neighbours at the caret, and 0 stands for an edge of the text. A row
        // with p 0 therefore types at the very start, which decides both the raised first letter
        // and the refused leading blank.
        char16_t ch, p, n;
        char16_t expected;   // 0: refused
    };
    const Case cases[] = {
        {"plain takes anything", 0, u'x', 0, 0, u'x'},
        {"a control character becomes a blank", 0, 7, 0, 0, u' '},
        {"delete becomes a blank", 0, 127, 0, 0, u' '},
        {"a line feed in one line becomes a blank", 0, 10, 0, 0, u' '},
        {"a line feed in several lines stays", ML, 10, 0, 0, 10},
        {"a tab becomes a blank", ML, 9, 0, 0, u' '},
        {"lower case", LO, u'Q', 0, 0, u'q'},
        {"upper case", UP, u'q', 0, 0, u'Q'},
        {"upper case leaves other letters", UP, u'\u00e9', 0, 0, u'\u00e9'},
        {"both: first letter raised", LO | UP, u'h', 0, 0, u'H'},
        {"both: after a blank raised", LO | UP, u'w', u' ', 0, u'W'},
        {"both: inside a word lowered", LO | UP, u'W', u'o', 0, u'w'},
        {"numeric refuses letters", NU, u'a', 0, 0, 0},
        {"numeric refuses blanks", NU, u' ', u'1', 0, 0},
        {"numeric takes digits", NU, u'7', 0, 0, u'7'},
        {"alpha takes letters", AL, u'\u00e9', 0, 0, u'\u00e9'},
        {"alpha refuses digits", AL, u'7', 0, 0, 0},
        {"alpha and numeric take both", AL | NU, u'7', 0, 0, u'7'},
        {"alpha refuses punctuation", AL | NU, u'!', 0, 0, 0},
        {"multiword: a blank between words", AL | MW, u' ', u'a', u'b', u' '},
        {"multiword: a tab becomes a blank", AL | MW, 9, u'a', 0, u' '},
        {"multiword: no leading blank", AL | MW, u' ', 0, 0, 0},
        {"multiword: no second blank", AL | MW, u' ', u' ', 0, 0},
        {"multiword: no blank before a blank", AL | MW, u' ', u'a', u' ', 0},
        {"no line feed", ML | NL, 10, 0, 0, 0},
        {"no line feed keeps the rest", ML | NL, u'x', 0, 0, u'x'},
        {"no white space", NW, u' ', u'a', 0, 0},
        {"no white space: a line feed", ML | NW, 10, u'a', 0, 0},
        {"no white space: control character too", NW, 3, u'a', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Widened to plain numbers so that a failure prints character codes and a refusal reads as
        // 0.
        EXPECT_EQ(uint32_t(CtlEditFilterChar(c.styles, c.ch, c.p, c.n)), uint32_t(c.expected));
    }
}

// The indices must keep pointing between the same surviving characters. Before caret 4 the letters
// a and b go, so it becomes 2; before anchor 6 all three letters go, so it becomes 3.
TEST(CtlEditFilter, RefilterPullsCaretAndAnchorBack) {
    std::u16string text = u"a1b2c3";
    uint32_t caret = 4;    // after "a1b2"
    uint32_t anchor = 6;
    uint32_t length = CtlEditRefilter(CTL_EDIT_STYLE_NUMERIC, text.data(), 6, &caret, &anchor);
    EXPECT_EQ(length, 3u);
    // Read through c_str() because the filter shortens the buffer in place: the string object
    // still has size 6, and only the new terminator marks the end of "123".
    EXPECT_EQ(std::u16string(text.c_str()), u"123");
    EXPECT_EQ(caret, 2u);
    EXPECT_EQ(anchor, 3u);
}

// In this text the words start at 0, 4 and 9 and the length is 14. A run of blanks counts as one
// gap, so the next word after 4 is 9, past both blanks. With no further word the answer is the
// length, and going back stops at 0.
TEST(CtlEditFilter, Words) {
    const std::u16string text = u"one two  three";
    const uint32_t n = uint32_t(text.size());
    EXPECT_EQ(CtlEditNextWord(text.c_str(), n, 1), 4u);
    EXPECT_EQ(CtlEditNextWord(text.c_str(), n, 4), 9u);
    EXPECT_EQ(CtlEditNextWord(text.c_str(), n, 9), n);
    // From the start of a word the search goes to the word before it (9 to 4), but from inside a
    // word it goes to that word's own start (6 to 4).
    EXPECT_EQ(CtlEditPrevWord(text.c_str(), n, 9), 4u);
    EXPECT_EQ(CtlEditPrevWord(text.c_str(), n, 6), 4u);
    EXPECT_EQ(CtlEditPrevWord(text.c_str(), n, 2), 0u);
    EXPECT_EQ(CtlEditPrevWord(text.c_str(), n, 0), 0u);
}

TEST_F(CtlEditTest, TypingTable) {
    struct Case {
        const char* name;
        uint32_t styles;
        // A 0 here leaves the edit's default maximum in place; it is not passed on, since a
        // maximum of 0 asserts.
        uint32_t maxChars;
        std::u16string typed;
        std::u16string expected;
    };
    // The filter sees one character at a time with the text typed so far. For " a  b" the first
    // blank has nothing before it and is refused, the one after a is taken, the next follows a
    // blank and is refused, which leaves "a b". In "hello WORLD" the h and the W start words and
    // are raised, and the rest is lowered.
    const Case cases[] = {
        {"plain", 0, 0, u"Hello", u"Hello"},
        {"the maximum holds one less than its count", 0, 5, u"abcdef", u"abcd"},
        {"numeric refuses letters and blanks", CTL_EDIT_STYLE_NUMERIC, 0, u"a1 2b3", u"123"},
        {"multiword keeps single blanks", CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, 0, u" a  b", u"a b"},
        {"both case styles", CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, 0, u"hello WORLD", u"Hello World"},
        {"upper case", CTL_EDIT_STYLE_UPPERCASE, 0, u"Mixed", u"MIXED"},
        {"no white space", CTL_EDIT_STYLE_NO_WHITESPACE, 0, u"a b", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId edit = Focused(c.styles);
        if (c.maxChars)
            CtlEditSetMaxChars(edit, c.maxChars);
        Type(c.typed);
        EXPECT_EQ(Text(edit), c.expected);
        // Refused characters must not move the caret, so caret and anchor both stand after the
        // last accepted one.
        EXPECT_EQ(Selection(edit), Sel(c.expected.size(), c.expected.size()));
        FrameDestroy(edit);
        Step();
    }
}

TEST_F(CtlEditTest, TypingNotifiesAndSetTextDoesNot) {
    FrameId edit = Focused();
    // Text set by the program sends no change notification, so an owner can set text while
    // handling one without starting a loop.
    CtlEditSetText(edit, u"abc");
    EXPECT_EQ(Changes(), 0u);
    EXPECT_EQ(Selection(edit), Sel(3, 3)) << "caret and anchor at the end";
    Type(u"d");
    EXPECT_EQ(Text(edit), u"abcd");
    EXPECT_EQ(Changes(), 1u);
    // Typing replaces the selection.
    CtlEditSetSelection(edit, 1, 3);
    // The selection 1 to 3 holds "bc", which the X replaces as a single step; caret and anchor
    // then meet behind it at 2.
    Type(u"X");
    EXPECT_EQ(Text(edit), u"aXd");
    EXPECT_EQ(Selection(edit), Sel(2, 2));
    // Read-only: nothing.
    CtlEditSetReadOnly(edit, 1);
    EXPECT_EQ(CtlEditIsReadOnly(edit), 1u);
    Type(u"zz");
    // The caret stands behind the X, so a Backspace that got through would delete it and show in
    // the text.
    Tap(SYS_VK_BACK);
    EXPECT_EQ(Text(edit), u"aXd");
}

TEST_F(CtlEditTest, SetTextIsFilteredAndCut) {
    FrameId edit = Edit(CTL_EDIT_STYLE_NUMERIC);
    // The tab goes too: it turns into a blank first, and NUMERIC alone refuses blanks.
    CtlEditSetText(edit, u"1a2\t3");
    EXPECT_EQ(Text(edit), u"123");
    FrameId plain = Edit();
    CtlEditSetText(plain, u"a\tb\x01");
    EXPECT_EQ(Text(plain), u"a b ") << "control characters become blanks";
    // The maximum includes the terminator, so 3 leaves two characters of "a b ". Lowering it cuts
    // the existing text at once, and the caret and anchor, which stood at 4, are pulled back to 2.
    CtlEditSetMaxChars(plain, 3);
    EXPECT_EQ(Text(plain), u"a ");
    EXPECT_EQ(Selection(plain), Sel(2, 2));
    // The terminator alone needs one unit, so 1 is the smallest maximum.
    EXPECT_ASSERT(CtlEditSetMaxChars(plain, 0), "charCount >= 1");
    // Count() includes the terminator, so an index equal to the length is legal and the first one
    // refused is length + 1: here 2 passes and 3 asserts.
    EXPECT_ASSERT(CtlEditSetSelection(plain, 3, 0), "selection.cursorIndex < m_text.Count()");
    EXPECT_ASSERT(CtlEditSetSelection(plain, 0, 3), "selection.selectionTermIndex < m_text.Count()");
}

// The filter lets a blank through when nothing follows it, so the last one is dropped in a later
// step over the whole text. Typing must not do the same, or the blank in "a b" would vanish before
// the b arrives.
TEST_F(CtlEditTest, MultiwordTextDropsOneTrailingBlank) {
    FrameId edit = Edit(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD);
    CtlEditSetText(edit, u"ab ");
    EXPECT_EQ(Text(edit), u"ab");
    EXPECT_EQ(CtlEditGetTextLength(edit), 2u);
    char16_t small[3];
    CtlEditSetText(edit, u"abcd");
    // A buffer of 3 holds two characters and the terminator, so a longer text is cut and still
    // ends properly.
    CtlEditGetText(edit, small, 3);
    EXPECT_EQ(std::u16string(small), u"ab") << "at most the buffer less its terminator";
}

// The class checks the styles when a frame is made with it.
TEST_F(CtlEditTest, StyleRulesAreAsserted) {
    // Sends the class message by hand, without a frame. The message points at the local styles, so
    // what the class adds to them comes back in the return value.
    auto init = [](uint32_t styles) {
        FrameMsgHdr hdr{0, FRAME_MSG_CLASS_INIT, nullptr, styles, 0, 0};
        FrameClassInitMsg msg{0, &styles, 0, nullptr, 0, 0};
        CtlEditProc(&hdr, &msg, nullptr);
        return styles;
    };
    // The expected strings are the tails of the asserted conditions, enough to tell the three
    // rules apart.
    EXPECT_ASSERT(init(CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_ENABLE_IME), "CTL_EDIT_STYLE_PASSWORD) )");
    EXPECT_ASSERT(init(CTL_EDIT_STYLE_MULTIWORD), "CTL_EDIT_STYLE_NUMERIC)) )");
    // MULTIWORD keeps blanks between words while NO_WHITESPACE refuses them, so the two contradict
    // each other even with ALPHA present.
    EXPECT_ASSERT(init(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NO_WHITESPACE),
                  "CTL_EDIT_STYLE_NO_WHITESPACE) )");
    // A valid combination passes through unchanged except for the tab stop style, which the class
    // adds itself.
    EXPECT_EQ(init(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NUMERIC),
              CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NUMERIC | CTL_STYLE_TAB_STOP);
    FrameId edit = Edit();
    EXPECT_TRUE(FrameTestStyles(edit, CTL_STYLE_TAB_STOP));
}

TEST_F(CtlEditTest, FocusSelectsAllAndKeysMoveTheCaret) {
    FrameId edit = Edit();
    CtlEditSetText(edit, u"one two");
    // Setting the text leaves caret and anchor at the end; both go to 0 first so that the
    // select-all on focus shows in both numbers.
    CtlEditSetSelection(edit, 0, 0);
    FrameSetFocus(edit);
    Step();
    EXPECT_EQ(Selection(edit), Sel(7, 0));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_FOCUS_GAINED}));
    Tap(SYS_VK_LEFT, {SYS_VK_SHIFT});
    EXPECT_EQ(Selection(edit), Sel(6, 0)) << "Shift+Left shrinks the selection by one";
    // Without Shift the arrow only collapses the selection; it does not also step one further.
    Tap(SYS_VK_LEFT);
    EXPECT_EQ(Selection(edit), Sel(0, 0)) << "Left with a selection goes to its left end";
    Tap(SYS_VK_RIGHT);
    Tap(SYS_VK_RIGHT);
    EXPECT_EQ(Selection(edit), Sel(2, 2));
    Tap(SYS_VK_RIGHT, {SYS_VK_CONTROL});
    EXPECT_EQ(Selection(edit), Sel(4, 4)) << "Ctrl+Right goes to the start of the next word";
    // There is no word after "two", so the caret goes to the end of the text.
    Tap(SYS_VK_RIGHT, {SYS_VK_CONTROL});
    EXPECT_EQ(Selection(edit), Sel(7, 7));
    // Shift moves the caret alone. The anchor stays at 7, so the caret now lies before it, which
    // the later keys must handle as well.
    Tap(SYS_VK_LEFT, {SYS_VK_CONTROL, SYS_VK_SHIFT});
    EXPECT_EQ(Selection(edit), Sel(4, 7));
    Tap(SYS_VK_HOME);
    EXPECT_EQ(Selection(edit), Sel(0, 0));
    Tap(SYS_VK_END, {SYS_VK_SHIFT});
    EXPECT_EQ(Selection(edit), Sel(7, 0));
    Tap(SYS_VK_RIGHT);
    EXPECT_EQ(Selection(edit), Sel(7, 7)) << "Right with a selection goes to its right end";
    Tap('A', {SYS_VK_CONTROL});
    EXPECT_EQ(Selection(edit), Sel(7, 0));
    // The selection left by Ctrl+A is the witness here: a Home that was acted on would have
    // collapsed it to 0.
    Tap(SYS_VK_HOME, {SYS_VK_MENU});
    EXPECT_EQ(Selection(edit), Sel(7, 0)) << "keys with Alt are not the edit's";
    EXPECT_EQ(Text(edit), u"one two");
    EXPECT_EQ(Changes(), 0u);
}

// Three of the keys change the text: Backspace on the whole selection, Backspace at 2 (taking the
// b) and Delete at 1 (taking the c). Setting the text and deleting at either end add nothing to
// the count of 3.
TEST_F(CtlEditTest, DeletingKeys) {
    FrameId edit = Focused(0, u"abcd");
    Tap(SYS_VK_BACK);
    EXPECT_EQ(Text(edit), u"") << "the whole text was selected";
    CtlEditSetText(edit, u"abcd");
    CtlEditSetSelection(edit, 2, 2);
    Tap(SYS_VK_BACK);
    EXPECT_EQ(Text(edit), u"acd");
    Tap(SYS_VK_DELETE);
    EXPECT_EQ(Text(edit), u"ad");
    EXPECT_EQ(Selection(edit), Sel(1, 1));
    Tap(SYS_VK_END);
    Tap(SYS_VK_DELETE);
    Tap(SYS_VK_HOME);
    Tap(SYS_VK_BACK);
    EXPECT_EQ(Text(edit), u"ad") << "nothing to delete at the ends";
    EXPECT_EQ(Changes(), 3u);
}

// Enter from the keypad counts as Enter. In a box of one line these keys only notify, and none of
// them leaves a character in the text.
TEST_F(CtlEditTest, EnterEscapeAndTabNotify) {
    FrameId edit = Focused(0, u"x");
    Tap(SYS_VK_RETURN);
    Tap(SYS_VK_RETURN, {}, SYS_USER_KEY_KEYPAD);
    Tap(SYS_VK_ESCAPE);
    Tap(SYS_VK_TAB);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ESCAPE,
                                                CTL_EDIT_NOTIFY_TAB}));
    EXPECT_EQ(Text(edit), u"x");
}

TEST_F(CtlEditTest, FocusLostCollapsesTheSelectionUnlessKept) {
    for (uint32_t styles : {0u, CTL_EDIT_STYLE_KEEP_SELECTION}) {
        SCOPED_TRACE(styles);
        FrameId edit = Edit(styles);
        CtlEditSetText(edit, u"abc");
        CtlEditSetSelection(edit, 2, 1);
        FrameSetFocus(edit);
        Step();
        // Gaining focus selects all, caret at 3 and anchor at 0, unless the style keeps the 2 and
        // 1 set before.
        EXPECT_EQ(Selection(edit), styles ? Sel(2, 1) : Sel(3, 0));
        // Drops the note for the gained focus so that the list below holds just what the loss
        // sends.
        m_notes.clear();
        FrameSetFocus(0);
        Step();
        // The collapse goes to the caret, not to the anchor: from (3, 0) both end at 3.
        EXPECT_EQ(Selection(edit), styles ? Sel(2, 1) : Sel(3, 3));
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_FOCUS_LOST}));
        FrameDestroy(edit);
    }
}

// Copying leaves the text alone and sends nothing, while the cut and each of the two pastes notify
// once, 3 in all. The pastes go in behind "hello ", so the caret ends at 6 + 5 + 5 = 16.
TEST_F(CtlEditTest, CopyCutAndPaste) {
    FrameId edit = Focused(0, u"hello world");
    CtlEditSetSelection(edit, 5, 0);
    Tap('C', {SYS_VK_CONTROL});
    EXPECT_EQ(Clipboard(), u"hello");
    CtlEditSetSelection(edit, 11, 6);
    Tap('X', {SYS_VK_CONTROL});
    EXPECT_EQ(Clipboard(), u"world");
    EXPECT_EQ(Text(edit), u"hello ");
    EXPECT_EQ(Changes(), 1u);
    Tap('V', {SYS_VK_CONTROL});
    Tap('V', {SYS_VK_CONTROL});
    EXPECT_EQ(Text(edit), u"hello worldworld");
    EXPECT_EQ(Selection(edit), Sel(16, 16));
    EXPECT_EQ(Changes(), 3u);
}

TEST_F(CtlEditTest, PasteKeepsToTheRoomAndTheFilter) {
    OsClipboardSetText(u"abcdef");
    FrameId edit = Focused();
    CtlEditSetMaxChars(edit, 5);
    Tap('V', {SYS_VK_CONTROL});
    // A paste that is too long is cut to the room rather than refused: a maximum of 5 leaves 4
    // characters.
    EXPECT_EQ(Text(edit), u"abcd");
    Tap('V', {SYS_VK_CONTROL});
    EXPECT_EQ(Text(edit), u"abcd") << "no room";
    Tap('A', {SYS_VK_CONTROL});
    CtlEditSetText(edit, u"xy");
    CtlEditSetSelection(edit, 2, 1);
    Tap('V', {SYS_VK_CONTROL});
    // Of the 4 places "xy" uses 2, and replacing the selected y frees 1, so 3 characters of the
    // clipboard fit behind the x.
    EXPECT_EQ(Text(edit), u"xabc") << "the selection counts as room";
    // The paste into the full box changed nothing and is not counted.
    EXPECT_EQ(Changes(), 2u);

    struct Case {
        const char* name;
        uint32_t styles;
        bool readOnly;
        std::u16string expected;
    };
    const Case cases[] = {
        {"pasted text obeys the filter", CTL_EDIT_STYLE_NUMERIC, false, u"123"},
        {"control characters become blanks", 0, false, u"a1 b2 3"},
        {"no paste", CTL_EDIT_STYLE_NO_PASTE, false, u""},
        {"read-only", 0, true, u""},
    };
    OsClipboardSetText(u"a1 b2\t3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId box = Focused(c.styles);
        CtlEditSetReadOnly(box, c.readOnly);
        Tap('V', {SYS_VK_CONTROL});
        EXPECT_EQ(Text(box), c.expected);
        // A paste that the styles or the read-only state stop must stay silent too, not just leave
        // the text empty.
        EXPECT_EQ(Changes(), c.expected.empty() ? 0u : 1u);
        FrameDestroy(box);
    }
}

TEST_F(CtlEditTest, APasswordIsNeverCopiedAndShowsStars) {
    // A known text on the clipboard makes it visible if a copy overwrites it, even with an empty
    // string.
    OsClipboardSetText(u"before");
    FrameId edit = Focused(CTL_EDIT_STYLE_PASSWORD);
    Type(u"secret");
    EXPECT_EQ(Text(edit), u"secret");
    CtlEditSetSelection(edit, 6, 0);
    Tap('C', {SYS_VK_CONTROL});
    EXPECT_EQ(Clipboard(), u"before");
    Tap('X', {SYS_VK_CONTROL});
    EXPECT_EQ(Clipboard(), u"before");
    // Deleting without copying would lose the text, so a cut that may not copy does nothing at
    // all.
    EXPECT_EQ(Text(edit), u"secret") << "Ctrl+X deletes nothing";
    Step();
    // The stars exist only in what is drawn, one per character; reading the text still gives the
    // real one.
    EXPECT_EQ(TextsIn(edit), (std::vector<std::u16string>{u"******"}));
}

TEST_F(CtlEditTest, ThePromptShowsWhileEmptyAndCopiesAsItself) {
    CTextSourceFake strings;
    strings.SetString(0, 4, u"Name");
    FrameId edit = Edit();
    // The prompt is a coded reference to string 4, so its words can be drawn only once the string
    // source has delivered them.
    CtlEditSetPrompt(edit, TextEncodeId(4));
    strings.Pump();
    Step();
    EXPECT_EQ(TextsIn(edit), (std::vector<std::u16string>{u"Name"}));
    // The prompt is shown but is not content, so the length stays 0 and the text empty.
    EXPECT_EQ(CtlEditGetTextLength(edit), 0u);
    EXPECT_EQ(Text(edit), u"");
    FrameSetFocus(edit);
    Step();
    // With the box empty, Ctrl+C takes the shown prompt instead.
    Tap('C', {SYS_VK_CONTROL});
    EXPECT_EQ(Clipboard(), u"Name");
    Type(u"Al");
    Step();
    EXPECT_EQ(TextsIn(edit), (std::vector<std::u16string>{u"Al"}));
    CtlEditSetPrompt(edit, nullptr);
    CtlEditSetText(edit, u"");
    Step();
    EXPECT_TRUE(TextsIn(edit).empty());
    TextReleaseBuffers();
}

TEST_F(CtlEditTest, ClicksPlaceTheCaretAndDoubleClicksSelectAWord) {
    FrameId edit = Edit();
    CtlEditSetText(edit, u"one two");
    Step();
    // Measured in the edit's own text style, so the click positions below follow the font instead
    // of fixed numbers.
    const float w3 = ctledit::TextWidth(edit, u"one", 3);
    FrameSetFocus(edit);
    Step();
    MouseTo(edit, w3 + 0.4f, 12);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(Selection(edit), Sel(3, 3));
    // Dragging extends the selection.
    MouseTo(edit, 0.5f, 12);
    // The press sets the anchor at 0 and the move before the release carries the caret to 3.
    Press(0);
    Step();
    MouseTo(edit, w3 + 0.4f, 12);
    Release(0);
    Step();
    EXPECT_EQ(Selection(edit), Sel(3, 0));
    // A double click: from the word's start to the next word's start.
    FramePoint at{};
    FrameMapPoint(&at, edit, {1.5f, 12}, 0);
    // The event carries positions as fractions, so the mapped point is divided by the 1024 by 768
    // size it is measured in.
    EventMousePayload down{0, 1, at.x / 1024, at.y / 768, 1, 0};
    PostEvent(EVENT_MOUSE_DOWN, &down, sizeof(down));
    EventMousePayload up{0, 0, at.x / 1024, at.y / 768, 0, 0};
    PostEvent(EVENT_MOUSE_UP, &up, sizeof(up));
    Step();
    // The blank after the word belongs to the selection: "one " runs from 0 to 4, where "two"
    // starts.
    EXPECT_EQ(Selection(edit), Sel(4, 0));
    // Right of the text: the end.
    MouseTo(edit, 190, 12);
    // Lets the double-click time run out, so that this press counts as a single click and places
    // the caret.
    m_clock->AdvanceMs(1000);
    Press(0);
    Release(0);
    Step();
    EXPECT_EQ(Selection(edit), Sel(7, 7));
}

// Caret and selection exclude each other: with text selected the selection colour is drawn, and
// once the selection is collapsed that colour must be gone and the caret's appear.
TEST_F(CtlEditTest, DrawsTheCaretOrTheSelectionInTheDefaultColours) {
    FrameId edit = Focused(0, u"abc");
    Step();
    std::vector<uint32_t> colours = ColoursIn(edit);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0x60A096DCu), colours.end()) << "the selection";
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF555555u), colours.end()) << "focused background";
    CtlEditSetSelection(edit, 1, 1);
    Step();
    colours = ColoursIn(edit);
    EXPECT_EQ(std::find(colours.begin(), colours.end(), 0x60A096DCu), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFFF0F0F0u), colours.end()) << "the caret";
    // One value per character of "abc": a and b get the first mark's colour behind them, and 0
    // paints none.
    const uint32_t marks[] = {1, 1, 0};
    CtlEditSetCharMarks(edit, 3, marks);
    Step();
    colours = ColoursIn(edit);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0x80FA3232u), colours.end()) << "a mark";
    FrameSetFocus(0);
    Step();
    colours = ColoursIn(edit);
    // The background depends on focus as well, so losing it swaps one default colour for the
    // other.
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF464646u), colours.end()) << "background without focus";
}

TEST_F(CtlEditTest, ALongTextScrollsToKeepTheCaretInView) {
    FrameId edit = Focused();
    std::u16string text(200, u'm');
    CtlEditSetText(edit, text.c_str());
    Step();
    const CEditCtl* obj = Peek(edit);
    // The scroll is the offset at which the text starts, so it is negative once the text has moved
    // left. It is worked out when the box is built, which is why a Step() comes before each look
    // at it.
    EXPECT_LT(obj->m_scroll, 0.0f);
    FrameRect client{};
    FrameGetClientRect(&client, edit);
    const float right = obj->m_scroll + ctledit::TextWidth(edit, text.c_str(), 200);
    // With the caret at the end the offset is the box width less the text width: a text 2000 wide
    // in a box 200 wide would start at -1800. A smaller offset would leave a gap, a larger one
    // would hide the caret.
    EXPECT_FLOAT_EQ(right, client.right - client.left) << "the text's end at the right edge, no gap";
    Tap(SYS_VK_HOME);
    Step();
    EXPECT_EQ(Peek(edit)->m_scroll, 0.0f);
    CtlEditSetText(edit, u"short");
    Step();
    // A text that fits starts at 0 even with the caret at its end.
    EXPECT_EQ(Peek(edit)->m_scroll, 0.0f);
}

// The default margins are 4 on a side, so a measured size is the text plus 8 in both directions:
// the style's line height for the height and the text's own width for the width.
TEST_F(CtlEditTest, MeasureAndMargins) {
    FrameId edit = Edit();
    const float h = FrameGetTextStyleHeight(edit);
    FrameSize size{};
    FrameMeasure(&size, edit, {0, 0});
    FrameRect margins{};
    FrameGetMargins(&margins, edit);
    EXPECT_EQ(margins.left, 4.0f);
    EXPECT_EQ(margins.top, 4.0f);
    EXPECT_FLOAT_EQ(size.height, h + 8);
    CtlEditSetText(edit, u"abcdef");
    FrameMeasure(&size, edit, {0, 0});
    EXPECT_FLOAT_EQ(size.width, ctledit::TextWidth(edit, u"abcdef", 6) + 8);
}

}  // namespace
}  // namespace ctltest
