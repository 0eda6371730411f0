// The keyboard and mouse: their states, the cursor, capture and leave
// tracking, translation of keys into characters, and input arriving from
// the back end.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace ISysUser {

namespace {

// The keyboard itself: 0x80 down, 0x01 toggled. Read without the lock.
std::atomic<uint8_t> s_async[256];

// Held in nanoseconds because it is compared with differences of monotonicNs;
// SysGetDoubleClickTime divides by 1,000,000 and reports 500.
constexpr uint64_t DOUBLE_CLICK_NS = 500'000'000ull;

// The toggle bit flips on the change from up to down, so auto-repeat leaves it alone. From 0x00, a
// press gives 0x81, a repeat 0x81, the release 0x01, the next press 0x80 and its release 0x00.
void SetKey(uint8_t* state, uint32_t vk, bool down) {
    uint8_t v = state[vk];
    if (down && !(v & 0x80))
        v ^= 1;
    state[vk] = down ? uint8_t(v | 0x80) : uint8_t(v & ~0x80);
}

// Writers hold the lock; readers on other threads only load.
void SetAsync(uint32_t vk, bool down) {
    // The load and the store are two separate atomic steps. The lock keeps another writer from
    // slipping in between and losing a toggle.
    uint8_t v = s_async[vk].load();
    if (down && !(v & 0x80))
        v ^= 1;
    s_async[vk].store(down ? uint8_t(v | 0x80) : uint8_t(v & ~0x80));
}

bool AsyncDown(uint32_t vk) { return (s_async[vk].load() & 0x80) != 0; }

// A modifier key with two physical keys; the generic key counts as down while either side is down.
struct Sides {
    uint32_t generic, left, right;
};
constexpr Sides kSides[] = {
    {SYS_VK_SHIFT, SYS_VK_LSHIFT, SYS_VK_RSHIFT},
    {SYS_VK_CONTROL, SYS_VK_LCONTROL, SYS_VK_RCONTROL},
    {SYS_VK_MENU, SYS_VK_LMENU, SYS_VK_RMENU},
};

// Finds the row for a side key or for the generic key itself; null means that the key has no
// sides.
const Sides* SidesOf(uint32_t vk) {
    for (const Sides& s : kSides)
        if (vk == s.generic || vk == s.left || vk == s.right)
            return &s;
    return nullptr;
}

// A side key changes; the generic key follows both sides.
template <class Set, class Get>
void SetWithSides(uint32_t side, bool down, Set set, Get get) {
    set(side, down);
    // With both Shift keys down, releasing the left one leaves any true, which matches the generic
    // state, so Shift stays down. Releasing the right one as well makes any false and clears it.
    // Passing a generic key as side sets just that key.
    if (const Sides* s = SidesOf(side); s && side != s->generic) {
        const bool any = get(s->left) || get(s->right);
        if (any != get(s->generic))
            set(s->generic, any);
    }
}

// Ties a button's key in the state tables (vk) to its flag in wParam (mk) and its three messages.
// x is the number that tells the two X buttons apart, as they share their messages; it is 0 for
// the other buttons.
struct Button {
    uint32_t vk, mk, down, up, dbl, x;
};
// The row number is the button argument of SysUserOsMouseButton, so the order is part of that
// function's contract.
constexpr Button kButtons[5] = {
    {SYS_VK_LBUTTON, SYS_MK_LBUTTON, SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP, SYS_WM_LBUTTONDBLCLK, 0},
    {SYS_VK_RBUTTON, SYS_MK_RBUTTON, SYS_WM_RBUTTONDOWN, SYS_WM_RBUTTONUP, SYS_WM_RBUTTONDBLCLK, 0},
    {SYS_VK_MBUTTON, SYS_MK_MBUTTON, SYS_WM_MBUTTONDOWN, SYS_WM_MBUTTONUP, SYS_WM_MBUTTONDBLCLK, 0},
    {SYS_VK_XBUTTON1, SYS_MK_XBUTTON1, SYS_WM_XBUTTONDOWN, SYS_WM_XBUTTONUP, SYS_WM_XBUTTONDBLCLK, SYS_XBUTTON1},
    {SYS_VK_XBUTTON2, SYS_MK_XBUTTON2, SYS_WM_XBUTTONDOWN, SYS_WM_XBUTTONUP, SYS_WM_XBUTTONDBLCLK, SYS_XBUTTON2},
};

SysRect CursorBoundsLocked() {
    ASSERT(S().lock.IsHeld());
    SysRect screen{0, 0, S().screenWidth, S().screenHeight};
    if (!S().clipped)
        return screen;
    return S().clip;
}

// Right and bottom are exclusive: on a screen 1080 high, y = 5000 becomes 1079. std::max keeps the
// upper limit from falling below the lower one, which std::clamp does not allow.
SysPoint ClampLocked(SysPoint p) {
    ASSERT(S().lock.IsHeld());
    SysRect r = CursorBoundsLocked();
    p.x = std::clamp(p.x, r.left, std::max(r.left, r.right - 1));
    p.y = std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1));
    return p;
}

