// The corner widgets on scripted services: ping levels and the tooltip's
// lines, the download icon across downloads starting, running and going
// idle, and the clock in each time format and mode.
#include "ui/widgets/uiwidgets.h"

#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/const/timetext.h"
#include "testing/zv_test.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// What the scripted services answer, and the tracking calls they received in order. The functions
// in the table capture nothing, so this state has to be global; SetUp replaces it before each
// widget test.
struct Scripted {
    uint32_t ping = 0, average = 0;
    bool active = false;
    uint32_t total = 0;
    std::u16string address;
    uint32_t format = 1;
    std::vector<std::string> calls;
};
Scripted s_net;

// The two times lie 36000000000 file-time units of 100 ns apart, which is 3600 s, so a clock
// reading the wrong source would be an hour off.
const UiWidgetServices s_scripted{
    [](uint32_t* current, uint32_t* average) {
        *current = s_net.ping;
        *average = s_net.average;
    },
    [] { return s_net.active; },
    [] { return s_net.total; },
    [] { s_net.calls.push_back("track start"); },
    [] { s_net.calls.push_back("track stop"); },
    [](char16_t* text, uint32_t chars) {
        // chars counts the terminator, so at most chars - 1 characters are copied.
        size_t n = std::min<size_t>(s_net.address.size(), chars - 1);
        s_net.address.copy(text, n);
        text[n] = 0;
    },
    [] { return uint64_t(130000000000000000ull); },
    [] { return uint64_t(130000036000000000ull); },
    [] { return s_net.format; },
};

// Values on both sides of each limit fix the levels: 249 is good and 250 fair, 749 fair and 750
// poor. The average tells no ping at all (0, 0) from a current value of 0 with an average of 40,
// which counts as good.
TEST(UiDnStatRules, PingLevels) {
    struct Case {
        uint32_t current, average, level;
    };
    for (const Case& c : {Case{249, 100, 0}, Case{250, 100, 1}, Case{749, 0, 1}, Case{750, 0, 2}, Case{0, 0, 3},
                          Case{0, 40, 0}, Case{5000, 9, 2}})
        EXPECT_EQ(UiDnStatPingLevel(c.current, c.average), c.level) << c.current << " " << c.average;
}

class UiWidgetTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_net = Scripted{};
        UiWidgetSetServices(&s_scripted);
        m_strings.SetFallback(u"x");
    }
    void TearDown() override {
        // Disabled while the script is still installed, so a tracking that runs is stopped through
        // it and not through the real modules.
        UiDnStatSetEnabled(false);
        UiWidgetSetServices(nullptr);
        CtlTest::TearDown();
    }
    CTextSourceFake m_strings;
};

