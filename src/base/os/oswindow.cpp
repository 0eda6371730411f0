#include "base/os/oswindow.h"

int OsGetWindowText(SysHwnd window, char16_t* text, int chars) { return SysGetWindowText(window, text, chars); }

bool OsSetWindowText(SysHwnd window, const char16_t* text) { return SysSetWindowText(window, text); }