// The window that keys go to: the focus window of the foreground thread,
// else its active window.
SysHwnd KeyTargetLocked() {
    ASSERT(S().lock.IsHeld());
    Window* fg = FindLocked(S().foreground);
    if (!fg)
        return nullptr;
    Queue* q = fg->queue;
    // A stored handle counts only if a window is still found for it, so a stale focus falls
    // through to the active window and then to the foreground window.
    if (FindLocked(q->focus))
        return q->focus;
    if (FindLocked(q->active))
        return q->active;
    return fg->handle;
}

// A target without a window drops the message, so callers may pass a handle they have not checked.
void PostInputLocked(SysHwnd target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    ASSERT(S().lock.IsHeld());
    Window* w = FindLocked(target);
    if (w)
        PostLocked(w->queue, MakeMsgLocked(target, message, wParam, lParam), Kind::Input);
}

// A move to the window under the cursor (or holding the capture).
void DeliverMoveLocked() {
    ASSERT(S().lock.IsHeld());
    // The capture wins over the window under the cursor only while its window can be found. With a
    // capture the client coordinates may lie outside the window and be negative.
    SysHwnd target = FindLocked(S().capture) ? S().capture : WindowFromPointLocked(S().cursor);
    Window* w = FindLocked(target);
    if (!w)
        return;
    SysPoint origin = ClientOriginLocked(w);
    PostInputLocked(target, SYS_WM_MOUSEMOVE, MouseKeyFlagsLocked(),
                    MakeLong(S().cursor.x - origin.x, S().cursor.y - origin.y));
}

