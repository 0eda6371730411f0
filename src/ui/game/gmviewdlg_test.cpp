/*
 * Tests how the game view opens, closes, places, remembers and restores its floating dialogs, and
 * how it answers what they tell it. The fixture resets parameters and preferences, starts the
 * camera and a test world, and installs queries for the place and the start-menu items; the tests
 * built on it then make a view and drive it. Window preferences carry the state between steps: a
 * test writes one and opens a dialog, or acts on a dialog and reads the preference back. What the
 * view takes in at its creation, such as window procs, flags and remembered dialogs, must be set
 * before MakeView.
 */
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame.h"
#include "engine/text/text_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_testing.h"
#include "ui/game/gmview.h"
#include "ui/game/gmview_internal.h"
#include "ui/game/gmviewdlg.h"
#include "ui/game/uigame_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The view's place query for these tests: a game map, every other field at its default. It is no
// outpost, so the notification test can expect PvP item creation to stay closed.
GmViewPlace DialogTestPlace() {
    GmViewPlace place{};
    place.gameMap = true;
    return place;
}

// Shared with ItemEnabled at file level because the start-menu query is a plain function pointer
// and carries no context. SetUp empties it, so a test begins with no item available.
std::set<uint32_t> s_enabledItems;
bool ItemEnabled(uint32_t item) { return s_enabledItems.count(item) != 0; }

// Hands every message to the base proc. Registered under a window's proc name, it makes that
// window count as built for the restore test.
int32_t DialogWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

class GmViewDialogTest : public uigametest::UiGameTest {
protected:
    // Preferences are reset before PrefLoad, so nothing a former test stored is seen. The camera
    // is started before the test world is made, and TearDown undoes the two in the opposite order.
    void SetUp() override {
        UiGameTest::SetUp();
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        // The dialogs' titles are texts of the string files.
        m_strings = std::make_unique<CTextSourceFake>();
        GmCamStartup();
        m_world = std::make_unique<gmcamtest::CTestWorld>();
        GmViewSetPlaceQuery(DialogTestPlace);
        s_enabledItems.clear();
        GmViewSetStartMenuQuery(ItemEnabled);
    }
    void TearDown() override {
        // The view goes first, while the queries, camera, world and strings it was made with still
        // exist. A test that destroyed its own view must have set m_view to 0, or it would be
        // destroyed twice.
        if (m_view)
            FrameDestroy(m_view);
        GmViewSetStartMenuQuery(nullptr);
        GmViewSetPlaceQuery(nullptr);
        GmViewClearProcs();
        m_world.reset();
        GmCamShutdown();
        m_strings.reset();
        UiGameTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }
    // Makes the view as a top-level frame and runs one step before the test looks at it. The id is
    // kept in m_view, which Dialog and TearDown depend on.
    FrameId MakeView() {
        m_view = FrameCreate(0, 128, 6, GmViewProc, 0, u"GameView");
        Step();
        return m_view;
    }
    // Looks a dialog up by its child code, which is index + 18: the trade dialog, index 53, is
    // child 71. Gives 0 when the dialog is closed, so it serves directly as a truth value.
    FrameId Dialog(uint32_t dialog) const { return FrameGetChild(m_view, int32_t(dialog) + 18); }
    // Writes raw flags and margins into a window preference, without the conversion from a
    // placement that PrefWindowFromPlacement does.
    void StoreWindow(uint32_t pref, uint32_t flags, float m1, float m2, float m3, float m4) {
        const PrefWindow window{flags, m1, m2, m3, m4};
        PrefSetWindow(pref, &window);
    }

    std::unique_ptr<gmcamtest::CTestWorld> m_world;
    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_view = 0;
};

