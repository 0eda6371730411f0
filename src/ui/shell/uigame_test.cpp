// The Game frame as the UI's state machine: a script of the game modules'
// UI messages and the pregame screen's notifications, with the child set
// alive and the top-level state after each step. The screens are recording
// classes; the calls into the game modules are recorded.
#include "ui/shell/uigame.h"

#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame_testing.h"
#include "base/rtl/str/str.h"
#include "game/mission/missionui.h"
#include "net/cli/gcaccount.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uicontext.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// Recording classes of the screens.
constexpr uint32_t REC_LOADING = 0;
// Each index names one recording class: RecClass makes the frame class, RecOn hooks a message of
// it and RecLogOf reads its log. Two screens sharing an index would mix their logs and handlers.
constexpr uint32_t REC_PREGAME = 1;
constexpr uint32_t REC_GAME_VIEW = 2;
constexpr uint32_t REC_CHAR_CREATE = 3;
constexpr uint32_t REC_STORE = 4;
constexpr uint32_t REC_NET_WAIT = 5;
constexpr uint32_t REC_ERROR_BOX = 6;
constexpr uint32_t REC_PROBE = 7;

// The service calls in the order they were made. SetUp empties it before the Game frame is
// created, so front() is the first call of the creation and back() the latest call of the step
// just run.
std::vector<std::string> s_gameCalls;
// What the loadMap service answers; the Game frame hands it back through the accepted pointer of
// the load-map message.
bool s_mapLoads = true;
// What the service comparing the reconnect record answers. It decides whether a lost connection
// offers the reconnect dialog or the connection error box.
bool s_reconnectMatches = false;
const uint8_t s_gameKey[16] = {1};

void GameCall(const std::string& call) { s_gameCalls.push_back(call); }

// The initialiser is positional, so the entries must keep the member order of UiShellServices.
// Many entries share the signature void(), so two of them swapped would still compile and would
// only show up as wrong names in the call log.
const UiShellServices s_recordingServices = {
    [] { GameCall("startGameHandler"); },
    [] { GameCall("stopGameHandler"); },
    [](const char16_t*) { GameCall("setAccountName"); },
    [](const void*) { GameCall("setCharacter"); },
    [](const char16_t*) { GameCall("setCharacterName"); },
    []() -> const uint8_t* { return s_gameKey; },
    []() -> const char16_t* { return u""; },
    [](const void* record) { GameCall(record ? "requestCharacterCreation(record)" : "requestCharacterCreation"); },
    []() -> uint32_t {
        GameCall("retryRequest");
        return 1;
    },
    [] { GameCall("cancelRequests"); },
    [] { GameCall("closeGameLink"); },
    []() -> bool {
        // The call is logged and then answered with false, so no test here sees a reconnect
        // succeed.
        GameCall("reconnect");
        return false;
    },
    [](const uint8_t*) { return s_reconnectMatches; },
    [] { GameCall("deleteReconnectRecord"); },
    []() -> bool { return false; },
    [] { GameCall("resetAccessMasks"); },
    [] { GameCall("logout"); },
    [](const UiMsgMissionLoadMap* load) {
        // Only the mission goes into the log, so "loadMap 7" says nothing about the map name or
        // the position passed along with it.
        GameCall("loadMap " + std::to_string(load->mission));
        return s_mapLoads;
    },
    [] { GameCall("requestExit"); },
    [] { return false; },
    [] { GameCall("minimiseGameWindow"); },
    nullptr,
    nullptr,
};

