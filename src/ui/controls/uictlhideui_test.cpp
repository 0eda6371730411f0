// The hide-UI button: the wait, the countdown in its caption, hiding and
// showing the interface and the cursor with their counters balanced, input
// that starts the wait anew, one button at a time, and a clock that wraps.
#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "ui/controls/uictlhideui.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uiskin_test_util.h"

#include <functional>
#include <memory>

namespace {

// Drives the button turn by turn on the test clock. Changes to the button go through Do, the
// passing of time through Wait, and results are read from the caption, the input flag and the
// cursor.
class UiCtlHideUiTest : public uiskintest::SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        for (CTextSourceFake* strings : {&m_strings}) {
            strings->SetString(UI_CTL_HIDE_UI_CAPTION, u"Hide");
            strings->SetString(UI_CTL_HIDE_UI_COUNTDOWN_TEXT, u"%str1%:%str2%");
        }
        // A second text source, made inside a turn, answers the same two string ids as m_strings;
        // other ids get its fallback text.
        InTurn([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetFallback(u"Text");
            m_turnStrings->SetString(UI_CTL_HIDE_UI_CAPTION, u"Hide");
            m_turnStrings->SetString(UI_CTL_HIDE_UI_COUNTDOWN_TEXT, u"%str1%:%str2%");
        });
        Step();
    }
    void TearDown() override {
        // The button takes its input handlers off inside the game's turn.
        InTurn([this] {
            // m_made also holds buttons that a test or a newer button has already destroyed, hence
            // the validity check. The strings are released after the buttons.
            for (FrameId button : m_made)
                if (FrameIsValid(button))
                    FrameDestroy(button);
            m_turnStrings.reset();
        });
        Step();
        SkinTest::TearDown();
    }

    // Creates the button unchecked and records it, so that TearDown destroys it if the test does
    // not.
    FrameId MakeHideUi() {
        FrameId button = CtlTest::Make(m_parent, UiCtlHideUiProc, CTL_BTN_STYLE_CHECK | UI_BTN_STYLE_FACE,
                                       {100, 100}, {200, 30});
        Settle();
        m_made.push_back(button);
        return button;
    }
    // What a player or window does to the button happens inside a turn.
    void Do(std::function<void()> fn) {
        // The step after queuing makes fn run before Do returns, which the tests rely on when fn
        // writes to their locals.
        InTurn(std::move(fn));
        Step();
    }
    void Check(FrameId button, uint32_t checked) {
        Do([=] { CtlBtnSetChecked(button, checked); });
    }
    void Settle() {
        m_strings.Pump();
        Step();
        Step();
    }
    // Settles first, so that a caption set just before is decoded by the time its pieces are read
    // and joined.
    std::u16string Caption(FrameId button) {
        Settle();
        std::u16string all;
        for (const std::u16string& text : Texts(button))
            all += text;
        return all;
    }
    // Whole seconds of quiet, one turn a tenth of a second.
    void Wait(uint32_t seconds) {
        // Wait(3) makes 30 turns of 100 ms, so the countdown sees many small steps as in play, not
        // one large jump.
        for (uint32_t i = 0; i < seconds * 10; ++i)
            Step(100);
    }
    // Reads the hidden state from frame input, which the button switches together with the cursor;
    // CursorShown checks the other half.
    bool Hidden() const { return !FrameIsInputEnabled(); }
    bool CursorShown() { return GrReadbackGetCursor().texture != nullptr; }

    std::unique_ptr<CTextSourceFake> m_turnStrings;
    std::vector<FrameId> m_made;
};

// One second of delay and ten counted seconds: after 1 + 3 seconds the caption is at 00:07, and
// after 1 + 3 + 7 the interface is hidden.
TEST_F(UiCtlHideUiTest, CountsDownTenSecondsAfterASecondOfQuietThenHidesAndInputBringsItBack) {
    const FrameId button = MakeHideUi();
    EXPECT_EQ(Caption(button), u"Hide");
    // Remembered rather than assumed, so the later check asks for the starting state of the cursor
    // back.
    const bool cursorAtStart = CursorShown();
    Check(button, 1);
    EXPECT_EQ(Caption(button), u"Hide") << "a second's delay first";
    Wait(1);
    EXPECT_EQ(Caption(button), u"Hide 00:10");
    Wait(3);
    EXPECT_EQ(Caption(button), u"Hide 00:07");
    EXPECT_FALSE(Hidden());
    Wait(7);
    EXPECT_TRUE(Hidden());
    EXPECT_FALSE(CursorShown());
    EXPECT_EQ(Caption(button), u"Hide");
    // A key brings it all back and starts the wait again.
    Tap(SYS_VK_SPACE);
    EXPECT_FALSE(Hidden());
    EXPECT_EQ(CursorShown(), cursorAtStart);
    // One second goes to the new delay and one to the count, hence 00:09.
    Wait(2);
    EXPECT_EQ(Caption(button), u"Hide 00:09");
}

