// The network wait dialog: hidden for three seconds, then shown once with
// its cancel button, which tells the creator; the creator ends it.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlsend.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/user/user.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/dlgnetcancel.h"

namespace {

class UiDlgNetCancelTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_strings.SetFallback(u"Text");
    }
    // The wait dialog as a window makes it; the creation's turn renders
    // once, which is where the frame system's timers start counting.
    FrameId Wait() {
        FrameId wait = FrameCreate(m_parent, 0, 24, UiDlgNetCancelProc, 0, nullptr);
        Step(0);
        return wait;
    }
    CTextSourceFake m_strings;
};

TEST_F(UiDlgNetCancelTest, TheDialogShowsAtThreeSecondsWithItsCancelButton) {
    const FrameId wait = Wait();
    EXPECT_TRUE(FrameHasClass(wait, UiDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(wait, UiCtlDlgProc));
    const FrameId button = FrameGetChild(wait, DLG_MSG_CHILD_BTN2);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(FrameGetChild(wait, DLG_MSG_CHILD_BTN4), 0u) << "one button only";
    Step(2999);
    EXPECT_FALSE(FrameIsShown(wait)) << "invisible for 2,999 ms";
    Step(1);
    EXPECT_TRUE(FrameIsShown(wait)) << "shown at 3,000 ms";

    // Cancel: the creator hears notification 7 and the dialog stays until
    // the creator destroys it.
    CtlSendMsg70(button);
    Step();
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2}));
    EXPECT_TRUE(FrameIsValid(wait));
    Step(10000);
    EXPECT_TRUE(FrameIsShown(wait)) << "once shown it stays";
    FrameDestroy(wait);
    Step();
}

// The window that waits keeps the focus while the dialog is hidden; once it
// shows, the focus leaves that window (the dialog passes it on to no child:
// its one button is no tab stop) and Escape is the dialog's cancel button.
TEST_F(UiDlgNetCancelTest, TheShownDialogTakesTheFocusAndEscapeCancels) {
    const FrameId waiting = frametest::MakeFrame(m_parent, 0, 0, 1);
    FrameSetRect(waiting, {100, 100}, {300, 200});
    FrameSetFocus(waiting);
    ASSERT_EQ(FrameGetFocus(), waiting);
    const FrameId wait = Wait();
    Step(2999);
    EXPECT_EQ(FrameGetFocus(), waiting) << "a hidden wait leaves the focus where it was";
    Step(1);
    ASSERT_TRUE(FrameIsShown(wait));
    const FrameId focus = FrameGetFocus();
    EXPECT_NE(focus, waiting);
    EXPECT_TRUE(!focus || FrameContains(wait, focus)) << "the focus is nowhere outside the dialog";
    Tap(SYS_VK_ESCAPE);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2}));
    FrameDestroy(wait);
    Step();
}

// The windows that wait disable themselves for the wait (their fields
// and buttons must not start a second request); the dialog under them
// still takes the mouse and the keys, or the wait could never be cancelled.
TEST_F(UiDlgNetCancelTest, ItsCreatorDisabledForTheWaitTheButtonAndEscapeStillCancel) {
    const FrameId creator = frametest::MakeFrame(m_parent, 0, 0, 1);
    FrameSetRect(creator, {100, 100}, {500, 400});
    for (const bool byMouse : {true, false}) {
        SCOPED_TRACE(byMouse ? "mouse" : "Escape");
        FrameEnable(creator, 0);
        const FrameId wait = FrameCreate(creator, 0, 24, UiDlgNetCancelProc, 0, nullptr);
        Step(0);
        Step(3000);
        ASSERT_TRUE(FrameIsVisible(wait));
        EXPECT_TRUE(FrameIsEnabledInTree(wait));
        std::vector<uint32_t> heard;
        m_notes.clear();
        if (byMouse)
            Click(FrameGetChild(wait, DLG_MSG_CHILD_BTN2));
        else
            Tap(SYS_VK_ESCAPE);
        for (const ctltest::Note& note : m_notes)
            if (note.child == wait)
                heard.push_back(note.notifyId);
        EXPECT_EQ(heard, (std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN2}));
        FrameDestroy(wait);
        Step();
    }
}

TEST_F(UiDlgNetCancelTest, AnAnswerWithinThreeSecondsNeverShowsTheDialog) {
    const FrameId wait = Wait();
    Step(2999);
    EXPECT_FALSE(FrameIsShown(wait));
    FrameDestroy(wait);
    Step(5000);
    EXPECT_TRUE(NoteIds().empty());
}

TEST_F(UiDlgNetCancelTest, OnlyItsOwnTimerIsExpected) {
    const FrameId wait = Wait();
    FrameSetTimer(wait, 5, 0.5f);
    EXPECT_ASSERT(Step(600), "((FrameMsgTimer const *)msg)->code == 0");
    FrameDestroy(wait);
    Step();
}

}  // namespace
