/*
 * Exercises the per-thread message queues through their public calls: sends and posts within and
 * between threads, filters, retrieval order, timers and watched descriptors. Some tests pump the
 * test thread's own queue by hand, while others start a LoopThread, whose window's messages are
 * noted in a Recorder the test owns. Effects of posts on that thread arrive later and are awaited
 * with Eventually, whereas a SysSendMessage that returned has already run. Recorders are declared
 * before the LoopThread that uses them, so that they outlive it. The timer test installs a fake
 * clock and need not let real time pass.
 */
#include "sys/user/user_test_util.h"

#include "sys/kernel/thread.h"
#include "sys/time/sysclock_testing.h"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace usertest;

namespace {

using QueueTest = UserTest;

// A thread with a window of its own that runs the usual message loop until
// its quit message, recording what the window gets.
class LoopThread {
public:
    explicit LoopThread(Recorder* recorder) {
        // Started in the constructor's body, when the atomics declared after m_thread are already
        // initialised, since the new thread writes them at once.
        m_thread = std::thread([this, recorder] {
            m_threadId = SysGetCurrentThreadId();
            m_window = MakeWindow(recorder, SYS_WS_POPUP);
            SysMsg msg;
            int got;
            while ((got = SysGetMessage(&msg, nullptr, 0, 0)) > 0) {
                // Counts messages posted to the thread and not to a window. The quit message is
                // not among them, as SysGetMessage returns 0 for it and ends the loop.
                if (!msg.hwnd)
                    m_threadMessages.fetch_add(1);
                SysTranslateMessage(&msg);
                SysDispatchMessage(&msg);
            }
            SysDestroyWindow(m_window);
        });
        // The thread id is stored before the window, so once the window shows, both Window() and
        // ThreadId() can be used.
        EXPECT_TRUE(Eventually([this] { return m_window.load() != nullptr; }));
    }
    ~LoopThread() { Stop(); }
    void Stop() {
        // Tests call Stop themselves to check what is left afterwards, and the destructor calls it
        // again. After the join the thread is no longer joinable, so the second call does nothing.
        if (m_thread.joinable()) {
            SysPostMessage(m_window, SYS_WM_CLOSE, 0, 0);   // destroys the window; then quit
            // Posted as a message because SysPostQuitMessage acts only on the calling thread's
            // queue. Both posts go through the same list, so the close is taken first.
            SysPostThreadMessage(m_threadId, SYS_WM_QUIT, 0, 0);
            m_thread.join();
        }
    }
    SysHwnd Window() const { return m_window.load(); }
    uint32_t ThreadId() const { return m_threadId.load(); }
    int ThreadMessages() const { return m_threadMessages.load(); }

private:
    std::thread m_thread;
    // Written by the loop thread and read by the test's thread, hence atomic.
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<SysHwnd> m_window{nullptr};
    std::atomic<int> m_threadMessages{0};
};

TEST_F(QueueTest, SendCallsAtOncePostWaitsForTheLoop) {
    Recorder rec;
    rec.SetHandler([](SysHwnd, uint32_t m, uintptr_t w, intptr_t l) -> std::optional<intptr_t> {
        if (m == SYS_WM_USER)
            return intptr_t(w) + l;
        return std::nullopt;
    });
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP);
    // Forgets what creating the window sent, so that the lists below hold only the test's
    // messages.
    rec.Clear();
    // The handler adds the two parameters, 40 + 2, which shows that the procedure ran and that its
    // result came back.
    EXPECT_EQ(SysSendMessage(w, SYS_WM_USER, 40, 2), 42);
    EXPECT_EQ(rec.Messages(), std::vector<uint32_t>{SYS_WM_USER});
    rec.Clear();
    EXPECT_TRUE(SysPostMessage(w, SYS_WM_USER, 1, 2));
    // A post only queues. The window sees nothing until the message is taken and dispatched, which
    // then gives 1 + 2 = 3.
    EXPECT_TRUE(rec.Messages().empty());
    SysMsg msg;
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, SYS_WM_USER);
    EXPECT_EQ(SysDispatchMessage(&msg), 3);
    EXPECT_EQ(rec.Messages(), std::vector<uint32_t>{SYS_WM_USER});
    SysDestroyWindow(w);
    // Messages to a window that went stay in the queue and dispatch to nothing.
    SysPostMessage(nullptr, SYS_WM_APP, 0, 0);
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    // Without a window there is no procedure to call, so the result is 0.
    EXPECT_EQ(SysDispatchMessage(&msg), 0);
}

