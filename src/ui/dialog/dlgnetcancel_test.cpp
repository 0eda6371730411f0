// The network wait dialog: hidden for three seconds, then shown once with
// its cancel button, which tells the creator; the creator ends it.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlsend.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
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
