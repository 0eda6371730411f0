#include "base/os/exe/exemain.h"

#include "base/os/exe/exeapi.h"
#include "sys/time/clock.h"

#include <cstdint>

namespace {

ExeClientProc s_clientStartup = nullptr;
ExeClientProc s_clientShutdown = nullptr;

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
