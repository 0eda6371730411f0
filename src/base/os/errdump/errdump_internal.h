// The report writer shared by the crash, assertion and deadlock paths.
#pragma once

#include "base/os/errdump/errdump.h"
#include "base/rtl/log/log.h"

#include <cstdint>

struct SysContext;
struct SysExceptionRecord;

constexpr unsigned ERROR_LOG_RING = 4;

// Mapped straight from the kernel: the heap may be what failed.
struct ErrorReport {
    uint32_t used;
    char16_t logPath[260];
    char text[ERROR_REPORT_CHARS + 1];   // the last byte stays 0
    // The last log lines printed, so that a repeat is printed once.
    char16_t ring[ERROR_LOG_RING][LOG_LINE_CHARS];
};

ErrorReport* ErrorReportCreate();
void ErrorReportRelease(ErrorReport* report);

// Formats at the used count; a lone line feed in what was written becomes a
// blank. Once the text is full, nothing more is added.
void ErrorPrint(ErrorReport* report, const char* format, ...);

enum ErrorCause { ERROR_CAUSE_ASSERT, ERROR_CAUSE_EXCEPTION, ERROR_CAUSE_DEADLOCK };
struct ErrorCauseInfo {
    ErrorCause kind;
    const char* expression;             // assertion
    const char* file;
    int line;
    const SysExceptionRecord* record;   // exception
};

void ErrorWriteTitleAndCause(ErrorReport* report, const ErrorCauseInfo& cause);
void ErrorWriteAppBlock(ErrorReport* report);
void ErrorWriteSystemBlock(ErrorReport* report);
void ErrorWriteThreadBlock(ErrorReport* report, const char16_t* name, uintptr_t handle,
                           const SysContext* context, bool registerMemory);
void ErrorWriteLogBlock(ErrorReport* report);
void ErrorWriteNotes(ErrorReport* report);

// Appends the text to "Morwick.log" in the data folder; false when the file
// could not be opened (the report is then not written).
bool ErrorAppendToLogFile(const ErrorReport* report);
// The Linux path of a file in the data folder, into SYS_FS_LINUX_PATH_BYTES.
bool ErrorDataFilePath(const char16_t* name, char* out);

// The crash dialog. Wanted: enabled and a user interface that can show it.
struct SysDialogTemplate;
bool ErrorCrashDialogWanted();
const SysDialogTemplate* ErrorCrashDialogTemplate();
// Runs the modal dialog over the report (its buffer holds capacity bytes;
// a mail's request block takes the end of it) and returns its result:
// 1 after a sent mail, 2 when the user closed it.
intptr_t ErrorCrashDialogRun(const char* causeTitle, const char* file, int line, char* report, uint32_t capacity);
// Forgets a close request (tests).
void ErrorCrashDialogForgetClose();

// Facts read at installation; the system block prints them.
void ErrorCacheSystemFacts();
extern ErrorDataDirProc g_errorDataDir;
extern ErrorAppValueProc g_errorAppValue;
