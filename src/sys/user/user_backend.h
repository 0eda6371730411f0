// The system's side of windows: what a display back end (or a test playing
// the user) does to deliver input, and what it learns from the windows.
//
// The windows and queues of sys/user/user.h need nothing of a display; a
// back end only mirrors them. Two are linked in: "null" (headless: no
// display, message boxes answer with their default button, modal dialogs
// are cancelled) and "sdl" (each top-level window is a window on the
// display, through SDL2). SysUserChooseDisplay picks
// one from the setting and whether a display is there; headless is the
// default whenever there is none, and in tests.
//
// Input enters here as the user would make it: the system picks the window
// (focus window of the foreground thread for keys, the capture window or the
// window under the cursor for the mouse), updates the keyboard state and
// queues the messages. These calls may come from any thread.
#pragma once

#include "sys/user/user.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Back ends

// What changed about a top-level window (bits).
constexpr uint32_t SYS_USER_CHANGE_CREATED = 0x01;
constexpr uint32_t SYS_USER_CHANGE_SHOWN = 0x02;     // shown, hidden, minimised or restored
constexpr uint32_t SYS_USER_CHANGE_PLACED = 0x04;    // moved, sized or reordered
constexpr uint32_t SYS_USER_CHANGE_TEXT = 0x08;
constexpr uint32_t SYS_USER_CHANGE_DESTROYED = 0x10;

// The slot table. Every member is called without a lock of this interface
// held, on the thread that made the change.
struct SysUserBackend {
    const char* name;
    void (*windowChanged)(SysHwnd window, uint32_t changes);
    // A paint or drawing context of the window ended: its surface has news.
    void (*windowPainted)(SysHwnd window);
    // The program moved, showed, hid or clipped the cursor.
    void (*cursorChanged)();
    // Shows a modal message box and returns the id of the button chosen, or
    // 0 when it cannot show one (the default button then answers).
    int (*messageBox)(SysHwnd owner, const char16_t* text, const char16_t* caption, uint32_t type);
    // A modal dialog found no message: the user's turn. The back end acts
    // through the user's side below and returns true (the dialog looks at
    // its messages again), or returns false (it waits for its timers and
    // for other threads before the next turn).
    bool (*dialogIdle)(SysHwnd dialog);
    // Called by SysUserUseBackend when the back end becomes current (false:
    // it cannot run, and the current one stays) and when another replaces it.
    bool (*start)();
    void (*stop)();
    // The clipboard of the display. set: the program closed the clipboard
    // after putting text on it; the display's clipboard gets a copy. get:
    // the text on the display's clipboard when the program opens it or asks
    // whether there is text (true with the text; false when it has none).
    void (*clipboardSet)(const char16_t* text, uint32_t units);
    bool (*clipboardGet)(std::u16string* text);
    // Waits until the display shows every change made before the call and
    // has handed on the input it had received.
    void (*sync)();
    // The display's own window behind a top-level window, for a drawing
    // back end that presents into it (OpenGL); null when there is none.
    void* (*claimWindow)(SysHwnd window);
};

// Makes the back end of that name current; false for an unknown name or
// one that cannot start (the current one then stays).
bool SysUserUseBackend(const char* name);
// Adds a back end to those SysUserUseBackend can choose.
void SysUserRegisterBackend(const SysUserBackend* backend);
// Makes backend current and returns the previous one (null: "null").
const SysUserBackend* SysUserInstallBackend(const SysUserBackend* backend);
const SysUserBackend& SysUserGetBackend();

// The setting that chooses the display: the environment variable
// ZV_DISPLAY, "sdl" (a window on the display, or headless when none can be
// opened), "null" (headless), or unset / "auto" ("sdl" when DISPLAY or
// WAYLAND_DISPLAY names a display). The test programs set "null" for
// themselves and the programs they start. Returns the name of the back end
// now current. When the run is headless although no one asked for that
// ("null"), *why (when given) says why in one line for the terminal; it is
// empty otherwise.
const char* SysUserChooseDisplay(std::string* why = nullptr);
// Back to headless: the display's windows close (the program's stay).
void SysUserEndDisplay();

// A mode of the display: its size in pixels and refresh rate (0: unknown).
struct SysUserDisplayMode {
    int32_t width;
    int32_t height;
    int32_t refresh;
};
// The modes the display's first screen offers, largest first, and the one
// its desktop uses now; false headless (nothing is written then).
bool SysUserGetDisplayModes(std::vector<SysUserDisplayMode>* modes, SysUserDisplayMode* desktop);
// See the back end's sync; returns at once headless.
void SysUserDisplaySync();
// The display's window behind a top-level window (for "sdl" an SDL_Window*
// made for OpenGL drawing), from then on drawn by the caller alone: the
// window's own surface no longer reaches the display. Null headless, and
// for a window that is not a top-level window of this process.
void* SysUserClaimNativeWindow(SysHwnd window);

// ---------------------------------------------------------------------------
// Input from the user

// A key pressed or released. vk may name a side (SYS_VK_LSHIFT ...
// SYS_VK_RMENU): the messages carry the generic code with the side's scan
// code and extended bit. Keys found both on the keypad and elsewhere are the
// dedicated ones (the arrows, Insert ... Page Down, Return) unless flags has
// SYS_USER_KEY_KEYPAD (the keypad's keys with Num Lock off, keypad Enter).
// Keys go as SYS_WM_SYSKEYDOWN/UP while Alt is down without Control, and
// for F10.
constexpr uint32_t SYS_USER_KEY_KEYPAD = 0x1;
void SysUserOsKey(uint32_t vk, bool down, uint32_t flags = 0);
// Sets a toggle (Caps Lock, Num Lock, Scroll Lock) as the keyboard's lights
// show it, for the keyboard and every thread's key state.
void SysUserOsSetKeyToggle(uint32_t vk, bool on);

