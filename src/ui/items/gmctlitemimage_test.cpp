// The item image control on the frame system: what each state draws (cells,
// layers, tint, key glyph, count digits for counts up to past four digits),
// the three kinds of id, the stack override, and the thumbnail that covers
// an icon until the item's file is in the archive and then fades in.
#include "ui/items/gmctlitemimage.h"

#include "game/const/item.h"
#include "engine/controls/ctlmarkuptext.h"
#include "game/item/itemui.h"
#include "ui/items/gmtipitem.h"
#include "ui/items/uiitemimage.h"
#include "ui/items/uiitems_fixture.h"

namespace {

using namespace uiitemstest;
using ItemImageTest = ItemsTest;

// Item 7 holds a stack of 25 and its file is written before the image is made, so the icon, marks,
// key glyph and digits can be checked with no thumbnail in the way.
TEST_F(ItemImageTest, EachPartGoesToItsLayerWithItsCell) {
    m_items[7] = {{500, 1, 0, 0}, 25};
    // The file has to exist before Image runs. Otherwise the control would make its thumbnail
    // child, and the last check of this test would fail.
    WriteFile(500);
    const FrameId image = Image(UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK4, 7);
    // Key glyph cells count from the digit 1, so the key '3' is expected in cell 2 below.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, '3');
    const GmCtlItemImageState state = State(image);
    struct Row {
        uint32_t model;
        bool shown;
        uint32_t layer;
        int32_t cell;
    };
    // Models 6 to 9 are the digit models. A count of 25 shows 2 in model 6 and 5 in model 7 and
    // leaves 8 and 9 hidden. The layer and cell of a hidden row are fillers that the loop never
    // compares.
    const Row rows[] = {
        {UI_ITEM_MODEL_FRAME, true, 1, 0},   {UI_ITEM_MODEL_KEY, true, 5, 2},      {UI_ITEM_MODEL_ICON, true, 2, -1},
        {UI_ITEM_MODEL_OVERLAY, true, 4, 0}, {UI_ITEM_MODEL_MARK4, true, 5, -1},   {UI_ITEM_MODEL_MARK5, false, 0, -1},
        {6, true, 6, 2},                     {7, true, 6, 5},                      {8, false, 0, -1},
        {9, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        EXPECT_EQ(state.models[row.model].shown, row.shown);
        if (!row.shown)
            continue;
        EXPECT_EQ(state.models[row.model].layer, row.layer);
        EXPECT_EQ(state.models[row.model].cell, row.cell);
    }
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB));
}

// Counts of 0 and 1 show no digits, and a count past 9999 shows as 9999. The 4000000000 row also
// catches a count treated as a signed number, where it would turn negative.
TEST_F(ItemImageTest, CountsShowTheirDigitsAndHugeCountsStayInFour) {
    struct Row {
        uint32_t quantity;
        std::vector<int32_t> digits;
    };
    const Row rows[] = {
        {0, {}}, {1, {}}, {25, {2, 5}}, {250, {2, 5, 0}}, {9999, {9, 9, 9, 9}}, {10000, {9, 9, 9, 9}},
        {4000000000u, {9, 9, 9, 9}},
    };
    m_items[7] = {{500, 1, 0, 0}, 0};
    WriteFile(500);
    const FrameId image = Image(UI_ITEM_FLAG_COUNT, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quantity);
        // The quantity changes behind the control's back. Sending the same flags again must still
        // make it rebuild and read the count afresh, or each row would see the digits of the row
        // before.
        m_items[7].quantity = row.quantity;
        Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_COUNT);
        const GmCtlItemImageState state = State(image);
        std::vector<int32_t> digits;
        // The shown digits are gathered in model order with the leading digit first, so 250 must
        // come out as 2, 5, 0. A hidden model adds nothing, which is how a one-digit or empty
        // result can be told from zeros.
        for (uint32_t i = 0; i < UI_ITEM_DIGITS; ++i)
            if (state.models[UI_ITEM_MODEL_DIGIT0 + i].shown)
                digits.push_back(state.models[UI_ITEM_MODEL_DIGIT0 + i].cell);
        EXPECT_EQ(digits, row.digits);
    }
}

