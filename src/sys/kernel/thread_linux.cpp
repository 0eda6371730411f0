#include "sys/kernel/thread.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <unistd.h>

struct SysThread {
    pthread_t native;
    SysThreadProc proc;
    void* argument;
    SysEvent* finished;                 // manual reset; set when the thread has ended
    std::atomic<int> refs;              // the handle, and the thread while it runs
    std::atomic<bool> ended{false};
    std::atomic<uint32_t> exitCode{SYS_STILL_ACTIVE};
    std::atomic<int> priority{SYS_THREAD_PRIORITY_NORMAL};

    // The start gate: the new thread publishes its id, then waits here while
    // it is suspended.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    uint32_t suspendCount = 0;
    uint32_t id = 0;
    bool started = false;
};

namespace {

thread_local SysThread* t_current = nullptr;

void Release(SysThread* thread) {
    if (--thread->refs == 0) {
        SysCloseEvent(thread->finished);
        delete thread;
    }
}

// Run by the ending thread itself, with the record still referenced.
void Finish(SysThread* thread, uint32_t exitCode) {
    t_current = nullptr;
    thread->exitCode.store(exitCode);
    thread->ended.store(true);
    SysSetEvent(thread->finished);
    Release(thread);
}

void* ThreadStart(void* argument) {
    SysThread* thread = static_cast<SysThread*>(argument);
    t_current = thread;
    {
        std::unique_lock<std::mutex> hold(thread->gateLock);
        thread->id = SysGetCurrentThreadId();
        thread->started = true;
        thread->gateChanged.notify_all();
        thread->gateChanged.wait(hold, [thread] { return thread->suspendCount == 0; });
    }
    Finish(thread, thread->proc(thread->argument));
    return nullptr;
}

bool CheckThread(SysThread* thread) {
    if (thread)
        return true;
    SysSetLastError(SYS_ERROR_INVALID_HANDLE);
    return false;
}

}  // namespace

SysThread* SysCreateThread(SysThreadProc proc, void* argument, uint32_t flags, uint32_t* threadId) {
    if (!proc) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SysThread* thread = new (std::nothrow) SysThread;
    if (!thread) {
        SysSetLastError(SYS_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->proc = proc;
    thread->argument = argument;
    thread->refs = 2;
    thread->suspendCount = (flags & SYS_CREATE_SUSPENDED) ? 1 : 0;
    thread->finished = SysCreateEvent(true, false);
    if (!thread->finished) {
        delete thread;
        return nullptr;
    }
    int result = pthread_create(&thread->native, nullptr, ThreadStart, thread);
    if (result != 0) {
        // EAGAIN here means the system is out of threads or memory, not a
        // sharing conflict.
        SysSetLastError(result == EAGAIN ? SYS_ERROR_NOT_ENOUGH_MEMORY : SysErrorFromErrno(result, nullptr));
        SysCloseEvent(thread->finished);
        delete thread;
        return nullptr;
    }
    std::unique_lock<std::mutex> hold(thread->gateLock);
    thread->gateChanged.wait(hold, [thread] { return thread->started; });
    if (threadId)
        *threadId = thread->id;
    return thread;
}

uint32_t SysResumeThread(SysThread* thread) {
    if (!CheckThread(thread))
        return 0xFFFFFFFF;
    std::lock_guard<std::mutex> hold(thread->gateLock);
    uint32_t previous = thread->suspendCount;
    if (previous > 0 && --thread->suspendCount == 0)
        thread->gateChanged.notify_all();
    return previous;
}

uint32_t SysWaitForThread(SysThread* thread, uint32_t ms) {
    if (!CheckThread(thread))
        return SYS_WAIT_FAILED;
    return SysWaitForEvent(thread->finished, ms);
}

bool SysGetExitCodeThread(SysThread* thread, uint32_t* exitCode) {
    if (!CheckThread(thread))
        return false;
    if (!exitCode) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    *exitCode = thread->exitCode.load();
    return true;
}

bool SysCloseThread(SysThread* thread) {
    if (!CheckThread(thread))
        return false;
    // A thread that has ended is joined, so that nothing of it is left once
    // its handle is gone; one that still runs (or is the caller) goes on
    // detached and frees itself.
    if (thread->ended.load() && !pthread_equal(thread->native, pthread_self()))
        pthread_join(thread->native, nullptr);
    else
        pthread_detach(thread->native);
    Release(thread);
    return true;
}

uint32_t SysGetThreadId(SysThread* thread) {
    if (!CheckThread(thread))
        return 0;
    std::lock_guard<std::mutex> hold(thread->gateLock);
    return thread->id;
}

uint32_t SysGetCurrentThreadId() {
    // Asked on every lock entry: the system call is worth saving.
    thread_local uint32_t t_id = 0;
    if (t_id == 0)
        t_id = uint32_t(gettid());
    return t_id;
}

bool SysSetThreadName(SysThread* thread, const char* name) {
    if (!name) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The system keeps 15 bytes; do not leave half a UTF-8 character.
    char cut[16];
    size_t length = strnlen(name, 15);
    if (length == 15 && name[15] != 0) {
        while (length > 0 && (uint8_t(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(cut, name, length);
    cut[length] = 0;
    if (thread && thread->ended.load()) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    int result = pthread_setname_np(thread ? thread->native : pthread_self(), cut);
    if (result != 0) {
        SysSetLastErrorFromErrno(result, nullptr);
        return false;
    }
    return true;
}

bool SysGetThreadName(SysThread* thread, char* name, uint32_t chars) {
    if (!name || chars == 0) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    name[0] = 0;
    if (thread && thread->ended.load()) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    char full[16];
    int result = pthread_getname_np(thread ? thread->native : pthread_self(), full, sizeof full);
    if (result != 0) {
        SysSetLastErrorFromErrno(result, nullptr);
        return false;
    }
    size_t length = strnlen(full, sizeof full - 1);
    if (length >= chars) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(name, full, length + 1);
    return true;
}

bool SysSetThreadPriority(SysThread* thread, int priority) {
    if (!CheckThread(thread))
        return false;
    switch (priority) {
    case SYS_THREAD_PRIORITY_IDLE:
    case SYS_THREAD_PRIORITY_LOWEST:
    case SYS_THREAD_PRIORITY_BELOW_NORMAL:
    case SYS_THREAD_PRIORITY_NORMAL:
    case SYS_THREAD_PRIORITY_ABOVE_NORMAL:
    case SYS_THREAD_PRIORITY_HIGHEST:
    case SYS_THREAD_PRIORITY_TIME_CRITICAL:
        thread->priority.store(priority);
        return true;
    default:
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
}

int SysGetThreadPriority(SysThread* thread) {
    if (!CheckThread(thread))
        return SYS_THREAD_PRIORITY_ERROR_RETURN;
    return thread->priority.load();
}

void SysExitThread(uint32_t exitCode) {
    // Threads this module did not start (the main thread, or one of the run
    // time's) have no record and end the plain way.
    if (SysThread* thread = t_current)
        Finish(thread, exitCode);
    pthread_exit(reinterpret_cast<void*>(uintptr_t(exitCode)));
}
