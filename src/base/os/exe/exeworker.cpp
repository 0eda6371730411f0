// The platform operations table, the worker threads, their idle procedures
// and the task queue.
#include "base/os/exe/exeapi.h"

#include "core/error/error.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exenet_internal.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/mem/pool.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/kernel/tls.h"
#include "sys/time/sysclock.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <new>

namespace {

IoApi s_api;

// 0 on a worker while it runs the idle procedures, 1 while it serves tasks.
uint32_t s_tlsFailWaitCall = SYS_TLS_OUT_OF_INDEXES;

constexpr uint32_t WORKERS = 2;

// The events live from the first initialisation to IoDestroy; any thread may
// read them.
std::atomic<SysEvent*> s_destroyEvent{nullptr};    // manual reset: the workers end
std::atomic<SysEvent*> s_signalEvent{nullptr};     // automatic reset: wakes one worker
std::atomic<SysEvent*> s_shutdownEvent{nullptr};   // manual reset: IoRun returns
std::atomic<SysThread*> s_workers[WORKERS];
std::atomic<bool> s_destroying{false};
bool s_exitRegistered = false;   // under the initialisation lock

// -1 while no worker holds the idle procedures; the worker whose increment
// makes it 0 holds them.
volatile int32_t s_idleOwner = -1;

// The idle procedures' count, changed under the idle lock and read without
// it by the workers.
std::atomic<uint32_t> s_idleProcCount{0};

Lock* InitLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

Lock* IdleLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

Lock* TaskLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The task lock is held for a few list operations at a time, by a queuer
// and a worker that often want it at once: a short spin before sleeping on
// it saves the thread switch that sleeping costs both.
void EnterTaskLock(Lock* lock) LOCK_ACQUIRE(lock) LOCK_NO_ANALYSIS {
    for (int i = 0; i < 200; ++i) {
        if (LockTryEnter(lock))
            return;
        CpuRelax();
    }
    LockEnter(lock);
}

class TaskLockHold {
public:
    TaskLockHold() : m_lock(TaskLock()) { EnterTaskLock(m_lock); }
    ~TaskLockHold() { LockLeave(m_lock); }
    TaskLockHold(const TaskLockHold&) = delete;
    TaskLockHold& operator=(const TaskLockHold&) = delete;

private:
    Lock* m_lock;
};

// Never destroyed, as every structure here that threads may still reach
// while the process exits.
TArray<ExeIdleProc>& IdleProcs() {
    static TArray<ExeIdleProc>* s_procs = new TArray<ExeIdleProc>;
    return *s_procs;
}

// A thread waiting for a task; lives on that thread's stack.
struct Waiter {
    TLink link;
    SysEvent* event;
};

struct Task {
    TLink link;
    CIoObject* object;
    void* request;
    uint32_t id;
    TList<Waiter> waiters{&Waiter::link};
};

// How the workers avoid waking each other for nothing. A worker "looks for
// tasks" from the moment it takes one until it is about to sleep, and will
// look at the queue again before it sleeps; a task queued meanwhile needs no
// wake-up. Without this, a burst of requests on one file would wake the
// second worker for each, only for it to wait for the file's lock while
// holding the task lock, and every request would cost two thread switches.
// Both counts are changed and read in one total order (sequentially
// consistent), so that a queuer that sees no worker looking wakes one, and a
// worker that stops looking then sees every task queued before.
std::atomic<int32_t> s_pendingCount{0};   // tasks on the pending list
std::atomic<int32_t> s_lookingCount{0};   // workers looking for tasks

// Checks of the queue before a worker that just served tasks goes to sleep:
// in a stream of requests the next one usually comes within this time (some
// microseconds), and then it runs without a thread switch on either side.
// The spin counts checks, not time, so that it ends on any clock; it does
// not yield, because a yielding worker that another process displaces
// leaves the task it was counted for waiting.
constexpr int SPIN_CHECKS = 2000;

// Under the task lock: both lists, the ids, the pool, the waiters and the
// objects' reference counts.
struct TaskQueue {
    TList<Task> pending{&Task::link};
    TList<Task> running{&Task::link};
    TPool pool;
    uint32_t lastId = 0;
};

TaskQueue& Tasks() {
    static TaskQueue* s_tasks = new TaskQueue;
    return *s_tasks;
}

// Under the task lock, so that the object's end comes after every change
// its tasks made to the lists.
void ReleaseObject(CIoObject* object) {
    LOCK_ASSERT_HELD(TaskLock());
    object->Release();
}

Task* FindTask(const TList<Task>& list, uint32_t taskId) {
    for (Task* task = list.Head(); task; task = list.Next(task))
        if (task->id == taskId)
            return task;
    return nullptr;
}

// Runs a task taken off the pending list (now on the running list), on the
// calling thread: the task lock goes over to the object's Execute, which
// leaves it once it holds the object's own lock, so the next task of the
// same object, taken by another thread, waits for this one. Then the
// waiters are woken and the task goes.
void RunTask(Task* task) LOCK_NO_ANALYSIS {
    Lock* lock = TaskLock();
    LOCK_ASSERT_HELD(lock);
    TaskQueue& tasks = Tasks();
    CIoObject* object = task->object;
    object->Execute(task->request, lock, task->id);
    object->FreeRequest(task->request);

    EnterTaskLock(lock);
    task->link.Unlink();
    while (Waiter* waiter = task->waiters.Head()) {
        SysEvent* event = waiter->event;
        waiter->link.Unlink();   // the waiter may be gone as soon as its event is set
        SysSetEvent(event);
    }
    ReleaseObject(object);
    task->~Task();
    tasks.pool.Free(task);
    LockLeave(lock);
}

// Runs the task at the head of the queue, if any.
bool ServeOneTask() LOCK_NO_ANALYSIS {
    Lock* lock = TaskLock();
    TaskQueue& tasks = Tasks();
    EnterTaskLock(lock);
    Task* task = tasks.pending.Head();
    if (!task) {
        LockLeave(lock);
        return false;
    }
    tasks.running.Link(task, LIST_LINK_BEFORE);
    s_pendingCount.fetch_sub(1);
    RunTask(task);
    return true;
}

class LookingForTasks {
public:
    ~LookingForTasks() { Stop(); }
    void Start() {
        if (!m_looking) {
            m_looking = true;
            s_lookingCount.fetch_add(1);
        }
    }
    void Stop() {
        if (m_looking) {
            m_looking = false;
            s_lookingCount.fetch_sub(1);
        }
    }
    bool IsLooking() const { return m_looking; }

private:
    bool m_looking = false;
};

// Waits a little for a task to come; true when one came.
bool SpinForTask() {
    for (int i = 0; i < SPIN_CHECKS; ++i) {
        if (s_pendingCount.load(std::memory_order_relaxed) > 0)
            return true;
        CpuRelax();
    }
    return s_pendingCount.load() > 0;
}

uint32_t WorkerProc(ThreadRecord* thread) {
    const uint32_t worker = uint32_t(uintptr_t(thread->argument)) + 1;
    SysSmoothClock clock;
    SysSmoothClockInit(&clock);
    // A worker serves tasks unless it runs the idle procedures.
    SysTlsSetValue(s_tlsFailWaitCall, reinterpret_cast<void*>(1));
    SysEvent* const events[2] = {s_destroyEvent.load(), s_signalEvent.load()};

    bool owner = false;
    bool served = false;   // since the last sleep
    LookingForTasks looking;
    for (;;) {
        uint32_t wait = IO_WAIT_FOREVER;
        if (!owner) {
            if (SysInterlockedIncrement(&s_idleOwner) == 0)
                owner = true;
            else
                SysInterlockedDecrement(&s_idleOwner);
        }
        bool serve = true;
        if (owner) {
            // Without idle procedures there is nothing to run (nor a time
            // to read for them).
            wait = s_idleProcCount.load(std::memory_order_relaxed)
                       ? ExeRunIdleProcs(SysSmoothClockRead(&clock), worker)
                       : IO_WAIT_FOREVER;
            if (wait == 0) {
                // A busy scheduler stays on this worker; the other one
                // serves the tasks meanwhile, woken for those that wait.
                serve = false;
                looking.Stop();
                if (s_pendingCount.load() > 0 && s_lookingCount.load() == 0)
                    SysSetEvent(events[1]);
            } else {
                owner = false;
                SysInterlockedDecrement(&s_idleOwner);
            }
        }
        if (serve) {
            looking.Start();
            if (ServeOneTask()) {
                served = true;
                wait = 0;
            }
        }
        if (wait && looking.IsLooking()) {
            if (served && SpinForTask())
                continue;
            looking.Stop();
            // A task queued before the stop found this worker looking and
            // woke no one: it is this worker's.
            if (s_pendingCount.load() > 0)
                continue;
        }
        if (!wait) {
            // Busy: only look whether the workers are to end (the flag is
            // set just before the destroy event).
            if (s_destroying.load())
                break;
            continue;
        }
        if (SysWaitForEvents(2, events, wait) == SYS_WAIT_OBJECT_0)
            break;
        served = false;
    }
    // Hand the idle procedures back, so that workers started again after
    // IoDestroy can take them.
    if (owner)
        SysInterlockedDecrement(&s_idleOwner);
    return 0;
}

// ---------------------------------------------------------------------------
// The table's own operations

void SignalShutdown() {
    if (SysEvent* event = s_shutdownEvent.load())
        SysSetEvent(event);
}

void Run() {
    SysEvent* shutdown = s_shutdownEvent.load();
    if (!shutdown)
        return;
    SysSetEvent(s_signalEvent.load());
    SysWaitForEvent(shutdown, SYS_INFINITE);
}

SysEvent* ResetOrCreate(std::atomic<SysEvent*>* slot) {
    SysEvent* event = slot->load();
    if (event) {
        SysResetEvent(event);
        return event;
    }
    event = SysCreateEvent(true, false);
    slot->store(event);
    return event;
}

void Initialize() {
    s_destroying.store(false);
    VERIFY_MSG(ResetOrCreate(&s_destroyEvent), "s_destroyEvent");
    if (!s_signalEvent.load())
        s_signalEvent.store(SysCreateEvent(false, false));
    ASSERT_MSG(s_signalEvent.load(), "s_signalEvent");
    VERIFY_MSG(ResetOrCreate(&s_shutdownEvent), "s_shutdownEvent");
    for (uint32_t index = 0; index < WORKERS; ++index)
        if (!s_workers[index].load())
            s_workers[index].store(ThreadCreate(WorkerProc, reinterpret_cast<void*>(uintptr_t(index)), u"W9xWorker"));
}

void CloseEvent(std::atomic<SysEvent*>* slot) {
    if (SysEvent* event = slot->exchange(nullptr))
        SysCloseEvent(event);
}

void Destroy(uint32_t ms) {
    Lock* lock = TaskLock();
    LockEnter(lock);
    while (Tasks().pending.Head() || Tasks().running.Head()) {
        LockLeave(lock);
        IoSleep(10);
        LockEnter(lock);
    }
    LockLeave(lock);

    s_destroying.store(true);
    if (SysEvent* event = s_destroyEvent.load())
        SysSetEvent(event);
    for (uint32_t index = WORKERS; index-- > 0;) {
        if (SysThread* worker = s_workers[index].exchange(nullptr)) {
            SysWaitForThread(worker, ms);
            SysCloseThread(worker);
        }
    }
    ExeSocketDestroy();
    CloseEvent(&s_destroyEvent);
    CloseEvent(&s_shutdownEvent);
    CloseEvent(&s_signalEvent);
}

void Sleep(uint32_t ms) { SysSleep(ms); }

void NotImplemented() { ErrorAssert("Not implemented", __FILE__, __LINE__); }

void* BufferAlloc(size_t bytes) { return MEM_ALLOC(bytes); }

void BufferFree(void* buffer) { MemFree(buffer); }

uint32_t ReturnsOne() { return 1; }

uint32_t ReturnsZero() { return 0; }

void NoOperation() {}

void SocketSetNotifyProc() { ErrorAssert("SocketSetNotifyProc", __FILE__, __LINE__); }

// The calling thread's event for its waits: made on its first wait, closed
// when the thread ends. A wait that timed out leaves it unsignalled.
class WaitEvent {
public:
    ~WaitEvent() {
        if (m_event)
            SysCloseEvent(m_event);
    }
    SysEvent* Get() {
        if (!m_event) {
            m_event = SysCreateEvent(false, false);
            ASSERT(m_event);
        }
        return m_event;
    }

private:
    SysEvent* m_event = nullptr;
};

thread_local WaitEvent t_waitEvent;

// Under the task lock: the first pending task of the object, which a thread
// may run as a worker taking the head would, without breaking the object's
// order.
Task* FirstOfObject(const TaskQueue& tasks, const CIoObject* object) {
    for (Task* task = tasks.pending.Head(); task; task = tasks.pending.Next(task))
        if (task->object == object)
            return task;
    return nullptr;
}

uint32_t WaitTask(const void*, uint32_t taskId, uint32_t ms) LOCK_NO_ANALYSIS {
    Lock* lock = TaskLock();
    TaskQueue& tasks = Tasks();
    EnterTaskLock(lock);
    Task* task;
    for (;;) {
        task = FindTask(tasks.pending, taskId);
        if (!task || ms != IO_WAIT_FOREVER)
            break;
        // A thread that would only sleep until the workers have run the task
        // runs the tasks of its object up to it itself, from the first on,
        // as a worker taking them would: that saves the hand-over to a
        // worker and the one back, which cost more than a small read, and
        // a third thread serves the object meanwhile. It runs them as the
        // workers run tasks, unable to wait for other threads.
        Task* first = FirstOfObject(tasks, task->object);
        tasks.running.Link(first, LIST_LINK_BEFORE);
        s_pendingCount.fetch_sub(1);
        const bool flagged = s_tlsFailWaitCall != SYS_TLS_OUT_OF_INDEXES;
        void* flag = flagged ? SysTlsGetValue(s_tlsFailWaitCall) : nullptr;
        if (flagged)
            SysTlsSetValue(s_tlsFailWaitCall, reinterpret_cast<void*>(1));
        RunTask(first);
        if (flagged)
            SysTlsSetValue(s_tlsFailWaitCall, flag);
        EnterTaskLock(lock);
    }
    if (!task)
        task = FindTask(tasks.running, taskId);
    if (!task) {
        LockLeave(lock);
        return 1;
    }
    if (!ms) {
        LockLeave(lock);
        return 0;
    }
    Waiter waiter;
    waiter.event = t_waitEvent.Get();
    task->waiters.Link(&waiter, LIST_LINK_BEFORE);
    LockLeave(lock);

    if (SysWaitForEvent(waiter.event, ms) == SYS_WAIT_OBJECT_0)
        return 1;
    TaskLockHold hold;
    if (waiter.link.IsLinked()) {
        waiter.link.Unlink();
    } else {
        // The task was done just after the time ran out: its set of the
        // event is taken back, so that the next wait does not find it.
        SysWaitForEvent(waiter.event, 0);
    }
    return 0;
}

}  // namespace

