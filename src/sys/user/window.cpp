// The window table and classes: finding windows and their geometry,
// creating and destroying them, and the screen's metrics.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"

#include <algorithm>

namespace ISysUser {

// Keeps the process's tables of windows and classes, works out where windows lie on the screen,
// and runs the creation and destruction sequences. The functions ending in Locked assert that
// S().lock is held, and a Window pointer is good for as long as it stays held. Window procedures
// are called with the lock released and may destroy windows, so the code looks a window up again
// by its handle afterwards. Creation enters the window in the tables, sends its messages and then
// shows it; destruction takes away activation, focus and capture, sends its messages and then
// removes and frees the window.
State& S() {
    // Never destroyed: threads may still be ending while the process exits.
    static State* s_state = new State;
    return *s_state;
}

// Returns null for a handle that is not in the table and leaves the last error alone, so links
// such as parent or owner can be passed in without a check first.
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

// The lookup asserts the lock, so m_hold has to be declared before m_window: members are
// initialized in declaration order, whatever the order written here.
HeldWindow::HeldWindow(SysHwnd window) : m_hold(S().lock), m_window(FindOrFailLocked(window)) {}

// A window of another queue ends up as null with access denied, while a missing one keeps the
// invalid handle error from the lookup. The lock stays held in both cases until the object goes.
HeldWindow::HeldWindow(SysHwnd window, const Queue* owner) : HeldWindow(window) {
    if (m_window && m_window->queue != owner) {
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        m_window = nullptr;
    }
}

// Climbs parent links while the window has the child style: for a button in a panel in a dialog,
// it returns the dialog. A child whose parent is not found is returned itself; an unknown handle
// gives null.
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

// Each window up to and including the top-level one needs the visible style, so a hidden dialog
// makes its visible buttons count as hidden. Owners are not considered.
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

// A window counts as its own descendant, which lets destruction catch focus or capture on the
// window itself as well as on its children. Owned windows do not count, as just parent links are
// followed.
bool IsDescendantLocked(SysHwnd ancestor, SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    for (Window* w = FindLocked(window); w; w = (w->style & SYS_WS_CHILD) ? FindLocked(w->parent) : nullptr)
        if (w->handle == ancestor)
            return true;
    return false;
}

// The widths to take off at the left, top, right and bottom. The first matching style wins: a
// thick frame with a caption gives {4, 27, 4, 4}, a dialog frame with a caption {3, 26, 3, 3}. The
// numbers have to agree with those from SysGetSystemMetrics.
SysRect FrameInsets(uint32_t style, uint32_t exStyle) {
    int32_t frame = 0;
    if (style & SYS_WS_THICKFRAME)
        frame = 4;
    else if ((style & SYS_WS_DLGFRAME) || (exStyle & SYS_WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & SYS_WS_BORDER)
        frame = 1;
    // Compared with the whole mask, so that a style holding just part of its bits does not get a
    // caption.
    const int32_t caption = (style & SYS_WS_CAPTION) == SYS_WS_CAPTION ? 23 : 0;
    return {frame, frame + caption, frame, frame};
}

SysRect ClientRectLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    if (w->style & SYS_WS_MINIMIZE)
        return {0, 0, 0, 0};
    const SysRect in = FrameInsets(w->frameStyle, w->frameExStyle);
    // A 200 x 100 window with a thick frame and caption has a client area of 192 x 69. A window
    // smaller than its frame gets 0 instead of a negative size.
    const int32_t width = (w->rect.right - w->rect.left) - in.left - in.right;
    const int32_t height = (w->rect.bottom - w->rect.top) - in.top - in.bottom;
    return {0, 0, std::max(width, 0), std::max(height, 0)};
}

// The origin of the window's own rectangle on the screen.
static SysPoint WindowOriginLocked(const Window* w) {
    ASSERT(S().lock.IsHeld());
    SysPoint origin{w->rect.left, w->rect.top};
    if (w->style & SYS_WS_CHILD) {
        // A child's rectangle is relative to its parent's client area, so this and
        // ClientOriginLocked call each other up the parent chain. With a thick-framed, captioned
        // parent at (100, 50), the parent's client area starts at (104, 77), and a child at (10,
        // 10) lands at (114, 87).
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

// Right and bottom are exclusive, so two windows side by side share no pixel: a rectangle from 0
// to 10 contains 9 but not 10.
static bool Contains(const SysRect& r, SysPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

SysHwnd WindowFromPointLocked(SysPoint point) {
    ASSERT(S().lock.IsHeld());
    // The list runs from front to back, so the first shown window under the point decides. If that
    // one is disabled the result is null, and the windows behind it are not tried.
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
                // A disabled child still covers what lies behind it: the search stops there and
                // its parent stays the result.
                if (!(c->style & SYS_WS_DISABLED)) {
                    w = c;
                    deeper = true;
                }
                break;
            }
        }
        // A point on the frame or caption of the window found gives null, since just the client
        // area counts.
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
    // Set before registering, so that a call made during the registration returns at once instead
    // of starting it again.
    S().builtinClasses = true;
    RegisterControlClassesLocked();
}

// The callers here release the lock before they call this, so the back end's hook runs without it.
void NotifyBackend(SysHwnd window, uint32_t changes) {
    PublishWindowChanged(window, changes);
    if (Backend().windowChanged)
        Backend().windowChanged(window, changes);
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
    // The built-in classes go in first, so that a program trying to register one of their names is
    // told that it exists.
    EnsureBuiltinClassesLocked();
    if (FindClassLocked(windowClass->className)) {
        SysSetLastError(SYS_ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<Class>();
    c->name = windowClass->className;
    c->info = *windowClass;
    // The string belongs to the caller and may go away after the call; the class keeps its own
    // copy in name.
    c->info.className = nullptr;
    c->atom = S().nextAtom++;
    c->windows = 0;
    // Read before the move below, which leaves c empty.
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
        // Windows point straight at their class, so erasing one in use would leave those pointers
        // dangling. The count goes up at creation and down in RemoveLocked.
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
        // A child needs a parent, while for a top-level window the parent argument is optional and
        // just leads to its owner.
        if (child && !p) {
            SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A default x also replaces the y passed in, and a default width the height: on a 1920 x
        // 1080 screen the window becomes 960 x 540.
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
        // The owner is a top-level window: if a button is passed as the parent of a popup, the
        // dialog around the button becomes the owner.
        w->owner = child ? nullptr : TopLevelOfLocked(parent);
        w->id = id;
        w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // From here to the end of the block the window is entered in the window table, the class
        // count, its queue's list and either its parent's children or the top-level order.
        // RemoveLocked has to undo each of these.
        S().windows[reinterpret_cast<uintptr_t>(handle)] = w;
        ++c->windows;
        q->windows.push_back(handle);
        if (child)
            p->children.push_back(handle);   // new children go to the bottom: tab order is creation order
        else
            BringToFrontLocked(w);
    }
    // Carries the caller's own style, with the visible bit that was held back from the window. It
    // lives on this stack frame, so a procedure may use the pointer during the two calls below but
    // not keep it.
    SysCreateStruct create{createParams, parent, id, x, y, width, height, style, exStyle, title, className};
    if (!CallProc(handle, SYS_WM_NCCREATE, 0, reinterpret_cast<intptr_t>(&create)) ||
        CallProc(handle, SYS_WM_CREATE, 0, reinterpret_cast<intptr_t>(&create)) == -1) {
        SysDestroyWindow(handle);
        // Set after the destruction, whose messages could otherwise leave a different error
        // behind.
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SysRect client;
    SysPoint origin;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(handle);
        // The creation messages ran without the lock, so the procedure may already have destroyed
        // the window.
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
    // Sizing, moving and showing run the window's procedure too, and a window destroyed there must
    // not be returned as a live handle.
    return SysIsWindow(handle) ? handle : nullptr;
}

SysHwnd SysCreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, SysHwnd parent, uintptr_t id,
                          void* createParams) {
    std::u16string wide = Utf8To16(title);
    // A null title stays null, so that the procedure can tell it from an empty one in the create
    // structure.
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
        // Marks each window as its turn comes, so that a SysDestroyWindow call from its own
        // handler returns at once instead of starting a second destruction.
        w->destroying = true;
        // Copied, because the handlers run without the lock and may change the list. A child gone
        // by its turn is not found and is skipped.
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
    // All uses of the handle have to go before the window is freed: timers, the shared and
    // per-queue state, and the links from other windows below. A new field that stores a window
    // handle needs its own line here.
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
    // The window owns its device context, surface and dialog font, so they are released together
    // with it.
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
        // Read before the removal, because the back end is told after the window has been freed
        // and the lock released.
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
            // Walks down the last children to a leaf, so each round removes one window and a
            // parent goes after its children: a dialog with three buttons takes four rounds.
            w = c;
        }
        if (w->queue != q) {
            // A child of another thread under a parent of this one: it goes too.
            Queue* other = w->queue;
            // Handed to this queue first, so that RemoveLocked finds the window in the right list
            // and the other thread keeps no stale handle.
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
        HeldWindow w(window, q);
        if (!w)
            return false;
        if (w->destroying)
            return true;
        w->destroying = true;
        // Collected under the lock and destroyed after it is released, since their procedures run.
        // Owned windows of other threads are left alive; RemoveLocked clears their owner.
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
        // Destroying the owned windows and moving the activation ran messages, and one of them may
        // have finished off this window; that counts as success.
        Window* w = FindLocked(window);
        if (!w)
            return true;
        if (visible)
            w->style &= ~SYS_WS_VISIBLE;
        if (q->focus && IsDescendantLocked(window, q->focus)) {
            focus = q->focus;
            // Cleared before the message goes out, so that a handler asking for the focus does not
            // get a window that is being destroyed.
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
    // Two passes over the tree: for a dialog with one button the order is WM_DESTROY to the
    // dialog, WM_DESTROY to the button, WM_NCDESTROY to the button, WM_NCDESTROY to the dialog.
    // The whole tree is thus still in place when the first pass begins.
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
    // The caption height and the border, fixed frame and sizing frame widths repeat the numbers in
    // FrameInsets. Change both together, or programs compute window sizes that do not fit their
    // client areas.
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
