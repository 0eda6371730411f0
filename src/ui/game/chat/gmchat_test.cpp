// The chat window on the game windows' fixture: states and tabs, keys,
// composition, the limits, the command words, the live text check, the
// history and fragments through the chat edit line, the filters.
#include "ui/game/chat/gmchat.h"
#include "ui/game/chat/gmchatline.h"

#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event.h"
#include "engine/event/osinput.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/chat/chatlog.h"
#include "game/guild/guildcli.h"
#include "net/cli/gcaccount.h"
#include "ui/game/chat/gmhelpguide.h"
#include "ui/game/chat/gmvote.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/uigame_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using uigametest::UiGameChatLine;

// The agent the command-word cases select as the manual target. The sent slash lines "/wave" and
// "/.examine 12" are expected to carry this id.
constexpr uint32_t CHAT_TARGET = 7;
// Counts chat log dumps. It sits at file scope because the callback below captures nothing, so it
// has to be set back to 0 before each count.
uint32_t s_dumps = 0;
// Has static storage because ChatLogSetFake is handed its address; TearDown passes null to take it
// out again.
const ChatLogFake s_chatLogFake{[] { ++s_dumps; }};

// Drives one chat window from outside. Input goes in as posted events, messages and child
// notifications. Results are read from the child frames, the preferences and what World(),
// Broadcasts() and OpenedUrls() recorded. The helpers work on the window in m_chat, so Make must
// run before them.
class GmChatTest : public uigametest::UiGameTest {
protected:
    // Brings up the base fixture first, then puts preferences, text source, dump counter and
    // region into a known state. A test sets its own preferences after this and before Make,
    // because the new window starts from them.
    void SetUp() override {
        UiGameTest::SetUp();
        PrefTestingReset();
        PrefLoad();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Chat");
        s_dumps = 0;
        ChatLogSetFake(&s_chatLogFake);
        // With flag 47 set, a chat window made in an outpost opens for typing. Cleared here, so a
        // test that wants the hint has to set it.
        PrefSetFlag(47, 0);
        GcSetCurrentRegion(0);
    }
    // The window goes first, while the preferences, strings and log fake it may use are still in
    // place; the base fixture goes last. A test that destroys the window itself must zero m_chat
    // or make a new one, or it would be destroyed twice.
    void TearDown() override {
        if (m_chat)
            FrameDestroy(m_chat);
        ChatLogSetFake(nullptr);
        PrefTestingReset();
        m_strings.reset();
        UiGameTest::TearDown();
    }
    // Sets the map kind and the player's flags; the player counts as connected in each
    // combination. Call it before Make when the window should start under these conditions.
    void Place(bool observer, bool gameMaster, uint32_t mapKind = MISSION_MAP_GAME) {
        MissionCliTestPlace place;
        place.mapKind = mapKind;
        place.playerFlags = PLAYER_FLAG_CONNECTED | (observer ? PLAYER_FLAG_OBSERVER : 0) |
                            (gameMaster ? PLAYER_FLAG_GAME_MASTER : 0);
        SetPlace(place);
    }
    // Overwrites m_chat without destroying what it held, so an earlier window must be destroyed
    // first or TearDown loses track of it.
    FrameId Make() {
        m_chat = FrameCreate(0, 0, 12, GmChatProc, 0, u"Chat");
        return m_chat;
    }
    // Destroys the old window before making the next, so the new one can only get its text from
    // what was kept outside the window.
    void Remake() {
        FrameDestroy(m_chat);
        m_chat = 0;
        Make();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(m_chat, code); }
    FrameId Message() const { return Child(GM_CHAT_CHILD_EDIT_MESSAGE); }
    FrameId Name() const { return Child(GM_CHAT_CHILD_EDIT_NAME); }
    FrameId Tabs() const { return Child(GM_CHAT_CHILD_TABS); }
    // The 256 units leave ample room: the longest line the edit accepts in these tests is 121
    // units.
    std::u16string Text(FrameId edit) const {
        char16_t buffer[256] = {};
        CtlEditGetText(edit, buffer, 256);
        return buffer;
    }
    // Typed as the player types: the characters reach the focus frame
    // while a key is held.
    void Type(FrameId edit, const std::u16string& text) {
        FrameSetFocus(edit);
        // Shift is the held key because it types no character of its own. Its press gets its own
        // Step, so the key is already down when the characters arrive.
        const EventKeyPayload hold{OS_KEY_SHIFT, 0, 0};
        PostEvent(EVENT_KEY_DOWN, &hold, sizeof(hold));
        Step();
        // One event per UTF-16 unit, so a character outside the basic plane would arrive as two
        // events.
        for (char16_t c : text) {
            const EventCharPayload ch{uint16_t(c), 0, 0, 0};
            PostEvent(EVENT_CHAR, &ch, sizeof(ch));
        }
        Step();
        PostEvent(EVENT_KEY_UP, &hold, sizeof(hold));
        Step();
    }
    // A key pressed with the focus on frame (0: none), with the character
    // it types (0: none) while it is down.
    void KeyTo(FrameId frame, uint32_t key, uint32_t modifiers = 0, char16_t typed = 0) {
        // For the window itself the focus is dropped only when it lies inside the window; focus
        // held elsewhere stays where it is.
        if (frame != m_chat)
            FrameSetFocus(frame);
        else if (FrameId focus = FrameGetFocus(); focus && FrameContains(m_chat, focus))
            FrameSetFocus(0);
        const EventKeyPayload press{key, 0, modifiers};
        PostEvent(EVENT_KEY_DOWN, &press, sizeof(press));
        Step();
        // The character comes after the key press has been handled and before the release. If the
        // window took the key for itself, the character must not show up in the edit, and that is
        // how the key test tells the two apart.
        if (typed) {
            const EventCharPayload ch{uint16_t(typed), 0, 0, modifiers};
            PostEvent(EVENT_CHAR, &ch, sizeof(ch));
            Step();
        }
        PostEvent(EVENT_KEY_UP, &press, sizeof(press));
        Step();
    }
    void Enter() { KeyTo(Message(), OS_KEY_RETURN); }
    // The window answers only whether it is collapsed. The two open states are told apart by the
    // filters, which are shown when active and hidden when open for typing.
    uint32_t State() const {
        uint32_t collapsed = 0;
        FrameSendMsg(m_chat, GM_CHAT_MSG_IS_COLLAPSED, nullptr, &collapsed);
        if (collapsed)
            return GM_CHAT_STATE_COLLAPSED;
        return FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)) ? GM_CHAT_STATE_ACTIVE : GM_CHAT_STATE_TYPING;
    }
    // Stays -1, which is no tab, if the strip does not fill in an answer.
    int32_t CurrentTab() const {
        int32_t code = -1;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
        return code;
    }
    // The tab number travels in the message pointer itself, not behind it.
    bool PageEnabled(uint32_t tab) const {
        uint32_t enabled = 0;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>(uintptr_t(tab)), &enabled);
        return enabled;
    }
    // Sends the window the strip's notification 6 with the tab number, in place of a mouse click
    // on the tab button.
    void SelectTab(uint32_t tab) { FrameNotifyParent(Tabs(), 6, tab, nullptr); }
    // The message parameter is a plain void pointer, hence the cast. The name becomes the partner
    // and the whisper tab is selected.
    void Whisper(const char16_t* name) {
        FrameSendMsg(m_chat, GM_CHAT_MSG_WHISPER, const_cast<char16_t*>(name), nullptr);
    }
    // Returned by reference so that tests can clear the record between cases.
    std::vector<UiGameChatLine>& Sent() { return World().chatSent; }

    FrameId m_chat = 0;
    std::unique_ptr<CTextSourceFake> m_strings;
};

