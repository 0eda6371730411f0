// The item tooltips: which texts each class puts in which child, the
// refresh when the shown item changes, the empty tooltip of an item that is
// gone, the stack line, and measuring (the width cap, the pair stacked).
#include "ui/items/gmtipitem.h"

#include "engine/controls/ctlmarkuptext.h"
#include "game/account/accountcli.h"
#include "game/const/item.h"
#include "game/item/itemui.h"
#include "ui/items/uiitems_fixture.h"

namespace {

using namespace uiitemstest;

// Builds tooltips and reads back the coded text of their children. The fake item client supplies
// the texts, so an expected string follows from the item id: title 5000 + id, body 6000 + id, name
// 7000 + id.
class ItemTipTest : public ItemsTest {
protected:
    // Passes the address of the caller's create struct as the creation parameter. That holds
    // because Step runs the queued creation before this returns. The child code is 200 plus the
    // number of frames so far, which gives successive tips different codes, and the tip goes into
    // m_frames so that TearDown destroys it.
    template <class T>
    FrameId Tip(FrameProc proc, const T& create, uint32_t styles = 0) {
        FrameId tip = 0;
        InTurn([&] {
            tip = FrameCreate(0, styles, int32_t(200 + m_frames.size()), proc, reinterpret_cast<uintptr_t>(&create),
                              nullptr);
        });
        Step();
        m_frames.push_back(tip);
        return tip;
    }
    // The coded text of a child, or "-" when there is no such child.
    std::u16string Coded(FrameId tip, int32_t code) {
        std::u16string text = u"-";
        InTurn([&] {
            const FrameId child = FrameGetChild(tip, code);
            if (!child)
                return;
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(child, &coded);
            // An empty array becomes an empty string without being read through Ptr, so a child
            // without coded text still differs from the "-" of a missing child.
            text = coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
        });
        // A step of 0 ms runs the queued read without moving the fake clock, so looking at a tip
        // does not age it.
        Step(0);
        return text;
    }
    std::u16string Empty() {
        std::u16string text;
        InTurn([&] { text = TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"", 0); });
        Step(0);
        return text;
    }
    std::u16string Encoded(TextStringId id) {
        std::u16string text;
        // The encoded text is copied into the string inside the turn, so the comparison later does
        // not depend on how long the encoder's buffer lives.
        InTurn([&] { text = TextEncodeId(id); });
        Step(0);
        return text;
    }
    std::u16string EncodedNumber(TextStringId id, uint32_t number) {
        std::u16string text;
        InTurn([&] { text = TextEncode(id, TEXT_PARAM_NUMBER_FIRST, number, 0); });
        Step(0);
        return text;
    }
    FrameSize Measure(FrameId tip, float width, float height) {
        FrameSize size{};
        InTurn([&] { FrameMeasure(&size, tip, {width, height}); });
        Step(0);
        return size;
    }
};

