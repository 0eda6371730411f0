// Selectable text: its natural order as a table, and the item in a small
// selection list made by the test parent (select on notification 7, drop the
// selection on 6, as the selection frame list does).
#include "base/rtl/mem/array.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ctltest {
namespace {

// Checks the natural order as a plain function over string tables, then drives real items through
// a fixture whose parent handler plays the list. That handler records each item notification in
// m_notes and answers a request for the selection by sending the deselect and select commands
// back, so m_selected and the items' own state move together. The tests act with the mouse or with
// messages, call Step where layout, input or painting has to happen, and then compare the notes,
// the item's answers and what was drawn. A note list is cleared before each new action so that it
// holds that action alone.
TEST(CtlTextSelectableOrder, Table) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // With "1x5" and "2x3" the numbers 1 and 2 differ and their order is kept while the text goes
    // on; the x is the same, and the next run of digits ends the wait, so 1 before 2 decides and 5
    // and 3 are not compared. With "1a2" and "1a3" the first numbers are equal, nothing is kept,
    // and the second run decides.
    const Case cases[] = {
        {u"", u"", 0},
        {u"abc", u"abc", 0},
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -1},
        {u"B", u"b", -1},                       // by code unit: upper case first
        {u"item9", u"item10", -1},
        {u"item10", u"item10", 0},
        {u"a10b", u"a9c", -1},                  // the letters after the numbers decide
        {u"2a", u"10b", -1},
        {u"10a", u"2a", 1},                     // same tail: the numbers decide at the end
        {u"1a2", u"1a3", -1},
        {u"1x5", u"2x3", -1},                   // the next digits meet unequal numbers kept
        {u"a1", u"a01", 0},                     // leading 0: octal, but 1 all the same
        {u"x010", u"x8", 0},                    // octal 8
        {u"x010", u"x9", -1},
        {u"a9", u"a010", 1},
        {u"x09", u"x9", 1},                     // octal "0", then the 9 left over meets the end
        {u"0x1F", u"0x20", -1},                 // hex 31 and 32
        {u"0x1F", u"31", 0},
        {u"0x1F", u"30", 1},
        {u"0X1f", u"31", 0},
        {u"0xg", u"0xh", -1},                   // no hex digit: "0", then x, then g < h
        {u"4294967296", u"4294967295", 0},      // beyond 32 bits: clamped to the largest
        {u"99999999999", u"1", 1},
        {u"\uFF11", u"2", 1},                   // only ASCII digits are digits
        {u"\u00E9", u"z", 1},
    };
    // Each pair is compared both ways round: swapping the strings must flip the sign, and an equal
    // pair must stay 0.
    for (const Case& c : cases) {
        std::u16string a(c.a), b(c.b);
        // The narrowing to char is for the failure message only; the comparison gets the 16-bit
        // strings.
        SCOPED_TRACE(std::string(a.begin(), a.end()) + " / " + std::string(b.begin(), b.end()));
        EXPECT_EQ(CtlTextSelectableCompareStrings(c.a, c.b), c.expected);
        EXPECT_EQ(CtlTextSelectableCompareStrings(c.b, c.a), -c.expected);
    }
}

