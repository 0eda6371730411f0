// Random window-message sequences through the game window, the OS input
// queue and the event system, in the event system's test mode.
//
// Each input starts a fresh game context with a fresh headless game window
// and plays a list of steps: window messages (posted to the window, so that
// they come through the pump and its procedure, or put straight into the OS
// input queue), the user's own input, turns of the context, frame ends of
// the queue and mouse captures. After every turn the keys and buttons the
// game reads back must be those its key and button events said, and every
// mouse event must carry the buttons and modifiers held by then.
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/event/evtos.h"
#include "engine/event/osinput.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kMessages[] = {
    SYS_WM_MOVE,        SYS_WM_SIZE,          SYS_WM_ACTIVATE,       SYS_WM_SETFOCUS,
    SYS_WM_KILLFOCUS,   SYS_WM_ACTIVATEAPP,   SYS_WM_INPUTLANGCHANGE, SYS_WM_KEYDOWN,
    SYS_WM_KEYUP,       SYS_WM_CHAR,          SYS_WM_SYSKEYDOWN,     SYS_WM_SYSKEYUP,
    SYS_WM_IME_STARTCOMPOSITION, SYS_WM_IME_ENDCOMPOSITION, SYS_WM_IME_COMPOSITION, SYS_WM_TIMER,
    SYS_WM_MOUSEMOVE,   SYS_WM_LBUTTONDOWN,   SYS_WM_LBUTTONUP,      SYS_WM_LBUTTONDBLCLK,
    SYS_WM_RBUTTONDOWN, SYS_WM_RBUTTONUP,     SYS_WM_RBUTTONDBLCLK,  SYS_WM_MBUTTONDOWN,
    SYS_WM_MBUTTONUP,   SYS_WM_MBUTTONDBLCLK, SYS_WM_MOUSEWHEEL,     SYS_WM_XBUTTONDOWN,
    SYS_WM_XBUTTONUP,   SYS_WM_XBUTTONDBLCLK, SYS_WM_CAPTURECHANGED, SYS_WM_DEVICECHANGE,
    SYS_WM_IME_SETCONTEXT, SYS_WM_IME_NOTIFY, SYS_WM_MOUSELEAVE,     OS_MESSAGE_8000,
    OS_MESSAGE_8001,    OS_MESSAGE_IME_READING, OS_MESSAGE_POSTED_CHAR,
};
constexpr uint32_t MESSAGES = sizeof(kMessages) / sizeof(kMessages[0]);

[[noreturn]] void Fail(const char* what, uint32_t a, uint32_t b) { FuzzFail("fuzz_os_input", what, a, b); }

// What the events said, and the check of each mouse event against it.
struct Model {
    bool keys[KEYS];
    uint32_t buttons;
    int32_t captureNext;   // the button the next press captures, or -1

    uint32_t Modifiers() const {
        return (keys[OS_KEY_ALT] ? EVENT_MODIFIER_ALT : 0) | (keys[OS_KEY_CONTROL] ? EVENT_MODIFIER_CTRL : 0) |
               (keys[OS_KEY_SHIFT] ? EVENT_MODIFIER_SHIFT : 0);
    }
};
Model s_model;

