// What the files of the event system share among themselves (and with its
// test support); no other module includes this.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/rtl/container/priqueue.h"
#include "engine/event/event.h"
#include "engine/event/evtdispatch.h"
#include "engine/event/evtqueue.h"
#include "engine/event/evttimer.h"

#include <cstdint>

struct PropContext;

constexpr uint32_t EVENT_CONTEXT_GAME = 0x1;
constexpr uint32_t EVENT_CONTEXT_STARTED = 0x40;   // the start event was processed
constexpr uint32_t EVENT_CONTEXT_CLOSING = 0x80;   // the close event was processed

constexpr uint32_t EVENT_WAIT_MS = 600000;         // the frame record's wait, and the largest tick

// One per property context (slot PROP_SLOT_EVENT).
struct EventContext {
    uint32_t flags;
    PropContext* property;
    CEventHandlers handlers;
    CEventQueue queue;
    CEventTimers timers;
    CContextPriority priority;   // due time (process ms) and sequence, under the scheduler lock
    EventFrame frame;
    uint32_t lastRunTime;        // process ms
    uint32_t creationTime;
    uint32_t contextTime;        // the context's own clock
    uint64_t frameStart;         // performance counter just before the last turn
    uint32_t mapId;
    uint32_t owner;              // worker number, 0 before the first turn
};

// The context of the current property context, or null.
EventContext* EventCurrentContext();

// ---------------------------------------------------------------------------
// OS input (evtos.cpp)

// Pumps the thread's window messages, translates the OS input queue into
// events of queue, and queues EVENT_CLOSE when the quit message came.
void EventPumpOsInput(CEventQueue* queue);
// The read-back state, before each processed event is dispatched.
void EventUpdateAsyncState(uint32_t id, const void* payload, uint32_t bytes);
// Back to the first state (tests): translation and read-back state, and
// the OS input queue.
void EventOsResetState();

// ---------------------------------------------------------------------------
// What the scheduler asks of the platform. The test mode replaces it: no
// worker threads, and shutdown signals counted instead of sent.
struct EventPlatform {
    void (*idleProcAdd)(ExeIdleProc proc);
    void (*idleProcRemove)(ExeIdleProc proc);
    void (*signalShutdown)();
};
// Null restores the worker threads' table. Returns the previous one.
const EventPlatform* EventSetPlatform(const EventPlatform* platform);

// Tests only, with no context alive: the exit request, the frame rate and
// the game-end procedure back to their first state.
void EventSchedulerReset();
// Runs one turn of the first queued context now (process clock), on the
// calling thread, without pacing; false when none was queued or it ended.
bool EventRunTurnNow();
// The queued context that runs next, or null.
EventContext* EventNextContext();
uint32_t EventContextCount();
