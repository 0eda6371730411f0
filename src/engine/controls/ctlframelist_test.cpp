// The frame list: the sorted add, the merge sort and the single re-sort
// against std::stable_sort, finding and moving items, the default stacking
// and measuring and the caller's procedures, item notifications, and the
// select subclass's selection as a table of operations.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"

#include "base/rtl/mem/array.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace ctltest {
namespace {

using frametest::RecClear;
using frametest::RecLogOf;

// Recording class 2 is the items: each keeps its create parameter (its sort
// key) as user data and measures 50 wide by 10 + its code.
constexpr uint32_t ITEM = 2;
// Neither a select nor an unselect request, so the select subclass leaves it to the base list,
// which wraps it as an item notification.
constexpr uint32_t ITEM_NOTE = 9;

// Strict on purpose: equal keys give false both ways round, so a tie is never a reason to swap two
// items. The stability checks below rest on that.
bool Greater(FrameId a, FrameId b) { return FrameGetUserData(a) > FrameGetUserData(b); }

// The items are recording frames whose code is fixed at the add, while the key sits in user data
// and can be rewritten later. That lets a test change an item's sort position without making it
// anew.
class CtlFrameListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The create message points at the parameter, hence the dereference. The key has to be
        // stored during creation, because a list with a sort handler compares the new item through
        // Greater as part of the add.
        RecOn(ITEM, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void* msg, void* out) {
            FrameSetUserData(hdr->frameId, uint32_t(*static_cast<const uintptr_t*>(msg)));
            return FrameCallBaseProc(hdr, msg, out);
        });
        // Heights differ by code (item 0 is 10 tall, item 2 is 12), so a wrong order or a wrongly
        // skipped item shows up in the positions and sums.
        RecOn(ITEM, FRAME_MSG_MEASURE, [](const FrameMsgHdr* hdr, void* msg, void*) {
            const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
            *measure->size = {50, 10 + float(FrameGetCode(hdr->frameId))};
            return 0;
        });
    }

    // The position (100, 100) and the size 200 by 300 are what the expected numbers in the layout
    // tests are built from.
    FrameId List(FrameProc proc = CtlFrameListProc, uint32_t styles = 0) {
        return Make(m_parent, proc, styles, {100, 100}, {200, 300});
    }
    // The key travels as the item's create parameter and reaches user data through the create
    // handler in SetUp. The default key 0 serves the tests that never sort.
    FrameId Add(FrameId list, int32_t code, uint32_t key = 0, uint32_t styles = 0) {
        CtlFrameListItemDesc desc{styles, code, RecClass(ITEM), key};
        return CtlFrameListAddItem(list, &desc);
    }
    // The order of the children is the order of the list, so walking the siblings from the first
    // until 0 comes back reads the order directly.
    static std::vector<int32_t> Codes(FrameId list) {
        std::vector<int32_t> codes;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            codes.push_back(FrameGetCode(item));
        return codes;
    }
    // The codes in stable key order, as the list should hold them.
    static std::vector<int32_t> StableOrder(const std::vector<uint32_t>& keys) {
        std::vector<int32_t> codes(keys.size());
        // Item i has code i and key keys[i], so the codes start as 0, 1, 2 and so on and are
        // sorted through their keys. Keys {2, 0, 2} give {1, 0, 2}: the two items with key 2 stay
        // in code order.
        std::iota(codes.begin(), codes.end(), 0);
        std::stable_sort(codes.begin(), codes.end(), [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });
        return codes;
    }
    // The y axis points up: the position is the lower left corner, and top is the position plus
    // the height.
    static FrameRect RectOf(FrameId frameId) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frameId, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    static void Show(FrameId list, int32_t code, uint32_t shown) {
        CtlFrameListShowItemMsg show{code, shown};
        CtlSendPointer(list, CTL_FRAME_LIST_MSG_SHOW_ITEM, &show);
    }
};

