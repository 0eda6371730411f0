// The client program.
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "client/main/client.h"
#include "client/main/downloadtracker.h"

int main(int, char**) {
    // What runs before the program's main function, in this order, as one
    // explicit sequence rather than static initialisers whose order across
    // files no one decides. Steps of modules that do not exist yet: the
    // heap's exit-time clean-up, the stored command line, the top-level
    // crash filter, the key-code table, the event context's property slot
    // and the event queue lists.
    IoApiInit();
    DownloadTrackerReset(&g_downloadTrackerCounters);

    ExeSetClientProcs(ClientStartup, ClientShutdown);
    return ProgramMain();
}
