// The system's side of windows: what a display back end (or a test playing
// the user) does to deliver input, and what it learns from the windows.
//
// The windows and queues of sys/user/user.h need nothing of a display; a
// back end only mirrors them. The one linked in so far is "null" (headless:
// no display, message boxes answer with their default button, modal dialogs
// are cancelled). A real display comes later behind the same slot table.
//
// Input enters here as the user would make it: the system picks the window
// (focus window of the foreground thread for keys, the capture window or the
// window under the cursor for the mouse), updates the keyboard state and
// queues the messages. These calls may come from any thread.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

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
};

// Makes the back end of that name current; false for an unknown name.
bool SysUserUseBackend(const char* name);
// Adds a back end to those SysUserUseBackend can choose.
void SysUserRegisterBackend(const SysUserBackend* backend);
// Makes backend current and returns the previous one (null: "null").
const SysUserBackend* SysUserInstallBackend(const SysUserBackend* backend);
const SysUserBackend& SysUserGetBackend();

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
// The display's size; windows stay where they are.
void SysUserOsSetScreenSize(int32_t width, int32_t height);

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
