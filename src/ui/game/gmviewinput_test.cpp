/*
 * Drives the view's input handlers and checks what comes out: selection calls and character
 * messages in one request record, broadcasts caught by probes, and dialogs or prompts found as
 * children of the view. Most tests set the place, make the view, clear the record, then press a
 * key or click and compare. Direct handler calls skip the frame system, while the tests with
 * system keys or a real mouse also cover registration and the key map, and need a step between
 * events. Probes must be set before the broadcast they are to catch.
 */
#include "ui/game/gmviewinput.h"

#include "engine/frame/frame.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/party/partycli.h"
#include "base/rtl/context/clienttime.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "ui/game/gmcoreaction.h"
#include "ui/game/gmviewdlg.h"
#include "ui/game/gmviewinput_fixture.h"
#include "ui/uimsg.h"

#include <functional>
#include <ostream>
#include <string>

// GoogleTest prints a call through this when a comparison fails. The arguments come out in hex,
// the form in which the tables write the filter masks.
void PrintTo(const AvFakeCall& call, std::ostream* os) {
    *os << call.name << "(";
    for (uint32_t arg : call.args)
        *os << std::hex << "0x" << arg << " ";
    *os << ")";
}

namespace {

using namespace gminputtest;
using Calls = std::vector<AvFakeCall>;

// Agent ids, apart from the player's own 1. The two foes are added in this order, and the cycling
// tests expect the first before the second.
constexpr uint32_t FOE_A = 30;
constexpr uint32_t FOE_B = 31;
constexpr uint32_t MERCHANT = 32;
constexpr uint32_t CHEST = 33;
constexpr uint32_t SWORD = 34;
constexpr uint32_t FRIEND = 35;

// Modifier bits as the key handlers take them; they combine, so Ctrl with Shift is 6.
constexpr uint32_t ALT = 1;
constexpr uint32_t CTRL = 2;
constexpr uint32_t SHIFT = 4;

// Kept outside the fixture because the query below is a captureless function and can reach nothing
// else. Tests set it to choose between attacking and following.
bool s_inputArmed = true;
const GmCoreActionQueries s_inputQueries{[] { return s_inputArmed; }, [](uint32_t) { return false; }};

class GmViewInputTest : public GmInputTest {
protected:
    void SetUp() override {
        GmInputTest::SetUp();
        // Armed again for each test, so one that disarmed the character does not change the next.
        s_inputArmed = true;
        GmCoreActionSetQueries(&s_inputQueries);
        // The allegiance decides the kind of character: 3 is a foe, 6 the merchant and 1 an ally.
        // The friend also gets player id 9, which makes it another player's character.
        AddAgent(FOE_A, AV_TYPE_CHARACTER, 3);
        AddAgent(FOE_B, AV_TYPE_CHARACTER, 3);
        AddAgent(MERCHANT, AV_TYPE_CHARACTER, 6);
        AddAgent(CHEST, GM_VIEW_TYPE_GADGET);
        AddAgent(SWORD, GM_VIEW_TYPE_ITEM);
        AddAgent(FRIEND, AV_TYPE_CHARACTER, 1, 0, 9);
    }
    void TearDown() override {
        // The queries are withdrawn before the world they are asked about goes away.
        GmCoreActionSetQueries(nullptr);
        GmInputTest::TearDown();
    }
    // The requests without the selection's own reads.
    // The requests of the input; the hover that follows a new target is the
    // selection notice's (gmviewnotice_test.cpp).
    Calls Made() {
        Calls made;
        for (const AvFakeCall& call : Requests())
            if (call.name != "AvSelectSetHover")
                made.push_back(call);
        return made;
    }
};

// ---- Key actions

TEST_F(GmViewInputTest, KeyActionTable) {
    struct Case {
        const char* name;
        uint32_t key;
        uint32_t modifiers;
        uint32_t mapKind;
        bool observer;
        Calls calls;                        // the selection's calls and the messages sent
        std::vector<uint32_t> dialogsOpen;  // floating dialogs open afterwards
    };
    const uint32_t GAME = MISSION_MAP_GAME;
    const uint32_t OUTPOST = MISSION_MAP_OUTPOST;
    // The masks are built from shared parts. On a game map, all names (0xA000693) joined with foe
    // names (0x2008) give every name (0xA00269B); in an outpost the nearest ally's 0xA0 joined
    // with 0x600 gives 0x6A0. Shift turns the direction of a cycling key round, so key 158 with
    // Shift goes forward.
    const Case cases[] = {
        {"next foe", 149, 0, GAME, false, {{"AvSelectNext", {0x2008}}}, {}},
        {"previous foe with Shift", 149, SHIFT, GAME, false, {{"AvSelectPrevious", {0x2008}}}, {}},
        {"next player in an outpost", 149, 0, OUTPOST, false, {{"AvSelectNext", {0x2000001}}}, {}},
        {"previous foe", 158, 0, GAME, false, {{"AvSelectPrevious", {0x2008}}}, {}},
        {"previous foe reversed", 158, SHIFT, GAME, false, {{"AvSelectNext", {0x2008}}}, {}},
        {"nearest foe", 147, 0, GAME, false, {{"AvSelectNearest", {0x2008}}}, {}},
        {"nearest ally", 188, 0, GAME, false, {{"AvSelectNearest", {0xA000093}}}, {}},
        {"nearest ally observing", 188, 0, GAME, true, {{"AvSelectNearest", {0x8000093}}}, {}},
        {"nearest ally in an outpost", 188, 0, OUTPOST, false, {{"AvSelectNearest", {0xA0}}}, {}},
        {"nearest object", 195, 0, GAME, false, {{"AvSelectNearest", {0x1000600}}}, {}},
        {"next object with Shift", 196, SHIFT, GAME, false, {{"AvSelectPrevious", {0x1000600}}}, {}},
        {"previous object", 197, 0, GAME, false, {{"AvSelectPrevious", {0x1000600}}}, {}},
        {"cycle right", 305, 0, GAME, false, {{"AvSelectRight", {0x2008}}}, {}},
        {"cycle left", 306, 0, OUTPOST, false, {{"AvSelectLeft", {0x2000001}}}, {}},
        {"clear the target", 227, 0, GAME, false, {{"AvSelectSetTarget", {0}}}, {}},
        {"target myself", 160, 0, GAME, false, {{"AvSelectSetTarget", {ME}}}, {}},
        {"cancel", 175, 0, GAME, false, {{"send", {46}}}, {}},
        {"all names", 137, 0, GAME, false, {{"AvSetLabelFilterA", {0xA000693}}}, {}},
        {"all names in an outpost", 137, 0, OUTPOST, false, {{"AvSetLabelFilterA", {0x6A0}}}, {}},
        {"foe names", 148, 0, GAME, false, {{"AvSetLabelFilterA", {0x2008}}}, {}},
        {"every name", 304, 0, GAME, false, {{"AvSetLabelFilterA", {0xA00269B}}}, {}},
        {"attributes", 138, 0, GAME, false, {}, {GM_DLG_ATTRIBUTES}},
        {"inventory", 139, 0, GAME, false, {}, {GM_DLG_INVENTORY}},
        {"quest log", 142, 0, GAME, false, {}, {GM_DLG_QUEST}},
        {"deck builder", 143, 0, GAME, false, {}, {GM_DLG_DECK_BUILDER}},
        {"map window", 182, 0, GAME, false, {}, {GM_DLG_MAP_WINDOW}},
        {"all bags", 184, 0, GAME, false, {}, {GM_DLG_INV_AGGREGATE}},
        {"friends", 185, 0, GAME, false, {}, {GM_DLG_FRIENDS}},
        {"guild", 186, 0, GAME, false, {}, {GM_DLG_GUILD}},
        {"scores", 189, 0, GAME, false, {}, {GM_DLG_SCORE_CHART}},
        {"help", 228, 0, GAME, false, {}, {GM_DLG_HELP_GUIDE}},
        {"minions", 253, 0, GAME, false, {}, {GM_DLG_PARTY_MINIONS}},
        {"party search in an outpost", 191, 0, OUTPOST, false, {}, {GM_DLG_PARTY_SEARCH}},
        {"observe", 194, 0, GAME, false, {}, {GM_DLG_OBSERVE_SELECT}},
        {"observers are asked whether they stop", 194, 0, GAME, true, {}, {}},
        {"the first bag", 178, 0, GAME, false, {}, {GM_DLG_INVENTORY}},
        {"the next foe from nothing: the nearest", 300, 0, GAME, false, {{"AvSelectNearest", {0x2008}}}, {}},
    };
    for (const Case& c : cases) {
        // The place comes before the view, since creation registers keys and sets the name plates
        // by it.
        Place(c.mapKind, PLAYER_FLAG_CONNECTED | (c.observer ? PLAYER_FLAG_OBSERVER : 0));
        MakeView();
        KeyDown(c.key, c.modifiers);
        // Messages to the server are in the same record, so a row with no calls also proves that
        // nothing was sent.
        EXPECT_EQ(Made(), c.calls) << c.name;
        // Each dialog is checked, not just the expected ones, so a key that opens one too many
        // fails as well.
        for (uint32_t dialog = 0; dialog < GM_DLG_COUNT; ++dialog) {
            const bool open = std::find(c.dialogsOpen.begin(), c.dialogsOpen.end(), dialog) != c.dialogsOpen.end();
            EXPECT_EQ(Dialog(dialog) != 0, open) << c.name << ": dialog " << dialog;
        }
        // The key is released before the view goes, so a held key such as the name keys ends its
        // effect within its own row.
        KeyUp(c.key, c.modifiers);
        FrameDestroy(m_view);
        m_view = 0;
        // Clears the target for the next row. The last row depends on it: with nothing selected,
        // the next foe is the nearest.
        AvSelectSet(0, 0);
    }
}

// Three held keys in turn: 176 for free look, 208 for suppressed actions and 137 for all names.
// Each must undo its own change when it comes up.
TEST_F(GmViewInputTest, HeldKeysRestoreWhatTheyChangedOnRelease) {
    MakeView();
    KeyDown(176);
    EXPECT_TRUE(GmCamIsFreeLook());
    KeyUp(176);
    EXPECT_FALSE(GmCamIsFreeLook());
    KeyDown(208);
    EXPECT_TRUE(GmViewGetFlags() & 0x10000);
    // Actions are suppressed while it is held: a key interaction does nothing.
    AvSelectSetTarget(MERCHANT);
    // Setting the target is itself recorded, so the record is emptied before the key whose effect
    // is checked.
    Requests().clear();
    KeyDown(128);
    EXPECT_TRUE(Sent().empty());
    KeyUp(208);
    EXPECT_FALSE(GmViewGetFlags() & 0x10000);
    KeyDown(137);
    KeyUp(137);
    // With the names key up and no other name flag set, the mask sent falls back to 0.
    EXPECT_EQ(Requests().back(), (AvFakeCall{"AvSetLabelFilterA", {0}}));
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_ALL_NAMES);
}

