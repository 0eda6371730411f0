// The Customize page and its placement controls: the windows the view lists
// get handles and visibility boxes; moving, nudging and resizing store the
// placement at once; Reset and Revert; the faults of stored placements.
#include "ui/dialog/options/dlgcustomize_testing.h"
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "engine/text/text.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "ui/controls/uictlplace.h"

#include <array>

namespace {

using optionstest::OptionsTest;

// A stand-in for the game view: three heads-up windows it lets the player
// place, the second not listed for visibility, the third never made.
constexpr uint32_t VIEW_CODES[] = {11, 12, 13};
constexpr uint32_t VIEW_FLAGS[] = {0, UI_CUSTOMIZE_NOT_LISTED, 0};
constexpr uint32_t VIEW_PREFS[] = {3, 4, 7};
constexpr uint32_t FIRST_PLACEMENT = 135;

const optionstest::CustomizeView s_customizeView{3, VIEW_CODES, VIEW_FLAGS, VIEW_PREFS, FIRST_PLACEMENT};
using optionstest::HudWindowProc;

class UiOptCustomizeTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        optionstest::TestingView() = &s_customizeView;
        m_view = FrameCreate(0, 0, 6, optionstest::CustomizeViewProc, 0, u"GameView");
        FrameSetRect(m_view, {0, 0}, {1024, 768});
        m_window = FrameCreate(m_view, 0, 11, HudWindowProc, 0, u"Inventory");
        FrameSetTitle(m_window, TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"Inventory", 0));
        FrameSetRect(m_window, {100, 200}, {150, 120});
        m_unlisted = FrameCreate(m_view, 0, 12, HudWindowProc, 0, u"Compass");
        FrameSetRect(m_unlisted, {600, 500}, {100, 100});
        Step();
    }
    void TearDown() override {
        if (m_options && FrameIsValid(m_options))
            FrameDestroy(m_options);
        m_options = 0;
        Step();
        FrameDestroy(m_view);
        OptionsTest::TearDown();
    }
    FrameId OpenCustomize() {
        Open(0x2020);
        Step();
        return Page(UI_OPTIONS_PAGE_CUSTOMIZE);
    }
    FrameId Placement(uint32_t index) const { return FrameGetChild(m_view, int32_t(FIRST_PLACEMENT + index)); }
    static FrameRect Rect(FrameId frame) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    void Tap(uint32_t vk) {
        SysUserOsKey(vk, true);
        SysUserOsKey(vk, false);
        Step();
        Step();
    }
    void ExpectRect(FrameId frame, FrameRect expected, const char* what) {
        const FrameRect r = Rect(frame);
        EXPECT_FLOAT_EQ(r.left, expected.left) << what;
        EXPECT_FLOAT_EQ(r.bottom, expected.bottom) << what;
        EXPECT_FLOAT_EQ(r.right, expected.right) << what;
        EXPECT_FLOAT_EQ(r.top, expected.top) << what;
    }

    FrameId m_view = 0;
    FrameId m_window = 0;
    FrameId m_unlisted = 0;
};