// Ties are placed by where the equal item stands. With keys {2, 3, 2} the third item equals the
// first and goes before it, giving {2, 0, 1}; with {1, 2, 3, 2} the fourth equals an inner item
// and goes after it, giving {0, 1, 3, 2}. A sequence of adds is therefore not the same as a stable
// sort of the whole list.
TEST_F(CtlFrameListTest, AddingWithASortHandlerTable) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;   // item i gets code i and key keys[i]
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"ascending", {1, 2, 3}, {0, 1, 2}},
        {"descending", {3, 2, 1}, {2, 1, 0}},
        {"mixed", {5, 1, 4, 2, 3}, {1, 3, 4, 2, 0}},
        {"equal to items inside: after them", {1, 2, 3, 2}, {0, 1, 3, 2}},
        {"equal to the last: after it", {1, 2, 2}, {0, 1, 2}},
        {"equal to the first: before it", {2, 3, 2}, {2, 0, 1}},
        {"all equal: each goes first", {4, 4, 4}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        FrameId list = List();
        // The handler is set while the list is empty, so each add has to find its own place. Set
        // after the adds, it would test the full sort instead.
        CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, reinterpret_cast<const void*>(&Greater));
        for (size_t i = 0; i < c.keys.size(); ++i)
            Add(list, int32_t(i), c.keys[i]);
        EXPECT_EQ(Codes(list), c.codes) << c.name;
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, TheMergeSortIsStableAgainstStdStableSort) {
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(41);
    // Counts 0 and 1 leave nothing to merge, and 7, 8 and 9 lie around a power of two, where runs
    // pair up evenly or leave a short one over.
    for (uint32_t count : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 33u, 100u}) {
        FrameId list = List();
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < count; ++i) {
            // With six possible keys, 100 items must include a key shared by at least 17 of them,
            // so an unstable merge has many chances to show.
            keys.push_back(random() % 6);   // many equal keys
            Add(list, int32_t(i), keys.back());
        }
        // Setting the handler sorts what is there.
        CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, reinterpret_cast<const void*>(&Greater));
        // Without a handler the adds were appended in code order, so the order before this sort
        // was 0, 1, 2 and so on, which is also where StableOrder starts.
        EXPECT_EQ(Codes(list), StableOrder(keys)) << count << " items";

        // New keys and the sort message.
        for (uint32_t i = 0; i < count; ++i) {
            keys[i] = random() % 1000;
            // The item is looked up by its code, not by its place, since the list has already been
            // reordered. keys stays indexed by code and matches the user data.
            FrameSetUserData(FrameGetChild(list, int32_t(i)), keys[i]);
        }
        // Taken before the sort because ties now keep the current list order, which is no longer
        // the code order.
        std::vector<int32_t> before = Codes(list);
        CtlFrameListSort(list);
        // Equal keys keep the order they had in the list.
        std::vector<int32_t> expected = before;
        std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });
        EXPECT_EQ(Codes(list), expected) << count << " items, sorted again";
        FrameDestroy(list);
    }
}

// The cases share one list, so each starts from the order and the keys that the one before it
// left.
TEST_F(CtlFrameListTest, ResortMovesOneItemToItsPlace) {
    FrameId list = List();
    CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, reinterpret_cast<const void*>(&Greater));
    for (int32_t i = 0; i < 5; ++i)
        Add(list, i, uint32_t(10 * i));   // 0 10 20 30 40
    struct Case {
        int32_t code;
        uint32_t key;
        std::vector<int32_t> codes;
    };
    // Key 25 puts item 0 between 20 and 30; key 5 brings item 4 to the front, as item 1 has 10.
    // Item 2 gets the key it already had and item 3 is last already, so those two must stay where
    // they are.
    for (Case c : {Case{0, 25, {1, 2, 0, 3, 4}}, Case{4, 5, {4, 1, 2, 0, 3}}, Case{2, 20, {4, 1, 2, 0, 3}},
                   Case{3, 99, {4, 1, 2, 0, 3}}}) {
        // Changing the key moves nothing by itself; the list learns of it only through the message
        // that follows, which names the item by code.
        FrameSetUserData(FrameGetChild(list, c.code), c.key);
        CtlSendValue(list, CTL_FRAME_LIST_MSG_RESORT_ITEM, uintptr_t(c.code));
        EXPECT_EQ(Codes(list), c.codes) << "item " << c.code << " to " << c.key;
    }
    // Without a handler nothing moves.
    CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, nullptr);
    // Key 1000 would send item 4 from the front to the end. Its staying first shows that both the
    // single re-sort and the full sort do nothing without a handler.
    FrameSetUserData(FrameGetChild(list, 4), 1000);
    CtlSendValue(list, CTL_FRAME_LIST_MSG_RESORT_ITEM, 4);
    CtlFrameListSort(list);
    EXPECT_EQ(Codes(list), (std::vector<int32_t>{4, 1, 2, 0, 3}));
}

