// The Root frame: its children, web links with and without the player's
// confirmation, the minimise before a link opens in full screen, and the
// account notice.
#include "ui/shell/uiroot.h"

#include "base/services/url.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/osinput.h"
#include "engine/frame/frame_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "engine/text/text_testing.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"
#include "game/char/charworldmsg.h"
#include "game/guild/guildcli.h"
#include "ui/uimsg.h"

#include <memory>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// Builds a real UI with its Root frame for each case, drives it with broadcasts, button
// notifications and keys, and reads what it did from recorders. The file-scope lists take the
// calls that leave through the shell hook and the service tables, while a probe frame collects the
// broadcasts about links. UI work is queued for the game context and run by a Step, so an
// expectation holds only after the turn that carries out its cause. The file-scope state outlives
// a case and has to be cleared at the start of the next one that uses it.
constexpr uint32_t REC_ROOT_PROBE = 7;

std::vector<std::string> s_shellOpened;
std::vector<std::string> s_rootCalls;

// The answer of the isFullScreen service. The service reads it on each call, so a case can change
// it between two links.
bool s_fullScreen = false;

// Writes to both lists: s_shellOpened keeps the address, s_rootCalls keeps the place of the
// opening among the service calls, so that a minimise before it can be told from one after it.
int RecordShellOpen(const char* address) {
    s_shellOpened.push_back(address);
    s_rootCalls.push_back("shell open");
    return 42;
}

const UiShellServices s_rootServices = [] {
    UiShellServices services{};
    // The handler calls and the account name do nothing and leave no record. The cases compare
    // s_rootCalls as a whole, and an entry from here would break each of those comparisons.
    services.startGameHandler = [] {};
    services.stopGameHandler = [] {};
    services.setAccountName = [](const char16_t*) {};
    services.getAccountName = []() -> const char16_t* { return u""; };
    services.closeGameLink = [] { s_rootCalls.push_back("closeGameLink"); };
    services.resetAccessMasks = [] { s_rootCalls.push_back("resetAccessMasks"); };
    services.requestExit = [] { s_rootCalls.push_back("requestExit"); };
    services.isFullScreen = [] { return s_fullScreen; };
    services.minimiseGameWindow = [] { s_rootCalls.push_back("minimise"); };
    return services;
}();

class UiRootFrame : public FrameTest {
protected:
    // The order matters: preferences come before the frame system, and the text source, shell
    // hook, services and probe are all in place before UiCreate runs, so the Root frame finds them
    // from its first message on.
    void SetUp() override {
        // The preferences at their defaults, none read from the machine.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        FrameTest::SetUp();
        // The dialogs decode their texts in the game context.
        InTurn([this] {
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetFallback(u"Text");
        });
        // Runs the queued turn, so the text source exists before any dialog can ask for a text.
        Step();
        s_shellOpened.clear();
        s_rootCalls.clear();
        s_fullScreen = false;
        // The former opener is kept because the hook is global; TearDown puts it back.
        m_oldShell = UrlSetShellOpen(RecordShellOpen);
        UiSetShellServices(&s_rootServices);
        m_probe = MakeFrame(0, REC_ROOT_PROBE);
        // The shell reset is subscribed here but gets no recorder; the quit dialog's case adds its
        // own.
        for (uint32_t msgId : {UI_MSG_URL_OPENED, UI_MSG_URL_DECLINED, UI_MSG_SHELL_RESET})
            FrameSubscribeMsg(m_probe, msgId);
        // The address is copied into a string during the call. The prefix lets one list show both
        // the kind and the order of the two link broadcasts.
        RecOn(REC_ROOT_PROBE, UI_MSG_URL_OPENED, [this](const FrameMsgHdr*, void* msg, void*) {
            m_broadcastUrls.push_back(std::string("opened ") + static_cast<const char*>(msg));
            return 0;
        });
        RecOn(REC_ROOT_PROBE, UI_MSG_URL_DECLINED, [this](const FrameMsgHdr*, void* msg, void*) {
            m_broadcastUrls.push_back(std::string("declined ") + static_cast<const char*>(msg));
            return 0;
        });
        InTurn([] { UiCreate(); });
        Step();
        // Only a starting value. The loop walks the frames and takes the one that has UiRootProc
        // among its classes, the last one if several match; with no match the starting value
        // stays.
        m_root = FrameGetChild(0, 0);
        for (FrameId child = FrameGetRelative(1, 1, 0); child; child = FrameGetRelative(1, 5, child))
            if (FrameHasClass(child, UiRootProc))
                m_root = child;
    }
    void TearDown() override {
        UrlSetShellOpen(m_oldShell);
        UiSetShellServices(nullptr);
        // The text source is destroyed in a turn of the game context, as it was made, and the Step
        // must run that turn before the base class takes the frames down.
        InTurn([this] { m_strings.reset(); });
        Step();
        FrameTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }
    // Looks the child up afresh on each call, so the result also tells whether a dialog is open
    // now; an id kept from earlier cannot tell that.
    FrameId Child(int32_t code) { return FrameGetChild(m_root, code); }
    // Runs fn in the next turn of the game context, and that turn.
    void Do(std::function<void()> fn) {
        // Callers may capture locals by reference, because the Step below runs the function before
        // Do returns.
        InTurn(std::move(fn));
        Step();
    }

