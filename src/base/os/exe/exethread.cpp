/*
 * Starts threads whose records sit on a shared list while they run, counts them, and runs a
 * watchdog thread that can report that list when threads hang. ThreadCreate links a record;
 * ThreadStart, on the new thread, runs the procedure, then unlinks and frees the record. The list
 * is touched only under ThreadLock, which the watchdog also holds around the report writer,
 * whether the key chord or WatchdogWake asked for the report. WatchdogStop belongs after the other
 * threads have been told to end, because it treats records still listed as hung threads.
 */
#include "base/os/exe/exethread.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/user/user.h"

#include <atomic>
#include <new>

namespace {

volatile uint32_t s_ioPerf[NUM_IOPERF_COUNTERS];

Lock* ThreadLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

// Never destroyed: threads leave it while the process exits.
TList<ThreadRecord>& ThreadList() {
    static TList<ThreadRecord>* s_list = new TList<ThreadRecord>(&ThreadRecord::link);
    return *s_list;
}

std::atomic<ExeDeadlockReportProc> s_deadlockReport{nullptr};

// Call with ThreadLock held, as the writer walks the live list. The pointer is loaded once, so a
// concurrent exchange cannot make it null between the test and the call.
void DeadlockReport() {
    if (ExeDeadlockReportProc report = s_deadlockReport.load())
        report(&ThreadList());
}

uint32_t ThreadStart(void* argument) {
    ThreadRecord* record = static_cast<ThreadRecord*>(argument);
    IoPerfCounterIncrement(IOPERF_THREADS_STARTED);
    IoPerfCounterIncrement(IOPERF_THREADS_RUNNING);
    uint32_t result = record->proc(record);
    {
        // Unlinking changes the neighbouring records too, so it needs the lock under which reports
        // walk the list.
        LockHold hold(ThreadLock());
        record->~ThreadRecord();   // unlinks it
    }
    MemFree(record);
    // Counted down only after the record is off the list: WatchdogStop waits for zero before it
    // looks at the list, and would otherwise report a thread that is just leaving.
    IoPerfCounterDecrement(IOPERF_THREADS_RUNNING);
    return result;
}

// Watchdog state. The option mask and the flags change from any thread; the
// event and the thread belong to whoever started the watchdog until it
// stops.
std::atomic<uint32_t> s_watchdogOptions{0};
volatile uint32_t s_watchdogStarted = 0;
std::atomic<bool> s_watchdogStop{false};
std::atomic<SysEvent*> s_watchdogEvent{nullptr};
SysThread* s_watchdogThread = nullptr;

// The chord D+L+Alt+Shift+Ctrl held at once, read from the keyboard itself:
// the game's own threads may be the ones that hang.
bool WatchdogKeysHeld() {
    const uint32_t keys[] = {'D', 'L', SYS_VK_MENU, SYS_VK_SHIFT, SYS_VK_CONTROL};
    // A key that is down has the sign bit set in its state, so one result of zero or more breaks
    // the chord.
    for (uint32_t key : keys)
        if (SysGetAsyncKeyState(key) >= 0)
            return false;
    return true;
}

uint32_t WatchdogProc(void*) {
    for (;;) {
        // Returns after 5 s to sample the keys, or at once when WatchdogWake or WatchdogStop sets
        // the event.
        uint32_t wait = SysWaitForEvent(s_watchdogEvent, 5000);
        // Tested before the wait result: WatchdogStop sets the same event, which would otherwise
        // ask for a report.
        if (s_watchdogStop.load())
            break;
        LockHold hold(ThreadLock());
        bool keys = (s_watchdogOptions.load() & WATCHDOG_OPTION_KEY_REPORT) && WatchdogKeysHeld();
        if (keys || wait == SYS_WAIT_OBJECT_0)
            DeadlockReport();
    }
    return 0;
}

}  // namespace

