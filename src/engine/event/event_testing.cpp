/*
 * Runs the event system without worker threads, so that a test drives each turn on its own thread.
 * While an EventManualMode lives, a replacement platform table only notes whether the scheduler is
 * registered and counts shutdown signals. Turns and posts go to the scheduler's own functions and
 * the context's real queue. The mode must be built before the context is created, since creation
 * registers the scheduler through the table then installed.
 */
#include "engine/event/event_testing.h"

#include "core/error/error.h"
#include "engine/event/evt_internal.h"
#include "engine/event/osinput.h"
#include "engine/event/osinput_internal.h"

#include <atomic>

namespace {

std::atomic<uint32_t> s_shutdownSignals{0};
std::atomic<bool> s_registered{false};

void ManualIdleAdd(ExeIdleProc proc) {
    ASSERT(proc == EventScheduleIdle);
    s_registered = true;
}

void ManualIdleRemove(ExeIdleProc proc) {
    ASSERT(proc == EventScheduleIdle);
    s_registered = false;
}

void ManualSignalShutdown() { ++s_shutdownSignals; }

const EventPlatform s_manual = {ManualIdleAdd, ManualIdleRemove, ManualSignalShutdown};

// Needs a context count of zero: EventSchedulerReset asserts it.
void ResetAll() {
    EventSchedulerReset();
    EventOsResetState();
    OsInputResetState();
}

intptr_t GameWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The quit message makes a later pump queue EVENT_CLOSE; the destroy message itself still goes
    // on to the input queue.
    if (message == SYS_WM_DESTROY)
        SysPostQuitMessage(0);
    if (OsInputPostMessage(window, message, wParam, lParam))
        return 0;
    // The reader of the OS input queue closes the window.
    if (message == SYS_WM_CLOSE)
        return 0;
    return SysDefWindowProc(window, message, wParam, lParam);
}

constexpr const char* GAME_WINDOW_CLASS = "ZvEventTestGameWindow";

}  // namespace

EventManualMode::EventManualMode() {
    ASSERT(EventContextCount() == 0);
    s_shutdownSignals = 0;
    s_registered = false;
    EventSetPlatform(&s_manual);
    ResetAll();
}

EventManualMode::~EventManualMode() {
    if (EventContextCount()) {
        EventRequestExit();
        // With the exit requested, a queued context ends in its next turn, which returns false and
        // stops the loop.
        while (EventTestRunTurn()) {
        }
    }
    if (EventContextCount() == 0)
        ResetAll();
    // Comes last, because the context's end calls idleProcRemove and signalShutdown through the
    // installed table.
    EventSetPlatform(nullptr);
}

uint32_t EventManualMode::ShutdownSignals() const { return s_shutdownSignals.load(); }

bool EventManualMode::SchedulerRegistered() const { return s_registered.load(); }

bool EventTestRunTurn() { return EventRunTurnNow(); }

EventContext* EventTestGameContext() {
    // During its turn the context is out of the scheduler's queue.
    if (EventContext* current = EventCurrentContext())
        return current;
    return EventNextContext();
}

uint32_t EventTestPost(uint32_t id, uint32_t bytes, const void* data) {
    EventContext* context = EventTestGameContext();
    ASSERT_MSG(context, "context");
    // Posts under the bare id, not wrapped in EVENT_MESSAGE as EventPost does; the payload size is
    // not checked against the id.
    return context->queue.Post(id, bytes, data);
}

SysHwnd EventTestCreateGameWindow(int32_t width, int32_t height) {
    static bool s_registeredClass = false;
    if (!s_registeredClass) {
        SysWndClass windowClass{0, GameWindowProc, 0, SysLoadCursor(SYS_IDC_ARROW), nullptr, GAME_WINDOW_CLASS};
        SysRegisterClass(&windowClass);
        s_registeredClass = true;
    }
    // A popup without a border has a client area equal to width by height, the size that mouse
    // positions are normalised to.
    SysHwnd window = SysCreateWindowEx(0, GAME_WINDOW_CLASS, u"Game", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, width,
                                       height, nullptr, 0, nullptr);
    ASSERT(window);
    SysSetForegroundWindow(window);
    SysSetFocus(window);
    return window;
}
