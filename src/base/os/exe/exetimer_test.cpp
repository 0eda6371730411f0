// The timer thread on the fake clock: time stands still except where the
// timer thread waits for a due time, which moves it exactly there. So each
// run of a procedure happens at exactly its due time, and a procedure that
// blocks holds the clock still while the test sets things up.
#include "base/os/exe/exetimer.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/context/prop.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a timer's procedure does, run by run; it records the process time
// of each run and the property context it found.
struct Script {
    std::vector<uint32_t> delays;   // returned by run 1, 2, ...; after the last: stop
    std::mutex lock;
    std::vector<uint32_t> times;
    std::vector<PropContext*> contexts;
    SysEvent* done = SysCreateEvent(true, false);   // set when the script ran out
    SysEvent* release = nullptr;                    // when set, run 1 waits for it
    std::atomic<bool> returned{false};

    ~Script() {
        SysCloseEvent(done);
        if (release)
            SysCloseEvent(release);
    }

    std::vector<uint32_t> Times() {
        std::lock_guard<std::mutex> hold(lock);
        return times;
    }
    bool WaitDone() { return SysWaitForEvent(done, SYS_INFINITE) == SYS_WAIT_OBJECT_0; }
};

uint32_t RunScript(uintptr_t argument) {
    Script* script = reinterpret_cast<Script*>(argument);
    size_t run;
    {
        std::lock_guard<std::mutex> hold(script->lock);
        script->times.push_back(ExeTimeGetMs());
        script->contexts.push_back(PropContextGet());
        run = script->times.size();
    }
    if (run == 1 && script->release)
        SysWaitForEvent(script->release, SYS_INFINITE);
    if (run > script->delays.size()) {
        // The last touch of the script: the test may end once done is set.
        script->returned = true;
        SysSetEvent(script->done);
        return EXE_TIMER_STOP;
    }
    return script->delays[run - 1];
}

// A second procedure, so that waiting deletes of one timer do not wait for
// the other.
uint32_t RunScript2(uintptr_t argument) { return RunScript(argument); }

class Timers : public ::testing::Test {
protected:
    void TearDown() override { ExeTimerShutdown(SYS_INFINITE); }

    SysFakeClock m_clock{1000};
};

TEST_F(Timers, DelaysReturnedByTheProcedureSetTheNextRun) {
    Script script;
    script.delays = {0, 250, 1, 0};
    uint32_t start = ExeTimeGetMs();
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 100, reinterpret_cast<uintptr_t>(&script), nullptr);
    ASSERT_TRUE(script.WaitDone());
    EXPECT_EQ(script.Times(), (std::vector<uint32_t>{start + 100, start + 100, start + 350,
                                                     start + 351, start + 351}));
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}

TEST_F(Timers, AStoppedTimerRunsAgainWhenSet) {
    Script script;
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, EXE_TIMER_STOP, reinterpret_cast<uintptr_t>(&script), nullptr);
    // Not queued: nothing runs however long we wait.
    m_clock.AdvanceMs(100000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(script.Times().empty());
    uint32_t now = ExeTimeGetMs();
    ExeTimerSet(timer, 500, 0);
    ASSERT_TRUE(script.WaitDone());
    EXPECT_EQ(script.Times(), (std::vector<uint32_t>{now + 500}));
    // It stopped itself; set again, it runs again.
    SysResetEvent(script.done);
    now = ExeTimeGetMs();
    ExeTimerSet(timer, 7, 0);
    ASSERT_TRUE(script.WaitDone());
    EXPECT_EQ(script.Times().back(), now + 7);
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}

// A procedure that blocks holds the timer thread, and with it the clock,
// while the test queues timers behind it.
class HeldTimers : public Timers {
protected:
    void SetUp() override {
        m_blocker.release = SysCreateEvent(true, false);
        ExeTimerCreate(&m_blockerTimer, RunScript2, 0, reinterpret_cast<uintptr_t>(&m_blocker), nullptr);
        while (m_blocker.Times().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_now = ExeTimeGetMs();
    }
    void ReleaseBlocker() { SysSetEvent(m_blocker.release); }
    void TearDown() override {
        ReleaseBlocker();
        ExeTimerDelete(m_blockerTimer, EXE_TIMER_DELETE_WAIT);
        Timers::TearDown();
    }

    Script m_blocker;
    ExeTimer* m_blockerTimer;
    uint32_t m_now;
};

TEST_F(HeldTimers, SettingOnlyEarlierKeepsAnEarlierDueTime) {
    Script script;
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 1000, reinterpret_cast<uintptr_t>(&script), nullptr);
    ExeTimerSet(timer, 5000, EXE_TIMER_SET_ONLY_EARLIER);   // later: ignored
    ExeTimerSet(timer, 300, EXE_TIMER_SET_ONLY_EARLIER);    // earlier: taken
    ExeTimerSet(timer, EXE_TIMER_STOP, EXE_TIMER_SET_ONLY_EARLIER);   // stays queued
    ReleaseBlocker();
    ASSERT_TRUE(script.WaitDone());
    EXPECT_EQ(script.Times(), (std::vector<uint32_t>{m_now + 300}));
    ExeTimerDelete(timer, 0);
}

