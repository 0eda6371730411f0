// Event contexts, the scheduler, event queues, handlers and context timers.
//
// All game work runs as events delivered to handlers of an event context.
// A run has one context, the game context: the client creates it at
// start-up, the scheduler (an idle procedure of the worker threads) gives it
// one turn per frame, and the program ends when it ends. Each turn runs, in
// this order: the pump of the game window's messages and their translation
// into events (engine/event/evtos.h), the tick event, the queued events in
// posting order, the due context timers and the frame event. Events posted
// during a turn wait for the next turn.
//
// Any thread may post to a context (EventPost); handlers, timers and
// everything else here belong to the thread that runs the context's turns
// and are called from its handlers.
#pragma once

#include <cstdint>

struct EventContext;
struct SysExceptionRecord;
struct SysContext;

// ---------------------------------------------------------------------------
// Event ids and payloads

constexpr uint32_t EVENTS = 40;        // ids 0..39 can have handlers
constexpr uint32_t EVENT_TIMER = 39;   // reserved for timers
constexpr uint32_t EVENT_SOURCE_FLAG = 0x8000;
// The queue's record header counts payload bytes in 16 bits.
constexpr uint32_t EVENT_MAX_PAYLOAD = 0xFFFF;

// Payload sizes are fixed per id unless marked variable. Positions are
// floats normalised to the window's client size, x to the right and y
// upwards; the modifiers word holds EVENT_MODIFIER_* bits, the buttons word
// bit n for each held button n (0 left, 1 middle, 2 right, 3 and 4 extra).
enum EventId : uint32_t {
    EVENT_APP_ACTIVE = 0,            // 4: active (0 or 1)
    EVENT_TICK = 1,                  // 4: elapsed ms
    EVENT_FRAME = 2,                 // 4: elapsed ms; extra: the EventFrame
    EVENT_CHAR = 3,                  // EventCharPayload
    EVENT_START = 4,                 // variable: EventStartHead + start data
    EVENT_MOUSE_CAPTURE = 5,         // 4: 0 when a capture begins, 1 when it ends
    EVENT_CLOSE = 6,                 // none: the context ends after this turn
    EVENT_APP_MESSAGE_8000 = 8,      // none: the game window got program message 0x8000
    EVENT_APP_MESSAGE_8001 = 9,      // none: the game window got program message 0x8001
    EVENT_IME_CANDIDATES_OPEN = 15,  // variable: 32-byte head + data
    EVENT_IME_CANDIDATES_CLOSE = 16, // none
    EVENT_IME_CANDIDATES_CHANGE = 17,// variable: 32-byte head + data
    EVENT_POSTED_CHAR = 18,          // EventCharPayload: program message 0x8003
    EVENT_IME_STATUS = 19,           // 12: {source, status word, language}
    EVENT_IME_READING = 20,          // variable: 16-byte head + data
    EVENT_IME_READING_CLOSE = 21,    // none
    EVENT_IME_SELECTION = 22,        // 12: {caret, start, end}
    EVENT_IME_COMPOSITION = 23,      // variable: 36-byte head + data
    EVENT_KEY_DOWN = 25,             // EventKeyPayload
    EVENT_KEY_UP = 26,               // EventKeyPayload
    EVENT_FOCUS_LOST = 27,           // none
    EVENT_MOUSE_RELATIVE = 28,       // EventMousePayload {5, 0, dx, dy, buttons, modifiers}
    EVENT_MOUSE_DOWN = 29,           // EventMousePayload {button, double-click, x, y, buttons, modifiers}
    EVENT_MOUSE_LEAVE = 30,          // none
    EVENT_MOUSE_MOVE = 31,           // EventMousePayload {5, 0, x, y, buttons, modifiers}
    EVENT_MOUSE_UP = 32,             // EventMousePayload {button, 0, x, y, buttons, modifiers}
    EVENT_MOUSE_WHEEL = 33,          // EventMousePayload {wheel delta, 0, x, y, buttons, modifiers}
    EVENT_WINDOW_MOVE = 34,          // 8: {x, y} client position in pixels
    EVENT_MESSAGE = 35,              // variable: EventMessageHead + data (EventPost)
    EVENT_FOCUS_GAINED = 36,         // none
    EVENT_WINDOW_SIZE = 37,          // 8: {width, height} in pixels
};

constexpr uint32_t EVENT_MODIFIER_ALT = 0x1;
constexpr uint32_t EVENT_MODIFIER_CTRL = 0x2;
constexpr uint32_t EVENT_MODIFIER_SHIFT = 0x4;
constexpr uint32_t EVENT_REPEAT = 0x4000;       // repeat word of a key held already
constexpr uint32_t EVENT_MOUSE_MOTION = 5;      // button word of motion events

// Payloads lie in the queue at 4-byte alignment: every field is 32 bits or
// less.
struct EventStartHead {
    uint32_t fileTimeLow;    // the system time at creation
    uint32_t fileTimeHigh;
    uint32_t ms;             // the process clock at creation
    uint32_t bytes;          // start data that follows
};

struct EventCharPayload {
    uint16_t character;      // UTF-16 unit
    uint16_t padding;
    uint32_t repeat;         // 0 or EVENT_REPEAT
    uint32_t modifiers;
};

struct EventKeyPayload {
    uint32_t key;            // key id 0..116 (engine/event/osinput.h)
    uint32_t repeat;
    uint32_t modifiers;
};