// Common path for keys from the back end and from SysKeybdEvent. It changes the keyboard's table
// at once and then posts a message; the receiving thread's own table follows later, through
// UpdateThreadKeysLocked. The message names the generic key, and the scan code and the extended
// bit carry the side.
void InjectKey(uint32_t vk, bool down, bool extended, uint32_t scan) {
    if (vk == 0 || vk > 0xFE)
        return;
    const Sides* sides = SidesOf(vk);
    uint32_t generic = vk;
    uint32_t side = vk;
    if (sides) {
        generic = sides->generic;
        // A generic key is resolved to a side here: scan code 0x36 means the right Shift, the
        // extended flag the right Control or Alt. When the caller names a side itself, the
        // extended flag is recomputed from that side and the caller's value is ignored.
        if (vk == generic)
            side = generic == SYS_VK_SHIFT ? (scan == 0x36 ? sides->right : sides->left)
                                           : (extended ? sides->right : sides->left);
        else
            extended = side == SYS_VK_RCONTROL || side == SYS_VK_RMENU;
    }
    // Looking up the generic Shift cannot give the right key's code, so 0x36 is set by hand.
    // Without it UpdateThreadKeysLocked would take a right Shift for the left one.
    if (scan == 0)
        scan = side == SYS_VK_RSHIFT ? 0x36 : UsVkToScan(generic);
    Lock hold(S().lock);
    // Both states must be read before SetWithSides overwrites them.
    const bool wasDown = AsyncDown(side);
    const bool altBefore = AsyncDown(SYS_VK_MENU);
    SetWithSides(side, down, SetAsync, AsyncDown);
    // When Alt is released, the table already shows it up, so the state from before is used. That
    // way the release of Alt is still a system key message with the Alt bit set.
    const bool alt = generic == SYS_VK_MENU ? (down || altBefore) : AsyncDown(SYS_VK_MENU);
    // F10 is a system key even without Alt. Control held together with Alt turns the messages back
    // into ordinary ones.
    const bool sys = generic == SYS_VK_F10 || (alt && !AsyncDown(SYS_VK_CONTROL));
    const uint32_t message = down ? (sys ? SYS_WM_SYSKEYDOWN : SYS_WM_KEYDOWN) : (sys ? SYS_WM_SYSKEYUP : SYS_WM_KEYUP);
    // The low word is a repeat count of 1. SYS_KF_REPEAT tells that the key was down before, so it
    // is set on each release and on auto-repeat. F10 without Alt is a system key but gets no Alt
    // bit, hence sys && alt.
    const uint32_t lParam = 1u | (scan & 0xFF) << SYS_KF_SCAN_SHIFT | (extended ? SYS_KF_EXTENDED : 0u) |
                            (sys && alt ? SYS_KF_ALTDOWN : 0u) | (!down || wasDown ? SYS_KF_REPEAT : 0u) |
                            (down ? 0u : SYS_KF_UP);
    if (SysHwnd target = KeyTargetLocked())
        PostInputLocked(target, message, generic, intptr_t(lParam));
}

// The back end passes no extended flag, so it is derived from the key. The navigation keys are
// extended unless they come from the keypad; Return is the reverse, extended only on the keypad.
bool DefaultExtended(uint32_t vk, uint32_t flags) {
    const bool keypad = (flags & SYS_USER_KEY_KEYPAD) != 0;
    switch (vk) {
    case SYS_VK_RCONTROL:
    case SYS_VK_RMENU:
    case SYS_VK_DIVIDE:
    case SYS_VK_SNAPSHOT:
    case SYS_VK_LWIN:
    case SYS_VK_RWIN:
    case SYS_VK_APPS:
    case SYS_VK_NUMLOCK:
        return true;
    case SYS_VK_INSERT:
    case SYS_VK_DELETE:
    case SYS_VK_HOME:
    case SYS_VK_END:
    case SYS_VK_PRIOR:
    case SYS_VK_NEXT:
    case SYS_VK_LEFT:
    case SYS_VK_UP:
    case SYS_VK_RIGHT:
    case SYS_VK_DOWN:
        return !keypad;
    case SYS_VK_RETURN:
        return keypad;
    default:
        return false;
    }
}

}  // namespace

