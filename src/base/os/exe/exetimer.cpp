/*
 * Runs timer procedures one at a time on a single thread, which sleeps until the earliest due
 * time. ExeTimerCreate and ExeTimerSet queue timers under TimerLock and wake the thread when
 * theirs is first in the queue; what a procedure returns is its next delay, or a stop.
 * ExeTimerDelete only lists a timer, and the thread frees it between procedures. The thread comes
 * from ThreadCreate and runs until ExeTimerShutdown, which therefore has to come before
 * WatchdogStop, or the thread counts as hung.
 */
#include "base/os/exe/exetimer.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/container/priqueue.h"
#include "base/rtl/context/prop.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"

#include <atomic>
#include <new>

struct ExeTimer {
    TPriority<uint32_t> due;   // process ms
    ExeTimerProc proc;
    uintptr_t argument;
    PropContext* context;
    TLink deleteLink;
    bool negativeReported;
};

namespace {

// Under the timer lock.
struct TimerState {
    TPriQueue<ExeTimer, TPriority<uint32_t>> s_timerProcs{&ExeTimer::due};
    TList<ExeTimer> deleted{&ExeTimer::deleteLink};
    SysThread* thread = nullptr;
    SysEvent* wake = nullptr;   // automatic reset
    bool running = false;
};

TimerState& Timers() {
    static TimerState* s_state = new TimerState;
    return *s_state;
}

Lock* TimerLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

// The procedure that runs now; waiting deleters read it without the lock.
std::atomic<ExeTimerProc> s_runningProc{nullptr};

// Under the lock.
uint32_t CheckDelay(ExeTimer* timer, uint32_t delayMs) {
    LOCK_ASSERT_HELD(TimerLock());
    // Due times are compared by the sign of a 32-bit difference, so a delay must stay below
    // 0x80000000. Larger ones count as negative, are logged once per timer and get a fixed delay
    // instead.
    if (int32_t(delayMs) >= 0)
        return delayMs;
    if (!timer->negativeReported) {
        timer->negativeReported = true;
        LogMsg(LOG_SEVERITY_ERROR, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->proc));
    }
    return EXE_TIMER_NEGATIVE_DELAY;
}

// Under the lock. A timer still queued leaves the queue as its link goes.
void FreeDeleted(TimerState& timers) {
    LOCK_ASSERT_HELD(TimerLock());
    // The destructor takes the timer off this list too, which is what moves Head on to the next
    // one.
    while (ExeTimer* timer = timers.deleted.Head()) {
        timer->~ExeTimer();
        MemFree(timer);
    }
}

uint32_t TimerThreadProc(ThreadRecord*) {
    TimerState& timers = Timers();
    Lock* lock = TimerLock();
    LockEnter(lock);
    while (timers.running) {
        uint32_t now = ExeTimeGetMs();
        uint32_t wait = SYS_INFINITE;
        for (;;) {
            // Done before each look at the queue, so a timer deleted while the lock was free is
            // gone before Root could return it. This also removes one that was queued again after
            // its own procedure deleted it.
            FreeDeleted(timers);
            ExeTimer* timer = timers.s_timerProcs.Root();
            if (!timer)
                break;
            // The signed difference holds across the clock's wrap: due 0x00000005 and now
            // 0xFFFFFFF0 give 21 ms left, although due is the smaller number.
            int32_t left = int32_t(timer->due.Priority() - now);
            if (left > 0) {
                wait = uint32_t(left);
                break;
            }
            // Off the queue before the procedure runs, so that IsLinked afterwards tells whether
            // ExeTimerSet queued it again meanwhile.
            timers.s_timerProcs.Remove(timer->due.Index());
            // The timer stays allocated while its procedure runs: only this
            // thread frees deleted timers.
            s_runningProc.store(timer->proc);
            // The procedure runs unlocked and may itself set or delete timers. s_runningProc is
            // stored before the lock is left, so a deleter that gets the lock next sees that it
            // must wait.
            LockLeave(lock);
            PropContextSet(timer->context);
            uint32_t result = timer->proc(timer->argument);
            s_runningProc.store(nullptr);
            PropContextSet(nullptr);
            LockEnter(lock);
            // The next delay counts from the end of the procedure: one that starts at 1000, takes
            // 30 ms and returns 100 is due at 1130.
            now = ExeTimeGetMs();
            if (result == EXE_TIMER_STOP)
                continue;
            uint32_t due = now + CheckDelay(timer, result);
            if (timer->due.IsLinked()) {
                // Set again while it ran: the earlier due time wins.
                if (int32_t(due - timer->due.Priority()) < 0)
                    timers.s_timerProcs.SetPriority(timer, due);
            } else {
                timers.s_timerProcs.SetPriority(timer, due);
                timers.s_timerProcs.Add(timer);
            }
        }
        // The event keeps its signal until a wait takes it, so a timer set between leaving the
        // lock and waiting still ends the wait. The running flag is read again only after this,
        // once no timer is due.
        SysEvent* wake = timers.wake;
        LockLeave(lock);
        SysWaitForEvent(wake, wait);
        LockEnter(lock);
    }
    LockLeave(lock);
    return 0;
}

}  // namespace

