// The mission status panel: the mission clock's element from the mission
// client's messages, an element's own clocks on the fake clock, and records
// with server values that the panel must survive.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/timetext.h"
#include "game/mission/missionclock.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionui.h"
#include "ui/controls/uictlskin.h"
#include "ui/uimsg.h"

#include <string>

namespace gmtargettest {
namespace {

using uigametest::UiGameTextOf;

// The fixture's string source makes a string id read as its literal argument, so the result
// decodes back to text. Expected values go through UiGameTextOf as well, which keeps both sides of
// a comparison decoded the same way.
std::u16string StatusCoded(const char16_t* text) { return TextEncode(8, TEXT_PARAM_LITERAL_FIRST, text, 0); }

class GmMissionStatusTest : public GmTargetTest {
protected:
    // The base set-up runs first because it installs the string source and the scripted world. The
    // panel gets its class on top of a placeholder frame, and its 600 x 300 rectangle is what the
    // stacking test's numbers rest on: top edge at 300, centre at x = 300.
    void SetUp() override {
        GmTargetTest::SetUp();
        m_panel = FrameCreate(0, 0, 85, UiPlaceholderProc, 0, nullptr);
        FrameAddClass(m_panel, GmMissionStatusProc, 0);
        FrameSetRect(m_panel, {0, 0}, {600, 300});
        Step();
    }
    // The panel goes before the base tear-down, which drops the string source and clears the
    // registered procs. The check skips a panel that was not made or is already gone.
    void TearDown() override {
        if (m_panel && FrameIsValid(m_panel))
            FrameDestroy(m_panel);
        Step();
        GmTargetTest::TearDown();
    }
    FrameId Element(int32_t code = MISSION_STATUS_CHILD_CLOCK) const { return FrameGetChild(m_panel, code); }
    // Frame 0 gives "(none)", so a missing child can be told from one whose text is empty. An
    // empty array is passed on as null because its pointer is not to be read.
    static std::u16string TextOf(FrameId frame) {
        if (!frame)
            return u"(none)";
        TArray<char16_t> coded;
        CtlTextGetCodedText(frame, &coded);
        return UiGameTextOf(coded.Count() ? coded.Ptr() : nullptr);
    }
    static std::u16string ClockOf(FrameId element) { return TextOf(FrameGetChild(element, MISSION_ELEMENT_CHILD_CLOCK)); }
    // Expected clock texts come from ConstTimeDurationText, so the cases state seconds and do not
    // spell out a format.
    static std::u16string Duration(uint32_t seconds) { return UiGameTextOf(ConstTimeDurationText(seconds)); }
    // Goes through the mission client's message delivery, so the panel is reached the way a server
    // message reaches it. The assertion here is fatal only to this helper: on a failure the
    // calling test carries on.
    void StartClock(const std::u16string& text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
        MissionRecvClockStart start{};
        size_t k = 0;
        // Stops one short of the array to leave room for the terminator; a longer text is cut.
        for (; k + 1 < std::size(start.text) && k < text.size(); ++k)
            start.text[k] = text[k];
        start.text[k] = 0;
        start.flags = uint8_t(flags);
        start.elapsed = elapsed;
        start.duration = duration;
        ASSERT_EQ(MissionCliTestDeliver(&start), 1);
    }
    // Advances in steps of 50 ms and rounds up: 200 makes 4 steps, 120 would make 3, that is 150
    // ms.
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 50)
            Step(50);
    }
    // An element of the test's own under the panel, set with record.
    FrameId SetElement(int32_t code, const GmMissionElementSet& record) {
        const FrameId element = FrameCreate(m_panel, 0x300, code, UiCtlTipProc, 0, nullptr);
        FrameAddClass(element, GmMissionStatusElementProc, 0);
        // The record travels by address. A braced record written at the call lives until
        // SetElement returns, so it also covers the Step below.
        FrameSendMsg(element, MISSION_ELEMENT_MSG_SET, const_cast<GmMissionElementSet*>(&record), nullptr);
        Step();
        return element;
    }

    FrameId m_panel = 0;
};

