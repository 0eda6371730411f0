// Crash handling of the platform: fatal signals delivered as the platform's
// exceptions, register contexts, safe reads of memory that may not be there,
// frame-pointer stack walks, holding the program's own threads still for the
// deadlock report, and the "Crash.dmp" dump file.
//
// Everything a fatal path calls from here is safe inside a signal handler:
// no heap, no locks that an interrupted thread could hold, only plain system
// calls. The dump reader (sys/debug/dump.h) is the one exception and never
// runs on a fatal path.
//
// Thread ids are the kernel's ids, as SysGetThreadId and
// SysGetCurrentThreadId give them.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes, with the platform's values: these are what crash reports
// print and what the exception filter tests.
constexpr uint32_t SYS_EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t SYS_EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
constexpr uint32_t SYS_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t SYS_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t SYS_EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t SYS_EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t SYS_EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr uint32_t SYS_EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr uint32_t SYS_EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t SYS_EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t SYS_EXCEPTION_BREAKPOINT = 0x80000003;
// abort(): the platform raises no exception for it; this is its status for a
// fatal application exit, so that the report still names a cause.
constexpr uint32_t SYS_EXCEPTION_ABORT = 0x40000015;

// First information word of an access violation: what the access was.
constexpr uintptr_t SYS_ACCESS_READ = 0;
constexpr uintptr_t SYS_ACCESS_WRITE = 1;
constexpr uintptr_t SYS_ACCESS_EXECUTE = 8;

constexpr uint32_t SYS_EXCEPTION_MAXIMUM_PARAMETERS = 4;

struct SysExceptionRecord {
    uint32_t code;              // SYS_EXCEPTION_*
    uint32_t signal;            // the signal number behind it, for the dump
    uintptr_t address;          // the instruction that failed
    uint32_t infoCount;         // information words in use
    // Access violation and stack overflow: [0] SYS_ACCESS_*, [1] the address
    // that could not be reached. Other codes carry none.
    uintptr_t info[SYS_EXCEPTION_MAXIMUM_PARAMETERS];
};

// A thread's registers (x86-64). The segment registers are read as the
// processor has them; in 64-bit user code only cs, ss and fs/gs selectors
// are non-zero.
struct SysContext {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint64_t flags;
    uint16_t cs, ss, ds, es, fs, gs;
};

// Results of an exception handler, with the platform filter's values.
constexpr int SYS_EXCEPTION_EXECUTE_HANDLER = 1;      // the process ends by the signal
constexpr int SYS_EXCEPTION_CONTINUE_EXECUTION = -1;  // go on with *context

// Called on the failing thread, on its alternate signal stack (64 KB), with
// the thread's registers at the failure. For a breakpoint the instruction
// pointer points at the one-byte breakpoint instruction (as the platform
// reports it), so a handler that continues must step past it.
//
// On SYS_EXCEPTION_CONTINUE_EXECUTION the thread resumes with the general
// registers, rip and the flags of *context. On anything else the signal's
// default action is restored and the signal raised again, so the process
// ends as the signal says (and the parent sees it). A second failure on the
// same thread while the handler runs ends the process at once with _exit(1);
// a failure on another thread waits until the first one is done.
using SysExceptionHandler = int (*)(const SysExceptionRecord* record, SysContext* context);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
// SIGTRAP and gives the calling thread its alternate stack
// (SysDebugThreadStart): the program's start-up calls it on the main thread
// once, early. Null restores the signals' default actions. Returns the
// handler installed before.
SysExceptionHandler SysDebugInstall(SysExceptionHandler handler);

// Every thread the program starts calls this first (the thread stand-in does
// it in its start routine): it gives the thread a 64 KB alternate signal
// stack, on which the handler runs even when the thread's own stack is what
// overflowed, and records the stack's bounds, by which a fault in its guard
// area is told as a stack overflow. Calling it again does nothing. The stack
// is released when the thread ends (or by SysDebugThreadEnd).
bool SysDebugThreadStart();
void SysDebugThreadEnd();