// Interrupts the count first with a mouse move, then with a click. After the click, ten seconds
// leave about one to count, and two more take it past the eleven needed.
TEST_F(UiCtlHideUiTest, InputRestartsTheWait) {
    const FrameId button = MakeHideUi();
    Check(button, 1);
    Wait(6);
    EXPECT_EQ(Caption(button), u"Hide 00:05");
    Mouse(10, 10);
    Step();
    EXPECT_EQ(Caption(button), u"Hide");
    Wait(1);
    EXPECT_EQ(Caption(button), u"Hide 00:10");
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(Caption(button), u"Hide");
    Wait(10);
    EXPECT_FALSE(Hidden()) << "ten seconds after the click it is still counting";
    Wait(2);
    EXPECT_TRUE(Hidden());
    Check(button, 0);
    EXPECT_FALSE(Hidden());
}

// Twelve seconds is more than the eleven needed to hide, so both cases start from a hidden
// interface and then leave that state by a different path.
TEST_F(UiCtlHideUiTest, UncheckingOrDestroyingAlwaysLeavesTheInterfaceShown) {
    struct Case {
        const char* name;
        bool destroy;
    } cases[] = {{"unchecked while hidden", false}, {"destroyed while hidden", true}};
    for (const Case& c : cases) {
        const FrameId button = MakeHideUi();
        Check(button, 1);
        Wait(12);
        ASSERT_TRUE(Hidden()) << c.name;
        if (c.destroy)
            Do([=] { FrameDestroy(button); });
        else
            Check(button, 0);
        EXPECT_FALSE(Hidden()) << c.name;
        EXPECT_TRUE(FrameIsInputEnabled()) << c.name;
        // Once shown, nothing hides it again: the counters are balanced.
        Wait(12);
        EXPECT_FALSE(Hidden()) << c.name;
        if (!c.destroy) {
            EXPECT_EQ(Caption(button), u"Hide") << c.name;
            // The destroyed case has no button left at this point; this brings the unchecked case
            // to the same end before the next pass.
            Do([=] { FrameDestroy(button); });
        }
    }
}

// Arming belongs to the object, not to the class: the second button starts disarmed although the
// first was counting when it was replaced.
TEST_F(UiCtlHideUiTest, ArmingByMessageAndASecondButtonReplacingTheFirst) {
    const FrameId first = MakeHideUi();
    Do([=] { FrameSendMsg(first, UI_CTL_HIDE_UI_MSG_SET_ARMED, reinterpret_cast<void*>(1), nullptr); });
    Wait(2);
    EXPECT_EQ(Caption(first), u"Hide 00:09");
    FrameId second = 0;
    Do([&] {
        // Created directly inside the turn instead of through MakeHideUi, so it has to be added to
        // m_made by hand below.
        second = FrameCreate(m_parent, CTL_BTN_STYLE_CHECK | UI_BTN_STYLE_FACE, 0, UiCtlHideUiProc, 0, nullptr);
        FrameSetRect(second, {100, 200}, {200, 30});
    });
    m_made.push_back(second);
    EXPECT_FALSE(FrameIsValid(first)) << "one hide-UI button at a time";
    Wait(12);
    EXPECT_FALSE(Hidden()) << "the new one is not armed";
    Do([=] { FrameSendMsg(second, UI_CTL_HIDE_UI_MSG_SET_ARMED, reinterpret_cast<void*>(1), nullptr); });
    Wait(12);
    EXPECT_TRUE(Hidden());
    // A null msg is the value 0, which disarms.
    Do([=] { FrameSendMsg(second, UI_CTL_HIDE_UI_MSG_SET_ARMED, nullptr, nullptr); });
    EXPECT_EQ(Caption(second), u"Hide");
    EXPECT_FALSE(Hidden()) << "disarming shows it";
}

// The clock starts 4501 ms before it wraps to 0, so the wrap falls within the count, after the
// one-second delay.
TEST_F(UiCtlHideUiTest, TheCountdownRunsAcrossAWrapOfTheMillisecondClock) {
    m_clock->SetTickMs(0xFFFFFFFFu - 4500);
    const FrameId button = MakeHideUi();
    Check(button, 1);
    Wait(1);
    EXPECT_EQ(Caption(button), u"Hide 00:10");
    Wait(5);
    // Leaving set-up steps aside, the count starts at 0xFFFFFFFF - 3500 and the clock now reads
    // 1499; the 32-bit difference is still 5000 ms, so five seconds are left.
    EXPECT_EQ(Caption(button), u"Hide 00:05");
    Wait(5);
    EXPECT_TRUE(Hidden());
    Check(button, 0);
    EXPECT_FALSE(Hidden());
}

}  // namespace
