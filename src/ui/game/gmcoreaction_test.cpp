/*
 * These tests place one agent of each target class in a scripted world and compare the listed
 * codes, the default action and the requests sent. The fixture installs queries that read two
 * flags, so a test can arm the player or allow interaction at will. The last tests build the real
 * menu frame, set its target by message and feed it choices as notifications from its drop menu.
 * Requests pile up in a shared log, which is cleared wherever a test needs to look at one step
 * alone.
 */
#include "ui/game/gmcoreaction.h"

#include "ui/controls/uictldropmenu.h"
#include "ui/game/gmviewinput_fixture.h"
#include "ui/uimsg.h"

#include <string>

namespace {

using namespace gminputtest;

constexpr uint32_t GADGET = 20;
constexpr uint32_t ITEM = 21;
constexpr uint32_t NPC = 22;
constexpr uint32_t FOE = 23;
constexpr uint32_t ALLY = 24;
constexpr uint32_t OTHER_PLAYER = 25;
constexpr uint32_t DEAD_FOE = 26;
constexpr uint32_t CORPSE_PLAYER = 27;
constexpr uint32_t THING = 28;     // a view of no kind of its own
constexpr uint32_t STRANGER = 29;  // allegiance 0

// The query struct holds plain function pointers, so its lambdas cannot capture, and the answers
// have to live in statics. SetUp resets both for each test.
bool s_actionArmed = false;
bool s_actionInteraction = false;
const GmCoreActionQueries s_actionQueries{[] { return s_actionArmed; }, [](uint32_t) { return s_actionInteraction; }};

class GmCoreActionTest : public GmInputTest {
protected:
    void SetUp() override {
        GmInputTest::SetUp();
        s_actionArmed = true;
        s_actionInteraction = false;
        GmCoreActionSetQueries(&s_actionQueries);
        AddAgent(GADGET, GM_VIEW_TYPE_GADGET);
        AddAgent(ITEM, GM_VIEW_TYPE_ITEM);
        // After the type come the allegiance, the flags and the player id, so OTHER_PLAYER has
        // allegiance 1, no flags and player id 7.
        AddAgent(NPC, AV_TYPE_CHARACTER, 6);
        AddAgent(FOE, AV_TYPE_CHARACTER, 3);
        AddAgent(ALLY, AV_TYPE_CHARACTER, 1);
        AddAgent(OTHER_PLAYER, AV_TYPE_CHARACTER, 1, 0, 7);
        AddAgent(DEAD_FOE, AV_TYPE_CHARACTER, 3, 0x10);
        AddAgent(CORPSE_PLAYER, AV_TYPE_CHARACTER, 1, 0x10, 8);
        AddAgent(THING, 0x40);
        AddAgent(STRANGER, AV_TYPE_CHARACTER, 0);
        // Drops whatever the set-up itself sent, so that the tests see their own requests alone.
        Requests().clear();
    }
    void TearDown() override {
        // The queries are global to the program, so the defaults are put back before the next
        // test.
        GmCoreActionSetQueries(nullptr);
        GmInputTest::TearDown();
    }
    static std::vector<uint32_t> List(uint32_t target) {
        uint32_t codes[GM_CORE_ACTIONS];
        const uint32_t count = GmCoreActionBuildList(target, codes);
        // The braces build the vector from a pointer range, copying just the count of codes
        // written and leaving out the rest of the buffer.
        return {codes, codes + count};
    }
};

TEST_F(GmCoreActionTest, EachTargetClassOffersItsActionsDefaultFirstAndTheCallLast) {
    struct Case {
        const char* name;
        uint32_t target;
        uint32_t mapKind;
        bool armed;
        bool interaction;
        // The list holds core action codes and defaultAction the plain world action: the gadget's
        // 29 is 24 + 5 and matches its default of 5. A default of 6 means none.
        std::vector<uint32_t> list;
        uint32_t defaultAction;
    };
    const Case cases[] = {
        {"gadget", GADGET, MISSION_MAP_GAME, true, false, {29, 25, 3}, 5},
        {"item", ITEM, MISSION_MAP_GAME, true, false, {27, 25, 3}, 3},
        {"friendly npc", NPC, MISSION_MAP_GAME, true, false, {26, 25, 3}, 2},
        {"foe, armed", FOE, MISSION_MAP_GAME, true, false, {24, 25, 3}, 0},
        {"foe, a bundle in the hands", FOE, MISSION_MAP_GAME, false, false, {25, 3}, 1},
        {"player in an outpost with interaction", OTHER_PLAYER, MISSION_MAP_OUTPOST, true, true, {26, 25, 28, 3}, 2},
        {"player on a game map", OTHER_PLAYER, MISSION_MAP_GAME, true, true, {25, 28, 3}, 1},
        {"ally in an outpost without interaction", ALLY, MISSION_MAP_OUTPOST, true, false, {25, 3}, 1},
        {"dead foe", DEAD_FOE, MISSION_MAP_GAME, true, false, {25, 3}, 1},
        {"dead player", CORPSE_PLAYER, MISSION_MAP_GAME, true, false, {25, 28, 3}, 1},
        {"other non-character", THING, MISSION_MAP_GAME, true, false, {25, 3}, 6},
        {"allegiance outside 1..6", STRANGER, MISSION_MAP_GAME, true, false, {25, 3}, 6},
        {"the controlled agent", ME, MISSION_MAP_GAME, true, false, {3}, 6},
    };
    for (const Case& c : cases) {
        // Map and both answers are set anew for each row, as they would otherwise carry over from
        // the row before.
        Place(c.mapKind);
        s_actionArmed = c.armed;
        s_actionInteraction = c.interaction;
        EXPECT_EQ(List(c.target), c.list) << c.name;
        // GmCoreActionOf does not look at who is controlled, so the rule that leaves ME with just
        // the call belongs to the list.
        if (c.target != ME) {
            EXPECT_EQ(GmCoreActionOf(c.target), c.defaultAction) << c.name;
        }
    }
}

TEST_F(GmCoreActionTest, ObserversAndInvalidTargetsGetNoListAndADeadPlayerOnlyCalls) {
    EXPECT_TRUE(List(0).empty());
    EXPECT_TRUE(List(999).empty());
    // The same NPC has a full list in the table above, so it is the observer flag that empties it
    // here.
    Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    EXPECT_TRUE(List(NPC).empty());
    Place(MISSION_MAP_GAME);
    // The controlled agent is replaced by one with the same id and the dead flag, so the player
    // stays in control of a corpse.
    AvFakeRemoveAgent(ME);
    AddAgent(ME, AV_TYPE_CHARACTER, 1, 0x10);
    EXPECT_EQ(List(NPC), (std::vector<uint32_t>{3})) << "the player is dead";
}

TEST_F(GmCoreActionTest, EachActionSendsItsRequest) {
    struct Case {
        const char* name;
        uint32_t action;
        uint32_t target;
        Sends sent;
    };
    // The first word tells the requests apart and the second is the target. The trailing 0 is the
    // call flag, clear because no key is held. Following has no such word.
    const Case cases[] = {
        {"attack", 0, FOE, {{44, FOE, 0}}},
        {"follow a living character", 1, ALLY, {{57, ALLY}}},
        {"interact", 2, NPC, {{63, NPC, 0}}},
        {"pick up", 3, ITEM, {{69, ITEM, 0}}},
        {"use", 5, GADGET, {{87, GADGET, 0}}},
    };
    for (const Case& c : cases) {
        Requests().clear();
        GmCoreActionPerform(c.action, c.target, false);
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
    Requests().clear();
    Place(MISSION_MAP_OUTPOST);
    GmCoreActionPerform(GM_WORLD_ACTION_ATTACK, FOE, false);
    EXPECT_TRUE(Sent().empty()) << "no attack outside a game map";

    // The probe has to stand before the trade is performed, since the trade shows up as a
    // broadcast and not in the request log.
    Probe(UI_MSG_TRADE_START, sizeof(UiMsgAgentChanged));
    GmCoreActionPerform(GM_WORLD_ACTION_TRADE, OTHER_PLAYER, false);
    const auto trades = BroadcastsOf(UI_MSG_TRADE_START);
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].As<UiMsgAgentChanged>().agentId, OTHER_PLAYER);
}