void IoApiInit() {
    ASSERT_MSG(s_tlsFailWaitCall == SYS_TLS_OUT_OF_INDEXES, "s_tlsFailWaitCall == (DWORD) -1");
    s_tlsFailWaitCall = SysTlsAlloc();
    ASSERT_MSG(s_tlsFailWaitCall != SYS_TLS_OUT_OF_INDEXES, "s_tlsFailWaitCall != (DWORD) -1");
    ExeSocketInit(&s_api);

    ASSERT(!s_api.initialize);
    s_api.signalShutdown = SignalShutdown;
    s_api.run = Run;
    s_api.initialize = Initialize;
    s_api.destroy = Destroy;
    s_api.sleep = Sleep;
    s_api.notImplemented = NotImplemented;
    s_api.bufferAlloc = BufferAlloc;
    s_api.bufferFree = BufferFree;
    ExeFileFillApi(&s_api);
    s_api.returnsOne = ReturnsOne;
    s_api.waitTask = WaitTask;
    s_api.socketSetNotifyProc = SocketSetNotifyProc;
    s_api.noOperation25 = NoOperation;
    s_api.returnsZero = ReturnsZero;
    s_api.noOperation28 = NoOperation;
    s_api.noOperation29 = NoOperation;
}

const IoApi* ExeApi() { return &s_api; }

