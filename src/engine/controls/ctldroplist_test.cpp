// The drop list: opening, choosing with keys and the mouse, type-ahead,
// closing on focus loss, sorting as the texts decode.
#include "engine/controls/ctl_test_literal.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <memory>
#include <string>

namespace ctltest {
namespace {

constexpr uint32_t DROP_NONE = uint32_t(-1);
constexpr uint32_t DROP_CHANGED = CTL_DROP_LIST_NOTIFY_SELECTION;
constexpr uint32_t CLOSED = CTL_DROP_LIST_NOTIFY_CLOSED;
constexpr uint32_t OPENED = CTL_DROP_LIST_NOTIFY_OPENED;

class CtlDropListTest : public CtlLiteralTextTest<CtlTest> {
protected:
    // A drop list with the texts as its create argument.
    FrameId Drop(std::vector<std::u16string> texts, uint32_t styles = CTL_STYLE_TAB_STOP) {
        m_create.clear();
        for (const std::u16string& text : texts) {
            const char16_t* coded = Coded(text);
            m_create.insert(m_create.end(), coded, coded + std::char_traits<char16_t>::length(coded) + 1);
        }
        m_create.push_back(0);
        m_param.texts = texts.empty() ? nullptr : m_create.data();
        return Make(m_parent, CtlDropListProc, styles, {100, 400}, {150, 20}, 0, reinterpret_cast<uintptr_t>(&m_param));
    }
    std::u16string Text(FrameId drop, uint32_t index) {
        char16_t buffer[40];
        CtlDropListGetItemText(drop, index, 40, buffer);
        return buffer;
    }
    FrameId Popup(FrameId drop) { return FrameGetChild(drop, CTL_LIST); }
    float Line(FrameId frame) { return FrameGetTextStyleHeight(frame); }
    void MouseToPopupRow(FrameId drop, uint32_t row) {
        FrameId popup = Popup(drop);
        FrameSize size{};
        FrameGetRects(popup, nullptr, &size, nullptr, nullptr);
        MouseTo(popup, 20, size.height - (float(row) + 0.5f) * Line(popup));
    }

    std::vector<char16_t> m_create;
    CtlDropListCreate m_param{};
};

TEST_F(CtlDropListTest, KeysOpenMoveAndClose) {
    FrameId drop = Drop({u"Iron", u"Steel", u"Gold"});
    Step();
    EXPECT_EQ(CtlDropListGetCount(drop), 3u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u) << "a created list starts at its first item";
    EXPECT_EQ(TextsIn(drop), (std::vector<std::u16string>{u"Iron"}));
    FrameSetFocus(drop);

    // Up on a closed list does nothing; Down opens it without moving.
    Tap(SYS_VK_UP);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    Tap(SYS_VK_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{OPENED}));
    Step();
    EXPECT_EQ(CtlListGetRowCount(Popup(drop)), 3u);
    EXPECT_EQ(CtlListGetSelection(Popup(drop)), 0u);
    EXPECT_EQ(TextsIn(Popup(drop)), (std::vector<std::u16string>{u"Iron", u"Steel", u"Gold"}));

    // Down moves, and the popup follows; Down on the last item stays.
    m_notes.clear();
    Tap(SYS_VK_DOWN);
    Tap(SYS_VK_RIGHT);
    Tap(SYS_VK_DOWN);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(CtlListGetSelection(Popup(drop)), 2u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{drop, DROP_CHANGED, 1}, {drop, DROP_CHANGED, 2}}));
    Tap(SYS_VK_UP);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);

    // Escape closes; closing is told.
    m_notes.clear();
    Tap(SYS_VK_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLOSED}));
    Step();
    EXPECT_EQ(TextsIn(drop), (std::vector<std::u16string>{u"Steel"}));
}

TEST_F(CtlDropListTest, UpOnAnOpenListWithoutSelectionTakesTheLastItem) {
    FrameId drop = Drop({});
    CtlDropListAddCodedItem(drop, Coded(u"One"), 11);
    CtlDropListAddCodedItem(drop, Coded(u"Two"), 22);
    EXPECT_EQ(CtlDropListGetSelection(drop), DROP_NONE);
    CtlDropListOpen(drop);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_TRUE(m_notes.empty()) << "opened by a message: no notification";
    Tap(SYS_VK_UP);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    // By index: -1 is the last item, silently; data by -1 is the last item's.
    CtlDropListSetSelection(drop, 0);
    CtlDropListSetSelection(drop, DROP_NONE);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    CtlDropListSetItemData(drop, DROP_NONE, 99);
    EXPECT_EQ(CtlDropListGetItemData(drop, 1), 99u);
    EXPECT_EQ(CtlDropListGetItemData(drop, 0), 11u);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DROP_CHANGED}));
}

