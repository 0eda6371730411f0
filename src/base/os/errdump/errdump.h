// Crash and deadlock reports.
//
// A failed assertion and a fatal signal on any thread end in one path: a
// plain-text report is built in memory that is not the program's heap,
// appended to "Morwick.log" in the data folder, and a dump "Crash.dmp" is
// written beside it. A failed assertion then ends the process with exit
// code 1; a fatal signal ends it by the signal. The watchdog's deadlock check
// uses the same writer for a report of every thread it lists.
//
// A signal handler may interrupt the heap or any lock, so the log and the
// dump are written before anything that needs more of the system (the
// dialog and the mail come after them, never before).
//
// Nothing secret reaches the report in the clear: log lines come with the
// log's registered secrets masked, and every memory copy in the report (and
// in the dump) shows registered secret ranges as zeros
// (SysDebugRegisterSecret).
#pragma once

#include <cstdint>

struct SysExceptionRecord;
struct SysContext;

// The report's folder: the program's data folder with a trailing separator,
// as OsGetDataDir gives it. Asked at report time, so a folder set after
// start-up is the one used.
using ErrorDataDirProc = void (*)(unsigned dstChars, char16_t* dst);
// The application value the report prints as a flag (non-zero or not).
using ErrorAppValueProc = uint32_t (*)();

// Part of the program's start-up sequence, on the main thread, early: puts
// the report writer into the assertion seam (ErrorSetAssertHandler) and the
// exception filter into the fatal-signal handler (SysDebugInstall), and reads
// the system facts the report prints while the process is still sound. A
// null folder procedure writes the reports to the program's folder.
void ErrorInstallCrashHandler(ErrorDataDirProc dataDir, ErrorAppValueProc appValue);

// The exception filter: a breakpoint is stepped over and continued (-1);
// anything else is reported and the result is 1 (the process then ends by
// its signal). The event scheduler calls it around event handlers after
// adding its "Game Context" note.
int ErrorExceptionFilter(const SysExceptionRecord* record, SysContext* context);

// Appends "*--> title <--*" and the text to the notes every later report
// carries. No lock: modules add notes from the thread that owns them.
void ErrorReportAppend(const char* title, const char* text);
// The notes so far, for the tests of the modules that add them: at most
// size - 1 characters and a terminator; the result is the notes' length.
uint32_t ErrorReportGetNotes(char* dest, uint32_t size);

// Crash-dialog texts 0 to 9; an index of ERROR_TEXT_COUNT or more is ignored.
// The pointer is kept: the text must live as long as the process.
constexpr unsigned ERROR_TEXT_COUNT = 10;
void ErrorSetText(unsigned index, const char* text);
const char* ErrorGetText(unsigned index);

// The crash dialog after a failed assertion (on by default). It is shown
// only when the user interface has a back end that can show it: headless,
// the report goes to the log and the dump alone. The product may turn it off.
void ErrorSetCrashDialog(bool enabled);
// The user asked the program to end (a close request from the terminal or
// the session, from any thread): a crash dialog that is open closes as its
// Cancel does, and one that opens later closes at once.
void ErrorCrashDialogRequestClose();

// One thread of the watchdog's list.
struct ErrorThreadEntry {
    uint32_t threadId;        // the kernel's id (SysGetThreadId)
    const char16_t* name;     // may be null
    uintptr_t handle;         // printed as the thread's handle
};

// Called by the watchdog, with its thread list's lock held, from a thread
// that is not in the list: holds every listed thread, writes their registers,
// code, trace and stack to the log file, lets them go on. No dialog, no dump.
void ErrorDeadlockReport(const ErrorThreadEntry* threads, uint32_t count);

// The report's capacity in characters; longer reports are cut.
constexpr uint32_t ERROR_REPORT_CHARS = 0x80000;
