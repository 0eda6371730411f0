// The OS input queue, the translation of window messages into input
// records, the relative-mouse mode and the key-state queries.
#include "engine/event/osinput.h"

#include "core/error/error.h"
#include "base/os/osservice.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "engine/event/oskeys.h"
#include "engine/event/osinput_internal.h"

#include <atomic>

namespace {

constexpr uint32_t NO_POSITION = 0xFFFFFFFF;

// Records of OsMessageRecord bytes. Positions are byte offsets.
struct InputQueue {
    // Records that were read stay at the front until the queue runs empty or a frame end cuts them
    // off.
    TArray<uint8_t> bytes;
    uint32_t recordSize = 0;            // fixed by the first write
    uint32_t readPos = 0;
    // Kept as the end of the record, so a cut that reaches this offset has taken the whole close
    // request.
    uint32_t closePos = NO_POSITION;    // end of a pending close request
    uint32_t saved[2] = {0, 0};         // ends at the last two frame ends
    // Index of the saved entry to use next; it flips at each frame end, so the entry found there
    // is two frame ends old.
    uint32_t selector = 0;
};

struct InputState {
    InputQueue queue;
    bool relative = false;              // relative-mouse mode
    SysPoint savedCursor{0, 0};
    SysPoint centre{0, 0};
    // Bit n stands for button id n: left (0) and right (2) held together give 5.
    uint32_t buttons = 0;               // held, for the capture
    // Set while a leave notification is on order. The system delivers one per request, so the flag
    // is cleared when it arrives.
    bool trackingLeave = false;
    SysHkl usLayout = 0;
};

// The game window's thread owns all of it.
InputState& S() {
    // Made on first use and never deleted, so the state stays valid while other static objects are
    // being destroyed.
    static InputState* s_state = new InputState;
    return *s_state;
}

// ---------------------------------------------------------------------------
// The default input-method side: none.

uint32_t NoFilter(OsMessageRecord*) { return 0; }
uint32_t NoTranslation(const OsMessageRecord*, OsInputRecord*) { return 0; }
bool PlainPeek(SysMsg* msg) { return SysPeekMessage(msg, nullptr, 0, 0, SYS_PM_NOREMOVE); }
// The pump reads *eaten after this call, so it is written even though nothing here consumes
// messages.
int PlainGet(SysMsg* msg, uint32_t* eaten) {
    *eaten = 0;
    return SysGetMessage(msg, nullptr, 0, 0);
}
void NoFocusLost() {}
void NoFocusGained(SysHwnd) {}
void NoPaging() {}
void NoText(const char16_t*, uint32_t) {}
uint32_t NoCaretRect(int32_t, int32_t, int32_t, int32_t) { return 0; }
void NoSelection(uint32_t, uint32_t, uint32_t) {}

// The entries are matched by position, so their order must follow the members of OsInputImeHooks.
const OsInputImeHooks s_noIme = {
    NoFilter, NoTranslation, NoTranslation, PlainPeek, PlainGet, NoFocusLost, NoFocusGained,
    NoPaging, NoPaging,       NoText,        NoCaretRect, NoSelection,
};
std::atomic<const OsInputImeHooks*> s_ime{&s_noIme};

// The pointer is never null, because OsInputSetImeHooks stores the default table in place of null.
const OsInputImeHooks& Ime() { return *s_ime.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// The queue

void QueueWrite(const void* record, uint32_t size) {
    InputQueue& q = S().queue;
    ASSERT(size);
    // QueueRead steps by one fixed size, so a record of another size would put every later read
    // off its boundary.
    ASSERT_MSG(!q.recordSize || (size == q.recordSize), "!m_size || (size == m_size)");
    q.recordSize = size;
    q.bytes.Append(static_cast<const uint8_t*>(record), size);
}

// All the offsets count into the same array and must be reset together with it. The record size
// and the selector stay.
void QueueEmpty(InputQueue* q) {
    q->bytes.SetCount(0);
    q->readPos = 0;
    q->closePos = NO_POSITION;
    q->saved[0] = q->saved[1] = 0;
}

bool QueueRead(OsMessageRecord* record) {
    InputQueue& q = S().queue;
    // A record size of 0 means nothing was written since the start or the last reset.
    if (!q.recordSize || q.readPos + q.recordSize > q.bytes.Count())
        return false;
    MemCopy(record, q.bytes.Ptr() + q.readPos, sizeof(*record));
    q.readPos += q.recordSize;
    // Reading the last record returns the offsets to 0 and also forgets a pending close, which the
    // reader has now received.
    if (q.readPos == q.bytes.Count())
        QueueEmpty(&q);
    return true;
}

// Moves an offset back by the bytes cut from the front and stops at 0: 96 less 32 gives 64, but 32
// less 96 gives 0 where plain unsigned subtraction would wrap.
uint32_t Shrink(uint32_t position, uint32_t by) { return position > by ? position - by : 0; }

SysHkl UsLayout() {
    InputState& s = S();
    if (!s.usLayout)
        s.usLayout = SysLoadKeyboardLayout("00000409", 0);
    return s.usLayout;
}

// The 16-bit cast keeps the sign, which positions left of or above the origin need: 0xFFF6 becomes
// -10.
int32_t LowHalf(uint32_t value) { return int16_t(value & 0xFFFF); }
int32_t HighHalf(uint32_t value) { return int16_t(value >> 16); }

// Bit 30 of lParam, set when the key was already down, lands on bit 14, which is OS_INPUT_REPEAT.
uint32_t RepeatOf(uint32_t lParam) { return (lParam >> 16) & OS_INPUT_REPEAT; }

// Goes from the scan code through the US layout instead of using the virtual key in wParam, so an
// id names a place on the keyboard whatever layout the user has.
uint32_t KeyOf(const OsMessageRecord* message) {
    if (message->wParam == SYS_VK_SNAPSHOT)
        return OS_KEY_PRINT_SCREEN;   // no scan code leads back to it
    const uint32_t scan = (message->lParam >> SYS_KF_SCAN_SHIFT) & 0xFF;
    uint32_t vKey = SysMapVirtualKeyEx(scan, SYS_MAPVK_VSC_TO_VK, UsLayout());
    ASSERT_MSG(!(vKey & OS_VK_EXTENDED), "!(vKey & VK_EXTENDED)");
    // The scan code alone doesn't tell twin keys apart, such as Return and the keypad's Enter; the
    // extended flag does.
    if (message->lParam & SYS_KF_EXTENDED)
        vKey |= OS_VK_EXTENDED;
    return OsKeyFromVirtualKey(vKey);
}

void SetPosition(OsInputRecord* record, uint32_t lParam) {
    record->x = LowHalf(lParam);
    record->y = HighHalf(lParam);
}

}  // namespace

// ---------------------------------------------------------------------------
// The queue

uint32_t OsInputPostMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    OsMessageRecord record{window, message, uint32_t(wParam), uint32_t(lParam), 0};
    // The filter runs before the write so that a block it attaches is part of the queued copy. The
    // message is queued whatever the filter returns.
    const uint32_t result = Ime().filterMessage(&record);
    QueueWrite(&record, sizeof(record));
    // Taken after the write, so it is the end of the close record.
    if (message == SYS_WM_CLOSE)
        S().queue.closePos = S().queue.bytes.Count();
    return result;
}

