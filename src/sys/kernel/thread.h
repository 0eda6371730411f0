// Threads of the platform.
//
// A thread handle stays valid until it is closed, also after the thread has
// ended; closing it does not end the thread. Failing calls return their
// failure value with the reason in SysGetLastError().
#pragma once

#include <cstdint>

struct SysThread;

// A thread's procedure; its result becomes the thread's exit code.
using SysThreadProc = uint32_t (*)(void* argument);

constexpr uint32_t SYS_CREATE_SUSPENDED = 0x4;

// The exit code a thread (or process) reports while it runs.
constexpr uint32_t SYS_STILL_ACTIVE = 259;

// Priorities are recorded and read back, but do not change scheduling: the
// program's threads all run at the process's own priority here.
constexpr int SYS_THREAD_PRIORITY_IDLE = -15;
constexpr int SYS_THREAD_PRIORITY_LOWEST = -2;
constexpr int SYS_THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int SYS_THREAD_PRIORITY_NORMAL = 0;
constexpr int SYS_THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int SYS_THREAD_PRIORITY_HIGHEST = 2;
constexpr int SYS_THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int SYS_THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts proc(argument) on a new thread; with SYS_CREATE_SUSPENDED the thread
// exists (it has its id) but does not run proc until SysResumeThread. The
// thread's id goes to threadId when given. Null when the thread cannot start.
SysThread* SysCreateThread(SysThreadProc proc, void* argument, uint32_t flags, uint32_t* threadId);

// Lowers the suspend count; the thread runs when it reaches 0. Returns the
// count before the call (0: it was running), or 0xFFFFFFFF on failure.
//
// Suspending a running thread (for the deadlock report, which also reads the
// suspended thread's registers) is a later addition: it will raise this same
// count, stopping the thread with a signal whose handler saves its context
// and sleeps until the count is back at 0.
uint32_t SysResumeThread(SysThread* thread);

// Waits until the thread has ended: SYS_WAIT_OBJECT_0, SYS_WAIT_TIMEOUT, or
// SYS_WAIT_FAILED (values of sys/kernel/sync.h). ms as for event waits,
// counted on the installed clock.
uint32_t SysWaitForThread(SysThread* thread, uint32_t ms);

// SYS_STILL_ACTIVE while the thread runs (or waits to be resumed), then the
// procedure's result or the code given to SysExitThread.
bool SysGetExitCodeThread(SysThread* thread, uint32_t* exitCode);

// Releases the handle. A thread that still runs goes on without it.
bool SysCloseThread(SysThread* thread);

uint32_t SysGetThreadId(SysThread* thread);
uint32_t SysGetCurrentThreadId();

// Names show in debuggers and in the system's thread list, which keeps 15
// bytes: a longer UTF-8 name is cut there, at a character boundary. A null
// thread names the calling thread.
bool SysSetThreadName(SysThread* thread, const char* name);
// The name as the system keeps it, into chars bytes (16 hold any name).
bool SysGetThreadName(SysThread* thread, char* name, uint32_t chars);

bool SysSetThreadPriority(SysThread* thread, int priority);
// SYS_THREAD_PRIORITY_ERROR_RETURN for a null thread.
int SysGetThreadPriority(SysThread* thread);

// Ends the calling thread at once with the given exit code.
[[noreturn]] void SysExitThread(uint32_t exitCode);
