// Activation, the foreground window and the keyboard focus.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"

#include <algorithm>

namespace ISysUser {

// Puts a top-level window at the top of its band (topmost windows first).
void BringToFrontLocked(Window* w) {
    ASSERT(S().lock.IsHeld());
    auto& order = S().topLevel;
    // Removing first keeps each window in the order once; for a window just created there is
    // nothing to remove.
    order.erase(std::remove(order.begin(), order.end(), w->handle), order.end());
    auto at = order.begin();
    // With topmost T1 and T2 before A and B, raising B gives T1, T2, B, A, while raising T2 puts
    // it before T1.
    if (!(w->exStyle & SYS_WS_EX_TOPMOST))
        while (at != order.end()) {
            Window* other = FindLocked(*at);
            if (!other || !(other->exStyle & SYS_WS_EX_TOPMOST))
                break;
            ++at;
        }
    order.insert(at, w->handle);
}

static std::vector<SysHwnd> TopLevelsOfQueueLocked(Queue* q) {
    ASSERT(S().lock.IsHeld());
    std::vector<SysHwnd> tops;
    for (SysHwnd h : S().topLevel)
        if (Window* w = FindLocked(h); w && w->queue == q)
            tops.push_back(h);
    return tops;
}

void ActivateOnThread(SysHwnd window, bool click) {
    Queue* q = CurrentQueue();
    SysHwnd old;
    bool threadWasInactive;
    bool minimized;
    std::vector<SysHwnd> tops;
    {
        Lock hold(S().lock);
        SysHwnd top = TopLevelOfLocked(window);
        Window* w = FindLocked(top);
        // A thread can activate just its own windows, and not one that is already being destroyed.
        if (!w || w->queue != q || w->destroying)
            return;
        window = top;
        old = q->active;
        BringToFrontLocked(w);
        // The foreground moves only within its own thread here; another
        // thread's foreground is taken through BringToForeground.
        Window* fg = FindLocked(S().foreground);
        if (S().appActive && (!fg || fg->queue == q))
            S().foreground = window;
        // A window that is already active has been raised by now but gets no activation messages
        // again.
        if (old == window)
            return;
        q->active = window;
        if (Window* owner = FindLocked(w->owner))
            owner->lastActivePopup = window;
        // No active window before means that the thread as a whole becomes active, and then all
        // its top-level windows are told so, between the old window's message and the new one's.
        threadWasInactive = old == nullptr;
        if (threadWasInactive)
            tops = TopLevelsOfQueueLocked(q);
        minimized = (w->style & SYS_WS_MINIMIZE) != 0;
    }
    NotifyBackend(window, SYS_USER_CHANGE_PLACED);
    if (old)
        SysSendMessage(old, SYS_WM_ACTIVATE, SYS_WA_INACTIVE, reinterpret_cast<intptr_t>(window));
    for (SysHwnd t : tops)
        SysSendMessage(t, SYS_WM_ACTIVATEAPP, 1, 0);
    // The low word says how the window was activated and the high word is nonzero for a minimized
    // one; the last argument is the window losing the activation, or null.
    SysSendMessage(window, SYS_WM_ACTIVATE,
                   (click ? SYS_WA_CLICKACTIVE : SYS_WA_ACTIVE) | (minimized ? 0x10000u : 0u),
                   reinterpret_cast<intptr_t>(old));
}

void DeactivateOnThread(SysHwnd newActive) {
    Queue* q = CurrentQueue();
    SysHwnd old, focus;
    std::vector<SysHwnd> tops;
    {
        Lock hold(S().lock);
        old = q->active;
        focus = q->focus;
        if (!old && !focus)
            return;
        // Both are cleared before messages are sent, so that handlers already see a thread with
        // nothing active.
        q->active = nullptr;
        q->focus = nullptr;
        if (Window* w = FindLocked(old)) {
            w->lastFocus = focus;
            // The foreground is touched just while it is still the old window. BringToForeground
            // has set the new one before it calls this, and that choice has to stand.
            if (S().foreground == old && newActive != old)
                S().foreground = FindLocked(newActive) ? newActive : nullptr;
        }
        tops = TopLevelsOfQueueLocked(q);
    }
    if (old)
        SysSendMessage(old, SYS_WM_ACTIVATE, SYS_WA_INACTIVE, reinterpret_cast<intptr_t>(newActive));
    for (SysHwnd t : tops)
        SysSendMessage(t, SYS_WM_ACTIVATEAPP, 0, 0);
    if (focus)
        SysSendMessage(focus, SYS_WM_KILLFOCUS, 0, 0);
    // A program without the activation has no mouse capture either.
    SysHwnd capture = SysGetCapture();
    if (capture)
        ReleaseCaptureOf(capture);
}

void ActivateNextOnThread(SysHwnd window) {
    Queue* q = CurrentQueue();
    SysHwnd next = nullptr;
    {
        Lock hold(S().lock);
        // The activation has already moved on, so there is nothing to hand over.
        if (q->active != window)
            return;
        // A successor has to be another live window of this thread that the user could work with:
        // visible, enabled, not minimized and not inside the window that is going.
        auto usable = [&](Window* w) {
            return w && w->queue == q && w->handle != window && !w->destroying &&
                   (w->style & SYS_WS_VISIBLE) && !(w->style & (SYS_WS_DISABLED | SYS_WS_MINIMIZE)) &&
                   !IsDescendantLocked(window, w->handle);
        };
        // The owner first, as the system gives the activation back to it.
        Window* w = FindLocked(window);
        if (w && usable(FindLocked(w->owner)))
            next = w->owner;
        for (size_t i = 0; !next && i < S().topLevel.size(); ++i) {
            Window* candidate = FindLocked(S().topLevel[i]);
            // Goes from front to back and passes over windows owned by the one that is losing the
            // activation.
            if (usable(candidate) && FindLocked(candidate->owner) != w)
                next = candidate->handle;
        }
    }
    if (next) {
        ActivateOnThread(next, false);
    } else {
        DeactivateOnThread(nullptr);
        Lock hold(S().lock);
        if (S().foreground == window)
            S().foreground = nullptr;
    }
}

void BringToForeground(SysHwnd window, bool fromUser) {
    const uint32_t me = SysGetCurrentThreadId();
    Lock hold(S().lock);
    SysHwnd top = TopLevelOfLocked(window);
    Window* w = FindLocked(top);
    if (!w)
        return;
    if (fromUser)
        S().appActive = true;
    if (!S().appActive) {
        // A program in the background may not take the foreground; it gets
        // it back when the user returns to it.
        S().lastForeground = top;
        return;
    }
    SysHwnd previous = S().foreground;
    S().foreground = top;
    S().lastForeground = top;
    BringToFrontLocked(w);
    Window* prev = FindLocked(previous);
    Queue* prevQueue = prev ? prev->queue : nullptr;
    Queue* target = w->queue;
    // Active window and focus belong to a thread's queue, so another thread is asked through a
    // posted entry. A change made by the user is posted even to the calling thread, and just a
    // program's own call is carried out directly.
    if (prevQueue && prevQueue != target) {
        if (prevQueue->threadId == me && !fromUser) {
            // Deactivation sends messages, whose handlers may take the lock again or destroy
            // windows; hence the lookup of top further down.
            hold.unlock();
            DeactivateOnThread(top);
            hold.lock();
        } else {
            PostLocked(prevQueue, MakeMsgLocked(top, SYS_WM_NULL, 0, 0), Kind::Deactivate);
        }
    }
    if (!FindLocked(top))
        return;
    if (target->threadId == me && !fromUser) {
        hold.unlock();
        ActivateOnThread(top, false);
    } else {
        PostLocked(target, MakeMsgLocked(top, SYS_WM_NULL, 0, 0), Kind::Activate, fromUser ? 1 : 0);
    }
}

}  // namespace ISysUser

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Activation and focus

