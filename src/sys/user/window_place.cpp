// Showing, enabling and placing windows, and how they stand to each other.
#include "sys/user/user_internal.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"
#include "sys/kernel/thread.h"

#include <algorithm>

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Showing, enabling, placing

bool SysShowWindow(SysHwnd window, int command) {
    if (IsForeignHandle(window)) {
        // Another process's window: its owner shows it on its own thread.
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return false;
        // The request is handed over after the record was read, so the result below is the
        // visibility from before this command.
        SendForeignRequest(window, kRequestShow, command);
        return record.visible;
    }
    const uint32_t me = SysGetCurrentThreadId();
    // These are filled in under the lock and used after it is released, when w may no longer be
    // touched.
    bool wasVisible, visible, wasMinimized, minimized, top, own, wasActive;
    SysRect client;
    {
        HeldWindow w(window);
        if (!w)
            return false;
        wasVisible = (w->style & SYS_WS_VISIBLE) != 0;
        wasMinimized = (w->style & SYS_WS_MINIMIZE) != 0;
        switch (command) {
        case SYS_SW_HIDE:
            // The minimize bit is kept, so a window hidden while minimized is still minimized when
            // SYS_SW_SHOW brings it back.
            w->style &= ~SYS_WS_VISIBLE;
            break;
        case SYS_SW_SHOWNORMAL:
        case SYS_SW_RESTORE:
            w->style = (w->style | SYS_WS_VISIBLE) & ~SYS_WS_MINIMIZE;
            break;
        case SYS_SW_SHOW:
        case SYS_SW_SHOWNOACTIVATE:
        case SYS_SW_SHOWNA:
            w->style |= SYS_WS_VISIBLE;
            break;
        case SYS_SW_SHOWMINIMIZED:
        case SYS_SW_MINIMIZE:
        case SYS_SW_SHOWMINNOACTIVE:
            // A minimized window also counts as visible; the two bits are separate.
            w->style |= SYS_WS_VISIBLE | SYS_WS_MINIMIZE;
            break;
        default:
            // An unknown command leaves the style unchanged and sends no messages.
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return wasVisible;
        }
        visible = (w->style & SYS_WS_VISIBLE) != 0;
        minimized = (w->style & SYS_WS_MINIMIZE) != 0;
        // The whole client is repainted only when the window comes into view or changes its
        // minimized state. Showing a window that is already shown costs no repaint.
        if (visible && (!wasVisible || wasMinimized != minimized)) {
            w->invalid = true;
            w->erase = true;
            w->invalidRect = ClientRectLocked(w);
            WakeLocked(w->queue);
        }
        top = !(w->style & SYS_WS_CHILD);
        own = w->threadId == me;
        wasActive = top && w->queue->active == window;
        client = ClientRectLocked(w);
        // Activation belongs to the thread that owns the window. For another thread's active
        // window the work is queued there; for the caller's own window ActivateNextOnThread is
        // called further down.
        if (top && ((!visible && wasActive) || (minimized && !wasMinimized && wasActive)) && !own)
            PostLocked(w->queue, MakeMsgLocked(window, SYS_WM_NULL, 0, 0), Kind::ActivateNext);
    }
    // From here on the lock is released, because these messages can run window procedures that
    // call back into these functions.
    if (visible != wasVisible)
        SysSendNotifyMessage(window, SYS_WM_SHOWWINDOW, visible ? 1 : 0, 0);
    // A minimized window reports a size of 0; otherwise the client size taken after the style
    // change is packed into one value.
    if (minimized != wasMinimized)
        SysSendNotifyMessage(window, SYS_WM_SIZE, minimized ? SYS_SIZE_MINIMIZED : SYS_SIZE_RESTORED,
                             minimized ? 0 : MakeLong(client.right, client.bottom));
    if (top && (visible != wasVisible || minimized != wasMinimized))
        NotifyBackend(window, SYS_USER_CHANGE_SHOWN);
    if (top) {
        // SYS_SW_SHOWMINIMIZED minimizes without passing activation on, and is listed below among
        // the commands that activate.
        const bool leaves = !visible || (minimized && command == SYS_SW_MINIMIZE);
        if (leaves && wasActive && own)
            ActivateNextOnThread(window);
        const bool activates = command == SYS_SW_SHOWNORMAL || command == SYS_SW_RESTORE ||
                               command == SYS_SW_SHOW || command == SYS_SW_SHOWMINIMIZED;
        if (activates && visible)
            BringToForeground(window, false);
    }
    // The result is the earlier visibility, not success: showing a hidden window returns false.
    return wasVisible;
}