// Each row goes through a full round: open, show again, close. The visible state of the preference
// must follow both changes, since restoring at the next view's creation relies on it.
TEST_F(GmViewDialogTest, ToggleOpensAndClosesTheDialogUnderItsCodeAndRemembersWhereTheRowSays) {
    MakeView();
    const struct {
        uint32_t dialog;
        uint32_t pref;   // 0: the row keeps no open state
    } rows[] = {
        {GM_DLG_ATTRIBUTES, 54},
        {GM_DLG_INVENTORY, 62},
        {GM_DLG_PARTY_MINIONS, 93},
        {GM_DLG_TRADE, 0},
        {GM_DLG_VOTE, 0},
        {GM_DLG_VENDOR_NPC_INTERACT, 0},
    };
    for (const auto& row : rows) {
        const FrameId frame = GmViewToggleFloatingDialog(m_view, row.dialog, 0);
        ASSERT_TRUE(frame) << row.dialog;
        EXPECT_EQ(Dialog(row.dialog), frame) << row.dialog;
        EXPECT_TRUE(FrameHasClass(frame, UiCtlDlgProc)) << row.dialog;
        if (row.pref) {
            EXPECT_TRUE(PrefIsWindowVisible(row.pref)) << row.dialog;
        }
        // Showing it again without a parameter keeps the same frame.
        EXPECT_EQ(GmViewShowFloatingDialog(m_view, row.dialog, true, 0), frame);
        // The second toggle finds the dialog open and closes it, and a closed dialog is reported
        // as 0.
        EXPECT_EQ(GmViewToggleFloatingDialog(m_view, row.dialog, 0), 0u);
        EXPECT_FALSE(Dialog(row.dialog)) << row.dialog;
        if (row.pref) {
            EXPECT_FALSE(PrefIsWindowVisible(row.pref)) << row.dialog;
        }
    }
    // Closing what is not open does nothing.
    EXPECT_EQ(GmViewShowFloatingDialog(m_view, GM_DLG_QUEST, false, 0), 0u);
}

// The parameter 77 forces a new frame although the dialog is open, while showing with 0 would have
// kept the first. The child code must then lead to the second frame, so an id held from before is
// stale.
TEST_F(GmViewDialogTest, AParameterMakesAnOpenDialogAnew) {
    MakeView();
    const FrameId first = GmViewShowFloatingDialog(m_view, GM_DLG_NPC_INTERACT, true, 0);
    const FrameId second = GmViewShowFloatingDialog(m_view, GM_DLG_NPC_INTERACT, true, 77);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(Dialog(GM_DLG_NPC_INTERACT), second);
}

// Friends has index 13, so its code is 31. The hide reason is set on the code while no frame
// exists, and the view must remember it and apply it to the frame made later. Opening still
// succeeds and returns the hidden frame.
TEST_F(GmViewDialogTest, ADialogOpenedWhileItsCodeIsHiddenShowsWhenTheReasonClears) {
    MakeView();
    const int32_t code = int32_t(GM_DLG_FRIENDS) + 18;
    GmViewSetControlShown(m_view, code, false, GM_VIEW_SHOW_CINEMATIC);
    const FrameId frame = GmViewShowFloatingDialog(m_view, GM_DLG_FRIENDS, true, 0);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(FrameIsShown(frame));
    GmViewSetControlShown(m_view, code, true, GM_VIEW_SHOW_CINEMATIC);
    EXPECT_TRUE(FrameIsShown(frame));
}

TEST_F(GmViewDialogTest, TheStoredPlacementIsAppliedAndSizesZeroedUnlessTheClassKeepsThem) {
    MakeView();
    // Left and bottom anchors (bits 1 and 2): margins are the edges.
    StoreWindow(54, 0, 0, 0, 0, 0);
    // With these anchors the four numbers are plain edges: a width of 400 - 100 = 300 and a height
    // of 500 - 120 = 380. The same placement is stored for attributes (54) and the inventory (62),
    // so a different result can come only from the dialogs themselves.
    FramePlacement placement{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 100, 120, 400, 500};
    PrefWindow window{};
    PrefWindowFromPlacement(54, &placement, &window);
    PrefSetWindow(54, &window);
    PrefWindowFromPlacement(62, &placement, &window);
    PrefSetWindow(62, &window);
    // Attributes (class flags 0x59) keeps both sizes; the inventory (0x41)
    // takes its own.
    FramePlacement got{};
    FrameGetPlacement(GmViewShowFloatingDialog(m_view, GM_DLG_ATTRIBUTES, true, 0), &got);
    EXPECT_EQ(got.anchors, placement.anchors);
    EXPECT_FLOAT_EQ(got.left, 100);
    EXPECT_FLOAT_EQ(got.bottom, 120);
    EXPECT_FLOAT_EQ(got.right, 400);
    EXPECT_FLOAT_EQ(got.top, 500);
    FrameGetPlacement(GmViewShowFloatingDialog(m_view, GM_DLG_INVENTORY, true, 0), &got);
    // The corner survives but the stored size does not: right falls back to left and top to
    // bottom, which gives 0 by 0 instead of 300 by 380.
    EXPECT_FLOAT_EQ(got.left, 100);
    EXPECT_FLOAT_EQ(got.right - got.left, 0);
    EXPECT_FLOAT_EQ(got.top - got.bottom, 0);
}