void OsInputPostRecord(const OsMessageRecord* record) {
    ASSERT(record);
    QueueWrite(record, sizeof(*record));
}

uint32_t OsInputGetRecord(OsInputRecord* record) {
    ASSERT_MSG(record, "osMsg");
    OsMessageRecord message;
    // Messages that mean no input are consumed on the way, so 0 is returned only once the queue
    // has no record left.
    while (QueueRead(&message))
        if (OsInputTranslate(&message, record))
            return 1;
    return 0;
}

void OsInputEndFrame(SysHwnd gameWindow) {
    // Example with 32-byte records and no reader: 64 bytes are queued at the first frame end and
    // 96 at the second. The third finds 64 saved, cuts those two records, keeps 32 bytes and
    // brings both saved ends to 32.
    InputQueue& q = S().queue;
    q.selector ^= 1;
    // What was queued two frame ends ago has had its chance to be read.
    uint32_t cut = q.readPos > q.saved[q.selector] ? q.readPos : q.saved[q.selector];
    // Stored before the cut, as an offset into the old array, and therefore shrunk with the others
    // below.
    q.saved[q.selector] = q.bytes.Count();
    if (cut > q.bytes.Count())
        cut = q.bytes.Count();
    if (!cut)
        return;
    const uint32_t left = q.bytes.Count() - cut;
    // Source and target overlap when more is kept than cut, which a plain copy doesn't allow.
    MemMove(q.bytes.Ptr(), q.bytes.Ptr() + cut, left);
    q.bytes.SetCount(left);
    q.readPos = Shrink(q.readPos, cut);
    q.saved[0] = Shrink(q.saved[0], cut);
    q.saved[1] = Shrink(q.saved[1], cut);
    if (q.closePos == NO_POSITION)
        return;
    // The close request is still queued, so its offset only moves along with the bytes.
    if (q.closePos > cut) {
        q.closePos -= cut;
        return;
    }
    // The user asked to close, and no reader got to it: close anyway.
    q.closePos = NO_POSITION;
    SysDestroyWindow(gameWindow);
}