TEST_F(GmMissionStatusTest, TheMissionClockComesAndGoesWithTheMissionClient) {
    struct Case {
        const char* what;
        uint32_t flags;          // the server's clock flags: 1 the panel's chrome, 2 no clock
        uint32_t duration;       // ms, 0 counts up
        bool tooltipChrome;
        bool clock;
    };
    // The two flag bits are tried in their four combinations; 3 sets both, giving the tooltip
    // chrome without a clock.
    const Case cases[] = {
        {"a countdown in the tooltip chrome", 1, 90000, true, true},
        {"a running time in the plain chrome", 0, 0, false, true},
        {"a text without a clock", 2, 90000, false, false},
        {"a text without a clock in the tooltip chrome", 3, 0, true, false},
    };
    const std::u16string text = StatusCoded(u"Hold the gate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartClock(text, c.flags, 0, c.duration);
        Step();
        const FrameId element = Element();
        ASSERT_NE(element, 0u);
        EXPECT_EQ(FrameHasClass(element, UiCtlTipProc) != 0, c.tooltipChrome);
        EXPECT_EQ(TextOf(FrameGetChild(element, MISSION_ELEMENT_CHILD_TEXT)), UiGameTextOf(text.c_str()));
        EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_CLOCK) != 0, c.clock);
        EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_ACCEPT), 0u) << "the clock has no buttons";
        if (c.clock) {
            Run(10000);
            uint32_t ms = 0;
            ASSERT_TRUE(MissionCliGetClockTime(&ms));
            // After 10 s a countdown of 90000 ms has 80 s left, while a clock with duration 0 has
            // counted up to 10.
            const uint32_t shown = c.duration ? 80 : 10;
            EXPECT_EQ(ClockOf(Element()), Duration(shown)) << "the mission client's clock, in whole seconds";
        }
        // A new start replaces the element; the server's remove clears it.
        MissionRecvClockRemove remove{};
        // Leaves the panel empty for the next case, so an element found there comes from that
        // case's own start.
        ASSERT_EQ(MissionCliTestDeliver(&remove), 1);
        Step();
        EXPECT_EQ(Element(), 0u);
    }
}

TEST_F(GmMissionStatusTest, AnElementsOwnClocks) {
    struct Case {
        const char* what;
        uint32_t timerType;
        uint32_t seconds;
        uint32_t runMs;
        uint32_t shown;
    };
    // The last two cases differ in where they end: 3725 - 2 = 3723 stays above 3600, while 3601 -
    // 2 = 3599 crosses below it.
    const Case cases[] = {
        {"a countdown runs down", MISSION_TIMER_COUNTDOWN, 90, 5000, 85},
        {"and stops at 00:00", MISSION_TIMER_COUNTDOWN, 3, 10000, 0},
        {"a count up from 0", MISSION_TIMER_COUNTUP, 0, 7000, 7},
        {"an hour and more shows the hours", MISSION_TIMER_COUNTDOWN, 3725, 2000, 3723},
        {"just under an hour does not", MISSION_TIMER_COUNTDOWN, 3601, 2000, 3599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flag 0x10 is the tooltip chrome alone, so neither buttons nor text are asked for.
        const FrameId element = SetElement(MISSION_STATUS_CHILD_PARTY, {c.seconds, 0, 0x10, nullptr, c.timerType, 0});
        EXPECT_EQ(ClockOf(element), Duration(c.seconds));
        Run(c.runMs);
        EXPECT_EQ(ClockOf(element), Duration(c.shown));
        // The element reports fractional seconds while the text shows whole ones, hence the
        // tolerance of half a second.
        EXPECT_NEAR(GmMissionStatusElementSeconds(element), c.shown, 0.5);
        EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_TEXT), 0u) << "no text, no text child";
        // Frees the child code, which the next case uses again.
        FrameDestroy(element);
    }
    EXPECT_EQ(ClockOf(0), u"(none)");
    EXPECT_EQ(GmMissionStatusElementSeconds(m_panel), -1) << "not an element";
}

TEST_F(GmMissionStatusTest, TheAcceptButtonBlinksInTheLastThirtySeconds) {
    // Flags 0x12 are the tooltip chrome (0x10) with the accept button (0x2). Starting at 32 s puts
    // the checks at 31, 30 and 29 s, on both sides of the threshold; a changed frame id shows that
    // the button was remade.
    const FrameId element = SetElement(MISSION_STATUS_CHILD_PARTY, {32, 0, 0x12, nullptr, MISSION_TIMER_COUNTDOWN, 77});
    const FrameId first = FrameGetChild(element, MISSION_ELEMENT_CHILD_ACCEPT);
    ASSERT_NE(first, 0u);
    Run(1000);
    EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_ACCEPT), first) << "31 s: no blink yet";
    Run(1000);
    const FrameId blinking = FrameGetChild(element, MISSION_ELEMENT_CHILD_ACCEPT);
    ASSERT_NE(blinking, 0u);
    EXPECT_NE(blinking, first) << "at 30 s the button is made again, blinking";
    Run(1000);
    EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_ACCEPT), blinking) << "made once";

    Probe(UI_MSG_MISSION_ENTER_ASKED);
    // Sends the click notification from the remade button, since the first one has been replaced.
    // The element, as its parent, answers with the broadcast.
    FrameNotifyParent(blinking, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    const auto asked = BroadcastsOf(UI_MSG_MISSION_ENTER_ASKED);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].word, 77u) << "the value the status carried";
}