TEST_F(GmViewInputTest, DuringACinematicNoKeyIsHandledNotEvenTheWorldMap) {
    MakeView(GM_VIEW_START_IN_CINEMATIC);
    // The world map, next foe, attributes and cancel keys; other tests show each of them working
    // outside a cinematic.
    for (uint32_t key : {140u, 149u, 138u, 175u}) {
        KeyDown(key);
        EXPECT_TRUE(Requests().empty()) << key;
    }
    EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CONTROL_WORLD_MAP), 0u);
    EXPECT_EQ(Dialog(GM_DLG_ATTRIBUTES), 0u);
}

TEST_F(GmViewInputTest, TheWorldMapKeyTogglesTheOverlayAndAFullMapTakesEveryOtherKey) {
    MakeView();
    KeyDown(140);
    ASSERT_NE(FrameGetChild(m_view, GM_VIEW_CONTROL_WORLD_MAP), 0u);
    // The flag is set by hand, so the test does not depend on how the overlay becomes full. Key
    // 149 would otherwise ask for the next foe.
    GmViewGetState().flags |= GM_VIEW_FLAG_WORLD_MAP_FULL;
    KeyDown(149);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(GmViewInputTest, Key302ClearsTheManualTargetOrElseClosesTheDialogs) {
    MakeView();
    KeyDown(138);
    ASSERT_NE(Dialog(GM_DLG_ATTRIBUTES), 0u);
    AvSelectSetTarget(FOE_A);
    Requests().clear();
    // The same key does two things by state: with a manual target it clears that and leaves the
    // dialog open, and the second press, now without a target, closes the dialog.
    KeyDown(302);
    EXPECT_EQ(Made(), (Calls{{"AvSelectClear", {}}}));
    EXPECT_NE(Dialog(GM_DLG_ATTRIBUTES), 0u);
    KeyDown(302);
    Step();
    EXPECT_EQ(Dialog(GM_DLG_ATTRIBUTES), 0u) << "as key 133";
}

TEST_F(GmViewInputTest, TheStopObservingPromptSendsTheObserverHome) {
    Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    MakeView();
    // The probe comes before the key, so a broadcast sent too early, before the prompt is
    // confirmed, would be counted too.
    Probe(UI_MSG_PLAY_TRAVEL_OWN);
    KeyDown(194);
    const FrameId prompt = FrameGetChild(m_view, 87);
    ASSERT_NE(prompt, 0u);
    KeyDown(194);
    EXPECT_EQ(FrameGetChild(m_view, 87), prompt) << "one prompt at a time";
    // 87 is the prompt's child code and 11 its confirming button. The notice travels through the
    // view's own message handler, which turns it into the broadcast.
    FrameNotifyParent(prompt, 11, 0, nullptr);
    EXPECT_EQ(BroadcastsOf(UI_MSG_PLAY_TRAVEL_OWN).size(), 1u);
}

TEST_F(GmViewInputTest, TheBagKeysDoNothingWhileTheInventoryIsOpen) {
    MakeView();
    KeyDown(139);
    const FrameId inventory = Dialog(GM_DLG_INVENTORY);
    ASSERT_NE(inventory, 0u);
    KeyDown(179);
    // The same frame id shows that the inventory was neither closed nor closed and opened again.
    EXPECT_EQ(Dialog(GM_DLG_INVENTORY), inventory);
}

TEST_F(GmViewInputTest, TemplateKeysOfEquipmentNeedTheFlagAndTheOthersAskBeforeOpening) {
    // The size of the payload to keep: two words, as read back through Open below. A smaller size
    // would cut off the agent.
    Probe(0x100001B5, 8);
    Probe(0x100001B6, 8);
    MakeView();
    KeyDown(209);
    EXPECT_TRUE(BroadcastsOf(0x100001B5).empty()) << "no PvP flag";
    // Key 210 first broadcasts the question and then the opening, which names mode 0 and the
    // controlled character.
    KeyDown(210);
    ASSERT_EQ(BroadcastsOf(0x100001B5).size(), 1u);
    const auto opened = BroadcastsOf(0x100001B6);
    ASSERT_EQ(opened.size(), 1u);
    struct Open {
        uint32_t mode, agent;
    };
    EXPECT_EQ(opened[0].As<Open>().mode, 0u);
    EXPECT_EQ(opened[0].As<Open>().agent, ME);
}

TEST_F(GmViewInputTest, TabThroughTheKeyMapCyclesTheFoesAndObserversGetNoPlayerKeys) {
    MakeView();
    Step();
    // A system key goes through the default key map and the view's registrations, which KeyDown
    // would skip. A step follows each change, so the press and the release are handled in separate
    // frames.
    SysUserOsKey(SYS_VK_TAB, true);
    Step();
    SysUserOsKey(SYS_VK_TAB, false);
    Step();
    EXPECT_EQ(AvSelectGetManualTarget(), FOE_A);
    SysUserOsKey(SYS_VK_TAB, true);
    Step();
    SysUserOsKey(SYS_VK_TAB, false);
    Step();
    // The second press starts from the first foe and so reaches the next one, which shows that the
    // cycle goes on from the present target.
    EXPECT_EQ(AvSelectGetManualTarget(), FOE_B);

    // The player's own keys are not registered for an observer: Escape
    // (cancel) reaches nothing.
    FrameDestroy(m_view);
    Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    MakeView();
    Step();
    // The handler itself still takes the key when called directly. The record is then emptied, so
    // what follows tests the missing registration alone.
    KeyDown(149);   // as a registered key would
    Requests().clear();
    SysUserOsKey(SYS_VK_ESCAPE, true);
    Step();
    SysUserOsKey(SYS_VK_ESCAPE, false);
    Step();
    EXPECT_TRUE(Sent().empty());
}

// ---- Game-master keys and notices

class GmViewGameMasterTest : public GmViewInputTest {
protected:
    // The rights are given before the view is made, because creation reads them and registers the
    // game-master keys by them.
    void SetUp() override {
        GmViewInputTest::SetUp();
        Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_GAME_MASTER);
        MakeView();
    }
    std::vector<uigametest::UiGameChatLine>& ChatSent() { return World().chatSent; }
};