TEST_F(CtlDropListTest, TheMouseOpensDragsToARowAndChoosesOnRelease) {
    FrameId drop = Drop({u"North", u"East", u"South", u"West"});
    CtlDropListAddDimmedItem(drop, Coded(u"Up"), 0);
    Step();
    MouseToCentre(drop);
    Press(0);
    Step();
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{OPENED}));
    Step();
    // The popup hangs below the field, as wide as it.
    FramePoint fieldPos{}, popupPos{};
    FrameSize fieldSize{}, popupSize{};
    FrameGetRects(drop, &fieldPos, &fieldSize, nullptr, nullptr);
    FrameGetRects(Popup(drop), &popupPos, &popupSize, nullptr, nullptr);
    FramePoint popupTop{};
    FrameMapPoint(&popupTop, Popup(drop), {0, popupSize.height}, m_parent);
    EXPECT_NEAR(popupTop.y, fieldPos.y, 0.5f);
    EXPECT_NEAR(popupSize.height, 5 * Line(drop), 0.5f);
    EXPECT_NEAR(popupSize.width, fieldSize.width, 0.5f);

    // Dragging with the button held selects the row under the pointer in
    // the popup; the release chooses it and closes.
    MouseToPopupRow(drop, 2);
    EXPECT_EQ(CtlListGetSelection(Popup(drop)), 2u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    m_notes.clear();
    Release(0);
    Step();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{drop, DROP_CHANGED, 2}, {drop, CLOSED, 0}}));

    // A dimmed row is not chosen; a release outside every row closes and
    // keeps the selection.
    for (uint32_t row : {4u, 9u}) {
        MouseToCentre(drop);
        Press(0);
        Step();
        Step();
        if (row < 5)
            MouseToPopupRow(drop, row);
        else
            MouseTo(m_parent, 900, 700);
        m_notes.clear();
        Release(0);
        Step();
        EXPECT_FALSE(CtlDropListIsOpen(drop));
        EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLOSED}));
    }

    // A click on a row of the open popup (hovered there first) chooses it.
    CtlDropListOpen(drop);
    Step();
    MouseToPopupRow(drop, 3);
    EXPECT_EQ(CtlListGetSelection(Popup(drop)), 3u) << "the hovered row is selected";
    m_notes.clear();
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(CtlDropListGetSelection(drop), 3u);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
}

// A quick click, as a player makes it, leaves the list open to choose from:
// a click on a row chooses it, a click on the field or outside closes it.
TEST_F(CtlDropListTest, AClickOnTheFieldOpensTheListForTheNextClick) {
    FrameId drop = Drop({u"800 x 600", u"1024 x 768", u"1280 x 1024"});
    Step();
    Click(drop);
    ASSERT_TRUE(CtlDropListIsOpen(drop)) << "the release ended the click that opened the list";
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{OPENED}));
    Step();
    MouseToPopupRow(drop, 2);
    m_notes.clear();
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(m_notes, (std::vector<Note>{{drop, DROP_CHANGED, 2}, {drop, CLOSED, 0}}));

    // Clicked open, then clicked again on the field: closed, nothing chosen.
    // Clicked open, then a click outside every frame of it: closed.
    for (bool onField : {true, false}) {
        Click(drop);
        ASSERT_TRUE(CtlDropListIsOpen(drop)) << onField;
        Step();
        m_notes.clear();
        if (onField)
            Click(drop);
        else
            Click(m_parent);
        EXPECT_FALSE(CtlDropListIsOpen(drop)) << onField;
        EXPECT_EQ(CtlDropListGetSelection(drop), 2u) << onField;
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLOSED})) << onField;
    }
}

TEST_F(CtlDropListTest, TypeAheadFindsTheFirstItemStartingWithWhatWasTyped) {
    FrameId drop = Drop({u"Apple", u"brick", u"Bread", u"Brown", u"Cedar"});
    Step();
    FrameSetFocus(drop);
    Tap('B');   // closed: typing does nothing
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    Tap(SYS_VK_DOWN);
    ASSERT_TRUE(CtlDropListIsOpen(drop));

    struct Case {
        uint32_t key;
        uint32_t waitMs;   // before the key
        uint32_t expected;
    } cases[] = {
        {'B', 0, 1},      // "B": brick, in either case
        {'R', 100, 1},    // "BR"
        {'E', 100, 2},    // "BRE": Bread
        {'X', 100, 2},    // "BREX": nothing starts so; the selection stays
        {'C', 1100, 4},   // a second without typing: "C" starts again
        {'A', 1100, 0},
    };
    for (const Case& c : cases) {
        if (c.waitMs)
            Step(c.waitMs);
        Tap(c.key);
        EXPECT_EQ(CtlDropListGetSelection(drop), c.expected) << "key " << char(c.key);
        EXPECT_EQ(CtlListGetSelection(Popup(drop)), c.expected);
    }
}