constexpr uint32_t SYS_USER_BUTTON_LEFT = 0;
constexpr uint32_t SYS_USER_BUTTON_RIGHT = 1;
constexpr uint32_t SYS_USER_BUTTON_MIDDLE = 2;
constexpr uint32_t SYS_USER_BUTTON_X1 = 3;
constexpr uint32_t SYS_USER_BUTTON_X2 = 4;
// Moves the cursor to (x, y) on the screen (kept inside the clip rectangle).
// Consecutive moves to one window that it has not taken yet merge into the
// last one, as the system does.
void SysUserOsMouseMove(int32_t x, int32_t y);
// A button pressed on an inactive top-level window activates it first.
void SysUserOsMouseButton(uint32_t button, bool down);
void SysUserOsMouseWheel(int32_t delta);
// The user switched to another program (false) or back (true).
void SysUserOsActivateApp(bool active);
// The user pressed the close box of a top-level window.
void SysUserOsCloseWindow(SysHwnd window);
// The user chose a command of the window's frame (SYS_SC_MINIMIZE,
// SYS_SC_MAXIMIZE, SYS_SC_RESTORE, SYS_SC_CLOSE): the window gets
// SYS_WM_SYSCOMMAND, as input.
void SysUserOsSysCommand(SysHwnd window, uint32_t command);
// The user moved or sized a top-level window by its frame: its client area
// is now width x height at (x, y) on the screen. The window is placed as by
// SysSetWindowPos (which tells it by SYS_WM_MOVE and SYS_WM_SIZE).
void SysUserOsPlaceWindow(SysHwnd window, int32_t x, int32_t y, int32_t width, int32_t height);
// Text the keyboard layout cannot make (another layout, an input method's
// result): each unit reaches the focus window as SYS_WM_CHAR, as input.
void SysUserOsText(const char16_t* text, uint32_t units);
// The display's size; windows stay where they are. A change reaches every
// top-level window as SYS_WM_DISPLAYCHANGE (32 bits per pixel).
void SysUserOsSetScreenSize(int32_t width, int32_t height);

// The display's monitors (screen rectangles, the first the primary one) and
// the work area of each; count 0 goes back to one monitor covering the
// screen, whose work area is the whole screen. Windows stay where they are.
void SysUserOsSetMonitors(const SysRect* monitors, const SysRect* workAreas, uint32_t count);

// The user at a dialog. Each acts like the user's click or typing, on the
// control's thread (sent across threads), and fails (false) when a user
// could not do it: the control is hidden, disabled or read-only.
// Click: a button is clicked (a check box toggles first).
bool SysUserClick(SysHwnd control);
// Type: an edit control's text becomes text, cut to its limit.
bool SysUserType(SysHwnd control, const char16_t* text);

// The pixels of a window's client surface (24-bit top-down rows) as the last
// paint left them; false before the first paint.
struct SysUserSurface {
    const uint8_t* bits;
    int32_t width;
    int32_t height;
    int32_t stride;
};
bool SysUserGetSurface(SysHwnd window, SysUserSurface* surface);
// What the client area of window shows: its surface with the surfaces of its
// visible children laid over it (24-bit top-down rows, into bits, which has
// height rows of stride bytes; parts outside width x height are cut).
// False while the window or one of those children is being drawn (its
// paint's end brings windowPainted), or before the window's first paint.
bool SysUserComposeClient(SysHwnd window, uint8_t* bits, int32_t width, int32_t height, int32_t stride);

// The shape of a cursor as 0xAARRGGBB pixels (for a back end to show);
// false for 0 and for handles that are no cursor. The built-in arrow is
// drawn here too.
struct SysUserCursorImage {
    int32_t width, height;
    int32_t hotX, hotY;
    const uint32_t* pixels;   // width x height, rows top down; valid until the cursor is destroyed
};
bool SysUserGetCursorImage(SysHcursor cursor, SysUserCursorImage* image);
// Whether the cursor shows (the show count is 0 or more), and where the
// program keeps it.
struct SysUserCursorState {
    bool shown;
    SysHcursor shape;
    SysPoint position;
    bool clipped;
    SysRect clip;
};
void SysUserGetCursorState(SysUserCursorState* state);

// ---------------------------------------------------------------------------
// Descriptors in a thread's message wait
//
// Another stand-in (sockets) or a back end (a display connection) can have
// a thread's message calls watch a file descriptor: whenever that thread is
// in SysGetMessage, SysPeekMessage, SysWaitMessage or a modal loop, and the
// descriptor is ready for what was asked, proc runs on that thread (it
// usually posts a message). Each watch fires once: the bits delivered leave
// the interest until SysUserWatchFd asks for them again. Errors and hang-ups
// come as both bits.

constexpr uint32_t SYS_USER_FD_READ = 0x1;
constexpr uint32_t SYS_USER_FD_WRITE = 0x2;
using SysUserFdProc = void (*)(void* argument, int fd, uint32_t ready);

// Adds or re-arms the watch of fd on the thread's queue (the thread must
// have one: SYS_ERROR_INVALID_THREAD_ID otherwise). interest 0 keeps the
// watch but asks for nothing.
bool SysUserWatchFd(uint32_t threadId, int fd, uint32_t interest, SysUserFdProc proc, void* argument);
// Ends the watch. From another thread a delivery already under way may
// still run once after this returns; from the owning thread none will.
bool SysUserUnwatchFd(uint32_t threadId, int fd);