// The body's number tells where the quantity came from. Item 7 holds 3, yet the plain and pair
// tips ask for 0 and the quantity tip asks for the 40 in its create struct, so a 3 in a body would
// mean the record was used instead.
TEST_F(ItemTipTest, EachClassPutsItsTextsInItsChildren) {
    m_items[7] = {{500, 1, 0, 0}, 3};
    m_items[8] = {{501, 1, 0, 0}, 1};
    struct Row {
        const char* name;
        FrameId tip;
        std::vector<std::pair<int32_t, std::u16string>> children;
    };
    const GmTipItemCreate item{7, 0};
    const GmTipItemPairCreate pair{7, 0, 8};
    const GmTipItemQuantityCreate quantity{7, 40, 0};
    // The initializers call Tip from top to bottom, so all three tips exist before the first text
    // is compared. The "-" entries check that a child is absent, not merely empty; the pair fills
    // children 2 and 3 from item 8.
    const Row rows[] = {
        {"item", Tip(GmTipItemProc, item),
         {{0, Encoded(5007)}, {1, EncodedNumber(6007, 0)}, {2, u"-"}, {3, u"-"}}},
        {"pair", Tip(GmTipItemPairProc, pair),
         {{0, Encoded(5007)}, {1, EncodedNumber(6007, 0)}, {2, Encoded(5008)}, {3, EncodedNumber(6008, 0)}}},
        {"quantity", Tip(GmTipItemQuantityProc, quantity),
         {{0, Encoded(5007)}, {1, EncodedNumber(6007, 40)}, {2, u"-"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [code, text] : row.children)
            EXPECT_EQ(Coded(row.tip, code), text) << code;
    }
}

TEST_F(ItemTipTest, AnItemThatIsGoneGivesAnEmptyTipAndARefreshFillsIt) {
    // Item 9 is not in the table yet, so the fake's buildName returns false and the tip has no
    // texts to show.
    const GmTipItemCreate item{9, 0};
    const FrameId tip = Tip(GmTipItemProc, item);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), Empty());
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_BODY), Empty());
    // The item arrives: the item client tells the windows.
    m_items[9] = {{500, 1, 0, 0}, 1};
    // Item 9 exists by now, but the message names item 4. A tip that rebuilt on any item's update
    // would already show title 5009 here, so staying empty proves that it compares the id.
    const uint32_t other[1] = {4};
    InTurn([&] { FrameBroadcastMsg(UI_MSG_ITEM_UPDATED, const_cast<uint32_t*>(other), nullptr); });
    Step();
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), Empty());
    // The same message with the tip's own id must rebuild the texts: 5000 + 9 gives title 5009.
    const uint32_t changed[1] = {9};
    InTurn([&] { FrameBroadcastMsg(UI_MSG_ITEM_UPDATED, const_cast<uint32_t*>(changed), nullptr); });
    Step();
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), Encoded(5009));
    // And goes again.
    m_items.erase(9);
    // With the item erased, buildName fails again. The tip has to clear the old title rather than
    // keep it when the rebuild gives nothing.
    InTurn([&] { FrameBroadcastMsg(UI_MSG_ITEM_UPDATED, const_cast<uint32_t*>(changed), nullptr); });
    Step();
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), Empty());
}

// The PvP item rows are described by the item client, the unlocks by the
// account client (its describe call with the tooltip's flags as the mode,
// and the unlock's name); rows past their tables give an empty tooltip.
TEST_F(ItemTipTest, PvpRowsAndUnlocksAreDescribedByTheirClients) {
    AccountCliSetPvpDescribe([](uint32_t unlock, uint32_t mode, uint32_t, const uint32_t*, uint32_t,
                                const char16_t** text, uint32_t* value) {
        *text = TextEncode(9000 + unlock, TEXT_PARAM_NUMBER_FIRST, mode, 0);
        *value = 1;
        return true;
    });
    const ConstItemPvpUnlock* unlockRow = ConstItemPvpGetUnlock(2);
    ASSERT_NE(unlockRow, nullptr);
    // A row without a name of its own is titled with string 1. Choosing the expected title from
    // the table keeps the test right whichever case row 2 is.
    const std::u16string unlockTitle =
        unlockRow->name == TEXT_STRING_NONE ? Encoded(1) : Encoded(unlockRow->name);
    struct Row {
        const char* what;
        FrameProc proc;
        GmTipItemCreate create;
        std::u16string title, body;
    };
    const Row rows[] = {
        {"a PvP row", GmTipItemPvpProc, {3, 5}, Encoded(8003), EncodedNumber(8503, 5)},
        {"a PvP row past the table", GmTipItemPvpProc, {ITEM_PVP_ITEM_COUNT + 3, 5}, Empty(), Empty()},
        {"an unlock", GmTipItemUnlockProc, {2, 6}, unlockTitle, EncodedNumber(9002, 6)},
        {"an unlock past the table", GmTipItemUnlockProc, {ITEM_PVP_UNLOCK_COUNT + 3, 6}, Empty(), Empty()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const FrameId tip = Tip(row.proc, row.create);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), row.title);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_BODY), row.body);
    }
    AccountCliSetPvpDescribe(nullptr);
}