// The calling thread's registers at the point of the call: rip is the return
// address into the caller, rsp the caller's stack pointer after the return,
// rbp the caller's frame pointer, so a walk from here starts in the caller.
// The callee-saved registers hold the caller's values; the scratch registers
// hold whatever they held.
extern "C" void SysDebugCaptureContext(SysContext* context);

// True when every byte of the range can be read; never faults.
bool SysDebugIsReadable(const void* address, size_t bytes);
// Copies from the start of the range up to the first byte that cannot be
// read and returns the bytes copied; never faults. Bytes inside a registered
// secret come out as zeros.
size_t SysDebugSafeCopy(void* to, const void* from, size_t bytes);

// Memory that holds passwords, session keys and the like: crash dumps and
// the report's memory copies show it as zeros. The registry is small and
// fixed (SYS_DEBUG_MAX_SECRETS ranges); false when it is full or the range
// is empty. Unregister with the same address before the memory is freed.
constexpr uint32_t SYS_DEBUG_MAX_SECRETS = 64;
bool SysDebugRegisterSecret(const void* address, size_t bytes);
void SysDebugUnregisterSecret(const void* address);

// One frame of a stack walk: its program counter, its frame pointer, the
// return address kept in the frame, and the four words above the return
// address (where the platform's callers left their arguments; here they are
// whatever the caller kept there).
struct SysStackFrame {
    uintptr_t pc;
    uintptr_t frame;
    uintptr_t ret;
    uintptr_t args[4];
};

constexpr uint32_t SYS_DEBUG_MAX_FRAMES = 100;

// Walks the frame-pointer chain from context's rip and rbp (the program is
// built with frame pointers everywhere) into at most maxFrames frames;
// returns the frames found. It stops at the first frame whose frame pointer
// cannot be read, is not aligned, or does not lie above the one before.
uint32_t SysDebugWalkStack(const SysContext* context, SysStackFrame* frames, uint32_t maxFrames);

// Where the program's executable is: the address of its first byte in
// memory, and the bias to take off a code address before it is looked up in
// the file (addr2line -e <program> <pc - bias>).
struct SysImageInfo {
    uintptr_t loadAddress;
    uintptr_t bias;
};
SysImageInfo SysDebugGetImage();

// Holding threads still for the deadlock report. SysDebugSuspendThreads
// stops every listed thread of this process (the calling thread is skipped)
// with a signal (the realtime signal SIGRTMIN + 4, which nothing else in the
// program may use) whose handler keeps the thread's registers and waits
// until it is resumed; it returns how many it stopped. A thread that is
// already held stays held and is not counted again; one that cannot be
// reached within two seconds (it has ended, or blocks the signal) is left
// out. Nothing here allocates, so the caller may hold threads that hold the
// heap's lock; it must not allocate either until it has resumed them.
uint32_t SysDebugSuspendThreads(const uint32_t* threadIds, uint32_t count);
// The registers of a held thread, or of the calling thread itself (captured
// here). False for any other thread.
bool SysDebugGetThreadContext(uint32_t threadId, SysContext* context);
// Lets every listed thread that is held go on.
void SysDebugResumeThreads(const uint32_t* threadIds, uint32_t count);

// Writes a crash dump of the calling thread: the exception record (may be
// null, as for an assertion), the context, the thread's stack above the
// context's rsp and the memory around each register, and the process's
// memory map. Registered secrets come out as zeros. The bytes go to write()
// in pieces; it returns false to stop. Safe in a signal handler.
using SysDumpWriteProc = bool (*)(void* argument, const void* bytes, size_t count);
bool SysDebugWriteDump(SysDumpWriteProc write, void* argument, const SysExceptionRecord* record,
                       const SysContext* context);
// The same into a new file at a Linux path (UTF-8, "/"), replaced when it
// exists, readable by its owner only.
bool SysDebugWriteDumpFile(const char* path, const SysExceptionRecord* record,
                           const SysContext* context);