TEST_F(QueueTest, APostFromAnotherThreadWakesAWaitingLoop) {
    Recorder rec;
    LoopThread loop(&rec);
    // Alternates window and thread messages. Both kinds share one list, and none of the twenty of
    // either may get lost however the loop's waits and the posts interleave.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(SysPostMessage(loop.Window(), SYS_WM_APP + 1, uintptr_t(i), 0));
        ASSERT_TRUE(SysPostThreadMessage(loop.ThreadId(), SYS_WM_APP + 2, 0, 0));
    }
    EXPECT_TRUE(Eventually([&] { return rec.Of(SYS_WM_APP + 1).size() == 20 && loop.ThreadMessages() == 20; }));
    std::vector<Rec> got = rec.Of(SYS_WM_APP + 1);
    // wParam carries the loop count, so entry i must hold i if the order was kept.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].wParam, i) << "in order";
    loop.Stop();
    // Stop has joined the thread, and its thread-local queue was destroyed before the join
    // returned, so the id is no longer found.
    EXPECT_FALSE(SysPostThreadMessage(loop.ThreadId(), SYS_WM_APP, 0, 0)) << "the thread and its queue are gone";
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_THREAD_ID);
}

TEST_F(QueueTest, ASendToAnotherThreadRunsThereAndAnswersSendsBackMeanwhile) {
    Recorder mine;
    SysHwnd here = MakeWindow(&mine, SYS_WS_POPUP);
    mine.SetHandler([](SysHwnd, uint32_t m, uintptr_t w, intptr_t) -> std::optional<intptr_t> {
        if (m == SYS_WM_USER + 1)
            return intptr_t(w) * 2;
        return std::nullopt;
    });
    const uint32_t me = SysGetCurrentThreadId();
    Recorder theirs;
    std::atomic<uint32_t> ranOn{0};
    theirs.SetHandler([&](SysHwnd, uint32_t m, uintptr_t w, intptr_t) -> std::optional<intptr_t> {
        if (m != SYS_WM_USER)
            return std::nullopt;
        ranOn = SysGetCurrentThreadId();
        // Sending back while this thread's sender waits must not stop either.
        return SysSendMessage(here, SYS_WM_USER + 1, w, 0) + 1;
    });
    LoopThread loop(&theirs);
    // The 20 goes to the loop thread, whose handler sends it back to this one. This thread answers
    // from inside its waiting send with 20 * 2 = 40, and the handler adds 1, giving 41.
    EXPECT_EQ(SysSendMessage(loop.Window(), SYS_WM_USER, 20, 0), 41);
    EXPECT_EQ(ranOn.load(), loop.ThreadId());
    EXPECT_NE(ranOn.load(), me);
    // This thread never pumps messages here, so the one call recorded must have run while it
    // waited in SysSendMessage.
    EXPECT_EQ(mine.Of(SYS_WM_USER + 1).size(), 1u);

    // A notification does not wait.
    EXPECT_TRUE(SysSendNotifyMessage(loop.Window(), SYS_WM_USER + 2, 0, 0));
    EXPECT_TRUE(Eventually([&] { return theirs.Of(SYS_WM_USER + 2).size() == 1; }));
    loop.Stop();
    SysDestroyWindow(here);
}