// A Game frame whose main screens are recording classes and whose services write to s_gameCalls. A
// test sends it messages through Broadcast or NotifyFromPregame, then compares Children() with
// UiGetState(): the first shows which screens live, the second which of them counts.
class UiGameFrame : public FrameTest {
protected:
    // The order matters: creating the Game frame already calls startGameHandler, opens the pregame
    // frame and broadcasts the rating timer stop. The services, the classes and the probe's
    // subscriptions must therefore be in place before FrameCreate, or the first test would miss
    // these effects.
    void SetUp() override {
        FrameTest::SetUp();
        s_gameCalls.clear();
        s_mapLoads = true;
        s_reconnectMatches = false;
        UiSetShellServices(&s_recordingServices);
        // The members left null, such as the account screens, the reconnect dialog and the
        // question box, give blank frames. Tests can check that these are alive but find no
        // recorded messages of theirs.
        UiGameScreenClasses classes{};
        classes.loading = RecClass(REC_LOADING);
        classes.pregame = RecClass(REC_PREGAME);
        classes.gameView = RecClass(REC_GAME_VIEW);
        classes.charCreate = RecClass(REC_CHAR_CREATE);
        classes.store = RecClass(REC_STORE);
        classes.netWait = RecClass(REC_NET_WAIT);
        classes.errorBox = RecClass(REC_ERROR_BOX);
        UiGameSetScreenClasses(&classes);
        // The handler reads m_pregameState at the moment of the question, so a test moves the
        // pregame to another state by assigning the field, without sending a message.
        RecOn(REC_PREGAME, UI_PREGAME_MSG_GET_STATE, [this](const FrameMsgHdr*, void*, void* out) {
            *static_cast<uint32_t*>(out) = m_pregameState;
            return 0;
        });
        // A frame outside the Game frame that subscribes to three broadcasts, so that what the
        // Game frame announces to the rest of the UI can be counted.
        m_probe = MakeFrame(0, REC_PROBE);
        for (uint32_t msgId : {UI_MSG_GAME_ENTER, UI_MSG_RATING_TIMER_STOP, UI_MSG_SHELL_RESET})
            FrameSubscribeMsg(m_probe, msgId);
        m_game = FrameCreate(0, 0, 2, UiGameProc, 0, u"Game");
        Step();
    }
    void TearDown() override {
        UiGameSetScreenClasses(nullptr);
        UiSetShellServices(nullptr);
        FrameTest::TearDown();
    }

    // The child codes now alive. A frame under destruction can still be found by its code, hence
    // the second condition. The loop ends at the highest enumerator, so a child added after
    // UI_GAME_CHILD_LEAVE_ERROR needs a new bound here.
    std::set<int32_t> Children() {
        std::set<int32_t> alive;
        for (int32_t code = 0; code <= UI_GAME_CHILD_LEAVE_ERROR; ++code) {
            FrameId child = FrameGetChild(m_game, code);
            if (child && !FrameIsDestroying(child))
                alive.insert(code);
        }
        return alive;
    }
    // Unlike Children(), this also returns a child that is being destroyed.
    FrameId Child(int32_t code) { return FrameGetChild(m_game, code); }
    // The step after the broadcast lets the frames created or destroyed by it settle before the
    // caller checks anything. The record stays the caller's, which is how a test reads an answer
    // written through it.
    void Broadcast(uint32_t msgId, void* record) {
        FrameBroadcastMsg(msgId, record, nullptr);
        Step();
    }
    // Needs a living pregame frame, since the notification is sent in its name. A record travels
    // as its address in param; 0 means none.
    void NotifyFromPregame(uint32_t notifyId, uintptr_t param = 0) {
        FrameNotifyParent(Child(UI_GAME_CHILD_PREGAME), notifyId, param, nullptr);
        Step();
    }
    // Counts over the probe's whole log, including what the Game frame sent while SetUp created
    // it, so expectations are running totals and not the count of the last step.
    uint32_t ProbeCount(uint32_t msgId) {
        uint32_t count = 0;
        for (const Msg& msg : RecLogOf(REC_PROBE))
            count += msg.msgId == msgId;
        return count;
    }
    // Matches on the frame as well as the message, so a message to another frame of the same class
    // does not count.
    bool Received(FrameId frame, uint32_t msgId) {
        for (const Msg& msg : RecLog())
            if (msg.frame == frame && msg.msgId == msgId)
                return true;
        return false;
    }

