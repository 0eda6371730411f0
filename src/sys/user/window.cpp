// Window classes, windows, their places, texts, order and activation, and
// painting onto their client surfaces.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/error.h"
#include "sys/kernel/process.h"
#include "sys/kernel/thread.h"

#include <algorithm>
#include <cstring>

namespace ISysUser {

State& S() {
    // Never destroyed: threads may still be ending while the process exits.
    static State* s_state = new State;
    return *s_state;
}

Window* FindLocked(SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(window));
    return it == S().windows.end() ? nullptr : it->second;
}

Window* FindOrFailLocked(SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    Window* w = FindLocked(window);
    if (!w)
        SysSetLastError(SYS_ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

SysHwnd TopLevelOfLocked(SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    Window* w = FindLocked(window);
    while (w && (w->style & SYS_WS_CHILD)) {
        Window* parent = FindLocked(w->parent);
        if (!parent)
            break;
        w = parent;
    }
    return w ? w->handle : nullptr;
}

bool IsVisibleLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    while (w) {
        if (!(w->style & SYS_WS_VISIBLE))
            return false;
        if (!(w->style & SYS_WS_CHILD))
            return true;
        w = FindLocked(w->parent);
    }
    return false;
}

bool IsDescendantLocked(SysHwnd ancestor, SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    for (Window* w = FindLocked(window); w; w = (w->style & SYS_WS_CHILD) ? FindLocked(w->parent) : nullptr)
        if (w->handle == ancestor)
            return true;
    return false;
}

SysRect FrameInsets(uint32_t style, uint32_t exStyle) {
    int32_t frame = 0;
    if (style & SYS_WS_THICKFRAME)
        frame = 4;
    else if ((style & SYS_WS_DLGFRAME) || (exStyle & SYS_WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & SYS_WS_BORDER)
        frame = 1;
    const int32_t caption = (style & SYS_WS_CAPTION) == SYS_WS_CAPTION ? 23 : 0;
    return {frame, frame + caption, frame, frame};
}

SysRect ClientRectLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    if (w->style & SYS_WS_MINIMIZE)
        return {0, 0, 0, 0};
    const SysRect in = FrameInsets(w->frameStyle, w->frameExStyle);
    const int32_t width = (w->rect.right - w->rect.left) - in.left - in.right;
    const int32_t height = (w->rect.bottom - w->rect.top) - in.top - in.bottom;
    return {0, 0, std::max(width, 0), std::max(height, 0)};
}

// The origin of the window's own rectangle on the screen.
static SysPoint WindowOriginLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    SysPoint origin{w->rect.left, w->rect.top};
    if (w->style & SYS_WS_CHILD) {
        if (const Window* parent = FindLocked(w->parent)) {
            SysPoint p = ClientOriginLocked(parent);
            origin.x += p.x;
            origin.y += p.y;
        }
    }
    return origin;
}

SysPoint ClientOriginLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    SysPoint origin = WindowOriginLocked(w);
    const SysRect in = FrameInsets(w->frameStyle, w->frameExStyle);
    return {origin.x + in.left, origin.y + in.top};
}

SysRect ScreenRectLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    SysPoint origin = WindowOriginLocked(w);
    return {origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
            origin.y + (w->rect.bottom - w->rect.top)};
}

