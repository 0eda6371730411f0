/*
 * Creates the window a device presents on, gives it the style and rectangle of the device mode,
 * and answers its messages. Placement passes through the front end's metrics: one step reads the
 * wanted position and size, limits them and writes the result back, and the move step reads the
 * same metrics, so it has to come second. Moves and sizes that arrive outside a device update
 * travel the other way, from the window procedure into the metrics, with the last argument 1
 * instead of 0. The procedure finds its context in the window's user data, which is filled while
 * the window is being created. The visible count and the monitor functions are shared by the
 * contexts.
 */
#include "engine/gr/dx9/dx9window.h"

#include "base/os/ime/imelayer.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/event/osinput.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/gr.h"
#include "sys/dl/dl.h"
#include "sys/sysinfo/sysinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Messages the window answers that the platform layer never sends here.
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr intptr_t HTCLIENT = 1;
// The Alt+Enter character of SC_KEYMENU.
constexpr intptr_t KEYMENU_RETURN = 13;

constexpr uint32_t FILL_WORK_AREA = 1;
constexpr uint32_t FILL_MONITOR = 2;
constexpr uint32_t DEFAULT_SIDE = 256;
constexpr uint32_t TITLE_CHARS = 256;

// Device windows whose mode is not hidden, over the contexts together. OnDestroy posts the quit
// message when its own decrement brings this to zero.
uint32_t s_visible;
// Read at window creation. The narrow and the wide window calls of the old
// and the new systems are one here; the device's lockable back buffer
// still depends on it.
uint32_t s_osVersion;

// The monitor functions, looked up once; the primary screen stands in
// without them.
using MonitorFromWindowProc = SysHmonitor (*)(SysHwnd window, uint32_t flags);
using GetMonitorInfoProc = bool (*)(SysHmonitor monitor, SysMonitorInfo* info);
// Static storage starts this at zero, so before the lookup `looked` is false and both pointers are
// null. The pointers are useful only as a pair, which MonitorOf checks.
struct MonitorApi {
    bool looked;
    MonitorFromWindowProc fromWindow;
    GetMonitorInfoProc getInfo;
};
MonitorApi s_monitors;

const MonitorApi& Monitors() {
    if (!s_monitors.looked) {
        // Set before the library is loaded, so a failed lookup is not tried again and simply
        // leaves the pointers null.
        s_monitors.looked = true;
        if (SysModule user32 = SysLoadLibrary("user32.dll")) {
            s_monitors.fromWindow =
                reinterpret_cast<MonitorFromWindowProc>(SysGetProcAddress(user32, "MonitorFromWindow"));
            s_monitors.getInfo = reinterpret_cast<GetMonitorInfoProc>(SysGetProcAddress(user32, "GetMonitorInfoA"));
            // Kept loaded for the life of the process, as the system library is.
        }
    }
    return s_monitors;
}

// Null means that monitor information cannot be had. Both functions are checked here, so a caller
// holding a non-null monitor may call getInfo without testing it. The nearest-monitor flag gives
// an answer even for a window that lies off every screen.
SysHmonitor MonitorOf(SysHwnd window) {
    const MonitorApi& api = Monitors();
    return api.fromWindow && api.getInfo ? api.fromWindow(window, SYS_MONITOR_DEFAULTTONEAREST) : nullptr;
}

int32_t Width(const SysRect& r) { return r.right - r.left; }
int32_t Height(const SysRect& r) { return r.bottom - r.top; }

// The fallback is put in first, so it is what remains when Dx9DeviceGetMetric writes nothing.
uint32_t Metric(const Dx9Context* context, uint32_t metric, uint32_t fallback) {
    uint32_t value = fallback;
    Dx9DeviceGetMetric(context, metric, &value);
    return value;
}

// A front end without this accessor counts as having no parent window. The answer decides whether
// placement and move allow for a frame.
bool Hosted(const Dx9Context* context) {
    const auto parent = Dx9Access().IGrDeviceGetParentWindow;
    return parent && parent(context->id);
}

// Tells the front end only; context->devMode is not changed here, which is why SwitchTo follows
// with a device update.
void SetMode(Dx9Context* context, uint32_t mode) {
    if (const auto setMode = Dx9Access().IGrDeviceSetMode)
        setMode(context->id, mode, 0);
}