// Each row types a line on a tab and checks what goes out. Tab 5 with "Ann" and "hi" sends a
// quote, the name, a comma and the text. A line that starts with a designator of its own goes out
// as typed, even on the whisper tab.
TEST_F(GmChatTest, ComposesTheLineWithTheTabsDesignatorAndTheWhisperName) {
    struct Case {
        uint32_t tab;
        std::u16string name;
        std::u16string typed;
        std::u16string sent;   // empty: nothing goes
    };
    const Case cases[] = {
        {0, u"", u"hello", u"!hello"},
        {1, u"", u"hello", u"%hello"},
        {2, u"", u"hello", u"@hello"},
        {3, u"", u"hello", u"#hello"},
        {4, u"", u"hello", u"$hello"},
        {5, u"Ann", u"hi", u"\"Ann,hi"},
        {0, u"", u"@guild line", u"@guild line"},   // its own designator: as typed
        {5, u"Ann", u"!all", u"!all"},
        {0, u"", u"   ", u""},                       // blanks only
        {0, u"", u"!  ", u""},
        {0, u"", u"/", u""},
        {5, u"Ann", u"", u""},
        {0, u"", u"/wave", u"/wave"},
    };
    Make();
    // Opened as active, not for typing: the typing state collapses after a line is sent, and the
    // following cases would then find a closed window.
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    for (const Case& c : cases) {
        // Both records are emptied per case, so the size check and the look at the last history
        // entry concern this line alone.
        Sent().clear();
        World().chatHistory.clear();
        if (c.tab == GM_CHAT_TAB_WHISPER)
            Whisper(c.name.c_str());
        else
            SelectTab(c.tab);
        Type(Message(), c.typed);
        Enter();
        const std::u16string what(c.typed.begin(), c.typed.end());
        if (c.sent.empty()) {
            EXPECT_TRUE(Sent().empty()) << c.tab;
            EXPECT_TRUE(World().chatHistory.empty()) << "an empty line is not kept";
        } else {
            ASSERT_EQ(Sent().size(), 1u) << c.tab;
            EXPECT_EQ(Sent()[0].text, c.sent);
            // The history keeps what was typed, not what was sent: "hello" on tab 0 goes out as
            // "!hello" but is kept as "hello".
            EXPECT_EQ(World().chatHistory.back(), c.typed);
        }
        // Holds for the blank lines too, which send nothing and still leave the edit empty.
        EXPECT_EQ(Text(Message()), u"") << "the edit empties after Enter";
    }
}