SysThread* ThreadCreate(ThreadProc proc, void* argument, const char16_t* name) {
    ThreadRecord* record = new (MEM_ALLOC(sizeof(ThreadRecord))) ThreadRecord;
    record->proc = proc;
    record->argument = argument;
    StrCopy(record->name, name, THREAD_NAME_CHARS);
    // Suspended, because ThreadStart frees the record when the procedure returns: a quick thread
    // could otherwise be gone before its handle is stored and its record linked.
    SysThread* thread = SysCreateThread(ThreadStart, record, SYS_CREATE_SUSPENDED, nullptr);
    if (!thread) {
        LogMsg(LOG_SEVERITY_ERROR, "%s (%u)", __FILE__, SysGetLastError());
        ASSERT_MSG(thread, "_beginthreadex");
    }
    record->handle = thread;
    // A UTF-16 unit becomes at most 3 UTF-8 bytes: 15 units need 45 and the terminator 1, which
    // fits in 48.
    char narrow[THREAD_NAME_CHARS * 3];
    StrToUtf8(narrow, record->name, sizeof(narrow));
    SysSetThreadName(thread, narrow);
    {
        LockHold hold(ThreadLock());
        ThreadList().Link(record, LIST_LINK_BEFORE);
    }
    SysResumeThread(thread);
    return thread;
}

void ThreadWaitAndClose(SysThread* thread) {
    SysWaitForThread(thread, SYS_INFINITE);
    SysCloseThread(thread);
}

ExeDeadlockReportProc ExeSetDeadlockReportProc(ExeDeadlockReportProc proc) {
    return s_deadlockReport.exchange(proc);
}

uint32_t IoPerfCounterGet(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return SysInterlockedRead(&s_ioPerf[id]);
}

void IoPerfCounterIncrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    SysInterlockedIncrement(&s_ioPerf[id]);
}

void IoPerfCounterDecrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    SysInterlockedDecrement(&s_ioPerf[id]);
}

void WatchdogStart(uint32_t setBits, uint32_t clearBits) {
    uint32_t options = s_watchdogOptions.load();
    // A failed exchange reloads options, so each try works on the newest mask. A bit in both
    // arguments ends up cleared: from 0, with 1 and 1, (0 | 1) & ~1 is 0.
    while (!s_watchdogOptions.compare_exchange_weak(options, (options | setBits) & ~clearBits)) {
    }
    // The exchange returns the old value, so of several concurrent callers only one gets 0 and
    // creates the event and the thread.
    if (!setBits || SysInterlockedExchange(&s_watchdogStarted, 1u))
        return;
    SysEvent* event = SysCreateEvent(false, false);
    if (!event)
        ExeFatal("CreateEvent %#x", SysGetLastError());
    // Stored before the thread starts, since WatchdogProc waits on it straight away.
    s_watchdogEvent.store(event);
    s_watchdogThread = SysCreateThread(WatchdogProc, nullptr, 0, nullptr);
    if (!s_watchdogThread)
        ExeFatal("_beginthreadex %#x", SysGetLastError());
    SysSetThreadPriority(s_watchdogThread, SYS_THREAD_PRIORITY_HIGHEST);
}

void WatchdogWake() {
    if (SysEvent* event = s_watchdogEvent.load())
        SysSetEvent(event);
}

void WatchdogStop(uint32_t ms) {
    if (s_watchdogThread) {
        // The flag goes before the event, so that the woken thread sees it and leaves.
        s_watchdogStop.store(true);
        SysSetEvent(s_watchdogEvent);
        SysWaitForThread(s_watchdogThread, ms);
        SysCloseThread(s_watchdogThread);
        s_watchdogThread = nullptr;
        // Back to the initial state, so that a later WatchdogStart can start a new thread.
        s_watchdogStop.store(false);
        SysInterlockedExchange(&s_watchdogStarted, 0u);
    }
    if (SysEvent* event = s_watchdogEvent.exchange(nullptr))
        SysCloseEvent(event);

    // At most 1000 sleeps of 10 ms, and none when the count is already zero.
    for (uint32_t waited = 0; IoPerfCounterGet(IOPERF_THREADS_RUNNING) && waited < 10000; waited += 10)
        IoSleep(10);

    LockHold hold(ThreadLock());
    if (ThreadList().Head()) {
        LogMsg(LOG_SEVERITY_ERROR, "Deadlock on shutdown");
        DeadlockReport();
    }
}