static bool Contains(const SysRect& r, SysPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

SysHwnd WindowFromPointLocked(SysPoint point) {
    ASSERT(S().lock.IsHeld());
    for (SysHwnd top : S().topLevel) {
        Window* w = FindLocked(top);
        if (!w || !(w->style & SYS_WS_VISIBLE) || (w->style & SYS_WS_MINIMIZE) ||
            !Contains(ScreenRectLocked(w), point))
            continue;
        if (w->style & SYS_WS_DISABLED)
            return nullptr;
        // Down to the deepest enabled child under the point.
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (SysHwnd child : w->children) {
                Window* c = FindLocked(child);
                if (!c || !(c->style & SYS_WS_VISIBLE) || !Contains(ScreenRectLocked(c), point))
                    continue;
                if (!(c->style & SYS_WS_DISABLED)) {
                    w = c;
                    deeper = true;
                }
                break;
            }
        }
        SysPoint origin = ClientOriginLocked(w);
        SysRect client = ClientRectLocked(w);
        SysRect screenClient{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        return Contains(screenClient, point) ? w->handle : nullptr;
    }
    return nullptr;
}

Class* FindClassLocked(const char* name) {
    ASSERT(S().lock.IsHeld());
    if (!name)
        return nullptr;
    for (auto& c : S().classes)
        if (EqualsNoCase(c->name, name))
            return c.get();
    return nullptr;
}

void EnsureBuiltinClassesLocked() {
    ASSERT(S().lock.IsHeld());
    if (S().builtinClasses)
        return;
    S().builtinClasses = true;
    RegisterControlClassesLocked();
}

void NotifyBackend(SysHwnd window, uint32_t changes) {
    PublishWindowChanged(window, changes);
    if (Backend().windowChanged)
        Backend().windowChanged(window, changes);
}

// Puts a top-level window at the top of its band (topmost windows first).
static void BringToFrontLocked(Window* w) {
    ASSERT(S().lock.IsHeld());
    auto& order = S().topLevel;
    order.erase(std::remove(order.begin(), order.end(), w->handle), order.end());
    auto at = order.begin();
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
        if (old == window)
            return;
        q->active = window;
        if (Window* owner = FindLocked(w->owner))
            owner->lastActivePopup = window;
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
        q->active = nullptr;
        q->focus = nullptr;
        if (Window* w = FindLocked(old)) {
            w->lastFocus = focus;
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
        if (q->active != window)
            return;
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
    if (prevQueue && prevQueue != target) {
        if (prevQueue->threadId == me && !fromUser) {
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
// Classes

uint16_t SysRegisterClass(const SysWndClass* windowClass) {
    if (!windowClass || !windowClass->className || !*windowClass->className || !windowClass->proc) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock hold(S().lock);
    EnsureBuiltinClassesLocked();
    if (FindClassLocked(windowClass->className)) {
        SysSetLastError(SYS_ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<Class>();
    c->name = windowClass->className;
    c->info = *windowClass;
    c->info.className = nullptr;
    c->atom = S().nextAtom++;
    c->windows = 0;
    uint16_t atom = c->atom;
    S().classes.push_back(std::move(c));
    return atom;
}

bool SysUnregisterClass(const char* className) {
    Lock hold(S().lock);
    auto& classes = S().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (!EqualsNoCase((*it)->name, className))
            continue;
        if ((*it)->windows) {
            SysSetLastError(SYS_ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
        classes.erase(it);
        return true;
    }
    SysSetLastError(SYS_ERROR_CANNOT_FIND_WND_CLASS);
    return false;
}

uintptr_t SysLoadCursor(uint32_t id) { return id == SYS_IDC_ARROW ? id : 0; }

uintptr_t SysLoadIcon(uint32_t id) { return id == SYS_IDI_APPLICATION || id == SYS_IDI_WINLOGO ? id : 0; }

// ---------------------------------------------------------------------------
// Creation and destruction

SysHwnd SysCreateWindowEx(uint32_t exStyle, const char* className, const char16_t* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, SysHwnd parent, uintptr_t id,
                          void* createParams) {
    Queue* q = CurrentQueue();
    if (!q) {
        SysSetLastError(SYS_ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    SysHwnd handle;
    const bool child = (style & SYS_WS_CHILD) != 0;
    {
        Lock hold(S().lock);
        EnsureBuiltinClassesLocked();
        Class* c = FindClassLocked(className);
        if (!c) {
            SysSetLastError(SYS_ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* p = nullptr;
        if (parent && !(p = FindOrFailLocked(parent)))
            return nullptr;
        if (child && !p) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (x == SYS_CW_USEDEFAULT)
            x = y = 0;
        if (width == SYS_CW_USEDEFAULT) {
            width = S().screenWidth / 2;
            height = S().screenHeight / 2;
        }
        handle = reinterpret_cast<SysHwnd>(S().nextHandle);
        S().nextHandle += 4;
        Window* w = new Window{};
        w->handle = handle;
        w->threadId = q->threadId;
        w->queue = q;
        w->cls = c;
        w->proc = c->info.proc;
        w->text = title ? std::u16string(title) : std::u16string();
        // Shown once the creation messages are through.
        w->style = style & ~(SYS_WS_VISIBLE | SYS_WS_MINIMIZE);
        w->exStyle = exStyle;
        w->frameStyle = w->style;
        w->frameExStyle = exStyle;
        w->parent = child ? parent : nullptr;
        w->owner = child ? nullptr : TopLevelOfLocked(parent);
        w->id = id;
        w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        S().windows[reinterpret_cast<uintptr_t>(handle)] = w;
        ++c->windows;
        q->windows.push_back(handle);
        if (child)
            p->children.push_back(handle);   // new children go to the bottom: tab order is creation order
        else
            BringToFrontLocked(w);
    }
    SysCreateStruct create{createParams, parent, id, x, y, width, height, style, exStyle, title, className};
    if (!CallProc(handle, SYS_WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&create)) ||
        CallProc(handle, SYS_WM_CREATE, 0, reinterpret_cast<intptr_t>(&create)) == -1) {
        SysDestroyWindow(handle);
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SysRect client;
    SysPoint origin;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(handle);
        if (!w || w->destroying) {
            SysSetLastError(SYS_ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        w->created = true;
        client = ClientRectLocked(w);
        origin = {w->rect.left, w->rect.top};
        SysRect in = FrameInsets(w->frameStyle, w->frameExStyle);
        origin.x += in.left;
        origin.y += in.top;
    }
    CallProc(handle, SYS_WM_SIZE, SYS_SIZE_RESTORED, MakeLong(client.right, client.bottom));
    CallProc(handle, SYS_WM_MOVE, 0, MakeLong(origin.x, origin.y));
    if (!child)
        NotifyBackend(handle, SYS_USER_CHANGE_CREATED);
    if (style & SYS_WS_VISIBLE)
        SysShowWindow(handle, (style & SYS_WS_MINIMIZE) ? SYS_SW_SHOWMINIMIZED : SYS_SW_SHOW);
    return SysIsWindow(handle) ? handle : nullptr;
}

SysHwnd SysCreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, SysHwnd parent, uintptr_t id,
                          void* createParams) {
    std::u16string wide = Utf8To16(title);
    return SysCreateWindowEx(exStyle, className, title ? wide.c_str() : nullptr, style, x, y, width, height,
                             parent, id, createParams);
}

namespace {

void SendDestroyTree(SysHwnd window) {
    std::vector<SysHwnd> children;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w)
            return;
        w->destroying = true;
        children = w->children;
    }
    CallProc(window, SYS_WM_DESTROY, 0, 0);
    for (SysHwnd child : children)
        SendDestroyTree(child);
}

// Takes the window out of every table and frees it; under the lock.
void RemoveLocked(Window* w) {
    ASSERT(S().lock.IsHeld());
    State& s = S();
    SysHwnd h = w->handle;
    Queue* q = w->queue;
    DropTimersLocked(q, h);
    if (s.capture == h)
        s.capture = nullptr;
    if (s.foreground == h)
        s.foreground = nullptr;
    if (s.lastForeground == h)
        s.lastForeground = nullptr;
    if (q->active == h)
        q->active = nullptr;
    if (q->focus == h)
        q->focus = nullptr;
    if (s.click.window == h)
        s.click.armed = false;
    for (auto& [key, other] : s.windows) {
        (void)key;
        if (other->owner == h)
            other->owner = nullptr;
        if (other->lastActivePopup == h)
            other->lastActivePopup = nullptr;
        if (other->lastFocus == h)
            other->lastFocus = nullptr;
    }
    if (Window* parent = FindLocked(w->parent))
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), h),
                               parent->children.end());
    s.topLevel.erase(std::remove(s.topLevel.begin(), s.topLevel.end(), h), s.topLevel.end());
    q->windows.erase(std::remove(q->windows.begin(), q->windows.end(), h), q->windows.end());
    --w->cls->windows;
    s.windows.erase(reinterpret_cast<uintptr_t>(h));
    if (w->dc)
        SysDeleteDC(w->dc);
    if (w->surface)
        SysDeleteObject(w->surface);
    if (w->dialog && w->dialog->font)
        SysDeleteObject(w->dialog->font);
    delete w;
}

void FinishDestroyTree(SysHwnd window) {
    std::vector<SysHwnd> children;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w)
            return;
        children = w->children;
    }
    for (SysHwnd child : children)
        FinishDestroyTree(child);
    CallProc(window, SYS_WM_NCDESTROY, 0, 0);
    bool top;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w)
            return;
        top = !(w->style & SYS_WS_CHILD);
        RemoveLocked(w);
    }
    if (top)
        NotifyBackend(window, SYS_USER_CHANGE_DESTROYED);
}

}  // namespace

namespace ISysUser {

void DestroyQueueWindowsLocked(Queue* q) {
    ASSERT(S().lock.IsHeld());
    // The thread is gone: no procedure can run, so the windows just go.
    while (!q->windows.empty()) {
        Window* w = FindLocked(q->windows.back());
        if (!w) {
            q->windows.pop_back();
            continue;
        }
        // Children first, so that no window is left pointing at a freed parent.
        while (!w->children.empty()) {
            Window* c = FindLocked(w->children.back());
            if (!c) {
                w->children.pop_back();
                continue;
            }
            w = c;
        }
        if (w->queue != q) {
            // A child of another thread under a parent of this one: it goes too.
            Queue* other = w->queue;
            w->queue = q;
            other->windows.erase(std::remove(other->windows.begin(), other->windows.end(), w->handle),
                                 other->windows.end());
            q->windows.push_back(w->handle);
        }
        RemoveLocked(w);
    }
}

}  // namespace ISysUser

bool SysDestroyWindow(SysHwnd window) {
    Queue* q = CurrentQueue();
    std::vector<SysHwnd> owned;
    bool visible, top, active;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        if (w->queue != q) {
            SysSetLastError(SYS_ERROR_ACCESS_DENIED);
            return false;
        }
        if (w->destroying)
            return true;
        w->destroying = true;
        for (SysHwnd h : S().topLevel)
            if (Window* o = FindLocked(h); o && o->owner == window && o->queue == q)
                owned.push_back(h);
        visible = (w->style & SYS_WS_VISIBLE) != 0;
        top = !(w->style & SYS_WS_CHILD);
        active = top && q->active == window;
    }
    for (SysHwnd h : owned)
        SysDestroyWindow(h);
    if (active)
        ActivateNextOnThread(window);
    SysHwnd focus = nullptr;
    SysHwnd capture = nullptr;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w)
            return true;
        if (visible)
            w->style &= ~SYS_WS_VISIBLE;
        if (q->focus && IsDescendantLocked(window, q->focus)) {
            focus = q->focus;
            q->focus = nullptr;
        }
        if (S().capture && IsDescendantLocked(window, S().capture))
            capture = S().capture;
    }
    if (visible && top)
        NotifyBackend(window, SYS_USER_CHANGE_SHOWN);
    if (capture)
        ReleaseCaptureOf(capture);
    if (focus)
        CallProc(focus, SYS_WM_KILLFOCUS, 0, 0);
    // The window is marked again: activation above may have run messages.
    SendDestroyTree(window);
    FinishDestroyTree(window);
    return true;
}