SysHwnd SysGetForegroundWindow() {
    Lock hold(S().lock);
    return S().foreground;
}

bool SysSetForegroundWindow(SysHwnd window) {
    if (IsForeignHandle(window))
        return SendForeignRequest(window, kRequestForeground, 0);
    {
        Lock hold(S().lock);
        if (!FindOrFailLocked(window))
            return false;
        // Remembers the request for when the program becomes active and reports failure.
        // BringToForeground tests this again, because the lock is released in between.
        if (!S().appActive) {
            S().lastForeground = TopLevelOfLocked(window);
            return false;
        }
    }
    BringToForeground(window, false);
    return true;
}

SysHwnd SysGetActiveWindow() {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    // A handle left behind by a window that no longer exists is reported as null.
    return q && FindLocked(q->active) ? q->active : nullptr;
}

SysHwnd SysSetActiveWindow(SysHwnd window) {
    Queue* q = CurrentQueue();
    SysHwnd old;
    {
        HeldWindow w(window, q);
        if (!w)
            return nullptr;
        // Read before the activation changes it. A null result can thus mean failure or that no
        // window was active before.
        old = q->active;
    }
    ActivateOnThread(window, false);
    return old;
}

SysHwnd SysGetFocus() {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    return q && FindLocked(q->focus) ? q->focus : nullptr;
}

SysHwnd SysSetFocus(SysHwnd window) {
    Queue* q = CurrentQueue();
    if (!window) {
        SysHwnd old;
        {
            Lock hold(S().lock);
            old = q->focus;
            q->focus = nullptr;
        }
        if (old)
            SysSendMessage(old, SYS_WM_KILLFOCUS, 0, 0);
        return old;
    }
    SysHwnd top;
    bool activate;
    {
        HeldWindow w(window, q);
        if (!w)
            return nullptr;
        top = TopLevelOfLocked(window);
        // A hidden window (a dialog being built) keeps the focus for when it
        // is shown and activated.
        Window* t = FindLocked(top);
        // No focus message is sent in this case, and the focus the thread has now is returned
        // unchanged. The top-level window is sure to be found, as the lock has been held since the
        // lookup.
        if (!(t->style & SYS_WS_VISIBLE)) {
            t->lastFocus = window;
            return FindLocked(q->focus) ? q->focus : nullptr;
        }
        activate = q->active != top;
    }
    if (activate)
        ActivateOnThread(top, false);
    SysHwnd old;
    {
        Lock hold(S().lock);
        // Activation ran messages, so the window may be gone, or a handler may already have given
        // it the focus; in that case no second message is sent.
        if (!FindLocked(window))
            return nullptr;
        old = q->focus;
        if (old == window)
            return old;
        // Set before the messages: when the focus moves from A to B, A's handler for losing it
        // already sees B as the focus. A is told about B, and then B about A.
        q->focus = window;
        if (Window* t = FindLocked(TopLevelOfLocked(window)))
            t->lastFocus = window;
    }
    if (old)
        SysSendMessage(old, SYS_WM_KILLFOCUS, reinterpret_cast<uintptr_t>(window), 0);
    SysSendMessage(window, SYS_WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
    return old;
}
