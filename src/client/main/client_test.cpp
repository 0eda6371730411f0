/*
 * Runs the client's start-up and shutdown inside the test process through ProgramMain, then starts
 * the built program as a process of its own, and checks the download tracker's reset against a
 * faked clock. A global environment calls IoApiInit once, before the first test. The client
 * procedures are process-wide, so the test that sets them clears them again.
 */
#include "client/main/client.h"
#include "client/main/downloadtracker.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "base/os/exe/exetime.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/clock.h"
#include "sys/time/clock_testing.h"

#include "testing/zv_test.h"

#include <string>

namespace {

class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override { IoApiInit(); }
};
// Registered during static initialisation, before the tests run; the framework owns and deletes
// the object.
const ::testing::Environment* s_environment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

TEST(Client, ProgramMainRunsTheClientAndEndsWithZero) {
    ExeSetClientProcs(ClientStartup, ClientShutdown);
    EXPECT_EQ(ProgramMain(), 0);
    // The timer period it began is ended again.
    EXPECT_EQ(SysTimeEndPeriod(1), SYS_TIMERR_NOCANDO);
    ExeSetClientProcs(nullptr, nullptr);
}

TEST(Client, TheProgramStartsAndEndsOnItsOwn) {
    uint32_t processId = 0;
    std::string command = std::string("\"") + ZV_PROGRAM + "\"";
    SysProcess* process = SysCreateProcess(ZV_PROGRAM, command.c_str(), &processId);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
    // Starts as a value other than 0, so a failed query cannot pass for a clean exit.
    uint32_t exitCode = SYS_STILL_ACTIVE;
    EXPECT_TRUE(SysGetExitCodeProcess(process, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    SysCloseProcess(process);
}

TEST(DownloadTracker, ResetStartsTheClockAndClearsTheCounters) {
    // Keeps the time still, so the reset and the check below read the same value.
    SysFakeClock fake(5000);
    DownloadTrackerCounters counters{250, 1, {7, 8, 9}};
    DownloadTrackerReset(&counters);
    EXPECT_EQ(counters.rate, 250u);
    EXPECT_EQ(counters.startTimeMs, ExeTimeGetMs());
    EXPECT_EQ(counters.counter[0], 0u);
    EXPECT_EQ(counters.counter[1], 0u);
    EXPECT_EQ(counters.counter[2], 0u);
}

}  // namespace