    FrameId m_game = 0;
    FrameId m_probe = 0;
    uint32_t m_pregameState = UI_STATE_PREGAME_LOGIN;
};

TEST_F(UiGameFrame, AScriptOfUiMessagesWalksTheTopLevelStates) {
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME}));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    // The one stop comes from the creation of the Game frame; no message has been sent yet.
    EXPECT_EQ(ProbeCount(UI_MSG_RATING_TIMER_STOP), 1u);
    EXPECT_EQ(s_gameCalls.front(), "startGameHandler");

    // Only the field changes here and the state follows at once: the Game frame asks the pregame
    // on each query and keeps no copy.
    m_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);

    UiMsgMissionConnecting connecting{7, 0, 1};
    Broadcast(UI_MSG_MISSION_CONNECTING, &connecting);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_LOADING}));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);

    // The start value 7 is neither of the two possible answers, so the check for 1 also proves
    // that the Game frame wrote through the pointer.
    uint32_t accepted = 7;
    UiMsgMissionLoadMap load{{u'A', u'B', 0}, 7, 0, 1.0f, 2.0f, 0.5f, 0, &accepted};
    Broadcast(UI_MSG_MISSION_LOAD_MAP, &load);
    EXPECT_EQ(accepted, 1u);
    EXPECT_EQ(s_gameCalls.back(), "loadMap 7");
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_LOADING}));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);

    // The loading screen is not removed when the world starts: it is told to finish and lives on
    // beside the game view. The state is already the game's, so the game view ranks before the
    // loading screen.
    const FrameId loading = Child(UI_GAME_CHILD_LOADING);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_LOADING, UI_GAME_CHILD_GAME_VIEW}));
    EXPECT_TRUE(Received(loading, UI_LOADING_MSG_FINISH)) << "the loading screen is told to finish";
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
    // The second world-start message finds the game view there already.
    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);

    // The second word set to 1 turns the state into the flagged one, and leaving then ends at the
    // pregame. The tests that send 1, 0 expect a log-out on leaving instead.
    UiMsgShellReset reset{1, 1};
    Broadcast(UI_MSG_SHELL_RESET, &reset);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_FLAGGED);

    UiMsgMissionDisconnected left{0};
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &left);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME})) << "back to character select";
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    // Two world-start messages came in but one enter message went out: the second start found the
    // game view present and did not announce it again.
    EXPECT_EQ(ProbeCount(UI_MSG_GAME_ENTER), 1u);

    // No record is passed, so only the pending flag is set, the from-record flag stays clear and
    // the service is called without a record. The wait dialog opens beside the pregame.
    NotifyFromPregame(UI_PREGAME_NOTIFY_CREATE_CHARACTER);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CREATE_WAIT}));
    EXPECT_EQ(UiGameGetFlags() & (UI_GAME_FLAG_CREATION_PENDING | UI_GAME_FLAG_CREATION_FROM_RECORD),
              UI_GAME_FLAG_CREATION_PENDING);
    EXPECT_EQ(s_gameCalls.back(), "requestCharacterCreation");

    // A failed connection while the creation is pending changes nothing.
    UiMsgMissionConnectResult cancelled{1, {}, 0};
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &cancelled);
    // The wait dialog is gone and the pregame remains. The last call is the record's deletion and
    // not "logout", which the same code 1 causes when no creation is pending.
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME}));
    EXPECT_EQ(s_gameCalls.back(), "deleteReconnectRecord");

    // From the moment it is told that the creation starts, the recording pregame answers the
    // prepare state. The check below then shows that the creation screen outranks it, although the
    // pregame stays alive underneath.
    RecOn(REC_PREGAME, UI_PREGAME_MSG_CREATION_STARTS, [this](const FrameMsgHdr*, void*, void*) {
        m_pregameState = UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
        return 0;
    });
    Broadcast(UI_MSG_MISSION_CREATION_READY, nullptr);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CHAR_CREATE}));
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);

    // The error box is added beside the creation screen. Dialogs take no part in the state, so it
    // stays at character creation.
    UiMsgMissionConnectResult failed{42, {1, 2, 3, 4, 5, 6}, 9};
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &failed);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CHAR_CREATE,
                                             UI_GAME_CHILD_CONNECTION_ERROR}));
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);
}