// Covers both lookups, over all items and over the shown ones, then the wrong arguments that must
// assert, and last removing and clearing. The steps build on one another, so their order matters.
TEST_F(CtlFrameListTest, FindingItemsTable) {
    FrameId list = List();
    for (int32_t i = 0; i < 5; ++i)
        Add(list, i);
    // Leaves 2 and 4 shown, with hidden items before and between them for the shown lookup to step
    // over.
    for (int32_t hidden : {0, 1, 3})
        Show(list, hidden, 0);
    struct Case {
        uint32_t msgId;
        uint32_t relation;
        int32_t sibling;
        int32_t code;   // -1: none
    };
    const uint32_t ANY = CTL_FRAME_LIST_MSG_GET_ITEM;
    const uint32_t SHOWN = CTL_FRAME_LIST_MSG_GET_SHOWN_ITEM;
    // The sibling may itself be hidden: the shown item after 0 is 2, although 0 is not shown.
    // Backwards from 4 the hidden 3 is skipped and 2 is found.
    const Case cases[] = {
        {ANY, CTL_FRAME_LIST_REL_FIRST, 0, 0},     {ANY, CTL_FRAME_LIST_REL_LAST, 0, 4},
        {ANY, CTL_FRAME_LIST_REL_NEXT, 2, 3},      {ANY, CTL_FRAME_LIST_REL_PREV, 2, 1},
        {ANY, CTL_FRAME_LIST_REL_NEXT, 4, -1},     {ANY, CTL_FRAME_LIST_REL_PREV, 0, -1},
        {SHOWN, CTL_FRAME_LIST_REL_FIRST, 0, 2},   {SHOWN, CTL_FRAME_LIST_REL_LAST, 0, 4},
        {SHOWN, CTL_FRAME_LIST_REL_NEXT, 2, 4},    {SHOWN, CTL_FRAME_LIST_REL_PREV, 4, 2},
        {SHOWN, CTL_FRAME_LIST_REL_PREV, 2, -1},   {SHOWN, CTL_FRAME_LIST_REL_NEXT, 0, 2},
    };
    for (const Case& c : cases) {
        // Both results start at 99, so a lookup that writes nothing cannot pass for one that found
        // nothing.
        FrameId frame = 99;
        int32_t code = 99;
        CtlFrameListGetItemMsg get{c.relation, c.sibling, &frame, &code};
        CtlSendPointer(list, c.msgId, &get);
        // Code 0 alone is ambiguous: the first item has code 0, and so does a lookup that finds
        // none. Only the frame id tells them apart, being 0 when there is no item.
        EXPECT_EQ(code, c.code < 0 ? 0 : c.code) << c.msgId << " " << c.relation << " " << c.sibling;
        EXPECT_EQ(frame, c.code < 0 ? 0 : FrameGetChild(list, c.code));
    }
    // No shown item at all: frame 0 and code 0.
    for (int32_t i : {2, 4})
        Show(list, i, 0);
    FrameId frame = 99;
    int32_t code = 99;
    CtlFrameListGetShownItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &frame, &code);
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(code, 0);

    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 3), FrameGetChild(list, 3));
    EXPECT_FALSE(CtlSendGet<bool>(list, CTL_FRAME_LIST_MSG_IS_EMPTY));
    // Starts as true so that the false below has to come from the list; item 3 was hidden above.
    bool shown = true;
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_IS_ITEM_SHOWN, CtlWord(3), &shown);
    EXPECT_FALSE(shown);
    // Asking for a code that no item has, passing relation 4 or naming an unknown sibling is a
    // caller's error and asserts, unlike a lookup that runs off the end.
    EXPECT_ASSERT(CtlFrameListGetItemFrameId(list, 77), "itemFrameId");
    EXPECT_ASSERT(CtlFrameListGetItem(list, 4, 0, &frame, &code), "msg.relation");
    EXPECT_ASSERT(CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_NEXT, 77, &frame, &code), "siblingFrameId");

    // All items are hidden by now, so this also shows that removing and clearing reach hidden
    // items.
    CtlSendValue(list, CTL_FRAME_LIST_MSG_REMOVE_ITEM, 1);
    EXPECT_EQ(Codes(list), (std::vector<int32_t>{0, 2, 3, 4}));
    CtlSendCommand(list, CTL_FRAME_LIST_MSG_CLEAR);
    EXPECT_TRUE(CtlSendGet<bool>(list, CTL_FRAME_LIST_MSG_IS_EMPTY));
}