TEST_F(CtlDropListTest, AKeyTheOpenListUsesGoesNoFurther) {
    // Two drop lists in a dialog, whose Tab walks the focus.
    FrameId dialog = Make(m_parent, CtlDefDlgProc, 0, {50, 50}, {600, 500});
    m_param.texts = nullptr;
    FrameId drop = Make(dialog, CtlDropListProc, CTL_STYLE_TAB_STOP, {50, 350}, {150, 20}, 0,
                        reinterpret_cast<uintptr_t>(&m_param));
    CtlDropListAddCodedItem(drop, Coded(u"One"), 0);
    FrameId other = Make(dialog, CtlDropListProc, CTL_STYLE_TAB_STOP, {350, 350}, {100, 20});
    Step();
    FrameSetFocus(drop);
    // Closed, Tab is not the list's: the focus walks on.
    Tap(SYS_VK_TAB);
    EXPECT_EQ(FrameGetFocus(), other);
    FrameSetFocus(drop);
    Tap(SYS_VK_DOWN);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    // Open, the type-ahead takes it: the focus stays and the list stays open.
    Tap(SYS_VK_TAB);
    EXPECT_EQ(FrameGetFocus(), drop);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
}

TEST_F(CtlDropListTest, LosingTheFocusClosesTheList) {
    FrameId drop = Drop({u"One", u"Two"});
    FrameId other = Make(m_parent, CtlDropListProc, CTL_STYLE_TAB_STOP, {400, 400}, {100, 20});
    Step();
    FrameSetFocus(drop);
    Tap(SYS_VK_DOWN);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    m_notes.clear();
    FrameSetFocus(other);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CLOSED}));
    // Its keys are no longer captured: Down goes to the focus.
    Tap(SYS_VK_DOWN);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_TRUE(CtlDropListIsOpen(other));
    // Hiding closes too.
    FrameShow(other, 0);
    EXPECT_FALSE(CtlDropListIsOpen(other));
}

int ByText(const char16_t* a, uint32_t, const char16_t* b, uint32_t) { return std::u16string(a) < b; }

TEST_F(CtlDropListTest, ASortFunctionSortsAsTheTextsDecode) {
    m_strings->SetString(0, 40, u"Mango");
    m_strings->SetString(0, 41, u"Apricot");
    m_strings->SetString(0, 42, u"Kiwi");
    m_strings->SetDeferred(true);
    FrameId drop = Drop({});
    CtlDropListSetSortFunc(drop, ByText);
    for (TextStringId id : {40u, 41u, 42u})
        CtlDropListAddCodedItem(drop, TextEncodeId(id), id);
    EXPECT_EQ(Text(drop, 0), u"") << "not decoded yet";
    m_strings->Arrive(40);
    m_strings->Arrive(42);
    TextUpdate(0);
    m_strings->Pump();
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < 3; ++i)
        texts.push_back(Text(drop, i));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Apricot", u"Kiwi", u"Mango"}));
    EXPECT_EQ(CtlDropListGetItemData(drop, 0), 41u) << "data travels with its item";

    CtlDropListRemoveAll(drop);
    EXPECT_EQ(CtlDropListGetCount(drop), 0u);
    EXPECT_EQ(CtlDropListGetSelection(drop), DROP_NONE);
}

TEST_F(CtlDropListTest, TheFieldShowsTheArrowSquareAndMeasuresItsWidestText) {
    FrameId drop = Drop({u"Short", u"A much longer text"}, 0);
    Step();
    std::vector<uint32_t> colours = ColoursIn(drop);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF404040u), colours.end());
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF202020u), colours.end());
    CtlDropListOpen(drop);
    Step();
    colours = ColoursIn(drop);
    EXPECT_NE(std::find(colours.begin(), colours.end(), 0xFF8080FFu), colours.end()) << "lit while open";
    FrameSize measured{};
    FrameMeasure(&measured, drop, {0, 0});
    FrameSize longer{};
    FrameRect rect{0, 0, 1000, 100};
    FrameMeasureText(&longer, drop, u"A much longer text", uint32_t(-1), &rect, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_NEAR(measured.width, longer.width + 16, 0.5f) << "the text and the arrow margin";
}

}  // namespace
}  // namespace ctltest
