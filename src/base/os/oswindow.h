// Windows of the platform layer: window captions, and the small window class
// through which the program shows its own dialog windows.
#pragma once

#include "sys/user/user.h"

#include <cstdint>

// A window's caption: the units written (at most chars - 1, terminated), or
// 0 for a window that is gone.
int OsGetWindowText(SysHwnd window, char16_t* text, int chars);
bool OsSetWindowText(SysHwnd window, const char16_t* text);
