// The re-authentication panel: its button opens the shell's re-login dialog
// and stays disabled until the dialog is done; its layout; one at a time.
#include "engine/controls/ctl_test_util.h"
#include "engine/text/text_testing.h"
#include "ui/uireauth.h"

namespace {

using frametest::RecClass;

// MakeReauthDialog writes both and the tests read them, to see which dialog was made and under
// which parent. They outlive a single test, so SetUp zeroes them.
FrameId s_reauthDialog = 0;
FrameId s_reauthParent = 0;

// Takes the place of the shell's creator. The frame is made at the child code the panel passes in,
// so FrameGetChild on the panel must find this same frame.
FrameId MakeReauthDialog(FrameId parent, int32_t childCode) {
    s_reauthParent = parent;
    s_reauthDialog = FrameCreate(parent, 0, childCode, RecClass(2), 0, nullptr);
    return s_reauthDialog;
}

class UiReauthTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_strings.SetFallback(u"Text");
        s_reauthDialog = s_reauthParent = 0;
        // The registration is global, so TearDown takes it back and no later test can call this
        // creator.
        UiReauthSetDialogCreator(MakeReauthDialog);
    }
    void TearDown() override {
        UiReauthSetDialogCreator(nullptr);
        CtlTest::TearDown();
    }
    CTextSourceFake m_strings;
};

TEST_F(UiReauthTest, TheButtonOpensTheReloginDialogAndWaitsForItToBeDone) {
    const FrameId panel = Make(m_parent, UiReauthProc, 0, {100, 100}, {400, 200});
    Step();
    const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    ASSERT_NE(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), 0u);

    // Sends the button's notice straight to the panel, with no mouse input. Code 6 opens the
    // dialog when the button sends it and ends the wait when the dialog sends it, so the panel has
    // to tell the senders apart.
    FrameNotifyParent(button, 6, 0, nullptr);
    EXPECT_EQ(s_reauthParent, panel);
    ASSERT_NE(s_reauthDialog, 0u);
    EXPECT_EQ(FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG), s_reauthDialog);
    EXPECT_FALSE(FrameIsEnabled(button));

    // Other notices of the dialog leave the button as it is.
    FrameNotifyParent(s_reauthDialog, 7, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameNotifyParent(s_reauthDialog, 6, 0, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameDestroy(panel);
    Step();
}

TEST_F(UiReauthTest, TheLayoutPlacesTheTextAndCentresTheButton) {
    const FrameId panel = Make(m_parent, UiReauthProc, 0, {0, 0}, {400, 200});
    Step();
    Step();
    FrameRect client{}, text{}, button{};
    FrameGetClientRect(&client, panel);
    FrameGetOuterRect(&text, FrameGetChild(panel, UI_REAUTH_CHILD_TEXT));
    FrameGetOuterRect(&button, FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON));
    // Y grows upwards, so a height is top minus bottom. For a 400 by 200 client the text is 300 by
    // 100, 50 in and 90 down.
    const float w = client.right - client.left, h = client.top - client.bottom;
    // Down from the top: the text at 0.45 h, 0.75 w by 0.5 h, 0.125 w in.
    EXPECT_NEAR(text.left - client.left, 0.125f * w, 0.5f);
    EXPECT_NEAR(text.right - text.left, 0.75f * w, 0.5f);
    EXPECT_NEAR(text.top - text.bottom, 0.5f * h, 0.5f);
    EXPECT_NEAR(client.top - text.top, 0.45f * h, 0.5f);
    // Comparing centres keeps the check independent of the button's width.
    EXPECT_NEAR((button.left + button.right) / 2, (client.left + client.right) / 2, 0.5f);
    EXPECT_NEAR(client.top - button.top, 0.25f * h, 0.5f);
    FrameDestroy(panel);
    Step();
}

TEST_F(UiReauthTest, OnePanelAtATime) {
    const FrameId panel = Make(m_parent, UiReauthProc, 0, {0, 0}, {400, 200});
    // This slot is empty, so the assert is set off by the live panel and not by the slot.
    uintptr_t param = 0, slot = 0;
    FrameMsgHdr create{m_parent, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    EXPECT_ASSERT(UiReauthProc(&create, &param, nullptr), "!obj");
    FrameDestroy(panel);
    Step();
}

}  // namespace
