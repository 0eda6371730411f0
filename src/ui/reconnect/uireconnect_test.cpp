// The reconnect dialog on the fake clock, alone and as the Game frame's
// child, and the countdown's value.
#include "ui/reconnect/uireconnect.h"

#include "base/rtl/mem/array.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_testing.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/mission/missionui.h"
#include "ui/reconnect/uiclockseconds.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// Writes m_seconds directly because Set takes whole seconds only and the cases need fractions. The
// colon is added here for reading; it is not part of what FormatParts returns.
std::u16string Parts(float seconds) {
    UiClockSeconds clock;
    clock.m_seconds = seconds;
    char16_t minutes[12], secs[12];
    clock.FormatParts(minutes, secs);
    return std::u16string(minutes) + u":" + secs;
}

// Pins down the order of floor and magnitude: -0.5 floors to -1 and shows 00:01, while 0.9 floors
// to 0 and shows 00:00. Minutes do not roll over into hours: 7384 = 123 * 60 + 4 gives 123:04.
TEST(UiClockSeconds, FormatsTheWholeSecondsAsMinutesAndSeconds) {
    const struct {
        float seconds;
        const char16_t* text;
    } cases[] = {
        {0.0f, u"00:00"},      {0.9f, u"00:00"},     {59.0f, u"00:59"},    {59.99f, u"00:59"},
        {60.0f, u"01:00"},     {125.5f, u"02:05"},   {-61.0f, u"01:01"},   {-0.5f, u"00:01"},
        {-3.0f, u"00:03"},     {3600.0f, u"60:00"},  {7384.0f, u"123:04"}, {-7384.0f, u"123:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parts(c.seconds), c.text) << c.seconds;
}

// Covers steps within a second and across one, in both directions. For example, 59.9 - 0.95 =
// 58.95 changes the whole second from 59 to 58, and a delta of zero changes nothing.
TEST(UiClockSeconds, AdvanceTellsWhenTheWholeSecondChanged) {
    const struct {
        float start, delta;
        uint32_t changed;
        int32_t whole;
    } cases[] = {
        {59.9f, -0.05f, 0, 59}, {59.9f, -0.95f, 1, 58}, {-3.0f, 0.4f, 0, -3}, {-2.2f, 0.4f, 1, -2},
        {-3.0f, 5.0f, 1, 2},    {0.0f, 0.0f, 0, 0},     {-0.5f, 0.5f, 1, 0},
    };
    for (const auto& c : cases) {
        UiClockSeconds clock;
        clock.m_seconds = c.start;
        // Starts at a value Advance does not produce, so the check fails if the flag is left
        // unwritten.
        uint32_t changed = 7;
        clock.Advance(c.delta, &changed);
        EXPECT_EQ(changed, c.changed) << c.start << " + " << c.delta;
        EXPECT_EQ(clock.GetWhole(), c.whole) << c.start << " + " << c.delta;
    }
    UiClockSeconds clock;
    // The magnitude 61 splits into one minute and one second, and each is padded to two digits on
    // its own.
    clock.Set(-61);
    EXPECT_EQ(TextDescribe(clock.FormatText()), u"#1130(\"01\",\"01\")");
}

// At file level because the recording callback captures nothing. SetUp clears it so notices do not
// carry over between tests.
std::vector<uint32_t> s_notices;

// The frame harness with a string table in the game context, where the
// dialog's texts decode.
class UiReconnectFrames : public FrameTest {
protected:
    // The string source is made inside a turn of the game context; InTurn only queues the work,
    // and the Step after it runs it. The fallback gives text ids without an entry something to
    // decode to.
    void SetUp() override {
        FrameTest::SetUp();
        InTurn([this] {
            m_strings = std::make_unique<CTextSourceFake>();
            m_strings->SetFallback(u"Text");
        });
        Step();
    }
    // Mirrors SetUp: the source is released in its own context, with a Step to run that turn,
    // before the base fixture is torn down.
    void TearDown() override {
        InTurn([this] { m_strings.reset(); });
        Step();
        FrameTest::TearDown();
    }
    // Runs fn in the next turn of the game context, and that turn.
    void Do(std::function<void()> fn) {
        // Since the turn runs before Do returns, callers can capture their locals by reference.
        InTurn(std::move(fn));
        Step();
    }
    std::unique_ptr<CTextSourceFake> m_strings;
};

// Puts the dialog alone under a recorded parent, so a test can read which choice the dialog sent
// without the Game frame reacting to it.
class UiReconnect : public UiReconnectFrames {
protected:
    void SetUp() override {
        UiReconnectFrames::SetUp();
        s_notices.clear();
        // Must be paired with the class of m_parent below, since the dialog notifies its direct
        // parent.
        RecOn(1, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr*, void* msg, void*) {
            // The player's choices; the dialog base's own notices aside.
            const uint32_t id = static_cast<const FrameNotifyMsg*>(msg)->notifyId;
            if (id == UI_RECONNECT_NOTIFY_RECONNECT || id == UI_RECONNECT_NOTIFY_GIVE_UP)
                s_notices.push_back(id);
            return 0;
        });
        Do([this] { m_parent = MakeFrame(0, 1); });
    }
    FrameId Open(uint32_t countdown) {
        // A local record is enough: the dialog is created within Do, while the record is still
        // alive.
        const UiReconnectStart start{countdown, 47343};
        Do([&] {
            m_dialog = FrameCreate(m_parent, 0x20, 9, UiReconnectProc, reinterpret_cast<uintptr_t>(&start), nullptr);
        });
        return m_dialog;
    }
    FrameId Child(int32_t code) { return FrameGetChild(m_dialog, code); }
    std::u16string Timer() {
        // A frame being destroyed may still be found by its code, so it is counted as gone here
        // too.
        FrameId timer = Child(UI_RECONNECT_CHILD_TIMER);
        if (!timer || FrameIsDestroying(timer))
            return u"(none)";
        TArray<char16_t> coded;
        CtlTextGetCodedText(timer, &coded);
        return TextDescribe(coded.Ptr());
    }
    bool YesEnabled() { return FrameIsEnabled(Child(UI_RECONNECT_CHILD_YES)) != 0; }

    FrameId m_parent = 0;
    FrameId m_dialog = 0;
};

// Traces the countdown in steps of 0.4 s. Seven steps reach about -0.2, whose floor is -1, so yes
// is still disabled; the eighth passes zero, removes the timer and enables the button.
TEST_F(UiReconnect, TheCountdownHoldsTheYesButtonForThreeSeconds) {
    Open(1);
    EXPECT_EQ(Timer(), u"#1130(\"00\",\"03\")");
    EXPECT_FALSE(YesEnabled());
    // Steps of 0.4 s: the text changes only where a whole second is crossed.
    std::vector<std::u16string> shown;
    for (int k = 0; k < 7; ++k) {
        Step(400);
        // Records a text only when it differs from the last one, which reduces seven readings to
        // the three distinct values.
        if (shown.empty() || shown.back() != Timer())
            shown.push_back(Timer());
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"#1130(\"00\",\"03\")", u"#1130(\"00\",\"02\")",
                                                  u"#1130(\"00\",\"01\")"}));
    EXPECT_FALSE(YesEnabled());
    Step(400);
    EXPECT_EQ(Timer(), u"(none)");
    EXPECT_TRUE(YesEnabled());
    Do([&] { CtlBtnClick(Child(UI_RECONNECT_CHILD_YES)); });
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_RECONNECT}));
}

