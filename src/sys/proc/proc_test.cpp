#include "sys/proc/proc.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"

#include "testing/zv_test.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Output {
    std::mutex lock;
    std::string out;
    std::string err;
};

void Collect(void* argument, uint32_t stream, const char* data, uint32_t bytes) {
    Output* output = static_cast<Output*>(argument);
    std::lock_guard<std::mutex> hold(output->lock);
    EXPECT_LE(bytes, SYS_PROC_READ_BYTES);
    (stream == SYS_PROC_STDOUT ? output->out : output->err).append(data, bytes);
}

SysProcResult RunChild(std::initializer_list<const char*> args, Output* output, uint32_t timeoutMs = 60000,
                  SysEvent* cancel = nullptr) {
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    SysProcResult result{};
    SysProcRun(argv.data(), cancel, timeoutMs, Collect, output, &result);
    return result;
}

const char* const kChild = ZV_PROC_TEST_CHILD;

TEST(Proc, OutputAndExitCode) {
    struct {
        std::initializer_list<const char*> args;
        std::string out;
        std::string err;
        uint32_t exitCode;
    } cases[] = {
        {{kChild, "out", "hello\n"}, "hello\n", "", 0},
        {{kChild, "err", "oops\n", "3"}, "", "oops\n", 3},
        {{kChild, "partial"}, "no line end", "", 0},
        {{kChild, "stdin"}, "", "", 0},
        // Arguments reach the child as they are: nothing reads them as a
        // command line.
        {{kChild, "args", "a b", "$(true); `x` | y > z", "'\""}, "a b\n$(true); `x` | y > z\n'\"\n", "", 0},
    };
    for (auto& c : cases) {
        Output output;
        SysProcResult result = RunChild(c.args, &output);
        EXPECT_EQ(result.end, SYS_PROC_EXITED);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
    }
}

TEST(Proc, BothStreamsArriveWhole) {
    Output output;
    SysProcResult result = RunChild({kChild, "both", "2000"}, &output);
    EXPECT_EQ(result.end, SYS_PROC_EXITED);
    std::string out, err;
    for (int i = 0; i < 2000; ++i) {
        out += "out " + std::to_string(i) + "\n";
        err += "err " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(output.out, out);
    EXPECT_EQ(output.err, err);
}

TEST(Proc, LargeOutput) {
    Output output;
    SysProcResult result = RunChild({kChild, "big", "3000000"}, &output);
    EXPECT_EQ(result.end, SYS_PROC_EXITED);
    EXPECT_EQ(output.out.size(), 3000000u);
}

TEST(Proc, MissingProgramDoesNotStart) {
    Output output;
    for (const char* program : {"zv-no-such-program", "/nonexistent/zv-no-such-program"}) {
        SysProcResult result = RunChild({program}, &output);
        EXPECT_EQ(result.end, SYS_PROC_NOT_STARTED);
        EXPECT_STREQ(result.failedCall, "Exec");
        EXPECT_TRUE(result.error == SYS_ERROR_FILE_NOT_FOUND || result.error == SYS_ERROR_PATH_NOT_FOUND)
            << result.error;
    }
    const char* none[] = {nullptr};
    SysProcResult result{};
    EXPECT_FALSE(SysProcRun(none, nullptr, 1000, Collect, &output, &result));
    EXPECT_EQ(result.end, SYS_PROC_NOT_STARTED);
}

TEST(Proc, TheLimitKillsAHangingChild) {
    Output output;
    SysProcResult result = RunChild({kChild, "hang"}, &output, 200);
    EXPECT_EQ(result.end, SYS_PROC_TIMED_OUT);
    EXPECT_EQ(result.exitCode, 128u + 9u);
}

// A child that ended but left a descendant holding its output: the run
// waits for the output, not only for the child, and ending it reaches the
// descendant too (else the readers would never see the end).
struct OrphanOutput {
    Output output;
    SysEvent* sawOutput = SysCreateEvent(true, false);
    ~OrphanOutput() { SysCloseEvent(sawOutput); }
};

void CollectOrphan(void* argument, uint32_t stream, const char* data, uint32_t bytes) {
    OrphanOutput* orphan = static_cast<OrphanOutput*>(argument);
    Collect(&orphan->output, stream, data, bytes);
    std::lock_guard<std::mutex> hold(orphan->output.lock);
    if (orphan->output.out == "parent done\n")
        SysSetEvent(orphan->sawOutput);
}

TEST(Proc, TheWaitCoversWhatTheChildStarted) {
    OrphanOutput orphan;
    SysEvent* cancel = SysCreateEvent(true, false);
    SysProcResult result{};
    const char* argv[] = {kChild, "orphan", nullptr};
    std::thread run([&] { SysProcRun(argv, cancel, SYS_INFINITE, CollectOrphan, &orphan, &result); });
    ASSERT_EQ(SysWaitForEvent(orphan.sawOutput, 60000), SYS_WAIT_OBJECT_0);
    SysSetEvent(cancel);
    run.join();
    EXPECT_EQ(result.end, SYS_PROC_CANCELLED);
    EXPECT_EQ(orphan.output.out, "parent done\n");
    SysCloseEvent(cancel);
}

TEST(Proc, CancelKillsTheChild) {
    SysEvent* cancel = SysCreateEvent(true, true);
    Output output;
    SysProcResult result = RunChild({kChild, "hang"}, &output, SYS_INFINITE, cancel);
    EXPECT_EQ(result.end, SYS_PROC_CANCELLED);
    SysCloseEvent(cancel);
}

}  // namespace
