// The UI context: one per process; a new account restarts the play clock,
// the same one does not.
#include "ui/shell/uicontext.h"

#include "base/rtl/context/clienttime.h"
#include "engine/frame/frame_testing.h"

namespace {

class UiContextTest : public frametest::FrameTest {
protected:
    void TearDown() override {
        // Removes the context even when a test ends early; after the test's own destroy this finds
        // none and does nothing.
        UiContextDestroy();
        FrameTest::TearDown();
    }
};

TEST_F(UiContextTest, ANewAccountRestartsThePlayClock) {
    UiContextInitialize();
    const uint32_t start = TimeGetMinutes();
    EXPECT_EQ(UiContextGet()->playStartMinute, start);
    EXPECT_EQ(UiContextGet()->accountKey[0], 0u);
    EXPECT_ASSERT(UiContextInitialize(), "!s_context");

    const uint32_t first[UI_ACCOUNT_KEY_WORDS] = {1, 2, 3, 4};
    // Three minutes pass so that a restarted clock reads start + 3 and can be told from the time
    // set at creation.
    m_clock->AdvanceMs(3 * 60000);
    UiContextSetAccount(first);
    const uint32_t loggedIn = TimeGetMinutes();
    EXPECT_EQ(loggedIn, start + 3);
    EXPECT_EQ(UiContextGet()->playStartMinute, loggedIn);
    EXPECT_EQ(UiContextGet()->lastNoticeMinute, loggedIn);

    m_clock->AdvanceMs(10 * 60000);
    UiContextSetAccount(first);
    EXPECT_EQ(UiContextGet()->playStartMinute, loggedIn) << "the same account keeps its clock";

    // Differs from the first key in its last word alone, so a comparison that stopped short of
    // four words would miss the change.
    const uint32_t second[UI_ACCOUNT_KEY_WORDS] = {1, 2, 3, 5};
    UiContextSetAccount(second);
    EXPECT_EQ(UiContextGet()->playStartMinute, loggedIn + 10);
    EXPECT_EQ(UiContextGet()->accountKey[3], 5u);

    UiContextDestroy();
    EXPECT_FALSE(UiContextExists());
    UiContextDestroy();
}

}  // namespace
