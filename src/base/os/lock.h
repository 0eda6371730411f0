// The program's one lock: a recursive critical section within the process.
// The owning thread may enter again and must leave as often; a lock is
// always left by the thread that entered it. Locks are embedded in the
// records they guard; initialise before use, destroy after the last use.
#pragma once

#include "sys/kernel/sync.h"

struct Lock {
    SysCriticalSection section;
};

void LockInit(Lock* lock);
void LockDestroy(Lock* lock);
// Both return 0.
int LockEnter(Lock* lock);
int LockLeave(Lock* lock);
