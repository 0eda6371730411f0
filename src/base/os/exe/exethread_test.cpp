/*
 * Tests the thread list, the counters and the watchdog with real threads, and checks which windows
 * ExeHideTopmostWindow hides. The Threads fixture installs RecordReport as report writer; it
 * copies the listed names into s_reports, which the tests read under s_reportsLock because reports
 * can come from the watchdog thread. BlockedProc keeps a thread alive until its test releases it.
 * The watchdog is shared by the whole process and can outlast a test, so tests that need a fresh
 * one call WatchdogStop first.
 */
#include "base/os/exe/exethread.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Right only for ASCII, as each unit is cut to a char.
std::string NarrowAscii(const char16_t* text) {
    std::string narrow;
    for (; *text; ++text)
        narrow += char(*text);
    return narrow;
}

// The reports the watchdog writes: the names of the listed threads.
std::mutex s_reportsLock;
std::vector<std::vector<std::string>> s_reports;

// Runs under the thread lock, on the watchdog thread or inside WatchdogStop. It copies the names
// because a record is freed once its procedure has returned.
void RecordReport(const TList<ThreadRecord>* threads) {
    std::vector<std::string> names;
    for (ThreadRecord* record = threads->Head(); record; record = threads->Next(record))
        names.push_back(NarrowAscii(record->name));
    std::lock_guard<std::mutex> hold(s_reportsLock);
    s_reports.push_back(names);
}

size_t ReportCount() {
    std::lock_guard<std::mutex> hold(s_reportsLock);
    return s_reports.size();
}

// Returns a copy that can be searched without the lock, empty when nothing was reported.
std::vector<std::string> LastReport() {
    std::lock_guard<std::mutex> hold(s_reportsLock);
    return s_reports.empty() ? std::vector<std::string>{} : s_reports.back();
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(s_reportsLock);
        s_reports.clear();
        m_previous = ExeSetDeadlockReportProc(RecordReport);
    }
    void TearDown() override { ExeSetDeadlockReportProc(m_previous); }

    ExeDeadlockReportProc m_previous;
};

// Both events have manual reset, so they stay set once signalled. The object has to outlive its
// thread, which works through a pointer to it.
struct Blocked {
    SysEvent* release = SysCreateEvent(true, false);
    SysEvent* running = SysCreateEvent(true, false);
    ThreadRecord* seen = nullptr;
    ~Blocked() {
        SysCloseEvent(release);
        SysCloseEvent(running);
    }
};

uint32_t BlockedProc(ThreadRecord* thread) {
    Blocked* blocked = static_cast<Blocked*>(thread->argument);
    // Stored before running is set, because the test reads seen once it has waited for that event.
    blocked->seen = thread;
    SysSetEvent(blocked->running);
    SysWaitForEvent(blocked->release, SYS_INFINITE);
    return 42;
}