// Switches the front end's mode and re-configures the device for it.
uint32_t SwitchTo(Dx9Context* context, uint32_t mode) {
    // The mode has to be set before the update, because the update takes the mode from the front
    // end.
    SetMode(context, mode);
    return Dx9DeviceUpdate(context, DX9_UPDATE_RESTORE);
}

// Alt+Enter: from the window to full screen or back. A display that refuses
// the full-screen refresh rate gets one more try at its default rate.
void ToggleFullScreen(Dx9Context* context) {
    if (context->devMode == DX9_MODE_WINDOWED) {
        if (SwitchTo(context, DX9_MODE_FULLSCREEN))
            return;
        // The refused switch has left the front end in full-screen mode, so the second try changes
        // just the refresh metric and updates again. With a rate of 85 the metric becomes 0 for
        // that try, and 85 is put back if it is refused too.
        uint32_t refresh = 0;
        const bool hadRefresh = Dx9DeviceGetMetric(context, GR_METRIC_REFRESH, &refresh);
        Dx9DeviceSetMetric(context, DX9_MODE_FULLSCREEN, GR_METRIC_REFRESH, 0, 0);
        if (Dx9DeviceUpdate(context, DX9_UPDATE_RESTORE))
            return;
        if (hadRefresh)
            Dx9DeviceSetMetric(context, DX9_MODE_FULLSCREEN, GR_METRIC_REFRESH, refresh, 0);
        // Both full-screen tries failed, so the front end and the device are taken back to the
        // window together.
        SwitchTo(context, DX9_MODE_WINDOWED);
    } else if (context->devMode == DX9_MODE_FULLSCREEN) {
        if (!SwitchTo(context, DX9_MODE_WINDOWED))
            SwitchTo(context, DX9_MODE_FULLSCREEN);
    }
}

// SC_MAXIMIZE: full screen, or back to the mode before.
void Maximize(Dx9Context* context, SysHwnd window) {
    // A minimised window is restored first, so that the switch does not work on an icon.
    if (SysIsIconic(window))
        SysShowWindow(window, SYS_SW_RESTORE);
    // Kept before the switch, since the update may change devMode even when it fails later.
    const uint32_t previous = context->devMode;
    if (!SwitchTo(context, DX9_MODE_FULLSCREEN))
        SwitchTo(context, previous);
}