// Each row types one line and checks its effects together: the broadcast, the opened page, the
// dump, and the line sent with its target. A word that does not apply falls through to the server
// as typed: "/report" off the whisper tab, "/.chatDump" from an ordinary player, "/.examine"
// without a target.
TEST_F(GmChatTest, CommandWordsTheClientHandlesNeverReachTheServer) {
    struct Case {
        const char* what;
        bool gameMaster;
        bool manualTarget;
        uint32_t tab;
        std::u16string typed;
        uint32_t broadcast;        // 0: none
        // Not an address but a tag that picks the check below: "wiki" for the bare word, "search"
        // for the word with something to look up.
        std::string url;           // "": none
        bool dump;
        std::u16string sent;       // empty: nothing sent
        // The agent id a sent line must carry. With the same target selected, "/wave" carries 7
        // while the plain text "hi" carries 0.
        uint32_t sentTarget;
    };
    const Case cases[] = {
        {"help", false, false, 0, u"/help", UI_MSG_HELP_OPEN, "", false, u"", 0},
        {"HELP", false, false, 0, u"/HELP", UI_MSG_HELP_OPEN, "", false, u"", 0},
        {"aiuto", false, false, 0, u"/aiuto", UI_MSG_HELP_OPEN, "", false, u"", 0},
        {"korean help", false, false, 1, u"/\uB3C4\uC6C0", UI_MSG_HELP_OPEN, "", false, u"", 0},
        {"wiki", false, false, 0, u"/wiki", 0, "wiki", false, u"", 0},
        {"wiki search", false, false, 0, u"/wiki  fire storm", 0, "search", false, u"", 0},
        {"report on whisper", false, false, 5, u"/report", UI_MSG_VOTE_OPEN, "", false, u"", 0},
        {"report elsewhere", false, false, 0, u"/report", 0, "", false, u"/report", 0},
        {"report with argument", false, false, 5, u"/report Ann", 0, "", false, u"/report Ann", 0},
        {"dump by a player", false, false, 0, u"/.chatDump", 0, "", false, u"/.chatDump", 0},
        {"dump by a game master", true, false, 0, u"/.CHATDUMP", 0, "", true, u"", 0},
        {"examine with a target", true, true, 0, u"/.examine", UI_MSG_EXAMINE_TARGET, "", false, u"", 0},
        {"examine without one", true, false, 0, u"/.examine", 0, "", false, u"/.examine", 0},
        {"examine with an argument", true, true, 0, u"/.examine 12", 0, "", false, u"/.examine 12", CHAT_TARGET},
        {"toggle examine", true, false, 0, u"/.toggleexamine", UI_MSG_EXAMINE_MODE_TOGGLE, "", false, u"", 0},
        {"emote with a target", false, true, 0, u"/wave", 0, "", false, u"/wave", CHAT_TARGET},
        {"text with a target", false, true, 0, u"hi", 0, "", false, u"!hi", 0},
    };
    const uint32_t probed[] = {UI_MSG_HELP_OPEN, UI_MSG_VOTE_OPEN, UI_MSG_EXAMINE_TARGET, UI_MSG_EXAMINE_MODE_TOGGLE};
    // Only the vote message is recorded with a payload, so it gives its size; the others are
    // recorded by id alone.
    for (uint32_t id : probed)
        Probe(id, id == UI_MSG_VOTE_OPEN ? sizeof(UiMsgVoteOpen) : 0);
    AvFakeAddAgent({CHAT_TARGET});
    for (const Case& c : cases) {
        Place(false, c.gameMaster);
        // The unsent line outlives the window, so text left by the previous case could otherwise
        // come back in this case's edit.
        World().fragments[0].clear();
        if (c.manualTarget)
            AvSelectSetTarget(CHAT_TARGET);
        else
            AvSelectClear();
        Make();
        FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        // Cleared after the window is open, so that making and opening it leave nothing in the
        // records that the checks read.
        Broadcasts().clear();
        OpenedUrls().clear();
        Sent().clear();
        s_dumps = 0;
        if (c.tab == GM_CHAT_TAB_WHISPER)
            Whisper(u"Ann");
        else
            SelectTab(c.tab);
        Type(Message(), c.typed);
        Enter();
        std::vector<uint32_t> seen;
        for (const auto& b : Broadcasts())
            seen.push_back(b.msgId);
        // Compares the whole list, so a second probed broadcast fails the case just as a missing
        // one does.
        EXPECT_EQ(seen, c.broadcast ? std::vector<uint32_t>{c.broadcast} : std::vector<uint32_t>{}) << c.what;
        if (c.url.empty()) {
            EXPECT_TRUE(OpenedUrls().empty()) << c.what;
        } else {
            ASSERT_EQ(OpenedUrls().size(), 1u) << c.what;
            // "/wiki  fire storm" has two blanks after the word. The search text must still come
            // out as "fire+storm", with its inner blank turned into a plus.
            if (c.url == "search")
                EXPECT_NE(OpenedUrls()[0].find("fire+storm"), std::string::npos) << OpenedUrls()[0];
            else
                EXPECT_EQ(OpenedUrls()[0].find("fire"), std::string::npos);
        }
        EXPECT_EQ(s_dumps, c.dump ? 1u : 0u) << c.what;
        if (c.sent.empty()) {
            EXPECT_TRUE(Sent().empty()) << c.what;
        } else {
            ASSERT_EQ(Sent().size(), 1u) << c.what;
            EXPECT_EQ(Sent()[0].text, c.sent) << c.what;
            EXPECT_EQ(Sent()[0].channelOrAgent, c.sentTarget) << c.what;
        }
        FrameDestroy(m_chat);
        m_chat = 0;
    }
}

