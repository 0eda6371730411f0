#include "base/os/exe/exemain.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/time/sysclock.h"

#include <cstdint>

namespace {

ExeClientProc s_clientStartup = nullptr;
ExeClientProc s_clientShutdown = nullptr;

// Under the data lock.
char16_t s_dataDir[SYS_MAX_PATH];
char s_applicationName[256] = "The application";
uint32_t s_applicationValue = 0;

Lock* DataLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

}  // namespace

void ExeSetClientProcs(ExeClientProc startup, ExeClientProc shutdown) {
    s_clientStartup = startup;
    s_clientShutdown = shutdown;
}

int ProgramMain() {
    // The finest timer period there is, but never below 1 ms. A period that
    // cannot be read or begun leaves the resolution alone.
    uint32_t period = 0;
    uint32_t periodMin, periodMax;
    if (SysTimeGetDevCaps(&periodMin, &periodMax) == SYS_TIMERR_NOERROR) {
        period = periodMin < 1 ? 1 : periodMin;
        if (period > periodMax)
            period = periodMax;
        if (SysTimeBeginPeriod(period) != SYS_TIMERR_NOERROR)
            period = 0;
    }

    if (s_clientStartup)
        s_clientStartup();
    IoRun();
    if (s_clientShutdown)
        s_clientShutdown();

    if (period)
        SysTimeEndPeriod(period);
    return 0;
}

// Creating the folder (with its missing parents) is left to the OS path
// layer, which sits above this one: the folder is used as it is.
void OsGetDataDir(uint32_t dstChars, char16_t* dst) {
    LockHold hold(DataLock());
    if (!s_dataDir[0])
        PathGetProgramDir(s_dataDir, SYS_MAX_PATH);
    StrCopy(dst, s_dataDir, dstChars);
}

void OsSetDataDir(const char16_t* path) {
    LockHold hold(DataLock());
    if (s_dataDir[0])
        return;
    StrCopy(s_dataDir, path, SYS_MAX_PATH);
}

void OsSetApplicationName(const char* name, uint32_t value) {
    LockHold hold(DataLock());
    StrCopy(s_applicationName, name, sizeof(s_applicationName));
    s_applicationValue = value;
}

uint32_t OsGetApplicationValue() {
    LockHold hold(DataLock());
    return s_applicationValue;
}
