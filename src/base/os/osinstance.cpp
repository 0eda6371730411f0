#include "base/os/osinstance.h"

#include "core/error/error.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/mutex.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"
#include "sys/user/user.h"

namespace {

// The mutexes this process holds for its whole life, reachable to the end.
struct HeldMutex {
    SysMutex* mutex;
    HeldMutex* next;
};
HeldMutex* s_held;

void Keep(SysMutex* mutex) { s_held = new HeldMutex{mutex, s_held}; }

struct WindowSearch {
    const char* title;
    bool found;
};

// A top-level window of the program whose caption is the title: its last
// active pop-up (or itself) comes to the front.
bool ActivateIfInstance(SysHwnd window, intptr_t argument) {
    auto* search = reinterpret_cast<WindowSearch*>(argument);
    char className[64];
    if (!SysGetClassName(window, className, sizeof(className)) ||
        StrCmp(className, OS_INSTANCE_CLASS_PREFIX, sizeof(OS_INSTANCE_CLASS_PREFIX) - 1) != 0)
        return true;
    char caption[256];
    SysGetWindowText(window, caption, sizeof(caption));
    if (StrCmp(caption, search->title) != 0)
        return true;
    SysHwnd popup = SysGetLastActivePopup(window);
    if (!popup)
        popup = window;
    SysSetForegroundWindow(popup);
    if (SysIsWindowVisible(popup))
        SysShowWindow(popup, SYS_SW_SHOW);
    search->found = true;
    return false;
}

bool ActivateRunningInstance(const char* title) {
    WindowSearch search{title, false};
    SysEnumWindows(ActivateIfInstance, reinterpret_cast<intptr_t>(&search));
    return search.found;
}

}  // namespace

bool OsFindRunningInstance(const char* title, bool* timedOut) {
    ASSERT(title);
    ASSERT(timedOut);
    *timedOut = false;
    char name[256];
    StrPrintf(name, sizeof(name), OS_INSTANCE_MUTEX_PREFIX "%s", title);

    SysMutex* mutex = SysCreateMutex(name, true);
    if (mutex && SysGetLastError() != SYS_ERROR_ALREADY_EXISTS) {
        Keep(mutex);
        return false;
    }
    if (!mutex) {
        LogMsg(LOG_SEVERITY_ERROR, "CreateMutexA() failed with GetLastError() %x", SysGetLastError());
        mutex = SysOpenMutex(name);
        if (!mutex) {
            LogMsg(LOG_SEVERITY_ERROR, "OpenMutexA() failed with GetLastError() %x", SysGetLastError());
            *timedOut = true;
            return true;
        }
    }
    Keep(mutex);

    uint32_t start = ExeTimeGetMs();
    while (ExeTimeGetMs() - start < OS_INSTANCE_WAIT_MS) {
        if (ActivateRunningInstance(title))
            return true;
        // Each wait on the mutex is a step; whoever holds it runs. Getting
        // the mutex, abandoned or not, means the other copy has gone.
        uint32_t result = SysWaitForMutex(mutex, OS_INSTANCE_STEP_MS);
        if (result == SYS_WAIT_ABANDONED || result == SYS_WAIT_OBJECT_0)
            return false;
        if (result == SYS_WAIT_FAILED)
            SysSleep(OS_INSTANCE_STEP_MS);
    }
    *timedOut = true;
    return true;
}