TEST_F(HeldTimers, SettingMovesADueTimeEitherWayOrUnqueues) {
    Script later, unqueued;
    ExeTimer* timer;
    ExeTimer* other;
    ExeTimerCreate(&timer, RunScript, 100, reinterpret_cast<uintptr_t>(&later), nullptr);
    ExeTimerSet(timer, 900, 0);
    ExeTimerCreate(&other, RunScript2, 50, reinterpret_cast<uintptr_t>(&unqueued), nullptr);
    ExeTimerSet(other, EXE_TIMER_STOP, 0);
    ReleaseBlocker();
    ASSERT_TRUE(later.WaitDone());
    EXPECT_EQ(later.Times(), (std::vector<uint32_t>{m_now + 900}));
    EXPECT_TRUE(unqueued.Times().empty());
    ExeTimerDelete(timer, 0);
    ExeTimerDelete(other, 0);
}

TEST_F(HeldTimers, NegativeDelaysBecomeTwoMinutes) {
    LogCapture log;
    Script script;
    script.delays = {uint32_t(-5), uint32_t(-1000)};
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 10, reinterpret_cast<uintptr_t>(&script), nullptr);
    ReleaseBlocker();
    ASSERT_TRUE(script.WaitDone());
    EXPECT_EQ(script.Times(), (std::vector<uint32_t>{m_now + 10, m_now + 10 + 120000,
                                                     m_now + 10 + 240000}));
    // One warning per timer, with the procedure's address.
    int warnings = 0;
    for (const LogCapture::Line& line : log.Lines()) {
        if (line.text.find(u"ExeTimer: negative sleep from ") == 0) {
            ++warnings;
            EXPECT_EQ(line.severity, 2);
        }
    }
    EXPECT_EQ(warnings, 1);
    // A negative delay set from outside counts as the same timer's warning.
    ExeTimerSet(timer, uint32_t(-7), 0);
    ExeTimerSet(timer, EXE_TIMER_STOP, 0);
    EXPECT_EQ(log.Lines().size(), 1u);
    ExeTimerDelete(timer, 0);
}

// Two timers due on either side of a wrap of the process clock run at their
// due times, the earlier first.
class WrapTimers : public HeldTimers, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WrapTimers, DueTimesAcrossAWrapRunInOrder) {
    const uint32_t start = GetParam();
    m_clock.SetTickMs(SysTimeGetTime() + (start - ExeTimeGetMs()));
    ASSERT_EQ(ExeTimeGetMs(), start);
    Script after, before;
    ExeTimer* afterTimer;
    ExeTimer* beforeTimer;
    ExeTimerCreate(&afterTimer, RunScript, 0x30, reinterpret_cast<uintptr_t>(&after), nullptr);
    ExeTimerCreate(&beforeTimer, RunScript, 0x08, reinterpret_cast<uintptr_t>(&before), nullptr);
    ReleaseBlocker();
    ASSERT_TRUE(after.WaitDone());
    ASSERT_TRUE(before.WaitDone());
    EXPECT_EQ(before.Times(), (std::vector<uint32_t>{start + 0x08}));
    EXPECT_EQ(after.Times(), (std::vector<uint32_t>{start + 0x30}));
    ExeTimerDelete(afterTimer, 0);
    ExeTimerDelete(beforeTimer, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWraps, WrapTimers, ::testing::Values(0xFFFFFFF0u, 0x7FFFFFF0u));

TEST_F(HeldTimers, ADeletedTimerCannotBeDeletedAgain) {
    Script script;
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 10, reinterpret_cast<uintptr_t>(&script), nullptr);
    ExeTimerDelete(timer, 0);
    // Still allocated: only the held timer thread frees it.
    EXPECT_ASSERT(ExeTimerDelete(timer, 0), "!timer->deleteLink.IsLinked()");
    ReleaseBlocker();
    // Deleted before it was due: it never runs.
    ExeTimerShutdown(SYS_INFINITE);
    EXPECT_TRUE(script.Times().empty());
}

TEST_F(Timers, ProceduresRunWithTheirTimersPropertyContext) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_MODULE_STATE);
    Script script;
    script.delays = {5};
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 0, reinterpret_cast<uintptr_t>(&script), context);
    ASSERT_TRUE(script.WaitDone());
    {
        std::lock_guard<std::mutex> hold(script.lock);
        EXPECT_EQ(script.contexts, (std::vector<PropContext*>{context, context}));
    }
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    PropContextDestroy(context);
}

TEST_F(Timers, AWaitingDeleteReturnsOnlyOnceTheProcedureHasReturned) {
    Script script;
    script.release = SysCreateEvent(true, false);
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 0, reinterpret_cast<uintptr_t>(&script), nullptr);
    while (script.Times().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        EXPECT_TRUE(script.returned.load());
        deleted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(deleted.load());
    SysSetEvent(script.release);
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

// On the real clock, so that the timer stays queued.
TEST(TimerShutdown, TimersStillQueuedAreFatal) {
    Script script;
    ExeTimer* timer;
    ExeTimerCreate(&timer, RunScript, 0x7FFFFFF0, reinterpret_cast<uintptr_t>(&script), nullptr);
    EXPECT_ASSERT(ExeTimerShutdown(SYS_INFINITE), "!s_timerProcs.Root()");
    ExeTimerDelete(timer, 0);
    ExeTimerShutdown(SYS_INFINITE);
    EXPECT_TRUE(script.Times().empty());
}

uint32_t LeftoverIdle(uint32_t, uint32_t) { return IO_WAIT_FOREVER; }

TEST_F(Timers, ShutdownWithIdleProceduresLeftIsFatal) {
    ExeIdleProcAdd(LeftoverIdle);
    EXPECT_ASSERT(ExeTimerShutdown(SYS_INFINITE), "!s_idleProcs.Count()");
    ExeIdleProcRemove(LeftoverIdle);
}

}  // namespace
