#include "client/main/client.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/log.h"

namespace {

// Keeps every line logged from start-up on, for the crash report.
LogQueue* s_logReader = nullptr;

}  // namespace

void ClientStartup() {
    s_logReader = LogQueueOpen(0);
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    // The game context is not built yet. Starting the workers stands in for
    // its creation (which registers the scheduler as an idle procedure), and
    // with no context to end the run, the client asks for the exit at once.
    IoEnsureInit();
    IoSignalShutdown();
}

void ClientShutdown() {
    if (s_logReader) {
        LogQueueClose(s_logReader);
        s_logReader = nullptr;
    }
}
