// The list control: rows and their texts, selection by keys, mouse and
// index, the header, owner drawing, scrolling long lists.
#include "base/rtl/mem/array.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <algorithm>
#include <memory>
#include <string>

namespace ctltest {
namespace {

constexpr uint32_t NONE = CTL_LIST_NONE;
constexpr uint32_t SELECTION = CTL_LIST_NOTIFY_SELECTION;
constexpr TextStringId LITERAL = 1;   // "%str1%": a coded text that decodes to its literal

// Builds lists under the base fixture's parent and feeds them coded texts that a fake string
// source decodes. The tests act through the CtlList calls, the mouse or the keys, then call Step
// before they look at what was drawn. What the list tells its parent gathers in m_notes as frame,
// notification and parameter, so a test clears it just before the action it wants to watch.
class CtlListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetString(LITERAL, u"%str1%");
    }
    // Undoes SetUp in reverse: the string source goes last, so it still exists while the base
    // fixture and the text buffers are taken down.
    void TearDown() override {
        CtlTest::TearDown();
        TextReleaseBuffers();
        m_strings.reset();
    }

    // The create data travels as an integer parameter, so the struct and the arrays it points to
    // must live until Make returns. The list sits at {100, 100}, which the tests that compare
    // absolute coordinates count on.
    FrameId List(uint32_t styles = 0, const CtlListCreate* create = nullptr, FrameSize size = {200, 100}) {
        return Make(m_parent, CtlListProc, styles, {100, 100}, size, 0, reinterpret_cast<uintptr_t>(create));
    }
    // Gives the coded form of the text, not the text itself. Whatever is handed to the list, a
    // search included, has to be coded this way.
    static const char16_t* Coded(const std::u16string& text) {
        return TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0);
    }
    // Fills in the text, flags and param but leaves the index bit out of the mask, so a record
    // inserted as it stands is appended. A test that wants a certain place adds the bit and the
    // index itself.
    static CtlListItem Record(const std::u16string& text, uint32_t flags = 0, uint32_t param = 0) {
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT | CTL_LIST_FIELD_FLAGS | CTL_LIST_FIELD_PARAM;
        // The field is not const because the same struct also serves for reading, where the list
        // writes into the caller's buffer.
        item.text = const_cast<char16_t*>(Coded(text));
        item.flags = flags;
        item.param = param;
        return item;
    }
    // A row of one text per column.
    void Add(FrameId list, std::vector<std::u16string> texts, uint32_t flags = 0, uint32_t param = 0) {
        // The insert call gets a bare pointer and no count, so there must be one record for each
        // column of the list. The columns share the same flags and param.
        std::vector<CtlListItem> records;
        for (const std::u16string& text : texts)
            records.push_back(Record(text, flags, param));
        CtlListInsertRow(list, records.data());
    }
    // Number and param of a row both start at from, whatever its index in the list: AddRows(list,
    // 3, 40) on an empty list puts "Row 40" with param 40 at index 0 and "Row 42" at index 2.
    void AddRows(FrameId list, uint32_t count, uint32_t from = 0) {
        // Coded texts take up text buffers, so these are released after rows 511, 1023 and so on,
        // to keep thousands of rows from piling them up. The release comes after the insert that
        // used the last text.
        for (uint32_t i = from; i < from + count; ++i) {
            Add(list, {u"Row " + Number(i)}, 0, i);
            if (i % 512 == 511)
                TextReleaseBuffers();
        }
    }
    // Decimal digits are plain ASCII, so widening them one by one gives the right UTF-16 text.
    static std::u16string Number(uint32_t n) {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    std::u16string Text(FrameId list, uint32_t row, uint32_t column = 0) {
        // Starts as "?" so that a read which leaves the buffer alone differs from one that writes
        // an empty text.
        char16_t buffer[64] = u"?";
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT;
        item.index = row;
        item.column = column;
        item.text = buffer;
        item.textChars = 64;
        CtlListGetItem(list, &item);
        return item.index == NONE ? u"<none>" : std::u16string(buffer);
    }
    float Line(FrameId list) { return FrameGetTextStyleHeight(list); }
    // The centre of a shown row, rows counted from the list's top edge.
    void MouseToRow(FrameId list, uint32_t shownRow, float x = 50) {
        FrameSize size{};
        FrameGetRects(list, nullptr, &size, nullptr, nullptr);
        // Heights run up from the bottom edge, hence the subtraction: with a line of 10 in a list
        // 200 high, shown row 2 is aimed at 200 - 2.5 * 10 = 175. This assumes rows one line high,
        // with no border or gap.
        MouseTo(list, x, size.height - (float(shownRow) + 0.5f) * Line(list));
    }
    // Takes the place on screen, not the row index; the two agree while the list is at its top.
    // The Step after the press lets the list handle it before the release arrives.
    void ClickRow(FrameId list, uint32_t shownRow, uint32_t button = 0) {
        MouseToRow(list, shownRow);
        Press(button);
        Step();
        Release(button);
        Step();
    }
    // The notifications but the hover ones.
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        // Moving the mouse onto a row brings enter and leave notes too, which would get in between
        // the ones under test.
        for (const Note& note : m_notes)
            if (note.notifyId != CTL_LIST_NOTIFY_ITEM_ENTER && note.notifyId != CTL_LIST_NOTIFY_ITEM_LEAVE)
                ids.push_back(note.notifyId);
        return ids;
    }
    // Keeps the whole notes, so a test can check the row in the parameter as well as the number of
    // notifications.
    std::vector<Note> Selections() const {
        std::vector<Note> found;
        for (const Note& note : m_notes)
            if (note.notifyId == SELECTION)
                found.push_back(note);
        return found;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
};