TEST_F(UiGameFrame, TheStateFollowsTheFirstLiveChildInItsOrder) {
    NotifyFromPregame(UI_PREGAME_NOTIFY_STORE);
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    EXPECT_TRUE(FrameGetState(Child(UI_GAME_CHILD_PREGAME)) & FRAME_STATE_NO_DRAW_MSG) << "covered by the store";
    // Notification 6 is the store's request to close. The Game frame then lets the pregame draw
    // again and tells it that the store has closed.
    FrameNotifyParent(Child(UI_GAME_CHILD_STORE), 6, 0, nullptr);
    Step();
    EXPECT_FALSE(FrameGetState(Child(UI_GAME_CHILD_PREGAME)) & FRAME_STATE_NO_DRAW_MSG) << "shown again";
    EXPECT_TRUE(Received(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_STORE_CLOSED));

    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_GAME_VIEW})) << "the world replaces every screen";
    // A store opened over the game view comes first in the order.
    FrameId store = FrameCreate(m_game, 0x40, UI_GAME_CHILD_STORE, RecClass(REC_STORE), 0, nullptr);
    Step();
    EXPECT_EQ(UiGetState(), UI_STATE_STORE);
    // A child being destroyed is skipped.
    uint32_t stateWhileDestroyed = 0;
    // Asks for the state from inside the store's own destruction, when the frame still exists as a
    // child. The answer must already be the game view's.
    RecOn(REC_STORE, FRAME_MSG_DESTROY, [&stateWhileDestroyed](const FrameMsgHdr*, void*, void*) {
        stateWhileDestroyed = UiGetState();
        return 0;
    });
    FrameDestroy(store);
    Step();
    EXPECT_EQ(stateWhileDestroyed, UI_STATE_GAME);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
}

TEST_F(UiGameFrame, WithoutAGameFrameTheStateIsNone) {
    FrameDestroy(m_game);
    Step();
    EXPECT_EQ(UiGetState(), UI_STATE_NONE);
    // Destroying the Game frame ends what its creation began: startGameHandler was the first call,
    // stopGameHandler is the last.
    EXPECT_EQ(s_gameCalls.back(), "stopGameHandler");
}

TEST_F(UiGameFrame, ConnectionResultsChooseTheirDialogs) {
    struct Case {
        const char* name;
        uint32_t code;
        bool reconnect;
        std::set<int32_t> children;
        const char* lastCall;
    };
    // Code 5 with a matching record leads to the reconnect dialog, code 187 without one to the
    // connection error box. Only in the second case is the record deleted.
    const Case cases[] = {
        {"success", 0, false, {UI_GAME_CHILD_PREGAME}, "startGameHandler"},
        {"cancelled without a creation: log out", 1, false, {UI_GAME_CHILD_PREGAME}, "logout"},
        {"account needs fixing", 106, false,
         {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ACCOUNT_EDIT, UI_GAME_CHILD_ERROR_BOX}, "deleteReconnectRecord"},
        {"lost, fresh reconnect record", 5, true, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_RECONNECT},
         "startGameHandler"},
        {"lost without a record", 187, false, {UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_CONNECTION_ERROR},
         "deleteReconnectRecord"},
    };
    for (const Case& c : cases) {
        // The log is primed with one entry so that back() is valid even if a result causes no
        // call. A case expecting "startGameHandler" therefore means that no service was called at
        // all, as for success and for the reconnect dialog.
        s_gameCalls = {"startGameHandler"};
        s_reconnectMatches = c.reconnect;
        UiMsgMissionConnectResult result{c.code, {}, 0};
        Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &result);
        EXPECT_EQ(Children(), c.children) << c.name;
        EXPECT_EQ(s_gameCalls.back(), c.lastCall) << c.name;
        // Closes the dialogs this case opened and keeps the pregame, so that the next case starts
        // from the same single child.
        for (int32_t code : c.children)
            if (code != UI_GAME_CHILD_PREGAME)
                FrameDestroy(Child(code));
        Step();
    }
}