void IoEnsureInit() {
    LockHold hold(InitLock());
    if (!s_exitRegistered) {
        s_exitRegistered = true;
        std::atexit(IoShutdown);
    }
    s_api.initialize();
}

void IoSignalShutdown() { s_api.signalShutdown(); }

void IoRun() { s_api.run(); }

void IoDestroy(uint32_t ms) { s_api.destroy(ms); }

void IoSleep(uint32_t ms) { s_api.sleep(ms); }

void IoShutdown() {
    IoDestroy(SYS_INFINITE);
    ExeTimerShutdown(SYS_INFINITE);
    AddrLookupShutdown(SYS_INFINITE);
    WatchdogStop(SYS_INFINITE);
    ExeSocketCleanup();
    if (s_tlsFailWaitCall != SYS_TLS_OUT_OF_INDEXES) {
        SysTlsFree(s_tlsFailWaitCall);
        s_tlsFailWaitCall = SYS_TLS_OUT_OF_INDEXES;
    }
}

uint32_t IoWaitTask(const void* object, uint32_t taskId, uint32_t ms) {
    return s_api.waitTask(object, taskId, ms);
}

uint32_t IoQueueTask(CIoObject* object, void* request) {
    ASSERT(!s_destroying);
    TaskQueue& tasks = Tasks();
    uint32_t taskId;
    bool parallel;
    bool queuedBehind;
    int32_t waiting;
    {
        TaskLockHold hold;
        Task* task = new (tasks.pool.Alloc(sizeof(Task), __FILE__)) Task;
        taskId = ++tasks.lastId;
        if (!taskId)
            taskId = ++tasks.lastId;
        task->object = object;
        task->request = request;
        task->id = taskId;
        object->AddRef();
        // The task before this one that has not finished yet.
        Task* before = tasks.pending.Tail();
        queuedBehind = before != nullptr;
        if (!before)
            before = tasks.running.Tail();
        parallel = before && before->object != object;
        tasks.pending.Link(task, LIST_LINK_BEFORE);
        waiting = s_pendingCount.fetch_add(1) + 1;
    }
    // A task on an empty queue goes to a worker still looking for tasks. A
    // task that can run beside the one before it (of another object) wakes
    // a worker, and so does one that finds more tasks waiting than workers
    // looking: reads of one file run side by side.
    int32_t looking = s_lookingCount.load();
    bool wake = parallel || (!queuedBehind && looking == 0) || (waiting >= 2 && waiting > looking);
    if (wake)
        if (SysEvent* signal = s_signalEvent.load())
            SysSetEvent(signal);
    return taskId;
}