// Applies one key or button message to the queue's own table. SysGetKeyState and
// SysTranslateMessage read that table, so they see the keys as of the messages applied so far, not
// as the keyboard is now.
void UpdateThreadKeysLocked(Queue* q, const SysMsg& msg) {
    ASSERT(S().lock.IsHeld());
    auto set = [q](uint32_t vk, bool down) { SetKey(q->keys, vk, down); };
    auto get = [q](uint32_t vk) { return (q->keys[vk] & 0x80) != 0; };
    switch (msg.message) {
    case SYS_WM_KEYDOWN:
    case SYS_WM_KEYUP:
    case SYS_WM_SYSKEYDOWN:
    case SYS_WM_SYSKEYUP: {
        const uint32_t vk = uint32_t(msg.wParam & 0xFF);
        const bool down = !(uint32_t(msg.lParam) & SYS_KF_UP);
        uint32_t side = vk;
        // Reverses what InjectKey did: the message names the generic key, and the side is read
        // back from scan code 0x36 for Shift or from the extended bit for Control and Alt.
        if (const Sides* s = SidesOf(vk); s && vk == s->generic) {
            const bool right = vk == SYS_VK_SHIFT ? ((msg.lParam >> SYS_KF_SCAN_SHIFT) & 0xFF) == 0x36
                                                  : (uint32_t(msg.lParam) & SYS_KF_EXTENDED) != 0;
            side = right ? s->right : s->left;
        }
        // Must run before SetWithSides, as get(vk) asks whether Alt was up before this press. A
        // fresh Alt press sets altAlone, another key's press clears it, and a repeat of Alt then
        // gives false || !true, so it stays cleared. Releases do not touch it.
        if (down)
            q->altAlone = vk == SYS_VK_MENU ? (q->altAlone || !get(vk)) : false;
        SetWithSides(side, down, set, get);
        break;
    }
    default:
        for (const Button& b : kButtons) {
            const bool x = b.x != 0;
            // Both X buttons use the same messages, so the high word of wParam decides which row
            // applies. For other messages that word is not looked at.
            if (x && uint32_t((msg.wParam >> 16) & 0xFFFF) != b.x &&
                (msg.message == SYS_WM_XBUTTONDOWN || msg.message == SYS_WM_XBUTTONUP ||
                 msg.message == SYS_WM_XBUTTONDBLCLK))
                continue;
            // SysUserOsMouseButton sends the double click in place of the down message, so it has
            // to count as a press.
            if (msg.message == b.down || msg.message == b.dbl)
                set(b.vk, true);
            else if (msg.message == b.up)
                set(b.vk, false);
        }
        break;
    }
}

// Returns 0 when the key gives no character in this state. Caps Lock is read from the toggle bit,
// the modifiers from the down bit.
char16_t KeyToChar(uint32_t vk, const uint8_t keys[256]) {
    const bool shift = keys[SYS_VK_SHIFT] & 0x80;
    const bool ctrl = keys[SYS_VK_CONTROL] & 0x80;
    const bool alt = keys[SYS_VK_MENU] & 0x80;
    const bool caps = keys[SYS_VK_CAPITAL] & 1;
    if (ctrl && alt)
        return 0;   // the US layout has nothing on AltGr
    // Caps Lock affects letters only, and together with Shift it cancels out. Control ignores
    // both: 'C' gives 67 - 65 + 1 = 3.
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            return char16_t(vk - 'A' + 1);
        return UsVkToChar(vk, shift != caps);
    }
    // With Control held, a key that is neither a letter nor listed here gives nothing; '6' and the
    // minus key also need Shift.
    if (ctrl) {
        switch (vk) {
        case SYS_VK_OEM_4:
            return 0x1B;
        case SYS_VK_OEM_5:
            return 0x1C;
        case SYS_VK_OEM_6:
            return 0x1D;
        case '6':
            return shift ? 0x1E : 0;
        case SYS_VK_OEM_MINUS:
            return shift ? 0x1F : 0;
        case SYS_VK_RETURN:
            return u'\n';
        case SYS_VK_BACK:
            return 0x7F;
        case SYS_VK_SPACE:
            return u' ';
        case SYS_VK_ESCAPE:
            return 0x1B;
        default:
            return 0;
        }
    }
    return UsVkToChar(vk, shift);
}

// Reads the keyboard's table, not a thread's, so the flags describe the moment the input came in.
uint32_t MouseKeyFlagsLocked() {
    ASSERT(S().lock.IsHeld());
    uint32_t flags = 0;
    for (const Button& b : kButtons)
        if (AsyncDown(b.vk))
            flags |= b.mk;
    if (AsyncDown(SYS_VK_SHIFT))
        flags |= SYS_MK_SHIFT;
    if (AsyncDown(SYS_VK_CONTROL))
        flags |= SYS_MK_CONTROL;
    return flags;
}

