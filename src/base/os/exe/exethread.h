// Named threads of the platform layer, the list of them that the deadlock
// report walks, the I/O performance counters and the watchdog.
#pragma once

#include "base/rtl/container/list.h"

#include <cstdint>

struct SysThread;
struct ThreadRecord;

// A thread's procedure gets the thread's own record; what the creator passed
// is record->argument. Its result becomes the thread's exit code.
using ThreadProc = uint32_t (*)(ThreadRecord* thread);

constexpr uint32_t THREAD_NAME_CHARS = 16;   // terminator included

// One per thread started by ThreadCreate, on the thread list from before the
// thread runs until its procedure returns.
struct ThreadRecord {
    TLink link;
    ThreadProc proc;
    SysThread* handle;
    void* argument;
    char16_t name[THREAD_NAME_CHARS];
};

// Starts proc on a new thread named name (cut to 15 characters). The thread
// is on the thread list before it runs. Failing to start one is fatal.
// Close the handle only once the thread has ended (ThreadWaitAndClose): the
// record keeps it for the deadlock report while the thread runs.
SysThread* ThreadCreate(ThreadProc proc, void* argument, const char16_t* name);
// Waits without time-out for the thread to end, then closes its handle.
void ThreadWaitAndClose(SysThread* thread);

// The deadlock report of the threads on the list, written by the crash
// report. It is called with the thread lock held: the list cannot change
// meanwhile, and the threads on it cannot start or end.
using ExeDeadlockReportProc = void (*)(const TList<ThreadRecord>* threads);
// The crash report installs its writer at start-up; until then a deadlock
// check writes nothing. Returns the previous writer.
ExeDeadlockReportProc ExeSetDeadlockReportProc(ExeDeadlockReportProc proc);

// I/O performance counters, read plainly and changed atomically.
constexpr uint32_t NUM_IOPERF_COUNTERS = 17;
constexpr uint32_t IOPERF_THREADS_RUNNING = 1;   // threads of ThreadCreate that run now
constexpr uint32_t IOPERF_THREADS_STARTED = 2;   // all threads ThreadCreate ever started
constexpr uint32_t IOPERF_LOOKUPS_PENDING = 14;
constexpr uint32_t IOPERF_LOOKUPS_STARTED = 15;
uint32_t IoPerfCounterGet(uint32_t id);

// Watchdog options.
constexpr uint32_t WATCHDOG_OPTION_KEY_REPORT = 1;   // D+L+Alt+Shift+Ctrl held: deadlock report

// Sets, then clears, option bits; the first call that sets a bit starts the
// watchdog thread (not on the thread list) at the highest priority.
void WatchdogStart(uint32_t setBits, uint32_t clearBits);
// Stops the watchdog thread (waiting at most ms for it), then gives the
// threads of ThreadCreate up to 10 s to end; any still listed after that are
// a deadlock on shutdown and get a deadlock report. Runs at process exit.
void WatchdogStop(uint32_t ms);