TEST_F(GmViewGameMasterTest, CtrlShiftKeysSendTheServersCommandsAndOtherModifiersGoOn) {
    KeyDown(41, CTRL | SHIFT);
    KeyDown(90, CTRL | SHIFT);
    EXPECT_EQ(ChatSent(), (std::vector<uigametest::UiGameChatLine>{{0, u"/.write"}, {0, u"/.hotkey 1 4"}}));
    ChatSent().clear();
    // The command needs exactly Ctrl and Shift. One modifier missing or one too many leaves the
    // press to the ordinary keys.
    KeyDown(41, CTRL);
    KeyDown(41, CTRL | SHIFT | ALT);
    EXPECT_TRUE(ChatSent().empty());
}

TEST_F(GmViewGameMasterTest, KeysAndNoticesAfterTheRightsWentDoNothing) {
    // The rights go without the player-flags broadcast, so the registrations are not renewed. What
    // is tested is that the handlers ask for the rights at each use.
    Place(MISSION_MAP_GAME);
    KeyDown(41, CTRL | SHIFT);
    FrameBroadcastMsg(UI_MSG_EXAMINE_MODE_TOGGLE, nullptr, nullptr);
    EXPECT_TRUE(ChatSent().empty());
    EXPECT_FALSE(GmViewGetFlags() & 0x8);
}