uint32_t OsInputTranslate(const OsMessageRecord* message, OsInputRecord* record) {
    InputState& s = S();
    *record = OsInputRecord{};
    const uint32_t wParam = message->wParam;
    const uint32_t lParam = message->lParam;
    switch (message->message) {
    case SYS_WM_KEYDOWN:
    case SYS_WM_SYSKEYDOWN:
    case SYS_WM_KEYUP:
    case SYS_WM_SYSKEYUP: {
        const uint32_t key = KeyOf(message);
        // Alt+Return and Alt+F4 stay the system's.
        if (message->message == SYS_WM_SYSKEYDOWN && (key == OS_KEY_RETURN || key == OS_KEY_F4))
            return 0;
        // This virtual key marks a press the input method has already taken, so it must not also
        // act as a game key.
        if (wParam == SYS_VK_PROCESSKEY)
            return 0;
        const bool down = message->message == SYS_WM_KEYDOWN || message->message == SYS_WM_SYSKEYDOWN;
        record->type = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
        record->code = key;
        record->extra = RepeatOf(lParam);
        return 1;
    }
    case SYS_WM_CHAR:
    case OS_MESSAGE_POSTED_CHAR:
        // Control codes such as Backspace (8) and Return (13) and the delete code 127 aren't text;
        // those keys arrive as key records.
        if (wParam < 32 || wParam == 127)
            return 0;
        record->type = message->message == SYS_WM_CHAR ? OS_INPUT_CHAR : OS_INPUT_POSTED_CHAR;
        record->code = wParam;
        record->extra = RepeatOf(lParam);
        return 1;
    case SYS_WM_MOUSEMOVE:
        if (!s.trackingLeave) {
            SysMouseTrack track{SYS_TME_LEAVE, message->window};
            SysTrackMouseEvent(&track);
            s.trackingLeave = true;
        }
        if (s.relative) {
            // The centre is in screen coordinates and the message in client ones, so the position
            // is converted first. With the centre at 400, 300, a cursor at 410, 295 on the screen
            // gives the offset 10, -5.
            SysPoint point{LowHalf(lParam), HighHalf(lParam)};
            if (!SysClientToScreen(message->window, &point))
                return 0;
            record->x = point.x - s.centre.x;
            record->y = point.y - s.centre.y;
            // Putting the cursor back lets the next offset start from the centre again and keeps
            // the cursor from getting stuck at an edge.
            SysSetCursorPos(s.centre.x, s.centre.y);
        } else {
            SetPosition(record, lParam);
        }
        record->type = OS_INPUT_MOUSE_MOVE;
        return 1;
    case SYS_WM_LBUTTONDOWN:
    case SYS_WM_LBUTTONDBLCLK:
    case SYS_WM_RBUTTONDOWN:
    case SYS_WM_RBUTTONDBLCLK:
    case SYS_WM_MBUTTONDOWN:
    case SYS_WM_MBUTTONDBLCLK:
    case SYS_WM_XBUTTONDOWN:
    case SYS_WM_XBUTTONDBLCLK:
    case SYS_WM_LBUTTONUP:
    case SYS_WM_RBUTTONUP:
    case SYS_WM_MBUTTONUP:
    case SYS_WM_XBUTTONUP: {
        uint32_t button;
        bool down = true;
        bool doubleClick = false;
        switch (message->message) {
        // The system sends a double click in place of the second press, so it falls through and
        // counts as a press of the same button.
        case SYS_WM_LBUTTONDBLCLK:
            doubleClick = true;
            [[fallthrough]];
        case SYS_WM_LBUTTONDOWN:
            button = OS_BUTTON_LEFT;
            break;
        case SYS_WM_RBUTTONDBLCLK:
            doubleClick = true;
            [[fallthrough]];
        case SYS_WM_RBUTTONDOWN:
            button = OS_BUTTON_RIGHT;
            break;
        case SYS_WM_MBUTTONDBLCLK:
            doubleClick = true;
            [[fallthrough]];
        case SYS_WM_MBUTTONDOWN:
            button = OS_BUTTON_MIDDLE;
            break;
        case SYS_WM_XBUTTONDBLCLK:
            doubleClick = true;
            [[fallthrough]];
        case SYS_WM_XBUTTONDOWN:
            // The high half of wParam names the extra button; any value other than the first one
            // counts as X2.
            button = (wParam >> 16) == SYS_XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
            break;
        case SYS_WM_LBUTTONUP:
            button = OS_BUTTON_LEFT;
            down = false;
            break;
        case SYS_WM_RBUTTONUP:
            button = OS_BUTTON_RIGHT;
            down = false;
            break;
        case SYS_WM_MBUTTONUP:
            button = OS_BUTTON_MIDDLE;
            down = false;
            break;
        default:
            button = (wParam >> 16) == SYS_XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
            down = false;
            break;
        }
        SetPosition(record, lParam);
        record->code = button;
        if (down) {
            // The window follows the mouse outside while any button is held.
            if (!s.buttons)
                SysSetCapture(message->window);
            s.buttons |= 1u << button;
            record->type = OS_INPUT_BUTTON_DOWN;
            record->extra = doubleClick ? 1 : 0;
        } else {
            // The bit is cleared before the test, so the capture ends with the last button: from
            // 5, releasing left leaves 4 and releasing right leaves 0.
            s.buttons &= ~(1u << button);
            if (!s.buttons)
                SysReleaseCapture();
            record->type = OS_INPUT_BUTTON_UP;
        }
        return 1;
    }
    case SYS_WM_MOUSEWHEEL: {
        // Unlike the button messages, the wheel message carries a screen position.
        SysPoint point{LowHalf(lParam), HighHalf(lParam)};
        if (!SysScreenToClient(message->window, &point))
            return 0;
        record->type = OS_INPUT_WHEEL;
        record->x = point.x;
        record->y = point.y;
        // The signed delta is stored in an unsigned field: -120 becomes 0xFFFFFF88, and casting to
        // int32_t gives -120 back.
        record->code = uint32_t(HighHalf(wParam));
        return 1;
    }
    case SYS_WM_CAPTURECHANGED:
        // Releasing the capture after the last button also brings this message. The mask is 0 by
        // then, so only a capture lost with buttons still held is reported.
        if (!s.buttons)
            return 0;
        s.buttons = 0;
        record->type = OS_INPUT_CAPTURE_LOST;
        return 1;
    case SYS_WM_DEVICECHANGE:
        if (wParam != SYS_DBT_DEVICEARRIVAL && wParam != SYS_DBT_DEVICEREMOVECOMPLETE)
            return 0;
        record->type = OS_INPUT_DEVICE_CHANGE;
        record->code = wParam == SYS_DBT_DEVICEARRIVAL ? 1 : 0;
        return 1;
    case SYS_WM_MOUSELEAVE:
        s.trackingLeave = false;
        record->type = OS_INPUT_MOUSE_LEAVE;
        return 1;
    case SYS_WM_TIMER:
        record->type = OS_INPUT_TIMER;
        return 1;
    case SYS_WM_MOVE:
        record->type = OS_INPUT_WINDOW_MOVE;
        SetPosition(record, lParam);
        return 1;
    case SYS_WM_SIZE:
        record->type = OS_INPUT_WINDOW_SIZE;
        // Sizes are unsigned halves, so SetPosition won't do: it would turn a width of 40000 into
        // -25536.
        record->x = int32_t(lParam & 0xFFFF);
        record->y = int32_t(lParam >> 16);
        return 1;
    case SYS_WM_ACTIVATE:
        record->type = OS_INPUT_WINDOW_ACTIVATE;
        // The high half of wParam holds the minimised state and has to be masked off before the
        // comparison.
        record->code = (wParam & 0xFFFF) != SYS_WA_INACTIVE ? 1 : 0;
        return 1;
    case SYS_WM_ACTIVATEAPP:
        record->type = OS_INPUT_APP_ACTIVATE;
        record->code = wParam;
        return 1;
    case SYS_WM_SETFOCUS:
        // The layer hears of focus when the record is read from the queue, not when the message
        // was posted.
        Ime().focusGained(message->window);
        record->type = OS_INPUT_FOCUS_GAINED;
        return 1;
    case SYS_WM_KILLFOCUS:
        Ime().focusLost();
        record->type = OS_INPUT_FOCUS_LOST;
        return 1;
    case SYS_WM_CLOSE:
        // Its procedure left the close to this queue: the reader acts on it.
        SysDestroyWindow(message->window);
        // No record is made of it, so OsInputGetRecord goes on to the next message.
        return 0;
    case OS_MESSAGE_8000:
        record->type = OS_INPUT_APP_MESSAGE_8000;
        return 1;
    case OS_MESSAGE_8001:
        record->type = OS_INPUT_APP_MESSAGE_8001;
        return 1;
    case SYS_WM_INPUTLANGCHANGE:
    case SYS_WM_IME_STARTCOMPOSITION:
    case SYS_WM_IME_ENDCOMPOSITION:
    case SYS_WM_IME_COMPOSITION:
    case SYS_WM_IME_SETCONTEXT:
    case SYS_WM_IME_NOTIFY:
    case OS_MESSAGE_IME_READING:
        return Ime().translateMessage(message, record);
    default:
        // OS_MESSAGE_IME_READING lies just below this range and goes to the other hook with the
        // system's messages above.
        if (message->message >= OS_MESSAGE_IME_FIRST && message->message <= OS_MESSAGE_IME_LAST)
            return Ime().translateProgramMessage(message, record);
        return 0;
    }
}

