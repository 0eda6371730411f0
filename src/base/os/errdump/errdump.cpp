// The fatal paths: assertion, exception filter and deadlock check, and what
// finishes a report (log file, dump).
#include "base/os/errdump/errdump_internal.h"

#include "core/error/error.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "sys/debug/debug.h"
#include "sys/fs/fs_path.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* s_texts[ERROR_TEXT_COUNT] = {
    "&Send report to Morwick",
    "Don't send",
    "A serious error stopped the program. Reporting it to Morwick helps keep it from happening again: press "
    "the send button to send the report.",
    "Thank you for helping to track this error down. Your e-mail address is used for nothing but this error "
    "report.",
    "&Add any notes that may help to solve this problem.",
    "&Include email reply address",
    "Your error report was sent to Morwick. Thank you!",
    "An error prevented your email from being sent to Morwick!",
    "Cancel send:%u",
    "Sho&w details >>",
};

void ProgramDir(unsigned dstChars, char16_t* dst) {
    PathGetProgramDir(dst, dstChars);
}

// The file a report names when the cause is this module itself.
const char* const kOwnFile = __FILE__;

void WriteBody(ErrorReport* report, const ErrorCauseInfo& cause, const SysContext* context, bool registerMemory) {
    ErrorWriteTitleAndCause(report, cause);
    ErrorWriteAppBlock(report);
    ErrorWriteSystemBlock(report);
    // Only the failing thread; the handle of "the current thread".
    ErrorWriteThreadBlock(report, u"", uintptr_t(-2), context, registerMemory);
    ErrorWriteLogBlock(report);
    ErrorWriteNotes(report);
}

// The log and the dump first: both are plain system calls that work from a
// signal handler whatever the interrupted code held.
void FinishReport(ErrorReport* report, const SysExceptionRecord* record, const SysContext* context) {
    ErrorAppendToLogFile(report);
    char dumpPath[SYS_FS_LINUX_PATH_BYTES];
    if (ErrorDataFilePath(u"Crash.dmp", dumpPath))
        SysDebugWriteDumpFile(dumpPath, record, context);
}

void AssertHandler(const char* expression, const char* file, int line) {
    SysContext context;
    SysDebugCaptureContext(&context);
    ErrorReport* report = ErrorReportCreate();
    if (!report)
        return;
    ErrorCauseInfo cause{ERROR_CAUSE_ASSERT, expression, file ? file : kOwnFile, line, nullptr};
    WriteBody(report, cause, &context, true);
    FinishReport(report, nullptr, &context);
    // The dialog comes only here, after the log and the dump are written: an
    // assertion runs on a sound thread, while a fatal signal's handler may
    // have interrupted the heap or a lock the dialog would need, so the
    // exception filter never shows it.
    if (ErrorCrashDialogWanted())
        ErrorCrashDialogRun("Assertion", cause.file, line, report->text, ERROR_REPORT_CHARS);
    ErrorReportRelease(report);
    // The seam's caller ends the process with exit code 1.
}

}  // namespace

bool ErrorDataFilePath(const char16_t* name, char* out) {
    char16_t dir[260] = {};
    (g_errorDataDir ? g_errorDataDir : ProgramDir)(260, dir);
    char16_t path[260];
    if (StrPrintf(path, 260, u"%s%s", dir, name) >= 259)
        return false;
    return SysFsPathToLinux(path, out) == 0;
}

bool ErrorAppendToLogFile(const ErrorReport* report) {
    char path[SYS_FS_LINUX_PATH_BYTES];
    if (SysFsPathToLinux(report->logPath, path) != 0)
        return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* at = report->text;
    size_t left = strlen(report->text);
    while (left) {
        ssize_t n = write(fd, at, left);
        if (n <= 0)
            break;
        at += n;
        left -= size_t(n);
    }
    close(fd);
    return left == 0;
}

void ErrorInstallCrashHandler(ErrorDataDirProc dataDir, ErrorAppValueProc appValue) {
    g_errorDataDir = dataDir ? dataDir : ProgramDir;
    g_errorAppValue = appValue;
    ErrorCacheSystemFacts();
    // The log buffers lines only while a reader is open: this one is never
    // read, it keeps the recent history (bounded by the log) for the report.
    static LogQueue* s_history = LogQueueOpen(0);
    (void)s_history;
    ErrorSetAssertHandler(AssertHandler);
    SysDebugInstall(ErrorExceptionFilter);
}

int ErrorExceptionFilter(const SysExceptionRecord* record, SysContext* context) {
    if (record->code == SYS_EXCEPTION_BREAKPOINT) {
        context->rip += 1;
        return SYS_EXCEPTION_CONTINUE_EXECUTION;
    }
    // A stack overflow already runs on the thread's alternate stack; the
    // report itself lives in mapped memory, so the filter's own frame is small.
    ErrorReport* report = ErrorReportCreate();
    if (report) {
        ErrorCauseInfo cause{ERROR_CAUSE_EXCEPTION, nullptr, kOwnFile, __LINE__, record};
        WriteBody(report, cause, context, record->code != SYS_EXCEPTION_STACK_OVERFLOW);
        FinishReport(report, record, context);
        ErrorReportRelease(report);
    }
    return SYS_EXCEPTION_EXECUTE_HANDLER;
}

void ErrorSetText(unsigned index, const char* text) {
    if (index < ERROR_TEXT_COUNT)
        s_texts[index] = text;
}

const char* ErrorGetText(unsigned index) {
    return index < ERROR_TEXT_COUNT ? s_texts[index] : "";
}

void ErrorDeadlockReport(const ErrorThreadEntry* threads, uint32_t count) {
    ErrorReport* report = ErrorReportCreate();
    if (!report)
        return;
    ErrorCauseInfo cause{ERROR_CAUSE_DEADLOCK, nullptr, nullptr, 0, nullptr};
    ErrorWriteTitleAndCause(report, cause);
    ErrorWriteAppBlock(report);
    ErrorWriteSystemBlock(report);

    // The ids on the stack: nothing may allocate while the threads are held
    // (one of them may hold the heap's lock).
    constexpr uint32_t kMaxThreads = 256;
    uint32_t ids[kMaxThreads];
    uint32_t n = count < kMaxThreads ? count : kMaxThreads;
    for (uint32_t i = 0; i < n; ++i)
        ids[i] = threads[i].threadId;
    SysDebugSuspendThreads(ids, n);
    for (uint32_t i = 0; i < n; ++i) {
        SysContext context;
        if (!SysDebugGetThreadContext(ids[i], &context))
            continue;
        ErrorWriteThreadBlock(report, threads[i].name, threads[i].handle, &context, true);
    }
    SysDebugResumeThreads(ids, n);

    ErrorAppendToLogFile(report);
    ErrorReportRelease(report);
}