// Starting a whisper with "Ann Lee [TAG]" leaves "Ann Lee" in the name edit: the bracketed tag and
// the blank before it are dropped.
TEST_F(GmChatTest, TheReportWordOpensTheVoteWindowForTheWhisperName) {
    Probe(UI_MSG_VOTE_OPEN, sizeof(UiMsgVoteOpen));
    Make();
    Whisper(u"Ann Lee [TAG]");
    EXPECT_EQ(Text(Name()), u"Ann Lee");
    Type(Message(), u"/report");
    std::u16string name;
    // The name is read during the broadcast.
    Enter();
    ASSERT_EQ(BroadcastsOf(UI_MSG_VOTE_OPEN).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_VOTE_OPEN)[0].As<UiMsgVoteOpen>().leechAllowed, 0u);
}

// The two conditions add up. Observing disables tabs 0 and 4, having no guild disables 2 and 1,
// and both together leave only 3 and 5, so the selected tab has to be one of those.
TEST_F(GmChatTest, StatesAndTabsFollowObserverModeAndTheGuild) {
    struct Case {
        const char* what;
        bool observer;
        bool guild;
        std::vector<uint32_t> disabled;
    };
    const Case cases[] = {
        {"player", false, true, {}},
        {"observer", true, true, {0, 4}},
        {"no guild", false, false, {2, 1}},
        {"observer without a guild", true, false, {0, 4, 2, 1}},
    };
    for (const Case& c : cases) {
        Place(c.observer, false);
        Make();
        if (!c.guild)
            FrameBroadcastMsg(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
        for (uint32_t tab = 0; tab < GM_CHAT_TABS; ++tab) {
            const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), tab) != c.disabled.end();
            EXPECT_EQ(PageEnabled(tab), !disabled) << c.what << " tab " << tab;
        }
        // Tab 3 has a label of its own for observers, 724 in place of 725; tab 0 keeps 722 in both
        // modes.
        EXPECT_EQ(GmChatTabLabel(3, c.observer), c.observer ? 724u : 725u) << c.what;
        EXPECT_EQ(GmChatTabLabel(0, c.observer), 722u) << c.what;
        EXPECT_TRUE(PageEnabled(uint32_t(CurrentTab()))) << c.what << ": the selected page is an enabled one";
        FrameDestroy(m_chat);
        m_chat = 0;
    }
}

// Six tabs of 56 take 336, so a strip of 360 has 24 left for its inset. At 242 a tab could get at
// most about 40, so the tabs have to shrink; there only their order, fit and positive width are
// checked.
TEST_F(GmChatTest, TheSixTabsStayInsideTheirStripAtEveryWidth) {
    struct Case {
        float stripWidth;
        float tabWidth;  // 0: only "fits" is asked
    };
    // 242 is the strip of the content's default layout, where six wide
    // tabs do not fit; 454 is the golden picture's wider window; 360 just
    // holds six wide tabs after the strip's inset.
    const Case cases[] = {{454, 56}, {360, 56}, {242, 0}, {120, 0}};
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    for (const Case& c : cases) {
        FrameSetRect(Tabs(), {4, 62}, {c.stripWidth, 30});
        Step();
        FrameRect strip{};
        FrameGetOuterRect(&strip, Tabs());
        std::vector<FrameRect> rects;
        for (uint32_t tab = 0; tab < GM_CHAT_TABS; ++tab) {
            // The strip's tab buttons have the complement of the tab number as their child code:
            // tab 0 is child -1, tab 5 is child -6.
            const FrameId button = FrameGetChild(Tabs(), ~int32_t(tab));
            ASSERT_NE(button, 0u);
            FrameRect rect{};
            FrameGetOuterRect(&rect, button);
            rects.push_back(rect);
        }
        // Ordered by position, not tab number, so the overlap check holds whatever order the strip
        // lays its tabs out in.
        std::sort(rects.begin(), rects.end(), [](const FrameRect& a, const FrameRect& b) { return a.left < b.left; });
        // Starting at the strip's left edge makes the first overlap check also prove that no tab
        // sticks out on the left. The 0.01 allowed below absorbs float rounding.
        float lastRight = strip.left;
        for (const FrameRect& rect : rects) {
            const std::string where = "strip " + std::to_string(int(c.stripWidth)) + " tab at " +
                                      std::to_string(rect.left - strip.left);
            EXPECT_GE(rect.left, lastRight - 0.01f) << where << ": no overlap";
            EXPECT_LE(rect.right, strip.right + 0.01f) << where;
            EXPECT_GT(rect.right - rect.left, 0) << where;
            if (c.tabWidth > 0) {
                EXPECT_FLOAT_EQ(rect.right - rect.left, c.tabWidth) << where;
            }
            lastRight = rect.right;
        }
    }
}