TEST_F(GmViewGameMasterTest, ExamineModeSendsTheFullIdOfEachSelectedAgent) {
    // Seven digits, far above 65535, so an id cut to 16 bits or written with separators would show
    // in the command text.
    constexpr uint32_t BIG = 1234567;
    AddAgent(BIG, AV_TYPE_CHARACTER, 3);
    Probe(UI_MSG_CHAT_MESSAGE, sizeof(UiMsgChatMessage));
    FrameBroadcastMsg(UI_MSG_EXAMINE_MODE_TOGGLE, nullptr, nullptr);
    const auto shown = BroadcastsOf(UI_MSG_CHAT_MESSAGE);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].As<UiMsgChatMessage>().channel, 10u);
    EXPECT_EQ(uigametest::UiGameTextOf(shown[0].As<UiMsgChatMessage>().codedText), u"#8(\"Examine mode enabled.\")");
    // In examine mode a new target is enough to send the command, with the agent both as the
    // line's target and in its text.
    AvSelectSetTarget(BIG);
    EXPECT_EQ(ChatSent(), (std::vector<uigametest::UiGameChatLine>{{BIG, u"/.examine 1234567"}}));
    ChatSent().clear();
    // The broadcast asks for the present target again, so the same line is sent although the
    // selection did not change.
    FrameBroadcastMsg(UI_MSG_EXAMINE_TARGET, nullptr, nullptr);
    EXPECT_EQ(ChatSent(), (std::vector<uigametest::UiGameChatLine>{{BIG, u"/.examine 1234567"}}));
    // Rights withdrawn: the mode ends with the keys' next registration.
    Place(MISSION_MAP_GAME);
    // This broadcast makes the view renew its keys, and there the lost rights are noticed and the
    // examine flag is cleared.
    FrameBroadcastMsg(UI_MSG_MISSION_PLAYER_FLAGS, nullptr, nullptr);
    EXPECT_FALSE(GmViewGetFlags() & 0x8);
}