TEST_F(UiGameFrame, TheConnectionErrorRecordCarriesCodeExtraAndAddress) {
    UiMsgMissionConnectResult failed{42, {1, 2, 3, 4, 5, 6}, 9};
    std::vector<uint8_t> record;
    // The create message points to a word that holds the creation parameter, here the address of a
    // UiGameErrorStart; hence the two steps to reach it. The bytes are copied out for the checks
    // after the broadcast.
    RecOn(REC_ERROR_BOX, FRAME_MSG_CREATE, [&record](const FrameMsgHdr*, void* msg, void*) {
        const UiGameErrorStart* start = reinterpret_cast<const UiGameErrorStart*>(*static_cast<const uintptr_t*>(msg));
        record.assign(start->record, start->record + sizeof(start->record));
        EXPECT_EQ(start->eventId, 16u);
        EXPECT_EQ(start->helpId, 29u);
        return 0;
    });
    Broadcast(UI_MSG_MISSION_CONNECT_RESULT, &failed);
    // Stops the test if the box was never created: the vector would be empty and the copies below
    // would read past its end.
    ASSERT_EQ(record.size(), UI_GAME_ERROR_RECORD_BYTES);
    uint32_t word = 0;
    std::memcpy(&word, record.data(), 4);
    EXPECT_EQ(word, 42u);
    std::memcpy(&word, record.data() + 12, 4);
    EXPECT_EQ(word, 9u);
    // The sixth address word lies at 56 + 5 * 4 = 76 and ends at byte 79, the last of the address
    // range. It must hold 6, the last of the six words sent.
    std::memcpy(&word, record.data() + 56 + 5 * 4, 4);
    EXPECT_EQ(word, 6u);
}

TEST_F(UiGameFrame, AMapThatDoesNotLoadIsRefused) {
    s_mapLoads = false;
    uint32_t accepted = 7;
    UiMsgMissionLoadMap load{{u'A', 0, 0}, 9, 1, 0, 0, 0, 1, &accepted};
    Broadcast(UI_MSG_MISSION_LOAD_MAP, &load);
    EXPECT_EQ(accepted, 0u);
}

TEST_F(UiGameFrame, TheWorldLeftWithAnErrorLogsOutWhenAskedAndShowsTheCode) {
    UiMsgMissionConnecting connecting{7, 0, 1};
    Broadcast(UI_MSG_MISSION_CONNECTING, &connecting);
    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    // With 1, 0 the coming departure is marked to log out, which the disconnect below carries out.
    UiMsgShellReset reset{1, 0};
    Broadcast(UI_MSG_SHELL_RESET, &reset);
    // A code other than 0 adds the leave error box on top of the return to the pregame; a
    // departure with 0 opens none.
    UiMsgMissionDisconnected left{12};
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &left);
    EXPECT_EQ(s_gameCalls.back(), "logout");
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_LEAVE_ERROR}));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
}

