#include "client/main/client.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"
#include "base/file/file.h"
#include "base/os/exe/exemain.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "base/services/url.h"
#include "client/param/param.h"
#include "net/diaglib/diaglib.h"

namespace {

// Keeps every line logged from start-up on, for the crash report.
LogQueue* s_logReader = nullptr;

// The "diag" switch runs the network diagnostic tool instead of the game,
// its report in the data folder, its targets from the deployment settings.
void RunDiagnostics() {
    FileInstallStrFileOps();
    HProfile settings = ProfileCreate();
    ProfileAddFile(settings, URL_SETTINGS_FILE);
    DnsLoadSettings(settings);
    DiagLoadSettings(settings);
    HandleClose(settings);
    char16_t dataDir[260];
    char16_t logPath[260];
    OsGetDataDir(260, dataDir);
    PathCombine(logPath, dataDir, DIAG_LOG_NAME, 260);
    DiagRun(logPath);
}

}  // namespace

void ClientStartup() {
    s_logReader = LogQueueOpen(0);
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    ParamParse();
    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        IoEnsureInit();
        RunDiagnostics();
        IoSignalShutdown();
        return;
    }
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