struct EventMousePayload {
    uint32_t button;         // button, EVENT_MOUSE_MOTION, or the signed wheel delta
    uint32_t doubleClick;
    float x;
    float y;
    uint32_t buttons;
    uint32_t modifiers;
};

struct EventMessageHead {
    uint32_t code;
    uint32_t source;
    uint32_t bytes;          // data that follows
};

// Handed to the frame handlers (the extra argument of EVENT_FRAME): the two
// words are theirs to set; both are cleared and the wait set to 600000 ms
// before every frame event.
struct EventFrame {
    uint32_t word[2];
    uint32_t waitMs;
};

// What every handler gets besides the payload.
struct EventInfo {
    uint32_t mode;           // EVENT_MODE_SOURCE when the event came from the context's own source
    uint32_t id;
    uint32_t bytes;          // of the payload
    uint32_t* stop;          // set non-zero: later handlers do not see this event
    void* extra;             // the EventFrame for EVENT_FRAME, else null
};
constexpr uint32_t EVENT_MODE_SOURCE = 0x2;

using EventHandler = void (*)(const EventInfo* info, const void* payload);

// Timers call their handler with this payload and {mode 0, EVENT_TIMER}.
struct EventTimerPayload {
    uintptr_t argument;
    float seconds;           // since the timer was added, in context time
};

// ---------------------------------------------------------------------------
// Contexts and the scheduler

// Creates the game context on a thread that has no property context
// ("!PropContextGet()"), with startHandler ("createHandler") registered for
// EVENT_START at priority 0. The start event carries an EventStartHead and
// the bytes of data. The context is scheduled unless an exit was requested
// already; the workers start with it.
void EventContextCreate(EventHandler startHandler, uint32_t bytes, const void* data);
// From now on every property context made with module state carries event
// state (the slot; the I/O layer must be started). EventContextCreate calls
// it; a program that runs the modules that keep event state (timers, the
// preferences) in property contexts of its own calls it first. Nothing
// registers it merely by linking the library.
void EventRegisterSlot();
// The context of the thread's current property context ("PropContextGet()").
EventContext* EventContextGetActive();
void EventContextSetMapId(uint32_t mapId);
// From the context's own handlers: queues EVENT_CLOSE.
void EventContextClose();
// Every context receives EVENT_CLOSE at its next turn and ends; with no
// context the shutdown is signalled at once.
void EventRequestExit();
// Paces the contexts to fps frames per second; 0 runs them back to back.
void EventSetFrameRate(uint32_t fps);
// Every queued context becomes due at time (process ms).
void EventWakeAll(uint32_t time);
// No context replays recorded events: always 0 (asserts "context" off a
// context's thread).
uint32_t EventContextIsPlayback();
void EventPlaybackSignal(EventContext* context, uint32_t sequence);
// Runs once when the game context is freed.
using EventGameEndProc = void (*)();
void EventSetGameEndProc(EventGameEndProc proc);

// The idle procedure of the worker threads (time: the worker's smooth clock
// in ms; worker: 1 or 2). Runs the due context at most once and returns 0
// on the worker that owns the game context (which never leaves the idle
// procedures), 1 on the other worker while the game context lives, and
// 0xFFFFFFFF when no context exists.
uint32_t EventScheduleIdle(uint32_t time, uint32_t worker);

// ---------------------------------------------------------------------------
// Posting, handlers and timers

// Queues EVENT_MESSAGE {code, source, bytes} + data for the context's next
// turn. 1 when queued, 0 when the context is closing. The whole payload
// (12 + bytes) must fit EVENT_MAX_PAYLOAD.
uint32_t EventPost(EventContext* context, uint32_t source, uint32_t code, const void* data, uint32_t bytes);

// On the current context. Handlers of one id run by descending priority,
// equal priorities in registration order; they may add and remove handlers
// (themselves too) while an event is being dispatched.
void EventAddHandler(uint32_t id, EventHandler handler, int32_t priority);
// Removes the first registration of handler for id; nothing when none.
void EventRemoveHandler(uint32_t id, EventHandler handler);

// A one-shot timer on the current context: handler runs in the first turn
// whose context time reaches now + seconds (truncated to whole ms). Timers
// added while the timers of a turn fire wait for the next turn.
void EventAddTimer(float seconds, EventHandler handler, uintptr_t argument);
// Removes the first timer with both equal; nothing when none.
void EventRemoveTimer(EventHandler handler, uintptr_t argument);

// ---------------------------------------------------------------------------
// The guard around each turn
//
// A failure inside a turn runs this filter on the failing thread before the
// crash report's own (the crash report calls it first from its handler; it
// returns 0 at once on a thread that runs no turn). A breakpoint is stepped
// over and execution goes on (-1), unless the breakpoint is followed by a
// return or a second breakpoint; anything else appends the "Game Context"
// section to the crash report, runs the crash report's filter and returns 0
// (the failure goes on to the outer handlers).
int EventTurnExceptionFilter(const SysExceptionRecord* record, SysContext* context);

// The crash report's calls that the filter makes, installed by the crash
// report at start-up; null members are skipped.
struct EventCrashHooks {
    void (*reportAppend)(const char* section, const char* text);
    int (*exceptionFilter)(const SysExceptionRecord* record, SysContext* context);
};
void EventSetCrashHooks(const EventCrashHooks* hooks);