// Every bad placement must end with a positive size and lie wholly inside the view's client area.
// The third has its edges reversed, 200 - 300 = -100 wide and 100 - 300 = -200 high, so it tests
// the size as well as the position.
TEST_F(GmViewDialogTest, AStoredPlacementOffTheScreenOrWithoutSizeIsMovedBackOnIt) {
    MakeView();
    float width = 0, height = 0;
    FrameRect client{};
    FrameGetClientRect(&client, m_view);
    width = client.right - client.left;
    height = client.top - client.bottom;
    ASSERT_GT(width, 0);
    const FramePlacement bad[] = {
        {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 50000, 120, 50300, 500},   // far right
        {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, -900, -800, -600, -400},   // below and left
        {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 300, 300, 200, 100},       // no size
        {FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, -500, -500, -800, -900},     // beyond the top right
    };
    for (const FramePlacement& placement : bad) {
        PrefWindow window{};
        PrefWindowFromPlacement(54, &placement, &window);
        PrefSetWindow(54, &window);
        const FrameId frame = GmViewShowFloatingDialog(m_view, GM_DLG_ATTRIBUTES, true, 0);
        // The rectangles are read only after a step, when the frame has been laid out.
        Step();
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frame, &pos, &size, nullptr, nullptr);
        EXPECT_GE(pos.x, 0) << placement.left;
        EXPECT_GE(pos.y, 0) << placement.left;
        EXPECT_GT(size.width, 0) << placement.left;
        EXPECT_GT(size.height, 0) << placement.left;
        // The half unit allows for rounding in the layout; the far edge may otherwise not pass the
        // client area.
        EXPECT_LE(pos.x + size.width, width + 0.5f) << placement.left;
        EXPECT_LE(pos.y + size.height, height + 0.5f) << placement.left;
        // Closing is needed for the next round: showing an open dialog without a parameter keeps
        // its frame, and the next stored placement would never be applied.
        GmViewShowFloatingDialog(m_view, GM_DLG_ATTRIBUTES, false, 0);
    }
}

// A dialog that keeps its stored size but never had one stored (an empty
// preference) sizes itself by its content (and so by its title) rather
// than taking a small stand-in width.
TEST_F(GmViewDialogTest, AKeptSizeNeverStoredIsTheContentsSize) {
    MakeView();
    // Nothing in this test writes the dialog's preference, so it is still as the reset in SetUp
    // left it.
    const FrameId frame = GmViewShowFloatingDialog(m_view, GM_DLG_OBSERVE_SELECT, true, 0);
    ASSERT_TRUE(frame);
    Step();
    Step();
    FrameSize size{}, desired{};
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    FrameGetDesiredSize(&desired, frame);
    EXPECT_GT(size.width, 0);
    EXPECT_NEAR(size.width, desired.width, 0.5f);
}