TEST_F(CtlFrameListTest, MovingItemsTable) {
    struct Case {
        int32_t code;
        uint32_t relation;
        int32_t sibling;
        std::vector<int32_t> codes;
    };
    // The moved item is taken out and put beside its sibling: 0 after 2 turns {0, 1, 2, 3} into
    // {1, 2, 0, 3}. For first and last the sibling plays no part, and an item moved next to itself
    // stays put.
    const Case cases[] = {
        {0, CTL_FRAME_LIST_REL_NEXT, 2, {1, 2, 0, 3}},
        {3, CTL_FRAME_LIST_REL_PREV, 1, {0, 3, 1, 2}},
        {2, CTL_FRAME_LIST_REL_FIRST, 0, {2, 0, 1, 3}},
        {1, CTL_FRAME_LIST_REL_LAST, 0, {0, 2, 3, 1}},
        {1, CTL_FRAME_LIST_REL_NEXT, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        FrameId list = List();
        for (int32_t i = 0; i < 4; ++i)
            Add(list, i);
        // Lets the first layout happen before the move. Otherwise the layout checked below could
        // be the list's first one and would not show that a move asks for another.
        Step();
        CtlFrameListMoveItem(list, c.code, c.relation, c.sibling);
        EXPECT_EQ(Codes(list), c.codes);
        Step();
        // Laid out again in the new order: the first item at the top.
        FrameRect first = RectOf(FrameGetChild(list, c.codes[0]));
        // The list is 300 tall and y points up, so the first item's top edge is at 300.
        EXPECT_EQ(first.top, 300);
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesKeepSpaceOnlyWhenAsked) {
    for (bool keep : {false, true}) {
        FrameId list = List(CtlFrameListProc, keep ? CTL_FRAME_LIST_STYLE_KEEP_HIDDEN : 0);
        for (int32_t i = 0; i < 3; ++i)
            Add(list, i);   // 10, 11 and 12 tall
        Step();
        // Hidden only after a layout has run, so the item below has to be moved by a second one.
        Show(list, 1, 0);
        Step();
        FrameRect last = RectOf(FrameGetChild(list, 2));
        EXPECT_EQ(last.left, 0);
        EXPECT_EQ(last.right, 200) << "as wide as the list";
        // Item 2 starts under item 0 and, when space is kept, under the hidden item 1 too: 300 -
        // 10 - 11 = 279 against 300 - 10 = 290.
        EXPECT_EQ(last.top, keep ? 300 - 10 - 11 : 300 - 10);
        EXPECT_EQ(last.bottom, last.top - 12);
        FrameSize size{};
        FrameMeasure(&size, list, {150, 0});
        EXPECT_EQ(size.width, 150) << "the whole offer without FIT_WIDTH";
        // The same rule applies to measuring: 10 + 11 + 12 = 33 with the hidden item counted, 10 +
        // 12 = 22 without it.
        EXPECT_EQ(size.height, keep ? 33 : 22);
        FrameDestroy(list);
    }
    // The item measures 50 wide, so with an offer of 150 the style makes a visible difference.
    FrameId list = List(CtlFrameListProc, CTL_FRAME_LIST_STYLE_FIT_WIDTH);
    Add(list, 0);
    FrameSize size{};
    FrameMeasure(&size, list, {150, 0});
    EXPECT_EQ(size.width, 50) << "the widest item";
}

// The caller's procedures get the shown items in child order.
std::vector<FrameId> s_laid;
// The procedures are handed over as plain function pointers and cannot capture a test's locals, so
// what they saw is kept in these two statics.
FrameSize s_measuredOffer{};

// Gives each item 20 of width at the list's full height, from the left, so the second item handed
// in starts at 20.
void LayInARow(const TArray<FrameId>* items, const FrameMsgSize* msg) {
    s_laid.assign(items->begin(), items->end());
    float x = 0;
    for (FrameId item : *items) {
        FrameSetRect(item, {x, 0}, {20, msg->height});
        x += 20;
    }
}

// The width depends on how many items are handed in, so the result shows whether hidden items were
// left out. The offer is kept for the test to compare.
void MeasureFixed(const TArray<FrameId>* items, const FrameMsgMeasure* msg) {
    s_measuredOffer = {msg->width, msg->height};
    *msg->size = {float(items->Count()) * 20, 7};
}

TEST_F(CtlFrameListTest, TheCallersLayoutAndMeasureProcedures) {
    FrameId list = List();
    for (int32_t i = 0; i < 3; ++i)
        Add(list, i);
    // Hidden before the procedures are set, so both must receive only items 1 and 2.
    Show(list, 0, 0);
    // The pointer passes as const void*, so the compiler does not check the signature; it has to
    // match what the list calls.
    CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_LAYOUT_PROC, reinterpret_cast<const void*>(&LayInARow));
    CtlSendPointer(list, CTL_FRAME_LIST_MSG_SET_MEASURE_PROC, reinterpret_cast<const void*>(&MeasureFixed));
    Step();
    EXPECT_EQ(s_laid, (std::vector<FrameId>{FrameGetChild(list, 1), FrameGetChild(list, 2)}));
    // Item 2 is the second shown item, so it lands at 20 and not at the 40 that a counted item 0
    // would give.
    EXPECT_EQ(RectOf(FrameGetChild(list, 2)).left, 20);
    FrameSize size{};
    FrameMeasure(&size, list, {150, 90});
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 7);
    EXPECT_EQ(s_measuredOffer.width, 150);

    // The item's rect in root coordinates.
    FrameRect rect{1, 1, 1, 1};
    CtlFrameListGetItemRect(list, 2, &rect);
    // Inside the list the item covers 20 to 40 across and 0 to 300 upward; the list's position
    // adds 100 to each edge.
    EXPECT_EQ((std::vector<float>{rect.left, rect.bottom, rect.right, rect.top}),
              (std::vector<float>{100 + 20, 100, 100 + 40, 100 + 300}));
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParent) {
    FrameId list = List();
    FrameId item = Add(list, 4);
    std::vector<FrameNotifyMsg> records;
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        // The list passes the address of the item's own notification record as the parameter. The
        // record is copied at once, since the checks run only after the send has returned.
        if (note->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM)
            records.push_back(*reinterpret_cast<const FrameNotifyMsg*>(note->param));
        return FrameCallBaseProc(hdr, msg, out);
    });
    int32_t out = 0;
    FrameNotifyParent(item, ITEM_NOTE, 123, &out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].childId, item);
    EXPECT_EQ(records[0].childCode, 4);
    EXPECT_EQ(records[0].notifyId, ITEM_NOTE);
    EXPECT_EQ(records[0].param, 123u);
    // The item's own out pointer must arrive unchanged, so that the parent can answer the item
    // through it.
    EXPECT_EQ(records[0].out, &out);
}

