// The program's one lock: a recursive critical section within the process.
// The owning thread may enter again and must leave as often; a lock is
// always left by the thread that entered it. Locks are embedded in the
// records they guard; initialise before use, destroy after the last use.
//
// A function that must run with a lock held says so with LOCK_REQUIRES on
// its declaration and checks it with LOCK_ASSERT_HELD; data a lock guards
// says so with LOCK_GUARDED_BY. Under clang the thread-safety analysis
// (-Wthread-safety) checks these at compile time; everywhere the assertion
// checks them when the code runs.
#pragma once

#include "sys/kernel/sync.h"

#if defined(__clang__)
#define LOCK_ATTRIBUTE(x) __attribute__((x))
#else
#define LOCK_ATTRIBUTE(x)
#endif

#define LOCK_CAPABILITY LOCK_ATTRIBUTE(capability("lock"))
#define LOCK_SCOPED_CAPABILITY LOCK_ATTRIBUTE(scoped_lockable)
#define LOCK_GUARDED_BY(lock) LOCK_ATTRIBUTE(guarded_by(lock))
#define LOCK_PT_GUARDED_BY(lock) LOCK_ATTRIBUTE(pt_guarded_by(lock))
#define LOCK_REQUIRES(...) LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define LOCK_EXCLUDES(...) LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define LOCK_ACQUIRE(...) LOCK_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define LOCK_TRY_ACQUIRE(...) LOCK_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define LOCK_RELEASE(...) LOCK_ATTRIBUTE(release_capability(__VA_ARGS__))
#define LOCK_ASSERT_CAPABILITY(lock) LOCK_ATTRIBUTE(assert_capability(lock))
#define LOCK_RETURN(lock) LOCK_ATTRIBUTE(lock_returned(lock))
// For the few functions that hand a lock over to another (entered here, left
// there), which the analysis cannot follow.
#define LOCK_NO_ANALYSIS LOCK_ATTRIBUTE(no_thread_safety_analysis)

struct LOCK_CAPABILITY Lock {
    SysCriticalSection section;
};

void LockInit(Lock* lock);
void LockDestroy(Lock* lock);
// Both return 0.
int LockEnter(Lock* lock) LOCK_ACQUIRE(lock);
int LockLeave(Lock* lock) LOCK_RELEASE(lock);
// Enters when the lock is free or already the caller's; never blocks.
bool LockTryEnter(Lock* lock) LOCK_TRY_ACQUIRE(true, lock);

// Whether the calling thread holds the lock. Exact for the caller's own
// thread whatever other threads do, so it can guard a contract.
bool LockIsHeld(const Lock* lock);

// Fatal unless the calling thread holds the lock; the text names the lock.
#define LOCK_ASSERT_HELD(lock) LockAssertHeld(lock, "LockIsHeld(" #lock ")", __FILE__, __LINE__)
void LockAssertHeld(const Lock* lock, const char* expression, const char* file, int line)
    LOCK_ASSERT_CAPABILITY(lock);

// A process-wide lock that is ready on first use whatever the order of
// static initialisers, and never torn down, since threads may still take it
// while the process exits:
//   Lock* TaskLock() { static Lock* s_lock = LockNewStatic(); return s_lock; }
Lock* LockNewStatic();

// Holds a lock for a scope.
class LOCK_SCOPED_CAPABILITY LockHold {
public:
    explicit LockHold(Lock* lock) LOCK_ACQUIRE(lock) : m_lock(lock) { LockEnter(lock); }
    ~LockHold() LOCK_RELEASE() { LockLeave(m_lock); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    Lock* m_lock;
};