TEST(CtlTextSelectableOrder, SortsAsTheListShows) {
    struct Case {
        std::vector<std::u16string> items;
        std::vector<std::u16string> sorted;
    };
    // In the last case the numbers are read by base: 9 is decimal, 017 is octal 15 and 0x10 is hex
    // 16, which gives the order 9, 15, 16.
    const Case cases[] = {
        {{u"x2", u"x10", u"x1"}, {u"x1", u"x2", u"x10"}},
        {{u"b", u"B", u"a"}, {u"B", u"a", u"b"}},
        {{u"page 0x10", u"page 9", u"page 017"}, {u"page 9", u"page 017", u"page 0x10"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> items = c.items;
        // std::sort needs a strict order, so equal strings must give false; "less than 0" does
        // that, where "not greater than 0" would not.
        std::sort(items.begin(), items.end(), [](const std::u16string& a, const std::u16string& b) {
            return CtlTextSelectableCompareStrings(a.c_str(), b.c_str()) < 0;
        });
        EXPECT_EQ(items, c.sorted);
    }
}

// Sets text that needs no decoding, so it can be read back at once; null clears it. The cast is
// there because a message argument is a plain void pointer.
void SetPlain(FrameId item, const char16_t* text) {
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}

class CtlTextSelectableTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        RecOn(0, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
            // Notifications below FRAME_NOTIFY_EX are not the item's own; they go on to the base
            // procedure and are kept out of m_notes.
            if (note->notifyId < FRAME_NOTIFY_EX)
                return FrameCallBaseProc(hdr, msg, out);
            // Recorded before the handler reacts, so the notes stand in order of arrival even if a
            // command sent below causes another one.
            m_notes.push_back({note->childId, note->notifyId, note->param});
            // The parameter points to the mouse record of the press or release; the button is
            // copied out while the notification runs, and no test follows the pointer later.
            if (note->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE)
                m_activateButton = reinterpret_cast<const FrameMsgMouse*>(note->param)->button;
            if (note->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_SELECT) {
                // The old item is deselected before the new one is selected, so two items are not
                // selected at once. The test for 0 matters: there is no item to send to before the
                // first selection.
                if (m_selected)
                    CtlSendCommand(m_selected, CTL_FRAME_LIST_ITEM_MSG_DESELECT);
                m_selected = note->childId;
                CtlSendCommand(m_selected, CTL_FRAME_LIST_ITEM_MSG_SELECT);
            } else if (note->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_RELEASE && note->childId == m_selected) {
                CtlSendCommand(m_selected, CTL_FRAME_LIST_ITEM_MSG_DESELECT);
                // Forgotten together with the deselection. If the id stayed, the next request
                // would deselect the same item again, and an item asserts that it is selected when
                // told to deselect.
                m_selected = 0;
            }
            return 0;
        });
    }

    // Makes an item 200 wide and 30 high at x 100. Tests that need several pass y values 100 apart
    // so that the mouse can hit each one alone. The coded text travels as the create parameter
    // itself, and null makes an item without text.
    FrameId Item(uint32_t styles = 0, const char16_t* codedText = nullptr, float y = 100) {
        FrameId item = Make(m_parent, CtlTextSelectableProc, styles, {100, y}, {200, 30}, 0,
                            reinterpret_cast<uintptr_t>(codedText));
        Step();   // laid out: the mouse can find it
        return item;
    }
    // The returned array holds the terminator even for an empty text, so its pointer can be read
    // as a string in either case.
    std::u16string Text(FrameId item) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        return text.Ptr();
    }
    // Asks the item rather than looking at m_selected, so a test can tell whether the item
    // followed the list's command.
    bool Selected(FrameId item) { return CtlSendGet<uint32_t>(item, CTL_TEXT_SELECTABLE_MSG_IS_SELECTED) != 0; }
    // The items made by Item end at x 300, so this point lies outside them.
    void MouseAway() { MouseTo(m_parent, 1000, 700); }

    FrameId m_selected = 0;
    // Starts at a value that stands for no activation yet, so a missing notification does not pass
    // for a real button.
    uint32_t m_activateButton = ~0u;
};

TEST_F(CtlTextSelectableTest, PressingAnUnselectedItemSelectsThenActivatesIt) {
    FrameId first = Item(0, nullptr, 100);
    FrameId second = Item(0, nullptr, 200);
    MouseToCentre(first);
    Press(0);
    Step();
    // Both notes are there before the button is released: without the release style the press
    // alone selects and then activates, in that order.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_SELECT, CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE}));
    EXPECT_EQ(m_activateButton, FRAME_MOUSE_BUTTON_LEFT) << "the activation carries the mouse record";
    EXPECT_TRUE(Selected(first));
    Release(0);
    Step();

    // A selected item only activates; another item takes the selection.
    m_notes.clear();
    Click(first);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE}));
    m_notes.clear();
    // The second item's request makes the handler deselect the first, which is what the two checks
    // below see.
    Click(second);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_SELECT, CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE}));
    EXPECT_FALSE(Selected(first));
    EXPECT_TRUE(Selected(second));

    // The right button does nothing.
    m_notes.clear();
    // The first item is unselected at this point, so a press that counted would show up as a
    // request for the selection as well as an activation.
    MouseToCentre(first);
    Press(2);
    Step();
    Release(2);
    Step();
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(CtlTextSelectableTest, StylesMoveActivationAndSelection) {
    FrameId onRelease = Item(CTL_TEXT_SELECTABLE_STYLE_ACTIVATE_ON_RELEASE, nullptr, 100);
    MouseToCentre(onRelease);
    Press(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_SELECT}));
    Release(0);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_SELECT, CTL_TEXT_SELECTABLE_NOTIFY_ACTIVATE}));

    // Released away from the item: no activation.
    m_notes.clear();
    // The item is still selected from the press before, so this press asks for nothing, and the
    // empty list below speaks for the release alone.
    Press(0);
    Step();
    MouseAway();
    Release(0);
    Step();
    EXPECT_TRUE(m_notes.empty());

    // Hovering asks for the selection once; the selected item asks no more.
    FrameId onHover = Item(CTL_TEXT_SELECTABLE_STYLE_SELECT_ON_HOVER, nullptr, 200);
    // The first move enters the item and makes it ask; by the second move it is selected and stays
    // quiet, so exactly one note is left.
    MouseToCentre(onHover);
    MouseTo(onHover, 20, 10);
    EXPECT_EQ(m_notes, (std::vector<Note>{{onHover, CTL_TEXT_SELECTABLE_NOTIFY_SELECT, 0}}));
    EXPECT_TRUE(Selected(onHover));
    EXPECT_FALSE(Selected(onRelease));
}