// Takes the lock itself and gives it up before sending, so that a window procedure run by the send
// can call functions that need the lock.
void ReleaseCaptureOf(SysHwnd window) {
    {
        Lock hold(S().lock);
        if (!window || S().capture != window)
            return;
        S().capture = nullptr;
        // A window holding the capture is exempt from leave messages; with the capture gone, an
        // overdue one is posted here.
        CheckLeaveLocked();
    }
    SysSendNotifyMessage(window, SYS_WM_CAPTURECHANGED, 0, 0);
}

// A tracking request is good for one message: trackLeave is cleared as the message is posted, and
// the window has to ask again.
void CheckLeaveLocked() {
    ASSERT(S().lock.IsHeld());
    SysHwnd under = WindowFromPointLocked(S().cursor);
    for (auto& [key, w] : S().windows) {
        (void)key;
        if (w->trackLeave && w->handle != under && S().capture != w->handle) {
            w->trackLeave = false;
            PostLocked(w->queue, MakeMsgLocked(w->handle, SYS_WM_MOUSELEAVE, 0, 0), Kind::Input);
        }
    }
}

// Back to the first state: tests start from here.
bool AsyncToggled(uint32_t vk) { return (s_async[vk & 0xFF].load() & 1) != 0; }

// Clears the keyboard's table and the key state of each queue. The cursor, the capture and the
// stored click stay as they are.
void ResetInputLocked() {
    ASSERT(S().lock.IsHeld());
    for (auto& key : s_async)
        key.store(0);
    for (auto& [id, q] : S().queues) {
        (void)id;
        std::fill(std::begin(q->keys), std::end(q->keys), uint8_t(0));
        q->altAlone = false;
    }
}

}  // namespace ISysUser

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Key states

int16_t SysGetKeyState(uint32_t vk) {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    const uint8_t v = q->keys[vk & 0xFF];
    // Down sets the sign bit, so callers can test for a negative value; down and toggled together
    // give 0x8001.
    return int16_t((v & 0x80 ? 0x8000 : 0) | (v & 1));
}

// Takes no lock and needs no queue, so any thread may ask. The toggle bit is not reported.
int16_t SysGetAsyncKeyState(uint32_t vk) { return AsyncDown(vk & 0xFF) ? int16_t(0x8000) : int16_t(0); }

// A scan code of 0 lets InjectKey look it up. The extended flag is used as given and not derived
// from the key, unlike in SysUserOsKey. The last argument is ignored.
void SysKeybdEvent(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) {
    InjectKey(vk, !(flags & SYS_KEYEVENTF_KEYUP), (flags & SYS_KEYEVENTF_EXTENDEDKEY) != 0, scan);
}

// The result tells whether this was a key message, not whether a character came of it; releases
// return true and post nothing.
bool SysTranslateMessage(const SysMsg* msg) {
    if (!msg)
        return false;
    switch (msg->message) {
    case SYS_WM_KEYDOWN:
    case SYS_WM_SYSKEYDOWN:
        break;
    case SYS_WM_KEYUP:
    case SYS_WM_SYSKEYUP:
        return true;
    default:
        return false;
    }
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    // Uses the thread's table, so modifiers count as they stood when the key message was taken,
    // even if they have been released since.
    const char16_t c = KeyToChar(uint32_t(msg->wParam & 0xFF), q->keys);
    if (c)
        PostLocked(q,
                   MakeMsgLocked(msg->hwnd, msg->message == SYS_WM_KEYDOWN ? SYS_WM_CHAR : SYS_WM_SYSCHAR, c,
                                 msg->lParam),
                   Kind::Message);
    return true;
}

// ---------------------------------------------------------------------------
// Cursor, capture, tracking

bool SysGetCursorPos(SysPoint* point) {
    if (!point)
        return false;
    Lock hold(S().lock);
    *point = S().cursor;
    return true;
}

