#include "base/os/exe/exemain.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "sys/time/sysclock.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex s_stepsLock;
std::vector<std::string> s_steps;
std::atomic<bool> s_askExit{false};

void Step(const char* step) {
    std::lock_guard<std::mutex> hold(s_stepsLock);
    s_steps.push_back(step);
}

std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> hold(s_stepsLock);
    return s_steps;
}

// What the client core does at the least: start the workers (as creating
// the game context does) and, when it has nothing to run, ask for the exit.
void FakeStartup() {
    Step("startup");
    IoEnsureInit();
    if (s_askExit.load())
        IoSignalShutdown();
}

void FakeShutdown() { Step("shutdown"); }

class ProgramMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(s_stepsLock);
        s_steps.clear();
        ExeSetClientProcs(FakeStartup, FakeShutdown);
    }
    void TearDown() override {
        ExeSetClientProcs(nullptr, nullptr);
        // The next initialisation finds the shutdown event reset.
        IoEnsureInit();
    }
};

TEST_F(ProgramMainTest, WaitsForTheShutdownBetweenStartupAndShutdown) {
    s_askExit = false;
    std::atomic<int> result{-1};
    std::thread main([&] { result = ProgramMain(); });
    for (int i = 0; i < 10000 && Steps().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Started, and waiting.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"startup"}));
    EXPECT_EQ(result.load(), -1);
    // A timer period is in force while it runs.
    EXPECT_EQ(SysTimeBeginPeriod(1), SYS_TIMERR_NOERROR);
    EXPECT_EQ(SysTimeEndPeriod(1), SYS_TIMERR_NOERROR);

    IoSignalShutdown();
    main.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"startup", "shutdown"}));
    // Its period was ended: no other one is left to end.
    EXPECT_EQ(SysTimeEndPeriod(1), SYS_TIMERR_NOCANDO);
}

TEST_F(ProgramMainTest, EndsAtOnceWhenStartupAsksForTheExit) {
    s_askExit = true;
    EXPECT_EQ(ProgramMain(), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"startup", "shutdown"}));
    EXPECT_EQ(SysTimeEndPeriod(1), SYS_TIMERR_NOCANDO);
}

// Asked before anyone set it, the data folder is the program's, and stays.
TEST(DataDir, FixedToTheProgramsFolderOnceAskedFor) {
    char16_t programDir[SYS_MAX_PATH];
    PathGetProgramDir(programDir, SYS_MAX_PATH);
    ASSERT_NE(programDir[0], 0);
    char16_t dir[SYS_MAX_PATH];
    OsGetDataDir(SYS_MAX_PATH, dir);
    EXPECT_EQ(StrCmp(dir, programDir), 0);
    OsSetDataDir(u"\\somewhere\\else\\");
    OsGetDataDir(SYS_MAX_PATH, dir);
    EXPECT_EQ(StrCmp(dir, programDir), 0);
    // Cut to the room given.
    char16_t small[4];
    OsGetDataDir(4, small);
    EXPECT_EQ(StrLen(small), 3u);
}

TEST(ApplicationValue, SetWithTheName) {
    EXPECT_EQ(OsGetApplicationValue(), 0u);
    OsSetApplicationName("Zavrenne", 1);
    EXPECT_EQ(OsGetApplicationValue(), 1u);
    OsSetApplicationName("Zavrenne", 0);
    EXPECT_EQ(OsGetApplicationValue(), 0u);
}

}  // namespace