TEST_F(ItemImageTest, TheOverrideWinsOverTheItemsCountAndIsHeldToAStack) {
    m_items[7] = {{500, 1, 0, 0}, 40};
    const FrameId image = Image(UI_ITEM_FLAG_COUNT, 7);
    // The count comes back as the return value of FrameSendMsg, not through the out pointer. With
    // no override set it is the item's own 40.
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 12);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 12); });
    Step();
    // The override drives the drawing as well as the answer: the leading digit of 12 is 1, where
    // the item's own 40 would give 4.
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_DIGIT0].cell, 1);
    // A window that passes a server count past a stack gets a full stack.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 5000);
    // The control's state reports the limited value itself, so 5000 is cut down when it is taken
    // in and not merely when its digits are drawn.
    EXPECT_EQ(State(image).stackOverride, UI_ITEM_STACK_SIZE_MAX);
    // UI_ITEM_STACK_NONE must not be limited like a count. It removes the override, and the answer
    // goes back to the item's 40.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, UI_ITEM_STACK_NONE);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
}

TEST_F(ItemImageTest, TheFrameIsTintedByTheItemFlagsWhenThePlayerWantsIt) {
    m_items[7] = {{500, 1, 0x400000, 0}, 1};
    // The preference is set before the image exists, so its first build already picks the tint.
    SetTintPref(1);
    const FrameId image = Image(0, 7);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFAF78FFu);
    SetTintPref(0);
    // The flags do not change here. The message is sent so that the control builds again under the
    // new preference before its state is read.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
    // A frame of another cell keeps its art's colour.
    SetTintPref(1);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_FRAME2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].cell, 2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
}

// The count flag, a mark flag and a key are all set on purpose: without an item, none of them may
// bring up its model.
TEST_F(ItemImageTest, WithoutAnItemOnlyTheFrameAndOverlayShow) {
    const FrameId image = Image(UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK5, 0);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, '1');
    const GmCtlItemImageState state = State(image);
    for (uint32_t i = 0; i < UI_ITEM_MODELS; ++i)
        EXPECT_EQ(state.models[i].shown, i == UI_ITEM_MODEL_FRAME || i == UI_ITEM_MODEL_OVERLAY) << i;
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 0); });
    Step();
    // No frame with either no-frame bit; a faded item is drawn at 192.
    m_items[7] = {{500, 1, 0, 0}, 1};
    // The first member is the icon variant, so this is item 7 of the item client with variant 0.
    const GmCtlItemImageItem item{0, 7, UI_ITEM_KIND_CLIENT};
    // The const_cast is there because FrameSendMsg takes a plain void pointer; the message itself
    // is declared as pointing to a const item.
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&item), nullptr); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_NO_FRAME_B | UI_ITEM_FLAG_FADED);
    const GmCtlItemImageState faded = State(image);
    EXPECT_FALSE(faded.models[UI_ITEM_MODEL_FRAME].shown);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_OVERLAY].cell, 2);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_ICON].alpha, 192u);
}