// A quantity of at least one whole stack uses string 1060 with the number of stacks and the stack
// size: 250 / 25 gives 10 and 25. Below that, string 1061 carries just the stack size, as for 24
// of 25. The rows 24 and 25 sit on either side of the switch.
TEST_F(ItemTipTest, TheStackLineCountsWholeStacks) {
    struct Row {
        uint32_t quantity, stackSize;
        TextStringId text;
        uint32_t first, second;
    };
    const Row rows[] = {
        {250, 25, 1060, 10, 25},
        {24, 25, 1061, 25, 0},
        {25, 25, 1060, 1, 25},
        {7, 0, 1060, 7, 1},   // a stack size of 0 from a record counts single items
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.quantity << " of " << row.stackSize);
        // The quantity comes from the item record, since the create struct carries just the id and
        // stack size. The record is therefore replaced before each new tip is built.
        m_items[7] = {{500, 1, 0, 0}, row.quantity};
        const GmTipItemStackCreate stack{7, row.stackSize, 0};
        const FrameId tip = Tip(GmTipItemStackProc, stack);
        std::u16string expected;
        InTurn([&] {
            const char16_t* name = TextEncodeId(7007);
            // String 1061 takes the name and one number, so the row's second value is unused
            // there.
            expected = row.text == 1060 ? TextEncode(1060, TEXT_PARAM_SEGMENT_FIRST, name, TEXT_PARAM_NUMBER_FIRST,
                                                     row.first, TEXT_PARAM_NUMBER_FIRST + 1, row.second, 0)
                                        : TextEncode(1061, TEXT_PARAM_SEGMENT_FIRST, name, TEXT_PARAM_NUMBER_FIRST,
                                                     row.first, 0);
        });
        Step(0);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_STACK), expected);
    }
}

TEST_F(ItemTipTest, MeasuringCapsTheWidthAndStacksThePair) {
    m_items[7] = {{500, 1, 0, 0}, 1};
    m_items[8] = {{501, 1, 0, 0}, 1};
    m_strings->SetString(5007, u"Sword");
    // Two hundred wide letters make a body that cannot fit on one line within the cap, so the
    // width limit is what decides the result.
    m_strings->SetString(6007, std::u16string(200, u'w'));
    m_strings->SetString(5008, u"Shield");
    m_strings->SetString(6008, u"Blocks");
    const GmTipItemCreate item{7, 0};
    const GmTipItemPairCreate pair{7, 0, 8};
    const FrameId single = Tip(GmTipItemProc, item);
    const FrameId both = Tip(GmTipItemPairProc, pair);
    for (int i = 0; i < 4; ++i)
        Step();
    const FrameSize one = Measure(single, 1000, 1000);
    // The long body wraps at the cap (the tip's skin adds its margins).
    EXPECT_GT(one.width, 300.0f);
    EXPECT_LT(one.width, GM_TIP_ITEM_WIDTH_MAX + 40.0f);
    // Doubling the offered width changes nothing, which shows that the cap and not the offer sets
    // the width.
    EXPECT_FLOAT_EQ(Measure(single, 2000, 1000).width, one.width);
    // An offer of 200 lies below the cap, so the same body wraps into more lines: narrower but
    // taller.
    const FrameSize narrow = Measure(single, 200, 1000);
    EXPECT_LT(narrow.width, one.width);
    EXPECT_GT(narrow.height, one.height);
    // Both tips share item 7's long body, so the extra height comes from item 8's texts placed
    // below it.
    const FrameSize two = Measure(both, 1000, 1000);
    EXPECT_GT(two.height, one.height);
}

}  // namespace
