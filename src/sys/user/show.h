// How a window is shown: the commands of SysShowWindow, which the shell's
// execution takes as well.
#pragma once

constexpr int SYS_SW_HIDE = 0;
constexpr int SYS_SW_SHOWNORMAL = 1;
constexpr int SYS_SW_SHOWMINIMIZED = 2;
constexpr int SYS_SW_SHOWNOACTIVATE = 4;
constexpr int SYS_SW_SHOW = 5;
constexpr int SYS_SW_MINIMIZE = 6;
constexpr int SYS_SW_SHOWMINNOACTIVE = 7;
constexpr int SYS_SW_SHOWNA = 8;
constexpr int SYS_SW_RESTORE = 9;