void Watch(const EventInfo* info, const void* payload) {
    Model& m = s_model;
    uint32_t words[6] = {0, 0, 0, 0, 0, 0};
    if (info->bytes)
        std::memcpy(words, payload, info->bytes < sizeof(words) ? info->bytes : sizeof(words));
    switch (info->id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
        if (words[0] >= KEYS)
            Fail("key id out of range", words[0], 0);
        if (info->id == EVENT_KEY_UP && !m.keys[words[0]])
            Fail("a release of a key not held", words[0], 0);
        m.keys[words[0]] = info->id == EVENT_KEY_DOWN;
        // A deactivated window lets its keys go with no modifiers; otherwise
        // the word is what is held now.
        if (info->id == EVENT_KEY_DOWN && words[2] != m.Modifiers())
            Fail("modifiers of a key press", words[2], m.Modifiers());
        break;
    case EVENT_MOUSE_DOWN:
        if (words[0] >= BUTTONS)
            Fail("button out of range", words[0], 0);
        if (m.buttons & (1u << words[0]))
            Fail("a press of a button held", words[0], m.buttons);
        m.buttons |= 1u << words[0];
        if (words[4] != m.buttons)
            Fail("buttons of a press", words[4], m.buttons);
        if (words[5] != m.Modifiers())
            Fail("modifiers of a press", words[5], m.Modifiers());
        if (m.captureNext >= 0) {
            EventCaptureMouse(uint32_t(m.captureNext));
            m.captureNext = -1;
        }
        break;
    case EVENT_MOUSE_UP:
        if (words[0] >= BUTTONS)
            Fail("button out of range", words[0], 0);
        if (!(m.buttons & (1u << words[0])))
            Fail("a release of a button not held", words[0], m.buttons);
        m.buttons &= ~(1u << words[0]);
        // A lost capture releases every button with an empty buttons word.
        if (words[4] != m.buttons && words[4] != 0)
            Fail("buttons of a release", words[4], m.buttons);
        break;
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_RELATIVE:
    case EVENT_MOUSE_WHEEL:
        if (words[4] != m.buttons)
            Fail("buttons of a motion", words[4], m.buttons);
        if (words[5] != m.Modifiers())
            Fail("modifiers of a motion", words[5], m.Modifiers());
        break;
    default:
        break;
    }
}

void WatchStart(const EventInfo*, const void*) {
    for (uint32_t id = 0; id < EVENT_TIMER; ++id)
        if (id != EVENT_START)
            EventAddHandler(id, Watch, 0);
}

// The read-back state against the events, after a turn.
void Check() {
    for (uint32_t key = 0; key < KEYS; ++key)
        if (EventIsKeyDown(key) != (s_model.keys[key] ? 1u : 0u))
            Fail("held key", key, s_model.keys[key]);
    for (uint32_t button = 0; button < BUTTONS; ++button)
        if (EventIsButtonDown(button) != ((s_model.buttons >> button) & 1))
            Fail("held button", button, s_model.buttons);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_once = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_once;
    SysUserTestReset();
    s_model = Model{};
    s_model.captureNext = -1;
    {
        SysFakeClock clock;
        EventManualMode mode;
        SysHwnd window = EventTestCreateGameWindow(640, 480);
        EventContextCreate(WatchStart, 0, nullptr);
        bool alive = EventTestRunTurn();
        Check();
        FuzzReader in{data, size};
        int steps = 0;
        while (alive && in.More() && steps++ < 2000) {
            const uint8_t op = in.Byte();
            switch ((op & 0x0F) % 12) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const uint32_t message = kMessages[in.Byte() % MESSAGES];
                const uint32_t wParam = in.Word32();
                const uint32_t lParam = in.Word32();
                if (op & 0x80)
                    OsInputPostMessage(window, message, wParam, int32_t(lParam));
                else
                    SysPostMessage(window, message, wParam, int32_t(lParam));
                break;
            }
            case 4:
            case 5:
                clock.AdvanceMs(in.Byte());
                alive = EventTestRunTurn();
                if (alive)
                    Check();
                break;
            case 6:
                OsInputEndFrame(window);
                break;
            case 7:
                s_model.captureNext = in.Byte() % BUTTONS;
                break;
            case 8: {
                const uint8_t vk = in.Byte();
                SysUserOsKey(vk, (op & 0x80) != 0, (op & 0x40) ? SYS_USER_KEY_KEYPAD : 0);
                break;
            }
            case 9:
                SysUserOsMouseButton(in.Byte() % 5, (op & 0x80) != 0);
                break;
            case 10: {
                const int32_t x = int32_t(in.Byte()) * 4 - 50;
                const int32_t y = int32_t(in.Byte()) * 3 - 50;
                SysUserOsMouseMove(x, y);
                break;
            }
            default:
                if (op & 0x80)
                    SysUserOsActivateApp((op & 0x40) != 0);
                else
                    SysUserOsMouseWheel(int8_t(in.Byte()) * 8);
                break;
            }
        }
        if (alive) {
            alive = EventTestRunTurn();
            if (alive)
                Check();
        }
        if (SysIsWindow(window))
            SysDestroyWindow(window);
    }
    SysUserTestReset();
    return 0;
}