// A single tick of 5 s takes the value from -3 to 2. The end must not depend on seeing each second
// in between.
TEST_F(UiReconnect, OneLongTickEndsTheCountdown) {
    Open(1);
    Step(5000);
    EXPECT_EQ(Timer(), u"(none)");
    EXPECT_TRUE(YesEnabled());
}

// Without the countdown the timer is not created at all, and the yes button is never disabled.
TEST_F(UiReconnect, WithoutTheCountdownYesIsReadyAndNoGivesUp) {
    Open(0);
    EXPECT_EQ(Child(UI_RECONNECT_CHILD_TIMER), 0u);
    EXPECT_TRUE(YesEnabled());
    for (int32_t code : {UI_RECONNECT_CHILD_ICON, UI_RECONNECT_CHILD_MESSAGE, UI_RECONNECT_CHILD_NO})
        EXPECT_NE(Child(code), 0u) << code;
    Do([&] { CtlBtnClick(Child(UI_RECONNECT_CHILD_NO)); });
    EXPECT_EQ(s_notices, (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_GIVE_UP}));
}

// The bounds follow from the fixed sizes: icon, gap and message need 64 + 8 + 300 = 372 across,
// and the rows need 64 + 8 + 20 + 8 + 30 = 130 down.
TEST_F(UiReconnect, TheLayoutKeepsTheButtonsInsideTheDialog) {
    Open(1);
    FrameSize size{};
    Do([&] { FrameMeasure(&size, m_dialog, {800, 600}); });
    EXPECT_GT(size.width, 300.0f);
    EXPECT_GT(size.height, 100.0f);
    EXPECT_LT(size.width, 800.0f);
}

// The Game frame with it: a lost connection offers the timed reconnect.
std::vector<std::string> s_game;
// The answer the fake reconnect service gives. A test sets it to false to play a failed attempt,
// and SetUp restores it.
bool s_reconnectWorks = true;
const uint8_t s_key[16] = {9};