TEST_F(CtlListTest, RowsTakeTheirDecodedTextsAndDrawOnlyWhatFits) {
    FrameId list = List();
    Add(list, {u"Apple"});
    Add(list, {u"Banana"});
    CtlListItem first{};
    first = Record(u"Cherry");
    // The index counts once its bit is in the mask; here 0 puts Cherry ahead of Apple.
    first.fieldMask |= CTL_LIST_FIELD_INDEX;
    first.index = 0;
    CtlListInsertRow(list, &first);
    CtlListItem past = Record(u"Date");
    past.fieldMask |= CTL_LIST_FIELD_INDEX;
    past.index = 99;   // at or past the end: appended
    CtlListInsertRow(list, &past);
    Step();
    EXPECT_EQ(CtlListGetRowCount(list), 4u);
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Cherry", u"Apple", u"Banana", u"Date"}));

    // Rows go down from the top edge, one line each.
    std::vector<GrReadbackDrawn> drawn = DrawnIn(list);
    ASSERT_EQ(drawn.size(), 4u);
    // Tops get smaller going down the list, so the earlier row minus the later one is positive.
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_NEAR(drawn[i - 1].rect.top - drawn[i].rect.top, Line(list), 0.01f);

    // A buffer of n characters takes n - 1 and the terminator.
    char16_t small[4];
    CtlListItem get{};
    get.fieldMask = CTL_LIST_FIELD_TEXT;
    get.index = 2;
    get.text = small;
    get.textChars = 4;
    // Row 2 is Banana after Cherry went in front: 4 characters of room hold "Ban" and the
    // terminator.
    CtlListGetItem(list, &get);
    EXPECT_EQ(std::u16string(small), u"Ban");
    // The same record is used again with a row past the four that exist; the list overwrites the
    // index to say so.
    get.index = 7;
    CtlListGetItem(list, &get);
    EXPECT_EQ(get.index, NONE) << "no such row";

    // Find by text (as coded), param and flags.
    CtlListItem find{};
    find.fieldMask = CTL_LIST_FIELD_TEXT;
    find.text = const_cast<char16_t*>(Coded(u"Banana"));
    EXPECT_EQ(CtlListFindRow(list, &find), 2u);
    // Never inserted, so the search runs through the rows without a match.
    find.text = const_cast<char16_t*>(Coded(u"Fig"));
    EXPECT_EQ(CtlListFindRow(list, &find), NONE);
}

TEST_F(CtlListTest, AnUndecodedItemIsASeparatorLineThreeUnitsHigh) {
    // Must come before the rows are added: it holds their decodes back until Pump.
    m_strings->SetDeferred(true);
    FrameId list = List();
    Add(list, {u"Later"});
    Add(list, {u"Later too"});
    Step();
    Step();
    std::vector<GrReadbackDrawn> drawn = DrawnIn(list);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color, 0xFF000000u);
    // The line itself is one unit thick; the check below measures the distance from one row to the
    // next.
    EXPECT_FLOAT_EQ(drawn[0].rect.top - drawn[0].rect.bottom, 1);
    EXPECT_FLOAT_EQ(drawn[0].rect.bottom - drawn[1].rect.bottom, 3) << "rows of 3 units";
    // An empty text and not "?" shows that the read succeeded and wrote a terminator.
    EXPECT_EQ(Text(list, 0), u"") << "nothing to read before the decode";
    // Delivers the decodes held back so far; the Step after it lets the list draw the texts in
    // place of the lines.
    m_strings->Pump();
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Later", u"Later too"}));
}