TEST_F(CtlTextSelectableTest, UnselectableItemsIgnoreTheMouseAndGiveUpTheSelection) {
    FrameId item = Item(CTL_TEXT_SELECTABLE_STYLE_SELECT_ON_HOVER);
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE, CtlWord(0), nullptr);
    EXPECT_EQ(CtlSendGet<uint32_t>(item, CTL_TEXT_SELECTABLE_MSG_IS_SELECTABLE), 0u);
    // The click also moves the mouse over the item, so the empty list covers the hover style and
    // the press together.
    Click(item);
    EXPECT_TRUE(m_notes.empty());
    EXPECT_ASSERT(CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_SELECT), "m_selectable");

    // Made unselectable or disabled while selected: the list lets it go.
    struct Case {
        const char* name;
        void (*change)(FrameId item);
    };
    // The two ways to lose the selection share one body: each change must give the same release
    // and the same end state.
    const Case cases[] = {
        {"unselectable", [](FrameId id) { FrameSendMsg(id, CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE, CtlWord(0), nullptr); }},
        {"disabled", [](FrameId id) { FrameEnable(id, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId selected = Item(0, nullptr, 300);
        Click(selected);
        ASSERT_TRUE(Selected(selected));
        m_notes.clear();
        c.change(selected);
        // There is no Step between the change and this check, so the release has to arrive while
        // the change itself is being made.
        EXPECT_EQ(m_notes, (std::vector<Note>{{selected, CTL_TEXT_SELECTABLE_NOTIFY_RELEASE, 0}}));
        EXPECT_FALSE(Selected(selected));
        EXPECT_EQ(m_selected, 0u);
        // Without a selection nothing is released.
        m_notes.clear();
        // Both properties are restored whichever case runs. The item is then selectable and
        // enabled but not selected, and the same change must now stay silent.
        FrameEnable(selected, 1);
        FrameSendMsg(selected, CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE, CtlWord(1), nullptr);
        c.change(selected);
        EXPECT_TRUE(m_notes.empty());
        FrameDestroy(selected);
    }
}

// The item's own code is still running when its parent destroys it from inside the request. On
// return it has to notice that its frame is gone and stop, or it would send an activation for a
// dead frame.
TEST_F(CtlTextSelectableTest, AnItemDestroyedWhenItAsksForTheSelectionIsNotActivated) {
    FrameId item = Item();
    // Takes the place of the fixture's handler for this test, so no select command is sent to the
    // destroyed item.
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) -> int32_t {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId >= FRAME_NOTIFY_EX)
            m_notes.push_back({note->childId, note->notifyId, note->param});
        if (note->notifyId == CTL_TEXT_SELECTABLE_NOTIFY_SELECT)
            FrameDestroy(note->childId);
        return 0;
    });
    Click(item);
    EXPECT_FALSE(FrameIsValid(item));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_TEXT_SELECTABLE_NOTIFY_SELECT}));
}

TEST_F(CtlTextSelectableTest, TheListProtocolIsAsserted) {
    FrameId item = Item();
    EXPECT_ASSERT(CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_DESELECT), "m_selected");
    // Selected by command, without a request; the second command then breaks the rule that only an
    // unselected item may be selected.
    CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_SELECT);
    EXPECT_ASSERT(CtlSendCommand(item, CTL_FRAME_LIST_ITEM_MSG_SELECT), "!m_selected");
    EXPECT_ASSERT(CtlTextSelectableGetText(item, nullptr), "unencodedText");
    EXPECT_ASSERT(FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_IS_SELECTED, nullptr, nullptr), "param");
    EXPECT_ASSERT(CtlTextSelectableCompareStrings(nullptr, u"a"), "str1");
    EXPECT_ASSERT(CtlTextSelectableCompareStrings(u"a", nullptr), "str2");
}

