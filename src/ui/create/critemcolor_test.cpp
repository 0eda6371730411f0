// The item colour page and the colour-pick control: eight dye swatches in
// two rows of four, a chosen swatch dyes its slot (an index past the dyes
// takes none), a head colour shows the head item, a panel clicked into is
// bright and the others dim, a swatch under the mouse grows, and a head
// item with detail byte 6 or 9 hides the head colours.
#include "engine/controls/ctlbtn.h"
#include "game/const/color.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/create/crpages.h"

namespace crtest {
namespace {

class CrItemColorTest : public CrFrameFixture {
protected:
    void ToBody() {
        Open();
        Do([this] { Context().SetState(CREATE_STATE_BODY); });
        m_page = Child(CHAR_CREATE_CHILD_ITEM_COLOR);
        ASSERT_NE(m_page, 0u);
        Settle(30);
        s_sent.clear();
    }
    FrameId Panel(uint32_t slot) const { return FrameGetChild(m_page, int32_t(slot)); }
    FrameId Colors(uint32_t slot) const { return FrameGetChild(Panel(slot), 2); }
    // The colour pick telling its panel of a choice.
    void Pick(uint32_t slot, uint32_t index) {
        const FrameId colors = Colors(slot);
        ASSERT_NE(colors, 0u);
        Do([=] { FrameNotifyParent(colors, COLOR_PICK_NOTIFY_CHOSEN, index, nullptr); });
    }
    int32_t Selected(uint32_t slot) {
        int32_t selected = -2;
        Do([&, this] { FrameSendMsg(Colors(slot), COLOR_PICK_MSG_GET_SELECTED, nullptr, &selected); });
        return selected;
    }
    FrameId m_page = 0;
};

TEST_F(CrItemColorTest, EightDyesStandInTwoRowsOfFourInsideEveryPanel) {
    ToBody();
    // Every panel's grid, the head's (under its check box) too: the two
    // rows fit the control's height, so no swatch reaches over the label
    // above the panel or over the check box.
    for (uint32_t slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        const FrameId colors = Colors(slot);
        ASSERT_NE(colors, 0u);
        FramePoint at{};
        FrameSize size{};
        FrameGetRects(colors, &at, &size, nullptr, nullptr);
        ASSERT_GT(size.width, 0.0f);
        ASSERT_GT(size.height, 0.0f);
        const float side = std::min(size.width / 4, size.height / 2);
        for (uint32_t i = 0; i < ITEM_DYE_COLORS; ++i) {
            const FrameId swatch = FrameGetChild(colors, int32_t(i));
            ASSERT_NE(swatch, 0u) << i;
            FramePoint pos{};
            FrameSize swatchSize{};
            FrameGetRects(swatch, &pos, &swatchSize, nullptr, nullptr);
            EXPECT_FLOAT_EQ(swatchSize.width, side) << i;
            EXPECT_FLOAT_EQ(swatchSize.height, side) << i;
            EXPECT_FLOAT_EQ(pos.x, side * float(i % 4)) << i;
            EXPECT_FLOAT_EQ(pos.y, size.height - side * float(i / 4 + 1)) << i;
            EXPECT_GE(pos.y, 0.0f) << i;
            EXPECT_LE(pos.x + swatchSize.width, size.width + 0.01f) << i;
            ColorPickSwatchState state{};
            ASSERT_TRUE(ColorPickGetSwatch(colors, i, &state));
            EXPECT_TRUE(state.colored);
        }
        EXPECT_EQ(FrameGetChild(colors, int32_t(ITEM_DYE_COLORS)), 0u);
        // The head panel's check box stands above the grid, not under it.
        if (const FrameId show = FrameGetChild(Panel(slot), 0)) {
            FramePoint showAt{};
            FrameSize showSize{};
            FrameGetRects(show, &showAt, &showSize, nullptr, nullptr);
            EXPECT_LE(showAt.y + showSize.height, at.y + 0.01f);
        }
    }
    // The head's swatches are as large as every other panel's: its check
    // box takes a row of its own, not a share of the grid's height.
    FrameSize headSwatch{};
    FrameGetRects(FrameGetChild(Colors(0), 0), nullptr, &headSwatch, nullptr, nullptr);
    for (uint32_t slot = 1; slot < 5; ++slot) {
        FrameSize swatch{};
        FrameGetRects(FrameGetChild(Colors(slot), 0), nullptr, &swatch, nullptr, nullptr);
        EXPECT_FLOAT_EQ(headSwatch.width, swatch.width) << slot;
    }
    // Each panel shows its slot's colour chosen.
    for (uint32_t slot = 0; slot < 5; ++slot) {
        const uint32_t color = Context().GetSlotColor(slot);
        int32_t expected = -1;
        for (uint32_t i = 0; i < ITEM_DYE_COLORS; ++i)
            if (*ConstItemGetDyeColor(i) == color)
                expected = int32_t(i);
        EXPECT_EQ(Selected(slot), expected) << slot;
    }
}

TEST_F(CrItemColorTest, AChosenSwatchDyesItsSlotAndAnIndexPastTheDyesTakesNone) {
    ToBody();
    struct Case {
        uint32_t slot;
        uint32_t index;
    };
    const Case cases[] = {{1, 3}, {2, 0}, {4, 7}};
    for (const Case& c : cases) {
        Step(600);   // past the colour requests' wait
        Pick(c.slot, c.index);
        EXPECT_EQ(Context().GetSlotColor(c.slot), *ConstItemGetDyeColor(c.index)) << c.slot;
        Do([this] {
            // The server dyed the item: the request is answered.
            Context().OnItemAdded(0);
        });
    }
    const uint32_t before = Context().GetSlotColor(3);
    Pick(3, ITEM_DYE_COLORS);
    Pick(3, 1000);
    EXPECT_EQ(Context().GetSlotColor(3), before);
}

TEST_F(CrItemColorTest, AHeadColourShowsTheHeadAndTheCheckBoxTogglesIt) {
    ToBody();
    EXPECT_FALSE(Context().TestFlags(CHAR_CREATE_FLAG_SHOW_HEAD));
    Pick(0, 2);
    EXPECT_TRUE(Context().TestFlags(CHAR_CREATE_FLAG_SHOW_HEAD));
    const FrameId show = FrameGetChild(Panel(0), 0);
    ASSERT_NE(show, 0u);
    uint32_t checked = 0;
    Do([&] { FrameSendMsg(show, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked); });
    EXPECT_EQ(checked, 1u);
    Do([=] { FrameNotifyParent(show, CTL_BTN_NOTIFY_UNCHECKED, 0, nullptr); });
    EXPECT_FALSE(Context().TestFlags(CHAR_CREATE_FLAG_SHOW_HEAD));
    Do([=] { FrameNotifyParent(show, CTL_BTN_NOTIFY_CHECKED, 0, nullptr); });
    EXPECT_TRUE(Context().TestFlags(CHAR_CREATE_FLAG_SHOW_HEAD));
    // Only the head panel has the check box.
    for (uint32_t slot = 1; slot < 5; ++slot)
        EXPECT_EQ(FrameGetChild(Panel(slot), 0), 0u);
}

TEST_F(CrItemColorTest, ThePanelClickedIntoBrightensAndTheOthersDim) {
    ToBody();
    EXPECT_EQ(FrameGetOpacity(Panel(0)), 1.0f);   // the head panel starts bright
    for (uint32_t slot = 1; slot < 5; ++slot)
        EXPECT_NEAR(FrameGetOpacity(Panel(slot)), 0.1f, 1e-5f);
    Pick(3, 1);
    Settle(30);
    EXPECT_EQ(FrameGetOpacity(Panel(3)), 1.0f);
    EXPECT_NEAR(FrameGetOpacity(Panel(0)), 0.1f, 1e-5f);
}

TEST_F(CrItemColorTest, ASwatchUnderTheMouseOrChosenGrows) {
    ToBody();
    const FrameId colors = Colors(1);
    ColorPickSwatchState state{};
    // A swatch neither chosen nor pointed at rests at 0.85.
    uint32_t resting = ITEM_DYE_COLORS;
    for (uint32_t i = 0; i < ITEM_DYE_COLORS; ++i) {
        ASSERT_TRUE(ColorPickGetSwatch(colors, i, &state));
        if (!state.chosen)
            resting = i;
    }
    ASSERT_LT(resting, ITEM_DYE_COLORS);
    ASSERT_TRUE(ColorPickGetSwatch(colors, resting, &state));
    EXPECT_FLOAT_EQ(state.scale, 0.85f);
    Do([=] { FrameSendMsg(colors, COLOR_PICK_MSG_SELECT, UiMsgWord(resting), nullptr); });
    Step(75);   // one time constant: most of the way
    ASSERT_TRUE(ColorPickGetSwatch(colors, resting, &state));
    EXPECT_TRUE(state.chosen);
    EXPECT_GT(state.scale, 0.85f + 0.15f * 0.5f);
    Settle(30);
    ASSERT_TRUE(ColorPickGetSwatch(colors, resting, &state));
    EXPECT_NEAR(state.scale, 1.0f, 1e-3f);
}

uint32_t DetailOf(uint32_t item) { return item % 100; }

TEST_F(CrItemColorTest, AHeadItemWithDetailSixOrNineHidesTheHeadColours) {
    CharCreateSetItemDetail(DetailOf);
    struct Case {
        uint32_t item;
        bool shown;
    };
    const Case cases[] = {{106, false}, {209, false}, {105, true}, {0, true}};
    ToBody();
    for (const Case& c : cases) {
        s_equipped[4] = c.item;   // the head's equip slot
        Do([] { FrameBroadcastMsg(CHAR_CREATE_MSG_SLOT_ITEM, UiMsgWord(0), nullptr); });
        uint32_t item = 1;
        bool shown = false;
        ASSERT_TRUE(CharCreateItemColorPanelState(Panel(0), &item, &shown));
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(shown, c.shown) << c.item;
    }
    // The torso's colours never hide.
    s_equipped[2] = 106;
    Do([] { FrameBroadcastMsg(CHAR_CREATE_MSG_SLOT_ITEM, UiMsgWord(1), nullptr); });
    bool shown = false;
    ASSERT_TRUE(CharCreateItemColorPanelState(Panel(1), nullptr, &shown));
    EXPECT_TRUE(shown);
    CharCreateSetItemDetail(nullptr);
}

}  // namespace
}  // namespace crtest