// Keeps the user's sticky-keys settings in the context from activation to deactivation, and holds
// the cursor inside a full-screen window while the program is active.
void ActivateApp(Dx9Context* context, SysHwnd window, bool active) {
    if (active) {
        // Windows requires the structure's own size in its first field before the call.
        SysStickyKeys keys{sizeof keys, 0};
        if (SysSystemParametersInfo(SYS_SPI_GETSTICKYKEYS, sizeof keys, &keys, 0)) {
            // The settings are saved unchanged; the flag is removed from a copy. Deactivation can
            // therefore write back exactly what the user had.
            context->stickyKeys = keys;
            // Shift held for a game must not ask the player about sticky keys.
            if (keys.flags & SYS_SKF_HOTKEYACTIVE) {
                SysStickyKeys off = keys;
                off.flags &= ~SYS_SKF_HOTKEYACTIVE;
                SysSystemParametersInfo(SYS_SPI_SETSTICKYKEYS, sizeof off, &off, 0);
            }
        }
        // The client rectangle starts at 0,0, so its right and bottom are a width and a height and
        // must be added to the screen origin. An 800 by 600 client at 0,0 gives the clip
        // 0,0,800,600. The return skips the release of the cursor at the end.
        if (context->devMode == DX9_MODE_FULLSCREEN) {
            SysRect client{};
            SysGetClientRect(window, &client);
            SysPoint origin{0, 0};
            SysClientToScreen(window, &origin);
            const SysRect clip{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
            SysClipCursor(&clip);
            return;
        }
    } else if (context->stickyKeys.size && (context->stickyKeys.flags & SYS_SKF_HOTKEYACTIVE)) {
        // The condition requires a saved size and the shortcut flag, so settings that activation
        // did not change are not written over. Clearing the saved copy keeps a second deactivation
        // from writing it again.
        SysSystemParametersInfo(SYS_SPI_SETSTICKYKEYS, sizeof context->stickyKeys, &context->stickyKeys, 0);
        context->stickyKeys = {};
    }
    // Reached on deactivation and on activation outside full screen; a null rectangle frees the
    // cursor.
    SysClipCursor(nullptr);
}

// The hidden mode marks the window as already counted out, so the count drops once per device. The
// decrement comes before the test for zero, or the last window would not post the quit message.
void OnDestroy(Dx9Context* context) {
    if (context->devMode != DX9_MODE_HIDDEN) {
        context->devMode = DX9_MODE_HIDDEN;
        Dx9WindowCountVisible(-1);
        if (!s_visible)
            SysPostQuitMessage(0);
    }
    context->devWindow = nullptr;
    context->monitor = nullptr;
    SysClipCursor(nullptr);
}

// Moves made by a device update are its own results and must not be reported as the user's. A
// minimised window is parked far off the screen by Windows, and that position must not replace the
// real one.
void OnMove(Dx9Context* context, SysHwnd window, intptr_t lParam) {
    if (Dx9DeviceUpdating() || SysIsIconic(window))
        return;
    // The casts to int16_t keep the sign, which a monitor to the left or above needs: a low word
    // of 0xFF9C is -100, not 65436. For lParam 0x00C8012C, x is 300 and y is 200.
    const int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
    Dx9DeviceSetMetric(context, context->devMode, GR_METRIC_WINDOW_X, uint32_t(x), 1);
    Dx9DeviceSetMetric(context, context->devMode, GR_METRIC_WINDOW_Y, uint32_t(y), 1);
    // On another monitor the back buffer is made again, at the same size.
    if (context->devMode == DX9_MODE_WINDOWED && MonitorOf(window) != context->monitor) {
        // The value written is the one just read; what matters is the notification that goes with
        // it. The stored monitor is left alone here and replaced by the next
        // Dx9WindowComputePlacement.
        uint32_t width = 0;
        if (Dx9DeviceGetMetric(context, GR_METRIC_BACK_BUFFER_X, &width))
            Dx9DeviceSetMetric(context, context->devMode, GR_METRIC_BACK_BUFFER_X, width, 1);
    }
}

// Dx9WindowMove itself sends the maximised size for full screen, so taking it here would report
// the device's own size back as a change. A minimised size is not a back buffer size either.
void OnSize(Dx9Context* context, uintptr_t wParam, intptr_t lParam) {
    if (wParam == SYS_SIZE_MINIMIZED || wParam == SYS_SIZE_MAXIMIZED || Dx9DeviceUpdating())
        return;
    const int32_t width = int16_t(lParam & 0xFFFF), height = int16_t((lParam >> 16) & 0xFFFF);
    Dx9DeviceSetMetric(context, context->devMode, GR_METRIC_BACK_BUFFER_X, uint32_t(width), 1);
    Dx9DeviceSetMetric(context, context->devMode, GR_METRIC_BACK_BUFFER_Y, uint32_t(height), 1);
}

// A windowed device cannot start an update inside another, so the flags wait in pendingFlags. Full
// screen just reads the display's mode again, and a hidden device does nothing.
void OnDisplayChange(Dx9Context* context) {
    if (context->devMode == DX9_MODE_WINDOWED) {
        if (Dx9DeviceUpdating())
            context->pendingFlags = DX9_UPDATE_DISPLAY_CHANGE;
        else
            Dx9DeviceUpdate(context, DX9_UPDATE_DISPLAY_CHANGE);
    } else if (context->devMode == DX9_MODE_FULLSCREEN) {
        Dx9DeviceRefreshAdapterMode(context);
    }
}

}  // namespace

void Dx9WindowCountVisible(int32_t change) {
    // The count is unsigned, so a decrement is added as a wrapped value: 2 + 0xFFFFFFFF gives 1.
    // The assertion guards against wrapping below zero.
    ASSERT(change >= 0 || s_visible >= uint32_t(-change));
    s_visible += uint32_t(change);
}

uint32_t Dx9WindowVisibleCount() { return s_visible; }

uint32_t Dx9WindowOsVersion() { return s_osVersion; }

