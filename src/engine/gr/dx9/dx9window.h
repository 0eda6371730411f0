// The game window of a context: the window Direct3D presents on, its style
// and place for the device mode, and its procedure.
//
// The procedure hands every message of a visible device's window to the OS
// input queue (engine/event/osinput.h), which is how the player's input
// reaches the game; it answers a few messages itself: Alt+Enter and
// maximise switch between the window and full screen, moves and sizes go to
// the front end as device metrics, a display change re-configures the
// device, activation turns off the sticky-keys shortcut while the game has
// the keyboard, and the destruction of the last visible device window ends
// the thread's message loop. Everything runs on the back end's thread,
// which owns the window and pumps its messages.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

struct Dx9Context;

// The window's class; a window left by an older client is closed first.
constexpr const char* DX9_WINDOW_CLASS = "Morwick_Dx_Window_Class";
constexpr const char* DX9_OLD_WINDOW_CLASS = "MOM Class";

// Update flag: place the window at the top of the work area.
constexpr uint32_t DX9_UPDATE_PLACE_AT_TOP = 0x80000;
// Update flags of a display change.
constexpr uint32_t DX9_UPDATE_DISPLAY_CHANGE = 0x2005;

// Makes the window, covering the work area, hidden: 1 made, 0 failed.
uint32_t Dx9WindowCreate(Dx9Context* context);
// Destroys the window (its procedure then forgets it).
void Dx9WindowDestroy(Dx9Context* context);

// The steps of the device update (dx9device.cpp): the style and z-order of
// the mode, the window rectangle for the mode (reported as metrics 6, 7,
// 10 and 11), and the move of the window onto it.
void Dx9WindowApplyStyle(Dx9Context* context);
void Dx9WindowComputePlacement(Dx9Context* context, uint32_t flags);
void Dx9WindowMove(Dx9Context* context);

// The operating system's version word (SysGetVersion) as read when the last
// window was made; the device's reset reads it.
uint32_t Dx9WindowOsVersion();

// The count of device windows not hidden, which the create command and mode
// changes keep in step; the last one's destruction posts the quit message.
void Dx9WindowCountVisible(int32_t change);
uint32_t Dx9WindowVisibleCount();

// Command 2, and command 11: the edit controls' input-method commands,
// for the input-method layer attached to the window.
uint32_t Dx9CmdDestroyWindow(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdIme(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);

intptr_t Dx9WindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
