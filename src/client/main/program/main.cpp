// The client program.
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "client/main/client.h"
#include "client/main/downloadtracker.h"

int main(int, char**) {
    // What the platform prepares before the program's main function, in
    // this order, as one explicit sequence rather than static initialisers
    // whose order across files no one decides:
    // - the heap's exit-time clean-up: the heap here needs none;
    // - the command line: OsGetCommandLine makes it on first use;
    // - the platform operations;
    // - the top-level crash filter, the key-code table, the event context's
    //   property slot and the event queue lists join here with their modules;
    // - the download tracker's counters.
    IoApiInit();
    DownloadTrackerReset(&g_downloadTrackerCounters);

    ExeSetClientProcs(ClientStartup, ClientShutdown);
    return ProgramMain();
}
