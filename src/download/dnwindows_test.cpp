// The local archive's windows on the dialog kit, each run headless as the
// archive code drives it: the repair window, the disc-install window with
// its prompt; and the program's exit request, which no dialog outlasts.
#include "download/dn_dlg_test_util.h"
#include "download/dnarchive.h"
#include "download/dnsplash.h"

#include <atomic>
#include <thread>

namespace {

class DnWindows : public DnDlgTest {
protected:
    void TearDown() override {
        DnDlgResetExit();
        DnDlgTest::TearDown();
    }
    static SysHwnd Shown() { return SysFindWindow(OS_WINDOW_CLASS, "Zavrenne"); }
    const DnWindowOps* m_ops = DnDlgWindowOps();
};

TEST_F(DnWindows, TheRepairWindowLivesFromTheFirstProgressToTheLast) {
    m_ops->repairProgress(3, 3);
    EXPECT_EQ(DialogWindowsLeft(), 0u) << "a repair that is done at once shows nothing";
    m_ops->repairProgress(0, 4);
    EXPECT_EQ(DialogWindowsLeft(), 1u);
    EXPECT_NE(Shown(), nullptr);
    m_ops->repairProgress(2, 4);
    EXPECT_EQ(DialogWindowsLeft(), 1u) << "the same window";
    m_ops->repairProgress(4, 4);
    EXPECT_EQ(DialogWindowsLeft(), 0u);
}

TEST_F(DnWindows, TheDiscPromptRetriesOnOkOrTheCloseBoxAndGivesUpWhenTheWindowIsGone) {
    struct Case {
        const char* name;
        void (*player)(SysHwnd window);
        bool retry;
    } cases[] = {
        {"OK", [](SysHwnd window) {
             SysPostMessage(window, SYS_WM_KEYDOWN, SYS_VK_RETURN, KeyParam(SYS_VK_RETURN, false));
             SysPostMessage(window, SYS_WM_KEYUP, SYS_VK_RETURN, KeyParam(SYS_VK_RETURN, true));
         }, true},
        {"close box", [](SysHwnd window) { SysPostMessage(window, SYS_WM_CLOSE, 0, 0); }, true},
        {"window gone", [](SysHwnd window) { SysDestroyWindow(window); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* window = m_ops->installCreate();
        ASSERT_NE(Shown(), nullptr);
        EXPECT_TRUE(m_ops->installSetPercent(window, 40));
        EXPECT_TRUE(m_ops->installPump(window));
        // What the player does waits in the queue for the prompt's pump.
        c.player(Shown());
        EXPECT_EQ(m_ops->discPrompt(window, 2), c.retry);
        EXPECT_EQ(m_ops->installSetPercent(window, 60), c.retry) << "the window is still there";
        m_ops->installDestroy(window);
        EXPECT_EQ(DialogWindowsLeft(), 0u);
    }
}

TEST_F(DnWindows, AfterAnExitRequestNoDialogWaits) {
    DnDlgRequestExit();
    DnErrorShow(u"Unable To Open Archive File");   // returns without a player
    void* window = m_ops->installCreate();
    EXPECT_FALSE(m_ops->discPrompt(window, 2)) << "gives up";
    EXPECT_FALSE(m_ops->installPump(window));
    m_ops->installDestroy(window);
    EXPECT_EQ(DialogWindowsLeft(), 0u);
}

TEST_F(DnWindows, AnExitRequestFromAnotherThreadWakesADialogWaitingForMessages) {
    std::atomic<bool> done{false};
    std::thread terminal([&] {
        while (!done && !Shown())
            std::this_thread::yield();
        DnDlgRequestExit();
    });
    // The installation-options dialog waits for messages between turns.
    EXPECT_EQ(DnInstallOptionsRun(u"C:\\Games\\Zavrenne", false), uint32_t(DN_INSTALL_LOST));
    done = true;
    terminal.join();
}

}  // namespace
