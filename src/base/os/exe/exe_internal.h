// What the files of the platform layer share among themselves; no other
// module includes this.
#pragma once

#include "base/rtl/mem/lock.h"

#include <cstdint>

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