TEST_F(UiWidgetTest, TheTooltipsLines) {
    TArray<char16_t> buffer;
    struct Case {
        UiDnStatInputs in;
        std::u16string text;
    };
    // The frame rate is rounded, 59.6 to 60, and an empty address gives no line, just as null
    // does. A total below 1024000 shows whole units of 1024, so 1023999 gives 999. From there on
    // it shows a whole part and a tenth: 5734400 / 1024000 = 5.6 gives 5 and 6.
    const std::vector<Case> cases = {
        {{59.6f, 0, 0, nullptr, 0}, u"#47357(60)"},
        {{30, 120, 90, nullptr, 0}, u"#47357(30)+#2+#2+#47339(120,90)"},
        {{30, 0, 0, u"10.0.0.1:6112", 0}, u"#47357(30)+#2+#2+#47338(\"10.0.0.1:6112\")"},
        {{30, 0, 0, u"", 1023999}, u"#47357(30)+#2+#2+#47336(999)"},
        {{30, 0, 0, nullptr, 1024000}, u"#47357(30)+#2+#2+#47337(1,0)"},
        {{30, 0, 0, nullptr, 5734400}, u"#47357(30)+#2+#2+#47337(5,6)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextDescribe(UiDnStatTooltipText(c.in, &buffer)), c.text);
}

TEST_F(UiWidgetTest, TheDownloadIconShowsWhileContentComesAndThreeSecondsAfter) {
    s_net.total = 500;
    UiDnStatSetEnabled(true);
    const FrameId widget = Make(m_parent, UiDnStatProc, 0, {10, 10}, {16, 16});
    const FrameId icon = FrameGetChild(widget, UI_DNSTAT_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    Step();
    EXPECT_FALSE(FrameIsShown(icon)) << "nothing downloads";
    EXPECT_TRUE(FrameHasTooltip(widget)) << "the frame rate is always there";

    s_net.active = true;
    Step();
    EXPECT_TRUE(FrameIsShown(icon));
    EXPECT_EQ(s_net.calls, std::vector<std::string>{"track start"});
    s_net.total = 900;
    Step(500);
    s_net.active = false;
    // The two steps make 2000 ms, or 2500 with the 500 before them, both under 3 s. The 1100 that
    // follows brings even the shorter count to 3100, so the icon must be gone.
    Step(1000);
    Step(1000);
    EXPECT_TRUE(FrameIsShown(icon)) << "within 3 s of the last change";
    Step(1100);
    EXPECT_FALSE(FrameIsShown(icon)) << "past 3 s";
    EXPECT_EQ(s_net.calls, (std::vector<std::string>{"track start", "track stop"}));

    // Disabling stops a tracking that runs.
    s_net.active = true;
    // Starts a second tracking, so that disabling has one to stop.
    Step();
    UiDnStatSetEnabled(false);
    EXPECT_EQ(s_net.calls.back(), "track stop");
    FrameDestroy(widget);
    Step();
}

TEST_F(UiWidgetTest, TheClockInEachFormatAndMode) {
    PrefTestingReset();
    PrefLoad();
    // The clock decodes its text in the game context.
    std::unique_ptr<CTextSourceFake> gameStrings;
    // Created here and reset at the end through InTurn, so both ends of its life fall in the game
    // context.
    InTurn([&] {
        gameStrings = std::make_unique<CTextSourceFake>();
        gameStrings->SetFallback(u"x");
    });
    Step(0);
    const FrameId clock = Make(m_parent, UiClockProc, 0, {10, 10}, {120, 20});
    const FrameId text = FrameGetChild(clock, UI_CLOCK_CHILD_TEXT);
    ASSERT_NE(text, 0u);
    auto shown = [&] {
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? TextDescribe(coded.Ptr()) : std::u16string();
    };
    struct Case {
        uint32_t mode, format;
        std::u16string expected;   // empty: hidden
    };
    // Mode 1 expects the local time, mode 2 the server time with the UTC flag, and mode 0 a hidden
    // clock. Format 4 | 2 checks that both bits reach the text.
    const std::vector<Case> cases = {
        {1, 1, TextDescribe(ConstTimeClockText(130000000000000000ull, 1))},
        {1, 2, TextDescribe(ConstTimeClockText(130000000000000000ull, 2))},
        {1, 4 | 2, TextDescribe(ConstTimeClockText(130000000000000000ull, 6))},
        {2, 1, TextDescribe(ConstTimeClockText(130000036000000000ull, 1 | CONST_TIME_CLOCK_UTC))},
        {0, 1, u""},
    };
    // One clock frame goes through the cases in turn, so each case after the first also tests the
    // switch from the one before it.
    for (const Case& c : cases) {
        s_net.format = c.format;
        InTurn([&] { PrefSetValue(PREF_VALUE_CLOCK_MODE, c.mode); });
        // The change refreshes at once: well before the second's timer.
        for (int i = 0; i < 3; ++i)
            Step(20);
        if (c.expected.empty()) {
            EXPECT_FALSE(FrameIsShown(text)) << "mode " << c.mode;
        } else {
            EXPECT_TRUE(FrameIsShown(text)) << "mode " << c.mode;
            EXPECT_EQ(shown(), c.expected) << "mode " << c.mode << " format " << c.format;
        }
        TextReleaseBuffers();
    }
    // The expected texts come from ConstTimeClockText, so the cases would say little about the
    // format if 1 and 2 gave the same text.
    EXPECT_NE(TextDescribe(ConstTimeClockText(130000000000000000ull, 1)),
              TextDescribe(ConstTimeClockText(130000000000000000ull, 2)))
        << "24-hour and AM/PM differ";
    // The clock goes first and a step follows, so that it is gone before the strings it decodes
    // with.
    FrameDestroy(clock);
    Step();
    InTurn([&] { gameStrings.reset(); });
    Step(0);
}

}  // namespace
