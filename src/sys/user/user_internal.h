// Inside sys/user only: the records behind windows and queues, and the
// helpers the parts of the module share.
//
// One lock guards all of it. Window procedures, back-end calls and fd-watch
// procedures never run under it: code that calls out takes what it needs
// under the lock, leaves it, calls, and looks windows up again by handle
// afterwards (the call may have destroyed them).
#pragma once

#include "sys/user/dialog.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/kernel/owned_mutex.h"
#include "sys/user/window_record.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ISysUser {

struct Queue;

struct Class {
    std::string name;
    SysWndClass info;
    uint16_t atom;
    uint32_t windows;   // live windows of the class
};

// What a dialog window keeps beside the window.
struct DialogData {
    SysDlgProc proc = nullptr;
    intptr_t msgResult = 0;
    intptr_t user = 0;
    bool ended = false;
    intptr_t result = 0;
    SysGdiObject* font = nullptr;   // made for the template's font; the dialog owns it
};

struct Window {
    SysHwnd handle;
    uint32_t threadId;
    Queue* queue;
    Class* cls;
    SysWndProc proc;
    std::u16string text;
    uint32_t style;
    uint32_t exStyle;
    // The styles the frame was laid out for: style changes reach the frame
    // only with SYS_SWP_FRAMECHANGED.
    uint32_t frameStyle;
    uint32_t frameExStyle;
    SysHwnd parent;      // of a child
    SysHwnd owner;       // of a top-level window
    uintptr_t id;
    SysRect rect;        // the window, in the parent's client coordinates (screen for top-level)
    intptr_t userData = 0;
    std::vector<SysHwnd> children;   // top first
    SysHwnd lastActivePopup = nullptr;
    SysHwnd lastFocus = nullptr;     // the focus inside this top-level window when it was active last
    // Painting.
    bool invalid = true;
    bool erase = true;
    SysRect invalidRect{};
    SysGdiObject* surface = nullptr;
    uint8_t* surfaceBits = nullptr;
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    SysDc* dc = nullptr;             // the paint or drawing context out now
    uint32_t dcThread = 0;
    bool painted = false;            // the surface holds a finished paint
    // Input.
    bool trackLeave = false;
    // Life.
    bool created = false;            // creation messages done
    bool destroying = false;
    // Controls.
    uint32_t check = 0;
    uint32_t limit = SYS_EDIT_DEFAULT_LIMIT;
    SysGdiObject* font = nullptr;
    std::unique_ptr<DialogData> dialog;
};

// Records of the posted and input lists.
enum class Kind : uint8_t {
    Message,       // a message the program posted
    Input,         // a message from the user (updates the thread's key state when taken)
    Activate,      // the system activates window (extra: 1 for a click)
    Deactivate,    // the thread loses the activation to window
    ActivateNext,  // window was hidden or minimised by another thread: activate the next one
};

struct Posted {
    SysMsg msg;
    Kind kind;
    intptr_t extra;
};

struct SentItem {
    SysHwnd window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    Queue* sender;       // null for a notification (heap-allocated, freed by the receiver)
    bool done = false;
    intptr_t result = 0;
};

struct Timer {
    SysHwnd window;
    uintptr_t id;
    uint64_t periodNs;
    uint64_t dueNs;
};

struct FdWatch {
    uint32_t interest;
    SysUserFdProc proc;
    void* argument;
    uint32_t generation;
};

struct Queue {
    uint32_t threadId = 0;
    std::deque<Posted> posted;
    std::deque<Posted> input;
    std::deque<SentItem*> sent;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    uint8_t keys[256] = {};
    bool altAlone = false;           // Alt went down and no other key since
    SysHwnd active = nullptr;
    SysHwnd focus = nullptr;
    std::vector<SysHwnd> windows;    // every window of the thread, oldest first
    // The wait.
    int epollFd = -1;
    int wakeFd = -1;
    std::unordered_map<int, FdWatch> fds;
    uint32_t fdGeneration = 0;
};

struct Clipboard {
    uint32_t openThread = 0;
    bool hasText = false;
    bool changed = false;   // set or emptied since it was opened
    std::u16string text;
};