// An id means something only together with its kind. The rows show that the control keeps an id
// its kind can resolve and turns any other into item 0.
TEST_F(ItemImageTest, TheThreeKindsOfIdAndTheirFiles) {
    const ConstItemPvpItem* pvp = ConstItemPvpGetItem(1);
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(1);
    ASSERT_NE(pvp, nullptr);
    ASSERT_NE(unlock, nullptr);
    m_items[7] = {{500, 1, 0x4, 0}, 1};   // a composite item: its file is translated
    struct Row {
        uint32_t itemId, kind;
        bool kept;
    };
    // Whether PvP row 1 counts as an item depends on the shipped table, so that row takes its
    // expectation from the table's id instead of assuming it.
    const Row rows[] = {
        {7, UI_ITEM_KIND_CLIENT, true},
        {1, UI_ITEM_KIND_PVP, pvp->id != 0},
        {ITEM_PVP_ITEM_COUNT + 5, UI_ITEM_KIND_PVP, false},   // a PvP row that is not there is no item
        {1, UI_ITEM_KIND_UNLOCK, true},
        {7, 9, false},                                        // no such kind
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.itemId << " kind " << row.kind);
        const FrameId image = Image(0, row.itemId, row.kind);
        const GmCtlItemImageState state = State(image);
        EXPECT_EQ(state.itemId, row.kept ? row.itemId : 0u);
        // No file has been written yet, so the icon model follows whether there is an item, not
        // whether its file has arrived.
        EXPECT_EQ(state.models[UI_ITEM_MODEL_ICON].shown, row.kept);
    }
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    // Item 7 names file 500, but its composite flag 0x4 has it translated, here to 1500. Writing
    // 1500 is therefore what makes the lookup succeed.
    WriteFile(1500);
    EXPECT_TRUE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    // Item 8 was never put in the table, so the answer is false whatever files exist. The next
    // line does the same for a kind that is out of range.
    EXPECT_FALSE(GmCtlItemFileExists(8, UI_ITEM_KIND_CLIENT));
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KINDS));
}

TEST_F(ItemImageTest, TheThumbnailCoversTheIconUntilTheFileArrivesAndFadesIn) {
    m_items[7] = {{600, 1, 0, 0}, 1};
    // The file is missing when the image is made, which is what gives it the thumbnail child.
    const FrameId image = Image(0, 7);
    const FrameId thumb = FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB);
    ASSERT_NE(thumb, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    // Nothing yet: it stays dim.
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    // The files-ready message does not say which file came, so the thumbnail has to look in the
    // archive itself. Half a second is long enough for a fade begun by mistake to show in the
    // opacity.
    Step(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    WriteFile(600);
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    Step(16);
    // With the step before it this makes 61 steps of 16 ms, or 976 ms, which is past the 0.75
    // second fade. The opacity must then rest at exactly 1.
    for (int i = 0; i < 60; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), 1.0f);
    // A new item drops the old item's thumbnail.
    const GmCtlItemImageItem none{0, 0, UI_ITEM_KINDS};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&none), nullptr); });
    Step();
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB));
}

TEST_F(ItemImageTest, MeasureAnswersTheScale) {
    const FrameId image = Image(0, 0);
    const float scale[2] = {2.0f, 0.5f};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_SCALE, const_cast<float*>(scale), nullptr); });
    Step();
    FrameSize size{};
    // The 100 by 100 on offer plays no part: the control answers its scale pair as it was set.
    InTurn([&] { FrameMeasure(&size, image, {100, 100}); });
    Step();
    EXPECT_FLOAT_EQ(size.width, 2.0f);
    EXPECT_FLOAT_EQ(size.height, 0.5f);
}