bool SysSetCursorPos(int32_t x, int32_t y) {
    {
        Lock hold(S().lock);
        SysPoint p = ClampLocked({x, y});
        // Compared after clamping, so a request that ends at the current position posts no move.
        if (p.x != S().cursor.x || p.y != S().cursor.y) {
            S().cursor = p;
            DeliverMoveLocked();
            CheckLeaveLocked();
        }
    }
    // The hook is optional and is called after the lock is given up, even when the cursor did not
    // move.
    if (Backend().cursorChanged)
        Backend().cursorChanged();
    return true;
}

int SysShowCursor(bool show) {
    int count;
    {
        Lock hold(S().lock);
        // A counter, not a switch: two hides need two shows to get back to the starting value.
        count = S().showCount += show ? 1 : -1;
    }
    if (Backend().cursorChanged)
        Backend().cursorChanged();
    return count;
}

bool SysClipCursor(const SysRect* rect) {
    {
        Lock hold(S().lock);
        if (rect) {
            SysRect r{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, S().screenWidth),
                      std::min(rect->bottom, S().screenHeight)};
            // Keeps the clip at least one pixel wide and high: 100 to 100 becomes 100 to 101,
            // which leaves the cursor the single position 100.
            r.right = std::max(r.right, r.left + 1);
            r.bottom = std::max(r.bottom, r.top + 1);
            S().clip = r;
            S().clipped = true;
            // Must follow the two assignments above, because ClampLocked reads the clip they set.
            S().cursor = ClampLocked(S().cursor);
        } else {
            S().clipped = false;
        }
    }
    if (Backend().cursorChanged)
        Backend().cursorChanged();
    return true;
}

// Without a clip this gives the whole screen.
bool SysGetClipCursor(SysRect* rect) {
    if (!rect)
        return false;
    Lock hold(S().lock);
    *rect = CursorBoundsLocked();
    return true;
}

SysHwnd SysSetCapture(SysHwnd window) {
    Queue* q = CurrentQueue();
    SysHwnd old;
    bool oldOwn;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return nullptr;
        // A thread can capture the mouse for its own windows only.
        if (w->queue != q) {
            SysSetLastError(SYS_ERROR_ACCESS_DENIED);
            return nullptr;
        }
        old = S().capture;
        Window* o = FindLocked(old);
        // The former holder is returned only if it belongs to this thread, yet it is told of the
        // loss whichever thread owns it.
        oldOwn = o && o->queue == q;
        S().capture = window;
    }
    if (old && old != window)
        SysSendNotifyMessage(old, SYS_WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(window));
    return oldOwn ? old : nullptr;
}

bool SysReleaseCapture() {
    Queue* q = CurrentQueue();
    SysHwnd old;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(S().capture);
        // No capture, or one held by another thread, is left alone and still counts as success.
        if (!w || w->queue != q)
            return true;
        old = S().capture;
    }
    // Called after the lock is given up, since it takes the lock itself. It checks the capture
    // again, so a change in between does no harm.
    ReleaseCaptureOf(old);
    return true;
}

SysHwnd SysGetCapture() {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    Window* w = FindLocked(S().capture);
    return w && w->queue == q ? S().capture : nullptr;
}

bool SysTrackMouseEvent(SysMouseTrack* track) {
    if (!track) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(track->window);
    if (!w)
        return false;
    if (w->queue != q) {
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return false;
    }
    // A request without SYS_TME_LEAVE is accepted and changes nothing.
    if (!(track->flags & SYS_TME_LEAVE))
        return true;
    if (track->flags & SYS_TME_CANCEL) {
        w->trackLeave = false;
        return true;
    }
    w->trackLeave = true;
    // If the cursor is already outside, the leave message is posted right away.
    CheckLeaveLocked();
    return true;
}

uint32_t SysGetDoubleClickTime() { return uint32_t(DOUBLE_CLICK_NS / 1'000'000); }

// ---------------------------------------------------------------------------
// Input from the back end