// Keys from a selection, as a table. Row 2 is dimmed: the arrows pass it.
TEST_F(CtlListTest, ArrowKeysSelectTheNextSelectableRow) {
    // With nothing selected, down starts at the first row and up at the last. Right acts as down
    // and left as up. From 1, down tries 2, finds it dimmed and lands on 3; at either end the
    // selection stays where it is.
    struct Case {
        uint32_t from;
        uint32_t key;
        uint32_t expected;
    } cases[] = {
        {NONE, SYS_VK_DOWN, 0}, {NONE, SYS_VK_UP, 4},  {1, SYS_VK_DOWN, 3}, {1, SYS_VK_RIGHT, 3},
        {3, SYS_VK_UP, 1},      {3, SYS_VK_LEFT, 1},   {4, SYS_VK_DOWN, 4}, {0, SYS_VK_UP, 0},
        {1, SYS_VK_HOME, 1},    // any other key notifies the unchanged selection
    };
    FrameId list = List(0, nullptr, {200, 200});
    for (uint32_t i = 0; i < 5; ++i)
        Add(list, {u"Row " + Number(i)}, i == 2 ? CTL_LIST_ITEM_DIMMED : 0);
    Step();
    // Keys go to the frame with the focus, so without this the taps would not reach the list.
    FrameSetFocus(list);
    for (const Case& c : cases) {
        // Each case sets its own start, so the cases do not depend on each other. The notes are
        // cleared afterwards so that what is left comes from the key alone.
        CtlListSetSelection(list, c.from);
        m_notes.clear();
        Tap(c.key);
        EXPECT_EQ(CtlListGetSelection(list), c.expected) << "from " << c.from << " key " << c.key;
        // Exactly one notification per key, also when nothing moved: down on row 4 still reports
        // 4.
        EXPECT_EQ(m_notes, (std::vector<Note>{{list, SELECTION, c.expected}})) << "from " << c.from;
    }
    // By index: silent, and a dimmed row cannot be selected.
    m_notes.clear();
    // The last case left row 1 selected, so NONE below shows that asking for a dimmed row drops
    // the old selection and does not keep it.
    CtlListSetSelection(list, 2);
    EXPECT_EQ(CtlListGetSelection(list), NONE);
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(CtlListTest, TheMouseSelectsPressesAndClicksRows) {
    FrameId list = List(0, nullptr, {200, 200});
    for (uint32_t i = 0; i < 4; ++i)
        Add(list, {u"Row " + Number(i)}, i == 1 ? CTL_LIST_ITEM_DIMMED : 0, 100 + i);
    Step();
    EXPECT_TRUE(ColoursIn(list).empty()) << "no highlight without a selection";

    ClickRow(list, 2);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    // The highlight (the default look of the selection paint) lies on the row.
    std::vector<GrReadbackDrawn> drawn = DrawnIn(list);
    // The highlight is the drawn piece that carries no text, which tells it from the rows' texts.
    auto highlight = std::find_if(drawn.begin(), drawn.end(), [](const GrReadbackDrawn& d) { return d.text.empty(); });
    ASSERT_NE(highlight, drawn.end());
    EXPECT_EQ(highlight->color, 0xFF808080u);
    FramePoint top{};
    // Maps the list's top left corner, at height 200 in its own coordinates, into those the drawn
    // pieces are given in.
    FrameMapPoint(&top, list, {0, 200}, 0);
    // Row 2 begins two lines below the top edge and ends three lines below it.
    EXPECT_NEAR(highlight->rect.top, top.y - 2 * Line(list), 0.01f);
    EXPECT_NEAR(highlight->rect.bottom, top.y - 3 * Line(list), 0.01f);
    // The press selects first and then reports itself; the click comes with the release. A parent
    // that handles the press can therefore already read the new selection.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{SELECTION, CTL_LIST_NOTIFY_PRESS, CTL_LIST_NOTIFY_CLICK}));
    EXPECT_EQ(Selections(), (std::vector<Note>{{list, SELECTION, 2}}));

    // A press on a dimmed row or below the rows does nothing; the release
    // still clicks the selected row.
    m_notes.clear();
    ClickRow(list, 1);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{CTL_LIST_NOTIFY_CLICK}));
    m_notes.clear();
    ClickRow(list, 9);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{CTL_LIST_NOTIFY_CLICK}));

    // A second press soon after is a double click (the window reports it so).
    m_notes.clear();
    MouseToRow(list, 0);
    Press(0);
    Step();
    Release(0);
    Step();
    // The double click is posted directly in place of Press, so the button state has to be set by
    // hand for the message and for the Release that follows.
    m_buttons |= SYS_MK_LBUTTON;
    // The position is packed as Windows does it, x in the low 16 bits and y in the high ones: x 50
    // and y 20 give 20 * 65536 + 50 = 1310770.
    SysPostMessage(m_window, SYS_WM_LBUTTONDBLCLK, m_buttons,
                   intptr_t(uint16_t(m_mouseX) | uint32_t(uint16_t(m_mouseY)) << 16));
    Step();
    Release(0);
    Step();
    // The second press reports the selection again although row 0 was already selected, and brings
    // the double click where the press notification would be. Its release clicks as usual.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{SELECTION, CTL_LIST_NOTIFY_PRESS, CTL_LIST_NOTIFY_CLICK, SELECTION,
                                            CTL_LIST_NOTIFY_DOUBLE_CLICK, CTL_LIST_NOTIFY_CLICK}));

    // The right button selects and right-clicks; no press notification.
    m_notes.clear();
    // Button 2 is the right one; row 3 was not selected before, so the change shows in the
    // selection too.
    ClickRow(list, 3, 2);
    EXPECT_EQ(CtlListGetSelection(list), 3u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{SELECTION, CTL_LIST_NOTIFY_RIGHT_CLICK}));

    // Hover: enter and leave per item.
    MouseTo(m_parent, 900, 700);
    // Cleared after the mouse has left the list, so that leaving row 3 is not counted among the
    // notes below.
    m_notes.clear();
    MouseToRow(list, 0);
    MouseToRow(list, 2);
    MouseTo(m_parent, 900, 700);
    // NoteIds is used because Ids drops the hover notes. Going from row 0 to row 2 leaves the old
    // item before it enters the new one.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_LIST_NOTIFY_ITEM_ENTER, CTL_LIST_NOTIFY_ITEM_LEAVE,
                                                CTL_LIST_NOTIFY_ITEM_ENTER, CTL_LIST_NOTIFY_ITEM_LEAVE}));

    uint32_t row = 0, column = 0;
    FrameSize size{};
    FrameGetRects(list, nullptr, &size, nullptr, nullptr);
    // One and a half lines below the top is the middle of row 1. That row is dimmed, yet the hit
    // test still finds it.
    CtlListHitTestPoint(list, {10, size.height - 1.5f * Line(list)}, &row, &column);
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 0u);
    // One unit above the bottom edge lies below the four rows, so both row and column come back as
    // NONE.
    CtlListHitTestPoint(list, {10, 1}, &row, &column);
    EXPECT_EQ(row, NONE);
    EXPECT_EQ(column, NONE);
}