TEST_F(Threads, NamedThreadsAreListedWhileTheyRun) {
    // Other threads may have been counted already, so the checks are relative to these values.
    uint32_t started = IoPerfCounterGet(IOPERF_THREADS_STARTED);
    uint32_t running = IoPerfCounterGet(IOPERF_THREADS_RUNNING);
    Blocked blocked;
    // 20 characters, of which 15 fit: "Twenty " takes 7 and "characte" 8.
    SysThread* thread = ThreadCreate(BlockedProc, &blocked, u"Twenty characters!!!");
    ASSERT_EQ(SysWaitForEvent(blocked.running, 10000), SYS_WAIT_OBJECT_0);
    EXPECT_EQ(NarrowAscii(blocked.seen->name), "Twenty characte");
    EXPECT_EQ(blocked.seen->handle, thread);
    EXPECT_EQ(blocked.seen->argument, &blocked);
    char osName[16];
    ASSERT_TRUE(SysGetThreadName(thread, osName, sizeof(osName)));
    EXPECT_STREQ(osName, "Twenty characte");
    EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_STARTED), started + 1);
    EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_RUNNING), running + 1);

    // The watchdog, woken, reports the listed threads.
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    WatchdogWake();
    // The report is written on the watchdog thread, so poll for it, with up to 10000 sleeps of 1
    // ms.
    for (int i = 0; i < 10000 && !ReportCount(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::string> names = LastReport();
    EXPECT_NE(std::find(names.begin(), names.end(), "Twenty characte"), names.end());

    // From here on the record behind blocked.seen can be freed at any moment.
    SysSetEvent(blocked.release);
    uint32_t exitCode = 0;
    // The exit code has to be read while the handle is open. The second wait, in
    // ThreadWaitAndClose, returns at once because an ended thread stays signalled.
    SysWaitForThread(thread, SYS_INFINITE);
    EXPECT_TRUE(SysGetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 42u);
    ThreadWaitAndClose(thread);
    // ThreadStart counts down before the thread ends, so the old value is back after the wait.
    EXPECT_EQ(IoPerfCounterGet(IOPERF_THREADS_RUNNING), running);
    // Valid ids are 0 to 16, so 17 is the first one refused.
    EXPECT_ASSERT(IoPerfCounterGet(NUM_IOPERF_COUNTERS), "id < NUM_IOPERF_COUNTERS");
}

TEST_F(Threads, ClearingAnOptionNeverStartsTheWatchdog) {
    {
        // On the fake clock, the 10 s that WatchdogStop may give other threads take no real time.
        SysFakeClock fake;
        WatchdogStop(SYS_INFINITE);   // stopped, whoever started it
    }
    {
        // WatchdogStop itself writes a report if threads are still listed, so the list is emptied
        // after it.
        std::lock_guard<std::mutex> hold(s_reportsLock);
        s_reports.clear();
    }
    // With no bit to set, WatchdogStart returns before it creates the event, and WatchdogWake then
    // finds none.
    WatchdogStart(0, WATCHDOG_OPTION_KEY_REPORT);
    WatchdogWake();   // nothing to wake
    // Real time in which a watchdog started by mistake could still write its report.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReportCount(), 0u);
}

// Threads still running when the watchdog stops at exit count as a deadlock
// on shutdown once they had 10 s to end (no time at all on the fake clock).
TEST_F(Threads, ThreadsLeftAtShutdownGetADeadlockReport) {
    Blocked blocked;
    SysThread* thread = ThreadCreate(BlockedProc, &blocked, u"Stuck");
    ASSERT_EQ(SysWaitForEvent(blocked.running, 10000), SYS_WAIT_OBJECT_0);
    LogCapture log;
    {
        // The blocked thread keeps the running count above zero, so WatchdogStop uses up all its
        // polls before it looks at the list.
        SysFakeClock fake;
        WatchdogStop(SYS_INFINITE);
    }
    EXPECT_TRUE(log.Saw(u"Deadlock on shutdown"));
    ASSERT_EQ(ReportCount(), 1u);
    std::vector<std::string> names = LastReport();
    // Searched by name, since other threads may be listed as well.
    EXPECT_NE(std::find(names.begin(), names.end(), "Stuck"), names.end());
    SysSetEvent(blocked.release);
    ThreadWaitAndClose(thread);
}

void Chord(bool down) {
    const uint8_t keys[] = {'D', 'L', SYS_VK_MENU, SYS_VK_SHIFT, SYS_VK_CONTROL};
    for (uint8_t key : keys)
        SysKeybdEvent(key, 0, down ? 0 : SYS_KEYEVENTF_KEYUP, 0);
}

// The watchdog looks at the keys every 5 s (at once on the fake clock): the
// whole chord held, with the option on, writes a report.
TEST_F(Threads, TheKeyChordAsksForAReport) {
    SysUserTestReset();
    SysFakeClock fake;
    WatchdogStop(SYS_INFINITE);
    {
        std::lock_guard<std::mutex> hold(s_reportsLock);
        s_reports.clear();
    }
    // WatchdogKeysHeld finds D down but gives up at L.
    SysKeybdEvent('D', 0, 0, 0);   // not the whole chord
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReportCount(), 0u);
    Chord(true);
    for (int i = 0; i < 10000 && !ReportCount(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // More than one is fine: while the chord is held, each further check writes another report.
    EXPECT_GT(ReportCount(), 0u);
    Chord(false);
    // Stopped while the fake clock still exists, so the waits inside stay short.
    WatchdogStop(SYS_INFINITE);
    SysUserTestReset();
}

intptr_t PlainProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SysDefWindowProc(window, message, wParam, lParam);
}

TEST(HideTopmostWindow, OnlyATopmostPopupIsHidden) {
    SysUserTestReset();
    SysWndClass windowClass{};
    windowClass.proc = PlainProc;
    windowClass.className = "ExeTestWindow";
    ASSERT_NE(SysRegisterClass(&windowClass), 0);
    struct Case {
        uint32_t style, exStyle;
        bool hidden;
    };
    // Both the popup style and the topmost style are needed; the last two rows each lack one.
    const Case cases[] = {
        {SYS_WS_POPUP, SYS_WS_EX_TOPMOST, true},
        {SYS_WS_POPUP, 0, false},
        {0, SYS_WS_EX_TOPMOST, false},
    };
    for (const Case& c : cases) {
        SysHwnd window = SysCreateWindowEx(c.exStyle, "ExeTestWindow", u"Game", c.style | SYS_WS_VISIBLE,
                                           10, 20, 300, 200, nullptr, 0, nullptr);
        ASSERT_NE(window, nullptr);
        SysSetActiveWindow(window);
        ASSERT_EQ(SysGetActiveWindow(), window);
        ExeHideTopmostWindow();
        EXPECT_EQ(SysIsWindowVisible(window), !c.hidden) << c.style << " " << c.exStyle;
        if (c.hidden) {
            // Hiding also takes the topmost style off the window.
            EXPECT_FALSE(SysGetWindowLongPtr(window, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST);
        }
        // Destroyed in each round, so that no window is active for the call after the loop.
        EXPECT_TRUE(SysDestroyWindow(window));
    }
    // No active window: nothing to do.
    ExeHideTopmostWindow();
    EXPECT_TRUE(SysUnregisterClass("ExeTestWindow"));
    // (The socket and lookup threads' own windows may still be there.)
    SysUserTestReset();
}

}  // namespace
