// Event contexts and the scheduler.
#include "engine/event/evt_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/mem/lock.h"
#include "base/os/ostime.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "sys/debug/debug.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// Within the last this many microseconds of a frame the scheduler spins
// instead of yielding.
constexpr int64_t SPIN_MICROSECONDS = 250;
constexpr uint32_t NO_WISH = 0xFFFFFFFF;

const EventPlatform s_workerPlatform = {ExeIdleProcAdd, ExeIdleProcRemove, IoSignalShutdown};
std::atomic<const EventPlatform*> s_platform{&s_workerPlatform};

const EventPlatform& Platform() { return *s_platform.load(); }

struct Scheduler {
    Scheduler() { LockInit(&lock); }

    Lock lock;
    TPriQueue<EventContext, CContextPriority> queue{&EventContext::priority};
    uint32_t contextCount = 0;
    bool exitRequested = false;
    EventGameEndProc gameEnd = nullptr;
};

// Never destroyed: workers may still run the scheduler while the process
// exits.
Scheduler& Sched() {
    static Scheduler* s_scheduler = new Scheduler;
    return *s_scheduler;
}

class SchedulerLock {
public:
    SchedulerLock() { LockEnter(&Sched().lock); }
    ~SchedulerLock() { LockLeave(&Sched().lock); }
    SchedulerLock(const SchedulerLock&) = delete;
    SchedulerLock& operator=(const SchedulerLock&) = delete;
};

// Written by EventSetFrameRate from any thread, read by the scheduler.
std::atomic<uint32_t> s_frameRate{0};
std::atomic<uint64_t> s_periodMicroseconds{0};

volatile uint32_t s_sequence = 0;

uint32_t NextSequence() { return SysInterlockedIncrement(&s_sequence); }

std::atomic<const EventCrashHooks*> s_crashHooks{nullptr};

// The context whose turn the calling thread runs, for the turn's guard.
thread_local EventContext* t_turnContext = nullptr;

// The microseconds of the frame period left after counter.
int64_t RemainingMicroseconds(const EventContext* context, uint64_t counter, uint64_t period) {
    return int64_t(period) - int64_t(OsPerfToMicroseconds(counter - context->frameStart));
}

// Under the scheduler lock.
void WakeAllLocked(uint32_t time) {
    LOCK_ASSERT_HELD(&Sched().lock);
    Scheduler& s = Sched();
    // Re-sorting moves the heap's elements: walk a copy.
    TArray<EventContext*> contexts;
    for (uint32_t index = 0; index < s.queue.Count(); ++index)
        contexts.Add(s.queue[index]);
    for (EventContext* context : contexts)
        s.queue.SetPriority(context, time, context->priority.Sequence());
}

bool ExitRequested() {
    SchedulerLock hold;
    return Sched().exitRequested;
}

// ---------------------------------------------------------------------------
// Processing one event

void Dispatch(EventContext* context, uint32_t mode, uint32_t id, uint32_t bytes, const void* payload, void* extra) {
    if (id < EVENTS)
        context->handlers.Dispatch(mode, id, bytes, payload, extra);
}

uint32_t ReadWord(const void* payload, uint32_t bytes, uint32_t offset) {
    uint32_t word = 0;
    if (ALWAYS(offset + sizeof(word) <= bytes))
        MemCopy(&word, static_cast<const uint8_t*>(payload) + offset, sizeof(word));
    return word;
}

void ResetFrame(EventContext* context) {
    context->frame.word[0] = 0;
    context->frame.word[1] = 0;
    context->frame.waitMs = EVENT_WAIT_MS;
}

// A record of the context's queue: the OS input state first, then what the
// id means to the context, then its handlers.
void ProcessRecord(EventContext* context, const EventRecord& record) {
    const uint32_t mode = record.source ? EVENT_MODE_SOURCE : 0;
    EventUpdateAsyncState(record.id, record.payload, record.bytes);
    void* extra = nullptr;
    switch (record.id) {
    case EVENT_TICK:
        context->contextTime = TimeAdvance(ReadWord(record.payload, record.bytes, 0));
        break;
    case EVENT_FRAME:
        context->timers.Fire(context->contextTime);
        ResetFrame(context);
        extra = &context->frame;
        break;
    case EVENT_START: {
        EventStartHead head{};
        if (ALWAYS(record.bytes >= sizeof(head)))
            MemCopy(&head, record.payload, sizeof(head));
        TimeSetRealTime(head.fileTimeLow, head.fileTimeHigh, head.ms);
        context->flags |= EVENT_CONTEXT_STARTED;
        context->contextTime = head.ms;
        break;
    }
    case EVENT_CLOSE:
        context->flags |= EVENT_CONTEXT_CLOSING;
        break;
    default:
        break;
    }
    Dispatch(context, mode, record.id, record.bytes, record.payload, extra);
}