// The image's tooltip as a player meets it: the mouse rests on the icon and
// the tip that opens describes the item.
class ItemImageTipTest : public ItemsTest {
protected:
    // Moves the mouse onto the middle of the frame (or off every image) and
    // answers the tip that is open then.
    FrameId Hover(FrameId frame) {
        // This point is used for frame 0. It lies away from the images, so moving there closes the
        // tip.
        FramePoint screen{900, 700};
        if (frame)
            InTurn([&] {
                FrameRect rect{};
                FrameGetOuterRect(&rect, frame);
                screen = {(rect.left + rect.right) / 2, (rect.bottom + rect.top) / 2};
            });
        // The point is filled in by the function given to InTurn, so it is read only after this
        // step.
        Step(0);
        // Frame coordinates grow upwards and mouse coordinates downwards, so y is mirrored in a
        // window 768 high: a frame y of 700 becomes 67.
        const int32_t x = int32_t(screen.x), y = 767 - int32_t(screen.y);
        // The position is packed with x in the low 16 bits and y in the high 16. The shift binds
        // tighter than the bitwise or, so only y is moved.
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, intptr_t(uint16_t(x) | uint32_t(uint16_t(y)) << 16));
        Step();
        Step();
        FrameId tip = 0;
        // The open tip is looked up as child -1 of frame 0, and the result stays 0 when no tip is
        // open.
        InTurn([&] { tip = FrameGetChild(0, -1); });
        Step(0);
        return tip;
    }
    std::u16string Coded(FrameId tip, int32_t code) {
        // A dash means that there was no tip or no such child, while a child without text gives an
        // empty string. A missing tip therefore cannot pass for an empty one.
        std::u16string text = u"-";
        InTurn([&] {
            const FrameId child = tip ? FrameGetChild(tip, code) : 0;
            if (!child)
                return;
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(child, &coded);
            // The text is copied out because the array ends with this function. An array with no
            // elements is handled apart, since its pointer may not be read as a string.
            text = coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
        });
        Step(0);
        return text;
    }
    // A negative number means that the text takes no number. Zero is a real parameter, so
    // Encoded(6007, 0) differs from Encoded(6007).
    std::u16string Encoded(TextStringId id, int64_t number = -1) {
        std::u16string text;
        InTurn([&] {
            text = number < 0 ? TextEncodeId(id) : TextEncode(id, TEXT_PARAM_NUMBER_FIRST, uint32_t(number), 0);
        });
        Step(0);
        return text;
    }
    bool HasTip(FrameId frame) {
        bool has = false;
        InTurn([&] { has = FrameHasTooltip(frame) != 0; });
        Step(0);
        return has;
    }
    void Destroy(FrameId frame) {
        InTurn([=] { FrameDestroy(frame); });
        Step();
    }
    void SetItem(FrameId image, uint32_t itemId, uint32_t kind) {
        const GmCtlItemImageItem item{0, itemId, kind};
        InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&item), nullptr); });
        Step();
    }
};

// The fixture's title for item 7 is text 5007 and its body is text 6007 with the quantity as its
// number. A plain item tip passes quantity 0, not the item's 40, and a stack override of 25 passes
// 25.
TEST_F(ItemImageTipTest, TheTipThatOpensOverTheIconDescribesItsItem) {
    const ConstItemPvpItem* pvp = ConstItemPvpGetItem(1);
    ASSERT_NE(pvp, nullptr);
    m_items[7] = {{500, 1, 0, 0}, 40};
    WriteFile(500);
    struct Row {
        const char* what;
        uint32_t flags, itemId, kind, override;
        bool tip;
        std::u16string title, body;   // "-": not looked at
    };
    // The faded row also sets an override, to show that the flag wins over the quantity tip. The
    // PvP row checks the title only when the table gives it a name.
    const Row rows[] = {
        {"an item of the item client", 0, 7, UI_ITEM_KIND_CLIENT, UI_ITEM_STACK_NONE, true, Encoded(5007),
         Encoded(6007, 0)},
        {"a stack override shows its quantity", UI_ITEM_FLAG_COUNT, 7, UI_ITEM_KIND_CLIENT, 25, true, Encoded(5007),
         Encoded(6007, 25)},
        {"a PvP row", 0, 1, UI_ITEM_KIND_PVP, UI_ITEM_STACK_NONE, pvp->id != 0,
         pvp->name != TEXT_STRING_NONE ? Encoded(pvp->name) : u"-", u"-"},
        {"the window wants no tip", UI_ITEM_FLAG_NO_TIP, 7, UI_ITEM_KIND_CLIENT, UI_ITEM_STACK_NONE, false, u"-", u"-"},
        {"a faded item has none", UI_ITEM_FLAG_FADED, 7, UI_ITEM_KIND_CLIENT, 25, false, u"-", u"-"},
        {"no item, no tip", 0, 0, UI_ITEM_KIND_CLIENT, UI_ITEM_STACK_NONE, false, u"-", u"-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const FrameId image = Image(row.flags, row.itemId, row.kind);
        if (row.override != UI_ITEM_STACK_NONE)
            Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, row.override);
        // That a tooltip is bound and that one really opens under the mouse are checked apart, so
        // a failure tells which of the two went wrong.
        EXPECT_EQ(HasTip(image), row.tip);
        const FrameId tip = Hover(image);
        EXPECT_EQ(tip != 0, row.tip);
        if (tip && row.title != u"-") {
            EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), row.title);
        }
        if (tip && row.body != u"-") {
            EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_BODY), row.body);
        }
        // The mouse leaves before the image goes, so no tip of this row is still open when the
        // next one hovers.
        Hover(0);
        Destroy(image);
    }
}

