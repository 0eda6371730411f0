// Inside sys/user and its tests: the display through SDL2. One thread of
// its own (the display thread) makes every SDL call: it mirrors the
// top-level windows as SDL windows, copies their surfaces to the screen and
// turns SDL's events into the user's input (user_backend.h). The program's
// threads only queue work for it and wake it; the few calls that need an
// answer (the clipboard, a claimed window, a sync) wait for it, and it never
// waits for them.
#pragma once

#include "sys/user/user.h"

#include <cstdint>
#include <functional>

// The SDL window id behind a top-level window, 0 when it has none (tests
// address their synthetic SDL events with it).
uint32_t SysUserSdlWindowId(SysHwnd window);
// Runs fn on the display thread and waits for it (tests hold the thread
// with it, to see what the display does with work that piles up meanwhile).
void SysUserSdlRunOnDisplay(const std::function<void()>& fn);

// The top-level window behind an SDL window id, null when none.
SysHwnd SysUserSdlWindowOf(uint32_t windowId);

namespace ISysUser {

// Keys: the virtual key of an SDL scancode in the US layout, 0 for none;
// *keypad is set for keys that come from the keypad with Num Lock off and
// for keypad Enter (SYS_USER_KEY_KEYPAD).
uint32_t SdlScancodeToVk(int scancode, bool numLock, bool* keypad);

}  // namespace ISysUser