// Five dialogs are remembered as open and two come back. Each of the other three fails on one
// condition alone: the commander is never restored here, friends has a window but no available
// item, and quest has its item but no registered window.
TEST_F(GmViewDialogTest, RestoreOpensTheRememberedDialogsWhoseItemIsAvailableAndWhoseWindowExists) {
    for (const char* proc : {"AttribFrameProc", "PtMinionRosterProc", "GmAgentCommanderProc", "GmFriendsListProc"})
        GmViewRegisterProc(proc, DialogWindowProc);
    // Set before MakeView, because the view restores its dialogs while it is being created.
    for (uint32_t pref : {54u, 93u, 51u, 58u, 79u})   // attributes, minions, commander 0, friends, quest
        PrefSetWindowVisible(pref, true);
    s_enabledItems = {1, 15};   // attributes and quest, not friends
    MakeView();
    EXPECT_TRUE(Dialog(GM_DLG_ATTRIBUTES));
    EXPECT_TRUE(Dialog(GM_DLG_PARTY_MINIONS)) << "restored without a menu item";
    EXPECT_FALSE(Dialog(GM_DLG_AGENT_COMMANDER0)) << "remembered, never restored here";
    EXPECT_FALSE(Dialog(GM_DLG_FRIENDS)) << "its menu item is not available";
    EXPECT_FALSE(Dialog(GM_DLG_QUEST)) << "its window is not built yet";
}

TEST_F(GmViewDialogTest, CloseAllLeavesTheTradeDialogOpen) {
    MakeView();
    for (uint32_t dialog : {GM_DLG_TRADE, GM_DLG_INVENTORY, GM_DLG_QUEST, GM_DLG_VOTE})
        GmViewShowFloatingDialog(m_view, dialog, true, 0);
    // Closing is a request to each dialog, so the result is looked at only after a step.
    GmViewCloseAllDialogs(m_view);
    Step();
    EXPECT_TRUE(Dialog(GM_DLG_TRADE));
    for (uint32_t dialog : {GM_DLG_INVENTORY, GM_DLG_QUEST, GM_DLG_VOTE})
        EXPECT_FALSE(Dialog(dialog)) << dialog;
}

// The NPC call closes two dialogs and leaves the plain vendor window open, which is then closed
// through its own frame. The first two are checked with no step between, so GmViewCloseNpcDialogs
// must have finished with them when it returns.
TEST_F(GmViewDialogTest, NpcDialogsCloseTogetherAndACloseNotificationClosesItsDialog) {
    MakeView();
    GmViewShowFloatingDialog(m_view, GM_DLG_NPC_INTERACT, true, 0);
    GmViewShowFloatingDialog(m_view, GM_DLG_VENDOR_NPC_INTERACT, true, 0);
    GmViewShowFloatingDialog(m_view, GM_DLG_VENDOR, true, 0);
    GmViewCloseNpcDialogs(m_view);
    EXPECT_FALSE(Dialog(GM_DLG_NPC_INTERACT));
    EXPECT_FALSE(Dialog(GM_DLG_VENDOR_NPC_INTERACT));
    ASSERT_TRUE(Dialog(GM_DLG_VENDOR));
    FrameClose(Dialog(GM_DLG_VENDOR));
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_VENDOR));
}

// Moving the frame alone is not what stores it: the broadcast names the moved frame, and the view
// writes that frame's placement to its preference. The broadcast is handled before it returns, so
// the preference is read without a step.
TEST_F(GmViewDialogTest, AMovedDialogStoresItsPlacementInItsWindowPreference) {
    MakeView();
    const struct {
        uint32_t dialog;
        uint32_t pref;
    } rows[] = {{GM_DLG_ATTRIBUTES, 54}, {GM_DLG_VENDOR, 92}, {GM_DLG_TEMPLATES_LOAD_SKILL, 85}};
    for (const auto& row : rows) {
        const FrameId frame = GmViewShowFloatingDialog(m_view, row.dialog, true, 0);
        const FramePlacement moved{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 210, 220, 510, 620};
        FrameSetPlacement(frame, &moved);
        UiMsgDialogMoved record{frame};
        FrameBroadcastMsg(UI_MSG_DIALOG_MOVED, &record, nullptr);
        PrefWindow window{};
        PrefGetWindow(row.pref, &window);
        FramePlacement stored{};
        PrefWindowToPlacement(&window, &stored);
        EXPECT_EQ(stored.anchors, moved.anchors) << row.dialog;
        EXPECT_FLOAT_EQ(stored.left, 210) << row.dialog;
        EXPECT_FLOAT_EQ(stored.top, 620) << row.dialog;
    }
    // A dialog without a window preference stores nothing.
    const FrameId vote = GmViewShowFloatingDialog(m_view, GM_DLG_VOTE, true, 0);
    // False tells the caller that the frame has no window preference, as the zero in the vote row
    // of the first test also says.
    EXPECT_FALSE(GmViewSaveDialogPlacement(m_view, vote));
}