TEST_F(CtlTextSelectableTest, TheHighlightFollowsSelectionAndHover) {
    FrameId item = Item();
    SetPlain(item, u"Hello");
    struct Case {
        const char* name;
        bool selected;
        bool hovered;
        std::vector<uint32_t> colours;
    };
    // The cases run in this order on one item, so each starts from the state the one before left
    // behind.
    const Case cases[] = {
        {"plain", false, false, {}},
        {"hovered", false, true, {0xFF404040}},
        {"selected", true, false, {0xFF808080}},
        {"selected and hovered", true, true, {0xFF969696}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent only when the state differs, because selecting a selected item or deselecting an
        // unselected one asserts.
        if (Selected(item) != c.selected)
            CtlSendCommand(item, c.selected ? CTL_FRAME_LIST_ITEM_MSG_SELECT : CTL_FRAME_LIST_ITEM_MSG_DESELECT);
        if (c.hovered)
            MouseToCentre(item);
        else
            MouseAway();
        Step();
        EXPECT_EQ(ColoursIn(item), c.colours);
        EXPECT_EQ(TextsIn(item), (std::vector<std::u16string>{u"Hello"}));
    }
    // An unselectable item shows no highlight.
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_SELECTABLE, CtlWord(0), nullptr);
    // The last case left the item selected and hovered. It was selected by command, so m_selected
    // is 0 and the handler does not answer the release; the highlight must vanish although no
    // deselect command came.
    Step();
    EXPECT_TRUE(ColoursIn(item).empty());
}

TEST_F(CtlTextSelectableTest, TheNumberIsDrawnInFrontOfTheText) {
    FrameId item = Item();
    SetPlain(item, u"Hello");
    CtlTextSelectableSetNumber(item, 7, 20);
    CtlTextSelectableNumber number{};
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_GET_NUMBER, nullptr, &number);
    EXPECT_EQ(number.number, 7);
    EXPECT_EQ(number.width, 20);
    Step();
    std::vector<GrReadbackDrawn> drawn = DrawnIn(item);
    // The number and the text are two separate drawings, the number first; the checks below rely
    // on that order.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, u"7");
    EXPECT_EQ(drawn[1].text, u"Hello");
    // The half unit allows for rounding of the glyph positions.
    EXPECT_GE(drawn[1].rect.left, drawn[0].rect.left + 20 - 0.5f) << "the text starts after the number's width";

    // A disabled item draws both grey.
    FrameEnable(item, 0);
    Step();
    for (const GrReadbackDrawn& text : DrawnIn(item))
        EXPECT_EQ(text.color, 0xFF808080u);

    // A number of -1 means none, so only the text may be drawn afterwards.
    CtlTextSelectableSetNumber(item, -1, 0);
    Step();
    EXPECT_EQ(TextsIn(item), (std::vector<std::u16string>{u"Hello"}));
}