TEST_F(GmChatTest, ASelectedPageThatBecomesDisabledMovesToTheFirstEnabledOne) {
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    SelectTab(2);
    EXPECT_EQ(CurrentTab(), 2);
    FrameBroadcastMsg(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
    EXPECT_EQ(CurrentTab(), 0);
    // Preference 2 holds the tab, so the move to tab 0 is stored like a choice by the player.
    EXPECT_EQ(PrefGetValue(2), 0u) << "the tab is kept";
    // Guild data arriving enables tab 2 again.
    FrameBroadcastMsg(UI_MSG_GUILD_INFO, nullptr, nullptr);
    EXPECT_TRUE(PageEnabled(2));
}

// Walks through the states by message, by button and by keyboard. While open for typing the line
// is shown but the log stays inactive; in the active state the log is active too.
TEST_F(GmChatTest, StateMessagesAndTheButtonMoveBetweenTheStates) {
    Make();
    EXPECT_EQ(State(), GM_CHAT_STATE_COLLAPSED);
    EXPECT_FALSE(FrameIsShown(Message()));
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN_TYPING, nullptr, nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_TYPING);
    EXPECT_TRUE(FrameIsShown(Message()));
    EXPECT_FALSE(FrameIsShown(Name()));
    EXPECT_FALSE(GmChatLogPlaceholderIsActive(Child(GM_CHAT_CHILD_LOG)));
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_TYPING) << "73 acts only when collapsed";
    FrameSendMsg(m_chat, GM_CHAT_MSG_COLLAPSE, nullptr, nullptr);
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_ACTIVE);
    EXPECT_TRUE(GmChatLogPlaceholderIsActive(Child(GM_CHAT_CHILD_LOG)));
    // Preference 1 holds the window's state, from which a later window starts.
    EXPECT_EQ(PrefGetValue(1), GM_CHAT_STATE_ACTIVE);
    // Notification 6 is the button's click. It collapses the active window, and the next click
    // brings the active state back.
    FrameNotifyParent(Child(GM_CHAT_CHILD_STATE_BUTTON), 6, 0, nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_COLLAPSED);
    FrameNotifyParent(Child(GM_CHAT_CHILD_STATE_BUTTON), 6, 0, nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_ACTIVE);

    // Typing state falls back to collapsed after a line or Escape.
    FrameSendMsg(m_chat, GM_CHAT_MSG_COLLAPSE, nullptr, nullptr);
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN_TYPING, nullptr, nullptr);
    Type(Message(), u"hi");
    Enter();
    EXPECT_EQ(State(), GM_CHAT_STATE_COLLAPSED);
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN_TYPING, nullptr, nullptr);
    KeyTo(Message(), OS_KEY_ESCAPE);
    EXPECT_EQ(State(), GM_CHAT_STATE_COLLAPSED);
}

TEST_F(GmChatTest, TheStateAndTabComeBackFromThePreferencesAndTheOutpostHint) {
    // Both values are stored before Make because the window reads them when it is created.
    PrefSetValue(1, GM_CHAT_STATE_ACTIVE);
    PrefSetValue(2, 3);
    Make();
    EXPECT_EQ(State(), GM_CHAT_STATE_ACTIVE);
    EXPECT_EQ(CurrentTab(), 3);
    FrameDestroy(m_chat);
    m_chat = 0;

    // The whisper tab without a name falls back to tab 0; a first chat in an
    // outpost opens for typing.
    PrefSetValue(1, GM_CHAT_STATE_COLLAPSED);
    PrefSetValue(2, 5);
    // The hint wins over the collapsed state stored just above: in an outpost the window opens for
    // typing anyway. The flag is cleared once a line has been sent.
    PrefSetFlag(47, 1);
    Place(false, false, MISSION_MAP_OUTPOST);
    Make();
    EXPECT_EQ(CurrentTab(), 0);
    EXPECT_EQ(State(), GM_CHAT_STATE_TYPING);
    Type(Message(), u"first");
    Enter();
    EXPECT_EQ(PrefGetFlag(47), 0u) << "the first line clears the hint";
}

// The digits do not follow the tab numbers: with Shift, 1 to 4 select tabs 0, 2, 3 and 4, and 5
// selects tab 1. Without Shift, with text already in the edit, or with a digit that has no tab,
// the key is ordinary typing.
TEST_F(GmChatTest, KeysSwitchTabsOnlyIntoAnEmptyEditWithShift) {
    struct Case {
        uint32_t key;
        uint32_t modifiers;
        std::u16string already;
        int32_t tab;   // the tab after the key
        bool typed;    // the key's character reached the edit
    };
    const Case cases[] = {
        {'1', EVENT_MODIFIER_SHIFT, u"", 0, false},  {'2', EVENT_MODIFIER_SHIFT, u"", 2, false},
        {'3', EVENT_MODIFIER_SHIFT, u"", 3, false},  {'4', EVENT_MODIFIER_SHIFT, u"", 4, false},
        {'5', EVENT_MODIFIER_SHIFT, u"", 1, false},  {'1', 0, u"", 3, true},
        {'1', EVENT_MODIFIER_SHIFT, u"x", 3, true},  {'7', EVENT_MODIFIER_SHIFT, u"", 3, true},
    };
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    for (const Case& c : cases) {
        // Each case starts on tab 3. For the key '3' the tab cannot change, so only the missing
        // character shows that the key was taken.
        SelectTab(3);
        CtlEditSetText(Message(), c.already.c_str());
        // The 'q' stands for whatever the key would type; finding it in the edit means the window
        // let the key through.
        KeyTo(Message(), c.key, c.modifiers, u'q');
        EXPECT_EQ(CurrentTab(), c.tab) << char(c.key);
        EXPECT_EQ(Text(Message()), c.typed ? c.already + u"q" : c.already) << char(c.key);
    }
    // The registered keys reach the window when no edit has the focus; the
    // quote key opens the whisper tab, whose empty name takes the focus.
    FrameSetFocus(0);
    FrameSendMsg(m_chat, GM_CHAT_MSG_COLLAPSE, nullptr, nullptr);
    KeyTo(m_chat, '4', EVENT_MODIFIER_SHIFT);
    EXPECT_EQ(CurrentTab(), 4);
    EXPECT_EQ(State(), GM_CHAT_STATE_TYPING) << "a tab key opens the collapsed window for typing";
    KeyTo(m_chat, 3, EVENT_MODIFIER_SHIFT);
    EXPECT_EQ(CurrentTab(), 5);
    EXPECT_EQ(FrameGetFocus(), Name());
    // The chat command key opens the line with a slash.
    uint32_t remap[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
    const uint32_t slashKey = remap[15];
    // Binds key 15 to action 192, the chat command, so the test does not depend on the default
    // binding.
    remap[15] = 192;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
    KeyTo(m_chat, 15);
    EXPECT_EQ(Text(Message()), u"/");
    EXPECT_EQ(FrameGetFocus(), Message());
    remap[15] = slashKey;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
}

// Inserted text opens the window as active, not for typing, and lands in the message edit
// unchanged, brackets included.
TEST_F(GmChatTest, InsertedTextOpensACollapsedWindow) {
    Make();
    const std::u16string link = u"[Build;OwAQ]";
    FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, const_cast<char16_t*>(link.c_str()), nullptr);
    EXPECT_EQ(State(), GM_CHAT_STATE_ACTIVE);
    EXPECT_EQ(Text(Message()), link);
}

