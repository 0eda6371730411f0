// Fatal signals reach the handler as the platform's exceptions, on the
// failing thread's alternate stack, and the process then ends as the signal
// says. Each case runs in a child (death test), which re-runs this program.
#include "sys/debug/debug.h"
#include "sys/debug/debug_internal.h"
#include "sys/debug/dump.h"

#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// AddressSanitizer keeps out of the signals our handler takes, and runs no
// alternate stack of its own; set here so that the children of death tests,
// and runs by hand, get the same.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
           "use_sigaltstack=0";
}

namespace {

// Where each faulting instruction is, set by the code just before it runs.
uintptr_t g_site = 0;
// Volatile, so the compiler cannot assume its value and must treat the way out of Recurse as
// possible.
volatile bool g_never = false;
// Where the dump goes when a handler is asked to write one.
const char* g_dumpPath = nullptr;
// Each child is a process of its own, so the count covers a single case.
std::atomic<int> g_calls{0};

void NoCoreFiles() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Stores the address of label 1 in g_site, then writes through a null rax. The instruction at the
// label is the one that faults, so the reported rip must equal g_site.
__attribute__((noinline)) void NullWrite() {
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, %0\n\t"
        "xorl %%eax, %%eax\n"
        "1: movl $1, (%%rax)\n\t"
        : "=m"(g_site)
        :
        : "rax", "memory");
}

// Reads address 16 rather than 0, so a handler that reported a fixed 0 as the fault address would
// not pass.
__attribute__((noinline)) void NullRead() {
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, %0\n\t"
        "movl $16, %%eax\n"
        "1: movl (%%rax), %%eax\n\t"
        : "=m"(g_site)
        :
        : "rax", "memory");
}

__attribute__((noinline)) void IllegalInstruction() {
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, %0\n"
        "1: ud2\n\t"
        : "=m"(g_site)
        :
        : "rax", "memory");
}

// In assembly: the sanitizers check a division by zero written in C++.
__attribute__((noinline)) void DivideByZero() {
    // The dividend is edx:eax, here 7, and the divisor ecx is 0. The processor faults on the idivl
    // itself, leaving rip at the label.
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, %0\n\t"
        "movl $7, %%eax\n\t"
        "xorl %%edx, %%edx\n\t"
        "xorl %%ecx, %%ecx\n"
        "1: idivl %%ecx\n\t"
        : "=m"(g_site)
        :
        : "rax", "rcx", "rdx", "memory");
}

// The processor traps with rip one byte past the int3; the match with g_site holds because
// FillRecord moves it back.
__attribute__((noinline)) void Breakpoint() {
    asm volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, %0\n"
        "1: int3\n\t"
        : "=m"(g_site)
        :
        : "rax", "memory");
}

// Each call takes more than a 4096-byte page and touches both ends of its array, so the stack
// grows down without long untouched gaps until it meets the guard.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    frame[sizeof(frame) - 1] = char(depth);
    if (g_never)
        return frame[0];
    // The addition after the call keeps this from being a tail call, which could become a loop
    // that uses no stack.
    return Recurse(depth + 1) + frame[sizeof(frame) - 1];
}