bool SysIsWindowVisible(SysHwnd window) {
    if (IsForeignHandle(window)) {
        WindowRecord record;
        // The foreign record carries a ready visibility flag, whereas a local window is worked out
        // by IsVisibleLocked under the lock.
        return ReadForeign(window, &record) && record.visible;
    }
    Lock hold(S().lock);
    Window* w = FindLocked(window);
    return w && IsVisibleLocked(w);
}

bool SysIsIconic(SysHwnd window) {
    Lock hold(S().lock);
    Window* w = FindLocked(window);
    return w && (w->style & SYS_WS_MINIMIZE);
}

bool SysEnableWindow(SysHwnd window, bool enable) {
    bool wasDisabled;
    {
        HeldWindow w(window);
        if (!w)
            return false;
        wasDisabled = (w->style & SYS_WS_DISABLED) != 0;
        // The window is already in the wanted state, so no message is sent. Enabling an enabled
        // window compares false with false and returns here.
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~SYS_WS_DISABLED;
        else
            w->style |= SYS_WS_DISABLED;
    }
    // Reached only on a real change, and after the lock is released.
    SysSendNotifyMessage(window, SYS_WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool SysIsWindowEnabled(SysHwnd window) {
    Lock hold(S().lock);
    Window* w = FindLocked(window);
    return w && !(w->style & SYS_WS_DISABLED);
}

bool SysSetWindowPos(SysHwnd window, SysHwnd insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) {
    bool moved, sized, top, shown = false, hidden = false, reordered = false, activate;
    SysRect client;
    SysPoint origin;
    {
        HeldWindow w(window);
        if (!w)
            return false;
        top = !(w->style & SYS_WS_CHILD);
        // The old client and insets must be read before the rectangle and frame styles change,
        // since both comparisons below depend on them.
        const SysRect oldClient = ClientRectLocked(w);
        const SysRect oldInsets = FrameInsets(w->frameStyle, w->frameExStyle);
        SysRect r = w->rect;
        if (!(flags & SYS_SWP_NOMOVE)) {
            // The far edges move by the same distance, using the old left and top, so they must be
            // updated first. Moving a window at 10 to 110 to x = 30 gives 30 to 130.
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (!(flags & SYS_SWP_NOSIZE)) {
            // Runs after the move, so the size is measured from the new corner. Negative sizes
            // become 0.
            r.right = r.left + std::max(width, 0);
            r.bottom = r.top + std::max(height, 0);
        }
        // Frame insets are computed from these two copies, not from the live styles. A style
        // change therefore affects the client area only once this flag is passed.
        if (flags & SYS_SWP_FRAMECHANGED) {
            w->frameStyle = w->style;
            w->frameExStyle = w->exStyle;
        }
        moved = r.left != w->rect.left || r.top != w->rect.top;
        w->rect = r;
        client = ClientRectLocked(w);
        sized = client.right != oldClient.right || client.bottom != oldClient.bottom;
        const SysRect insets = FrameInsets(w->frameStyle, w->frameExStyle);
        // A move here means that the client origin moved, so a wider frame counts even if the
        // outer rectangle stayed in place.
        moved = moved || insets.left != oldInsets.left || insets.top != oldInsets.top;
        origin = {r.left + insets.left, r.top + insets.top};
        // Only a changed client size invalidates the window; a plain move keeps its pixels.
        if (sized && !(flags & SYS_SWP_NOREDRAW)) {
            w->invalid = true;
            w->erase = true;
            w->invalidRect = client;
            WakeLocked(w->queue);
        }
        if (!(flags & SYS_SWP_NOZORDER)) {
            reordered = true;
            // Top-level windows share one list and children are ordered within their parent. In
            // both, the front is the top. This must stay a reference, as the branches below edit
            // the list itself.
            std::vector<SysHwnd>& order = top ? S().topLevel : FindLocked(w->parent)->children;
            if (top && insertAfter == SYS_HWND_TOPMOST) {
                // The topmost bit is set before BringToFrontLocked is called, so that call already
                // sees the window's new group.
                w->exStyle |= SYS_WS_EX_TOPMOST;
                BringToFrontLocked(w);
            } else if (top && insertAfter == SYS_HWND_NOTOPMOST) {
                w->exStyle &= ~SYS_WS_EX_TOPMOST;
                BringToFrontLocked(w);
            } else if (insertAfter == SYS_HWND_TOP) {
                if (top) {
                    BringToFrontLocked(w);
                } else {
                    order.erase(std::remove(order.begin(), order.end(), window), order.end());
                    order.insert(order.begin(), window);
                }
            } else if (insertAfter == SYS_HWND_BOTTOM) {
                // Going to the bottom also ends topmost status for a top-level window.
                order.erase(std::remove(order.begin(), order.end(), window), order.end());
                if (top)
                    w->exStyle &= ~SYS_WS_EX_TOPMOST;
                // An insertAfter that is the window itself or is not in this list falls through
                // every branch, leaving the order as it was.
                order.push_back(window);
            } else if (insertAfter != window && std::count(order.begin(), order.end(), insertAfter)) {
                order.erase(std::remove(order.begin(), order.end(), window), order.end());
                // The neighbour is looked up after the erase, because erasing shifts positions.
                // Placing A after C in A, B, C first gives B, C and then B, C, A.
                order.insert(std::find(order.begin(), order.end(), insertAfter) + 1, window);
                if (top) {
                    Window* after = FindLocked(insertAfter);
                    // The window takes the topmost state of the one it follows, so topmost and
                    // ordinary windows do not get mixed in the list.
                    w->exStyle = (w->exStyle & ~SYS_WS_EX_TOPMOST) | (after->exStyle & SYS_WS_EX_TOPMOST);
                }
            }
        }
        // A window that is already visible is not shown again, so it gets neither a repaint nor a
        // change notice from this flag.
        if ((flags & SYS_SWP_SHOWWINDOW) && !(w->style & SYS_WS_VISIBLE)) {
            w->style |= SYS_WS_VISIBLE;
            w->invalid = true;
            w->invalidRect = client;
            shown = true;
            WakeLocked(w->queue);
        } else if ((flags & SYS_SWP_HIDEWINDOW) && (w->style & SYS_WS_VISIBLE)) {
            w->style &= ~SYS_WS_VISIBLE;
            hidden = true;
            // As in SysShowWindow, another thread's active window has its replacement chosen
            // through that thread's queue.
            if (top && w->queue->active == window && w->threadId != SysGetCurrentThreadId())
                PostLocked(w->queue, MakeMsgLocked(window, SYS_WM_NULL, 0, 0), Kind::ActivateNext);
        }
        // Activation is the default for a visible top-level window; callers that only want to move
        // it must pass SYS_SWP_NOACTIVATE.
        activate = top && !(flags & SYS_SWP_NOACTIVATE) && !(flags & SYS_SWP_HIDEWINDOW) &&
                   (w->style & SYS_WS_VISIBLE);
    }
    // The lock is released by now. The position sent is the client origin, not the outer corner.
    if (moved)
        SysSendNotifyMessage(window, SYS_WM_MOVE, 0, MakeLong(origin.x, origin.y));
    if (sized)
        SysSendNotifyMessage(window, SYS_WM_SIZE, SYS_SIZE_RESTORED, MakeLong(client.right, client.bottom));
    // All changes go to the backend as one call with combined flags, so moving and showing
    // together gives a single notice.
    if (top && (moved || sized || reordered || shown || hidden))
        NotifyBackend(window, (moved || sized || reordered ? SYS_USER_CHANGE_PLACED : 0) |
                                  (shown || hidden ? SYS_USER_CHANGE_SHOWN : 0));
    // Handles the calling thread's own active window; the queued entry above covers windows of
    // other threads.
    if (hidden && top && SysGetActiveWindow() == window)
        ActivateNextOnThread(window);
    if (activate)
        BringToForeground(window, false);
    return true;
}

bool SysMoveWindow(SysHwnd window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    // The null insertAfter has no effect because SYS_SWP_NOZORDER skips the reordering.
    return SysSetWindowPos(window, nullptr, x, y, width, height,
                           SYS_SWP_NOZORDER | SYS_SWP_NOACTIVATE | (repaint ? 0 : SYS_SWP_NOREDRAW));
}

bool SysGetWindowRect(SysHwnd window, SysRect* rect) {
    HeldWindow w(window);
    if (!w || !rect)
        return false;
    *rect = ScreenRectLocked(w);
    return true;
}

bool SysGetClientRect(SysHwnd window, SysRect* rect) {
    HeldWindow w(window);
    if (!w || !rect)
        return false;
    *rect = ClientRectLocked(w);
    return true;
}

bool SysAdjustWindowRectEx(SysRect* rect, uint32_t style, bool, uint32_t exStyle) {
    if (!rect)
        return false;
    // Grows a wanted client rectangle to the window rectangle around it: with insets of 4, 20, 4
    // and 4, (0, 0, 100, 50) becomes (-4, -20, 104, 54). The unnamed bool changes nothing.
    const SysRect in = FrameInsets(style, exStyle);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return true;
}

bool SysClientToScreen(SysHwnd window, SysPoint* point) {
    HeldWindow w(window);
    if (!w || !point)
        return false;
    // The origin is that of the client area, so the frame is already accounted for;
    // SysScreenToClient subtracts the same value.
    SysPoint origin = ClientOriginLocked(w);
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool SysScreenToClient(SysHwnd window, SysPoint* point) {
    HeldWindow w(window);
    if (!w || !point)
        return false;
    SysPoint origin = ClientOriginLocked(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// ---------------------------------------------------------------------------
// Relations and enumeration

SysHwnd SysGetWindow(SysHwnd window, uint32_t command) {
    HeldWindow w(window);
    if (!w)
        return nullptr;
    if (command == SYS_GW_OWNER)
        return w->owner;
    // The first child is the topmost one.
    if (command == SYS_GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    const std::vector<SysHwnd>* siblings = &S().topLevel;
    if (w->style & SYS_WS_CHILD) {
        Window* parent = FindLocked(w->parent);
        if (!parent)
            return nullptr;
        siblings = &parent->children;
    }
    // The list runs from top to bottom, so the next window lies below this one and the previous
    // one above it. Both ends give null.
    auto at = std::find(siblings->begin(), siblings->end(), window);
    switch (command) {
    case SYS_GW_HWNDFIRST:
        return siblings->front();
    case SYS_GW_HWNDLAST:
        return siblings->back();
    case SYS_GW_HWNDNEXT:
        return at == siblings->end() || at + 1 == siblings->end() ? nullptr : *(at + 1);
    case SYS_GW_HWNDPREV:
        return at == siblings->begin() || at == siblings->end() ? nullptr : *(at - 1);
    default:
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

SysHwnd SysGetParent(SysHwnd window) {
    HeldWindow w(window);
    if (!w)
        return nullptr;
    if (w->style & SYS_WS_CHILD)
        return w->parent;
    // Other top-level windows report null even if they have an owner; SysGetWindow with
    // SYS_GW_OWNER returns it regardless of style.
    return (w->style & SYS_WS_POPUP) ? w->owner : nullptr;
}

SysHwnd SysGetLastActivePopup(SysHwnd window) {
    if (IsForeignHandle(window)) {
        WindowRecord record, popup;
        if (!ReadForeign(window, &record))
            return nullptr;
        SysHwnd last = record.popup ? ForeignHandle(record.pid, record.popup) : nullptr;
        // The popup's record is read just to confirm that it still exists; if that fails, the
        // window itself is the answer.
        return last && ReadForeign(last, &popup) ? last : window;
    }
    HeldWindow w(window);
    if (!w)
        return nullptr;
    // The remembered popup may have been destroyed since, so its handle is looked up before it is
    // returned.
    return FindLocked(w->lastActivePopup) ? w->lastActivePopup : window;
}

uint32_t SysGetWindowThreadProcessId(SysHwnd window, uint32_t* processId) {
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return 0;
        // The process id is optional, and it is left unwritten when the window is not found.
        if (processId)
            *processId = record.pid;
        return record.tid;
    }
    HeldWindow w(window);
    if (!w)
        return 0;
    if (processId)
        *processId = SysGetCurrentProcessId();
    return w->threadId;
}

bool SysEnumWindows(SysEnumWindowsProc proc, intptr_t argument) {
    if (!proc) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<SysHwnd> tops;
    {
        Lock hold(S().lock);
        // The list is copied so that the callback runs without the lock and may create, destroy or
        // reorder windows. A handle may therefore be dead by the time it is passed on.
        tops = S().topLevel;
    }
    // Stopping early still returns true, and it also skips the windows of other processes.
    for (SysHwnd h : tops)
        if (!proc(h, argument))
            return true;
    for (const ForeignWindow& foreign : ForeignTopLevels())
        if (!proc(foreign.handle, argument))
            break;
    return true;
}

SysHwnd SysFindWindow(const char* className, const char* title) {
    std::u16string wide = Utf8To16(title);
    {
        Lock hold(S().lock);
        // Searched from the top down, so the topmost match wins. A null class name or title
        // matches everything; class names ignore case, titles do not.
        for (SysHwnd h : S().topLevel) {
            Window* w = FindLocked(h);
            if (w && (!className || EqualsNoCase(w->cls->name, className)) && (!title || w->text == wide))
                return h;
        }
    }
    // Other processes are searched only when no local window matched, and after the lock is
    // released.
    for (const ForeignWindow& foreign : ForeignTopLevels())
        if ((!className || EqualsNoCase(foreign.record.className, className)) &&
            (!title || Utf8To16(foreign.record.title.c_str()) == wide))
            return foreign.handle;
    return nullptr;
}