TEST_F(QueueTest, ASendToAThreadThatEndsGivesZero) {
    std::atomic<SysHwnd> window{nullptr};
    std::atomic<bool> sending{false};
    std::thread quitter([&] {
        Recorder rec;
        window = MakeWindow(&rec, SYS_WS_POPUP);
        // Holds the thread and its window until the main thread is about to send.
        while (!sending)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the send time to be queued, so that the ending thread has a waiting sender to
        // answer. Should the send come later still, the window is gone and the result is 0 as
        // well.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Ends without taking a message: its window goes with it.
    });
    ASSERT_TRUE(Eventually([&] { return window.load() != nullptr; }));
    sending = true;
    EXPECT_EQ(SysSendMessage(window, SYS_WM_USER, 0, 0), 0);
    quitter.join();
    // The join means that the thread's queue was destroyed, and its windows with it.
    EXPECT_FALSE(SysIsWindow(window));
}

TEST_F(QueueTest, TheQuitMessageComesAfterPostedMessagesAndInput) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP);
    // Quit is asked for before the message is posted, yet must come after it.
    SysPostQuitMessage(3);
    SysPostMessage(w, SYS_WM_USER, 0, 0);
    SysMsg msg;
    EXPECT_FALSE(SysPeekMessage(&msg, w, SYS_WM_QUIT, SYS_WM_QUIT, SYS_PM_NOREMOVE))
        << "a window filter does not take the quit message";
    ASSERT_EQ(SysGetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, SYS_WM_USER);
    // Only timer messages are asked for and none is set, yet the quit message comes, since the
    // number range is not applied to it. Not removing it leaves it for SysGetMessage below.
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, SYS_WM_TIMER, SYS_WM_TIMER, SYS_PM_NOREMOVE))
        << "whatever the number filter";
    EXPECT_EQ(msg.message, SYS_WM_QUIT);
    EXPECT_EQ(SysGetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, SYS_WM_QUIT);
    // The exit code given to SysPostQuitMessage travels in wParam.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) << "taken once";
    SysDestroyWindow(w);
}

TEST_F(QueueTest, PeekFiltersByWindowAndNumberAndCanLeaveTheMessage) {
    Recorder rec;
    SysHwnd a = MakeWindow(&rec, SYS_WS_POPUP);
    SysHwnd b = MakeWindow(&rec, SYS_WS_POPUP);
    SysPostMessage(a, SYS_WM_USER + 1, 0, 0);
    SysPostMessage(b, SYS_WM_USER + 2, 0, 0);
    SysPostMessage(nullptr, SYS_WM_USER + 3, 0, 0);
    SysPostMessage(a, SYS_WM_USER + 4, 0, 0);

    // One peek and the message it should find. Zero in expect also stands for a peek that must
    // return false.
    struct Case {
        SysHwnd window;
        uint32_t min, max;
        uint32_t flags;
        uint32_t expect;   // 0: nothing
    };
    // The cases build on each other, as each sees what the earlier ones left. The range from +2 to
    // +4 skips the older +1 and takes +2, and the filter on window a then takes +4. The range up
    // to +9 finds nothing although +1 is still queued, and the unfiltered peek takes that one
    // last.
    const Case cases[] = {
        {b, 0, 0, SYS_PM_NOREMOVE, SYS_WM_USER + 2},
        {b, 0, 0, SYS_PM_NOREMOVE, SYS_WM_USER + 2},   // still there
        {SYS_HWND_THREAD, 0, 0, SYS_PM_REMOVE, SYS_WM_USER + 3},
        {SYS_HWND_THREAD, 0, 0, SYS_PM_REMOVE, 0},
        {nullptr, SYS_WM_USER + 2, SYS_WM_USER + 4, SYS_PM_REMOVE, SYS_WM_USER + 2},
        {a, SYS_WM_USER + 4, SYS_WM_USER + 4, SYS_PM_REMOVE, SYS_WM_USER + 4},
        {nullptr, SYS_WM_USER + 2, SYS_WM_USER + 9, SYS_PM_REMOVE, 0},
        {nullptr, 0, 0, SYS_PM_REMOVE, SYS_WM_USER + 1},
        {nullptr, 0, 0, SYS_PM_REMOVE, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SysMsg msg{};
        const bool got = SysPeekMessage(&msg, c.window, c.min, c.max, c.flags);
        EXPECT_EQ(got, c.expect != 0) << "case " << i;
        if (got) {
            EXPECT_EQ(msg.message, c.expect) << "case " << i;
        }
    }
    SysDestroyWindow(a);
    SysDestroyWindow(b);
    SysMsg msg;
    // Without the check for a missing window this call would wait for a message that cannot come.
    EXPECT_EQ(SysGetMessage(&msg, a, 0, 0), -1) << "filtering by a window that is gone";
}

TEST_F(QueueTest, PostedMessagesComeBeforeInput) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // The key comes first in time, but posted messages are searched before input, so the later
    // post is returned first.
    SysUserOsKey('K', true);
    SysPostMessage(w, SYS_WM_USER, 0, 0);
    SysMsg msg;
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.message, SYS_WM_USER);
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.message, SYS_WM_KEYDOWN);
    // Releases the key and takes the rest of the input, so that it does not stay down.
    SysUserOsKey('K', false);
    Pump();
    SysDestroyWindow(w);
}