bool SysIsWindow(SysHwnd window) {
    if (IsForeignHandle(window)) {
        WindowRecord record;
        return ReadForeign(window, &record);
    }
    Lock hold(S().lock);
    return FindLocked(window) != nullptr;
}

// ---------------------------------------------------------------------------
// Showing, enabling, placing

bool SysShowWindow(SysHwnd window, int command) {
    if (IsForeignHandle(window)) {
        // Another process's window: its owner shows it on its own thread.
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return false;
        SendForeignRequest(window, kRequestShow, command);
        return record.visible;
    }
    const uint32_t me = SysGetCurrentThreadId();
    bool wasVisible, visible, wasMinimized, minimized, top, own, wasActive;
    SysRect client;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        wasVisible = (w->style & SYS_WS_VISIBLE) != 0;
        wasMinimized = (w->style & SYS_WS_MINIMIZE) != 0;
        switch (command) {
        case SYS_SW_HIDE:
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
            w->style |= SYS_WS_VISIBLE | SYS_WS_MINIMIZE;
            break;
        default:
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return wasVisible;
        }
        visible = (w->style & SYS_WS_VISIBLE) != 0;
        minimized = (w->style & SYS_WS_MINIMIZE) != 0;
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
        if (top && ((!visible && wasActive) || (minimized && !wasMinimized && wasActive)) && !own)
            PostLocked(w->queue, MakeMsgLocked(window, SYS_WM_NULL, 0, 0), Kind::ActivateNext);
    }
    if (visible != wasVisible)
        SysSendNotifyMessage(window, SYS_WM_SHOWWINDOW, visible ? 1 : 0, 0);
    if (minimized != wasMinimized)
        SysSendNotifyMessage(window, SYS_WM_SIZE, minimized ? SYS_SIZE_MINIMIZED : SYS_SIZE_RESTORED,
                             minimized ? 0 : MakeLong(client.right, client.bottom));
    if (top && (visible != wasVisible || minimized != wasMinimized))
        NotifyBackend(window, SYS_USER_CHANGE_SHOWN);
    if (top) {
        const bool leaves = !visible || (minimized && command == SYS_SW_MINIMIZE);
        if (leaves && wasActive && own)
            ActivateNextOnThread(window);
        const bool activates = command == SYS_SW_SHOWNORMAL || command == SYS_SW_RESTORE ||
                               command == SYS_SW_SHOW || command == SYS_SW_SHOWMINIMIZED;
        if (activates && visible)
            BringToForeground(window, false);
    }
    return wasVisible;
}