// The order of the steps matters, as each starts from the binding the one before it left: the
// image's own tip, none, the window's, and the image's again.
TEST_F(ItemImageTipTest, TheTipFollowsTheItemAndLeavesAWindowsOwnTipAlone) {
    m_items[7] = {{500, 1, 0, 0}, 3};
    m_items[8] = {{501, 1, 0, 0}, 3};
    WriteFile(500);
    WriteFile(501);
    const FrameId image = Image(0, 7);
    // Another item: the open tip describes it.
    SetItem(image, 8, UI_ITEM_KIND_CLIENT);
    EXPECT_EQ(Coded(Hover(image), GM_TIP_ITEM_CHILD_TITLE), Encoded(5008));
    Hover(0);
    // The item goes: so does the tip.
    SetItem(image, 0, UI_ITEM_KIND_CLIENT);
    EXPECT_FALSE(HasTip(image));
    EXPECT_EQ(Hover(image), 0u);
    Hover(0);
    // The window turns the image's tip off: the one the image bound goes.
    SetItem(image, 7, UI_ITEM_KIND_CLIENT);
    EXPECT_TRUE(HasTip(image));
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_NO_TIP);
    EXPECT_FALSE(HasTip(image));
    // A tip of the window's own stays through item changes and a rebind.
    const GmTipItemCreate own{8, 1};
    // The window's tip describes item 8 while the image is about to hold item 7. Title 5008 thus
    // proves that the window's tip survived, and 5007 would mean that the image had replaced it.
    InTurn([&] { FrameSetTooltip(image, 0, GmTipItemProc, &own, sizeof own); });
    Step();
    SetItem(image, 7, UI_ITEM_KIND_CLIENT);
    // The direct call checks that asking for a rebind, like an item change, leaves the window's
    // tip in place while the no-tip flag is set.
    InTurn([&] { GmItemImageSetTooltip(image); });
    Step();
    EXPECT_EQ(Coded(Hover(image), GM_TIP_ITEM_CHILD_TITLE), Encoded(5008));
    Hover(0);
    // Turned on again, the image binds its own.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0);
    // Clearing the flag gives the image its say again: its own tip for item 7 replaces the
    // window's.
    EXPECT_EQ(Coded(Hover(image), GM_TIP_ITEM_CHILD_TITLE), Encoded(5007));
}

TEST_F(ItemImageTipTest, TheTipOpensRightOfTheIconOrLeftOfItWithTheFlag) {
    m_items[7] = {{500, 1, 0, 0}, 3};
    WriteFile(500);
    struct Row {
        uint32_t flags;
        bool left;
    };
    for (const Row& row : {Row{0, false}, Row{UI_ITEM_FLAG_TIP_LEFT, true}}) {
        SCOPED_TRACE(row.flags);
        const FrameId image = Image(row.flags, 7);
        // The image is put well inside the window, so that the side the tip opens on comes from
        // the flag and not from a lack of room.
        InTurn([&] { FrameSetRect(image, {500, 300}, {45, 54}); });
        Step();
        const FrameId tip = Hover(image);
        ASSERT_NE(tip, 0u);
        Step();
        FrameRect owner{}, placed{};
        InTurn([&] {
            FrameGetOuterRect(&owner, image);
            FrameGetOuterRect(&placed, tip);
        });
        Step(0);
        // The tip's bottom sits on the icon's top, beside its right edge or
        // ending at its left one.
        EXPECT_FLOAT_EQ(placed.bottom, owner.top);
        if (row.left) {
            EXPECT_FLOAT_EQ(placed.right, owner.left);
        } else {
            EXPECT_FLOAT_EQ(placed.left, owner.right);
        }
        Hover(0);
        Destroy(image);
    }
}

}  // namespace