void ExeTimerCreate(ExeTimer** timerOut, ExeTimerProc proc, uint32_t firstDelayMs,
                    uintptr_t argument, PropContext* context) {
    ExeTimer* timer = new (MEM_ALLOC(sizeof(ExeTimer))) ExeTimer;
    timer->proc = proc;
    timer->argument = argument;
    timer->context = context;
    timer->negativeReported = false;

    TimerState& timers = Timers();
    // Held to the end of the function: the procedure cannot run before *timerOut is written.
    // ThreadCreate takes ThreadLock inside this lock, so code that holds ThreadLock must not take
    // the timer lock.
    LockHold hold(TimerLock());
    timers.s_timerProcs.SetPriority(timer, ExeTimeGetMs() + firstDelayMs);
    if (!timers.thread) {
        timers.wake = SysCreateEvent(false, false);
        if (!timers.wake)
            ExeFatal("CreateEvent %u", SysGetLastError());
        timers.running = true;
        timers.thread = ThreadCreate(TimerThreadProc, nullptr, u"ExeTimer");
    }
    // A timer created with EXE_TIMER_STOP stays out of the queue until ExeTimerSet gives it a
    // delay.
    if (firstDelayMs != EXE_TIMER_STOP) {
        timers.s_timerProcs.Add(timer);
        // Only a new first timer shortens the wait: with the thread waiting 500 ms, a delay of 200
        // wakes it and one of 800 does not.
        if (timers.s_timerProcs.Root() == timer)
            SysSetEvent(timers.wake);
    }
    *timerOut = timer;
}

void ExeTimerSet(ExeTimer* timer, uint32_t delayMs, uint32_t flags) {
    TimerState& timers = Timers();
    LockHold hold(TimerLock());
    if (delayMs == EXE_TIMER_STOP) {
        // Stopping is never earlier than a due time, so with EXE_TIMER_SET_ONLY_EARLIER a stop
        // changes nothing.
        if (!(flags & EXE_TIMER_SET_ONLY_EARLIER) && timer->due.IsLinked())
            timers.s_timerProcs.Remove(timer->due.Index());
        return;
    }
    uint32_t due = ExeTimeGetMs() + CheckDelay(timer, delayMs);
    if (!timer->due.IsLinked()) {
        timers.s_timerProcs.SetPriority(timer, due);
        timers.s_timerProcs.Add(timer);
    } else if (!(flags & EXE_TIMER_SET_ONLY_EARLIER) || int32_t(due - timer->due.Priority()) < 0) {
        timers.s_timerProcs.SetPriority(timer, due);
    }
    // A timer moved to a later time without staying first needs no wake: the thread gets up at the
    // old time, finds nothing due and works out a new wait.
    if (timers.s_timerProcs.Root() == timer)
        SysSetEvent(timers.wake);
}

void ExeTimerDelete(ExeTimer* timer, uint32_t flags) {
    ASSERT(!timer->deleteLink.IsLinked());
    ExeTimerProc proc;
    {
        LockHold hold(TimerLock());
        Timers().deleted.Link(timer, LIST_LINK_BEFORE);
        // Copied under the lock, because the thread may free the timer as soon as the lock is
        // left.
        proc = timer->proc;
    }
    if (!(flags & EXE_TIMER_DELETE_WAIT))
        return;
    ExeAssertCanWait();
    // Compares procedures, not timers, so it also waits for another timer that shares the
    // procedure. A wait from inside that procedure would never end, as s_runningProc is cleared
    // only after it returns.
    while (s_runningProc.load() == proc)
        IoSleep(1);
}

void ExeTimerShutdown(uint32_t ms) {
    TimerState& timers = Timers();
    Lock* lock = TimerLock();
    SysThread* thread;
    {
        // The lock is left again before the wait below, since the thread needs it to see the flag
        // and finish.
        LockHold hold(lock);
        timers.running = false;
        thread = timers.thread;
        if (timers.wake)
            SysSetEvent(timers.wake);
    }
    if (thread) {
        SysWaitForThread(thread, ms);
        SysCloseThread(thread);
    }
    LockHold hold(lock);
    // With the thread and event pointers null, a later ExeTimerCreate starts both anew.
    timers.thread = nullptr;
    if (timers.wake) {
        SysCloseEvent(timers.wake);
        timers.wake = nullptr;
    }
    FreeDeleted(timers);
    // Deleted timers have just left the queue, so one found here was still set and never deleted
    // by its owner.
    ASSERT_MSG(!timers.s_timerProcs.Root(), "!s_timerProcs.Root()");
    ASSERT_MSG(!ExeIdleProcCount(), "!s_idleProcs.Count()");
}