uint32_t OsInputPumpMessage(uint32_t* quit) {
    SysMsg msg;
    // Looking first keeps the pump from blocking, since taking a message waits until there is one.
    if (!Ime().peekMessage(&msg))
        return 0;
    uint32_t eaten = 0;
    const int got = Ime().getMessage(&msg, &eaten);
    if (got == 0) {
        *quit = 1;
        return 1;
    }
    // A negative result is an error and leaves no message to dispatch; the call still returns 1.
    if (got > 0 && !eaten) {
        // Window procedures may leave the floating-point unit in another
        // precision; the game's arithmetic expects its own.
        const uint32_t precision = OsGetFpuPrecision();
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
        OsSetFpuPrecision(precision);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Keys

uint32_t OsInputIsKeyDownAsync(uint32_t key) {
    uint32_t vk;
    switch (key) {
    case OS_KEY_ALT:
        vk = SYS_VK_MENU;
        break;
    case OS_KEY_CONTROL:
        vk = SYS_VK_CONTROL;
        break;
    case OS_KEY_SHIFT:
        vk = SYS_VK_SHIFT;
        break;
    case OS_KEY_SPACE:
        vk = SYS_VK_SPACE;
        break;
    case OS_KEY_RIGHT:
        vk = SYS_VK_RIGHT;
        break;
    default:
        ASSERT_NO_DEFAULT(key);
    }
    // The top bit of the 16-bit state means the key is down; the other bits are ignored.
    return (uint16_t(SysGetAsyncKeyState(vk)) & 0x8000) ? 1 : 0;
}

uint32_t OsInputIsKeyDown(uint32_t key) {
    switch (key) {
    case OS_KEY_SHIFT:
        // This state follows the messages the thread has taken, so it can lag behind the
        // asynchronous query above.
        return (uint16_t(SysGetKeyState(SYS_VK_SHIFT)) & 0x8000) ? 1 : 0;
    default:
        ASSERT_NO_DEFAULT(key);
    }
}

uint32_t OsInputIsKeyToggled(uint32_t key) {
    switch (key) {
    case OS_KEY_CAPS_LOCK:
        // The low bit is the toggle state, separate from whether the key is held.
        return (SysGetKeyState(SYS_VK_CAPITAL) & 1) ? 1 : 0;
    default:
        ASSERT_NO_DEFAULT(key);
    }
}

char16_t OsInputKeyToChar(uint32_t key) {
    const uint32_t code = OsKeyToVirtualKey(key);
    if (!code)
        return 0;
    // Through the scan code, the key's place, into the user's layout.
    const uint32_t scan = SysMapVirtualKeyEx(code & ~OS_VK_EXTENDED, SYS_MAPVK_VK_TO_VSC, UsLayout());
    const SysHkl layout = SysGetKeyboardLayout(0);
    // The same place can hold another letter in the user's layout: the key of a US Q gives A on a
    // French keyboard.
    const uint32_t vk = SysMapVirtualKeyEx(scan, SYS_MAPVK_VSC_TO_VK, layout);
    return char16_t(SysMapVirtualKeyEx(vk, SYS_MAPVK_VK_TO_CHAR, layout));
}

// ---------------------------------------------------------------------------
// The cursor

uint32_t OsInputCenterCursor(SysPoint* centre) {
    SysRect clip;
    if (!SysGetClipCursor(&clip))
        return 0;
    centre->x = (clip.left + clip.right) / 2;
    centre->y = (clip.top + clip.bottom) / 2;
    SysSetCursorPos(centre->x, centre->y);
    return 1;
}

uint32_t OsInputHideCursor() {
    InputState& s = S();
    // Entering twice must not save the cursor again, as it now sits at the centre and the user's
    // own position would be lost.
    if (s.relative)
        return 1;
    SysPoint saved;
    if (!SysGetCursorPos(&saved))
        return 0;
    SysPoint centre;
    if (!OsInputCenterCursor(&centre))
        return 0;
    // State changes only after both calls have succeeded, so a failure leaves the mode off. The
    // old position was read before centring moved the cursor.
    s.savedCursor = saved;
    s.centre = centre;
    SysShowCursor(false);
    s.relative = true;
    return 1;
}

void OsInputShowCursor() {
    InputState& s = S();
    if (!s.relative)
        return;
    // The cursor moves while still hidden, so it reappears in its old place instead of jumping
    // there from the centre.
    SysSetCursorPos(s.savedCursor.x, s.savedCursor.y);
    s.relative = false;
    SysShowCursor(true);
}

// ---------------------------------------------------------------------------
// The input-method layer

void OsInputImePageDown() { Ime().pageDown(); }
void OsInputImePageUp() { Ime().pageUp(); }
void OsInputImeSetText(const char16_t* text, uint32_t characters) { Ime().setText(text, characters); }
uint32_t OsInputImeSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Ime().setCaretRect(left, top, right, bottom);
}
void OsInputImeSetCaret(uint32_t position, uint32_t position2, uint32_t otherEnd) {
    // The arguments arrive in the hook as caret, start and end.
    Ime().setSelection(position, position2, otherEnd);
}

const OsInputImeHooks* OsInputSetImeHooks(const OsInputImeHooks* hooks) {
    return s_ime.exchange(hooks ? hooks : &s_noIme);
}

// ---------------------------------------------------------------------------
// Test support

void OsInputResetState() {
    InputState& s = S();
    // Unread records are dropped here. The installed hooks and the cached US layout are kept.
    QueueEmpty(&s.queue);
    s.queue.bytes.Free();
    s.queue.recordSize = 0;
    s.queue.selector = 0;
    s.relative = false;
    s.savedCursor = s.centre = SysPoint{0, 0};
    s.buttons = 0;
    s.trackingLeave = false;
}

bool OsInputIsRelative() { return S().relative; }

// Includes records already read that no frame end has cut away yet.
uint32_t OsInputQueuedBytes() { return S().queue.bytes.Count(); }