// Needs no fixture, as the mapping depends on no view. The kinds run in step with the dialog
// constants: kind 0 is 46, kind 3 is 49 and kind 6 is 52.
TEST(GmViewDialogTable, TemplateKindsNameTheirDialogs) {
    const uint32_t expected[] = {GM_DLG_TEMPLATES_CODE_EQUIP, GM_DLG_TEMPLATES_CODE_SKILL, GM_DLG_TEMPLATES_LOAD_EQUIP,
                                 GM_DLG_TEMPLATES_LOAD_SKILL, GM_DLG_TEMPLATES_MANAGE,     GM_DLG_TEMPLATES_SAVE_EQUIP,
                                 GM_DLG_TEMPLATES_SAVE_SKILL};
    for (uint32_t kind = 0; kind < GM_DLG_TEMPLATE_KINDS; ++kind)
        EXPECT_EQ(GmViewTemplateDialog(kind), expected[kind]);
}

}  // namespace

namespace {

int32_t s_compassMsgs = 0;
uintptr_t s_compassWord = 0;
// Counts the messages with id 71 and keeps the value of the msg pointer itself without reading
// through it, because the map's word travels in place of a pointer. Everything still goes on to
// the base proc, so the compass frame behaves normally.
int32_t CompassRecorderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == 71) {
        ++s_compassMsgs;
        s_compassWord = reinterpret_cast<uintptr_t>(msg);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Notification numbers are only unique per dialog: 6 means one thing from the map and another from
// the trade window, and 7 differs between the inventory and trade. The sending frame therefore
// decides the meaning, and each call here must come from the right one.
TEST_F(GmViewDialogTest, TheInventoryMapAndTradeNotificationsReachTheirWindows) {
    s_compassMsgs = 0;
    GmViewRegisterProc("CompassProc", CompassRecorderProc);
    MakeView();
    const FrameId inventory = GmViewShowFloatingDialog(m_view, GM_DLG_INVENTORY, true, 0);
    // The aggregate view: open, asked about, then closed for good.
    GmViewShowFloatingDialog(m_view, GM_DLG_INV_AGGREGATE, true, 0);
    uint32_t open = 0;
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_AGGREGATE_OPEN, 0, &open);
    EXPECT_EQ(open, 1u);
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_AGGREGATE_OFF, 0, nullptr);
    EXPECT_FALSE(Dialog(GM_DLG_INV_AGGREGATE));
    // Closing for good also clears the remembered open state, so the aggregate view would not come
    // back by itself.
    EXPECT_FALSE(PrefIsWindowVisible(64));
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_AGGREGATE_OPEN, 0, &open);
    // The word still holds 1 from the first question, so a 0 shows that the view writes the answer
    // for a closed dialog too.
    EXPECT_EQ(open, 0u);
    // Equipment sets toggle; PvP items only for a flagged player in an
    // outpost (this one is neither).
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_EQUIP_SETS, 0, nullptr);
    EXPECT_TRUE(Dialog(GM_DLG_INV_EQUIP_SET));
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_EQUIP_SETS, 0, nullptr);
    EXPECT_FALSE(Dialog(GM_DLG_INV_EQUIP_SET));
    FrameNotifyParent(inventory, GM_DLG_NOTIFY_INV_PVP_ITEMS, 0, nullptr);
    EXPECT_FALSE(Dialog(GM_DLG_PVP_ITEM_CREATE));
    // The map window's word goes to the compass.
    const FrameId map = GmViewShowFloatingDialog(m_view, GM_DLG_MAP_WINDOW, true, 0);
    FrameNotifyParent(map, GM_DLG_NOTIFY_MAP_COMPASS, 1234, nullptr);
    EXPECT_EQ(s_compassMsgs, 1);
    EXPECT_EQ(s_compassWord, 1234u);
    // Trade: a press is remembered; opening puts the inventory beside it and
    // hides the trade button.
    GmViewShowFloatingDialog(m_view, GM_DLG_INVENTORY, false, 0);
    const FrameId trade = GmViewShowFloatingDialog(m_view, GM_DLG_TRADE, true, 0);
    // The state outlives a single view, so the time is zeroed first; a nonzero value can then only
    // come from the press.
    GmViewGetState().lastTradePressMs = 0;
    FrameNotifyParent(trade, GM_DLG_NOTIFY_TRADE_PRESSED, 0, nullptr);
    EXPECT_NE(GmViewGetState().lastTradePressMs, 0u);
    // The button is shown for the player reason first, so that its being hidden afterwards is due
    // to the notification.
    GmViewSetControlShown(m_view, GM_VIEW_CONTROL_TRADE_BUTTON, true, GM_VIEW_SHOW_PLAYER);
    FrameNotifyParent(trade, GM_DLG_NOTIFY_TRADE_OPENED, 0, nullptr);
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, GM_VIEW_CONTROL_TRADE_BUTTON)));
}