// The friend list lives with the Game frame; friends see the player go
// offline, and the chat log ends, before the log-out; a return to
// character select only tells friends.
TEST_F(UiGameFrame, FriendsAndTheChatLogFollowLogOutAndReturn) {
    UiShellSocial social{};
    social.friendStart = [] { GameCall("friendStart"); };
    social.friendStop = [] { GameCall("friendStop"); };
    social.friendSetStatus = [](uint32_t status) { GameCall("friendStatus " + std::to_string(status)); };
    social.chatEnd = [] { GameCall("chatEnd"); };
    UiSetShellSocial(&social);
    // friendStart is called when a Game frame is created, and the one from SetUp is older than the
    // social table. It is replaced, and the log emptied in between, so that front() is the new
    // frame's first call.
    FrameDestroy(m_game);
    Step();
    s_gameCalls.clear();
    m_game = FrameCreate(0, 0, 2, UiGameProc, 0, u"Game");
    Step();
    EXPECT_EQ(s_gameCalls.front(), "friendStart");

    UiMsgMissionConnecting connecting{7, 0, 1};
    Broadcast(UI_MSG_MISSION_CONNECTING, &connecting);
    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    UiMsgMissionDisconnected left{0};
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &left);
    EXPECT_EQ(s_gameCalls.back(), "friendStatus 0") << "back to character select";

    Broadcast(UI_MSG_MISSION_CONNECTING, &connecting);
    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    UiMsgShellReset reset{1, 0};
    Broadcast(UI_MSG_SHELL_RESET, &reset);
    // Drops the "friendStatus 0" of the first return, which could otherwise be mistaken for part
    // of the log-out.
    s_gameCalls.clear();
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &left);
    const std::vector<std::string> logout{"chatEnd", "friendStatus 0", "logout"};
    // Looks for the three calls as one unbroken run: other calls may come before or after it, but
    // none in between, and the order must be exact.
    EXPECT_TRUE(std::search(s_gameCalls.begin(), s_gameCalls.end(), logout.begin(), logout.end()) != s_gameCalls.end());

    // The frame must end while the social table is still installed, since its destruction calls
    // friendStop. The table is a local of this test and is taken out only afterwards.
    FrameDestroy(m_game);
    Step();
    m_game = 0;
    EXPECT_EQ(s_gameCalls.back(), "friendStop");
    UiSetShellSocial(nullptr);
}

}  // namespace

namespace {

// The pregame stand-in as the product has it (no pregame class) with a
// recording login screen: the login screen is its child 0 at the start,
// the login's request reaches it, its notifications reach the Game frame
// and the login's end takes it away.
class UiPregameStandIn : public UiGameFrame {
protected:
    void SetUp() override {
        UiGameFrame::SetUp();
        // The login's end stores the account in the UI's context and reads
        // the preferences.
        UiContextInitialize();
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        FrameDestroy(m_game);
        Step();
        UiGameScreenClasses classes{};
        // The login screen records under REC_PREGAME, which is free here because no pregame class
        // is installed.
        classes.login = RecClass(REC_PREGAME);
        UiGameSetScreenClasses(&classes);
        // The stand-in's corner widgets ask the game modules in the game
        // context.
        InTurn([this] { m_game = FrameCreate(0, 0, 2, UiGameProc, 0, u"Game"); });
        Step();
    }
    // Undoes SetUp in reverse: first the frames' fixture, then the context, the preferences and
    // the parameters.
    void TearDown() override {
        UiGameFrame::TearDown();
        UiContextDestroy();
        PrefTestingReset();
        ParamTestingReset();
    }
    FrameId Login() { return FrameGetChild(Child(UI_GAME_CHILD_PREGAME), 0); }
    // Runs fn in the next turn of the game context, and that turn.
    void Do(std::function<void()> fn) {
        // The turn has run by the time this returns, so a closure may capture the caller's locals
        // by reference.
        InTurn(std::move(fn));
        Step();
    }
};

TEST_F(UiPregameStandIn, HostsTheLoginScreenAndPassesItsNotificationsOn) {
    const FrameId login = Login();
    ASSERT_NE(login, 0u);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);

    InTurn([this] {
        UiPregameAutoLogin request{u"a", u"secret", u"c"};
        FrameSendMsg(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_AUTO_LOGIN, &request, nullptr);
    });
    Step();
    EXPECT_TRUE(Received(login, UI_PREGAME_MSG_AUTO_LOGIN));

