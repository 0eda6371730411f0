// What the files of the platform layer share among themselves; no other
// module includes this.
#pragma once

#include "sys/kernel/sync.h"

#include <cstdint>

// A new process-wide lock. Each lock lives in a function-local static,
// so it is ready on first use whatever the order of static initialisers, and
// it is never torn down: threads may still take it while the process exits.
//   SysCriticalSection* TaskLock() { static SysCriticalSection* s_lock = ExeNewLock(); return s_lock; }
SysCriticalSection* ExeNewLock();

class ExeLockHold {
public:
    explicit ExeLockHold(SysCriticalSection* lock) : m_lock(lock) { SysEnterCriticalSection(lock); }
    ~ExeLockHold() { SysLeaveCriticalSection(m_lock); }
    ExeLockHold(const ExeLockHold&) = delete;
    ExeLockHold& operator=(const ExeLockHold&) = delete;

private:
    SysCriticalSection* m_lock;
};

// The I/O performance counters.
void IoPerfCounterIncrement(uint32_t id);
void IoPerfCounterDecrement(uint32_t id);

class CIoObject;
struct IoApi;

// Drops a reference to a task's object under the task lock (the object is
// destroyed with its last one), as the tasks drop theirs.
void ExeReleaseObject(CIoObject* object);
// The table, filled by IoApiInit.
const IoApi* ExeApi();
// The file operations' slots of the table.
void ExeFileFillApi(IoApi* api);
// The next task gets taskId + 1 (0 is skipped); for tests of the wrap.
void ExeSetLastTaskId(uint32_t taskId);

// Fatal ("AssertCanWait") on a worker thread while it serves file tasks:
// code there must never block until another thread finishes something.
void ExeAssertCanWait();

// Idle procedures still registered (the timer layer's shutdown checks that
// their owners removed them).
uint32_t ExeIdleProcCount();

// Wakes the watchdog for a deadlock check at once (for tests: in the
// product the watchdog looks at the keys every 5 s).
void WatchdogWake();
