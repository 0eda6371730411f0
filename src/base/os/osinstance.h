// The check that keeps a second copy of the program from starting.
#pragma once

// Mutexes of the single-instance check carry this prefix before the title.
#define OS_INSTANCE_MUTEX_PREFIX "MW-Mutex-Window-"

// The program's windows have classes whose names begin so.
#define OS_INSTANCE_CLASS_PREFIX "Morwick"

// How long a second copy looks for the first one's window, and how often.
constexpr unsigned OS_INSTANCE_WAIT_MS = 60000;
constexpr unsigned OS_INSTANCE_STEP_MS = 250;

// False when this process may run: it is the first copy of the program with
// this title, and holds the title's named mutex until it ends. True when
// another copy runs; its window (a top-level window of a class beginning
// with OS_INSTANCE_CLASS_PREFIX whose caption is the title) is brought to
// the front. *timedOut is set only when that window was not found within
// OS_INSTANCE_WAIT_MS, or the mutex could be neither made nor opened. The
// windows looked at are this process's and those other processes of the
// user published; the first copy brings its window forward at its next
// message call. A copy that ended without letting go of the mutex does not count:
// this process takes the mutex over and may run.
//
// Runs once, on the start-up thread, before any other thread exists.
bool OsFindRunningInstance(const char* title, bool* timedOut);