TEST_F(CtlListTest, DeletingAndInsertingMoveTheSelection) {
    FrameId list = List(0, nullptr, {200, 200});
    for (uint32_t i = 0; i < 5; ++i)
        Add(list, {u"Row " + Number(i)}, i == 3 ? CTL_LIST_ITEM_DIMMED : 0);
    CtlListSetSelection(list, 2);

    // Inserting before the selection moves it, silently.
    CtlListItem first = Record(u"New");
    first.fieldMask |= CTL_LIST_FIELD_INDEX;
    first.index = 0;
    CtlListInsertRow(list, &first);
    // The selection stays with the same row, "Row 2", whose index went from 2 to 3.
    EXPECT_EQ(CtlListGetSelection(list), 3u);
    // Deleting a row before it shifts it back, silently, and says which
    // row goes.
    CtlListDeleteRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    // The index of the selection changed, but the selected row did not, so there is no selection
    // notification.
    EXPECT_EQ(m_notes, (std::vector<Note>{{list, CTL_LIST_NOTIFY_ROW_DELETED, 0}}));

    // Deleting the selected last row: the nearest selectable row before it
    // (row 3 is dimmed) is selected and notified.
    m_notes.clear();
    CtlListSetSelection(list, 4);
    // NONE stands for the selected row, here index 4; the notification carries the real index.
    CtlListDeleteRow(list, NONE);
    EXPECT_EQ(CtlListGetRowCount(list), 4u);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    // The deletion is told before the new selection.
    EXPECT_EQ(m_notes, (std::vector<Note>{{list, CTL_LIST_NOTIFY_ROW_DELETED, 4}, {list, SELECTION, 2}}));
    // Deleting the selected first row takes the one that took its place.
    CtlListSetSelection(list, 0);
    // Clearing here leaves just the notes of the deletion that follows.
    m_notes.clear();
    CtlListDeleteRow(list, 0);
    // The index is 0 before and after, but another row is now behind it, so the parent is told.
    EXPECT_EQ(Selections(), (std::vector<Note>{{list, SELECTION, 0}}));
    EXPECT_EQ(Text(list, 0), u"Row 1");
    // Rows that do not exist are ignored.
    m_notes.clear();
    // Three rows are left at this point, so 17 names none of them and not even a deletion is
    // reported.
    CtlListDeleteRow(list, 17);
    EXPECT_TRUE(m_notes.empty());

    // Moving rows: the selection follows.
    CtlListSetSelection(list, 0);
    // The target is the index the row ends up at: "Row 1", "Row 2", "Row 3" become "Row 2", "Row
    // 3", "Row 1", and the selection goes from 0 to 2 with its row.
    CtlListMoveRow(list, 0, 2);
    EXPECT_EQ(CtlListGetSelection(list), 2u);
    EXPECT_EQ(Text(list, 2), u"Row 1");
    // Both places lie before the selected row, so its index stays 2.
    CtlListMoveRow(list, 1, 0);
    EXPECT_EQ(CtlListGetSelection(list), 2u);

    m_notes.clear();
    CtlListClear(list);
    EXPECT_EQ(CtlListGetRowCount(list), 0u);
    EXPECT_EQ(CtlListGetSelection(list), NONE);
    // One notification for each of the three rows, and none for the selection although it is gone.
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>(3, CTL_LIST_NOTIFY_ROW_DELETED)));
}

