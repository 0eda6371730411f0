#include "base/rtl/mem/lock.h"

#include "core/error/error.h"

#include <new>

void LockInit(Lock* lock) { SysInitializeCriticalSection(&lock->section); }

void LockDestroy(Lock* lock) { SysDeleteCriticalSection(&lock->section); }

// The analysis cannot see into the critical section: these are where it
// starts.
int LockEnter(Lock* lock) LOCK_NO_ANALYSIS {
    SysEnterCriticalSection(&lock->section);
    return 0;
}

int LockLeave(Lock* lock) LOCK_NO_ANALYSIS {
    // Leaving a lock this thread does not hold is a fault of the caller.
    ALWAYS(SysLeaveCriticalSection(&lock->section));
    return 0;
}

bool LockTryEnter(Lock* lock) LOCK_NO_ANALYSIS { return SysTryEnterCriticalSection(&lock->section); }

bool LockIsHeld(const Lock* lock) { return SysCriticalSectionIsHeld(&lock->section); }

void LockAssertHeld(const Lock* lock, const char* expression, const char* file, int line) {
    if (!LockIsHeld(lock))
        ErrorAssert(expression, file, line);
}

Lock* LockNewStatic() {
    // Never freed, so not from the program's heap, whose leak check would
    // count it.
    Lock* lock = new Lock;
    LockInit(lock);
    return lock;
}