TEST(UiCtlPlaceHitTest, GripsAndTheMoveArea) {
    const struct {
        float x, y;
        uint32_t code;
    } cases[] = {
        {0, 50, FRAME_NC_TOP_LEFT},     {100, 50, FRAME_NC_TOP_RIGHT},  {100, 0, FRAME_NC_BOTTOM_RIGHT},
        {0, 0, FRAME_NC_BOTTOM_LEFT},   {50, 50, FRAME_NC_TOP},         {100, 25, FRAME_NC_RIGHT},
        {50, 0, FRAME_NC_BOTTOM},       {0, 25, FRAME_NC_LEFT},         {50, 25, UI_PLACE_HIT_MOVE},
        {-3, 53, FRAME_NC_TOP_LEFT},    {-5, 25, 0},
        {97, 47, FRAME_NC_TOP_RIGHT},   {90, 40, UI_PLACE_HIT_MOVE},    {200, 200, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlPlaceHitTest(c.x, c.y, 100, 50), c.code) << c.x << ", " << c.y;
}

TEST(UiCtlPlaceAnchors, TheNearestEdgesOrTheCentre) {
    const FrameSize parent{1000, 800};
    const struct {
        FramePoint pos;
        FrameSize size;
        bool neverCentre;
        uint32_t anchors;
    } cases[] = {
        {{10, 10}, {100, 100}, false, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{880, 690}, {100, 100}, false, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP},
        {{450, 350}, {100, 100}, false, 0},
        {{450, 350}, {100, 100}, true, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM},
        {{440, 10}, {100, 100}, false, FRAME_ANCHOR_BOTTOM},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlPlaceAnchors(c.pos, c.size, parent, c.neverCentre), c.anchors)
            << c.pos.x << ", " << c.pos.y << (c.neverCentre ? " never centred" : "");
}

TEST_F(UiOptCustomizeTest, EveryListedWindowGetsHandlesAndTheVisibleOnesABox) {
    PrefSetWindowVisible(3, true);
    const FrameId page = OpenCustomize();
    ASSERT_NE(page, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(Placement(i), 0u) << i;
        EXPECT_TRUE(FrameHasClass(Placement(i), UiCtlPlaceProc));
        EXPECT_TRUE(FrameIsShown(Placement(i))) << "the Customize page is the one shown";
    }
    // The handles lie over the window they place.
    ExpectRect(Placement(0), Rect(m_window), "over the inventory");
    ExpectRect(Placement(1), Rect(m_unlisted), "over the compass");

    const FrameId list = UiOptCustomizeGetList(page);
    ASSERT_NE(list, 0u);
    EXPECT_NE(FrameGetChild(list, 3), 0u) << "the listed window's box";
    EXPECT_EQ(FrameGetChild(list, 4), 0u) << "the window not listed";
    EXPECT_EQ(FrameGetChild(list, 7), 0u) << "the window that does not exist";
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(list, 3)));

    // The box hides the window's preference, and follows it.
    Notify(FrameGetChild(list, 3), CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_FALSE(PrefIsWindowVisible(3));
    PrefSetWindowVisible(3, true);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(list, 3)));

    // Another page hides the handles; closing the dialog ends them.
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_GENERAL)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_GENERAL);
    EXPECT_FALSE(FrameIsShown(Placement(0)));
    Close();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Placement(i), 0u) << i;
}

// Cursor right three times: three UI pixels, stored after each step; the
// parent's edge stops a nudge.
TEST_F(UiOptCustomizeTest, ArrowKeysNudgeTheWindowAndStoreEachStep) {
    OpenCustomize();
    FrameSetFocus(Placement(0));
    Step();
    ASSERT_EQ(FrameGetFocus(), Placement(0));
    const float pixel = FrameGetPixelScale();
    for (int step = 1; step <= 3; ++step) {
        PrefChanges().clear();
        Tap(SYS_VK_RIGHT);
        EXPECT_FLOAT_EQ(Rect(m_window).left, 100 + step * pixel) << step;
        EXPECT_EQ(PrefChanges().size(), 1u) << step;
    }
    PrefWindow stored{};
    PrefGetWindow(3, &stored);
    FramePlacement placement{};
    PrefWindowToPlacement(&stored, &placement);
    EXPECT_FALSE(PrefIsWindowDefault(3));
    Tap(SYS_VK_UP);
    EXPECT_FLOAT_EQ(Rect(m_window).bottom, 200 + pixel);
    ExpectRect(Placement(0), Rect(m_window), "the handles follow");

    // At the left edge a further nudge leaves the window inside.
    FrameSetRect(m_window, {0, 0}, {150, 120});
    Step();
    Step();
    Tap(SYS_VK_LEFT);
    Tap(SYS_VK_DOWN);
    EXPECT_FLOAT_EQ(Rect(m_window).left, 0);
    EXPECT_FLOAT_EQ(Rect(m_window).bottom, 0);
}

TEST_F(UiOptCustomizeTest, DraggingTheHandlesMovesAndResizesTheWindowInsideItsParent) {
    OpenCustomize();
    const FrameId handles = Placement(0);
    // The move area.
    Drag(handles, 75, 60, 40, 30);
    ExpectRect(m_window, {140, 230, 290, 350}, "moved");
    ExpectRect(handles, Rect(m_window), "the handles follow");
    PrefWindow stored{};
    PrefGetWindow(3, &stored);
    FramePlacement expected{};
    FrameGetPlacement(m_window, &expected);
    PrefWindow fromPlacement{};
    PrefWindowFromPlacement(3, &expected, &fromPlacement);
    EXPECT_TRUE(PrefWindowEqual(stored, fromPlacement)) << "stored at once";

    // The right grip widens it; the bottom-left grip keeps the top right.
    Drag(handles, 150, 60, 50, 0);
    ExpectRect(m_window, {140, 230, 340, 350}, "wider");
    Drag(handles, 0, 0, -20, -30);
    ExpectRect(m_window, {120, 200, 340, 350}, "grown down and left");

    // Dragged far past the left edge it stays inside.
    Drag(handles, 110, 75, -600, 0);
    EXPECT_GE(Rect(m_window).left, 0);
}