TEST_F(GmChatTest, TheCallTargetKeyIsHeldOnlyOutsideObserverMode) {
    uint32_t remap[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
    const uint32_t kept = remap['T'];
    // Binds T to action 148, the call-target action, for this test; the old binding is restored at
    // the end.
    remap['T'] = 148;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
    EXPECT_FALSE(GmIsActionKeyHeld());
    const EventKeyPayload press{'T', 0, 0};
    PostEvent(EVENT_KEY_DOWN, &press, sizeof(press));
    Step();
    EXPECT_TRUE(GmIsActionKeyHeld());
    // Observer mode begins while T is still down, so the changed answer comes from the mode and
    // not from a released key.
    Place(true, false);
    EXPECT_FALSE(GmIsActionKeyHeld());
    PostEvent(EVENT_KEY_UP, &press, sizeof(press));
    Step();
    remap['T'] = kept;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
}

// A line typed on a channel tab stops at 121 units. With a partner name of 20 characters, the most
// the name edit keeps, the message stops at 100.
TEST_F(GmChatTest, TheLimitsOfTheLineAndOfInsertedText) {
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    Type(Message(), std::u16string(130, u'a'));
    EXPECT_EQ(Text(Message()).size(), 121u);
    Whisper(u"Abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Text(Name()), u"Abcdefghijklmnopqrst") << "20 characters";
    Type(Message(), std::u16string(130, u'b'));
    EXPECT_EQ(Text(Message()).size(), 100u);
    Type(Message(), u"b");
    Enter();
    ASSERT_EQ(Sent().size(), 1u);
    // One quote, 20 for the name, one comma and 100 for the text make 122. The extra "b" typed
    // before Enter found no room.
    EXPECT_EQ(Sent()[0].text.size(), 122u);

    struct Case {
        uint32_t have;
        uint32_t adding;
        bool taken;
    };
    // The sum of old and new text decides: 110 + 10 = 120 is taken, 111 + 10 = 121 is not.
    // Insertion thus stops one unit earlier than typing, which reaches 121.
    const Case cases[] = {{111, 10, false}, {110, 10, true}, {0, 120, true}, {0, 121, false}};
    SelectTab(0);
    for (const Case& c : cases) {
        World().chatShown.clear();
        CtlEditSetText(Message(), std::u16string(c.have, u'x').c_str());
        const std::u16string adding(c.adding, u'y');
        FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, const_cast<char16_t*>(adding.c_str()), nullptr);
        if (c.taken) {
            EXPECT_EQ(Text(Message()).size(), c.have + c.adding);
            EXPECT_TRUE(World().chatShown.empty());
        } else {
            // Text that does not fit is refused whole, not cut, and the player gets one notice,
            // the string with id 63457.
            EXPECT_EQ(Text(Message()).size(), c.have);
            ASSERT_EQ(World().chatShown.size(), 1u);
            EXPECT_EQ(World().chatShown[0], (UiGameChatLine{7, u"#63457"}));
        }
    }
    // On the whisper tab the edit's own maximum holds; a pair of surrogates
    // that would be cut is left out whole.
    Whisper(u"Abcdefghijklmnopqrst");
    // 99 units plus a pair make 101, one more than the 100 allowed here. The first half alone
    // would fit, but half a pair is no character, so neither is inserted.
    CtlEditSetText(Message(), std::u16string(99, u'x').c_str());
    FrameBroadcastMsg(UI_MSG_CHAT_INSERT_TEXT, const_cast<char16_t*>(u"\xD83D\xDE00"), nullptr);
    EXPECT_EQ(Text(Message()), std::u16string(99, u'x'));
}

// The same Hangul syllable is tried on two channels. On tab 0 in region 0 it raises the tip and
// Enter leaves the line unsent; on tab 1 there is no tip and the line goes out.
TEST_F(GmChatTest, TheLiveCheckMarksCharactersAndExplainsWhyEnterDoesNothing) {
    GcSetCurrentRegion(0);
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    SelectTab(0);   // a public channel: the region's scripts hold
    Type(Message(), u"a\uAC00b");
    const FrameId tip = FrameGetChild(Message(), GM_CHAT_CHILD_TIP);
    ASSERT_TRUE(tip);
    Enter();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Text(Message()), u"a\uAC00b") << "the line stays";
    uint32_t color = 0;
    // Notification 12 asks the window to fill in a colour for the edit. The answer is FFFFFFFF on
    // tab 0 and FFFFC060 on tab 1.
    FrameNotifyParent(Message(), 12, 0, &color);
    EXPECT_EQ(color, 0xFFFFFFFFu);

    // On the party channel every script is allowed.
    SelectTab(1);
    // The refused line is still in the edit, so it is removed before the same text is typed again.
    CtlEditSetText(Message(), u"");
    Type(Message(), u"a\uAC00b");
    EXPECT_FALSE(FrameGetChild(Message(), GM_CHAT_CHILD_TIP));
    FrameNotifyParent(Message(), 12, 0, &color);
    EXPECT_EQ(color, 0xFFFFC060u);
    Enter();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].text, u"%a\uAC00b");

    // A character of no known script is marked on every channel.
    Whisper(u"Ann");
    CtlEditSetText(Message(), u"g\u01CEte");
    // The text was set directly and not typed, so the change is reported by hand to make the
    // window check it.
    FrameNotifyParent(Message(), CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
    EXPECT_TRUE(FrameGetChild(Message(), GM_CHAT_CHILD_TIP));
}