bool SysIsWindowVisible(SysHwnd window) {
    if (IsForeignHandle(window)) {
        WindowRecord record;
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
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        wasDisabled = (w->style & SYS_WS_DISABLED) != 0;
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~SYS_WS_DISABLED;
        else
            w->style |= SYS_WS_DISABLED;
    }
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
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        top = !(w->style & SYS_WS_CHILD);
        const SysRect oldClient = ClientRectLocked(w);
        const SysRect oldInsets = FrameInsets(w->frameStyle, w->frameExStyle);
        SysRect r = w->rect;
        if (!(flags & SYS_SWP_NOMOVE)) {
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (!(flags & SYS_SWP_NOSIZE)) {
            r.right = r.left + std::max(width, 0);
            r.bottom = r.top + std::max(height, 0);
        }
        if (flags & SYS_SWP_FRAMECHANGED) {
            w->frameStyle = w->style;
            w->frameExStyle = w->exStyle;
        }
        moved = r.left != w->rect.left || r.top != w->rect.top;
        w->rect = r;
        client = ClientRectLocked(w);
        sized = client.right != oldClient.right || client.bottom != oldClient.bottom;
        const SysRect insets = FrameInsets(w->frameStyle, w->frameExStyle);
        moved = moved || insets.left != oldInsets.left || insets.top != oldInsets.top;
        origin = {r.left + insets.left, r.top + insets.top};
        if (sized && !(flags & SYS_SWP_NOREDRAW)) {
            w->invalid = true;
            w->erase = true;
            w->invalidRect = client;
            WakeLocked(w->queue);
        }
        if (!(flags & SYS_SWP_NOZORDER)) {
            reordered = true;
            std::vector<SysHwnd>& order = top ? S().topLevel : FindLocked(w->parent)->children;
            if (top && insertAfter == SYS_HWND_TOPMOST) {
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
                order.erase(std::remove(order.begin(), order.end(), window), order.end());
                if (top)
                    w->exStyle &= ~SYS_WS_EX_TOPMOST;
                order.push_back(window);
            } else if (insertAfter != window && std::count(order.begin(), order.end(), insertAfter)) {
                order.erase(std::remove(order.begin(), order.end(), window), order.end());
                order.insert(std::find(order.begin(), order.end(), insertAfter) + 1, window);
                if (top) {
                    Window* after = FindLocked(insertAfter);
                    w->exStyle = (w->exStyle & ~SYS_WS_EX_TOPMOST) | (after->exStyle & SYS_WS_EX_TOPMOST);
                }
            }
        }
        if ((flags & SYS_SWP_SHOWWINDOW) && !(w->style & SYS_WS_VISIBLE)) {
            w->style |= SYS_WS_VISIBLE;
            w->invalid = true;
            w->invalidRect = client;
            shown = true;
            WakeLocked(w->queue);
        } else if ((flags & SYS_SWP_HIDEWINDOW) && (w->style & SYS_WS_VISIBLE)) {
            w->style &= ~SYS_WS_VISIBLE;
            hidden = true;
            if (top && w->queue->active == window && w->threadId != SysGetCurrentThreadId())
                PostLocked(w->queue, MakeMsgLocked(window, SYS_WM_NULL, 0, 0), Kind::ActivateNext);
        }
        activate = top && !(flags & SYS_SWP_NOACTIVATE) && !(flags & SYS_SWP_HIDEWINDOW) &&
                   (w->style & SYS_WS_VISIBLE);
    }
    if (moved)
        SysSendNotifyMessage(window, SYS_WM_MOVE, 0, MakeLong(origin.x, origin.y));
    if (sized)
        SysSendNotifyMessage(window, SYS_WM_SIZE, SYS_SIZE_RESTORED, MakeLong(client.right, client.bottom));
    if (top && (moved || sized || reordered || shown || hidden))
        NotifyBackend(window, (moved || sized || reordered ? SYS_USER_CHANGE_PLACED : 0) |
                                  (shown || hidden ? SYS_USER_CHANGE_SHOWN : 0));
    if (hidden && top && SysGetActiveWindow() == window)
        ActivateNextOnThread(window);
    if (activate)
        BringToForeground(window, false);
    return true;
}

