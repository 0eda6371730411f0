// The item image control on the frame system: what each state draws (cells,
// layers, tint, key glyph, count digits for counts up to past four digits),
// the three kinds of id, the stack override, and the thumbnail that covers
// an icon until the item's file is in the archive and then fades in.
#include "ui/items/gmctlitemimage.h"

#include "game/const/item.h"
#include "game/item/itemui.h"
#include "ui/items/uiitemimage.h"
#include "ui/items/uiitems_fixture.h"

namespace {

using namespace uiitemstest;
using ItemImageTest = ItemsTest;

TEST_F(ItemImageTest, EachPartGoesToItsLayerWithItsCell) {
    m_items[7] = {{500, 1, 0, 0}, 25};
    WriteFile(500);
    const FrameId image = Image(UI_ITEM_FLAG_COUNT | UI_ITEM_FLAG_MARK4, 7);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, '3');
    const GmCtlItemImageState state = State(image);
    struct Row {
        uint32_t model;
        bool shown;
        uint32_t layer;
        int32_t cell;
    };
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
        m_items[7].quantity = row.quantity;
        Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_COUNT);
        const GmCtlItemImageState state = State(image);
        std::vector<int32_t> digits;
        for (uint32_t i = 0; i < UI_ITEM_DIGITS; ++i)
            if (state.models[UI_ITEM_MODEL_DIGIT0 + i].shown)
                digits.push_back(state.models[UI_ITEM_MODEL_DIGIT0 + i].cell);
        EXPECT_EQ(digits, row.digits);
    }
}

TEST_F(ItemImageTest, TheOverrideWinsOverTheItemsCountAndIsHeldToAStack) {
    m_items[7] = {{500, 1, 0, 0}, 40};
    const FrameId image = Image(UI_ITEM_FLAG_COUNT, 7);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 12);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 12); });
    Step();
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_DIGIT0].cell, 1);
    // A window that passes a server count past a stack gets a full stack.
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 5000);
    EXPECT_EQ(State(image).stackOverride, UI_ITEM_STACK_SIZE_MAX);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, UI_ITEM_STACK_NONE);
    InTurn([&] { EXPECT_EQ(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr), 40); });
    Step();
}

TEST_F(ItemImageTest, TheFrameIsTintedByTheItemFlagsWhenThePlayerWantsIt) {
    m_items[7] = {{500, 1, 0x400000, 0}, 1};
    SetTintPref(1);
    const FrameId image = Image(0, 7);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFAF78FFu);
    SetTintPref(0);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, 0);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
    // A frame of another cell keeps its art's colour.
    SetTintPref(1);
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_FRAME2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].cell, 2);
    EXPECT_EQ(State(image).models[UI_ITEM_MODEL_FRAME].argb, 0xFFFFFFFFu);
}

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
    const GmCtlItemImageItem item{0, 7, UI_ITEM_KIND_CLIENT};
    InTurn([&] { FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&item), nullptr); });
    Step();
    Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, UI_ITEM_FLAG_NO_FRAME_B | UI_ITEM_FLAG_FADED);
    const GmCtlItemImageState faded = State(image);
    EXPECT_FALSE(faded.models[UI_ITEM_MODEL_FRAME].shown);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_OVERLAY].cell, 2);
    EXPECT_EQ(faded.models[UI_ITEM_MODEL_ICON].alpha, 192u);
}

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
        EXPECT_EQ(state.models[UI_ITEM_MODEL_ICON].shown, row.kept);
    }
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    WriteFile(1500);
    EXPECT_TRUE(GmCtlItemFileExists(7, UI_ITEM_KIND_CLIENT));
    EXPECT_FALSE(GmCtlItemFileExists(8, UI_ITEM_KIND_CLIENT));
    EXPECT_FALSE(GmCtlItemFileExists(7, UI_ITEM_KINDS));
}

TEST_F(ItemImageTest, TheThumbnailCoversTheIconUntilTheFileArrivesAndFadesIn) {
    m_items[7] = {{600, 1, 0, 0}, 1};
    const FrameId image = Image(0, 7);
    const FrameId thumb = FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_THUMB);
    ASSERT_NE(thumb, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    // Nothing yet: it stays dim.
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    Step(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(thumb), GM_CTL_ITEM_THUMB_START_OPACITY);
    WriteFile(600);
    InTurn([] { FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, nullptr, nullptr); });
    Step(16);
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
    InTurn([&] { FrameMeasure(&size, image, {100, 100}); });
    Step();
    EXPECT_FLOAT_EQ(size.width, 2.0f);
    EXPECT_FLOAT_EQ(size.height, 0.5f);
}

}  // namespace
