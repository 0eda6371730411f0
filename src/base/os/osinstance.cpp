#include "base/os/osinstance.h"

#include "base/os/error/error.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "sys/kernel/error.h"
#include "sys/kernel/mutex.h"
#include "sys/kernel/sync.h"
#include "sys/time/clock.h"

namespace {

// The mutexes this process holds for its whole life, reachable to the end.
struct HeldMutex {
    SysMutex* mutex;
    HeldMutex* next;
};
HeldMutex* s_held;

void Keep(SysMutex* mutex) { s_held = new HeldMutex{mutex, s_held}; }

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
        LogMsg(2, "CreateMutexA() failed with GetLastError() %x", SysGetLastError());
        mutex = SysOpenMutex(name);
        if (!mutex) {
            LogMsg(2, "OpenMutexA() failed with GetLastError() %x", SysGetLastError());
            *timedOut = true;
            return true;
        }
    }
    Keep(mutex);

    uint32_t start = ExeTimeGetMs();
    while (ExeTimeGetMs() - start < OS_INSTANCE_WAIT_MS) {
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