// The context goes along as the creation parameter, because the procedure runs inside
// SysCreateWindowEx, before devWindow is set. A failure returns 0 without touching devWindow.
uint32_t Dx9WindowCreate(Dx9Context* context) {
    // The class cursor shows nothing: the game draws its own, or sets the
    // hardware cursor.
    const int32_t cursorWidth = SysGetSystemMetrics(SYS_SM_CXCURSOR);
    const int32_t cursorHeight = SysGetSystemMetrics(SYS_SM_CYCURSOR);
    // Bits are rounded up to whole bytes and then to a multiple of four: 32 pixels take 4 bytes,
    // 48 take 6 and become 8. Each plane holds one repeated byte, so the padding cannot shift the
    // picture.
    const size_t rowBytes = ((size_t(cursorWidth) + 7) / 8 + 3) & ~size_t(3);
    // A set AND bit keeps the screen's pixel and a clear XOR bit leaves it as it is, so the cursor
    // is invisible.
    std::vector<uint8_t> andPlane(rowBytes * size_t(cursorHeight), 0xFF);
    std::vector<uint8_t> xorPlane(rowBytes * size_t(cursorHeight), 0);
    const SysHcursor transparent =
        SysCreateCursor(0, 0, cursorWidth, cursorHeight, andPlane.data(), xorPlane.data());

    // A window left by an older client of the game would take the input.
    if (SysHwnd old = SysFindWindow(DX9_OLD_WINDOW_CLASS, nullptr)) {
        // Messages are sent because DestroyWindow does not work on a window of another thread.
        SysShowWindow(old, SYS_SW_HIDE);
        SysSendMessage(old, SYS_WM_DESTROY, 0, 0);
        SysSendMessage(old, SYS_WM_NCDESTROY, 0, 0);
    }

    uintptr_t icon = SysLoadIcon(1);
    if (!icon)
        icon = SysLoadIcon(SYS_IDI_WINLOGO);
    // Read before the window is made, since it gives the first rectangle, and placement falls back
    // on it when no monitor information is available.
    SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, &context->workArea, 0);
    s_osVersion = SysGetVersion();

    const SysWndClass windowClass{SYS_CS_DBLCLKS | SYS_CS_HREDRAW | SYS_CS_VREDRAW, Dx9WindowProc, icon, transparent,
                                  nullptr, DX9_WINDOW_CLASS};
    // Registered once per process; later windows use it as it is.
    SysRegisterClass(&windowClass);
    // Zero-filled, so a missing accessor or a null title leaves an empty string.
    char16_t title[TITLE_CHARS] = {};
    const auto getTitle = Dx9Access().IGrDeviceGetTitle;
    if (const char* narrow = getTitle ? getTitle(context->id) : nullptr)
        StrFromUtf8(title, narrow, TITLE_CHARS);
    const SysRect& work = context->workArea;
    SysHwnd window = SysCreateWindowEx(0, DX9_WINDOW_CLASS, title, SYS_WS_OVERLAPPEDWINDOW, work.left, work.top,
                                       Width(work), Height(work), nullptr, 0, context);
    // The class must let go of the cursor before the handle is destroyed below. The class is
    // reached through a window, so this step is skipped if creation failed, while the cursor is
    // still freed.
    if (transparent && window)
        SysSetClassLongPtr(window, SYS_GCLP_HCURSOR, 0);
    if (transparent)
        SysDestroyCursor(transparent);
    if (!window)
        return 0;
    context->devWindow = window;

    // Measures the frame as the distance from the outer edges to the client area, while the window
    // still has its overlapped style. An outer rectangle 0,0,1920,1040 with a client of 1904 by
    // 1001 at 8,31 gives margins 8, 31, 8 and 8. Dx9WindowMove adds them back.
    SysRect outer{}, client{};
    SysGetWindowRect(window, &outer);
    SysGetClientRect(window, &client);
    SysPoint origin{0, 0};
    SysClientToScreen(window, &origin);
    context->frameMargins[0] = origin.x - outer.left;
    context->frameMargins[1] = origin.y - outer.top;
    context->frameMargins[2] = outer.right - (origin.x + client.right);
    context->frameMargins[3] = outer.bottom - (origin.y + client.bottom);
    return 1;
}