TEST_F(GmCoreActionTest, AttackingTheAutomaticTargetMakesItTheManualOne) {
    // No manual target, and the foe as the automatic one.
    AvSelectSet(0, FOE);
    GmCoreActionPerform(GM_WORLD_ACTION_ATTACK, FOE, false);
    EXPECT_EQ(AvSelectGetManualTarget(), FOE);
}

TEST_F(GmCoreActionTest, TheCallGoesOutForDeadAndLivingTargets) {
    GmCoreActionCallTarget(DEAD_FOE);
    GmCoreActionCallTarget(NPC);
    // The dead foe is called with kind 0 and the living NPC with kind 10.
    EXPECT_EQ(Sent(), (Sends{{40, 0, DEAD_FOE}, {40, 10, NPC}}));
}

TEST_F(GmCoreActionTest, TheMenuOffersTheTargetsActionsAndPerformsTheChosenOne) {
    const FrameId frame = FrameCreate(0, 0, 200, GmCoreActionProc, 0, nullptr);
    ASSERT_NE(frame, 0u);
    FrameSetRect(frame, {100, 100}, {24, 24});
    FrameSendMsg(frame, GM_CORE_ACTION_MSG_SET_AGENT, UiMsgWord(NPC), nullptr);
    Step();
    const FrameId menu = FrameGetChild(frame, 0);
    ASSERT_NE(menu, 0u);
    // A click on the button opens the list, filled with the NPC's actions.
    FramePoint at{};
    FrameMapPoint(&at, UiCtlDropMenuGetButton(menu), {12, 12}, 0);
    // The mouse counts y from the opposite edge of a screen 768 high, so the mapped point is
    // flipped.
    uigametest::UiGameTest::Mouse(int32_t(at.x), 768 - int32_t(at.y));
    Step();
    // Press and release are each followed by a step, so that the frames handle one before the
    // other arrives.
    Press(0);
    Step();
    Release(0);
    Step();
    const FrameId list = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST);
    ASSERT_NE(list, 0u);
    // The entries are counted by walking the list's children from sibling to sibling.
    uint32_t entries = 0;
    for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
        ++entries;
    EXPECT_EQ(entries, 3u) << "interact, move, call";
    // The chosen code is performed on the menu's agent.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 26, nullptr);
    // Code 26 is 24 + 2, interact, which goes out as request 63.
    EXPECT_EQ(Sent(), (Sends{{63, NPC, 0}}));
    Requests().clear();
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, GM_CORE_ACTION_CALL_TARGET, nullptr);
    EXPECT_EQ(Sent(), (Sends{{40, 10, NPC}}));
    // The target went while the list was open: nothing.
    Requests().clear();
    // The menu still holds the NPC's id, but Chosen checks the view again and drops the choice.
    AvFakeRemoveAgent(NPC);
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 26, nullptr);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(frame);
}

