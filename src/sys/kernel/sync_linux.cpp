#include "sys/kernel/sync.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"
#include "sys/kernel/wait_linux.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Critical sections

namespace {

// Recursion is kept here rather than by a recursive mutex: a nested entry
// then costs no mutex operation at all, and a leave by a thread that does not
// own the lock is refused before it reaches the mutex.
struct LockState {
    pthread_mutex_t mutex;
    std::atomic<uint32_t> owner;   // thread id, 0 when free
    uint32_t depth;                // entries of the owner
};

static_assert(sizeof(LockState) <= sizeof(SysCriticalSection::opaque));
static_assert(alignof(LockState) <= alignof(SysCriticalSection));

LockState* State(SysCriticalSection* lock) {
    return std::launder(reinterpret_cast<LockState*>(lock->opaque));
}

// The thread id, kept where the lock calls can read it without a call.
thread_local uint32_t t_me = 0;

uint32_t Me() {
    if (t_me == 0)
        t_me = SysGetCurrentThreadId();
    return t_me;
}

// Only the owner can find its own id in owner, so a relaxed read answers
// "do I hold it?" exactly, whatever other threads do meanwhile.
bool HeldByCaller(LockState* state, uint32_t me) {
    return state->owner.load(std::memory_order_relaxed) == me;
}

}  // namespace

void SysInitializeCriticalSection(SysCriticalSection* lock) {
    LockState* state = new (lock->opaque) LockState;
    state->owner.store(0, std::memory_order_relaxed);
    state->depth = 0;
    pthread_mutex_init(&state->mutex, nullptr);
}

void SysDeleteCriticalSection(SysCriticalSection* lock) {
    LockState* state = State(lock);
    pthread_mutex_destroy(&state->mutex);
    state->~LockState();
}

void SysEnterCriticalSection(SysCriticalSection* lock) {
    LockState* state = State(lock);
    const uint32_t me = Me();
    if (!HeldByCaller(state, me)) {
        pthread_mutex_lock(&state->mutex);
        state->owner.store(me, std::memory_order_relaxed);
    }
    ++state->depth;
}

bool SysTryEnterCriticalSection(SysCriticalSection* lock) {
    LockState* state = State(lock);
    const uint32_t me = Me();
    if (!HeldByCaller(state, me)) {
        if (pthread_mutex_trylock(&state->mutex) != 0)
            return false;
        state->owner.store(me, std::memory_order_relaxed);
    }
    ++state->depth;
    return true;
}

bool SysCriticalSectionIsHeld(const SysCriticalSection* lock) {
    return HeldByCaller(State(const_cast<SysCriticalSection*>(lock)), Me());
}