// Preferences 21 and 23 work inverted, with 0 setting the flag, while 89 and 90 set theirs with 1.
// Each case needs a view of its own, since the preference is written before the view is made.
TEST_F(GmViewDialogTest, ClickAndNamePlatePreferencesSetTheViewsFlags) {
    const struct {
        uint32_t pref;
        uint32_t value;
        uint32_t flag;
        bool set;
    } cases[] = {{21, 0, 0x80, true}, {21, 1, 0x80, false}, {23, 0, 0x400, true}, {23, 1, 0x400, false},
                 {89, 1, 0x4000, true}, {89, 0, 0x4000, false}, {90, 1, 0x8000, true}, {90, 0, 0x8000, false}};
    for (const auto& c : cases) {
        PrefSetFlag(c.pref, c.value);
        MakeView();
        EXPECT_EQ((GmViewGetFlags() & c.flag) != 0, c.set) << c.pref << " " << c.value;
        FrameDestroy(m_view);
        // Cleared so that TearDown does not destroy the same frame again after the last case.
        m_view = 0;
        Step();
    }
}

// The layout forms scripts/run serves place every floating dialog on the
// screen as it opens at its first use (its window preference at its
// default).
TEST_F(GmViewDialogTest, TheLayoutFormPutsEveryFloatingDialogOnTheScreen) {
    std::ifstream file(ZV_FORMS_FILE);
    std::stringstream text;
    text << file.rdbuf();
    // A missing or unreadable file gives an empty text, and the test stops here with the path
    // instead of failing on each dialog.
    ASSERT_FALSE(text.str().empty()) << ZV_FORMS_FILE;
    StrFileFakeInstall();
    StrFileFakeSet(u"forms.ini", text.str());
    // The forms must be loaded before the view is made, so that the view and its dialogs find
    // them.
    FrameLoadFormFile(u"forms.ini");
    MakeView();
    FrameRect screen{};
    FrameGetClientRect(&screen, m_view);
    const float width = screen.right - screen.left, height = screen.top - screen.bottom;
    for (uint32_t dialog = 0; dialog < GM_DLG_COUNT; ++dialog) {
        const FrameId frame = GmViewShowFloatingDialog(m_view, dialog, true, 0);
        ASSERT_NE(frame, 0u) << dialog;
        Step();
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frame, &pos, &size, nullptr, nullptr);
        std::string name = std::to_string(dialog) + " ";
        // Narrows the dialog's name character by character, only to make the failure messages
        // readable.
        for (const char16_t* c = GmViewDialogName(FrameGetCode(frame)); c && *c; ++c)
            name += char(*c);
        EXPECT_GE(pos.x, 0) << name;
        EXPECT_GE(pos.y, 0) << name;
        EXPECT_LE(pos.x + size.width, width + 0.5f) << name;
        EXPECT_LE(pos.y + size.height, height + 0.5f) << name;
        // A dialog the forms leave out stands at the screen's lower left
        // corner, where one that sizes itself grows off the screen.
        EXPECT_FALSE(pos.x == 0 && pos.y == 0) << name << " has no place of its own";
        // One dialog is open at a time, so none can influence where the next is placed.
        GmViewShowFloatingDialog(m_view, dialog, false, 0);
    }
    FrameFormsClear();
    StrFileFakeUninstall();
}

}  // namespace