    // Create an account: the Game frame opens the account creation.
    static int32_t s_territory = 0;
    InTurn([login] { FrameNotifyParent(login, 7, reinterpret_cast<uintptr_t>(&s_territory), nullptr); });
    Step();
    EXPECT_EQ(Children(), (std::set<int32_t>{UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_ACCOUNT_CREATE}));
    InTurn([this] { FrameDestroy(Child(UI_GAME_CHILD_ACCOUNT_CREATE)); });
    Step();

    // The login finished: the word at the parameter holds the reply's
    // address, which the Game frame reads; the login screen leaves the view
    // (it holds the reply) and the pregame is at character select.
    static uint8_t s_reply[344] = {};
    static uintptr_t s_word = reinterpret_cast<uintptr_t>(s_reply);
    InTurn([login] { FrameNotifyParent(login, 6, reinterpret_cast<uintptr_t>(&s_word), nullptr); });
    Step();
    ASSERT_NE(Login(), 0u);
    EXPECT_FALSE(FrameIsShown(Login()));
    EXPECT_FALSE(FrameIsEnabled(Login()));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    // Searches the whole log, as other calls may follow the setting of the account name.
    EXPECT_NE(std::find(s_gameCalls.begin(), s_gameCalls.end(), "setAccountName"), s_gameCalls.end());
}

}  // namespace

namespace {

std::vector<std::string> s_playHooks;

const UiGamePlay s_recordingPlay = {
    [](FrameId, uint32_t mission, uint32_t friendStatus, uint32_t bytes, const void* summary) {
        // Writes mission, friend status, byte count and the first summary byte, all in decimal.
        // That byte is read unconditionally, so the summary pointer must not be null.
        s_playHooks.push_back("enter " + std::to_string(mission) + " " + std::to_string(friendStatus) + " " +
                              std::to_string(bytes) + " " + std::to_string(static_cast<const uint8_t*>(summary)[0]));
    },
    [](FrameId) { s_playHooks.push_back("resend"); },
    [](FrameId, uint32_t msgId, void*) { s_playHooks.push_back("message " + std::to_string(msgId)); },
    [] { s_playHooks.push_back("upload"); },
};

TEST_F(UiGameFrame, PlaysTravelAndWorldExitsReachThePlayModule) {
    s_playHooks.clear();
    UiGameSetPlay(&s_recordingPlay);
    m_pregameState = UI_STATE_PREGAME_CHAR_SELECT;
    UiPlayCharacter character{};
    character.key[0] = 3;
    character.friendStatus = 2;
    character.summaryBytes = 200;   // more than the record holds: cut to it
    character.summary[0] = 0x5A;
    NotifyFromPregame(UI_PREGAME_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&character));
    EXPECT_EQ(s_gameCalls.back(), "setCharacterName");
    // The play record has no mission, so 877 is the Game frame's own choice. Then come the friend
    // status 2, the byte count cut from 200 to 64, and 0x5A as 90.
    EXPECT_EQ(s_playHooks.back(), "enter 877 2 64 90");

    for (uint32_t msgId : {UI_MSG_PLAY_START_CHARACTER, UI_MSG_PLAY_TRAVEL_HALL, UI_MSG_PLAY_TRAVEL_PLACE,
                           UI_MSG_PLAY_TRAVEL_OWN, UI_MSG_PLAY_TRAVEL_DEFAULT, UI_MSG_PLAY_TRAVEL_DISTRICT,
                           UI_MSG_MISSION_SUMMARY_REQUEST}) {
        // These messages are handed to the play module with their id and record as they came; a
        // null record is passed on too.
        Broadcast(msgId, nullptr);
        EXPECT_EQ(s_playHooks.back(), "message " + std::to_string(msgId));
    }