// The header stays on top; a parent sorts the rows by the clicked header
// column with the list's own messages, and the selection follows the rows.
TEST_F(CtlListTest, TheHeaderStaysAndAParentSortsByItsColumn) {
    // Two columns but one width. The point at x = 200 of 300 that is tested further down falls in
    // the second column.
    const float widths[] = {0.5f};
    CtlListItem header[2] = {Record(u"Name"), Record(u"Level")};
    CtlListCreate create{2, widths, header};
    FrameId list = List(CTL_LIST_STYLE_HEADER, &create, {300, 200});
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"Mira", u"7"}, {u"Aldo", u"3"}, {u"Zeno", u"5"}, {u"Bea", u"9"}};
    for (const auto& [name, level] : rows)
        Add(list, {name, level});
    Step();
    // Four data rows and the header, which counts as a row and is read as row 0.
    EXPECT_EQ(CtlListGetRowCount(list), 5u);
    EXPECT_EQ(Text(list, 0, 1), u"Level");

    // The header cannot be selected by keys, the mouse or index.
    FrameSetFocus(list);
    // The first tap goes from no selection to the last row, 4; the next three reach 3, 2 and 1.
    // The fifth finds only the header above and stays at 1.
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    EXPECT_EQ(CtlListGetSelection(list), 1u);
    ClickRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), 1u);
    CtlListSetSelection(list, 1);   // Mira

    // Sort by the column under a point in the header: a selection sort
    // by moves.
    uint32_t row = 0, column = 0;
    FrameSize size{};
    FrameGetRects(list, nullptr, &size, nullptr, nullptr);
    // Half a line below the top is the middle of the header.
    CtlListHitTestPoint(list, {200, size.height - 0.5f * Line(list)}, &row, &column);
    // The hit test reports the header by its own constant and not as row 0, so a parent can tell
    // it from a data row.
    ASSERT_EQ(row, CTL_LIST_INDEX_HEADER);
    ASSERT_EQ(column, 1u);
    // Starts at 1 to leave the header in place. Levels 7, 3, 5, 9 become 3, 7, 5, 9 and then 3, 5,
    // 7, 9, which takes Mira from row 1 to 2 and on to 3.
    for (uint32_t i = 1; i < CtlListGetRowCount(list); ++i) {
        uint32_t least = i;
        // Compares texts and not numbers, which gives the same order here because each level is a
        // single digit.
        for (uint32_t j = i + 1; j < CtlListGetRowCount(list); ++j)
            if (Text(list, j, column) < Text(list, least, column))
                least = j;
        // When the least row is already in place this moves it onto itself, as for i = 3, and the
        // order must not change.
        CtlListMoveRow(list, least, i);
    }
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Name", u"Level", u"Aldo", u"3", u"Zeno", u"5", u"Mira",
                                                          u"7", u"Bea", u"9"}));
    EXPECT_EQ(CtlListGetSelection(list), 3u) << "Mira moved to row 3";

    // Clearing keeps the header; the scroll range counts data rows.
    CtlListClear(list);
    // The header is the one row left.
    EXPECT_EQ(CtlListGetRowCount(list), 1u);
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Name", u"Level"}));
}

// The parent measures and draws every item; its models land at the items'
// places in the draw log.
TEST_F(CtlListTest, OwnerDrawItemsAreMeasuredAndDrawnByTheParent) {
    std::vector<std::pair<uint32_t, uint32_t>> measured, drawn;
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_LIST_NOTIFY_MEASURE_ITEM) {
            auto* measure = reinterpret_cast<CtlListNotifyMeasure*>(note->param);
            // The size arrives with no width and the parent fills it in through the pointer; the
            // 20 set here becomes the row's height.
            EXPECT_EQ(measure->size->width, 0);
            *measure->size = {40, 20};
            measured.push_back({measure->row, measure->column});
        } else if (note->notifyId == CTL_LIST_NOTIFY_DRAW_ITEM) {
            auto* draw = reinterpret_cast<CtlListNotifyDraw*>(note->param);
            // The cell is given in the item's own coordinates, from 0 to the measured 20 and the
            // same for each row. The list moves the models to the row's place afterwards.
            EXPECT_EQ(draw->cell.left, 0);
            EXPECT_EQ(draw->cell.top, 20);
            std::u16string label = u"Owner " + Number(draw->row);
            // Drawing into the models array of the notification hands the models to the list,
            // which is what lets it place them.
            FrameDrawText(note->childId, label.c_str(), uint32_t(-1), &draw->cell, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                          nullptr, draw->models);
            drawn.push_back({draw->row, draw->column});
        } else if (note->notifyId >= FRAME_NOTIFY_EX) {
            // Other notifications are still recorded, while measuring and drawing stay out of
            // m_notes.
            m_notes.push_back({note->childId, note->notifyId, note->param});
        }
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, nullptr, {200, 50});
    for (uint32_t i = 0; i < 4; ++i)
        Add(list, {u"Row " + Number(i)});
    Step();
    // Two rows of 20 fit in 50.
    EXPECT_EQ(drawn, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}}));
    // A lower bound, since the list may measure more rows than it draws, or a row more than once.
    EXPECT_GE(measured.size(), 2u);
    std::vector<GrReadbackDrawn> models;
    for (const GrReadbackDrawn& model : DrawnIn(list))
        if (!model.text.empty())
            models.push_back(model);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].text, u"Owner 0");
    EXPECT_EQ(models[1].text, u"Owner 1");
    FramePoint top{};
    FrameMapPoint(&top, list, {0, 50}, 0);
    // Row 0 was drawn with its top at 20 and has been moved so that it touches the list's upper
    // edge at 50.
    EXPECT_NEAR(models[0].rect.top, top.y, 0.01f) << "row 0 placed at the top edge";
    EXPECT_NEAR(models[0].rect.top - models[1].rect.top, 20, 0.01f);
    EXPECT_NEAR(models[0].rect.left, top.x, 0.01f);

    drawn.clear();
    // Row 2 is the furthest top row for four rows with two on show, so the last two rows fill the
    // list.
    CtlListSetTopRow(list, 2);
    Step();
    EXPECT_EQ(drawn, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {3, 0}}));
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Owner 2", u"Owner 3"}));
}