bool SysMoveWindow(SysHwnd window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return SysSetWindowPos(window, nullptr, x, y, width, height,
                           SYS_SWP_NOZORDER | SYS_SWP_NOACTIVATE | (repaint ? 0 : SYS_SWP_NOREDRAW));
}

bool SysGetWindowRect(SysHwnd window, SysRect* rect) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !rect)
        return false;
    *rect = ScreenRectLocked(w);
    return true;
}

bool SysGetClientRect(SysHwnd window, SysRect* rect) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !rect)
        return false;
    *rect = ClientRectLocked(w);
    return true;
}

bool SysAdjustWindowRectEx(SysRect* rect, uint32_t style, bool, uint32_t exStyle) {
    if (!rect)
        return false;
    const SysRect in = FrameInsets(style, exStyle);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return true;
}

bool SysClientToScreen(SysHwnd window, SysPoint* point) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !point)
        return false;
    SysPoint origin = ClientOriginLocked(w);
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool SysScreenToClient(SysHwnd window, SysPoint* point) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !point)
        return false;
    SysPoint origin = ClientOriginLocked(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// ---------------------------------------------------------------------------
// Texts and fields

bool SysSetWindowText(SysHwnd window, const char16_t* text) {
    bool own;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        own = w->threadId == SysGetCurrentThreadId();
        if (!own)
            w->text = text ? text : u"";
    }
    if (own)
        return SysSendMessage(window, SYS_WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text ? text : u"")) != 0;
    NotifyBackend(window, SYS_USER_CHANGE_TEXT);
    return true;
}

bool SysSetWindowText(SysHwnd window, const char* text) {
    std::u16string wide = Utf8To16(text);
    return SysSetWindowText(window, wide.c_str());
}

// The window's text: through SYS_WM_GETTEXT on its own thread.
static bool ReadText(SysHwnd window, std::u16string* text) {
    bool own;
    size_t length = 0;
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return false;
        *text = Utf8To16(record.title.c_str());
        return true;
    }
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        own = w->threadId == SysGetCurrentThreadId();
        if (!own) {
            *text = w->text;
            return true;
        }
    }
    length = size_t(SysSendMessage(window, SYS_WM_GETTEXTLENGTH, 0, 0));
    text->assign(length + 1, u'\0');
    intptr_t got = SysSendMessage(window, SYS_WM_GETTEXT, length + 1, reinterpret_cast<intptr_t>(text->data()));
    text->resize(size_t(std::clamp<intptr_t>(got, 0, intptr_t(length))));
    return true;
}

int SysGetWindowText(SysHwnd window, char16_t* text, int chars) {
    std::u16string value;
    if (!ReadText(window, &value)) {
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return CopyText(value, text, chars);
}

int SysGetWindowText(SysHwnd window, char* text, int chars) {
    std::u16string value;
    if (!ReadText(window, &value)) {
        if (text && chars > 0)
            text[0] = 0;
        return 0;
    }
    return CopyText(value, text, chars);
}

int SysGetWindowTextLength(SysHwnd window) {
    std::u16string value;
    return ReadText(window, &value) ? int(value.size()) : 0;
}

int SysGetClassName(SysHwnd window, char* name, int chars) {
    std::string className;
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record)) {
            if (name && chars > 0)
                name[0] = 0;
            return 0;
        }
        className = record.className;
    } else {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return 0;
        className = w->cls->name;
    }
    return CopyText(Utf8To16(className.c_str()), name, chars);
}