TEST_F(UiOptCustomizeTest, ResetAndRevertAndTheButtonsThatOfferThem) {
    const FrameId page = OpenCustomize();
    const FrameId reset = FrameGetChild(page, UI_OPT_CUSTOMIZE_RESET);
    const FrameId revert = FrameGetChild(page, UI_OPT_CUSTOMIZE_REVERT);
    EXPECT_FALSE(FrameIsEnabled(reset)) << "every window at its default";
    EXPECT_FALSE(FrameIsEnabled(revert));
    PrefWindow opened{};
    PrefGetWindow(3, &opened);

    FrameSetFocus(Placement(0));
    Step();
    Tap(SYS_VK_RIGHT);
    EXPECT_TRUE(FrameIsEnabled(reset));
    EXPECT_TRUE(FrameIsEnabled(revert));
    // Back within half a unit: nothing to revert.
    PrefWindow back{};
    PrefGetWindow(3, &back);
    back.m1 = opened.m1 + 0.3f;
    back.m3 = opened.m3 + 0.3f;
    back.flags = opened.flags;
    back.m2 = opened.m2;
    back.m4 = opened.m4;
    PrefSetWindow(3, &back);
    EXPECT_FALSE(FrameIsEnabled(revert));

    Tap(SYS_VK_RIGHT);
    Notify(reset, CTL_BTN_NOTIFY_CLICKED);
    EXPECT_TRUE(PrefIsWindowDefault(3));
    EXPECT_FALSE(FrameIsEnabled(reset)) << "disabled at once";
    // Revert restores the placements read at the opening, also after Reset.
    Tap(SYS_VK_UP);
    Notify(revert, CTL_BTN_NOTIFY_CLICKED);
    PrefWindow now{};
    PrefGetWindow(3, &now);
    EXPECT_TRUE(PrefWindowEqual(now, opened));
    EXPECT_FALSE(FrameIsEnabled(revert));
}

// A double click on the move area puts the window back where it was when
// the page opened, and does not change whether it shows.
TEST_F(UiOptCustomizeTest, DoubleClickRestoresTheOpeningPlacementButNotTheVisibility) {
    PrefSetWindowVisible(3, true);
    OpenCustomize();
    PrefWindow opened{};
    PrefGetWindow(3, &opened);
    FrameSetFocus(Placement(0));
    Step();
    Tap(SYS_VK_RIGHT);
    PrefSetWindowVisible(3, false);
    MouseAt(Placement(0), 75, 60);
    DoubleClick();
    PrefWindow now{};
    PrefGetWindow(3, &now);
    EXPECT_FALSE(PrefIsWindowVisible(3));
    now.flags |= PREF_WINDOW_VISIBLE;
    EXPECT_TRUE(PrefWindowEqual(now, opened)) << now.flags << " " << now.m1 << " " << now.m2 << " " << now.m3 << " "
                                              << now.m4 << " / " << opened.flags << " " << opened.m1 << " "
                                              << opened.m2 << " " << opened.m3 << " " << opened.m4;
}

// The handles of a window that is not there, or goes away while they wait
// for it, stop waiting: nothing polls a frame that is gone.
TEST_F(UiOptCustomizeTest, HandlesOfAMissingOrDestroyedWindowStopWaiting) {
    OpenCustomize();
    // Made again with no size: the handles wait for it.
    FrameDestroy(m_window);
    m_window = FrameCreate(m_view, 0, 11, HudWindowProc, 0, u"Inventory");
    PrefWindow moved{1, 10, 10, 200, 200};
    PrefSetWindow(3, &moved);
    FrameDestroy(m_window);
    m_window = 0;
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_TRUE(FrameIsValid(Placement(0)));
    EXPECT_TRUE(FrameIsValid(Placement(2))) << "the handles of the window never made";
    // Once the window is back and placed, the handles take its place again.
    m_window = FrameCreate(m_view, 0, 11, HudWindowProc, 0, u"Inventory");
    FrameSetRect(m_window, {300, 300}, {100, 100});
    Step();
    const PrefWindow movedAgain{1, 20, 20, 200, 200};
    PrefSetWindow(3, &movedAgain);
    Step();
    Step();
    ExpectRect(Placement(0), Rect(m_window), "synced again");
}

// A stored placement off the screen or of no size: the handles show where
// the window really is, and moving it brings it inside.
TEST_F(UiOptCustomizeTest, AnOffScreenWindowIsHandledWhereItReallyIs) {
    FrameSetRect(m_window, {1500, -400}, {150, 120});
    Step();
    OpenCustomize();
    ExpectRect(Placement(0), Rect(m_window), "where the window is");
    FrameSetFocus(Placement(0));
    Step();
    Tap(SYS_VK_RIGHT);
    const FrameRect r = Rect(m_window);
    EXPECT_LE(r.right, 1024.5f);
    EXPECT_GE(r.bottom, 0);
}

}  // namespace