// Thousands of rows: scrolling goes by whole rows through the scroll bar,
// the wheel and the top-row message, far past 32767 units of content, and
// only the rows on show are laid out and drawn.
TEST_F(CtlListTest, AListOfThousandsOfRowsScrollsEndToEnd) {
    constexpr uint32_t ROWS = 5000;
    FrameId list = List(0, nullptr, {200, 160});
    AddRows(list, ROWS);
    Step();
    // Whole rows that fit, the fraction dropped: with a line of 15, 160 / 15 gives 10.
    const uint32_t page = uint32_t(160 / Line(list));
    // Guards the test itself: with a smaller line height the content might not pass the limit this
    // test is about.
    ASSERT_GT(float(ROWS) * Line(list), 32767.0f);
    FrameId scroll = FrameGetChild(list, 0);
    ASSERT_TRUE(FrameIsVisible(scroll)) << "the rows overflow";
    // The scroll bar works in rows and not in units of height, so its page is the number of rows
    // on show.
    EXPECT_EQ(CtlScrollGetSize(scroll), page);
    CtlScrollRange range{};
    CtlScrollGetRange(scroll, &range);
    // The range ends at the last row, 4999, while the top row stops earlier, at 5000 - page.
    EXPECT_EQ(range.max, ROWS - 1);
    EXPECT_EQ(TextsIn(list).size(), page);
    // Taken with a full page on show, as in the cases below, so models kept from rows scrolled
    // away would raise the count.
    const uint32_t modelsAtTop = GrReadbackLiveCount(GR_READBACK_MODEL);

    // The cases run in order and each starts where the one before it stopped. With a page of 10,
    // page down goes from 3000 to 3009, which keeps one row in view, page up goes back 11 to 2998,
    // and line down gives 2999.
    struct Case {
        const char* what;
        std::function<void()> act;
        uint32_t top;
    } cases[] = {
        {"top row message", [&] { CtlListSetTopRow(list, 4000); }, 4000},
        {"past the end clamps", [&] { CtlListSetTopRow(list, ROWS + 50); }, ROWS - page},
        {"wheel up", [&] { MouseToRow(list, 1); Wheel(120); }, ROWS - page - 1},
        {"wheel down", [&] { Wheel(-120); }, ROWS - page},
        {"thumb position", [&] { FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_POSITION, 3000, nullptr); }, 3000},
        {"page down", [&] { FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_PAGE_INC, 0, nullptr); }, 3000 + page - 1},
        {"page up", [&] { FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_PAGE_DEC, 0, nullptr); }, 3000 - 2},
        {"line down", [&] { FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_LINE_INC, 0, nullptr); }, 3000 - 1},
        {"before the start clamps", [&] { CtlListSetTopRow(list, 0); FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_LINE_DEC, 0, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        c.act();
        Step();
        EXPECT_EQ(CtlListGetTopRow(list), c.top) << c.what;
        EXPECT_EQ(CtlScrollGetPos(scroll), c.top) << c.what;
        std::vector<std::u16string> texts = TextsIn(list);
        // Stops the test on a mismatch, because front and back need a text to be there.
        ASSERT_EQ(texts.size(), page) << c.what;
        EXPECT_EQ(texts.front(), u"Row " + Number(c.top)) << c.what;
        EXPECT_EQ(texts.back(), u"Row " + Number(c.top + page - 1)) << c.what;
        EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), modelsAtTop)
            << c.what << ": models only for the rows on show";
    }

    // A selection by key scrolls into view.
    CtlListSetTopRow(list, 0);
    Step();
    CtlListSetSelection(list, 4321);
    Step();
    FrameSetFocus(list);
    Tap(SYS_VK_DOWN);
    Step();
    EXPECT_EQ(CtlListGetSelection(list), 4322u);
    // The new row comes in as the lowest one on show: with a page of 10 the top is 4322 - 10 + 1 =
    // 4313.
    EXPECT_EQ(CtlListGetTopRow(list), 4322u - page + 1);
    EXPECT_EQ(TextsIn(list).back(), u"Row 4322");
}

