// The event system's test mode, for this module's tests and for those of
// the modules above it (the frame system's among them). Linked as
// engine_event_testing; never in the product.
//
// In manual mode no worker thread exists: the test itself runs each turn of
// the game context on its own thread (EventTestRunTurn) and moves the clock
// (a SysFakeClock, or the real one). A turn is what the scheduler gives the
// context: the pump of the thread's window messages and their translation
// into events, the tick, the queued events in posting order, the due
// timers and the frame event. Pacing is left out; EventScheduleIdle can
// still be called by hand to test it.
#pragma once

#include "engine/event/event.h"
#include "sys/user/user.h"

#include <cstdint>

class EventManualMode {
public:
    // No context may exist. The scheduler starts from its first state (no
    // exit requested, frame rate 0) and so do the OS input queue and the
    // input state.
    EventManualMode();
    // Ends a context still alive (an exit request and its last turn), then
    // hands the scheduler back to the worker threads.
    ~EventManualMode();
    EventManualMode(const EventManualMode&) = delete;
    EventManualMode& operator=(const EventManualMode&) = delete;

    // How often the event system signalled the program's shutdown.
    uint32_t ShutdownSignals() const;
    // Whether the scheduler is an idle procedure of the workers now.
    bool SchedulerRegistered() const;
};

// One turn of the game context, now, on the calling thread. False when no
// context was scheduled or the context ended in this turn. A test's failed
// assertion inside the turn leaves the context scheduled.
bool EventTestRunTurn();
// The game context (the current one inside its turn), or null.
EventContext* EventTestGameContext();

// Queues event id with its payload on the game context, as the input
// translation would, for its next turn. 1 when queued.
uint32_t EventTestPost(uint32_t id, uint32_t bytes, const void* data);
// A headless game window on the calling thread, at the screen's top left,
// active and with the keyboard focus. Its procedure hands every message to
// the OS input queue, as the graphics back end's window does, and posts the
// quit message when the window is destroyed. Its creation queues its size
// and place: the next turn reports them.
SysHwnd EventTestCreateGameWindow(int32_t width, int32_t height);