TEST_F(QueueTest, WindowTimersRunOnTheInstalledClock) {
    // Installed before any timer is set, so that due times and waits are both measured on it.
    SysFakeClock clock;
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP);
    EXPECT_EQ(SysSetTimer(w, 7, 50), 7u);
    SysMsg msg;
    // Asks for timer messages only, so that nothing else in the queue can make it return true.
    auto timerNow = [&] { return SysPeekMessage(&msg, nullptr, SYS_WM_TIMER, SYS_WM_TIMER, SYS_PM_REMOVE); };
    // One millisecond short of the period: nothing at 49, due at 50.
    clock.AdvanceMs(49);
    EXPECT_FALSE(timerNow());
    clock.AdvanceMs(1);
    ASSERT_TRUE(timerNow());
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(timerNow()) << "the next one is due a period later";
    // Ten periods pass unseen, but the timer is a single entry with one due time and gives one
    // message.
    clock.AdvanceMs(500);
    EXPECT_TRUE(timerNow());
    EXPECT_FALSE(timerNow()) << "missed periods give one message";

    // Peeking without removing leaves the timer due.
    clock.AdvanceMs(50);
    EXPECT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE));
    EXPECT_TRUE(timerNow());

    // Setting it again restarts it; the shortest period is 10 ms.
    clock.AdvanceMs(40);
    // Asks for 1 ms, which is raised to the minimum, so the timer is silent after 9 ms and due
    // after 10.
    SysSetTimer(w, 7, 1);
    clock.AdvanceMs(9);
    EXPECT_FALSE(timerNow());
    clock.AdvanceMs(1);
    EXPECT_TRUE(timerNow());

    // The earlier of two comes first; a wait moves the fake clock to it.
    SysSetTimer(w, 7, 300);
    SysSetTimer(w, 8, 200);
    const uint64_t start = clock.NowNs();
    ASSERT_EQ(SysGetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, SYS_WM_TIMER);
    EXPECT_EQ(msg.wParam, 8u);
    // The wait must end exactly at the earlier deadline: 200 ms is 200,000,000 ns on the fake
    // clock.
    EXPECT_EQ(clock.NowNs() - start, 200'000'000u);

    EXPECT_TRUE(SysKillTimer(w, 8));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(SysKillTimer(w, 8));
    // Starts at 1 so that the 0 expected below can only come from the refused call.
    uintptr_t setThere = 1;
    uint32_t error = 0;
    std::thread other([&] {
        setThere = SysSetTimer(w, 9, 10);
        // Read on the thread that made the call, right after it.
        error = SysGetLastError();
    });
    other.join();
    EXPECT_EQ(setThere, 0u);
    EXPECT_EQ(error, SYS_ERROR_ACCESS_DENIED);
    SysDestroyWindow(w);
    // Long enough for any timer that was left behind to be due.
    clock.AdvanceMs(1000);
    EXPECT_FALSE(timerNow()) << "a destroyed window's timers go with it";
}