intptr_t SysGetWindowLongPtr(SysHwnd window, int index) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return 0;
    switch (index) {
    case SYS_GWLP_WNDPROC:
        return reinterpret_cast<intptr_t>(w->proc);
    case SYS_GWLP_HWNDPARENT:
        return reinterpret_cast<intptr_t>((w->style & SYS_WS_CHILD) ? w->parent : w->owner);
    case SYS_GWLP_ID:
        return intptr_t(w->id);
    case SYS_GWL_STYLE:
        return intptr_t(w->style);
    case SYS_GWL_EXSTYLE:
        return intptr_t(w->exStyle);
    case SYS_GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    if (w->dialog) {
        switch (index) {
        case SYS_DWLP_MSGRESULT:
            return w->dialog->msgResult;
        case SYS_DWLP_DLGPROC:
            return reinterpret_cast<intptr_t>(w->dialog->proc);
        case SYS_DWLP_USER:
            return w->dialog->user;
        default:
            break;
        }
    }
    SysSetLastError(SYS_ERROR_INVALID_INDEX);
    return 0;
}

intptr_t SysSetWindowLongPtr(SysHwnd window, int index, intptr_t value) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return 0;
    intptr_t old;
    switch (index) {
    case SYS_GWLP_WNDPROC:
        if (!value) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<intptr_t>(w->proc);
        w->proc = reinterpret_cast<SysWndProc>(value);
        return old;
    case SYS_GWLP_ID:
        old = intptr_t(w->id);
        w->id = uintptr_t(value);
        return old;
    case SYS_GWL_STYLE: {
        constexpr uint32_t kept = SYS_WS_VISIBLE | SYS_WS_DISABLED | SYS_WS_MINIMIZE | SYS_WS_CHILD;
        old = intptr_t(w->style);
        w->style = (w->style & kept) | (uint32_t(value) & ~kept);
        return old;
    }
    case SYS_GWL_EXSTYLE:
        old = intptr_t(w->exStyle);
        w->exStyle = (w->exStyle & SYS_WS_EX_TOPMOST) | (uint32_t(value) & ~SYS_WS_EX_TOPMOST);
        return old;
    case SYS_GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        break;
    }
    if (w->dialog) {
        switch (index) {
        case SYS_DWLP_MSGRESULT:
            old = w->dialog->msgResult;
            w->dialog->msgResult = value;
            return old;
        case SYS_DWLP_DLGPROC:
            old = reinterpret_cast<intptr_t>(w->dialog->proc);
            w->dialog->proc = reinterpret_cast<SysDlgProc>(value);
            return old;
        case SYS_DWLP_USER:
            old = w->dialog->user;
            w->dialog->user = value;
            return old;
        default:
            break;
        }
    }
    SysSetLastError(SYS_ERROR_INVALID_INDEX);
    return 0;
}

// ---------------------------------------------------------------------------
// Relations and enumeration

SysHwnd SysGetWindow(SysHwnd window, uint32_t command) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return nullptr;
    if (command == SYS_GW_OWNER)
        return w->owner;
    if (command == SYS_GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    const std::vector<SysHwnd>* siblings = &S().topLevel;
    if (w->style & SYS_WS_CHILD) {
        Window* parent = FindLocked(w->parent);
        if (!parent)
            return nullptr;
        siblings = &parent->children;
    }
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
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return nullptr;
    if (w->style & SYS_WS_CHILD)
        return w->parent;
    return (w->style & SYS_WS_POPUP) ? w->owner : nullptr;
}

SysHwnd SysGetLastActivePopup(SysHwnd window) {
    if (IsForeignHandle(window)) {
        WindowRecord record, popup;
        if (!ReadForeign(window, &record))
            return nullptr;
        SysHwnd last = record.popup ? ForeignHandle(record.pid, record.popup) : nullptr;
        return last && ReadForeign(last, &popup) ? last : window;
    }
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return nullptr;
    return FindLocked(w->lastActivePopup) ? w->lastActivePopup : window;
}

uint32_t SysGetWindowThreadProcessId(SysHwnd window, uint32_t* processId) {
    if (IsForeignHandle(window)) {
        WindowRecord record;
        if (!ReadForeign(window, &record))
            return 0;
        if (processId)
            *processId = record.pid;
        return record.tid;
    }
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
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
        tops = S().topLevel;
    }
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
        for (SysHwnd h : S().topLevel) {
            Window* w = FindLocked(h);
            if (w && (!className || EqualsNoCase(w->cls->name, className)) && (!title || w->text == wide))
                return h;
        }
    }
    for (const ForeignWindow& foreign : ForeignTopLevels())
        if ((!className || EqualsNoCase(foreign.record.className, className)) &&
            (!title || Utf8To16(foreign.record.title.c_str()) == wide))
            return foreign.handle;
    return nullptr;
}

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
    return q && FindLocked(q->active) ? q->active : nullptr;
}

