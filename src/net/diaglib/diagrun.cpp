// A run of the tool: the worker thread "Diag" that runs the six tests in
// order, the report it builds and writes, and the state a front end sees.
#include "net/diaglib/diag_internal.h"
#include "net/diaglib/diagnet.h"

#include "base/file/file.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "sys/kernel/sync.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/time/sysclock.h"

namespace {

// Runs the table of tests on one worker thread and gathers their output in a shared report.
// DiagRunStart builds the state and starts the worker, which announces each test to the front end,
// runs it by kind, then writes the log and reports the outcome. Cancelling sets a flag that is
// read between steps and an event that wakes the waits. DiagRunEnd cancels, joins the worker and
// only then frees what it used.
constexpr unsigned DIAG_PATH_CHARS = 260;

struct DiagRunState {
    volatile uint32_t cancel;   // read between steps; the events wake the waits
    // Stays set once signalled, so the several route threads and the network waits can all see the
    // same cancel.
    SysEvent* cancelEvent;      // manual reset
    SysEvent* testEvent;        // automatic reset
    SysThread* worker;
    DiagFrontEnd frontEnd;
    char16_t logPath[DIAG_PATH_CHARS];
    // Guards the report, which is written by the worker, by program output and by the network
    // notifications.
    Lock reportLock;
    DiagText report;
};

// One run at a time: set before the worker starts and cleared after it has been joined, so the
// worker and its route threads use it without a check.
DiagRunState* s_run = nullptr;

// The default programs: the adapters, the connections, the route (the
// address is appended) and a summary of the system.
const DiagCommand s_adapterCommands[] = {{{"ip", "addr", nullptr}}};
const DiagCommand s_connectionCommands[] = {{{"ss", "-tn", nullptr}}};
const DiagCommand s_routeCommands[] = {{{"traceroute", "-n", "-w", "1", nullptr}}};
const DiagCommand s_systemCommands[] = {{{"uname", "-a", nullptr}}, {{"lscpu", nullptr}}};

bool Cancelled() { return SysInterlockedRead(&s_run->cancel) != 0; }

void Report(const char* format, const char* text) {
    LockHold hold(&s_run->reportLock);
    DiagPrintf(&s_run->report, format, text);
}

void Rule() { Report("%s", "==============================================================================\n"); }

// Runs the test's commands one after the other. A cancel stops the next one from starting, and the
// event handed to DiagExec lets the running one notice it too.
void RunPrograms(const DiagTest& test) {
    for (unsigned i = 0; i < test.commandCount && !Cancelled(); ++i)
        DiagExec(test.commands[i].argv, &s_run->report, &s_run->reportLock, s_run->cancelEvent);
}

// One route per address, each on its own thread into its own buffer; the
// outputs join the report in address order.
struct RouteJob {
    // Borrowed pointers: the words belong to the test's command table and the last one is this
    // job's own address buffer, so the job must stay in place until its thread has ended.
    const char* argv[DIAG_ARGS + 1];
    char address[32];
    Lock lock;
    DiagText output;
};

uint32_t RouteThread(ThreadRecord* thread) {
    RouteJob* job = static_cast<RouteJob*>(thread->argument);
    DiagExec(job->argv, &job->output, &job->lock, s_run->cancelEvent);
    return 0;
}

// Looks the host up, starts a thread for each address found, and joins them in turn. A failed
// lookup has already put its line in the report, so nothing is added here.
void RunRoutes(const DiagTest& test, const char* target) {
    DiagAddresses addresses;
    if (!DiagLookup(target, 80, &addresses) || !test.commandCount)
        return;
    RouteJob* jobs = new RouteJob[addresses.count];
    SysThread* threads[DIAG_ADDRESSES_MAX] = {};
    for (uint32_t i = 0; i < addresses.count; ++i) {
        RouteJob& job = jobs[i];
        LockInit(&job.lock);
        char16_t wide[32];
        AddrToString(&addresses.addrs[i], wide, 32, ADDR_FORMAT_ADDRESS);
        StrPrintf(job.address, 32, "%S", wide);
        unsigned n = 0;
        // Copying stops at DIAG_ARGS - 1 words, so at worst the address lands at index DIAG_ARGS -
        // 1 and the null at DIAG_ARGS, the last element of argv.
        for (; n < DIAG_ARGS - 1 && test.commands[0].argv[n]; ++n)
            job.argv[n] = test.commands[0].argv[n];
        job.argv[n++] = job.address;
        job.argv[n] = nullptr;
        threads[i] = ThreadCreate(RouteThread, &job, u"Exec");
    }
    for (uint32_t i = 0; i < addresses.count; ++i) {
        // Joining in index order gives the report its address order: if job 1 ends before job 0,
        // its output waits in its buffer. After the join no thread writes that buffer, so it is
        // read without the job's lock.
        ThreadWaitAndClose(threads[i]);
        const uint32_t bytes = jobs[i].output.Count() ? jobs[i].output.Count() - 1 : 0;
        LockHold hold(&s_run->reportLock);
        DiagAppend(&s_run->report, jobs[i].output.Ptr(), bytes);
    }
    for (uint32_t i = 0; i < addresses.count; ++i)
        LockDestroy(&jobs[i].lock);
    delete[] jobs;
}

void RunTest(unsigned index) {
    const DiagTest& test = g_diagTests[index];
    const DiagTargets* targets = DiagGetTargets();
    switch (test.kind) {
    case DiagKind::Program:
        RunPrograms(test);
        break;
    case DiagKind::WebPage:
        DiagWebPage(targets->echoHost);
        break;
    case DiagKind::Connect:
        // A cancel between hosts skips the rest, and a host with an empty name is passed over.
        for (unsigned i = 0; i < DIAG_SERVER_HOSTS && !Cancelled(); ++i)
            if (targets->serverHosts[i][0])
                DiagConnect(targets->serverHosts[i]);
        break;
    case DiagKind::Route:
        RunRoutes(test, targets->routeHost);
        break;
    }
}

void WriteReport() {
    DiagText crlf;
    {
        // The report is converted under its lock into a private copy, so the lock is not held
        // during the disk write.
        LockHold hold(&s_run->reportLock);
        DiagToCrlf(s_run->report, &crlf);
    }
    uint32_t error = 0;
    HFile file = FileOpen(s_run->logPath, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    FileWrite(file, crlf.Ptr(), crlf.Count());
    HandleClose(file);
}

uint32_t DiagWorker(ThreadRecord*) {
    SysOsVersion version;
    SysGetOsVersion(&version);
    {
        LockHold hold(&s_run->reportLock);
        DiagPrintf(&s_run->report, "Morwick diagnostic utility [%u]\n\n", ProgramGetBuild());
        DiagPrintf(&s_run->report, "Windows version: %u.%u\nBuild %u\n%s\n\n", version.major, version.minor,
                   version.build, "");
    }
    // Lives on this stack frame and is shared with the notification threads. The network tests
    // wait for their attempts to end before returning, so nothing uses it after DiagNetEnd.
    DiagNetRun net = {s_run->testEvent, s_run->cancelEvent, &s_run->reportLock, &s_run->report};
    DiagNetBegin(&net);
    for (unsigned i = 0; i < DIAG_TESTS && !Cancelled(); ++i) {
        s_run->frontEnd.testState(s_run->frontEnd.argument, i, false);
        Report("%s", "\n");
        Rule();
        Report("= %s\n", g_diagTests[i].name);
        Rule();
        const uint32_t start = SysTimeGetTime();
        RunTest(i);
        {
            LockHold hold(&s_run->reportLock);
            // The clock difference is in milliseconds: 1530 prints as "1.53".
            DiagPrintf(&s_run->report, "Completed in %3.2f seconds\n\n", double(SysTimeGetTime() - start) / 1000.0);
        }
        // Cancellation is read at the top of the loop, so a test cut short still gets its closing
        // call.
        s_run->frontEnd.testState(s_run->frontEnd.argument, i, true);
    }
    DiagNetEnd();
    // Read once, so the result line in the report and the callback below agree even if a cancel
    // arrives in between.
    const bool cancelled = Cancelled();
    Report("%s", "\n");
    Rule();
    Report("= %s\n", "Result");
    Rule();
    Report("Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    WriteReport();
    // These callbacks run on the worker thread. They must not call DiagRunEnd directly, because it
    // waits for this same thread. The log has been dealt with by now, so the front end may look
    // for it.
    if (cancelled)
        s_run->frontEnd.close(s_run->frontEnd.argument);
    else
        s_run->frontEnd.runState(s_run->frontEnd.argument, DIAG_STATE_DONE);
    return 0;
}

}  // namespace

// The order here is the order of the run, and the index is what testState receives. A Program test
// runs its whole command list, while a Route test uses the first command as the pattern for each
// address.
DiagTest g_diagTests[DIAG_TESTS] = {
    {"Gathering adapter settings", DiagKind::Program, s_adapterCommands, 1},
    {"Detecting network connections", DiagKind::Program, s_connectionCommands, 1},
    {"Discovering external address", DiagKind::WebPage, nullptr, 0},
    {"Checking server connectivity", DiagKind::Connect, nullptr, 0},
    {"Tracing network paths", DiagKind::Route, s_routeCommands, 1},
    {"Summarising the system", DiagKind::Program, s_systemCommands, 2},
};

// Takes copies of the path and the callbacks. What the callback argument refers to must stay valid
// until DiagRunEnd returns.
void DiagRunStart(const char16_t* logPath, const DiagFrontEnd* frontEnd) {
    ASSERT(!s_run);
    ASSERT(logPath);
    ASSERT(frontEnd);
    s_run = new DiagRunState{};
    s_run->cancel = 0;
    s_run->cancelEvent = SysCreateEvent(true, false);
    ASSERT_MSG(s_run->cancelEvent, "s_cancelEvent");
    s_run->testEvent = SysCreateEvent(false, false);
    ASSERT_MSG(s_run->testEvent, "s_testEvent");
    s_run->frontEnd = *frontEnd;
    StrCopy(s_run->logPath, logPath, DIAG_PATH_CHARS);
    LockInit(&s_run->reportLock);
    // Comes last because the worker reads the events, the lock and the callbacks as soon as it
    // starts.
    s_run->worker = ThreadCreate(DiagWorker, nullptr, u"Diag");
}

void DiagRunCancel() {
    ASSERT(s_run);
    // The flag goes in before the event, so a wait woken by the event finds Cancelled() true.
    // Calling this twice does no harm.
    SysInterlockedExchange(&s_run->cancel, 1u);
    SysSetEvent(s_run->cancelEvent);
}

void DiagRunEnd() {
    if (!s_run)
        return;
    // Also done for a run that has finished, where it changes nothing. A run still under way makes
    // its close callback before the join below returns, so the front end must still be able to
    // take it.
    DiagRunCancel();
    ThreadWaitAndClose(s_run->worker);
    SysCloseEvent(s_run->testEvent);
    SysCloseEvent(s_run->cancelEvent);
    LockDestroy(&s_run->reportLock);
    delete s_run;
    s_run = nullptr;
}