    UiCharCreated created{};
    created.mission = 12;
    created.character.summaryBytes = 1;
    NotifyFromPregame(UI_PREGAME_NOTIFY_CREATE_CHARACTER);
    // The test creates the creation screen itself instead of waiting for the ready message, then
    // sends notification 8 in its name.
    FrameNotifyParent(FrameCreate(m_game, 0, UI_GAME_CHILD_CHAR_CREATE, RecClass(REC_CHAR_CREATE), 0, nullptr), 8,
                      reinterpret_cast<uintptr_t>(&created), nullptr);
    Step();
    // The mission 12 comes from the record this time. The friend status was left at 0, but a new
    // character is entered with UI_PLAY_FRIEND_STATUS_NEW, which is 4.
    EXPECT_EQ(s_playHooks.back(), "enter 12 4 1 0");

    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
    UiMsgMissionDisconnected left{0};
    Broadcast(UI_MSG_MISSION_DISCONNECTED, &left);
    EXPECT_EQ(s_playHooks.back(), "upload") << "the world left uploads the summary";

    UiMsgPartyText question{0, u"text"};
    Broadcast(UI_MSG_PARTY_TEXT, &question);
    // The party text opened the question box; its notification 11 asks for the last request to be
    // sent again.
    FrameNotifyParent(Child(UI_GAME_CHILD_QUESTION_BOX), 11, 0, nullptr);
    Step();
    EXPECT_EQ(s_playHooks.back(), "resend");
    UiGameSetPlay(nullptr);
}

TEST_F(UiGameFrame, APlayWaitDisablesTheScreens) {
    UiGameOpenPlayWait(m_game);
    Step();
    EXPECT_TRUE(Children().count(UI_GAME_CHILD_PLAY_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
}

}  // namespace

namespace {

TEST_F(UiPregameStandIn, ReturnAtCharacterSelectPlaysTheAccountsFirstCharacter) {
    s_playHooks.clear();
    UiGameSetPlay(&s_recordingPlay);
    GcCharacterInfo info{};
    info.key[0] = 7;
    StrCopy(info.name, u"Aria Vell", GC_CHARACTER_NAME_CHARS);
    info.summaryBytes = 1;
    info.summary[0] = 0x33;
    Do([&] {
        // With a single listed character that is also the current one, the play can only concern
        // this record.
        GcCharacterListSet(info);
        GcSetCurrentCharacterName(u"Aria Vell");
        // The Game frame fills the window as under the Root frame: a frame
        // outside the window takes no keys.
        const FramePlacement fill{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, 0,
                                  0, 0, 0};
        FrameSetPlacement(m_game, &fill);
    });
    auto pressReturn = [this] {
        // Press and release each get a step, so the frames handle them in separate turns.
        SysUserOsKey(SYS_VK_RETURN, true);
        Step();
        SysUserOsKey(SYS_VK_RETURN, false);
        Step();
    };
    // At the login Return is the login screen's.
    pressReturn();
    EXPECT_TRUE(s_playHooks.empty());
    static uint8_t s_loginReply[344] = {};
    static uintptr_t s_loginWord = reinterpret_cast<uintptr_t>(s_loginReply);
    const FrameId login = Login();
    Do([login] { FrameNotifyParent(login, 6, reinterpret_cast<uintptr_t>(&s_loginWord), nullptr); });
    ASSERT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    pressReturn();
    // Compares the complete log, so one press and release plays exactly once and the earlier press
    // at the login added nothing. The last two numbers are the byte count 1 and 0x33 as 51.
    EXPECT_EQ(s_playHooks, (std::vector<std::string>{"enter 877 1 1 51"}));
    EXPECT_EQ(s_gameCalls.back(), "setCharacterName");
    // The character list and the current name belong to the game module and not to the fixture, so
    // they are emptied here, again in a turn of the game context.
    Do([] {
        GcCharacterListClear();
        GcSetCurrentCharacterName(nullptr);
    });
    UiGameSetPlay(nullptr);
}

}  // namespace
