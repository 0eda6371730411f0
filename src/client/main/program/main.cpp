// The client program.
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "client/main/client.h"
#include "client/main/downloadtracker.h"
#include "engine/event/event.h"
#include "sys/debug/debug.h"

namespace {

// A fault inside an event turn first gets the turn's "Game Context" note
// (or, for a breakpoint the turn steps over, goes on), then the one report.
int ProgramExceptionHandler(const SysExceptionRecord* record, SysContext* context) {
    if (EventTurnExceptionFilter(record, context) == -1)
        return -1;
    return ErrorExceptionFilter(record, context);
}

const EventCrashHooks s_eventCrashHooks = {ErrorReportAppend, nullptr};

}  // namespace

int main(int, char**) {
    // What runs before the program's main function, in this order, as one
    // explicit sequence rather than static initialisers whose order across
    // files no one decides. Steps of modules that do not exist yet: the
    // heap's exit-time clean-up and the stored command line.
    IoApiInit();
    ErrorInstallCrashHandler(nullptr, nullptr);
    EventSetCrashHooks(&s_eventCrashHooks);
    SysDebugInstall(ProgramExceptionHandler);
    DownloadTrackerReset(&g_downloadTrackerCounters);

    ExeSetClientProcs(ClientStartup, ClientShutdown);
    return ProgramMain();
}
