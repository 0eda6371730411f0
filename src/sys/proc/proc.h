// Child programs with piped output: started from an argument vector, never
// through a shell, so no argument is ever read as a command; their standard
// output and error read on two reader threads; waited for until they end,
// a cancel event is set or a time limit passes, after which the child (and
// whatever it started) is killed.
#pragma once

#include <cstdint>

struct SysEvent;

// The streams a reader delivers.
constexpr uint32_t SYS_PROC_STDOUT = 1;
constexpr uint32_t SYS_PROC_STDERR = 2;

// A reader takes at most this many bytes per read.
constexpr uint32_t SYS_PROC_READ_BYTES = 8192;

// Called on a reader thread with each block read. The two readers call it
// independently, possibly at the same time: a procedure that joins both
// streams takes its own lock.
using SysProcOutputProc = void (*)(void* argument, uint32_t stream, const char* data, uint32_t bytes);

// How a run ended.
constexpr uint32_t SYS_PROC_EXITED = 0;        // ended by itself: exitCode is its status
constexpr uint32_t SYS_PROC_CANCELLED = 1;     // the cancel event came first: killed
constexpr uint32_t SYS_PROC_TIMED_OUT = 2;     // the time limit passed first: killed
constexpr uint32_t SYS_PROC_NOT_STARTED = 3;   // error and failedCall say why

struct SysProcResult {
    uint32_t end;             // SYS_PROC_*
    uint32_t exitCode;        // the low 8 bits of its status, or 128 + the signal that ended it
    uint32_t error;           // the platform error of a run that did not start
    const char* failedCall;   // "CreatePipe", "Exec" or "ThreadCreate" when it did not start
};

// Runs argv[0] (looked up in the PATH folders when it holds no "/") with the
// arguments argv[0..] up to a null entry. Its standard input is empty; its
// output and error go to outputProc. Returns once the child has ended and
// both readers have delivered everything (or were stopped at the limit).
// cancel may be null; timeoutMs SYS_INFINITE waits without a limit (on the
// installed clock). False when it did not start.
bool SysProcRun(const char* const* argv, SysEvent* cancel, uint32_t timeoutMs, SysProcOutputProc outputProc,
                void* argument, SysProcResult* result);