// WM_DESTROY is handled before SysDestroyWindow returns, so OnDestroy has set devWindow to null by
// then and a second call does nothing.
void Dx9WindowDestroy(Dx9Context* context) {
    if (context->devWindow)
        SysDestroyWindow(context->devWindow);
}

uint32_t Dx9CmdDestroyWindow(uint32_t, Dx9Context* context, const uint8_t*, uint32_t) {
    Dx9WindowDestroy(context);
    ASSERT_MSG(!context->devWindow, "!context->devWindow");
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdIme(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdIme cmd;
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    // Tested before the command number, so without a window even an unknown command returns OK.
    if (!context->devWindow)
        return DDI_RESULT_OK;
    if (cmd.command > IME_CMD_COMPLETE_COMPOSITION)
        ErrorAssert("No valid case for switch variable 'command'", __FILE__, __LINE__);
    ImeCommand(cmd.command, cmd.arg1, cmd.arg2);
    return DDI_RESULT_OK;
}

void Dx9WindowApplyStyle(Dx9Context* context) {
    SysHwnd window = context->devWindow;
    // The style is written as a whole below, so the visible bit has to be carried over or a shown
    // window would lose it.
    const uint32_t visible = SysIsWindowVisible(window) ? SYS_WS_VISIBLE : 0;
    uint32_t style = 0;
    bool topmost = false;
    // The front end never hosts the window in another (it has no parent to
    // give), so the child style is not made here.
    switch (context->devMode) {
    case DX9_MODE_FULLSCREEN:
        style = SYS_WS_POPUP | SYS_WS_SYSMENU | visible;
        topmost = true;
        break;
    case DX9_MODE_WINDOWED:
        // Leaving full screen frees the cursor here, as no activation message need follow a mode
        // switch.
        SysClipCursor(nullptr);
        // A filling window has no frame, in step with Dx9WindowMove, which then adds no margins.
        style = (Metric(context, GR_METRIC_FILL, 0) ? SYS_WS_POPUP : SYS_WS_OVERLAPPEDWINDOW) | visible;
        break;
    default:
        return;
    }
    SysSetWindowLongPtr(window, SYS_GWL_STYLE, intptr_t(style));
    // Windows applies a changed frame style only with the frame-changed flag. Position and size
    // are left to Dx9WindowMove.
    SysSetWindowPos(window, topmost ? SYS_HWND_TOPMOST : SYS_HWND_NOTOPMOST, 0, 0, 0, 0,
                    SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_NOACTIVATE | SYS_SWP_FRAMECHANGED);
}

// Works in client-area coordinates; the frame is added later by Dx9WindowMove. It also records
// which monitor the window is on, for OnMove to compare with.
void Dx9WindowComputePlacement(Dx9Context* context, uint32_t flags) {
    SysHwnd window = context->devWindow;
    const uint32_t mode = context->devMode;
    int32_t x = 0, y = 0;
    // The size is settled in steps, each the fallback of the next: the default side, then the
    // client area or the display mode, then the back buffer metrics.
    uint32_t width = DEFAULT_SIDE, height = DEFAULT_SIDE;
    if (mode == DX9_MODE_WINDOWED) {
        SysRect client{};
        if (window && SysGetClientRect(window, &client)) {
            width = uint32_t(client.right);
            height = uint32_t(client.bottom);
        }
        x = int32_t(Metric(context, GR_METRIC_WINDOW_X, 0));
        y = int32_t(Metric(context, GR_METRIC_WINDOW_Y, 0));
    } else if (mode == DX9_MODE_FULLSCREEN) {
        width = context->adapterMode.Width;
        height = context->adapterMode.Height;
    }
    width = Metric(context, GR_METRIC_BACK_BUFFER_X, width);
    height = Metric(context, GR_METRIC_BACK_BUFFER_Y, height);

    context->monitor = window ? MonitorOf(window) : nullptr;
    SysMonitorInfo info{sizeof info, {}, {}, 0};
    // The null test comes first, so getInfo is not called without a monitor. The fallback
    // describes one screen at 0,0 of the adapter's size.
    if (!context->monitor || !Monitors().getInfo(context->monitor, &info)) {
        info.monitor = {0, 0, int32_t(context->adapterMode.Width), int32_t(context->adapterMode.Height)};
        info.work = context->workArea;
    }

    SysRect rect{x, y, x + int32_t(width), y + int32_t(height)};
    if (mode == DX9_MODE_WINDOWED) {
        const uint32_t fill = Metric(context, GR_METRIC_FILL, 0);
        if (fill == FILL_WORK_AREA) {
            rect = info.work;
        } else if (fill == FILL_MONITOR) {
            rect = info.monitor;
        } else {
            // The frame's top margin stands for the caption, which must fit above the client area.
            // With 31 pixels of caption and a work area 1040 high, the client is at most 1009
            // high.
            const int32_t top = Hosted(context) ? 0 : context->frameMargins[1];
            const int32_t w = std::min<int32_t>(int32_t(width), std::max(Width(context->workArea), Width(info.work)));
            const int32_t h = std::min<int32_t>(int32_t(height), Height(info.work) - top);
            if (flags & DX9_UPDATE_PLACE_AT_TOP) {
                x = info.work.left;
                y = info.work.top + top;
            } else {
                // Keeps a strip as wide as the caption is high on the screen. For a work area from
                // 0 to 1920, a margin of 31 and a width of 800, x stays between -769 and 1889. The
                // inner min keeps the lower bound from passing the upper one, which std::clamp
                // requires.
                if (context->monitor)
                    x = std::clamp(x, std::min(info.work.left + top - w, info.work.right - top),
                                   info.work.right - top);
                // The client's top may go down to the bottom edge of the work area, which leaves
                // the caption in view: 5000 becomes 1040.
                y = std::clamp(y, info.work.top + top, std::max(info.work.top + top, info.work.bottom));
            }
            // A side of at least 1 holds even when the metric is 0 or the work area is lower than
            // the caption.
            rect = {x, y, x + std::max(w, 1), y + std::max(h, 1)};
        }
    }
    context->windowRect = rect;
    // Written back without notification, because these are the update's own results. Dx9WindowMove
    // reads them from the metrics, not from windowRect.
    Dx9DeviceSetMetric(context, mode, GR_METRIC_WINDOW_X, uint32_t(rect.left), 0);
    Dx9DeviceSetMetric(context, mode, GR_METRIC_WINDOW_Y, uint32_t(rect.top), 0);
    Dx9DeviceSetMetric(context, mode, GR_METRIC_BACK_BUFFER_X, uint32_t(Width(rect)), 0);
    Dx9DeviceSetMetric(context, mode, GR_METRIC_BACK_BUFFER_Y, uint32_t(Height(rect)), 0);
}

void Dx9WindowMove(Dx9Context* context) {
    SysHwnd window = context->devWindow;
    if (context->devMode == DX9_MODE_HIDDEN || !window)
        return;
    const int32_t x = int32_t(Metric(context, GR_METRIC_WINDOW_X, 0));
    const int32_t y = int32_t(Metric(context, GR_METRIC_WINDOW_Y, 0));
    const int32_t width = int32_t(Metric(context, GR_METRIC_BACK_BUFFER_X, 0));
    const int32_t height = int32_t(Metric(context, GR_METRIC_BACK_BUFFER_Y, 0));
    if (context->devMode == DX9_MODE_FULLSCREEN) {
        // Placement starts from 0,0 in full screen and does not read the position metrics, so
        // another value means that it did not run for this mode.
        ASSERT_MSG(!x, "!x");
        ASSERT_MSG(!y, "!y");
        // Direct3D covers the display with the window of a full-screen
        // device; the stand-in leaves that to the program.
        SysMoveWindow(window, 0, 0, width, height, true);
        // Width goes in the low word and height in the high word: 1024 by 768 is 0x03000400.
        // OnSize ignores the maximised kind, so the message changes no metric.
        SysSendMessage(window, SYS_WM_SIZE, SYS_SIZE_MAXIMIZED, intptr_t(uint32_t(uint16_t(width)) |
                                                                       uint32_t(uint16_t(height)) << 16));
        return;
    }
    SysRect rect{x, y, x + width, y + height};
    // Turns the client rectangle into the outer one. A client of 800 by 600 at 100,200 with
    // margins 8, 31, 8 and 8 becomes a window of 816 by 639 at 92,169.
    if (context->devMode == DX9_MODE_WINDOWED && !Hosted(context) && !Metric(context, GR_METRIC_FILL, 0)) {
        rect.left -= context->frameMargins[0];
        rect.top -= context->frameMargins[1];
        rect.right += context->frameMargins[2];
        rect.bottom += context->frameMargins[3];
    }
    SysMoveWindow(window, rect.left, rect.top, Width(rect), Height(rect), true);
}

// Each message passes up to three stages: the switch, the input queue if the device is visible,
// and the default procedure if neither took it. The context is null for messages that come before
// WM_CREATE, so the cases test it.
intptr_t Dx9WindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CDx9FpuSingle precision;
    auto* context = reinterpret_cast<Dx9Context*>(SysGetWindowLongPtr(window, SYS_GWLP_USERDATA));
    bool handled = false;
    intptr_t result = 0;
    switch (message) {
    case SYS_WM_CREATE:
        context = static_cast<Dx9Context*>(reinterpret_cast<const SysCreateStruct*>(lParam)->createParams);
        SysSetWindowLongPtr(window, SYS_GWLP_USERDATA, reinterpret_cast<intptr_t>(context));
        if (context)
            Dx9DeviceRefreshAdapterMode(context);
        break;
    case SYS_WM_DESTROY:
        if (context)
            OnDestroy(context);
        break;
    case SYS_WM_MOVE:
        if (context)
            OnMove(context, window, lParam);
        break;
    case SYS_WM_SIZE:
        if (context)
            OnSize(context, wParam, lParam);
        break;
    case SYS_WM_CLOSE:
        // The game reads the request from the input queue, which then
        // destroys the window.
        handled = true;
        break;
    case SYS_WM_ERASEBKGND:
        handled = true;
        // Tells Windows that the background is done, so it does not paint over the picture.
        result = 1;
        break;
    case SYS_WM_ACTIVATEAPP:
        if (context)
            ActivateApp(context, window, wParam != 0);
        break;
    case WM_SETCURSOR:
        handled = context && (context->desc.compatFlags & COMPAT_NO_SYSTEM_CURSOR);
        break;
    case SYS_WM_DISPLAYCHANGE:
        if (context)
            OnDisplayChange(context);
        break;
    case WM_NCHITTEST:
        if (context && context->devMode == DX9_MODE_FULLSCREEN) {
            handled = true;
            result = HTCLIENT;
        }
        break;
    case SYS_WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing.
        if ((wParam & 0xFFF0) == SYS_SC_MAXIMIZE) {
            if (context && !Dx9DeviceUpdating())
                Maximize(context, window);
            handled = true;
        } else if ((wParam & 0xFFF0) == SYS_SC_KEYMENU) {
            // Switching moves and restyles the window, which sends messages back into this
            // procedure; the updating test stops a second switch from starting inside the first.
            if (context && lParam == KEYMENU_RETURN && !Dx9DeviceUpdating())
                ToggleFullScreen(context);
            // The window has no menu to open.
            handled = true;
        }
        break;
    case SYS_WM_CHAR:
        // A negative key state means that Shift is held. The message is not marked handled, so the
        // character still goes on to the input queue.
        if (context && context->perfHud && wParam == '\t')
            Dx9PerfHudCycle(context->perfHud, SysGetKeyState(SYS_VK_SHIFT) < 0);
        break;
    case SYS_WM_SYSCHAR:
        if (context && context->perfHud)
            Dx9PerfHudKey(context->perfHud, uint32_t(wParam));
        break;
    case SYS_WM_MOUSEMOVE:
        if (context && context->cursor)
            SysSetCursor(context->cursor);
        break;
    default:
        break;
    }

    // The mode is read after the switch, so a window just destroyed counts as hidden and its
    // message skips the queue. The queue is asked before `handled` is looked at, which is how
    // WM_CLOSE reaches the game although the default procedure must not see it.
    if (context && context->devMode != DX9_MODE_HIDDEN) {
        if (OsInputPostMessage(window, message, wParam, lParam) || handled)
            return result;
    } else if (handled) {
        return result;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}