SysHwnd SysSetActiveWindow(SysHwnd window) {
    Queue* q = CurrentQueue();
    SysHwnd old;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return nullptr;
        if (w->queue != q) {
            SysSetLastError(SYS_ERROR_ACCESS_DENIED);
            return nullptr;
        }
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
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return nullptr;
        if (w->queue != q) {
            SysSetLastError(SYS_ERROR_ACCESS_DENIED);
            return nullptr;
        }
        top = TopLevelOfLocked(window);
        // A hidden window (a dialog being built) keeps the focus for when it
        // is shown and activated.
        Window* t = FindLocked(top);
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
        if (!FindLocked(window))
            return nullptr;
        old = q->focus;
        if (old == window)
            return old;
        q->focus = window;
        if (Window* t = FindLocked(TopLevelOfLocked(window)))
            t->lastFocus = window;
    }
    if (old)
        SysSendMessage(old, SYS_WM_KILLFOCUS, reinterpret_cast<uintptr_t>(window), 0);
    SysSendMessage(window, SYS_WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
    return old;
}

// ---------------------------------------------------------------------------
// Painting

bool SysInvalidateRect(SysHwnd window, const SysRect* rect, bool erase) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return false;
    SysRect client = ClientRectLocked(w);
    SysRect r = rect ? SysRect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, client.right),
                               std::min(rect->bottom, client.bottom)}
                     : client;
    if (r.right <= r.left || r.bottom <= r.top)
        return true;
    if (w->invalid)
        r = {std::min(r.left, w->invalidRect.left), std::min(r.top, w->invalidRect.top),
             std::max(r.right, w->invalidRect.right), std::max(r.bottom, w->invalidRect.bottom)};
    w->invalidRect = r;
    w->invalid = true;
    w->erase = w->erase || erase;
    WakeLocked(w->queue);
    return true;
}

bool SysValidateRect(SysHwnd window, const SysRect* rect) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return false;
    const SysRect& v = w->invalidRect;
    if (!rect || (rect->left <= v.left && rect->top <= v.top && rect->right >= v.right && rect->bottom >= v.bottom)) {
        w->invalid = false;
        w->erase = false;
    }
    return true;
}

bool SysUpdateWindow(SysHwnd window) {
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        if (!w->invalid || !IsVisibleLocked(w))
            return true;
    }
    SysSendMessage(window, SYS_WM_PAINT, 0, 0);
    return true;
}

namespace {

// A context on the window's client surface, remade when the client size
// changed (the old pixels are lost, and the window is invalid anyway).
SysDc* OpenDcLocked(Window* w) {
    ASSERT(S().lock.IsHeld());
    ASSERT(!w->dc);
    const SysRect client = ClientRectLocked(w);
    const int32_t width = std::max(client.right, 1);
    const int32_t height = std::max(client.bottom, 1);
    if (!w->surface || w->surfaceWidth != width || w->surfaceHeight != height) {
        if (w->surface)
            SysDeleteObject(w->surface);
        w->surface = SysCreateDibSection(width, height, &w->surfaceBits);
        w->surfaceWidth = w->surface ? width : 0;
        w->surfaceHeight = w->surface ? height : 0;
        w->painted = false;
        if (!w->surface)
            return nullptr;
    }
    SysDc* dc = SysCreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    SysSelectObject(dc, w->surface);
    w->dc = dc;
    w->dcThread = SysGetCurrentThreadId();
    return dc;
}

bool CloseDc(SysHwnd window, SysDc* dc) {
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        // Contexts are the program's own: one given back twice, or by
        // another thread, is a fault in it.
        ASSERT(dc && w->dc == dc);
        ASSERT(w->dcThread == SysGetCurrentThreadId());
        SysDeleteDC(dc);
        w->dc = nullptr;
        w->painted = true;
    }
    if (Backend().windowPainted)
        Backend().windowPainted(window);
    return true;
}

}  // namespace

SysDc* SysBeginPaint(SysHwnd window, SysPaintStruct* paint) {
    if (!paint)
        return nullptr;
    *paint = SysPaintStruct{};
    bool erase;
    {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        if (!w)
            return nullptr;
        SysDc* dc = OpenDcLocked(w);
        if (!dc)
            return nullptr;
        paint->dc = dc;
        paint->paint = w->invalid ? w->invalidRect : SysRect{0, 0, 0, 0};
        erase = w->erase;
        w->invalid = false;
        w->erase = false;
    }
    paint->erase = erase && !SysSendMessage(window, SYS_WM_ERASEBKGND, reinterpret_cast<uintptr_t>(paint->dc), 0);
    return paint->dc;
}

bool SysEndPaint(SysHwnd window, const SysPaintStruct* paint) {
    return paint && CloseDc(window, paint->dc);
}

SysDc* SysGetDC(SysHwnd window) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    return w ? OpenDcLocked(w) : nullptr;
}