void SysUserOsKey(uint32_t vk, bool down, uint32_t flags) { InjectKey(vk, down, DefaultExtended(vk, flags), 0); }

void SysUserOsSetKeyToggle(uint32_t vk, bool on) {
    vk &= 0xFF;
    Lock hold(S().lock);
    // Changes bit 0 alone and keeps the down bit. Unlike a key press, the new toggle reaches all
    // queues at once, without a message.
    s_async[vk].store(uint8_t((s_async[vk].load() & ~1) | (on ? 1 : 0)));
    for (auto& [id, q] : S().queues) {
        (void)id;
        q->keys[vk] = uint8_t((q->keys[vk] & ~1) | (on ? 1 : 0));
    }
}

// Posts a move even if the position is unchanged, and does not call the back end's cursorChanged.
void SysUserOsMouseMove(int32_t x, int32_t y) {
    Lock hold(S().lock);
    S().cursor = ClampLocked({x, y});
    DeliverMoveLocked();
    CheckLeaveLocked();
}

void SysUserOsMouseButton(uint32_t button, bool down) {
    if (button >= 5)
        return;
    const Button& b = kButtons[button];
    Lock hold(S().lock);
    // Comes before the search for a window, so the state changes even where no window is hit. It
    // also makes a down message carry its own button flag and an up message lack it.
    SetAsync(b.vk, down);
    SysHwnd target = FindLocked(S().capture) ? S().capture : WindowFromPointLocked(S().cursor);
    if (!FindLocked(target))
        return;
    if (down) {
        SysHwnd top = TopLevelOfLocked(target);
        if (top != S().foreground || !S().appActive) {
            // BringToForeground is called without the lock, so the target may be destroyed
            // meanwhile. It is looked up again, and the Window pointer is fetched only afterwards.
            // Activation goes first so that the click arrives after it.
            hold.unlock();
            BringToForeground(top, true);
            hold.lock();
            if (!FindLocked(target))
                return;
        }
    }
    Window* w = FindLocked(target);
    SysPoint origin = ClientOriginLocked(w);
    const SysPoint at = S().cursor;
    uint32_t message = down ? b.down : b.up;
    if (down) {
        DoubleClick& click = S().click;
        const uint64_t now = SysClock().monotonicNs();
        constexpr int32_t dx = 2, dy = 2;   // half of SYS_SM_CXDOUBLECLK, SYS_SM_CYDOUBLECLK
        // A double click needs the class style, the same window and button, at most 500 ms and at
        // most 2 pixels each way. It disarms the record, so a third quick press is a single click
        // that starts a new pair.
        if ((w->cls->info.style & SYS_CS_DBLCLKS) && click.armed && click.window == target && click.button == button &&
            now - click.timeNs <= DOUBLE_CLICK_NS && std::abs(at.x - click.point.x) <= dx &&
            std::abs(at.y - click.point.y) <= dy) {
            message = b.dbl;
            click.armed = false;
        } else {
            click = {target, button, now, at, true};
        }
    }
    // The X button's number goes into the high word on both press and release;
    // UpdateThreadKeysLocked needs it to pick the row.
    PostInputLocked(target, message, MouseKeyFlagsLocked() | b.x << 16, MakeLong(at.x - origin.x, at.y - origin.y));
}

void SysUserOsMouseWheel(int32_t delta) {
    Lock hold(S().lock);
    SysHwnd target = KeyTargetLocked();
    if (!target)
        return;
    // The casts keep a negative delta within 16 bits: -120 becomes 0xFF88 in the high word. The
    // position is in screen coordinates, unlike that of a move or a click.
    PostInputLocked(target, SYS_WM_MOUSEWHEEL, MouseKeyFlagsLocked() | uint32_t(uint16_t(int16_t(delta))) << 16,
                    MakeLong(S().cursor.x, S().cursor.y));
}

