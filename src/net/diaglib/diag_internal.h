// Inside the diagnostic tool: the run a front end drives, the tests' table
// and the report.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/mem/lock.h"

#include <cstdint>

constexpr unsigned DIAG_TESTS = 6;

// States a front end shows.
constexpr unsigned DIAG_STATE_RUNNING = 0;
constexpr unsigned DIAG_STATE_CANCELING = 1;
constexpr unsigned DIAG_STATE_DONE = 2;

// What the worker tells its front end, from the worker thread, as the
// dialog's posted messages did. The front end must not block in them.
struct DiagFrontEnd {
    void* argument;
    void (*testState)(void* argument, unsigned test, bool finished);
    void (*runState)(void* argument, unsigned state);   // DIAG_STATE_DONE only
    void (*close)(void* argument);                       // the run was cancelled
};

// Starts a run writing the report to logPath (one run at a time).
void DiagRunStart(const char16_t* logPath, const DiagFrontEnd* frontEnd);
// The cancel button: the run stops after the test or target under way.
void DiagRunCancel();
// Cancels, waits for the worker without limit and frees the run.
void DiagRunEnd();

// ---------------------------------------------------------------------------
// The tests.

enum class DiagKind { Program, WebPage, Connect, Route };

// A program's arguments, ending with a null entry; the route test appends
// the address to trace.
constexpr unsigned DIAG_ARGS = 8;
struct DiagCommand {
    const char* argv[DIAG_ARGS];
};

struct DiagTest {
    const char* name;
    DiagKind kind;
    const DiagCommand* commands;   // the programs of a Program or Route test
    unsigned commandCount;
};

// The table the worker runs; tests swap the commands for their own.
extern DiagTest g_diagTests[DIAG_TESTS];

// A child program that runs longer is killed.
constexpr uint32_t DIAG_PROGRAM_LIMIT_MS = 180000;

// Test targets (narrow host names, at most DIAG_HOST_CHARS - 1 characters).
constexpr unsigned DIAG_HOST_CHARS = 128;
constexpr unsigned DIAG_SERVER_HOSTS = 4;
struct DiagTargets {
    char echoHost[DIAG_HOST_CHARS];
    char serverHosts[DIAG_SERVER_HOSTS][DIAG_HOST_CHARS];
    char routeHost[DIAG_HOST_CHARS];
};
// The settings' targets, or their defaults.
const DiagTargets* DiagGetTargets();

// ---------------------------------------------------------------------------
// Report buffers: narrow text, kept terminated.

using DiagText = TArray<char>;

void DiagAppend(DiagText* text, const char* data, uint32_t bytes);
void DiagPrintf(DiagText* text, const char* format, ...);
// The report as written to disk: every "\n" as "\r\n", carriage returns and
// zero bytes left out.
void DiagToCrlf(const DiagText& text, DiagText* out);

// Runs one outside program, its output appended to text under lock, with
// its failure and exit lines in the tool's words. cancel may be null.
void DiagExec(const char* const* argv, DiagText* text, Lock* lock, SysEvent* cancel);

// The body of an HTTP answer: the text between the first "<body>" and the
// following "</body>", false when either is missing.
bool DiagHttpBody(const char* answer, uint32_t bytes, const char** body, uint32_t* bodyBytes);
