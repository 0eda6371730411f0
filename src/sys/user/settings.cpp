// System settings, monitors and class values (user.h).
#include "sys/dl/dl.h"
#include "sys/kernel/lasterror.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_internal.h"

#include <algorithm>
#include <utility>

using namespace ISysUser;

namespace {

// Monitor handles are 1 + the monitor's index: never null, and a handle of
// a monitor that went away names none.
SysHmonitor HandleOf(size_t index) { return reinterpret_cast<SysHmonitor>(index + 1); }

// With no monitors set there is one, the size of the screen with its corner at 0, 0, and the index
// is ignored. Otherwise the index must be below MonitorCountLocked.
SysRect MonitorLocked(size_t index) {
    if (S().monitors.empty())
        return {0, 0, S().screenWidth, S().screenHeight};
    return S().monitors[index];
}

// Without work areas the whole monitor counts as one. If there are any, there is one for each
// monitor, as SysUserOsSetMonitors copies them.
SysRect WorkAreaLocked(size_t index) {
    if (S().workAreas.empty())
        return MonitorLocked(index);
    return S().workAreas[index];
}

// Never 0, so the first monitor's handle is valid even when none were set.
size_t MonitorCountLocked() { return S().monitors.empty() ? 1 : S().monitors.size(); }

// The shared area in 64 bits, so that neither the differences nor the product overflow. Spans 0 to
// 100 and 60 to 200 on both axes share 40 * 40 = 1600, and rectangles that only touch share 0.
int64_t Overlap(const SysRect& a, const SysRect& b) {
    const int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Distance between the rectangles along each axis, summed.
int64_t Gap(const SysRect& a, const SysRect& b) {
    // Zero where the spans overlap or touch. A span ending at 100 and one starting at 130 are 30
    // apart, whichever comes first.
    const int64_t dx = std::max<int64_t>({0, int64_t(b.left) - a.right, int64_t(a.left) - b.right});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.top) - a.bottom, int64_t(a.top) - b.bottom});
    return dx + dy;
}

Class* ClassOfLocked(SysHwnd window) {
    Window* w = FindOrFailLocked(window);
    return w ? w->cls : nullptr;
}

// Points into the class itself, so a value set through one window holds for every window of that
// class. An unknown index gives null, and the callers report it.
uintptr_t* ClassValueLocked(Class* c, int index) {
    switch (index) {
    case SYS_GCLP_HCURSOR: return &c->info.cursor;
    case SYS_GCLP_HICON: return &c->info.icon;
    default: return nullptr;
    }
}

}  // namespace

bool SysSystemParametersInfo(uint32_t action, uint32_t, void* pvParam, uint32_t) {
    if (!pvParam) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    Lock hold(S().lock);
    switch (action) {
    case SYS_SPI_GETWORKAREA:
        *static_cast<SysRect*>(pvParam) = WorkAreaLocked(0);
        return true;
    case SYS_SPI_GETSTICKYKEYS:
    case SYS_SPI_SETSTICKYKEYS: {
        // A structure of the wrong size leaves the switch and ends in the common failure below,
        // untouched.
        auto* keys = static_cast<SysStickyKeys*>(pvParam);
        if (keys->size != sizeof(SysStickyKeys))
            break;
        if (action == SYS_SPI_GETSTICKYKEYS)
            keys->flags = S().stickyKeys;
        else
            S().stickyKeys = keys->flags;
        return true;
    }
    default:
        break;
    }
    SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
    return false;
}

SysHmonitor SysMonitorFromWindow(SysHwnd window, uint32_t flags) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    // A missing window has no position to compare, so nearest and primary both give the first
    // monitor.
    if (!w)
        return flags == SYS_MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
    const SysRect rect = ScreenRectLocked(w);
    size_t best = 0;
    int64_t bestOverlap = 0;
    for (size_t i = 0; i < MonitorCountLocked(); ++i) {
        const int64_t overlap = Overlap(rect, MonitorLocked(i));
        // Strictly greater, so equal overlaps go to the lower index.
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    // Any overlap decides the matter. The flags count only for a window that is off all monitors.
    if (bestOverlap)
        return HandleOf(best);
    switch (flags) {
    case SYS_MONITOR_DEFAULTTONULL: return nullptr;
    case SYS_MONITOR_DEFAULTTOPRIMARY: return HandleOf(0);
    default: break;
    }
    // Here best is still 0, so the search starts from the first monitor and moves only to one
    // strictly nearer.
    for (size_t i = 1; i < MonitorCountLocked(); ++i)
        if (Gap(rect, MonitorLocked(i)) < Gap(rect, MonitorLocked(best)))
            best = i;
    return HandleOf(best);
}

bool SysGetMonitorInfo(SysHmonitor monitor, SysMonitorInfo* info) {
    Lock hold(S().lock);
    const size_t index = reinterpret_cast<uintptr_t>(monitor) - 1;
    // A null handle wraps the index round to the largest value. The index is used only after all
    // these checks.
    if (!info || info->size != sizeof(SysMonitorInfo) || !monitor || index >= MonitorCountLocked()) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    info->monitor = MonitorLocked(index);
    info->work = WorkAreaLocked(index);
    info->flags = index == 0 ? SYS_MONITORINFOF_PRIMARY : 0;
    return true;
}

void SysUserOsSetMonitors(const SysRect* monitors, const SysRect* workAreas, uint32_t count) {
    Lock hold(S().lock);
    // A null array counts as empty whatever the count, which brings back the single screen-sized
    // monitor.
    S().monitors.assign(monitors, monitors + (monitors ? count : 0));
    S().workAreas.clear();
    // The work areas must be as many as the monitors, since they are copied by the monitors'
    // count.
    if (workAreas && !S().monitors.empty())
        S().workAreas.assign(workAreas, workAreas + S().monitors.size());
}

void SysUserRegisterLibrary() {
    // Makes these functions available by name under user32.dll. The count passed below must match
    // this table.
    static const SysDlExport s_exports[] = {
        {"MonitorFromWindow", reinterpret_cast<SysFarProc>(&SysMonitorFromWindow)},
        {"GetMonitorInfoA", reinterpret_cast<SysFarProc>(&SysGetMonitorInfo)},
    };
    SysDlRegister("user32.dll", s_exports, 2);
}

uintptr_t SysGetClassLongPtr(SysHwnd window, int index) {
    Lock hold(S().lock);
    Class* c = ClassOfLocked(window);
    if (!c)
        return 0;
    uintptr_t* value = ClassValueLocked(c, index);
    if (!value) {
        SysSetLastError(SYS_ERROR_INVALID_INDEX);
        return 0;
    }
    return *value;
}

uintptr_t SysSetClassLongPtr(SysHwnd window, int index, uintptr_t value) {
    Lock hold(S().lock);
    Class* c = ClassOfLocked(window);
    if (!c)
        return 0;
    uintptr_t* slot = ClassValueLocked(c, index);
    if (!slot) {
        SysSetLastError(SYS_ERROR_INVALID_INDEX);
        return 0;
    }
    // Returns the value that was there before. A 0 can therefore mean an old value of 0 as well as
    // a failure.
    return std::exchange(*slot, value);
}