// Death tests match the child's stderr. Writing straight to it leaves nothing in a buffer to be
// lost when the signal ends the process.
void Say(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

// Checks what a handler can check without knowing the failure: it runs on
// the alternate stack, far from the failing thread's own, and the context's
// stack pointer lies in the thread's stack (or just below it, when that is
// what overflowed).
void SayWhere(const SysContext* context) {
    int local = 0;
    uintptr_t here = reinterpret_cast<uintptr_t>(&local);
    uintptr_t sp = uintptr_t(context->rsp);
    SysDebugStackBounds stack = SysDebugCurrentStack();
    // The pointer may lie below the stack by the guard size plus 1 MB, the reach IsStackOverflow
    // uses. Adding on the left avoids a subtraction that could wrap below zero. A high of 0 means
    // that the bounds are not known.
    bool inStack = stack.high != 0 && sp < stack.high && sp + stack.guard + (1u << 20) >= stack.low;
    bool onAltStack = here < stack.low || here >= stack.high;
    Say(inStack ? "sp in thread stack\n" : "sp WRONG\n");
    Say(onAltStack ? "on alternate stack\n" : "NOT on alternate stack\n");
}

void SayRecord(const SysExceptionRecord* record, const SysContext* context) {
    char line[256];
    // Slots beyond infoCount are printed as 0, which is why faults without details read "access 0
    // address 0".
    std::snprintf(line, sizeof(line), "code %08x info %u access %lu address %#lx\n", record->code,
                  record->infoCount, record->infoCount >= 1 ? (unsigned long)record->info[0] : 0ul,
                  record->infoCount >= 2 ? (unsigned long)record->info[1] : 0ul);
    Say(line);
    // A g_site of 0 means the failing instruction is not known beforehand, as with abort or a
    // stack overflow, and the check is left out.
    if (g_site != 0)
        Say(record->address == g_site && context->rip == g_site ? "at the site\n" : "NOT at the site\n");
    SayWhere(context);
}

// The result makes FatalSignal restore the default action and raise the signal again, so the
// parent sees a death by that signal.
int ReportAndEnd(const SysExceptionRecord* record, SysContext* context) {
    ++g_calls;
    SayRecord(record, context);
    if (g_dumpPath)
        Say(SysDebugWriteDumpFile(g_dumpPath, record, context) ? "dump written\n" : "dump FAILED\n");
    return SYS_EXCEPTION_EXECUTE_HANDLER;
}

// What the platform's filter does with a breakpoint: step over it and go on.
int StepOverBreakpoint(const SysExceptionRecord* record, SysContext* context) {
    ++g_calls;
    SayRecord(record, context);
    if (record->code != SYS_EXCEPTION_BREAKPOINT)
        return SYS_EXCEPTION_EXECUTE_HANDLER;
    // An int3 is one byte long. FatalSignal copies the changed context back to the signal frame,
    // so the thread resumes after the breakpoint; with rip unchanged it would trap again.
    context->rip += 1;
    return SYS_EXCEPTION_CONTINUE_EXECUTION;
}

// The second fault re-enters FatalSignal on the thread that already owns the report, which exits
// there, so the return is not reached.
int FaultAgain(const SysExceptionRecord*, SysContext*) {
    Say("handler runs\n");
    NullWrite();
    return SYS_EXCEPTION_EXECUTE_HANDLER;
}

// Called inside the death test statements, so the handlers and the core limit change in the child
// and not in the test runner.
void Arm(SysExceptionHandler handler) {
    NoCoreFiles();
    SysDebugInstall(handler);
}

class SysDebugDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct FaultCase {
    const char* name;
    void (*fault)();
    int signal;
    // A regular expression searched for in the child's stderr, so it need not cover the whole
    // output.
    const char* expected;   // what the handler says, in order
};

// The address is printed with %#lx, which gives a bare 0 for zero but 0x10 for sixteen.
const FaultCase kFaults[] = {
    {"null write", NullWrite, SIGSEGV,
     "code c0000005 info 2 access 1 address 0\nat the site\nsp in thread stack\non alternate stack"},
    {"read near null", NullRead, SIGSEGV,
     "code c0000005 info 2 access 0 address 0x10\nat the site\nsp in thread stack\non alternate stack"},
    {"illegal instruction", IllegalInstruction, SIGILL,
     "code c000001d info 0 access 0 address 0\nat the site\nsp in thread stack\non alternate stack"},
    {"integer division by zero", DivideByZero, SIGFPE,
     "code c0000094 info 0 access 0 address 0\nat the site\nsp in thread stack\non alternate stack"},
    {"breakpoint not continued", Breakpoint, SIGTRAP,
     "code 80000003 info 0 access 0 address 0\nat the site\nsp in thread stack\non alternate stack"},
};

TEST_F(SysDebugDeathTest, FaultsReachTheHandlerAndEndByTheirSignal) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        // The lines after the fault run only if the process survived it; exit code 0 then fails
        // the signal check.
        EXPECT_EXIT(
            {
                Arm(ReportAndEnd);
                c.fault();
                Say("went on\n");
                _exit(0);
            },
            ::testing::KilledBySignal(c.signal), c.expected);
    }
}

TEST_F(SysDebugDeathTest, AbortIsReportedThenEndsTheProcessByItsSignal) {
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            g_site = 0;
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "code 40000015 info 0.*sp in thread stack\non alternate stack");
}