void SysUserOsActivateApp(bool active) {
    Lock hold(S().lock);
    if (active == S().appActive)
        return;
    S().appActive = active;
    // The foreground is cleared at once, while its thread learns of it from a queued entry, in
    // order with earlier input. The window is remembered for the way back.
    if (!active) {
        SysHwnd fg = S().foreground;
        if (fg)
            S().lastForeground = fg;
        S().foreground = nullptr;
        if (Window* w = FindLocked(fg))
            PostLocked(w->queue, MakeMsgLocked(nullptr, SYS_WM_NULL, 0, 0), Kind::Deactivate);
        return;
    }
    Window* w = FindLocked(S().lastForeground);
    // If the remembered window is gone or hidden, the program becomes active without a foreground
    // window.
    if (w && (w->style & SYS_WS_VISIBLE)) {
        S().foreground = w->handle;
        PostLocked(w->queue, MakeMsgLocked(w->handle, SYS_WM_NULL, 0, 0), Kind::Activate, 0);
    }
}

// Posts a command to the top-level window and destroys nothing itself.
void SysUserOsCloseWindow(SysHwnd window) {
    Lock hold(S().lock);
    PostInputLocked(TopLevelOfLocked(window), SYS_WM_SYSCOMMAND, SYS_SC_CLOSE, 0);
}

void SysUserOsSysCommand(SysHwnd window, uint32_t command) {
    Lock hold(S().lock);
    PostInputLocked(TopLevelOfLocked(window), SYS_WM_SYSCOMMAND, command, 0);
}

void SysUserOsPlaceWindow(SysHwnd window, int32_t x, int32_t y, int32_t width, int32_t height) {
    SysRect rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        // A child or minimized window keeps its place; the request is dropped.
        if (!w || (w->style & SYS_WS_CHILD) || (w->style & SYS_WS_MINIMIZE))
            return;
        const SysRect insets = FrameInsets(w->frameStyle, w->frameExStyle);
        // The caller gives the client area, so the frame is added around it. With insets of 3 on
        // the left and 26 on top, a client area at (200, 100) puts the window at (197, 74).
        rect = {rect.left - insets.left, rect.top - insets.top, rect.right + insets.right,
                rect.bottom + insets.bottom};
        if (rect.left == w->rect.left && rect.top == w->rect.top && rect.right == w->rect.right &&
            rect.bottom == w->rect.bottom)
            return;
    }
    SysSetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    SYS_SWP_NOZORDER | SYS_SWP_NOACTIVATE);
}

void SysUserOsText(const char16_t* text, uint32_t units) {
    if (!text)
        return;
    Lock hold(S().lock);
    SysHwnd target = KeyTargetLocked();
    // The target is chosen once for the whole text. Each UTF-16 unit is its own message, so a
    // surrogate pair arrives as two.
    for (uint32_t i = 0; i < units && target; ++i)
        PostInputLocked(target, SYS_WM_CHAR, text[i], 1);
}

void SysUserOsSetScreenSize(int32_t width, int32_t height) {
    Lock hold(S().lock);
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == S().screenWidth && height == S().screenHeight)
        return;
    S().screenWidth = width;
    S().screenHeight = height;
    // The clip is cut to the new screen and dropped if nothing remains: a clip from 900 to 1000
    // ends at 800 on a screen 800 wide. This must precede ClampLocked, which uses both.
    if (S().clipped) {
        S().clip.right = std::min(S().clip.right, S().screenWidth);
        S().clip.bottom = std::min(S().clip.bottom, S().screenHeight);
        if (S().clip.right <= S().clip.left || S().clip.bottom <= S().clip.top)
            S().clipped = false;
    }
    S().cursor = ClampLocked(S().cursor);
    for (SysHwnd top : S().topLevel)
        if (Window* w = FindLocked(top); w && !w->destroying)
            PostLocked(w->queue, MakeMsgLocked(top, SYS_WM_DISPLAYCHANGE, 32, MakeLong(width, height)), Kind::Message);
}