    std::unique_ptr<CTextSourceFake> m_strings;

    UrlShellOpenProc m_oldShell = nullptr;
    FrameId m_root = 0;
    FrameId m_probe = 0;
    // Needs no clearing in SetUp: the test framework makes a new fixture object for each case,
    // unlike the file-scope lists.
    std::vector<std::string> m_broadcastUrls;
};

TEST_F(UiRootFrame, CreatesTheCaptionButtonsAndTheGameFrame) {
    ASSERT_TRUE(m_root);
    for (int32_t code : {UI_ROOT_CHILD_GAME, UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
        EXPECT_TRUE(Child(code)) << code;
    EXPECT_TRUE(FrameHasClass(m_root, UiRootOptionsProc));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN) << "the pregame stand-in starts at the login";
    // The notification is sent in the button's name, without a mouse click. The list must hold
    // requestExit alone, so this button neither closes the game link nor goes through the quit
    // dialog.
    Do([&] { FrameNotifyParent(Child(UI_ROOT_CHILD_BTN_EXIT), 6, 0, nullptr); });
    EXPECT_EQ(s_rootCalls, (std::vector<std::string>{"requestExit"}));
}

TEST_F(UiRootFrame, ALinkOpensAtOnceWhenThePlayerDoesNotWantToBeAsked) {
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_GENERIC, 0); });
    Do([&] { UiOpenUrl("https://www.example.com/page"); });
    Step();
    EXPECT_FALSE(Child(UI_ROOT_CHILD_URL_CONFIRM));
    EXPECT_EQ(s_shellOpened, (std::vector<std::string>{"https://www.example.com/page"}));
    EXPECT_EQ(m_broadcastUrls, (std::vector<std::string>{"opened https://www.example.com/page"}));
}

TEST_F(UiRootFrame, TheConfirmationOpensTheLinkAndTheTickedBoxStopsTheQuestion) {
    // Both flags start at 1, so the case can show that the ticked box clears only the flag
    // belonging to the kind of link that was asked about.
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_GENERIC, 1); });
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_WIKI, 1); });
    Do([&] { UiOpenUrl("https://wiki.example.com/Skill"); });
    Step();
    FrameId dialog = Child(UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(s_shellOpened.empty()) << "nothing opens before the player answers";
    // The tick alone changes nothing yet; the confirming button after it is what opens the link
    // and puts the question off.
    Do([&] { DlgMsgSetChecked(dialog, 1); });
    Do([&] { FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BTN5, 0, nullptr); });
    Step();
    EXPECT_EQ(s_shellOpened, (std::vector<std::string>{"https://wiki.example.com/Skill"}));
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WARN_URL_WIKI), 0u) << "the wiki's question is off";
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WARN_URL_GENERIC), 1u) << "other links still ask";
    // The answered dialog is removed here, so the check after the second link can only find a
    // dialog which that link opened.
    Do([&] { FrameDestroy(dialog); });
    Step();

    Do([&] { UiOpenUrl("https://wiki.example.com/Other"); });
    Step();
    EXPECT_FALSE(Child(UI_ROOT_CHILD_URL_CONFIRM));
    // The list was not cleared, so 2 means the first wiki link plus this one, opened without a
    // question.
    EXPECT_EQ(s_shellOpened.size(), 2u);
}