int SysReleaseDC(SysHwnd window, SysDc* dc) { return CloseDc(window, dc) ? 1 : 0; }

bool SysUserGetSurface(SysHwnd window, SysUserSurface* surface) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !surface || !w->surface || !w->painted)
        return false;
    *surface = {w->surfaceBits, w->surfaceWidth, w->surfaceHeight, SysDibStride(w->surfaceWidth)};
    return true;
}

namespace {

// Lays w's surface at (x, y) of the picture, then its visible children
// (bottom first), each cut to its parent's client area. False when one of
// them is being drawn.
bool ComposeLocked(const Window* w, int32_t x, int32_t y, const SysRect& cut, uint8_t* bits, int32_t width,
                   int32_t height, int32_t stride) {
    ASSERT(S().lock.IsHeld());
    if (w->dc)
        return false;
    const SysRect client = ClientRectLocked(w);
    const SysRect area{std::max({cut.left, x, 0}), std::max({cut.top, y, 0}),
                       std::min({cut.right, x + client.right, width}), std::min({cut.bottom, y + client.bottom, height})};
    if (area.right <= area.left || area.bottom <= area.top)
        return true;
    if (w->surface && w->painted) {
        const int32_t right = std::min(area.right, x + w->surfaceWidth);
        const int32_t bottom = std::min(area.bottom, y + w->surfaceHeight);
        const int32_t sourceStride = SysDibStride(w->surfaceWidth);
        for (int32_t row = area.top; row < bottom && area.left < right; ++row)
            std::memcpy(bits + int64_t(row) * stride + int64_t(area.left) * 3,
                        w->surfaceBits + int64_t(row - y) * sourceStride + int64_t(area.left - x) * 3,
                        size_t(right - area.left) * 3);
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const Window* child = FindLocked(*it);
        if (!child || !(child->style & SYS_WS_VISIBLE))
            continue;
        const SysRect insets = FrameInsets(child->frameStyle, child->frameExStyle);
        if (!ComposeLocked(child, x + child->rect.left + insets.left, y + child->rect.top + insets.top, area, bits,
                           width, height, stride))
            return false;
    }
    return true;
}

}  // namespace

bool SysUserComposeClient(SysHwnd window, uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    if (!bits || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w || !w->surface || !w->painted)
        return false;
    return ComposeLocked(w, 0, 0, SysRect{0, 0, width, height}, bits, width, height, stride);
}

// ---------------------------------------------------------------------------
// The default procedure

intptr_t SysDefWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case SYS_WM_NCCREATE:
        return 1;
    case SYS_WM_SETTEXT: {
        bool top;
        {
            Lock hold(S().lock);
            Window* w = FindOrFailLocked(window);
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
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        return w ? CopyText(w->text, reinterpret_cast<char16_t*>(lParam), int(std::min<uintptr_t>(wParam, INT32_MAX)))
                 : 0;
    }
    case SYS_WM_GETTEXTLENGTH: {
        Lock hold(S().lock);
        Window* w = FindOrFailLocked(window);
        return w ? intptr_t(w->text.size()) : 0;
    }
    case SYS_WM_PAINT: {
        SysPaintStruct paint;
        if (SysBeginPaint(window, &paint))
            SysEndPaint(window, &paint);
        return 0;
    }
    case SYS_WM_ERASEBKGND: {
        SysGdiObject* brush;
        SysRect client;
        {
            Lock hold(S().lock);
            Window* w = FindOrFailLocked(window);
            if (!w)
                return 0;
            brush = w->cls->info.background;
            client = ClientRectLocked(w);
        }
        if (!brush || !wParam)
            return 0;
        SysFillRect(reinterpret_cast<SysDc*>(wParam), &client, brush);
        return 1;
    }
    case SYS_WM_CLOSE:
        SysDestroyWindow(window);
        return 0;
    case SYS_WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SYS_SC_CLOSE:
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
        if ((wParam & 0xFFFF) != SYS_WA_INACTIVE && !(wParam >> 16))
            SysSetFocus(window);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Metrics

int32_t SysGetSystemMetrics(int index) {
    switch (index) {
    case SYS_SM_CXSCREEN: {
        Lock hold(S().lock);
        return S().screenWidth;
    }
    case SYS_SM_CYSCREEN: {
        Lock hold(S().lock);
        return S().screenHeight;
    }
    case SYS_SM_CYCAPTION:
        return 23;
    case SYS_SM_CXBORDER:
    case SYS_SM_CYBORDER:
        return 1;
    case SYS_SM_CXFIXEDFRAME:
    case SYS_SM_CYFIXEDFRAME:
        return 3;
    case SYS_SM_CXSIZEFRAME:
    case SYS_SM_CYSIZEFRAME:
        return 4;
    case SYS_SM_CXCURSOR:
    case SYS_SM_CYCURSOR:
        return 32;
    case SYS_SM_CXDOUBLECLK:
    case SYS_SM_CYDOUBLECLK:
        return 4;
    case SYS_SM_CMOUSEBUTTONS:
        return 5;
    case SYS_SM_MOUSEWHEELPRESENT:
        return 1;
    default:
        return 0;
    }
}