TEST_F(CtlTextSelectableTest, MeasureTable) {
    FrameId probe = Item();
    const float h = FrameGetTextStyleHeight(probe);
    // Large enough that the text is measured without being wrapped or cut, which makes hello its
    // natural size.
    const FrameRect room{0, 0, 100000, 100000};
    FrameSize hello{};
    FrameMeasureText(&hello, probe, u"Hello", uint32_t(-1), &room, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    ASSERT_GT(hello.width, 0);
    struct Case {
        const char* name;
        uint32_t styles;
        const char16_t* text;
        CtlTextSelectableNumber number;
        FrameSize expected;
    };
    // The expected sizes leave out the margins, which are added in the checks below. A number 3
    // with width 25 and no text, for example, should measure 25 + 2 wide and one line + 2 high.
    const Case cases[] = {
        {"no text", 0, nullptr, {-1, 0}, {0, 0}},
        {"no text, single line: one line high", CTL_TEXT_SELECTABLE_STYLE_SINGLE_LINE, nullptr, {-1, 0}, {0, h}},
        {"a text", 0, u"Hello", {-1, 0}, hello},
        {"a text and a number", 0, u"Hello", {3, 25}, {hello.width + 25, hello.height}},
        {"a number alone: one line high", 0, nullptr, {3, 25}, {25, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId item = Item(c.styles);
        if (c.text)
            SetPlain(item, c.text);
        CtlTextSelectableSetNumber(item, c.number.number, c.number.width);
        FrameRect margins{};
        FrameGetMargins(&margins, item);
        EXPECT_EQ(margins.left, 1);
        EXPECT_EQ(margins.bottom, 0);
        EXPECT_EQ(margins.right, 1);
        EXPECT_EQ(margins.top, 2);
        FrameSize size{};
        FrameMeasure(&size, item, {0, 0});
        // The margins of 1 on the left and 1 on the right add 2 to the width; 2 at the top and 0
        // at the bottom add 2 to the height.
        EXPECT_FLOAT_EQ(size.width, c.expected.width + 2);
        EXPECT_FLOAT_EQ(size.height, c.expected.height + 2);
        FrameDestroy(item);
    }
}

TEST_F(CtlTextSelectableTest, CodedTextIsDecodedAndDecodedAgainOnALanguageChange) {
    CTextSourceFake strings;
    strings.SetString(0, 9, u"Welcome");
    strings.SetString(1, 9, u"Bienvenue");
    strings.SetString(0, 10, u"Other");
    // Answers now wait for Pump, so the test can look at an item between the request and its
    // decoded text.
    strings.SetDeferred(true);
    FrameId item = Item(0, TextEncodeId(9));
    EXPECT_EQ(Text(item), u"");
    strings.Pump();
    EXPECT_EQ(Text(item), u"Welcome");
    EXPECT_EQ(m_notes, (std::vector<Note>{{item, CTL_TEXT_SELECTABLE_NOTIFY_DECODED, 0}}));
    Step();
    EXPECT_EQ(TextsIn(item), (std::vector<std::u16string>{u"Welcome"}));

    // The same coded text again changes nothing.
    m_notes.clear();
    // Checked before the Pump as well: the text must not even be dropped for a moment, and no
    // second decoding may start.
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_CODED_TEXT, const_cast<char16_t*>(TextEncodeId(9)), nullptr);
    EXPECT_EQ(Text(item), u"Welcome");
    strings.Pump();
    EXPECT_TRUE(m_notes.empty());

    // A plain item keeps its text through a language change.
    FrameId plain = Item(0, nullptr, 200);
    SetPlain(plain, u"Plain");
    // The text source changes language first, so that the decoding started by the frame's change
    // asks for the new strings.
    TextSetLanguage(1);
    FrameSetLanguage(1, 3);
    // The old text is dropped at once rather than shown until the new one arrives.
    EXPECT_EQ(Text(item), u"");
    EXPECT_EQ(Text(plain), u"Plain");
    strings.Pump();
    EXPECT_EQ(Text(item), u"Bienvenue");
    // One note only: the plain item has nothing to decode and sends none.
    EXPECT_EQ(m_notes, (std::vector<Note>{{item, CTL_TEXT_SELECTABLE_NOTIFY_DECODED, 1}}));
    // String 10 is set for language 0 only, so the next part needs that language back.
    TextSetLanguage(0);

    // Plain text set while a decode is under way wins over its answer; null
    // clears either.
    m_notes.clear();
    // The decoding of string 10 is still waiting when the plain text is set, so its answer comes
    // late and must be ignored without a note.
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_CODED_TEXT, const_cast<char16_t*>(TextEncodeId(10)), nullptr);
    SetPlain(item, u"Typed");
    strings.Pump();
    EXPECT_EQ(Text(item), u"Typed");
    EXPECT_TRUE(m_notes.empty());
    FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_SET_TEXT, nullptr, nullptr);
    EXPECT_EQ(Text(item), u"");
    Step();
    EXPECT_TRUE(TextsIn(item).empty());
    TextReleaseBuffers();
}

TEST_F(CtlTextSelectableTest, TheSortHandlerComparesTheItemsDisplayStrings) {
    FrameId x10 = Item(0, nullptr, 100);
    FrameId x9 = Item(0, nullptr, 200);
    FrameId none = Item(0, nullptr, 300);
    SetPlain(x10, u"x10");
    SetPlain(x9, u"x9");
    EXPECT_TRUE(CtlTextSelectableCompare(x10, x9));
    EXPECT_FALSE(CtlTextSelectableCompare(x9, x10));
    // An item does not belong after its equal; a handler that said so would not give a sort a
    // consistent order.
    EXPECT_FALSE(CtlTextSelectableCompare(x9, x9));
    EXPECT_TRUE(CtlTextSelectableCompare(x9, none)) << "an item without text reads as empty";
}

}  // namespace
}  // namespace ctltest