// The select subclass.
enum Op { SELECT, CLEAR_SELECTION, HIDE, REMOVE, CLEAR, ADD, NOTIFY_SELECT, NOTIFY_UNSELECT, NOTIFY_OTHER };
// The code names the item acted on; CLEAR and CLEAR_SELECTION ignore it and carry 0 in the table.
struct Action {
    Op op;
    int32_t code;
};
// One run on a fresh list. notes and itemMsgs are compared separately, so a case fixes the order
// within each of them but not between a parent's notification and an item's message.
struct SelectCase {
    const char* name;
    uint32_t styles;
    int32_t items;   // codes 0 .. items - 1 to start with
    std::vector<Action> actions;
    std::vector<std::pair<uint32_t, uintptr_t>> notes;   // to the parent, after the set-up
    std::vector<std::pair<int32_t, uint32_t>> itemMsgs;   // (code, 70 deselect / 71 select)
    int32_t selected;                                    // -1: none
};

constexpr uint32_t KEEP = CTL_FRAME_LIST_STYLE_KEEP_SELECTION;
constexpr uint32_t FIRST = CTL_FRAME_LIST_STYLE_SELECT_FIRST;
constexpr uint32_t DESELECTED = CTL_FRAME_LIST_NOTIFY_DESELECTED;
constexpr uint32_t SELECTED = CTL_FRAME_LIST_NOTIFY_SELECTED;
constexpr uint32_t ITEM_NOTIFY = CTL_FRAME_LIST_NOTIFY_ITEM;
constexpr uint32_t DESELECT_MSG = CTL_FRAME_LIST_ITEM_MSG_DESELECT;
constexpr uint32_t SELECT_MSG = CTL_FRAME_LIST_ITEM_MSG_SELECT;

