// Painting onto the windows' client surfaces, and composing them into one
// picture for the display.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/thread.h"

#include <algorithm>
#include <cstring>

using namespace ISysUser;

// ---------------------------------------------------------------------------
// Painting

bool SysInvalidateRect(SysHwnd window, const SysRect* rect, bool erase) {
    HeldWindow w(window);
    if (!w)
        return false;
    SysRect client = ClientRectLocked(w);
    // The rectangle is cut to the client area: with a 100 by 80 client, (-10, 20, 50, 200) becomes
    // (0, 20, 50, 80). A null rectangle means the whole client.
    SysRect r = rect ? SysRect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, client.right),
                               std::min(rect->bottom, client.bottom)}
                     : client;
    // Nothing of the rectangle lies inside the client, which counts as success and leaves the
    // window's state and its queue alone.
    if (r.right <= r.left || r.bottom <= r.top)
        return true;
    // One bounding rectangle is kept, not a region: (0, 0, 10, 10) joined with (50, 50, 60, 60)
    // gives (0, 0, 60, 60), including the untouched part between them.
    if (w->invalid)
        r = {std::min(r.left, w->invalidRect.left), std::min(r.top, w->invalidRect.top),
             std::max(r.right, w->invalidRect.right), std::max(r.bottom, w->invalidRect.bottom)};
    w->invalidRect = r;
    w->invalid = true;
    // Once asked for, erasing stays pending until a paint or a full validation, even if later
    // calls pass false.
    w->erase = w->erase || erase;
    WakeLocked(w->queue);
    return true;
}

bool SysValidateRect(SysHwnd window, const SysRect* rect) {
    HeldWindow w(window);
    if (!w)
        return false;
    const SysRect& v = w->invalidRect;
    // Validation is all or nothing. With (0, 0, 60, 60) invalid, validating (0, 0, 30, 60) changes
    // nothing, because the remainder is not subtracted.
    if (!rect || (rect->left <= v.left && rect->top <= v.top && rect->right >= v.right && rect->bottom >= v.bottom)) {
        w->invalid = false;
        w->erase = false;
    }
    return true;
}

bool SysUpdateWindow(SysHwnd window) {
    {
        // The lock must be released before the send below, since the window procedure takes it
        // again through SysBeginPaint.
        HeldWindow w(window);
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
    // A window has at most one open context; a second open before CloseDc trips this assertion.
    ASSERT(!w->dc);
    const SysRect client = ClientRectLocked(w);
    // An empty client still gets a surface of one pixel, so painting can go ahead with a real
    // context.
    const int32_t width = std::max(client.right, 1);
    const int32_t height = std::max(client.bottom, 1);
    if (!w->surface || w->surfaceWidth != width || w->surfaceHeight != height) {
        if (w->surface)
            SysDeleteObject(w->surface);
        w->surface = SysCreateDibSection(width, height, &w->surfaceBits);
        w->surfaceWidth = w->surface ? width : 0;
        w->surfaceHeight = w->surface ? height : 0;
        // The new surface holds no finished picture yet. SysUserGetSurface and
        // SysUserComposeClient refuse the window until CloseDc sets this again.
        w->painted = false;
        if (!w->surface)
            return nullptr;
    }
    SysDc* dc = SysCreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    SysSelectObject(dc, w->surface);
    w->dc = dc;
    // Remembered so that CloseDc can check that the same thread gives the context back.
    w->dcThread = SysGetCurrentThreadId();
    return dc;
}

bool CloseDc(SysHwnd window, SysDc* dc) {
    {
        HeldWindow w(window);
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
    // Called after the lock is released, and only if the backend has set this hook.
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
        HeldWindow w(window);
        if (!w)
            return nullptr;
        SysDc* dc = OpenDcLocked(w);
        if (!dc)
            return nullptr;
        paint->dc = dc;
        // A window that was not invalid still gets a context, with an empty rectangle to paint.
        paint->paint = w->invalid ? w->invalidRect : SysRect{0, 0, 0, 0};
        erase = w->erase;
        // Cleared before any drawing, so an invalidation that arrives while the program paints is
        // kept for the next paint instead of being wiped at the end.
        w->invalid = false;
        w->erase = false;
    }
    // Sent without the lock because it runs the window procedure. The flag ends up true only if
    // erasing was due and the procedure returned 0.
    paint->erase = erase && !SysSendMessage(window, SYS_WM_ERASEBKGND, reinterpret_cast<uintptr_t>(paint->dc), 0);
    return paint->dc;
}

bool SysEndPaint(SysHwnd window, const SysPaintStruct* paint) {
    return paint && CloseDc(window, paint->dc);
}

SysDc* SysGetDC(SysHwnd window) {
    HeldWindow w(window);
    // Unlike SysBeginPaint, this leaves the invalid rectangle and the erase mark as they are.
    return w ? OpenDcLocked(w) : nullptr;
}

int SysReleaseDC(SysHwnd window, SysDc* dc) { return CloseDc(window, dc) ? 1 : 0; }

bool SysUserGetSurface(SysHwnd window, SysUserSurface* surface) {
    HeldWindow w(window);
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
    // An open context may have left the surface half drawn. The failure passes up through all the
    // recursion, while rows already copied stay in the picture.
    if (w->dc)
        return false;
    const SysRect client = ClientRectLocked(w);
    // Takes the overlap of the parent's cut, this client area and the picture. At x = 10 with a
    // client 100 wide and a cut ending at 60, columns 10 to 59 remain.
    const SysRect area{std::max({cut.left, x, 0}), std::max({cut.top, y, 0}),
                       std::min({cut.right, x + client.right, width}), std::min({cut.bottom, y + client.bottom, height})};
    // Children are cut to this same area, so an empty one lets the whole subtree be skipped.
    if (area.right <= area.left || area.bottom <= area.top)
        return true;
    // An unpainted window adds no pixels of its own, but its children are still visited. The
    // surface may differ in size from the client, so the copy is bounded by both.
    if (w->surface && w->painted) {
        const int32_t right = std::min(area.right, x + w->surfaceWidth);
        const int32_t bottom = std::min(area.bottom, y + w->surfaceHeight);
        const int32_t sourceStride = SysDibStride(w->surfaceWidth);
        // The check on the left edge matters: a negative width turned into size_t would become a
        // huge copy.
        for (int32_t row = area.top; row < bottom && area.left < right; ++row)
            std::memcpy(bits + int64_t(row) * stride + int64_t(area.left) * 3,
                        w->surfaceBits + int64_t(row - y) * sourceStride + int64_t(area.left - x) * 3,
                        size_t(right - area.left) * 3);
    }
    // The front of the list is the topmost child, so walking it backwards lets higher windows
    // overwrite lower ones.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const Window* child = FindLocked(*it);
        if (!child || !(child->style & SYS_WS_VISIBLE))
            continue;
        const SysRect insets = FrameInsets(child->frameStyle, child->frameExStyle);
        // A child's rectangle is relative to its parent's client area, and its own client starts
        // inside its frame: x = 100, left = 20 and an inset of 4 give 124.
        if (!ComposeLocked(child, x + child->rect.left + insets.left, y + child->rect.top + insets.top, area, bits,
                           width, height, stride))
            return false;
    }
    return true;
}

}  // namespace

bool SysUserComposeClient(SysHwnd window, uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
    // The picture has three bytes per pixel, so a row of 100 pixels needs a stride of at least
    // 300.
    if (!bits || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    HeldWindow w(window);
    if (!w || !w->surface || !w->painted)
        return false;
    return ComposeLocked(w, 0, 0, SysRect{0, 0, width, height}, bits, width, height, stride);
}
