// The OS input queue: window messages of the game window (and of the
// program's own dialog windows) translated into OS input records.
//
// The game window's procedure does not act on input itself: it posts every
// message here (OsInputPostMessage). Once per pass the event system drains
// the queue (OsInputGetRecord), each message that means input becoming an
// OsInputRecord. Records not read within two frame ends (OsInputEndFrame)
// are dropped. The queue, the relative-mouse mode and the held buttons
// belong to the game window's thread: nothing here locks.
//
// The input-method layer plugs in through OsInputImeHooks; without one,
// messages of the input method yield nothing and the controls' calls do
// nothing.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

// A window message as the queue keeps it.
struct OsMessageRecord {
    SysHwnd window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;   // read as two signed 16-bit halves where it holds a position
    uintptr_t data;    // a block the input-method layer attached
};

// Input types.
enum OsInputType : uint32_t {
    OS_INPUT_CHAR = 0,              // code: UTF-16 unit; extra: OS_INPUT_REPEAT
    OS_INPUT_DEVICE_CHANGE = 1,     // code: 1 arrival, 0 removal
    OS_INPUT_APP_MESSAGE_8000 = 2,
    OS_INPUT_APP_MESSAGE_8001 = 3,
    OS_INPUT_IME_CANDIDATES_OPEN = 4,    // data: the candidate record
    OS_INPUT_IME_CANDIDATES_CHANGE = 5,  // data: the candidate record
    OS_INPUT_IME_CANDIDATES_CLOSE = 6,
    OS_INPUT_POSTED_CHAR = 7,       // program message 0x8003; as OS_INPUT_CHAR
    OS_INPUT_IME_STATUS = 8,        // x: source; code: status word; extra: language
    OS_INPUT_IME_READING = 9,       // data: the reading record
    OS_INPUT_IME_READING_CLOSE = 10,
    OS_INPUT_IME_SELECTION = 11,    // x: caret; code: start; extra: end
    OS_INPUT_IME_COMPOSITION = 12,  // data: the composition record
    OS_INPUT_KEY_DOWN = 13,         // code: key id; extra: OS_INPUT_REPEAT
    OS_INPUT_KEY_UP = 14,
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,      // x, y: client position; code: button 0..4; extra: 1 double click
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,       // x, y: client position, or the offset from the centre in relative mode
    OS_INPUT_BUTTON_UP = 19,        // x, y; code: button
    OS_INPUT_CAPTURE_LOST = 20,     // while buttons were held
    OS_INPUT_WHEEL = 21,            // x, y: client position; code: signed wheel delta
    OS_INPUT_WINDOW_MOVE = 22,      // x, y
    OS_INPUT_APP_ACTIVATE = 23,     // code: activation flag
    OS_INPUT_WINDOW_ACTIVATE = 24,  // code: 1 active
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_WINDOW_SIZE = 26,      // x: width; y: height
    OS_INPUT_TIMER = 27,
};

constexpr uint32_t OS_INPUT_REPEAT = 0x4000;

struct OsInputRecord {
    uint32_t type;     // OsInputType
    int32_t x;
    int32_t y;
    uint32_t code;
    uint32_t extra;
    uintptr_t data;    // the input-method layer's block for its types; freed by the reader
};

// Key ids, by the key's place on a US keyboard: 0..116. Letters and digits
// are their characters; these are the others that code names.
constexpr uint32_t KEYS = 117;
constexpr uint32_t OS_KEY_ALT = 0;
constexpr uint32_t OS_KEY_CONTROL = 1;
constexpr uint32_t OS_KEY_SHIFT = 2;
constexpr uint32_t OS_KEY_CAPS_LOCK = 5;
constexpr uint32_t OS_KEY_ESCAPE = 9;
constexpr uint32_t OS_KEY_NUM_LOCK = 11;
constexpr uint32_t OS_KEY_PRINT_SCREEN = 16;
constexpr uint32_t OS_KEY_BACKSPACE = 18;
constexpr uint32_t OS_KEY_DELETE = 19;
constexpr uint32_t OS_KEY_RETURN = 20;
constexpr uint32_t OS_KEY_SPACE = 21;
constexpr uint32_t OS_KEY_TAB = 22;
constexpr uint32_t OS_KEY_PAGE_DOWN = 26;
constexpr uint32_t OS_KEY_PAGE_UP = 27;
constexpr uint32_t OS_KEY_DOWN = 28;
constexpr uint32_t OS_KEY_LEFT = 29;
constexpr uint32_t OS_KEY_RIGHT = 30;
constexpr uint32_t OS_KEY_UP = 31;
constexpr uint32_t OS_KEY_F1 = 32;
constexpr uint32_t OS_KEY_F4 = 35;
constexpr uint32_t OS_KEY_KEYPAD_RETURN = 105;
constexpr uint32_t OS_KEY_RIGHT_ALT = 114;
constexpr uint32_t OS_KEY_RIGHT_CONTROL = 115;
constexpr uint32_t OS_KEY_UNKNOWN = 116;
// Virtual keys of the key-code table carry this bit for the extended key.
constexpr uint32_t OS_VK_EXTENDED = 0x80000000;