// Each case replays its actions as the messages or notifications a caller or an item would send,
// then compares what the parent heard, what the items heard and the selection that is left.
TEST_F(CtlFrameListTest, SelectionTable) {
    // In the first keep case item 2 is hidden unselected, which sends nothing; hiding the selected
    // 1 then skips 2 and reaches 3. The old item is released before the new one is selected, so
    // DESELECTED 1 comes ahead of SELECTED 3.
    const SelectCase cases[] = {
        {"select, then another", 0, 3, {{SELECT, 1}, {SELECT, 2}},
         {{SELECTED, 1}, {DESELECTED, 1}, {SELECTED, 2}}, {{1, SELECT_MSG}, {1, DESELECT_MSG}, {2, SELECT_MSG}}, 2},
        {"the selected item again: nothing", 0, 3, {{SELECT, 1}, {SELECT, 1}}, {{SELECTED, 1}}, {{1, SELECT_MSG}},
         1},
        {"cleared", 0, 3, {{SELECT, 0}, {CLEAR_SELECTION, 0}, {CLEAR_SELECTION, 0}},
         {{SELECTED, 0}, {DESELECTED, 0}}, {{0, SELECT_MSG}, {0, DESELECT_MSG}}, -1},
        {"hiding the selected item releases it", 0, 3, {{SELECT, 1}, {HIDE, 1}},
         {{SELECTED, 1}, {DESELECTED, 1}}, {{1, SELECT_MSG}, {1, DESELECT_MSG}}, -1},
        {"keep: hiding moves it to the next shown", KEEP, 4, {{HIDE, 2}, {SELECT, 1}, {HIDE, 1}},
         {{SELECTED, 1}, {DESELECTED, 1}, {SELECTED, 3}}, {{1, SELECT_MSG}, {1, DESELECT_MSG}, {3, SELECT_MSG}}, 3},
        {"keep: the last shown falls back to the previous", KEEP, 4, {{HIDE, 2}, {SELECT, 3}, {HIDE, 3}},
         {{SELECTED, 3}, {DESELECTED, 3}, {SELECTED, 1}}, {{3, SELECT_MSG}, {3, DESELECT_MSG}, {1, SELECT_MSG}}, 1},
        {"keep: the only shown item released", KEEP, 2, {{HIDE, 1}, {SELECT, 0}, {HIDE, 0}},
         {{SELECTED, 0}, {DESELECTED, 0}}, {{0, SELECT_MSG}, {0, DESELECT_MSG}}, -1},
        {"keep: removing moves it too", KEEP, 3, {{SELECT, 1}, {REMOVE, 1}},
         {{SELECTED, 1}, {DESELECTED, 1}, {SELECTED, 2}}, {{1, SELECT_MSG}, {1, DESELECT_MSG}, {2, SELECT_MSG}}, 2},
        {"removing another item keeps it", 0, 3, {{SELECT, 1}, {REMOVE, 2}}, {{SELECTED, 1}}, {{1, SELECT_MSG}}, 1},
        {"clearing the list releases it", 0, 3, {{SELECT, 2}, {CLEAR, 0}}, {{SELECTED, 2}, {DESELECTED, 2}},
         {{2, SELECT_MSG}, {2, DESELECT_MSG}}, -1},
        {"select first: the first item added", FIRST, 0, {{ADD, 5}, {ADD, 6}}, {{SELECTED, 5}}, {{5, SELECT_MSG}}, 5},
        {"select first: not into a list that holds items (its first stays)", FIRST, 1, {{ADD, 5}}, {}, {}, 0},
        {"an item asks to be selected", 0, 3, {{NOTIFY_SELECT, 2}}, {{SELECTED, 2}}, {{2, SELECT_MSG}}, 2},
        {"the selected item gives it up", KEEP, 3, {{SELECT, 0}, {NOTIFY_UNSELECT, 0}},
         {{SELECTED, 0}, {DESELECTED, 0}, {SELECTED, 1}}, {{0, SELECT_MSG}, {0, DESELECT_MSG}, {1, SELECT_MSG}}, 1},
        {"another item's give-up is ignored", 0, 3, {{SELECT, 0}, {NOTIFY_UNSELECT, 1}}, {{SELECTED, 0}},
         {{0, SELECT_MSG}}, 0},
        {"other notifications pass as item notifications", 0, 3, {{NOTIFY_OTHER, 1}}, {{ITEM_NOTIFY, 0}}, {}, -1},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId list = List(CtlFrameListSelectProc, c.styles);
        // Maps frame ids to codes because some actions destroy items before the log is read, when
        // a frame can no longer be asked for its code.
        std::map<FrameId, int32_t> codes;
        for (int32_t i = 0; i < c.items; ++i)
            codes[Add(list, i)] = i;
        // Drops what the set-up caused. In the select-first case that starts with one item, item 0
        // is selected during its add, yet no notes are expected.
        m_notes.clear();
        RecClear();
        for (const Action& a : c.actions) {
            switch (a.op) {
            case SELECT:
                CtlSendValue(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, uintptr_t(a.code));
                break;
            case CLEAR_SELECTION:
                CtlSendCommand(list, CTL_FRAME_LIST_MSG_CLEAR_SELECTION);
                break;
            case HIDE:
                Show(list, a.code, 0);
                break;
            case REMOVE:
                CtlSendValue(list, CTL_FRAME_LIST_MSG_REMOVE_ITEM, uintptr_t(a.code));
                break;
            case CLEAR:
                CtlSendCommand(list, CTL_FRAME_LIST_MSG_CLEAR);
                break;
            case ADD:
                codes[Add(list, a.code)] = a.code;
                break;
            case NOTIFY_SELECT:
                // The request comes from the item as a notification to its parent, which is the
                // select subclass's other way in beside the select message.
                FrameNotifyParent(FrameGetChild(list, a.code), CTL_FRAME_LIST_ITEM_NOTIFY_SELECT, 0, nullptr);
                break;
            case NOTIFY_UNSELECT:
                FrameNotifyParent(FrameGetChild(list, a.code), CTL_FRAME_LIST_ITEM_NOTIFY_UNSELECT, 0, nullptr);
                break;
            case NOTIFY_OTHER:
                FrameNotifyParent(FrameGetChild(list, a.code), ITEM_NOTE, 0, nullptr);
                break;
            }
        }
        std::vector<std::pair<uint32_t, uintptr_t>> notes;
        // The value of an item notification is the address of a record, which no table can
        // predict, so it is compared as 0. The other values are item codes.
        for (const Note& note : m_notes)
            notes.push_back({note.notifyId, note.notifyId == ITEM_NOTIFY ? 0 : note.value});
        EXPECT_EQ(notes, c.notes);
        std::vector<std::pair<int32_t, uint32_t>> itemMsgs;
        // The log also holds the items' other recorded messages, such as creating and measuring,
        // so only the two selection messages are taken.
        for (const Msg& msg : RecLogOf(ITEM))
            if (msg.msgId == DESELECT_MSG || msg.msgId == SELECT_MSG)
                itemMsgs.push_back({codes[msg.frame], msg.msgId});
        EXPECT_EQ(itemMsgs, c.itemMsgs);
        int32_t code = -7;
        // The returned flag decides, not the code: after a release the code is still written and
        // names the item selected before.
        uint32_t has = CtlFrameListGetSelection(list, &code);
        EXPECT_EQ(has ? code : -1, c.selected);
        FrameDestroy(list);
    }
}

}  // namespace
}  // namespace ctltest