struct DoubleClick {
    SysHwnd window = nullptr;
    uint32_t button = 0;
    uint64_t timeNs = 0;
    SysPoint point{};
    bool armed = false;
};

struct State {
    SysOwnedMutex lock;
    std::unordered_map<uintptr_t, Window*> windows;
    uintptr_t nextHandle = 0x10000;
    std::vector<std::unique_ptr<Class>> classes;
    uint16_t nextAtom = 0xC000;
    std::vector<SysHwnd> topLevel;   // top first; the topmost band first
    std::unordered_map<uint32_t, Queue*> queues;
    // Activation.
    SysHwnd foreground = nullptr;
    bool appActive = true;
    SysHwnd lastForeground = nullptr;   // to give back when the program is activated again
    SysHwnd capture = nullptr;
    // Cursor and screen.
    SysPoint cursor{0, 0};
    bool clipped = false;
    SysRect clip{};
    int showCount = 0;
    SysHcursor cursorShape = SYS_IDC_ARROW;
    int32_t screenWidth = 1920;
    int32_t screenHeight = 1080;
    // Monitors as the display set them; none: one covering the screen.
    std::vector<SysRect> monitors;
    std::vector<SysRect> workAreas;
    uint32_t stickyKeys = SYS_SKF_AVAILABLE | SYS_SKF_HOTKEYACTIVE;
    DoubleClick click;
    Clipboard clipboard;
    bool builtinClasses = false;
};

State& S();
using Lock = std::unique_lock<SysOwnedMutex>;

// ---- Windows (window*.cpp) ----
Window* FindLocked(SysHwnd window);
// Fails with SYS_ERROR_INVALID_WINDOW_HANDLE.
Window* FindOrFailLocked(SysHwnd window);
SysHwnd TopLevelOfLocked(SysHwnd window);
bool IsVisibleLocked(const Window* w);   // with every parent
bool IsDescendantLocked(SysHwnd ancestor, SysHwnd window);   // or the same
SysRect FrameInsets(uint32_t style, uint32_t exStyle);
SysPoint ClientOriginLocked(const Window* w);   // screen coordinates
SysRect ClientRectLocked(const Window* w);
SysRect ScreenRectLocked(const Window* w);
// The deepest visible, enabled window whose client area holds the screen
// point; null when none (or the point is on a frame).
SysHwnd WindowFromPointLocked(SysPoint point);
Class* FindClassLocked(const char* name);
void EnsureBuiltinClassesLocked();
void NotifyBackend(SysHwnd window, uint32_t changes);
// Puts a top-level window at the top of its band (topmost windows first).
void BringToFrontLocked(Window* w);

// The table's lock, held while one window is used through its handle: the
// form nearly every call on a window takes. Null, with the thread's last
// error set, when the handle names no window or, given the calling thread's
// queue, a window of another thread.
class HeldWindow {
public:
    explicit HeldWindow(SysHwnd window);
    HeldWindow(SysHwnd window, const Queue* owner);
    HeldWindow(const HeldWindow&) = delete;
    HeldWindow& operator=(const HeldWindow&) = delete;
    operator Window*() const { return m_window; }
    Window* operator->() const { return m_window; }

private:
    Lock m_hold;
    Window* m_window;
};
// Activation, run on the queue's own thread without the lock.
void ActivateOnThread(SysHwnd window, bool click);
void DeactivateOnThread(SysHwnd newActive);
// Moves the activation away from window (hidden, minimised or going) on
// its own thread.
void ActivateNextOnThread(SysHwnd window);
// Makes top the foreground window: at once for a window of this thread,
// through its queue otherwise. Under no lock.
void BringToForeground(SysHwnd top, bool click);