// No form names the Root frame's message dialogs: the frame keeps the link
// question in its middle at the size the dialog asks for (it sat in the
// bottom-left corner).
TEST_F(UiRootFrame, TheLinkQuestionStandsInTheMiddle) {
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_GENERIC, 1); });
    Do([&] { UiOpenUrl("http://www.example.com/"); });
    Step();
    Step();
    const FrameId dialog = Child(UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_TRUE(dialog);
    FramePoint pos{};
    FrameSize size{}, parent{};
    FrameGetRects(dialog, &pos, &size, &parent, nullptr);
    // A dialog of no size would pass the centre checks just by having its corner in the middle, so
    // the size is checked first.
    ASSERT_GT(size.width, 0.0f);
    ASSERT_GT(size.height, 0.0f);
    // Compares centres: a dialog 400 wide in a parent 1000 wide has to start at 300, since 300 +
    // 200 = 500. One unit of rounding is allowed.
    EXPECT_NEAR(pos.x + size.width / 2, parent.width / 2, 1.0f);
    EXPECT_NEAR(pos.y + size.height / 2, parent.height / 2, 1.0f);
}

TEST_F(UiRootFrame, ADeclinedLinkIsBroadcastAndNotOpened) {
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_GENERIC, 1); });
    Do([&] { UiOpenUrl("http://www.example.com/"); });
    Step();
    FrameId dialog = Child(UI_ROOT_CHILD_URL_CONFIRM);
    ASSERT_TRUE(dialog);
    // The box is not ticked, so declining must leave the preference at 1, and the next link asks
    // again.
    Do([&] { FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BTN2, 0, nullptr); });
    Step();
    EXPECT_TRUE(s_shellOpened.empty());
    EXPECT_EQ(m_broadcastUrls, (std::vector<std::string>{"declined http://www.example.com/"}));
    EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WARN_URL_GENERIC), 1u);
}

TEST_F(UiRootFrame, OnlyWebAddressesReachTheShell) {
    // With the question on, the lists would stay empty merely because a dialog was waiting.
    // Switching it off leaves the address check as the only thing that can stop these.
    Do([&] { PrefSetFlag(UI_PREF_FLAG_WARN_URL_GENERIC, 0); });
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "calc.exe", "-new-window"}) {
        Do([&] { UiOpenUrl(url); });
        Step();
    }
    EXPECT_TRUE(s_shellOpened.empty());
    EXPECT_TRUE(m_broadcastUrls.empty()) << "a refused address is not reported as opened";
}

TEST_F(UiRootFrame, ALinkOpenedInFullScreenMinimisesTheGameWindowFirst) {
    // Calls the opening step directly, past the question and its preferences, so only the window's
    // state differs between the two halves.
    Do([&] { UiRootOpenUrlNow("https://www.example.com/"); });
    EXPECT_EQ(s_rootCalls, (std::vector<std::string>{"shell open"})) << "a window stays as it is";
    s_fullScreen = true;
    Do([&] { UiRootOpenUrlNow("https://www.example.com/"); });
    // The list still holds the first half's entry. The second half adds two, and the minimise has
    // to stand before its shell open.
    EXPECT_EQ(s_rootCalls, (std::vector<std::string>{"shell open", "minimise", "shell open"}));
}