TEST_F(SysDebugDeathTest, StackOverflowIsToldFromOtherFaults) {
    // The access is 1 because the stack grows by writing. Reporting this at all depends on the
    // alternate stack, as the thread's own has no room left for a handler.
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            g_site = 0;
            Recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "code c00000fd info 2 access 1.*sp in thread stack\non alternate stack");
}

TEST_F(SysDebugDeathTest, StackOverflowOnAStartedThread) {
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            g_site = 0;
            std::thread worker([] {
                // Arm set up the calling thread alone. Without this call the worker has no
                // alternate stack, and the handler could not start once its stack is full.
                SysDebugThreadStart();
                Recurse(0);
            });
            worker.join();
        },
        ::testing::KilledBySignal(SIGSEGV), "code c00000fd info 2 access 1.*sp in thread stack\non alternate stack");
}

TEST_F(SysDebugDeathTest, FaultOnAStartedThreadIsReportedThere) {
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            std::thread worker([] {
                // The stack bounds are per thread too: without them high would be 0 and the
                // handler would say "sp WRONG".
                SysDebugThreadStart();
                NullWrite();
            });
            worker.join();
        },
        ::testing::KilledBySignal(SIGSEGV), "code c0000005 info 2 access 1 address 0\nat the site\nsp in thread stack");
}

TEST_F(SysDebugDeathTest, BreakpointSteppedOverGoesOn) {
    // The second breakpoint shows that continuing gave up s_owner; otherwise it would look like a
    // fault inside the handler and end with code 1, not 7.
    EXPECT_EXIT(
        {
            Arm(StepOverBreakpoint);
            Breakpoint();
            Breakpoint();
            Say(g_calls.load() == 2 ? "went on after two\n" : "wrong count\n");
            _exit(7);
        },
        ::testing::ExitedWithCode(7), "code 80000003.*at the site.*code 80000003.*at the site.*went on after two");
}

TEST_F(SysDebugDeathTest, FaultInsideTheHandlerEndsWithExitCode1) {
    EXPECT_EXIT(
        {
            Arm(FaultAgain);
            NullWrite();
        },
        ::testing::ExitedWithCode(1), "handler runs\nfatal signal while handling a fatal signal");
}

TEST_F(SysDebugDeathTest, WithoutHandlerTheSignalsActAsBefore) {
    // An empty stderr shows that the handler, installed and then removed, did not run.
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            SysDebugInstall(nullptr);
            NullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "^$");
}

TEST_F(SysDebugDeathTest, HandlerWritesADumpOfTheFault) {
    // The child runs this test body again from the start. The environment variable hands it the
    // parent's path, so that it writes the file the parent reads below.
    const char* inherited = std::getenv("ZV_DEBUG_TEST_DUMP");
    std::string path = inherited ? inherited : ZvTestTempDir() + "/Crash.dmp";
    setenv("ZV_DEBUG_TEST_DUMP", path.c_str(), 1);
    g_dumpPath = path.c_str();
    EXPECT_EXIT(
        {
            Arm(ReportAndEnd);
            NullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "dump written");
    unsetenv("ZV_DEBUG_TEST_DUMP");

    SysDump dump;
    std::string error;
    // From here on the parent works on the file that the child left behind.
    ASSERT_TRUE(SysDumpReadFile(path.c_str(), &dump, &error)) << error;
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(dump.exception.code, SYS_EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(dump.exception.info[0], SYS_ACCESS_WRITE);
    EXPECT_EQ(dump.exception.info[1], 0u);
    EXPECT_EQ(dump.exception.address, dump.context.rip);
    // The failing thread's stack is kept from just below its stack pointer.
    bool stackKept = false;
    // Memory comes in pieces of at most a page or so, so the one holding rsp has to be searched
    // for.
    for (const SysDumpRange& range : dump.memory)
        stackKept = stackKept || (range.address <= dump.context.rsp &&
                                  dump.context.rsp < range.address + range.bytes.size());
    EXPECT_TRUE(stackKept);
    // The kernel gives this name to the main thread's stack in the map text.
    EXPECT_NE(dump.maps.find("[stack]"), std::string::npos);
    std::string text = SysDumpFormat(dump);
    EXPECT_NE(text.find("Memory at address 0000000000000000 could not be written"), std::string::npos) << text;
    EXPECT_NE(text.find("Pc:"), std::string::npos);
}

}  // namespace
