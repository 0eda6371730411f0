#include "sys/debug/debug_internal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// The platform gives a crashing thread 64 KB to report on; a page below it
// stays unmapped so that a handler that outgrows it faults instead of
// writing over whatever lies below.
constexpr size_t kAltStackBytes = 0x10000;
constexpr size_t kPageBytes = 4096;

// Faults this far below the lowest usable byte of a stack still count as the
// stack overflowing: a large frame can step over the guard pages, and below
// the main thread's stack lies the kernel's gap of 256 pages.
constexpr uintptr_t kOverflowReach = 1u << 20;

// Trap number and error-code bits of a page fault.
constexpr uint64_t kTrapPageFault = 14;
constexpr uint64_t kPageFaultWrite = 0x2;
constexpr uint64_t kPageFaultFetch = 0x10;
constexpr unsigned char kBreakpointByte = 0xCC;

// Plain data, so the signal handler reads it without any lazy set-up.
struct ThreadState {
    void* altStack;      // the mapping, guard page included
    uintptr_t stackLow;
    uintptr_t stackHigh;
    uintptr_t guard;
};
thread_local ThreadState t_state;

// Frees the alternate stack when a thread that started ends.
struct ThreadCleanup {
    bool armed = false;
    ~ThreadCleanup() {
        if (armed)
            SysDebugThreadEnd();
    }
};
thread_local ThreadCleanup t_cleanup;

std::atomic<SysExceptionHandler> s_handler{nullptr};
// The thread inside the fatal path, 0 when none.
std::atomic<pid_t> s_owner{0};

pid_t CurrentTid() {
    return pid_t(syscall(SYS_gettid));
}

void WriteText(const char* text) {
    size_t length = 0;
    while (text[length])
        ++length;
    ssize_t ignored = write(2, text, length);
    (void)ignored;
}

bool IsStackOverflow(uintptr_t faultAddress, uintptr_t stackPointer) {
    const ThreadState& state = t_state;
    if (state.stackLow == 0)
        return false;
    uintptr_t top = state.stackLow + kPageBytes;
    uintptr_t floor = state.stackLow > state.guard + kOverflowReach ? state.stackLow - state.guard - kOverflowReach : 0;
    bool addressNearGuard = faultAddress >= floor && faultAddress < top;
    bool stackPointerNearGuard = stackPointer >= floor && stackPointer < top;
    return addressNearGuard || stackPointerNearGuard;
}

void FillRecord(int signal, const siginfo_t* info, const ucontext_t* uc, SysContext* context,
                SysExceptionRecord* record) {
    const greg_t* g = uc->uc_mcontext.gregs;
    *record = SysExceptionRecord{};
    record->signal = uint32_t(signal);
    record->address = uintptr_t(context->rip);
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: {
        uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
        uintptr_t access = SYS_ACCESS_READ;
        if (uint64_t(g[REG_TRAPNO]) == kTrapPageFault) {
            uint64_t error = uint64_t(g[REG_ERR]);
            if (error & kPageFaultFetch)
                access = SYS_ACCESS_EXECUTE;
            else if (error & kPageFaultWrite)
                access = SYS_ACCESS_WRITE;
        }
        record->code = signal == SIGSEGV && IsStackOverflow(fault, uintptr_t(context->rsp))
                           ? SYS_EXCEPTION_STACK_OVERFLOW
                           : SYS_EXCEPTION_ACCESS_VIOLATION;
        record->infoCount = 2;
        record->info[0] = access;
        record->info[1] = fault;
        break;
    }
    case SIGILL:
        record->code = SYS_EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTOVF: record->code = SYS_EXCEPTION_INT_OVERFLOW; break;
        case FPE_FLTDIV: record->code = SYS_EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
        case FPE_FLTOVF: record->code = SYS_EXCEPTION_FLT_OVERFLOW; break;
        case FPE_FLTUND: record->code = SYS_EXCEPTION_FLT_UNDERFLOW; break;
        case FPE_FLTRES: record->code = SYS_EXCEPTION_FLT_INEXACT_RESULT; break;
        case FPE_FLTINV: record->code = SYS_EXCEPTION_FLT_INVALID_OPERATION; break;
        default: record->code = SYS_EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        }
        break;
    case SIGTRAP: {
        record->code = SYS_EXCEPTION_BREAKPOINT;
        // The kernel reports an int3 with rip already past it; the platform
        // points at the breakpoint itself, and handlers step over it.
        unsigned char byte = 0;
        if (info->si_code == SI_KERNEL && context->rip > 0 &&
            SysDebugRawCopy(&byte, reinterpret_cast<const void*>(context->rip - 1), 1) == 1 &&
            byte == kBreakpointByte) {
            context->rip -= 1;
            record->address = uintptr_t(context->rip);
        }
        break;
    }
    default:
        record->code = SYS_EXCEPTION_ABORT;
        break;
    }
}

void EndBySignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, syscall(SYS_getpid), CurrentTid(), signal);
    // The default action of every fatal signal ends the process before the
    // call returns; if something kept it alive, end anyway.
    _exit(1);
}

void FatalSignal(int signal, siginfo_t* info, void* ucontext) {
    int savedErrno = errno;
    // A fault inside the handler must come back here, where the guard ends
    // the process, even where a wrapper (a sanitizer's) blocked the signals
    // around us despite SA_NODEFER: a blocked fault kills the process with
    // no word.
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int s : kFatalSignals)
        sigaddset(&fatal, s);
    pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
    pid_t self = CurrentTid();
    for (;;) {
        pid_t expected = 0;
        if (s_owner.compare_exchange_strong(expected, self))
            break;
        if (expected == self) {
            WriteText("fatal signal while handling a fatal signal\n");
            _exit(1);
        }
        // Another thread is reporting; the process ends when it is done, or
        // goes on when it continues.
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }

    ucontext_t* uc = static_cast<ucontext_t*>(ucontext);
    SysContext context;
    SysDebugContextFromSignal(uc, &context);
    SysExceptionRecord record;
    FillRecord(signal, info, uc, &context, &record);

    SysExceptionHandler handler = s_handler.load();
    int result = handler ? handler(&record, &context) : SYS_EXCEPTION_EXECUTE_HANDLER;
    if (result == SYS_EXCEPTION_CONTINUE_EXECUTION) {
        SysDebugContextToSignal(&context, uc);
        s_owner.store(0);
        errno = savedErrno;
        return;
    }
    EndBySignal(signal);
}

}  // namespace

SysDebugStackBounds SysDebugCurrentStack() {
    return {t_state.stackLow, t_state.stackHigh, t_state.guard};
}

bool SysDebugThreadStart() {
    ThreadState& state = t_state;
    if (state.altStack)
        return true;
    void* mapping = mmap(nullptr, kAltStackBytes + kPageBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    if (mprotect(mapping, kPageBytes, PROT_NONE) != 0) {
        munmap(mapping, kAltStackBytes + kPageBytes);
        return false;
    }
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapping) + kPageBytes;
    stack.ss_size = kAltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, kAltStackBytes + kPageBytes);
        return false;
    }
    state.altStack = mapping;

    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        size_t guard = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            state.stackLow = reinterpret_cast<uintptr_t>(low);
            state.stackHigh = state.stackLow + size;
        }
        if (pthread_attr_getguardsize(&attributes, &guard) == 0)
            state.guard = guard;
        pthread_attr_destroy(&attributes);
    }
    t_cleanup.armed = true;
    return true;
}

void SysDebugThreadEnd() {
    ThreadState& state = t_state;
    if (!state.altStack)
        return;
    stack_t stack = {};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    munmap(state.altStack, kAltStackBytes + kPageBytes);
    state = ThreadState{};
    t_cleanup.armed = false;
}

SysExceptionHandler SysDebugInstall(SysExceptionHandler handler) {
    SysDebugThreadStart();
    // Asked here, so that the fatal path never takes the loader's lock.
    SysDebugGetImage();
    SysExceptionHandler previous = s_handler.exchange(handler);
    for (int signal : kFatalSignals) {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        if (handler) {
            action.sa_sigaction = FatalSignal;
            // NODEFER: a fault inside the handler comes back to it, where the
            // re-entry guard ends the process, instead of the kernel killing
            // it with no word.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        } else {
            action.sa_handler = SIG_DFL;
        }
        sigaction(signal, &action, nullptr);
    }
    return previous;
}
