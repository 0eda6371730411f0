// The default window procedure.
#include "sys/user/user_internal.h"

#include <algorithm>
#include <cstdint>

using namespace ISysUser;

// ---------------------------------------------------------------------------
// The default procedure

intptr_t SysDefWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case SYS_WM_NCCREATE:
        return 1;
    case SYS_WM_SETTEXT: {
        bool top;
        {
            // The inner scope gives up the lock before NotifyBackend runs below; the child bit is
            // copied out because w is gone by then.
            HeldWindow w(window);
            if (!w)
                return 0;
            w->text = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
            top = !(w->style & SYS_WS_CHILD);
        }
        if (top)
            NotifyBackend(window, SYS_USER_CHANGE_TEXT);
        return 1;
    }
    case SYS_WM_GETTEXT: {
        HeldWindow w(window);
        // The count arrives pointer-sized but CopyText takes an int, so it is clamped first:
        // 0x100000000 becomes INT32_MAX instead of being cut down to 0.
        return w ? CopyText(w->text, reinterpret_cast<char16_t*>(lParam), int(std::min<uintptr_t>(wParam, INT32_MAX)))
                 : 0;
    }
    case SYS_WM_GETTEXTLENGTH: {
        HeldWindow w(window);
        return w ? intptr_t(w->text.size()) : 0;
    }
    case SYS_WM_PAINT: {
        SysPaintStruct paint;
        // SysBeginPaint clears the invalid mark even though nothing is drawn here, so a window
        // that leaves painting to this procedure does not stay invalid.
        if (SysBeginPaint(window, &paint))
            SysEndPaint(window, &paint);
        return 0;
    }
    case SYS_WM_ERASEBKGND: {
        SysGdiObject* brush;
        SysRect client;
        {
            HeldWindow w(window);
            if (!w)
                return 0;
            brush = w->cls->info.background;
            client = ClientRectLocked(w);
        }
        // A result of 0 tells SysBeginPaint that the background was not erased, and it then leaves
        // paint->erase set for the painter.
        if (!brush || !wParam)
            return 0;
        SysFillRect(reinterpret_cast<SysDc*>(wParam), &client, brush);
        return 1;
    }
    case SYS_WM_CLOSE:
        SysDestroyWindow(window);
        return 0;
    case SYS_WM_SYSCOMMAND:
        // The low four bits are dropped before comparing, so 0x1234 would be matched as 0x1230.
        switch (wParam & 0xFFF0) {
        case SYS_SC_CLOSE:
            // Closing goes through a message, so the window's own procedure can refuse it before
            // SysDestroyWindow is reached.
            SysSendMessage(window, SYS_WM_CLOSE, 0, 0);
            break;
        case SYS_SC_MINIMIZE:
            SysShowWindow(window, SYS_SW_MINIMIZE);
            break;
        case SYS_SC_RESTORE:
            SysShowWindow(window, SYS_SW_RESTORE);
            break;
        default:
            break;   // no window menu, no maximising
        }
        return 0;
    case SYS_WM_SYSKEYDOWN:
        // Auto-repeats are ignored, so holding the keys down asks for one close, not a series of
        // them.
        if (wParam == SYS_VK_F4 && (lParam & SYS_KF_ALTDOWN) && !(lParam & SYS_KF_REPEAT)) {
            SysHwnd top;
            {
                Lock hold(S().lock);
                top = TopLevelOfLocked(window);
            }
            SysSendMessage(top, SYS_WM_SYSCOMMAND, SYS_SC_CLOSE, 0);
        }
        return 0;
    case SYS_WM_SYSKEYUP:
    case SYS_WM_SYSCHAR: {
        Queue* q = CurrentQueue();
        SysHwnd top;
        bool alone;
        {
            Lock hold(S().lock);
            top = TopLevelOfLocked(window);
            alone = q->altAlone;
        }
        // Alt on its own, and Alt with a character, ask for the window menu.
        if (message == SYS_WM_SYSCHAR)
            SysSendMessage(top, SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, intptr_t(wParam));
        else if ((wParam == SYS_VK_MENU || wParam == SYS_VK_F10) && alone)
            SysSendMessage(top, SYS_WM_SYSCOMMAND, SYS_SC_KEYMENU, 0);
        return 0;
    }
    case SYS_WM_ACTIVATE:
        // The low word is the activation state and the high word is nonzero for a minimized
        // window, so 0x00010001 does not take the focus.
        if ((wParam & 0xFFFF) != SYS_WA_INACTIVE && !(wParam >> 16))
            SysSetFocus(window);
        return 0;
    default:
        return 0;
    }
}