void DrainQueue(EventContext* context) {
    CEventReader reader;
    reader.Begin(&context->queue);
    EventRecord record;
    while (reader.Next(&record))
        ProcessRecord(context, record);
    reader.End();
}

class TurnGuard {
public:
    explicit TurnGuard(EventContext* context) { t_turnContext = context; }
    ~TurnGuard() { t_turnContext = nullptr; }
    TurnGuard(const TurnGuard&) = delete;
    TurnGuard& operator=(const TurnGuard&) = delete;
};

// One turn of the context at process time now. Returns false when the
// context ended in it (it is freed then).
bool RunTurn(EventContext* context, uint32_t now) {
    const int32_t sinceLast = int32_t(now - context->lastRunTime);
    uint32_t elapsed = sinceLast <= 0 ? 0 : uint32_t(sinceLast);
    if (elapsed > EVENT_WAIT_MS)
        elapsed = EVENT_WAIT_MS;
    context->lastRunTime = now;
    PropContextSet(context->property);
    {
        TurnGuard guard(context);
        EventPumpOsInput(&context->queue);
        if (ExitRequested()) {
            context->flags |= EVENT_CONTEXT_CLOSING;
            Dispatch(context, EVENT_MODE_SOURCE, EVENT_CLOSE, 0, nullptr, nullptr);
        } else if (!(context->flags & EVENT_CONTEXT_STARTED)) {
            // The first record is the start event: it starts the clock.
            DrainQueue(context);
        } else {
            context->contextTime = TimeAdvance(elapsed);
            Dispatch(context, EVENT_MODE_SOURCE, EVENT_TICK, sizeof(elapsed), &elapsed, nullptr);
            DrainQueue(context);
            if (!(context->flags & EVENT_CONTEXT_CLOSING)) {
                context->timers.Fire(context->contextTime);
                ResetFrame(context);
                Dispatch(context, EVENT_MODE_SOURCE, EVENT_FRAME, sizeof(elapsed), &elapsed, &context->frame);
            }
        }
    }
    if (context->flags & EVENT_CONTEXT_CLOSING) {
        PropContextDestroy(context->property);
        return false;
    }
    return true;
}

// Back in the queue after a turn: due at the rest of the frame period (or
// at once when unpaced), behind the contexts already due then.
void RequeueLocked(EventContext* context, uint64_t period) {
    LOCK_ASSERT_HELD(&Sched().lock);
    uint32_t due = context->lastRunTime;
    if (period) {
        int64_t remaining = RemainingMicroseconds(context, OsPerfCounter(), period);
        if (remaining > 0)
            due = context->lastRunTime + uint32_t(remaining / 1000);
    }
    Sched().queue.SetPriority(context, due, NextSequence());
    Sched().queue.Add(context);
}

// ---------------------------------------------------------------------------
// The property slot

void* EventSlotCreate() {
    {
        SchedulerLock hold;
        if (Sched().contextCount++ == 0) {
            TimeUseContextClock();
            Platform().idleProcAdd(EventScheduleIdle);
        }
    }
    EventContext* context = new (MEM_ALLOC_ZERO(sizeof(EventContext))) EventContext;
    context->frameStart = OsPerfCounter();
    return context;
}

void EventSlotDestroy(void* value) {
    EventContext* context = static_cast<EventContext*>(value);
    EventGameEndProc gameEnd;
    {
        SchedulerLock hold;
        gameEnd = Sched().gameEnd;
        Sched().gameEnd = nullptr;
    }
    if (gameEnd)
        gameEnd();
    {
        SchedulerLock hold;
        if (!Sched().exitRequested) {
            Sched().exitRequested = true;
            WakeAllLocked(context->lastRunTime);
        }
    }
    context->~EventContext();
    MemFree(context);

    SchedulerLock hold;
    ASSERT_MSG(Sched().contextCount, "s_contextCount");
    if (--Sched().contextCount == 0) {
        Platform().idleProcRemove(EventScheduleIdle);
        TimeUseRealClock();
        Platform().signalShutdown();
    }
}

}  // namespace

// Registered by an explicit call, not from a static initialiser: then every
// program that linked this file, for whatever other function of the library,
// gave each property context it made (a test's fixture, a tool's world) an
// event slot, which hooks the scheduler into the I/O workers, moves the clock
// to context time and requests the exit when the context goes.
void EventRegisterSlot() {
    static const bool s_registered = [] {
        PropRegisterSlotCreate(PROP_SLOT_EVENT, EventSlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_EVENT, EventSlotDestroy);
        return true;
    }();
    (void)s_registered;
}

