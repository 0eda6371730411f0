/*
 * Hides the active window and drops its topmost placement, but only when it is a topmost popup.
 */
#include "base/os/exe/exeapi.h"

#include "sys/user/user.h"

void ExeHideTopmostWindow() {
    SysHwnd window = SysGetActiveWindow();
    if (!window)
        return;
    uint32_t style = uint32_t(SysGetWindowLongPtr(window, SYS_GWL_STYLE));
    uint32_t exStyle = uint32_t(SysGetWindowLongPtr(window, SYS_GWL_EXSTYLE));
    if (!(style & SYS_WS_POPUP) || !(exStyle & SYS_WS_EX_TOPMOST))
        return;
    // The zeros are ignored: the flags keep position and size.
    SysSetWindowPos(window, SYS_HWND_NOTOPMOST, 0, 0, 0, 0,
                    SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_HIDEWINDOW);
}