TEST_F(UiRootFrame, TheAccountNoticeAsksAndLeavesToCharacterSelect) {
    // Starts at a value that no check expects, so the 0 below proves that the Root frame wrote an
    // answer. The answers then run 0 before the notice, 3 while it is up and 1 after the
    // confirming button.
    uint32_t value = 7;
    Do([&] { FrameBroadcastMsg(UI_MSG_SHOW_STORE_NOTICE_GET, nullptr, &value); });
    EXPECT_EQ(value, 0u);
    Do([&] { FrameBroadcastMsg(UI_MSG_SHOW_STORE_NOTICE, UiMsgWord(3), nullptr); });
    Step();
    FrameId dialog = Child(UI_ROOT_CHILD_ACCOUNT_NOTICE);
    ASSERT_TRUE(dialog);
    Do([&] { FrameBroadcastMsg(UI_MSG_SHOW_STORE_NOTICE_GET, nullptr, &value); });
    EXPECT_EQ(value, 3u);
    Do([&] { FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BTN5, 0, nullptr); });
    Step();
    Do([&] { FrameBroadcastMsg(UI_MSG_SHOW_STORE_NOTICE_GET, nullptr, &value); });
    EXPECT_EQ(value, 1u);
    // The order is part of the check: the access masks are reset before the game link closes.
    EXPECT_EQ(s_rootCalls, (std::vector<std::string>{"resetAccessMasks", "closeGameLink"}));
}

}  // namespace

namespace {

TEST_F(UiRootFrame, TheQuitDialogOpensOutsideTheLoginAndItsExitLeavesTheGame) {
    std::vector<UiMsgShellReset> resets;
    RecOn(REC_ROOT_PROBE, UI_MSG_SHELL_RESET, [&resets](const FrameMsgHdr*, void* msg, void*) {
        // The record is copied, since the checks read it after the broadcast has ended.
        resets.push_back(*static_cast<const UiMsgShellReset*>(msg));
        return 0;
    });
    Do([] { FrameBroadcastMsg(UI_MSG_QUIT_DIALOG_OPEN, nullptr, nullptr); });
    EXPECT_FALSE(Child(UI_ROOT_CHILD_QUIT)) << "not at the login";

    const FrameId pregame = FrameGetChild(Child(UI_ROOT_CHILD_GAME), UI_GAME_CHILD_PREGAME);
    ASSERT_TRUE(pregame);
    // Moves the pregame on to character select without a real login, because the quit dialog does
    // not open in the login state.
    Do([&] { FrameSendMsg(pregame, UI_PREGAME_MSG_LOGIN_DONE, nullptr, nullptr); });
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_SELECT);
    Do([] { FrameBroadcastMsg(UI_MSG_QUIT_DIALOG_OPEN, nullptr, nullptr); });
    const FrameId quit = Child(UI_ROOT_CHILD_QUIT);
    ASSERT_TRUE(quit);
    Do([&] { FrameNotifyParent(quit, DLG_MSG_NOTIFY_BTN2, 0, nullptr); });
    EXPECT_FALSE(Child(UI_ROOT_CHILD_QUIT)) << "the second button only closes it";
    EXPECT_TRUE(resets.empty());

    Do([] { FrameBroadcastMsg(UI_MSG_QUIT_DIALOG_OPEN, nullptr, nullptr); });
    ASSERT_TRUE(Child(UI_ROOT_CHILD_QUIT));
    // The dialog is looked up again, as the earlier id belongs to the one that the second button
    // closed.
    Do([&] { FrameNotifyParent(Child(UI_ROOT_CHILD_QUIT), DLG_MSG_NOTIFY_BTN6, 0, nullptr); });
    EXPECT_FALSE(Child(UI_ROOT_CHILD_QUIT));
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].leaving, 1u);
    EXPECT_EQ(resets[0].toCharSelect, 0u) << "leave the game altogether";
    // This way out goes through the shell reset and the game link; requestExit, which the caption
    // button calls, must not appear.
    EXPECT_EQ(s_rootCalls, (std::vector<std::string>{"closeGameLink"}));
}

}  // namespace