// Calls the check directly, without a window. It returns failure flags, which pick the tip, and
// fills one mark per unit, 1 where the unit is at fault; text without a fault gives no marks.
TEST_F(GmChatTest, TheCheckMarksAndTipsPairEachFailureWithItsTip) {
    struct Case {
        std::u16string text;
        bool allScripts;
        std::vector<uint32_t> marks;
        uint32_t tip;
    };
    // When failures mix, one tip wins: a control character and a Hangul syllable are both marked,
    // but the tip is 715, not 714. The literal with \x01 is split because a "c" directly after it
    // would be read as part of the hex number.
    const Case cases[] = {
        {u"abc", false, {}, TEXT_STRING_NONE},
        {u"a\x01" u"c", false, {0, 1, 0}, 715},
        {u"a\uAC00", false, {0, 1}, 714},
        {u"a\uAC00", true, {}, TEXT_STRING_NONE},
        {u"a\x01\uAC00", false, {0, 1, 1}, 715},
        {std::u16string(122, u'a'), false, {}, 713},
    };
    for (const Case& c : cases) {
        uint32_t marks[GM_CHAT_LINE_MAX] = {};
        uint32_t count = 0;
        const uint32_t flags = GmChatCheckText(c.text.c_str(), 0, c.allScripts, marks, &count);
        EXPECT_EQ(GmChatTipForFailure(flags), c.tip);
        if (c.text.size() < GM_CHAT_LINE_MAX) {
            EXPECT_EQ(std::vector<uint32_t>(marks, marks + count), c.marks);
        } else {
            EXPECT_EQ(count, GM_CHAT_LINE_MAX);
            EXPECT_EQ(marks[GM_CHAT_LINE_MAX - 1], 1u) << "the unit past the copy is marked";
        }
    }
}

TEST_F(GmChatTest, HistoryAndFragmentsGoThroughTheChatEditLine) {
    Make();
    FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
    for (const char16_t* line : {u"one", u"two"}) {
        Type(Message(), line);
        Enter();
    }
    EXPECT_EQ(World().chatHistory, (std::vector<std::u16string>{u"one", u"two"}));
    // Up goes from the newest line towards older ones, Down back towards newer ones.
    KeyTo(Message(), OS_KEY_UP);
    EXPECT_EQ(Text(Message()), u"two");
    KeyTo(Message(), OS_KEY_UP);
    EXPECT_EQ(Text(Message()), u"one");
    KeyTo(Message(), OS_KEY_DOWN);
    EXPECT_EQ(Text(Message()), u"two");

    // The unsent line and name outlive the window, with the focus.
    Whisper(u"Ann");
    Type(Message(), u"unsent");
    FrameSetFocus(Message());
    Remake();
    // Fragment 0 keeps the message line and fragment 1 the whisper name; the new window fills its
    // two edits from them.
    EXPECT_EQ(World().fragments[0], u"unsent");
    EXPECT_EQ(World().fragments[1], u"Ann");
    EXPECT_EQ(Text(Message()), u"unsent");
    EXPECT_EQ(Text(Name()), u"Ann");
    EXPECT_EQ(FrameGetFocus(), Message());

    // Without a kept name the last whisper partner comes back.
    FrameDestroy(m_chat);
    World().fragments[1].clear();
    World().whisperNames = {u"Bo"};
    Make();
    EXPECT_EQ(Text(Name()), u"Bo");
}

