#include "client/main/client.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"

void ClientStartup() {
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    // The game context is not built yet. Starting the workers stands in for
    // its creation (which registers the scheduler as an idle procedure), and
    // with no context to end the run, the client asks for the exit at once.
    IoEnsureInit();
    IoSignalShutdown();
}

void ClientShutdown() {}
