#include "sys/debug/debug_internal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// Threads held at once; the program runs a few dozen.
constexpr int kMaxHeld = 256;

// How long a thread may take to answer the suspend signal. A handshake
// between threads, not program time: it runs on the real clock even when a
// test has installed a fake one.
constexpr long kAnswerSeconds = 2;

enum SlotState : int {
    kFree,
    kClaimed,     // a suspender is filling it in
    kRequested,   // the signal is on its way
    kHeld,        // the thread waits in the handler; its context is kept
    kReleased,    // resumed; the thread has not left the handler yet
};

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<pid_t> tid{0};
    sem_t answered;
    sem_t resume;
    SysContext context;
};

Slot s_slots[kMaxHeld];
std::once_flag s_setUp;
// One suspender at a time, so that two never claim the same thread.
std::mutex s_suspendLock;

int SuspendSignal() {
    return SIGRTMIN + 4;
}

pid_t CurrentTid() {
    return pid_t(syscall(SYS_gettid));
}

void SuspendHandler(int, siginfo_t*, void* ucontext) {
    int savedErrno = errno;
    pid_t self = CurrentTid();
    for (Slot& slot : s_slots) {
        if (slot.tid.load(std::memory_order_acquire) != self ||
            slot.state.load(std::memory_order_acquire) != kRequested)
            continue;
        // Only this thread writes here while the slot is requested; the
        // suspender reads it after the state says held.
        SysDebugContextFromSignal(ucontext, &slot.context);
        int expected = kRequested;
        if (!slot.state.compare_exchange_strong(expected, kHeld, std::memory_order_acq_rel))
            break;   // the suspender gave up on us
        sem_post(&slot.answered);
        while (sem_wait(&slot.resume) != 0 && errno == EINTR) {
        }
        slot.tid.store(0, std::memory_order_relaxed);
        slot.state.store(kFree, std::memory_order_release);
        break;
    }
    errno = savedErrno;
}

void SetUp() {
    for (Slot& slot : s_slots) {
        sem_init(&slot.answered, 0, 0);
        sem_init(&slot.resume, 0, 0);
    }
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = SuspendHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SuspendSignal(), &action, nullptr);
}

Slot* Claim(pid_t tid) {
    for (Slot& slot : s_slots) {
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
            slot.tid.store(tid, std::memory_order_relaxed);
            slot.state.store(kRequested, std::memory_order_release);
            return &slot;
        }
    }
    return nullptr;
}

void Unclaim(Slot* slot) {
    slot->tid.store(0, std::memory_order_relaxed);
    slot->state.store(kFree, std::memory_order_release);
}

Slot* FindHeld(pid_t tid) {
    for (Slot& slot : s_slots)
        if (slot.tid.load(std::memory_order_acquire) == tid &&
            slot.state.load(std::memory_order_acquire) == kHeld)
            return &slot;
    return nullptr;
}

}  // namespace

uint32_t SysDebugSuspendThreads(const uint32_t* threadIds, uint32_t count) {
    std::call_once(s_setUp, SetUp);
    std::lock_guard<std::mutex> hold(s_suspendLock);
    pid_t self = CurrentTid();
    pid_t process = pid_t(syscall(SYS_getpid));
    // At most one slot per listed thread; the signals all go out before the
    // first wait, so the threads stop at about the same time.
    Slot* waiting[kMaxHeld];
    uint32_t sent = 0;
    for (uint32_t i = 0; i < count && sent < uint32_t(kMaxHeld); ++i) {
        pid_t tid = pid_t(threadIds[i]);
        if (tid <= 0 || tid == self || FindHeld(tid))
            continue;
        bool listed = false;
        for (uint32_t j = 0; j < sent; ++j)
            listed = listed || waiting[j]->tid.load(std::memory_order_relaxed) == tid;
        if (listed)
            continue;
        Slot* slot = Claim(tid);
        if (!slot)
            break;
        if (syscall(SYS_tgkill, process, tid, SuspendSignal()) != 0) {
            Unclaim(slot);
            continue;
        }
        waiting[sent++] = slot;
    }

    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kAnswerSeconds;
    uint32_t held = 0;
    for (uint32_t i = 0; i < sent; ++i) {
        Slot* slot = waiting[i];
        int result;
        while ((result = sem_clockwait(&slot->answered, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
        }
        if (result == 0) {
            ++held;
            continue;
        }
        int expected = kRequested;
        if (slot->state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) {
            // Never answered; a signal still pending finds no request.
            slot->tid.store(0, std::memory_order_relaxed);
            continue;
        }
        // It answered just now.
        while (sem_wait(&slot->answered) != 0 && errno == EINTR) {
        }
        ++held;
    }
    return held;
}

bool SysDebugGetThreadContext(uint32_t threadId, SysContext* context) {
    if (!context)
        return false;
    if (pid_t(threadId) == CurrentTid()) {
        SysDebugCaptureContext(context);
        return true;
    }
    Slot* slot = FindHeld(pid_t(threadId));
    if (!slot)
        return false;
    *context = slot->context;
    return true;
}

void SysDebugResumeThreads(const uint32_t* threadIds, uint32_t count) {
    std::lock_guard<std::mutex> hold(s_suspendLock);
    for (uint32_t i = 0; i < count; ++i) {
        Slot* slot = FindHeld(pid_t(threadIds[i]));
        if (!slot)
            continue;
        slot->state.store(kReleased, std::memory_order_release);
        sem_post(&slot->resume);
    }
}