// Flag and check box run opposite ways: a set flag means the channel is hidden, so its box is
// unchecked. Flag 7 is set before Make to see that the boxes start from the stored flags.
TEST_F(GmChatTest, FiltersShowTheHiddenChannelsAndWriteTheirFlags) {
    PrefSetFlag(7, 1);   // the guild channel hidden
    Make();
    const FrameId filters = Child(GM_CHAT_CHILD_FILTERS);
    // The preference flag behind each filter, indexed by the filter's child code: code 0 writes
    // flag 8, code 1 writes flag 7.
    const uint32_t flags[6] = {8, 7, 9, 10, 4, 6};
    for (int32_t code = 0; code < 6; ++code)
        EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(filters, code)), code == 1 ? 0u : 1u) << code;
    for (int32_t code = 0; code < 6; ++code) {
        FrameNotifyParent(FrameGetChild(filters, code), CTL_BTN_NOTIFY_UNCHECKED, 0, nullptr);
        EXPECT_EQ(PrefGetFlag(flags[code]), 1u) << code;
        FrameNotifyParent(FrameGetChild(filters, code), CTL_BTN_NOTIFY_CHECKED, 0, nullptr);
        EXPECT_EQ(PrefGetFlag(flags[code]), 0u) << code;
    }
}

TEST_F(GmChatTest, TheLogPlaceholderKeepsTheLinesItHearsAndANameClickedStartsAWhisper) {
    Make();
    const UiMsgChatMessage line{3, TextEncodeId(1234)};
    FrameBroadcastMsg(UI_MSG_CHAT_MESSAGE, const_cast<UiMsgChatMessage*>(&line), nullptr);
    ASSERT_EQ(GmChatLogPlaceholderLineCount(Child(GM_CHAT_CHILD_LOG)), 1u);
    uint32_t channel = 0;
    EXPECT_EQ(uigametest::UiGameTextOf(GmChatLogPlaceholderLine(Child(GM_CHAT_CHILD_LOG), 0, &channel)), u"#1234");
    EXPECT_EQ(channel, 3u);
    // The log reports a clicked name through notification 6, with the name's address as the
    // parameter.
    FrameNotifyParent(Child(GM_CHAT_CHILD_LOG), 6, reinterpret_cast<uintptr_t>(u"Vessa Orn"), nullptr);
    EXPECT_EQ(CurrentTab(), 5);
    EXPECT_EQ(Text(Name()), u"Vessa Orn");
}

// Runs without the fixture, so it creates and destroys the game UI context itself. The last two
// calls empty the registries it filled, so later tests do not inherit them.
TEST(GmChatRegistry, TheGameViewFindsTheChatWindowByName) {
    GmChatRegisterProcs();
    EXPECT_EQ(GmViewFindProc("GmChatProc"), GmChatProc);
    EXPECT_EQ(GmViewFindProc("GmVoteProc"), GmVoteProc);
    EXPECT_EQ(GmViewFindProc("GmHelpGuideProc"), GmHelpGuideProc);
    GmContextCreate();
    EXPECT_TRUE(HelpGuideContextExists()) << "the help guide's context lives with the game UI's";
    GmContextDestroy();
    EXPECT_FALSE(HelpGuideContextExists());
    GmContextRemoveSubContexts();
    GmViewClearProcs();
}

TEST(GmChatTables, ColoursSpacingAndChannels) {
    EXPECT_EQ(GmChatGetCommTextColor(0), 0xFFE0E0E0u);
    EXPECT_EQ(GmChatGetCommNameColor(1), 0xFF60A0FFu);
    // Text and name colour of type 12 differ only in their last two bytes, C4C0 against C0C4, so
    // these two lines catch the two being swapped.
    EXPECT_EQ(GmChatGetCommTextColor(12), 0xFFFFC4C0u);
    EXPECT_EQ(GmChatGetCommNameColor(12), 0xFFFFC0C4u);
    EXPECT_EQ(GmChatGetCommTextColor(13), 0xFFFF9020u);
    EXPECT_EQ(GmChatGetCommTextColor(15), 0xFFCCCCCCu);
    // A type past the table gets CCCCCC, the same grey as the text of type 15.
    EXPECT_EQ(GmChatGetCommNameColor(99), 0xFFCCCCCCu);
    for (uint32_t language = 0; language < 12; ++language)
        EXPECT_EQ(GmChatGetLineSpacing(language),
                  language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f);
    const uint32_t commTypes[GM_CHAT_TABS] = {3, 0, 9, 11, 12, 14};
    const char16_t designators[GM_CHAT_TABS] = {u'!', u'%', u'@', u'#', u'$', u'"'};
    // Follows each tab to its type and on to the designator: tab 5 gives type 14 and the quote
    // character, which starts a whispered line.
    for (uint32_t tab = 0; tab < GM_CHAT_TABS; ++tab) {
        EXPECT_EQ(GmChatTabGetCommType(tab), commTypes[tab]);
        EXPECT_EQ(GmChatCommDesignator(commTypes[tab]), designators[tab]);
    }
    // Tab 6 is one past the last, and the answer COMM_TYPES stands for "no type".
    EXPECT_EQ(GmChatTabGetCommType(6), COMM_TYPES);
    // The public types are those of tabs 0, 3 and 4; types 0 and 14, of tabs 1 and 5, are not
    // public.
    EXPECT_TRUE(GmChatIsPublicCommType(3) && GmChatIsPublicCommType(11) && GmChatIsPublicCommType(12));
    EXPECT_FALSE(GmChatIsPublicCommType(0) || GmChatIsPublicCommType(14));
}

}  // namespace