// ---- Queues (queue_linux.cpp) ----
// The calling thread's queue, made on first use. Under no lock.
Queue* CurrentQueue();
Queue* FindQueueLocked(uint32_t threadId);
void WakeLocked(Queue* q);
void PostLocked(Queue* q, const SysMsg& msg, Kind kind, intptr_t extra = 0);
// Same-thread call of a window's procedure.
intptr_t CallProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
SysMsg MakeMsgLocked(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Drops a destroyed window's timers.
void DropTimersLocked(Queue* q, SysHwnd window);
// Ends a thread's queue: its windows go without messages.
void DestroyQueue(Queue* q);
void DestroyQueueWindowsLocked(Queue* q);

// ---- Input (input.cpp) ----
void UpdateThreadKeysLocked(Queue* q, const SysMsg& msg);
// The character of a key-down in the US layout with that key state; 0 for none.
char16_t KeyToChar(uint32_t vk, const uint8_t keys[256]);
uint32_t MouseKeyFlagsLocked();
void ReleaseCaptureOf(SysHwnd window);   // under no lock
// A SYS_WM_MOUSELEAVE for every tracking window the cursor is not over.
void CheckLeaveLocked();
void ResetInputLocked();
// Whether the keyboard itself has the toggle on (its light), whatever the
// threads have taken so far.
bool AsyncToggled(uint32_t vk);

// ---- Keyboard layout (keyboard.cpp) ----
uint32_t UsVkToScan(uint32_t vk);       // left sides for the generic modifiers
uint32_t UsScanToVk(uint32_t scan, bool extended, bool sides);
char16_t UsVkToChar(uint32_t vk, bool shift);

// ---- Controls and dialogs (dialog.cpp) ----
void RegisterControlClassesLocked();
intptr_t DialogWndProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Paints a built-in control or a dialog's face (controlpaint.cpp), as its
// procedure's answer to SYS_WM_PAINT; false for a window that is gone.
enum class ControlKind { Dialog, Static, Button, Edit };
bool PaintControl(SysHwnd window, ControlKind kind);

// ---- Back ends (backend.cpp) ----
const SysUserBackend& Backend();
// The display through SDL2 (user_sdl.cpp).
extern const SysUserBackend g_sysUserSdlBackend;
// Why the display could not be opened the last time it was tried, as SDL
// said it.
std::string SdlStartFailure();
// The display's modes (user_sdl.cpp); false when it is not open.
bool GetDisplayModes(std::vector<SysUserDisplayMode>* modes, SysUserDisplayMode* desktop);

// ---- Cursors (cursor.cpp) ----
void ResetCursorsLocked();

// ---- Windows of other processes (publish_linux.cpp) ----
// Keeps this process's record of a top-level window up to date (called
// with every change the back end hears of, under no lock).
void PublishWindowChanged(SysHwnd window, uint32_t changes);
// A thread's queue ends: its records and request socket go.
void UnpublishThread(uint32_t threadId);
bool IsForeignHandle(SysHwnd window);
SysHwnd ForeignHandle(uint32_t pid, uint64_t id);
// The record of another process's window; false (with
// SYS_ERROR_INVALID_WINDOW_HANDLE) when it is gone, damaged or its process dead.
bool ReadForeign(SysHwnd window, WindowRecord* record);
struct ForeignWindow {
    SysHwnd handle;
    WindowRecord record;
};
// The other processes' windows, topmost ones first.
std::vector<ForeignWindow> ForeignTopLevels();
// Asks the owner to act on its window (kRequestForeground, kRequestShow);
// false when the request could not be delivered.
bool SendForeignRequest(SysHwnd window, uint32_t op, int32_t command);

// ---- Text (text.cpp) ----
std::u16string Utf8To16(const char* text);
std::string Utf16To8(const char16_t* text, size_t units);
// Copies at most chars - 1 units and a terminator; returns the units copied.
int CopyText(const std::u16string& text, char16_t* out, int chars);
int CopyText(const std::u16string& text, char* out, int chars);
bool EqualsNoCase(const std::string& a, const char* b);

// Internal message that edit controls take as the user's typing.
constexpr uint32_t WM_USER_TYPED = 0x03F0;

inline int32_t LoWord(intptr_t v) { return int16_t(uint16_t(uintptr_t(v) & 0xFFFF)); }
inline int32_t HiWord(intptr_t v) { return int16_t(uint16_t((uintptr_t(v) >> 16) & 0xFFFF)); }
inline intptr_t MakeLong(int32_t lo, int32_t hi) {
    return intptr_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16);
}

}  // namespace ISysUser