TEST_F(CtlListTest, ScrollBarShowsOnlyWhenRowsOverflowUnlessAlwaysShown) {
    FrameId list = List(0, nullptr, {200, 100});
    // Placed at x = 400, clear of the first list, which reaches from 100 to 300.
    FrameId always = Make(m_parent, CtlListProc, CTL_LIST_STYLE_SHOW_SCROLL, {400, 100}, {200, 100});
    Add(list, {u"One"});
    Add(always, {u"One"});
    Step();
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(list, 0)));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(always, 0)));
    AddRows(list, 40);
    Step();
    Step();
    FrameId scroll = FrameGetChild(list, 0);
    EXPECT_TRUE(FrameIsVisible(scroll));
    // Docked at the right edge, as high as the list.
    FramePoint pos{};
    FrameSize size{};
    FrameGetRects(scroll, &pos, &size, nullptr, nullptr);
    // The position is relative to the list, so the right edge is the list's width and does not
    // include its place in the parent.
    EXPECT_FLOAT_EQ(pos.x + size.width, 200);
    EXPECT_FLOAT_EQ(size.height, 100);
    // The texts no longer reach under the bar.
    for (const GrReadbackDrawn& drawn : DrawnIn(list)) {
        if (drawn.text.empty())
            continue;
        // Drawn pieces are in absolute coordinates, so the list's own 100 is added: a bar 16 wide
        // would put the limit at 284.
        EXPECT_LE(drawn.rect.right, 100 + 200 - size.width);
    }
}

TEST_F(CtlListTest, ItemsKeepTheirDataImagesAndColour) {
    FrameId list = List();
    uint32_t images[2] = {4, 5};
    const char data[] = "payload";
    CtlListItem item = Record(u"Coloured", 0, 42);
    item.fieldMask |= CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA | CTL_LIST_FIELD_COLOR;
    item.imageCount = 2;
    item.images = images;
    // Counts the terminator as well, so the 8 bytes come back as a complete C string.
    item.dataBytes = sizeof(data);
    item.data = const_cast<char*>(data);
    item.color = 0xFF00FF00;
    CtlListInsertRow(list, &item);
    Step();
    std::vector<GrReadbackDrawn> drawn = DrawnIn(list);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].color, 0xFF00FF00u);
    FramePoint left{};
    FrameMapPoint(&left, list, {0, 0}, 0);
    // Each image takes a square as wide as the line is high, so two of them push the text two
    // lines to the right. The test sets no image list, and the room is kept all the same.
    EXPECT_NEAR(drawn[0].rect.left - left.x, 2 * Line(list), 0.01f) << "indented past the two images";

    uint32_t gotImages[4] = {};
    char gotData[32] = {};
    CtlListItem get{};
    get.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA | CTL_LIST_FIELD_PARAM | CTL_LIST_FIELD_COLOR;
    get.index = 0;
    // Tells the list how many entries the array can take; on return the field holds how many the
    // item has, which is 2.
    get.imageCount = 4;
    get.images = gotImages;
    get.dataBytes = sizeof(gotData);
    get.data = gotData;
    CtlListGetItem(list, &get);
    EXPECT_EQ(get.imageCount, 2u);
    EXPECT_EQ(gotImages[1], 5u);
    EXPECT_STREQ(gotData, "payload");
    EXPECT_EQ(get.param, 42u);
    EXPECT_EQ(get.color, 0xFF00FF00u);

    // Set: new text and param; the selection as the row.
    CtlListSetSelection(list, 0);
    CtlListItem set{};
    set.fieldMask = CTL_LIST_FIELD_TEXT | CTL_LIST_FIELD_PARAM;
    // With NONE the row to change is the selected one, so the selection set above is needed.
    set.index = NONE;
    set.text = const_cast<char16_t*>(Coded(u"Plain"));
    set.param = 7;
    CtlListSetItem(list, &set);
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Plain"}));
    CtlListItem find{};
    find.fieldMask = CTL_LIST_FIELD_PARAM;
    find.param = 7;
    EXPECT_EQ(CtlListFindRow(list, &find), 0u);
}