TEST_F(GmCoreActionTest, TheMenuKeepsOneKindOfTargetAtATime) {
    const FrameId frame = FrameCreate(0, 0, 200, GmCoreActionProc, 0, nullptr);
    FrameSendMsg(frame, GM_CORE_ACTION_MSG_SET_AGENT, UiMsgWord(NPC), nullptr);
    // Forty units are twice the size of the menu's buffer, so this also runs the cut to 19.
    const std::u16string longName(40, u'x');
    FrameSendMsg(frame, GM_CORE_ACTION_MSG_SET_NAME, const_cast<char16_t*>(longName.c_str()), nullptr);
    // The agent went with the name: the choice does nothing.
    FrameNotifyParent(FrameGetChild(frame, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 26, nullptr);
    // Setting the name put the agent back to 0, which fails the check in Chosen although the NPC
    // is still there.
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(frame);
}

// A status control passes on whatever agent the server named: one without
// a view offers nothing and its choices do nothing.
TEST_F(GmCoreActionTest, AnAgentWithoutAViewOffersNothing) {
    const FrameId frame = FrameCreate(0, 0, 200, GmCoreActionProc, 0, nullptr);
    FrameSendMsg(frame, GM_CORE_ACTION_MSG_SET_AGENT, UiMsgWord(NPC), nullptr);
    AvFakeRemoveAgent(NPC);
    // No agent was added under this id, so the menu falls back to agent 0.
    FrameSendMsg(frame, GM_CORE_ACTION_MSG_SET_AGENT, UiMsgWord(NPC + 1000), nullptr);
    FrameNotifyParent(FrameGetChild(frame, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 26, nullptr);
    // The call takes its own branch in Chosen, with its own check of the agent, so it is tried as
    // well as a world action.
    FrameNotifyParent(FrameGetChild(frame, 0), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, GM_CORE_ACTION_CALL_TARGET, nullptr);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(frame);
}

}  // namespace