// Mouse buttons of the records and events.
constexpr uint32_t BUTTONS = 5;
constexpr uint32_t OS_BUTTON_LEFT = 0;
constexpr uint32_t OS_BUTTON_MIDDLE = 1;
constexpr uint32_t OS_BUTTON_RIGHT = 2;
constexpr uint32_t OS_BUTTON_X1 = 3;
constexpr uint32_t OS_BUTTON_X2 = 4;

// The program's messages that the queue knows.
constexpr uint32_t OS_MESSAGE_8000 = 0x8000;
constexpr uint32_t OS_MESSAGE_8001 = 0x8001;
constexpr uint32_t OS_MESSAGE_IME_READING = 0x8002;
constexpr uint32_t OS_MESSAGE_POSTED_CHAR = 0x8003;
constexpr uint32_t OS_MESSAGE_IME_FIRST = 0x8004;   // ..0x800A: the input-method layer's records
constexpr uint32_t OS_MESSAGE_IME_LAST = 0x800A;

// ---------------------------------------------------------------------------
// The queue

// Offers the message to the input-method layer's filter, which may attach
// a block, and queues it; a close request is remembered. Returns the
// filter's result: when it is non-zero the window procedure returns at once.
uint32_t OsInputPostMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a record as it is (the input-method layer's program messages).
void OsInputPostRecord(const OsMessageRecord* record);
// 1 with the next message that yields an input record; 0 when none is left.
uint32_t OsInputGetRecord(OsInputRecord* record);
// 1 when the message yields an input record.
uint32_t OsInputTranslate(const OsMessageRecord* message, OsInputRecord* record);
// Once per presented frame: drops the records older than two frame ends.
// A close request dropped unread destroys gameWindow.
void OsInputEndFrame(SysHwnd gameWindow);
// Takes and handles one message of the thread: 1 when there was one, 0 when
// none waited. *quit becomes 1 when it was the quit message.
uint32_t OsInputPumpMessage(uint32_t* quit);

// ---------------------------------------------------------------------------
// Keys and the cursor

// Down at this moment: only OS_KEY_ALT, _CONTROL, _SHIFT, _SPACE and _RIGHT.
uint32_t OsInputIsKeyDownAsync(uint32_t key);
// Down in the thread's key state: only OS_KEY_SHIFT.
uint32_t OsInputIsKeyDown(uint32_t key);
// Toggled on: only OS_KEY_CAPS_LOCK.
uint32_t OsInputIsKeyToggled(uint32_t key);
// The character the key makes in the user's layout; 0 for an unknown id.
char16_t OsInputKeyToChar(uint32_t key);

// Relative-mouse mode: the cursor hides at the centre of its clip rectangle
// and moves come as offsets from there. 1 when the mode is on (or was).
uint32_t OsInputHideCursor();
// Ends the mode: the cursor shows again where it was.
void OsInputShowCursor();
// Moves the cursor to the centre of its clip rectangle: 1 with the centre.
uint32_t OsInputCenterCursor(SysPoint* centre);

// ---------------------------------------------------------------------------
// The input-method layer

// Forwarded to the input-method layer for the edit controls.
void OsInputImePageDown();
void OsInputImePageUp();
void OsInputImeSetText(const char16_t* text, uint32_t characters);
uint32_t OsInputImeSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsInputImeSetCaret(uint32_t position, uint32_t position2, uint32_t otherEnd);

// The layer's side: installed by the layer when it starts; every member is
// required. The default is no input method: nothing filtered, nothing
// translated, the plain message calls for the pump.
struct OsInputImeHooks {
    uint32_t (*filterMessage)(OsMessageRecord* record);
    uint32_t (*translateMessage)(const OsMessageRecord* message, OsInputRecord* record);
    uint32_t (*translateProgramMessage)(const OsMessageRecord* message, OsInputRecord* record);
    // Looks at the next message without taking it.
    bool (*peekMessage)(SysMsg* msg);
    // Takes it: SysGetMessage's result; *eaten 1 when the layer consumed it.
    int (*getMessage)(SysMsg* msg, uint32_t* eaten);
    void (*focusLost)();
    void (*focusGained)(SysHwnd window);
    void (*pageDown)();
    void (*pageUp)();
    void (*setText)(const char16_t* text, uint32_t count);
    uint32_t (*setCaretRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void (*setSelection)(uint32_t caret, uint32_t start, uint32_t end);
};
// Null restores the default. Returns the previous hooks.
const OsInputImeHooks* OsInputSetImeHooks(const OsInputImeHooks* hooks);