TEST_F(GmViewGameMasterTest, TheSkillEchoPrintsEachActivityWhileItIsOn) {
    AddCharacter(FOE_A, 0, 0, 3).name = u"Vessa";
    Probe(UI_MSG_CHAT_MESSAGE, sizeof(UiMsgChatMessage));
    struct Notice {
        uint32_t agent, skill;
    };
    // The notice is an agent and a skill number. It is sent three times unchanged, so the switch
    // alone decides whether a line appears.
    Notice notice{FOE_A, 1};
    FrameBroadcastMsg(0x10000024, &notice, nullptr);
    EXPECT_TRUE(BroadcastsOf(UI_MSG_CHAT_MESSAGE).empty()) << "off";
    KeyDown(76, CTRL | SHIFT);
    FrameBroadcastMsg(0x10000024, &notice, nullptr);
    auto shown = BroadcastsOf(UI_MSG_CHAT_MESSAGE);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].As<UiMsgChatMessage>().channel, 5u);
    const std::u16string text = uigametest::UiGameTextOf(shown[0].As<UiMsgChatMessage>().codedText);
    // The name and the verb are looked for on their own, because the coded text around them is not
    // what the test is about.
    EXPECT_NE(text.find(u"\"Vessa\""), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"\" executed \""), std::u16string::npos) << std::string(text.begin(), text.end());
    KeyDown(76, CTRL | SHIFT);
    FrameBroadcastMsg(0x10000024, &notice, nullptr);
    // The probe keeps what it caught, so a count still at 1 means that the third notice printed
    // nothing.
    EXPECT_EQ(BroadcastsOf(UI_MSG_CHAT_MESSAGE).size(), 1u) << "off again";
}

TEST_F(GmViewGameMasterTest, TheQuickToggleLastsWhileDIsHeldEvenWhenCtrlGoesFirst) {
    // The start value is read and not assumed, so the test holds whichever way the preference
    // stands.
    const uint32_t concise = PrefGetFlag(50);
    Step();
    SysUserOsKey(SYS_VK_CONTROL, true);
    SysUserOsKey(SYS_VK_SHIFT, true);
    SysUserOsKey('D', true);
    Step();
    EXPECT_EQ(PrefGetFlag(50), concise ? 0u : 1u);
    EXPECT_TRUE(GmViewGetFlags() & 0x20000);
    // The modifiers come up first, and the release of D then arrives without them. The restore
    // must go by the held flag and not by the modifiers, or the preference would stay changed.
    SysUserOsKey(SYS_VK_CONTROL, false);
    SysUserOsKey(SYS_VK_SHIFT, false);
    Step();
    SysUserOsKey('D', false);
    Step();
    EXPECT_EQ(PrefGetFlag(50), concise);
    EXPECT_FALSE(GmViewGetFlags() & 0x20000);
}

// ---- Selection and the mouse