TEST_F(CtlListTest, ALanguageChangeDecodesEveryItemAgain) {
    m_strings->SetString(0, 30, u"Sword");
    m_strings->SetString(1, 30, u"Epee");
    FrameId list = List();
    CtlListItem item{};
    item.fieldMask = CTL_LIST_FIELD_TEXT;
    // Coded by its id and not as a literal, so what it decodes to depends on the language.
    item.text = const_cast<char16_t*>(TextEncodeId(30));
    CtlListInsertRow(list, &item);
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Sword"}));
    // Both calls are needed: this one switches the language that texts are decoded in, the next
    // tells the frames. The item itself is not set again, so the list must have kept the coded
    // text.
    TextSetLanguage(1);
    FrameSetLanguage(1, 1);
    Step();
    EXPECT_EQ(TextsIn(list), (std::vector<std::u16string>{u"Epee"}));
    // The language is not tied to the fixture, so it is put back for the tests that follow.
    TextSetLanguage(0);
}

// A skin answers the metrics: the borders and the row gap place the items,
// and a list with its origin at the bottom stacks its rows upward, the top
// row lowest, with the wheel and the scroll position running the other way.
TEST_F(CtlListTest, ASkinsMetricsPlaceTheRowsAndTheBottomOriginStacksThemUpward) {
    // Messages the skin does not answer go on to the list's own procedure, so it overrides the
    // metrics and nothing else.
    frametest::RecSetBase(1, CtlListProc);
    // The vertical borders of 6 and 10 leave 100 - 16 = 84 units for the rows, and the 2 is the
    // gap between rows.
    RecOn(1, CTL_LIST_MSG_GET_METRICS, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<CtlListMetrics*>(out) = {RecClass(2), 4, 6, 8, 10, 2, 0};
        return 0;
    });
    FrameId list = Make(m_parent, RecClass(1), CTL_LIST_STYLE_ORIGIN_BOTTOM, {100, 100}, {200, 100});
    AddRows(list, 20);
    Step();
    const float line = Line(list);
    // Content 84 high: the page counts a gap under every row, the paint not
    // under the lowest.
    const uint32_t page = uint32_t(84 / (line + 2));
    // The extra 2 is the gap the lowest row does without, and 0.25 is slack. With a line of 15 the
    // page is 84 / 17, so 4, but 86.25 / 17 shows 5 rows.
    const uint32_t shown = uint32_t((84.25f + 2) / (line + 2));
    std::vector<GrReadbackDrawn> texts;
    for (const GrReadbackDrawn& drawn : DrawnIn(list))
        if (!drawn.text.empty())
            texts.push_back(drawn);
    ASSERT_EQ(texts.size(), shown);
    EXPECT_EQ(texts[0].text, u"Row 0");
    EXPECT_NEAR(texts[0].rect.left, 100 + 4, 0.01f) << "the left border";
    EXPECT_NEAR(texts[0].rect.bottom, 100 + 6, 0.01f) << "the bottom border";
    EXPECT_NEAR(texts[1].rect.bottom - texts[0].rect.bottom, line + 2, 0.01f) << "one row and the gap up";
    FrameId scroll = FrameGetChild(list, 0);
    EXPECT_TRUE(FrameHasClass(scroll, RecClass(2))) << "the skin's scroll-bar class";
    EXPECT_EQ(CtlScrollGetPos(scroll), 20 - page) << "top row 0 is the end of the scroll range";

    // Serves to bring the pointer over the list so that it gets the wheel; which row lies under it
    // does not matter.
    MouseToRow(list, 1);
    Wheel(120);
    Step();
    EXPECT_EQ(CtlListGetTopRow(list), 1u);
    EXPECT_EQ(CtlScrollGetPos(scroll), 20 - page - 1);
    // A step forward for the bar is a step back for the top row, from 1 to 0. No Step is needed
    // before the check, since the list acts on the notification at once.
    FrameNotifyParent(scroll, CTL_SCROLL_NOTIFY_LINE_INC, 0, nullptr);
    EXPECT_EQ(CtlListGetTopRow(list), 0u);
}

TEST_F(CtlListTest, AnEndedDragIsToldWithTheRowUnderThePoint) {
    std::vector<std::pair<uint32_t, uint32_t>> ends;   // row, param
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_LIST_NOTIFY_DRAG_END) {
            const auto* drag = reinterpret_cast<const CtlListNotifyDrag*>(note->param);
            // The list's notification wraps the frame's drag message and must pass it along.
            EXPECT_NE(drag->drag, nullptr);
            ends.push_back({drag->row, drag->param});
        }
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId list = List(0, nullptr, {200, 200});
    // Params run from 40 to 42 while the indexes run from 0 to 2, so the two cannot be mixed up in
    // the result.
    AddRows(list, 3, 40);
    Step();
    MouseToRow(list, 1);
    // Begun and cancelled at once: a cancelled drag also counts as ended.
    FrameDragBegin(list, 0, 0, 7, nullptr, 0);
    FrameDragCancel();
    MouseTo(m_parent, 900, 700);
    FrameDragBegin(list, 0, 0, 7, nullptr, 0);
    FrameDragCancel();
    // The first drag ended over row 1, whose param is 41. The second ended off the list, where
    // there is no row and the param is 0, yet the parent is still told.
    EXPECT_EQ(ends, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 41}, {NONE, 0}}));
}

}  // namespace
}  // namespace ctltest