// ---------------------------------------------------------------------------
// Contexts

EventContext* EventCurrentContext() { return static_cast<EventContext*>(PropContextGetSlot(PROP_SLOT_EVENT)); }

void EventContextCreate(EventHandler startHandler, uint32_t bytes, const void* data) {
    ASSERT(!PropContextGet());
    ASSERT_MSG(startHandler, "createHandler");
    EventRegisterSlot();
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    ASSERT(property);
    PropContext* previous = PropContextGet();
    PropContextSet(property);
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    context->frame.waitMs = EVENT_WAIT_MS;
    context->flags = EVENT_CONTEXT_GAME;
    context->property = property;
    context->lastRunTime = context->creationTime = TimeGetRealMs();

    context->queue.SetSourceFlag();
    {
        SchedulerLock hold;
        Sched().queue.SetPriority(context, context->lastRunTime, NextSequence());
    }

    EventAddHandler(EVENT_START, startHandler, 0);
    const uint64_t fileTime = ExeTimeGetFileTime();
    const EventStartHead head{uint32_t(fileTime), uint32_t(fileTime >> 32), context->creationTime, bytes};
    context->queue.Post(EVENT_START, sizeof(head), &head, bytes, data);
    PropContextSet(previous);

    // The workers were started by the first context; the main thread's
    // IoRun lets them run.
    SchedulerLock hold;
    if (!Sched().exitRequested)
        Sched().queue.Add(context);
}

EventContext* EventContextGetActive() {
    ASSERT(PropContextGet());
    return EventCurrentContext();
}

void EventContextSetMapId(uint32_t mapId) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    context->mapId = mapId;
}

void EventContextClose() {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    context->queue.Post(EVENT_CLOSE, 0, nullptr);
}

void EventRequestExit() {
    SchedulerLock hold;
    Sched().exitRequested = true;
    if (Sched().contextCount)
        WakeAllLocked(TimeGetRealMs());
    else
        Platform().signalShutdown();
}

void EventSetFrameRate(uint32_t fps) {
    s_frameRate.store(fps, std::memory_order_relaxed);
    s_periodMicroseconds.store(fps ? 1000000ull / fps : 0, std::memory_order_relaxed);
}

void EventWakeAll(uint32_t time) {
    SchedulerLock hold;
    WakeAllLocked(time);
}

uint32_t EventContextIsPlayback() {
    ASSERT_MSG(EventCurrentContext(), "context");
    return 0;
}

void EventPlaybackSignal(EventContext* context, uint32_t) { ASSERT(context); }

void EventSetGameEndProc(EventGameEndProc proc) {
    SchedulerLock hold;
    Sched().gameEnd = proc;
}

// ---------------------------------------------------------------------------
// Posting, handlers and timers

uint32_t EventPost(EventContext* context, uint32_t source, uint32_t code, const void* data, uint32_t bytes) {
    ASSERT_MSG(context, "contextPtr");
    const EventMessageHead head{code, source, bytes};
    return context->queue.Post(EVENT_MESSAGE, sizeof(head), &head, bytes, data);
}

void EventAddHandler(uint32_t id, EventHandler handler, int32_t priority) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    context->handlers.Add(id, handler, priority);
}

void EventRemoveHandler(uint32_t id, EventHandler handler) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    context->handlers.Remove(id, handler);
}

void EventAddTimer(float seconds, EventHandler handler, uintptr_t argument) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    ASSERT(handler);
    // Truncated toward zero in 64 bits; the due time keeps the low 32.
    const float ms = seconds * 1000.0f;
    int64_t delay = 0;
    if (ms >= 9.2e18f)
        delay = INT64_MAX;
    else if (ms <= -9.2e18f)
        delay = INT64_MIN;
    else if (ms == ms)
        delay = int64_t(ms);
    context->timers.Add(context->contextTime, context->contextTime + uint32_t(uint64_t(delay)), handler, argument);
}

void EventRemoveTimer(EventHandler handler, uintptr_t argument) {
    EventContext* context = EventCurrentContext();
    ASSERT(context);
    context->timers.Remove(handler, argument);
}

// ---------------------------------------------------------------------------
// The scheduler