TEST_F(GmViewInputTest, InteractRulesPerAgentKind) {
    struct Case {
        const char* name;
        uint32_t agent;
        uint32_t isCall;
        uint32_t flags;
        bool armed;
        Sends sent;
    };
    const uint32_t CLICK = UI_GAME_SELECT_DUE_TO_CLICK;
    const uint32_t DOUBLE = UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_DBL_CLICK;
    // Each message is its number, the agent and, for most, a word that tells whether the call goes
    // with it, which is 0 throughout this table. Following is 57 and takes no such word. The
    // unarmed row shows the same foe being followed where the armed one is attacked.
    const Case cases[] = {
        {"merchant: a click talks", MERCHANT, 0, CLICK, true, {{63, MERCHANT, 0}}},
        {"merchant by key", MERCHANT, 0, 0, true, {{63, MERCHANT, 0}}},
        {"merchant called: moves instead", MERCHANT, 1, 0, true, {{57, MERCHANT}}},
        {"foe: a click attacks", FOE_A, 0, CLICK, true, {{44, FOE_A, 0}}},
        {"foe unarmed: a click follows", FOE_A, 0, CLICK, false, {{57, FOE_A}}},
        {"friend: a click only selects", FRIEND, 0, CLICK, true, {}},
        {"friend: a double click follows", FRIEND, 0, DOUBLE, true, {{57, FRIEND}}},
        {"chest: used", CHEST, 0, CLICK, true, {{87, CHEST, 0}}},
        {"sword: picked up", SWORD, 0, CLICK, true, {{69, SWORD, 0}}},
        {"myself: nothing", ME, 0, DOUBLE, true, {}},
    };
    MakeView();
    for (const Case& c : cases) {
        // Set for each row, since the query reads it at the moment of the interaction.
        s_inputArmed = c.armed;
        Requests().clear();
        GmViewInteract(c.agent, c.isCall, c.flags);
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

TEST_F(GmViewInputTest, NothingHappensForAnAgentThatWentOrWhileObserving) {
    MakeView();
    AvSelectSetTarget(MERCHANT);
    // The selection still names the merchant after it is gone, so the key, the direct call and the
    // broadcast must each find out for themselves that there is no agent.
    AvFakeRemoveAgent(MERCHANT);
    Requests().clear();
    KeyDown(128);
    GmViewInteract(MERCHANT, 0, UI_GAME_SELECT_DUE_TO_CLICK);
    UiMsgGameSelect select{UI_GAME_SELECT_DUE_TO_CLICK, MERCHANT};
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    EXPECT_TRUE(Requests().empty());
    // A picked agent that the agent model dropped before the click.
    AvFakeAgent gone{FOE_B};
    // Here the world still lists the agent but marks it inactive, which is a different case from
    // one that cannot be found.
    gone.active = false;
    AvFakeRemoveAgent(FOE_B);
    AvFakeAddAgent(gone);
    AvFakeSetPicked(FOE_B);
    Click();
    EXPECT_TRUE(Sent().empty());
    Place(MISSION_MAP_GAME, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER);
    // No new view is made after the change of place, so the interaction must look up whether the
    // player observes each time.
    GmViewInteract(FOE_A, 0, 0);
    EXPECT_TRUE(Sent().empty());
    // Without a controlled character nothing is chosen either.
    Place(MISSION_MAP_GAME);
    World().controlled = 0;
    GmViewInteract(FOE_A, 0, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmViewInputTest, AClickOnTheMerchantSelectsAndTalksToIt) {
    MakeView();
    // The pick is scripted, so the click's position does not matter: it hits the merchant wherever
    // it lands.
    AvFakeSetPicked(MERCHANT);
    Probe(UI_MSG_AGENT_ACTION, sizeof(UiMsgGameSelect));
    Click();
    const auto asked = BroadcastsOf(UI_MSG_AGENT_ACTION);
    ASSERT_EQ(asked.size(), 1u);
    // A click is not carried out directly: it becomes a broadcast, which the view then receives
    // and acts on. The target and the message below prove that the whole round was made.
    EXPECT_EQ(asked[0].As<UiMsgGameSelect>().flags, UI_GAME_SELECT_DUE_TO_CLICK);
    EXPECT_EQ(AvSelectGetManualTarget(), MERCHANT);
    EXPECT_EQ(Sent(), (Sends{{63, MERCHANT, 0}}));
    // A double click carries its flag.
    Click(1);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_ACTION).back().As<UiMsgGameSelect>().flags,
              UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_DBL_CLICK);
}

TEST_F(GmViewInputTest, ASelectionOfTheOwnCharacterFollowsUpWithTheServer) {
    MakeView();
    // The id is a player's and must be turned into that player's agent. Without interaction the
    // selection still leads to message 74, the follow-up for the player's own character.
    UiMsgGameSelect select{UI_GAME_SELECT_NO_INTERACT, MY_PLAYER};
    FrameBroadcastMsg(UI_MSG_PLAYER_ACTION, &select, nullptr);
    EXPECT_EQ(AvSelectGetManualTarget(), ME);
    EXPECT_EQ(Sent(), (Sends{{74, MY_PLAYER}}));
}

TEST_F(GmViewInputTest, FiveQuickAttacksInAMissionOfRegionSevenAskForTheHintOnce) {
    InputTestPlace().region = 7;
    MakeView();
    Probe(0x100000DF, 20);
    // With 0 ms no frame passes between attacks, so all of them fall at one moment; otherwise each
    // is followed by a step of that length.
    auto attack = [this](int times, uint32_t ms) {
        for (int i = 0; i < times; ++i) {
            GmViewInteract(FOE_A, 0, UI_GAME_SELECT_DUE_TO_CLICK);
            if (ms)
                Step(ms);
        }
    };
    // Exactly the fifth attack asks for the hint.
    attack(5, 0);
    ASSERT_EQ(BroadcastsOf(0x100000DF).size(), 1u);
    // Five words, matching the 20 bytes the probe keeps.
    struct Hint {
        uint32_t flags, text, icon, ms, kind;
    };
    EXPECT_EQ(BroadcastsOf(0x100000DF)[0].As<Hint>().text, 2243u);
    EXPECT_EQ(BroadcastsOf(0x100000DF)[0].As<Hint>().ms, 15000u);
    // The count starts again from nothing.
    attack(4, 0);
    EXPECT_EQ(BroadcastsOf(0x100000DF).size(), 1u);
    // Four more were not enough and the fifth is, so asking had set the count back to 0 and not
    // left it at the limit.
    attack(1, 0);
    EXPECT_EQ(BroadcastsOf(0x100000DF).size(), 2u);
    // Slow attacks never add up: the count loses the seconds between them.
    attack(10, 1500);
    EXPECT_EQ(BroadcastsOf(0x100000DF).size(), 2u);
    // Nor in another region.
    FrameDestroy(m_view);
    InputTestPlace().region = 3;
    MakeView();
    attack(6, 0);
    EXPECT_EQ(BroadcastsOf(0x100000DF).size(), 2u);
}

TEST_F(GmViewInputTest, ARealClickOnTheViewReachesTheSelection) {
    MakeView();
    AvFakeSetPicked(MERCHANT);
    Step();
    // The fixture's own Mouse hides the base class's, so the base is named to move the real
    // cursor.
    uigametest::UiGameTest::Mouse(512, 384);
    Step();
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(AvSelectGetManualTarget(), MERCHANT);
    EXPECT_EQ(Sent(), (Sends{{63, MERCHANT, 0}}));
    // The pick puts the world's transforms in place and takes them away.
    const GrMatrix view = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    const GrMatrix projection = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    Click();
    EXPECT_EQ(std::memcmp(&view, GrTransformGetCurrent(GR_TRANSFORM_VIEW), sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), sizeof projection), 0);
}

TEST_F(GmViewInputTest, WithTheCallKeyHeldADoubleClickOnAnAgentWithoutActionCallsIt) {
    MakeView();
    AvFakeAgent thing{40};
    thing.type = 0x40;
    AvFakeAddAgent(thing);
    // Both flags are given together, as a double click never comes without the click flag.
    const uint32_t DOUBLE = UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_DBL_CLICK;
    GmViewInteract(40, 0, DOUBLE);
    EXPECT_TRUE(Sent().empty()) << "the key is not held";
    // The default key map binds the call key to Ctrl.
    SysUserOsKey(SYS_VK_CONTROL, true);
    Step();
    // Checked first, so a wrong key map fails here and not as a puzzling missing call below.
    ASSERT_TRUE(GmCoreActionCallKeyHeld());
    GmViewInteract(40, 0, UI_GAME_SELECT_DUE_TO_CLICK);
    EXPECT_TRUE(Sent().empty()) << "a single click only selects";
    GmViewInteract(40, 0, DOUBLE);
    // The two 40s are different things: the first is the message number and the last is the
    // agent's id.
    EXPECT_EQ(Sent(), (Sends{{40, 10, 40}}));
    // Held, the call goes with an action too.
    Requests().clear();
    GmViewInteract(MERCHANT, 0, DOUBLE);
    // The merchant's action is the same as for a plain click, but its last word is now 1 because
    // the call goes along.
    EXPECT_EQ(Sent(), (Sends{{63, MERCHANT, 1}}));
    // The key is let go, so the held state does not reach the test that runs next.
    SysUserOsKey(SYS_VK_CONTROL, false);
    Step();
}