bool SysLeaveCriticalSection(SysCriticalSection* lock) {
    LockState* state = State(lock);
    if (!HeldByCaller(state, Me())) {
        SysSetLastError(SYS_ERROR_NOT_OWNER);
        return false;
    }
    if (--state->depth == 0) {
        state->owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&state->mutex);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events
//
// All event state lives under one lock. A waiting thread links one wait block
// per event it waits on and sleeps on its own eventfd; whoever sets an event
// picks the waiters it releases, unlinks all their blocks and wakes their
// eventfd. So the setter, not the woken thread, decides who wins an
// automatic-reset event: two sets release two waiters however late they run,
// and a waiter that was released cannot lose its event to a thread that came
// later. Sleeping on a file descriptor leaves room for a wait that also
// watches a message queue and sockets in one poll.

namespace {

struct Waiter;

struct WaitBlock {
    Waiter* waiter;
    SysEvent* event;
    uint32_t index;
    WaitBlock* prev;
    WaitBlock* next;
};

struct Waiter {
    int wakeFd;
    int32_t satisfied;   // index of the event that released the wait, -1 while waiting
    uint32_t count;
    WaitBlock blocks[SYS_MAXIMUM_WAIT_OBJECTS];
};

}  // namespace

struct SysEvent {
    bool manualReset;
    bool signalled;
    uint32_t refs;       // the handle, and one per wait block linked or about to be
    WaitBlock* head;     // waiters, longest waiting first
    WaitBlock* tail;
};

namespace {

std::mutex s_dispatch;

// The calling thread's wake-up descriptor, made on its first wait.
struct WakeFd {
    int fd = -1;
    ~WakeFd() {
        if (fd >= 0)
            close(fd);
    }
};
thread_local WakeFd t_wake;

int ThreadWakeFd() {
    if (t_wake.fd < 0)
        t_wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return t_wake.fd;
}

void Drain(int fd) {
    uint64_t value;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

void Link(WaitBlock* block) {
    SysEvent* event = block->event;
    block->next = nullptr;
    block->prev = event->tail;
    if (event->tail)
        event->tail->next = block;
    else
        event->head = block;
    event->tail = block;
}

void Unlink(WaitBlock* block) {
    SysEvent* event = block->event;
    if (block->prev)
        block->prev->next = block->next;
    else
        event->head = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        event->tail = block->prev;
    block->prev = block->next = nullptr;
}

// Under s_dispatch.
void Release(SysEvent* event) {
    if (--event->refs == 0)
        delete event;
}

// Under s_dispatch: ends the wait of the block's thread with the block's event.
void Satisfy(WaitBlock* released) {
    Waiter* waiter = released->waiter;
    waiter->satisfied = int32_t(released->index);
    for (uint32_t i = 0; i < waiter->count; ++i)
        Unlink(&waiter->blocks[i]);
    // The waiter cannot have gone: it unlinks itself under this lock before
    // it returns, and its descriptor lives as long as its thread.
    uint64_t one = 1;
    while (write(waiter->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace

SysEvent* SysCreateEvent(bool manualReset, bool initiallySignalled) {
    SysEvent* event = new (std::nothrow) SysEvent{manualReset, initiallySignalled, 1, nullptr, nullptr};
    if (!event)
        SysSetLastError(SYS_ERROR_NOT_ENOUGH_MEMORY);
    return event;
}

bool SysSetEvent(SysEvent* event) {
    if (!event) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> hold(s_dispatch);
    if (event->manualReset) {
        event->signalled = true;
        while (event->head)
            Satisfy(event->head);
    } else if (event->head) {
        // Waiters only queue on an unsignalled event, so it stays unsignalled.
        Satisfy(event->head);
    } else {
        event->signalled = true;
    }
    return true;
}

bool SysResetEvent(SysEvent* event) {
    if (!event) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> hold(s_dispatch);
    event->signalled = false;
    return true;
}

bool SysCloseEvent(SysEvent* event) {
    if (!event) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> hold(s_dispatch);
    Release(event);
    return true;
}

uint32_t SysWaitForEvent(SysEvent* event, uint32_t ms) { return SysWaitForEvents(1, &event, ms); }

uint32_t SysWaitForEvents(uint32_t count, SysEvent* const* events, uint32_t ms) {
    if (count == 0 || count > SYS_MAXIMUM_WAIT_OBJECTS || !events) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return SYS_WAIT_FAILED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!events[i]) {
            SysSetLastError(SYS_ERROR_INVALID_HANDLE);
            return SYS_WAIT_FAILED;
        }
    }
    const KernelDeadline deadline = KernelDeadlineFromMs(ms);

    std::unique_lock<std::mutex> hold(s_dispatch);
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i]->signalled) {
            if (!events[i]->manualReset)
                events[i]->signalled = false;
            return SYS_WAIT_OBJECT_0 + i;
        }
    }
    if (ms == 0)
        return SYS_WAIT_TIMEOUT;
    const int wakeFd = ThreadWakeFd();
    if (wakeFd < 0) {
        SysSetLastErrorFromErrno(errno, nullptr);
        return SYS_WAIT_FAILED;
    }
    // A wake-up left over from an earlier wait would only cost one more look,
    // but clearing it keeps the first sleep honest.
    Drain(wakeFd);

    Waiter waiter;
    waiter.wakeFd = wakeFd;
    waiter.satisfied = -1;
    waiter.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        waiter.blocks[i] = {&waiter, events[i], i, nullptr, nullptr};
        ++events[i]->refs;
        Link(&waiter.blocks[i]);
    }
    hold.unlock();

    uint32_t result;
    for (;;) {
        const int64_t slice = KernelDeadlineSlice(deadline);
        if (slice != 0 && KernelPollReadable(wakeFd, slice))
            Drain(wakeFd);
        hold.lock();
        if (waiter.satisfied >= 0) {
            result = SYS_WAIT_OBJECT_0 + uint32_t(waiter.satisfied);
            break;
        }
        if (slice == 0) {
            for (uint32_t i = 0; i < count; ++i)
                Unlink(&waiter.blocks[i]);
            result = SYS_WAIT_TIMEOUT;
            break;
        }
        hold.unlock();
    }
    for (uint32_t i = 0; i < count; ++i)
        Release(events[i]);
    return result;
}
