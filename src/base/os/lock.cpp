#include "base/os/lock.h"

#include "core/error/error.h"

void LockInit(Lock* lock) { SysInitializeCriticalSection(&lock->section); }

void LockDestroy(Lock* lock) { SysDeleteCriticalSection(&lock->section); }

int LockEnter(Lock* lock) {
    SysEnterCriticalSection(&lock->section);
    return 0;
}

int LockLeave(Lock* lock) {
    // Leaving a lock this thread does not hold is a fault of the caller.
    ALWAYS(SysLeaveCriticalSection(&lock->section));
    return 0;
}
