/*
 * Writes one log line for a failed call and keeps the thread's last error.
 */
#include "base/os/oserror.h"

#include "base/rtl/log/log.h"
#include "sys/kernel/lasterror.h"

void OsLogFailure(int severity, const char* call, const char16_t* object, const char* file, int line) {
    // Read first, since logging may change it.
    const uint32_t error = SysGetLastError();
    if (object)
        LogMsg(severity, u"%S(%s) failed [%#x] at %S(%d)", call, object, error, file, line);
    else
        LogMsg(severity, "%s failed [%#x] at %s(%d)", call, error, file, line);
    SysSetLastError(error);
}