// What CountFd gathers. postBack is a plain bool because the test sets it before the watch exists.
struct FdCount {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> ready{0};
    bool postBack = false;
};

void CountFd(void* argument, int, uint32_t ready) {
    auto* count = static_cast<FdCount*>(argument);
    // Stored before the count goes up, so whoever sees the new count also sees the bits that
    // belong to it.
    count->ready = ready;
    count->calls.fetch_add(1);
    if (count->postBack)
        SysPostMessage(nullptr, SYS_WM_APP + 5, 0, 0);   // on the watching thread itself
}

TEST_F(QueueTest, WatchedDescriptorsRunInTheMessageCallsOnceUntilAskedAgain) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    const uint32_t me = SysGetCurrentThreadId();
    FdCount count;
    ASSERT_TRUE(SysUserWatchFd(me, fds[0], SYS_USER_FD_READ, CountFd, &count));
    SysMsg msg;
    // The pipe is empty, so the peek looks at the descriptor but makes no callback.
    SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE);
    EXPECT_EQ(count.calls.load(), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE);
    EXPECT_EQ(count.calls.load(), 1);
    EXPECT_EQ(count.ready.load(), SYS_USER_FD_READ);
    // CountFd leaves the byte in the pipe. The descriptor is still readable, but the delivered
    // interest is used up, so the count stays at 1.
    SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE);
    EXPECT_EQ(count.calls.load(), 1) << "still readable, but not asked again";
    // Asking again arms the watch once more, and the byte still waiting is reported by the next
    // peek without any new write.
    ASSERT_TRUE(SysUserWatchFd(me, fds[0], SYS_USER_FD_READ, CountFd, &count));
    SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE);
    EXPECT_EQ(count.calls.load(), 2);
    // A hang-up comes as both bits, as far as they are asked for.
    ASSERT_TRUE(SysUserWatchFd(me, fds[0], SYS_USER_FD_READ | SYS_USER_FD_WRITE, CountFd, &count));
    close(fds[1]);
    char c;
    // Takes the byte out after the writing end was closed, so that the hang-up alone is left to
    // report. It must arrive as read and write together.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE);
    EXPECT_EQ(count.calls.load(), 3);
    EXPECT_EQ(count.ready.load(), SYS_USER_FD_READ | SYS_USER_FD_WRITE);
    ASSERT_TRUE(SysUserUnwatchFd(me, fds[0]));
    // The entry was removed by the first call, so the second finds none.
    EXPECT_FALSE(SysUserUnwatchFd(me, fds[0]));
    close(fds[0]);

    EXPECT_FALSE(SysUserWatchFd(me, -1, SYS_USER_FD_READ, CountFd, &count));
    // The thread id is looked up before the other arguments are checked, so an unknown one is what
    // gets reported.
    EXPECT_FALSE(SysUserWatchFd(0x7FFFFFF0, 0, SYS_USER_FD_READ, CountFd, &count));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_THREAD_ID);
}

TEST_F(QueueTest, AWatchSetFromAnotherThreadWakesTheOwnersWait) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    Recorder rec;
    LoopThread loop(&rec);
    FdCount count;
    // Must be set before the watch is made, since the loop thread may run the callback from then
    // on.
    count.postBack = true;
    ASSERT_TRUE(SysUserWatchFd(loop.ThreadId(), fds[0], SYS_USER_FD_READ, CountFd, &count));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The loop thread may already be blocked in its wait. The callback posts to that thread's own
    // queue, and the loop finds the message when it looks again after the wait, which proves that
    // the callback ran there.
    EXPECT_TRUE(Eventually([&] { return loop.ThreadMessages() == 1; }));
    EXPECT_EQ(count.calls.load(), 1);
    // Comes before Stop because the thread's queue, and with it the watch, is gone afterwards.
    ASSERT_TRUE(SysUserUnwatchFd(loop.ThreadId(), fds[0]));
    loop.Stop();
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