namespace {

std::vector<std::string> s_shots;
// Set by begin and cleared by take, so one key press leads to one shot; left set, it would go on
// reporting a shot as due.
bool s_shotPending = false;

// Filled by position, so the three functions must keep the order of the struct's members: begin,
// isPending, take.
const UiRootScreenshot s_recordingShots = {
    [](uint32_t keepUi) {
        s_shots.push_back("begin " + std::to_string(keepUi));
        s_shotPending = true;
    },
    [] { return s_shotPending; },
    [] {
        s_shots.push_back("take");
        s_shotPending = false;
    },
};

TEST_F(UiRootFrame, TheScreenshotKeyBeginsAShotThatTheNextFrameTakes) {
    s_shots.clear();
    s_shotPending = false;
    UiRootSetScreenshot(&s_recordingShots);
    // Print Screen stands for the screenshot command, as the default keys have it.
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    // The key table is shared by the whole process, so the one changed entry is kept and written
    // back at the end of the case.
    const uint32_t before = table[OS_KEY_PRINT_SCREEN];
    table[OS_KEY_PRINT_SCREEN] = 174;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    // Press and release each get a turn of their own, so the frames see two separate key events.
    auto press = [this] {
        SysUserOsKey(SYS_VK_SNAPSHOT, true);
        Step();
        SysUserOsKey(SYS_VK_SNAPSHOT, false);
        Step();
    };
    press();
    Step();
    EXPECT_EQ(s_shots, (std::vector<std::string>{"begin 1", "take"}));
    // With Shift the shot leaves the UI out.
    SysUserOsKey(SYS_VK_SHIFT, true);
    // Shift goes down a turn before the key and stays down until after its release, so the key
    // message carries the modifier and begin gets 0 in place of 1.
    Step();
    press();
    SysUserOsKey(SYS_VK_SHIFT, false);
    Step();
    EXPECT_EQ(s_shots, (std::vector<std::string>{"begin 1", "take", "begin 0", "take"}));
    // Also keeps the recording table from staying installed for later cases.
    UiRootSetScreenshot(nullptr);
    press();
    EXPECT_EQ(s_shots.size(), 4u) << "without the module the key does nothing";
    table[OS_KEY_PRINT_SCREEN] = before;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
}

}  // namespace