TEST_F(GmViewInputTest, TheRightButtonTurnsTheCameraWhileHeld) {
    MakeView();
    Step();
    uigametest::UiGameTest::Mouse(512, 384);
    Step();
    Press(FRAME_MOUSE_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(GmCamGetMode(GMCAM_REQUEST_TARGET_ORDER), 1u);
    // The captured mouse's moves turn the camera.
    GmCamGetState()->sinceCameraInput = 5;
    MouseRelative(30, 0);
    Step();
    EXPECT_EQ(GmCamGetState()->sinceCameraInput, 0.0f);
    Release(FRAME_MOUSE_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(GmCamGetMode(GMCAM_REQUEST_TARGET_ORDER), 0u);
    // With the right button held the middle one is no second turn.
    Mouse(FRAME_MSG_MOUSE_DOWN, FRAME_MOUSE_BUTTON_MIDDLE, FRAME_MOUSE_MASK_MIDDLE | FRAME_MOUSE_MASK_RIGHT);
    EXPECT_EQ(GmCamGetMode(GMCAM_REQUEST_TARGET_ORDER), 0u);
}

TEST_F(GmViewInputTest, DropQueryTable) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t mapKind;
        bool cinematic;
        int32_t answer;   // -1: unchanged
    };
    // An answer of 0 refuses the drop, while -1 means the handler did not touch the answer. Gold
    // and items are refused in outposts and cinematics; a skill is answered in an outpost and
    // ignored on a game map.
    const Case cases[] = {
        {"compass", 0, MISSION_MAP_GAME, false, 1},
        {"gold on a game map", 3, MISSION_MAP_GAME, false, 5},
        {"gold in an outpost", 3, MISSION_MAP_OUTPOST, false, 0},
        {"gold in a cinematic", 3, MISSION_MAP_GAME, true, 0},
        {"item", 5, MISSION_MAP_GAME, false, 5},
        {"item in an outpost", 5, MISSION_MAP_OUTPOST, false, 0},
        {"kind 7", 7, MISSION_MAP_OUTPOST, false, 5},
        {"skill in an outpost", 8, MISSION_MAP_OUTPOST, false, 5},
        {"skill on a game map", 8, MISSION_MAP_GAME, false, -1},
        {"kind 9", 9, MISSION_MAP_GAME, false, 9},
        {"kind 10", 10, MISSION_MAP_GAME, false, 10},
        {"gadget value without a hover agent", 15, MISSION_MAP_GAME, false, -1},
        {"kind 2", 2, MISSION_MAP_GAME, false, -1},
        {"kind 20", 20, MISSION_MAP_GAME, false, -1},
    };
    for (const Case& c : cases) {
        Place(c.mapKind);
        MakeView(c.cinematic ? GM_VIEW_START_IN_CINEMATIC : 0);
        uint32_t data[3] = {7, 0, 1};
        // Starts at a value that no case writes, so an untouched answer can be told from a
        // refusal.
        int32_t answer = -1;
        FrameMsgDrag drag{0.1f, 0.2f, c.kind, data, 0, &answer, 0, 0};
        DragOver(&drag);
        EXPECT_EQ(answer, c.answer) << c.name;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

TEST_F(GmViewInputTest, GoldAndItemsDroppedOnTheWorld) {
    MakeView();
    // The dragged value is passed by address, and the local copy lives until Drop returns.
    auto drop = [this](uint32_t kind, uint32_t value) {
        int32_t accepted = 5;
        FrameMsgDrag drag{0.1f, 0.2f, kind, &value, 5, &accepted, 0, 0};
        Drop(&drag);
    };
    // With one piece there is nothing to split, so it is dropped without a question; with 500 the
    // dialog opens and nothing is sent yet.
    World().gold = 1;
    drop(3, 0);
    EXPECT_EQ(Sent(), (Sends{{53, 1}})) << "one piece of gold goes at once";
    World().gold = 500;
    drop(3, 0);
    EXPECT_NE(FrameGetChild(m_view, 105), 0u) << "the split dialog asks how much";

    Requests().clear();
    // Item 70 is single and item 71 is a stack of three. Item 72, dropped below, is never added,
    // so the lookup fails and nothing may be sent.
    World().items[70] = {70, 1, TextEncodeId(5000)};
    World().items[71] = {71, 3, TextEncodeId(5001)};
    drop(5, 71);
    EXPECT_NE(FrameGetChild(m_view, 106), 0u) << "a stack asks how many";
    drop(5, 72);
    EXPECT_TRUE(Sent().empty()) << "an item that is gone";
    // A minute back is just outside the time in which a drop asks first, so the item goes at once,
    // with a count of 1.
    GmViewGetState().lastTradePressMs = TimeGetMs() - 60000;
    drop(5, 70);
    EXPECT_EQ(Sent(), (Sends{{50, 70, 1}}));
    // Within a minute of the trade button it asks first.
    Requests().clear();
    GmViewGetState().lastTradePressMs = TimeGetMs() - 1000;
    drop(5, 70);
    EXPECT_TRUE(Sent().empty());
    const FrameId prompt = FrameGetChild(m_view, 91);
    ASSERT_NE(prompt, 0u);
    // The item waits in the prompt's user data, and confirming sends the same message as the
    // direct drop would have.
    EXPECT_EQ(FrameGetUserData(prompt), 70u);
    FrameNotifyParent(prompt, 11, 0, nullptr);
    EXPECT_EQ(Sent(), (Sends{{50, 70, 1}}));
}

TEST_F(GmViewInputTest, AGadgetValueDroppedOnTheHoveredGadgetGoesToTheServer) {
    MakeView();
    // The hovered agent is the receiver. Without one, the same kind leaves the answer unchanged,
    // as the table above shows.
    AvSelectSetHover(CHEST);
    uint32_t value = 9;
    int32_t answer = -1;
    FrameMsgDrag drag{0.1f, 0.2f, 15, &value, 0, &answer, 0, 0};
    DragOver(&drag);
    // The query must accept with 15 before the drop, and the drop reuses the same record with that
    // answer in it.
    EXPECT_EQ(answer, 15);
    Requests().clear();
    Drop(&drag);
    EXPECT_EQ(Sent(), (Sends{{88, CHEST, 9}}));
}

}  // namespace

namespace {

// Filled by a captureless function and therefore outside the test; it is cleared first because it
// outlives a single run.
std::vector<std::vector<uint32_t>> s_skillUses;

TEST_F(GmViewInputTest, SkillKeysUseTheControlledCharactersSkillBarSlots) {
    s_skillUses.clear();
    GmViewSetSkillUse([](uint32_t agent, uint32_t slot) -> uint32_t {
        s_skillUses.push_back({agent, slot});
        return 0;
    });
    MakeView();
    // The slot is the key less 164, so 164 is slot 0 and 171 slot 7, the last of eight.
    KeyDown(164);
    KeyDown(171);
    // Key 165 would be slot 1, but without a controlled character it adds no entry to the two
    // expected.
    World().controlled = 0;
    KeyDown(165);
    EXPECT_EQ(s_skillUses, (std::vector<std::vector<uint32_t>>{{ME, 0}, {ME, 7}}));
    // Taken out again, so skill keys in later tests do nothing.
    GmViewSetSkillUse(nullptr);
}

}  // namespace

namespace {

constexpr uint32_t MATE = 50;        // player 5's character
constexpr uint32_t HENCHMAN = 51;
constexpr uint32_t FAR_HENCHMAN = 52;   // out of sight: no view

class GmViewPartyKeysTest : public GmViewInputTest {
protected:
    void SetUp() override {
        GmViewInputTest::SetUp();
        AddAgent(MATE, AV_TYPE_CHARACTER, 1, 0, 5);
        World().Character(MATE).playerId = 5;
        AddAgent(HENCHMAN, AV_TYPE_CHARACTER, 1);
        World().partyPlayers[PARTY_OWN] = {MY_PLAYER, 5};
        // Players come before henchmen, so the slots are 0 the player, 1 the mate, 2 the far
        // henchman and 3 the near one. The far one has no agent in the view's world.
        World().partyHenchmen[PARTY_OWN] = {FAR_HENCHMAN, HENCHMAN};
        MakeView();
    }
};

TEST_F(GmViewPartyKeysTest, MemberKeysSelectTheirSlotWithoutInteracting) {
    // The slot is the key less 150: 151 is the mate in slot 1 and 153 the near henchman in slot 3.
    // Key 157 would be slot 7 of a party of four, and it keeps the old target instead of clearing
    // it.
    KeyDown(151);
    EXPECT_EQ(AvSelectGetManualTarget(), MATE);
    KeyDown(153);
    EXPECT_EQ(AvSelectGetManualTarget(), HENCHMAN);
    KeyDown(157);   // no such slot
    EXPECT_EQ(AvSelectGetManualTarget(), HENCHMAN);
    EXPECT_TRUE(Sent().empty()) << "no interaction, no follow-up for a living player";
}

TEST_F(GmViewPartyKeysTest, CyclingSkipsMembersOutOfSightAndWraps) {
    // Starting in slot 1, the first step passes over slot 2 and lands on 3, and the next wraps to
    // 0. Shift goes from 0 back to 3, and key 203 goes back again, past 2, to 1.
    AvSelectSetTarget(MATE);
    KeyDown(202);
    EXPECT_EQ(AvSelectGetManualTarget(), HENCHMAN) << "the far henchman has no view";
    KeyDown(202);
    EXPECT_EQ(AvSelectGetManualTarget(), ME) << "wraps to the first slot";
    KeyDown(202, SHIFT);
    EXPECT_EQ(AvSelectGetManualTarget(), HENCHMAN) << "Shift goes back";
    KeyDown(203);
    EXPECT_EQ(AvSelectGetManualTarget(), MATE);
}

}  // namespace