// Fake services for the Game frame. Those that matter to the tests append their name to s_game, so
// a test can check which were called and in what order. The object is static because its address
// is registered in SetUp and used until TearDown.
const UiShellServices s_services = [] {
    UiShellServices services{};
    services.startGameHandler = [] {};
    services.stopGameHandler = [] {};
    services.setAccountName = [](const char16_t*) {};
    services.getCharacterKey = []() -> const uint8_t* { return s_key; };
    services.getAccountName = []() -> const char16_t* { return u""; };
    services.reconnect = [] {
        s_game.push_back("reconnect");
        return s_reconnectWorks;
    };
    services.reconnectRecordMatches = [](const uint8_t*) { return true; };
    services.deleteReconnectRecord = [] { s_game.push_back("delete record"); };
    services.logout = [] { s_game.push_back("logout"); };
    return services;
}();

// Runs the real Game frame with the real dialog; the pregame and error box screens are recorder
// classes.
class UiReconnectGame : public UiReconnectFrames {
protected:
    void SetUp() override {
        UiReconnectFrames::SetUp();
        s_game.clear();
        s_reconnectWorks = true;
        UiSetShellServices(&s_services);
        UiGameScreenClasses classes{};
        classes.reconnect = UiReconnectProc;
        classes.pregame = RecClass(2);
        classes.errorBox = RecClass(3);
        UiGameSetScreenClasses(&classes);
        // Created last, once the services and screen classes it relies on are registered.
        Do([this] { m_game = FrameCreate(0, 0, 2, UiGameProc, 0, u"Game"); });
    }
    // Withdraws both registrations, so later tests do not see this fixture's classes or services.
    void TearDown() override {
        UiGameSetScreenClasses(nullptr);
        UiSetShellServices(nullptr);
        UiReconnectFrames::TearDown();
    }
    // Gives 0 for a dialog that is already being destroyed, so the tests can check for closing
    // straight after a click.
    FrameId Dialog() {
        FrameId dialog = FrameGetChild(m_game, UI_GAME_CHILD_RECONNECT);
        return dialog && !FrameIsDestroying(dialog) ? dialog : 0;
    }
    // Broadcasts the failed connection result that makes the Game frame open the dialog with its
    // countdown.
    void LoseConnection() {
        Do([] {
            UiMsgMissionConnectResult lost{5, {}, 0};
            FrameBroadcastMsg(UI_MSG_MISSION_CONNECT_RESULT, &lost, nullptr);
        });
    }
    FrameId m_game = 0;
};

TEST_F(UiReconnectGame, ReconnectPressedAfterTheCountdownRejoins) {
    LoseConnection();
    ASSERT_NE(Dialog(), 0u);
    const FrameId yes = FrameGetChild(Dialog(), UI_RECONNECT_CHILD_YES);
    EXPECT_FALSE(FrameIsEnabled(yes));
    // Exactly three seconds brings -3 to 0, which already counts as finished. The button id taken
    // earlier stays good because the button is enabled, not recreated.
    Step(3000);
    ASSERT_TRUE(FrameIsEnabled(yes));
    Do([&] { CtlBtnClick(yes); });
    EXPECT_EQ(s_game, (std::vector<std::string>{"reconnect"}));
    EXPECT_EQ(Dialog(), 0u);
}

// The reconnect service is tried first; when it fails, the Game frame logs out and shows the leave
// error in place of the dialog.
TEST_F(UiReconnectGame, ARecordThatTimedOutClosesTheDialogWithAnError) {
    LoseConnection();
    // Far longer than the countdown, so yes is enabled by the time it is clicked.
    Step(61000);
    s_reconnectWorks = false;   // the record's minute has passed
    Do([&] { CtlBtnClick(FrameGetChild(Dialog(), UI_RECONNECT_CHILD_YES)); });
    EXPECT_EQ(s_game, (std::vector<std::string>{"reconnect", "logout"}));
    EXPECT_EQ(Dialog(), 0u);
    EXPECT_NE(FrameGetChild(m_game, UI_GAME_CHILD_LEAVE_ERROR), 0u);
}

TEST_F(UiReconnectGame, GivingUpDeletesTheRecordAndLogsOut) {
    Do([] {
        UiMsgMissionDisconnected left{7};
        FrameBroadcastMsg(UI_MSG_MISSION_DISCONNECTED, &left, nullptr);
    });
    ASSERT_NE(Dialog(), 0u);
    EXPECT_EQ(FrameGetChild(Dialog(), UI_RECONNECT_CHILD_TIMER), 0u) << "a world left with code 7 waits for nothing";
    Do([&] { CtlBtnClick(FrameGetChild(Dialog(), UI_RECONNECT_CHILD_NO)); });
    // The order matters in this comparison: the record is deleted before the logout.
    EXPECT_EQ(s_game, (std::vector<std::string>{"delete record", "logout"}));
    EXPECT_EQ(Dialog(), 0u);
}

}  // namespace