namespace {

std::vector<std::string> s_social;
// One encoded line shared by the messages and by the player's name. Pointers into it are handed
// out, so it must not be assigned again while they are in use.
std::u16string s_codedLine;
std::vector<std::pair<uint32_t, std::u16string>> s_logged;

const UiShellSocial s_recordingSocial = [] {
    UiShellSocial social{};
    social.chatBegin = [] { s_social.push_back("begin"); };
    social.chatEnd = [] { s_social.push_back("end"); };
    // The pair holds the channel first, the reverse of the parameters, and a copy of the text.
    social.chatAppend = [](const char16_t* text, uint32_t channel) { s_logged.push_back({channel, text}); };
    social.chatReleaseWhispers = [] { s_social.push_back("release"); };
    social.chatHoldWhispers = [] { s_social.push_back("hold"); };
    social.chatRefreshNames = [] { s_social.push_back("names"); };
    social.clearSentLines = [] { s_social.push_back("clear sent"); };
    social.playerCodedName = [](uint32_t player) -> const char16_t* {
        // Only player 5 has a name. Player 6 gets null, which is the case of a line that must not
        // be logged.
        return player == 5 ? s_codedLine.c_str() : nullptr;
    };
    return social;
}();

// The chat log runs from the entry into a world until the next entry
// record without one; whispers wait for a world to show; lines of all four
// kinds are logged, other players' names and tags as literal text.
TEST_F(UiRootFrame, TheChatLogFollowsTheWorldsEntryAndKeepsEveryKindOfLine) {
    s_social.clear();
    s_logged.clear();
    // Encoded in a turn of the game context and before c_str() is taken below, as the assignment
    // may move the string's buffer.
    Do([] { s_codedLine = TextEncodeId(2000); });
    const char16_t* coded = s_codedLine.c_str();
    UiSetShellSocial(&s_recordingSocial);
    const UiMsgChatMessage before{3, coded};
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAT_MESSAGE, const_cast<UiMsgChatMessage*>(&before), nullptr); });
    EXPECT_TRUE(s_logged.empty()) << "no log before a world is entered";

    // The first number is 1 for an entry into a world; the record sent near the end has 0 there,
    // for none.
    UiMsgGameEnter enter{1, 0};
    Do([&] { FrameBroadcastMsg(UI_MSG_GAME_ENTER, &enter, nullptr); });
    Do([] { FrameBroadcastMsg(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr); });
    // Checked after both broadcasts: the sent lines are cleared and the log begun before the held
    // whispers are released.
    EXPECT_EQ(s_social, (std::vector<std::string>{"clear sent", "begin", "release"}));

    Do([&] { FrameBroadcastMsg(UI_MSG_CHAT_MESSAGE, const_cast<UiMsgChatMessage*>(&before), nullptr); });
    CharWorldUi::UiMsgAgentChatMessage spoken{1, coded, coded, 9, 0};
    Do([&] { FrameBroadcastMsg(CharWorldUi::UI_MSG_AGENT_CHAT_MESSAGE, &spoken, nullptr); });
    // A control unit in another player's tag stays literal text.
    CharCliChatNamedMsg named{6, coded, u"Ana", u"T\x0002G"};
    Do([&] { FrameBroadcastMsg(CharWorldUi::UI_MSG_CHAT_NAMED_MESSAGE, &named, nullptr); });
    CharCliChatPlayerMsg known{11, coded, 5};
    CharCliChatPlayerMsg unknown{11, coded, 6};
    Do([&] { FrameBroadcastMsg(CharWorldUi::UI_MSG_PLAYER_CHAT_MESSAGE, &known, nullptr); });
    Do([&] { FrameBroadcastMsg(CharWorldUi::UI_MSG_PLAYER_CHAT_MESSAGE, &unknown, nullptr); });
    // Five lines were sent since the entry, on channels 3, 1, 6, 11 and 11; the last, from player
    // 6, is dropped.
    ASSERT_EQ(s_logged.size(), 4u) << "a player without a name is not logged";
    EXPECT_EQ(s_logged[0], (std::pair<uint32_t, std::u16string>{3, s_codedLine}));
    EXPECT_EQ(s_logged[1].first, 1u);
    EXPECT_EQ(s_logged[2].first, 6u);
    // Searched for, not compared whole, so the check does not depend on the encoding around the
    // name.
    EXPECT_NE(s_logged[2].second.find(u"Ana"), std::u16string::npos);
    EXPECT_NE(s_logged[2].second.find(u"T\xFFFDG"), std::u16string::npos);
    EXPECT_EQ(s_logged[3].first, 11u);

    // This and the three party messages below account for the four "names" entries in the final
    // list.
    Do([&] { FrameBroadcastMsg(UI_MSG_GUILD_MEMBER_REMOVED, UiMsgWord(0), nullptr); });
    // The party's players change the names too.
    PartyCliOwnMsg own{5, 1};
    PartyCliPlayerMsg joined{0, 7, 0, 0};
    PartyCliPlayerRemovedMsg gone{0, 7};
    Do([&] { FrameBroadcastMsg(UI_MSG_PARTY_OWN_SET, &own, nullptr); });
    Do([&] { FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_ADDED, &joined, nullptr); });
    Do([&] { FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_REMOVED, &gone, nullptr); });
    UiMsgShellReset leave{1, 1};
    Do([&] { FrameBroadcastMsg(UI_MSG_SHELL_RESET, &leave, nullptr); });
    UiMsgGameEnter left{0, 0};
    Do([&] { FrameBroadcastMsg(UI_MSG_GAME_ENTER, &left, nullptr); });
    // The same line that was logged after the entry is now dropped, so the count stays at 4.
    Do([&] { FrameBroadcastMsg(UI_MSG_CHAT_MESSAGE, const_cast<UiMsgChatMessage*>(&before), nullptr); });
    EXPECT_EQ(s_logged.size(), 4u) << "the log stops with the entry record without a world";
    // The shell reset and the entry record without a world add "hold" and "clear sent"; chatEnd is
    // not among the expected calls.
    EXPECT_EQ(s_social,
              (std::vector<std::string>{"clear sent", "begin", "release", "names", "names", "names", "names", "hold",
                                        "clear sent"}));
    UiSetShellSocial(nullptr);
}

}  // namespace