void ExeReleaseObject(CIoObject* object) {
    TaskLockHold hold;
    ReleaseObject(object);
}

void ExeSetLastTaskId(uint32_t taskId) {
    TaskLockHold hold;
    Tasks().lastId = taskId;
}

void ExeIdleProcAdd(ExeIdleProc proc) {
    IoEnsureInit();
    LockHold hold(IdleLock());
    IdleProcs().Add(proc);
    s_idleProcCount.store(IdleProcs().Count());
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    LockHold hold(IdleLock());
    TArray<ExeIdleProc>& procs = IdleProcs();
    for (uint32_t index = 0; index < procs.Count(); ++index) {
        if (procs[index] == proc) {
            procs[index] = procs.Top();
            procs.SetCount(procs.Count() - 1);
            s_idleProcCount.store(procs.Count());
            return;
        }
    }
}

uint32_t ExeIdleProcCount() {
    LockHold hold(IdleLock());
    return IdleProcs().Count();
}

uint32_t ExeRunIdleProcs(uint32_t timeMs, uint32_t worker) {
    PropContextSet(nullptr);
    // Run copies outside the lock, so that procedures may add and remove
    // idle procedures, themselves among them.
    ExeIdleProc local[16];
    ExeIdleProc* procs = local;
    uint32_t count;
    {
        LockHold hold(IdleLock());
        count = IdleProcs().Count();
        if (count > 16)
            procs = static_cast<ExeIdleProc*>(MEM_ALLOC(count * sizeof(ExeIdleProc)));
        MemCopy(procs, IdleProcs().Ptr(), count * sizeof(ExeIdleProc));
    }
    void* flag = SysTlsGetValue(s_tlsFailWaitCall);
    SysTlsSetValue(s_tlsFailWaitCall, nullptr);
    uint32_t result = IO_WAIT_FOREVER;
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t wish = procs[index](timeMs, worker);
        if (wish < result)
            result = wish;
    }
    // Back to what the thread was: serving tasks, on a worker.
    SysTlsSetValue(s_tlsFailWaitCall, flag);
    if (procs != local)
        MemFree(procs);
    PropContextSet(nullptr);
    return result;
}

void ExeAssertCanWait() {
    if (s_tlsFailWaitCall == SYS_TLS_OUT_OF_INDEXES)
        return;
    ASSERT_MSG(!SysTlsGetValue(s_tlsFailWaitCall), "AssertCanWait");
}

void ExeFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, sizeof(text), format, args);
    va_end(args);
    ErrorAssert(text, nullptr, 0);
}
