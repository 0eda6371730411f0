#include "base/os/osinstance.h"

#include "base/rtl/log/log_testing.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/mutex.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        m_temp = ZvTestTempDir();
        m_locks = m_temp + "/locks";
        SysMutexSetFolder(m_locks.c_str());
        SysUserSetWindowFolder(m_locks.c_str());
        // Titles are per test: this process keeps every instance it wins.
        m_title = std::string("Zavrenne-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        SysMutexSetFolder(nullptr);
        SysUserSetWindowFolder(nullptr);
    }

    SysProcess* Start(std::vector<std::string> args) {
        args.insert(args.begin(), ZV_OS_TEST_CHILD);
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::string line(SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0), '\0');
        SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), line.size());
        SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
        EXPECT_NE(process, nullptr);
        return process;
    }
    uint32_t Finish(SysProcess* process) {
        EXPECT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
        uint32_t code = 0;
        SysGetExitCodeProcess(process, &code);
        SysCloseProcess(process);
        return code;
    }
    // Waits until the child has written its answer.
    std::string WaitForFile(const std::string& path) {
        auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            std::ifstream in(path);
            std::string answer;
            if (std::getline(in, answer) && !answer.empty())
                return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "<none>";
    }

    std::string m_temp, m_locks, m_title;
};

TEST_F(SingleInstance, TheFirstCopyMayRun) {
    bool timedOut = true;
    EXPECT_FALSE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
    // It holds the mutex from now on.
    SysMutex* mutex = SysOpenMutex((OS_INSTANCE_MUTEX_PREFIX + m_title).c_str());
    ASSERT_NE(mutex, nullptr);
    SysCloseMutex(mutex);
}

// A second process finds the first through the named mutex. With no window
// of the first copy to be found it gives up after the wait, and says so.
TEST_F(SingleInstance, ASecondProcessFindsTheFirst) {
    bool timedOut = true;
    ASSERT_FALSE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_EQ(Finish(Start({"check", m_locks, m_title})), 1u + 2u) << "another runs; its window was not found";
    // Another title is another program.
    EXPECT_EQ(Finish(Start({"check", m_locks, m_title + "-other"})), 0u);
}

intptr_t InstanceProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SysDefWindowProc(window, message, wParam, lParam);
}

// A second start while the first copy runs brings the first copy's window
// forward (its last active pop-up) and answers at once, without a time-out.
TEST_F(SingleInstance, TheFirstCopysWindowComesForward) {
    std::string ready = m_temp + "/ready";
    SysProcess* first = Start({"instance", m_locks, m_title, ready, "1500"});
    ASSERT_EQ(WaitForFile(ready), "0 0");

    SysUserTestReset();
    for (const char* name : {"Morwick_Dx_Window_Class", "Other_Class"}) {
        SysWndClass windowClass{};
        windowClass.proc = InstanceProc;
        windowClass.className = name;
        ASSERT_NE(SysRegisterClass(&windowClass), 0);
    }
    // Look-alikes first: the right caption in another class, the right
    // class with another caption.
    SysHwnd otherClass = SysCreateWindowEx(0, "Other_Class", m_title.c_str(), SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE,
                                           0, 0, 100, 100, nullptr, 0, nullptr);
    SysHwnd otherTitle = SysCreateWindowEx(0, "Morwick_Dx_Window_Class", "Another title",
                                           SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr);
    SysHwnd game = SysCreateWindowEx(0, "Morwick_Dx_Window_Class", m_title.c_str(),
                                     SYS_WS_OVERLAPPEDWINDOW | SYS_WS_VISIBLE, 0, 0, 640, 480, nullptr, 0, nullptr);
    SysHwnd popup = SysCreateWindowEx(0, "Other_Class", "Alert", SYS_WS_POPUP | SYS_WS_VISIBLE, 10, 10, 50, 50,
                                      game, 0, nullptr);
    ASSERT_TRUE(otherClass && otherTitle && game && popup);
    SysSetForegroundWindow(otherTitle);
    ASSERT_EQ(SysGetLastActivePopup(game), popup);

    bool timedOut = true;
    EXPECT_TRUE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(SysGetForegroundWindow(), popup);

    for (SysHwnd window : {popup, game, otherTitle, otherClass})
        SysDestroyWindow(window);
    SysUnregisterClass("Morwick_Dx_Window_Class");
    SysUnregisterClass("Other_Class");
    EXPECT_EQ(SysUserTestReset(), 0u);
    EXPECT_EQ(Finish(first), 0u);
}

// The first copy is another process: its window is found through what that
// process published, and the request to come forward reaches it there.
TEST_F(SingleInstance, TheFirstCopysWindowInAnotherProcessComesForward) {
    std::string ready = m_temp + "/ready";
    SysProcess* first = Start({"window", m_locks, m_title, ready, "30000"});
    ASSERT_EQ(WaitForFile(ready), "0 0");
    bool timedOut = true;
    EXPECT_TRUE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(Finish(first), 0u) << "its pop-up came forward";
    // The first copy has gone: its records with it, or at least out of sight.
    EXPECT_EQ(SysFindWindow("Morwick_Dx_Window_Class", m_title.c_str()), nullptr);
}

// The first copy ends without letting go: the second, waiting, takes over.
TEST_F(SingleInstance, AFirstCopyThatEndsWhileTheSecondWaits) {
    std::string ready = m_temp + "/ready";
    SysProcess* first = Start({"instance", m_locks, m_title, ready, "600"});
    ASSERT_EQ(WaitForFile(ready), "0 0");
    auto start = Clock::now();
    bool timedOut = true;
    EXPECT_FALSE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(Finish(first), 0u);
}

// The first copy ended before this one started: nothing to wait for.
TEST_F(SingleInstance, AFirstCopyThatEndedBefore) {
    std::string ready = m_temp + "/ready";
    EXPECT_EQ(Finish(Start({"instance", m_locks, m_title, ready, "0"})), 0u);
    bool timedOut = true;
    EXPECT_FALSE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_FALSE(timedOut);
}

// The mutex can be neither made nor opened: another copy may run, and the
// caller is told the check timed out.
TEST_F(SingleInstance, NoMutexAtAll) {
    std::string shared = m_temp + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    SysMutexSetFolder(shared.c_str());
    LogCapture log;
    bool timedOut = false;
    EXPECT_TRUE(OsFindRunningInstance(m_title.c_str(), &timedOut));
    EXPECT_TRUE(timedOut);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, u"CreateMutexA() failed with GetLastError() 5");
    EXPECT_EQ(lines[1].text, u"OpenMutexA() failed with GetLastError() 5");
    EXPECT_EQ(lines[0].severity, 2);
}

}  // namespace
