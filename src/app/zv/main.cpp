// The client program.
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/mem/mem.h"
#include "client/main/main.h"
#include "client/main/downloadtracker.h"
#include "client/main/mainseam.h"
#include "download/dndlg.h"
#include "download/download.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/charfx/avcharfx.h"
#include "engine/agentview/objects/avmannequin.h"
#include "engine/agentview/objects/avobjects.h"
#include "engine/event/event.h"
#include "game/char/view/charviewcalls.h"
#include "game/char/view/charviews.h"
#include "game/item/itemcontext.h"
#include "game/modules/gamemodules.h"
#include "net/diaglib/diaglib.h"
#include "sys/debug/debug.h"
#include "sys/gdi/gdi.h"
#include "sys/kernel/console.h"
#include "sys/kernel/thread.h"
#include "sys/user/user_backend.h"
#include "ui/pregame/pgplayercomposite.h"
#include "ui/dialog/options/dlgdev.h"
#include "ui/dialog/options/dlgoptions.h"
#include "ui/dialog/options/live/dlgoptgrlive.h"
#include "ui/shell/main/uimain.h"
#include "ui/shell/main/uimainwindows.h"
#include "ui/shell/uiroot.h"
#include "app/zv/zvagents.h"
#include "app/zv/zvplay.h"
#include "app/zv/zvsocial.h"

#include <cstdio>
#include <string>

namespace {

// A fault inside an event turn first gets the turn's "Game Context" note
// (or, for a breakpoint the turn steps over, goes on), then the one report.
int ProgramExceptionHandler(const SysExceptionRecord* record, SysContext* context) {
    if (EventTurnExceptionFilter(record, context) == -1)
        return -1;
    return ErrorExceptionFilter(record, context);
}

const EventCrashHooks s_eventCrashHooks = {ErrorReportAppend, nullptr};

// The watchdog's thread list as the deadlock report takes it. Runs with the
// list's lock held, before the report holds any thread.
void ReportDeadlock(const TList<ThreadRecord>* threads) {
    uint32_t count = 0;
    for (ThreadRecord* record = threads->Head(); record; record = threads->Next(record))
        ++count;
    ErrorThreadEntry* entries = static_cast<ErrorThreadEntry*>(MEM_ALLOC((count + 1) * sizeof(ErrorThreadEntry)));
    uint32_t index = 0;
    for (ThreadRecord* record = threads->Head(); record; record = threads->Next(record), ++index)
        entries[index] = {SysGetThreadId(record->handle), record->name, uintptr_t(record->handle)};
    ErrorDeadlockReport(entries, count);
    MemFree(entries);
}

// A close request from the terminal or the session: the start-up windows,
// which pump their own messages, give up as well, so that no window keeps
// waiting for a click before the run can end; so do the diagnostic
// tool's console, which waits for Enter, and the crash dialog, which holds
// the thread that failed (the report is already written).
void OnCloseRequest() {
    ErrorCrashDialogRequestClose();
    DnDlgRequestExit();
    DiagRequestClose();
    EventRequestExit();
}

// Composite models: the data file read at the game's start, and the
// pregame's characters built as player composites from their summaries.
void InstallComposites() {
    static MainSubsystems s_table;
    s_table = *MainGetSubsystems();
    s_table.compositeInit = PgPlayerCompositesStartup;
    s_table.compositeShutdown = PgPlayerCompositesShutdown;
    MainSetSubsystems(&s_table);
    PgPlayerCompositesInstall();
}

}  // namespace

int main(int, char**) {
    // What the platform prepares before the program's main function, in
    // this order, as one explicit sequence rather than static initialisers
    // whose order across files no one decides:
    // - the heap's exit-time clean-up: the heap here needs none;
    // - the command line: OsGetCommandLine makes it on first use;
    // - the platform operations;
    // - the top-level crash filter, with the game context's note for faults
    //   inside an event turn;
    // - the key-code table, the event context's property slot and the event
    //   queue lists join here as their modules need;
    // - the download tracker's counters;
    // - a close request from the terminal or the session ends the run as
    //   closing the game window does (and the start-up windows as their
    //   close boxes do);
    // - the display: the windows show on it when there is one (the
    //   setting ZV_DISPLAY decides, sys/user/user_backend.h), and the run
    //   is headless otherwise.
    IoApiInit();
    ErrorInstallCrashHandler(OsGetDataDir, OsGetApplicationValue);
    ExeSetDeadlockReportProc(ReportDeadlock);
    EventSetCrashHooks(&s_eventCrashHooks);
    SysDebugInstall(ProgramExceptionHandler);
    DownloadTrackerReset(&g_downloadTrackerCounters);
    SysSetConsoleCloseHandler(OnCloseRequest);

    // - the fonts of the program's own windows: the real faces (the test
    //   font, whose every character is a block, is for tests).
    const char* noFonts = "";
    if (!SysGdiUseFontBackend("freetype", &noFonts))
        std::fprintf(stderr, "zv: warning: the windows' text is drawn as blocks: %s\n", noFonts);
    // The log's terminal sink comes later, with the start-up: whether the
    // windows will show is said here, in its form.
    std::string headless;
    SysUserChooseDisplay(&headless);
    if (!headless.empty())
        std::fprintf(stderr, "zv: warning: %s\n", headless.c_str());

    // - the UI, in the start-up's seam, with the options dialog the shell
    //   opens with its key.
    UiInstallMainSubsystems();
    UiRootSetOptionsClass(UiOptionsProc);
    UiOptGraphicsUseLiveWorld();
    DlgDevRegisterProcs();
    // - composite models.
    InstallComposites();
    // - plays and travel, the reconnect dialog and screenshots.
    ZvInstallPlay();
    // - the game modules' messages on the game connection.
    GameModulesRegister();
    // - the chat log and the friend list, which the shell starts and ends
    //   with the game screen.
    ZvInstallSocial();
    // - the characters' agent views, made and told by the character client.
    CharViewsInstall();
    // - their actions and effects, which the character messages queue.
    AvActionInit();
    CharViewCallsInstall();
    // - their footsteps, voices, fight sounds and the music that follows
    //   the fight.
    AvCharFxInstall();
    // - items on the ground and the mannequins, whose files the download
    //   fetches.
    AvObjectsInstall();
    MannequinSetDownload(DownloadRequest);
    // - the agents in the start-up's seam, and the characters' models.
    ZvInstallAgents();
    // - the game view's answers to the game modules' notices and the
    //   windows it makes by name.
    UiMainInstallGameWindows();
    // - the item client fetches the files its items show with.
    g_itemHooks.downloadRequest = DownloadRequest;
    g_itemHooks.downloadCallWhenDone = [](bool (*callback)()) { return DownloadCallWhenDone(callback, false); };
    g_itemHooks.downloadCancelCallback = DownloadCancelCallback;

    ExeSetClientProcs(MainStartup, MainShutdown);
    const int result = ProgramMain();
    SysUserEndDisplay();
    return result;
}