TEST_F(GmMissionStatusTest, RecordsThatWouldStopThePanelAreShownSoundly) {
    struct Case {
        const char* what;
        GmMissionElementSet record;
        bool clock;
        bool text;
    };
    const std::u16string good = StatusCoded(u"Wait");
    const char16_t notCoded[] = {0x0001, 0x0001, 0x0001, 0};
    // The timer type decides whether there is a clock, not the seconds: 0 s with a countdown has
    // one, 40 s without a timer has none, and type 9 lies past the last known type, 3. Flags 0x48
    // are join (0x40) with cancel (0x8).
    const Case cases[] = {
        {"a countdown of 0 s", {0, 0, 0x10, good.c_str(), MISSION_TIMER_COUNTDOWN, 0}, true, true},
        {"seconds without a timer", {40, 0, 0x10, good.c_str(), MISSION_TIMER_NONE, 0}, false, true},
        {"a timer type past the known", {40, 0, 0x10, good.c_str(), 9, 0}, false, true},
        {"a text that is no coded text", {0, 0, 0x11, notCoded, MISSION_TIMER_NONE, 0}, false, false},
        {"an empty text", {0, 0, 0, u"", MISSION_TIMER_NONE, 0}, false, false},
        {"join and cancel asked", {5, 0, 0x48, nullptr, MISSION_TIMER_COUNTDOWN, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameId element = SetElement(MISSION_STATUS_CHILD_WAIT, c.record);
        EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_CLOCK) != 0, c.clock);
        EXPECT_EQ(FrameGetChild(element, MISSION_ELEMENT_CHILD_TEXT) != 0, c.text);
        // Keeps the element running for four more steps, so a bad record must also survive updates
        // after it was set.
        Run(200);
        FrameDestroy(element);
    }
    UiMsgMissionCountdownStart none{1, 0, nullptr};
    FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_START, &none, nullptr);
    // A start without a record must leave the clock from the broadcast before it in place.
    FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_START, nullptr, nullptr);
    Step();
    ASSERT_NE(Element(), 0u) << "a clock without a text";
    EXPECT_EQ(FrameGetChild(Element(), MISSION_ELEMENT_CHILD_TEXT), 0u);
    FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_CLEAR, nullptr, nullptr);
    // Clearing twice must end the same way as clearing once.
    FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_CLEAR, nullptr, nullptr);
    Step();
    EXPECT_EQ(Element(), 0u);
}

TEST_F(GmMissionStatusTest, ElementsStackFromTheTopCentred) {
    const std::u16string text = StatusCoded(u"Hold the gate");
    StartClock(text, 1, 0, 90000);
    const FrameId wait = SetElement(MISSION_STATUS_CHILD_WAIT, {0, 0, 0x10, text.c_str(), MISSION_TIMER_NONE, 0});
    // Asks for a fresh layout now that both elements exist, before their rectangles are read.
    FrameInvalidateLayout(m_panel);
    Step();
    FramePoint clockPos{}, waitPos{};
    FrameSize clockSize{}, waitSize{};
    FrameGetRects(Element(), &clockPos, &clockSize, nullptr, nullptr);
    FrameGetRects(wait, &waitPos, &waitSize, nullptr, nullptr);
    // Without a real height the edge checks below would say little about stacking.
    ASSERT_GT(clockSize.height, 0);
    EXPECT_GT(clockPos.y, waitPos.y) << "the clock above the wait";
    // Here y grows upwards and a position is the lower edge. If the clock were 40 high, it would
    // sit at y = 260 and the wait's top edge at 250.
    EXPECT_NEAR(clockPos.y + clockSize.height, 300, 0.5) << "hung from the panel's top";
    EXPECT_NEAR(clockPos.y - (waitPos.y + waitSize.height), 10, 0.5) << "a gap of 10";
    EXPECT_NEAR(clockPos.x + clockSize.width / 2, 300, 0.5) << "centred";
    EXPECT_NEAR(waitPos.x + waitSize.width / 2, 300, 0.5);
}

}  // namespace
}  // namespace gmtargettest