uint32_t EventScheduleIdle(uint32_t time, uint32_t worker) {
    ASSERT_MSG(worker, "threadId");
    const uint32_t turn = NextSequence();
    Scheduler& s = Sched();
    uint32_t result = NO_WISH;
    bool interactive = false;
    // Taken and left by hand: a turn runs without it.
    LockEnter(&s.lock);
    while (EventContext* context = s.queue.Root()) {
        if (context->owner && context->owner != worker) {
            result = 1;   // its own worker runs it
            break;
        }
        context->owner = worker;
        interactive = true;
        result = 0;

        const uint64_t period = s_periodMicroseconds.load(std::memory_order_relaxed);
        const uint32_t due = context->priority.DueTime();
        if (int32_t(turn - context->priority.Sequence()) <= 0 || int32_t(time - due) < 0) {
            // Already run in this call, or not due yet. Times near a wrap of
            // the clock compare by the sign of their difference.
            result = period && int32_t(due - time) > 0 ? due - time : 0;
            break;
        }
        if (period) {
            uint64_t counter = OsPerfCounter();
            int64_t remaining = RemainingMicroseconds(context, counter, period);
            if (remaining > SPIN_MICROSECONDS) {
                result = 1;   // yield, and look again
                break;
            }
            while (remaining > 0) {
                counter = OsPerfCounter();
                remaining = RemainingMicroseconds(context, counter, period);
            }
            context->frameStart = counter;
        }

        s.queue.Remove(context->priority.Index());
        LockLeave(&s.lock);
        const bool alive = RunTurn(context, time);
        LockEnter(&s.lock);
        if (alive)
            RequeueLocked(context, s_periodMicroseconds.load(std::memory_order_relaxed));
    }
    LockLeave(&s.lock);
    PropContextSet(nullptr);

    // The game context's worker never hands back a wait: it keeps the idle
    // procedures, and rests here instead.
    if (interactive && result) {
        SysSleep(result == 1 ? 0 : 1);
        result = 0;
    }
    ASSERT_MSG(!interactive || !result, "!isInteractive || !sleep");
    return result;
}

// ---------------------------------------------------------------------------
// The turn's guard

void EventSetCrashHooks(const EventCrashHooks* hooks) { s_crashHooks.store(hooks); }

int EventTurnExceptionFilter(const SysExceptionRecord* record, SysContext* context) {
    EventContext* game = t_turnContext;
    if (!game || !record)
        return 0;
    if (record->code == SYS_EXCEPTION_BREAKPOINT) {
        // A breakpoint left in the code is stepped over, unless it ends a
        // function or stands in a run of them: those are padding, not
        // something placed to stop at.
        uint8_t bytes[2] = {0, 0};
        const size_t got = SysDebugSafeCopy(bytes, reinterpret_cast<const void*>(record->address), sizeof(bytes));
        const bool padding = got == sizeof(bytes) && bytes[0] == 0xCC && (bytes[1] == 0xC3 || bytes[1] == 0xCC);
        if (!padding && context) {
            context->rip = record->address + 1;
            return SYS_EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    const uint32_t seconds = (game->lastRunTime - game->creationTime) / 1000;
    char text[64];
    StrPrintf(text, sizeof(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", game->mapId,
              game->flags, seconds / 3600, seconds / 60 % 60, seconds % 60);
    const EventCrashHooks* hooks = s_crashHooks.load();
    if (hooks && hooks->reportAppend)
        hooks->reportAppend("Game Context", text);
    if (hooks && hooks->exceptionFilter)
        hooks->exceptionFilter(record, context);
    return 0;
}

// ---------------------------------------------------------------------------
// Test support

const EventPlatform* EventSetPlatform(const EventPlatform* platform) {
    return s_platform.exchange(platform ? platform : &s_workerPlatform);
}

void EventSchedulerReset() {
    SchedulerLock hold;
    ASSERT(!Sched().contextCount);
    Sched().exitRequested = false;
    Sched().gameEnd = nullptr;
    EventSetFrameRate(0);
}

bool EventRunTurnNow() {
    Scheduler& s = Sched();
    EventContext* context;
    {
        SchedulerLock hold;
        context = s.queue.Root();
        if (!context)
            return false;
        s.queue.Remove(context->priority.Index());
    }
    bool alive;
    try {
        alive = RunTurn(context, TimeGetRealMs());
    } catch (...) {
        // A test's assertion unwound the turn: keep the context, so that the
        // test can still end it.
        PropContextSet(nullptr);
        SchedulerLock hold;
        RequeueLocked(context, 0);
        throw;
    }
    PropContextSet(nullptr);
    if (alive) {
        SchedulerLock hold;
        RequeueLocked(context, 0);
    }
    return alive;
}

EventContext* EventNextContext() {
    SchedulerLock hold;
    return Sched().queue.Root();
}

uint32_t EventContextCount() {
    SchedulerLock hold;
    return Sched().contextCount;
}
