// Outside programs: started from an argument vector, their output gathered
// into a report buffer in whole lines, with the tool's failure and exit
// lines.
#include "net/diaglib/diag_internal.h"

#include "sys/kernel/lasterror.h"
#include "sys/proc/proc.h"
#include "core/error/error.h"

#include <cstring>

namespace {

// Each stream keeps the start of a line until its end arrives; the two
// streams join the target in whole lines under the caller's lock.
struct ExecOutput {
    DiagText* target;
    Lock* lock;
    DiagText pending[2];
};

void FlushPending(ExecOutput* output, DiagText* pending, uint32_t bytes) {
    {
        LockHold hold(output->lock);
        DiagAppend(output->target, pending->Ptr(), bytes);
    }
    const uint32_t rest = pending->Count() - bytes;
    std::memmove(pending->Ptr(), pending->Ptr() + bytes, rest);
    pending->SetCount(rest);
}

void OnOutput(void* argument, uint32_t stream, const char* data, uint32_t bytes) {
    ExecOutput* output = static_cast<ExecOutput*>(argument);
    DiagText* pending = &output->pending[stream == SYS_PROC_STDERR];
    pending->Append(data, bytes);
    // Up to the last line end read; a full block without one, or a start of
    // a line grown that long, goes whole.
    uint32_t lineEnd = pending->Count();
    while (lineEnd && (*pending)[lineEnd - 1] != '\n')
        --lineEnd;
    if (!lineEnd && pending->Count() >= SYS_PROC_READ_BYTES)
        lineEnd = pending->Count();
    if (lineEnd)
        FlushPending(output, pending, lineEnd);
}

// The command as the report names it.
void CommandText(const char* const* argv, DiagText* out) {
    for (unsigned i = 0; argv[i]; ++i)
        DiagPrintf(out, i ? " %s" : "%s", argv[i]);
}

}  // namespace

void DiagExec(const char* const* argv, DiagText* text, Lock* lock, SysEvent* cancel) {
    DiagText command;
    CommandText(argv, &command);
    {
        LockHold hold(lock);
        DiagPrintf(text, "*--> %s <--*\n", command.Ptr());
    }

    ExecOutput output{text, lock, {}};
    SysProcResult result;
    SysProcRun(argv, cancel, DIAG_PROGRAM_LIMIT_MS, OnOutput, &output, &result);
    for (DiagText& pending : output.pending)
        if (pending.Count())
            FlushPending(&output, &pending, pending.Count());

    LockHold hold(lock);
    switch (result.end) {
    case SYS_PROC_NOT_STARTED: {
        char16_t message[128];
        SysFormatErrorText(result.error, message, 128);
        DiagPrintf(text, "%s() failed %u\n%S", result.failedCall, result.error, message);
        break;
    }
    case SYS_PROC_TIMED_OUT:
        DiagPrintf(text, "'%s' failed to end\n", command.Ptr());
        break;
    case SYS_PROC_CANCELLED:
        break;
    case SYS_PROC_EXITED:
        if (result.exitCode)
            DiagPrintf(text, "'%s' exit code %d", command.Ptr(), int(result.exitCode));
        break;
    default:
        ASSERT_NO_DEFAULT(result.end);
    }
}
