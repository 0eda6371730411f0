/*
 * Drives each failure path for real and then reads back the log and the dump it leaves. A death
 * test arms the reporter inside EXPECT_EXIT, so a child process does the failing, while the parent
 * checks the exit code or signal and then searches the files in the folder both sides share. The
 * other tests call the report writer in this process; those that write a file point g_errorDataDir
 * at a temporary folder and set it back to null at the end. The folder procedure, the notes and
 * the dialog texts are process-wide, so a test that changes one here must restore it for the next.
 */
#include "base/os/errdump/errdump.h"
#include "base/os/errdump/errdump_internal.h"

#include "core/error/error.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "sys/debug/debug.h"
#include "sys/user/dialog.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// The death tests' child runs the test again from the start: the folder
// travels in the environment so that both sides use the same one.
std::string DataDir() {
    // An unset variable becomes an empty string, since a std::string must not be built from a null
    // pointer.
    const char* dir = std::getenv("ZV_ERRDUMP_TEST_DIR");
    return dir ? dir : "";
}

// The trailing slash is needed: ErrorDataFilePath joins folder and name with nothing between, so
// "/tmp/x" would give "/tmp/xCrash.dmp".
void TestDataDir(unsigned dstChars, char16_t* dst) {
    std::string dir = DataDir() + "/";
    StrPrintf(dst, dstChars, u"%S", dir.c_str());
}

// Non-zero, so that the report carries the "Flags: 0x1" that ExpectSections looks for.
uint32_t AppValue() {
    return 1;
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent
// proves nothing until the content is known not to be empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A password the program holds: registered with the log and as a secret
// range, it must come out of neither file in the clear.
char g_password[32] = "hunter2-Zq9xPw";

// Runs in the child only. The order matters: the install opens the log reader without which no
// line is buffered, and both secret registrations come before the first line that holds the
// password. The core limit of zero keeps a child killed by a signal from leaving a core file.
void Arm() {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    ErrorInstallCrashHandler(TestDataDir, AppValue);
    LogAddSecret(g_password);
    SysDebugRegisterSecret(g_password, sizeof(g_password));
    LogMsg(LOG_SEVERITY_WARNING, "logging in with %s", g_password);
    LogMsg(LOG_SEVERITY_ERROR, "line one");
    LogMsg(LOG_SEVERITY_ERROR, "line two");
    LogMsg(LOG_SEVERITY_ERROR, "line one");   // a repeat within the last four: printed once
    LogMsg(LOG_SEVERITY_ERROR, "a lone\nline feed and a\r\npair");
}

// In assembly: the sanitizers would catch the store written in C++.
__attribute__((noinline)) void NullWrite() {
    // Clearing eax clears the whole of rax, so the four-byte store goes to address 0, which the
    // report must then name.
    asm volatile("xorl %%eax, %%eax\n\tmovl $1, (%%rax)\n\t" ::: "rax", "memory");
}

// Volatile, so the compiler cannot assume the recursion has no way out and fold it away.
volatile bool g_never = false;
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    if (g_never)
        return frame[0];
    // Reading the frame after the call keeps this from becoming a tail call, so every level holds
    // on to its 4096 bytes; a stack of 8 MiB is gone within 2048 levels.
    return Recurse(depth + 1) + frame[sizeof(frame) - 1];
}

__attribute__((noinline)) void FailAssertion() {
    volatile const char* held = g_password;   // a register or the stack points at it
    (void)held;
    int one = 1;
    ASSERT(one == 2);
}

class ErrorDumpDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The child runs SetUp too and must keep the folder it inherited; only the parent, which
        // finds the variable unset, picks one.
        if (!std::getenv("ZV_ERRDUMP_TEST_DIR"))
            setenv("ZV_ERRDUMP_TEST_DIR", ZvTestTempDir().c_str(), 1);
        m_dir = DataDir();
        // The log is opened for appending, so a report left from an earlier run would stand before
        // the new one and break the checks on how the log begins.
        unlink((m_dir + "/Morwick.log").c_str());
        unlink((m_dir + "/Crash.dmp").c_str());
    }
    void TearDown() override { unsetenv("ZV_ERRDUMP_TEST_DIR"); }

    std::string Log() const { return ReadFile(m_dir + "/Morwick.log"); }
    std::string Dump() const { return ReadFile(m_dir + "/Crash.dmp"); }

    // Every crash report has these sections, in this order.
    void ExpectSections(const std::string& log) {
        const char* sections[] = {"*--> Crash <--*\r\n", "App: Zv.exe\r\nBaseAddr: ", "ProgramId: 1\r\nBuild: 36981\r\n",
                                  "Flags: 0x1\r\n\r\n", "*--> System <--*\r\nName: ", "*--> Thread 0x",
                                  "*--> Code <--*\r\n", "*--> Trace <--*\r\nPc:", "*--> Stack <--*\r\n",
                                  "*--> Error Logs <--*\r\n"};
        // Each search starts where the last section was found, so a section that is present but
        // too early counts as missing.
        size_t at = 0;
        for (const char* s : sections) {
            size_t found = log.find(s, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << s;
            if (found != std::string::npos)
                at = found;
        }
        // The log lines: a secret masked, a repeat printed once, a lone line
        // feed as a blank.
        EXPECT_NE(log.find("(1) logging in with [secret]\r\n"), std::string::npos);
        // Only the start of the password is searched for, so a partly masked copy fails as well.
        // This covers the memory copies in the report, not just its log lines.
        EXPECT_EQ(log.find("hunter2"), std::string::npos);
        size_t first = log.find("(2) line one\r\n");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(log.find("(2) line one\r\n", first + 1), std::string::npos);
        EXPECT_NE(log.find("(2) a lone line feed and a\r\npair\r\n"), std::string::npos);
    }

    void ExpectDumpWithoutSecret() {
        std::string dump = Dump();
        EXPECT_FALSE(dump.empty()) << "no Crash.dmp beside the log";
        EXPECT_EQ(dump.find("hunter2"), std::string::npos);
    }

    std::string m_dir;
};

TEST_F(ErrorDumpDeathTest, FailedAssertionWritesTheReportAndTheDumpAndEndsWithExitCode1) {
    EXPECT_EXIT(
        {
            Arm();
            ErrorReportAppend("Open files", "File 0x1:0x2");
            FailAssertion();
        },
        ::testing::ExitedWithCode(1), "");
    std::string log = Log();
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: one == 2\r\n", 0), 0u) << log.substr(0, 200);
    // The file comes from the failed assertion; the handler puts in its own file name only when it
    // is given none.
    EXPECT_NE(log.find("errdump_test.cpp("), std::string::npos);
    ExpectSections(log);
    EXPECT_NE(log.find("rax-32 "), std::string::npos) << "register memory";
    // The notes come last.
    std::string notes = "*--> Open files <--*\r\nFile 0x1:0x2\r\n";
    EXPECT_EQ(log.substr(log.size() - notes.size()), notes);
    ExpectDumpWithoutSecret();
}

TEST_F(ErrorDumpDeathTest, FailedAssertionShowsTheDialogAfterTheLogAndTheDump) {
    const std::string dir = m_dir;
    EXPECT_EXIT(
        {
            Arm();
            SysUserScript user;
            user.Step([dir](SysHwnd) {
                    // The child's stderr is what EXPECT_EXIT matches, so this line carries the
                    // finding to the parent. The script's click on Cancel then ends the modal
                    // dialog and lets the handler go on to the exit.
                    if (FileExists(dir + "/Morwick.log") && FileExists(dir + "/Crash.dmp"))
                        fprintf(stderr, "dialog after the log and the dump\n");
                    return true;
                })
                .Click(SYS_IDCANCEL);
            FailAssertion();
        },
        ::testing::ExitedWithCode(1), "dialog after the log and the dump");
    ExpectSections(Log());
}

TEST_F(ErrorDumpDeathTest, NullWriteIsReportedAndEndsByItsSignal) {
    EXPECT_EXIT(
        {
            Arm();
            NullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::string log = Log();
    EXPECT_NE(log.find("*--> Crash <--*\r\nException: c0000005 \r\nMemory at address 00000000 could not be written\r\n"),
              std::string::npos)
        << log.substr(0, 300);
    ExpectSections(log);
    ExpectDumpWithoutSecret();
}

TEST_F(ErrorDumpDeathTest, StackOverflowIsReportedWithoutRegisterMemory) {
    EXPECT_EXIT(
        {
            Arm();
            Recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::string log = Log();
    EXPECT_NE(log.find("Exception: c00000fd \r\n"), std::string::npos) << log.substr(0, 300);
    ExpectSections(log);
    // The filter turns register memory off for a stack overflow alone; the same text must be
    // present after a failed assertion.
    EXPECT_EQ(log.find("rax-32 "), std::string::npos);
    ExpectDumpWithoutSecret();
}

TEST_F(ErrorDumpDeathTest, AbortInsideAnEventHandlerNamesTheGameContext) {
    EXPECT_EXIT(
        {
            Arm();
            // What the event scheduler adds before it reports a handler's failure.
            ErrorReportAppend("Game Context", "Event 0x2a handler 0x1234");
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::string log = Log();
    EXPECT_NE(log.find("Exception: 40000015 \r\n"), std::string::npos);
    ExpectSections(log);
    EXPECT_NE(log.find("*--> Game Context <--*\r\nEvent 0x2a handler 0x1234\r\n"), std::string::npos);
    ExpectDumpWithoutSecret();
}

// Exit code 7 can only come from the line after the breakpoint, so it shows that execution went
// on; a failed assertion would give 1.
TEST_F(ErrorDumpDeathTest, BreakpointIsSteppedOverWithoutAReport) {
    EXPECT_EXIT(
        {
            Arm();
            asm volatile("int3");
            _exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_FALSE(FileExists(m_dir + "/Morwick.log"));
    EXPECT_FALSE(FileExists(m_dir + "/Crash.dmp"));
}

TEST_F(ErrorDumpDeathTest, UnopenableLogFolderStillEndsTheProcess) {
    // Opening the log creates a file but no folder, so the append fails and the handler carries
    // on. The child inherits this value and adds "/missing" once more, which names a folder that
    // does not exist either.
    setenv("ZV_ERRDUMP_TEST_DIR", (m_dir + "/missing").c_str(), 1);
    EXPECT_EXIT(
        {
            Arm();
            FailAssertion();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(FileExists(m_dir + "/missing/Morwick.log"));
}

// The formatter, the cut at the capacity, the notes.
TEST(ErrorReport, LoneLineFeedsBecomeBlanksAndPairsStay) {
    ErrorReport* report = ErrorReportCreate();
    ASSERT_NE(report, nullptr);
    ErrorPrint(report, "%s", "a\nb\r\nc\n");
    // The feed that ends the first call and the one that starts this call are each alone, hence
    // the two blanks before "d".
    ErrorPrint(report, "\nd");
    EXPECT_STREQ(report->text, "a b\r\nc  d");
    ErrorReportRelease(report);
}

TEST(ErrorReport, LongReportIsCutAtItsCapacity) {
    std::string dir = ZvTestTempDir();
    // Static, because a lambda that converts to a plain function pointer cannot capture a local.
    static std::string s_dir;
    s_dir = dir + "/";
    g_errorDataDir = [](unsigned chars, char16_t* dst) { StrPrintf(dst, chars, u"%S", s_dir.c_str()); };
    ErrorReport* report = ErrorReportCreate();
    ASSERT_NE(report, nullptr);
    std::string chunk(1000, 'x');
    // 600 chunks make 600000 characters against a capacity of 524288: 524 fit whole, the next is
    // cut to 288, and the rest add nothing.
    for (int i = 0; i < 600; ++i)
        ErrorPrint(report, "%s", chunk.c_str());
    EXPECT_EQ(report->used, ERROR_REPORT_CHARS);
    EXPECT_EQ(report->text[ERROR_REPORT_CHARS], 0);
    ErrorPrint(report, "more");
    EXPECT_EQ(report->used, ERROR_REPORT_CHARS);
    ASSERT_TRUE(ErrorAppendToLogFile(report));
    EXPECT_EQ(ReadFile(dir + "/Morwick.log").size(), size_t(ERROR_REPORT_CHARS));
    // A second report is appended after the first.
    ASSERT_TRUE(ErrorAppendToLogFile(report));
    EXPECT_EQ(ReadFile(dir + "/Morwick.log").size(), size_t(2 * ERROR_REPORT_CHARS));
    ErrorReportRelease(report);
    g_errorDataDir = nullptr;
}

TEST(ErrorReport, DialogTextsHaveDefaultsAndIgnoreIndexesPastTheTable) {
    EXPECT_STREQ(ErrorGetText(0), "&Send report to Morwick");
    EXPECT_STREQ(ErrorGetText(8), "Cancel send:%u");
    static const char kMine[] = "Senden";
    ErrorSetText(0, kMine);
    ErrorSetText(10, kMine);
    EXPECT_STREQ(ErrorGetText(0), "Senden");
    EXPECT_STREQ(ErrorGetText(10), "");
    // The table outlives the test, so the default goes back for whoever reads it next.
    ErrorSetText(0, "&Send report to Morwick");
}

// The watchdog's check: every listed thread, held and let go again.
TEST(ErrorDeadlock, ReportsEveryListedThreadAndLetsThemGoOn) {
    std::string dir = ZvTestTempDir();
    static std::string s_dir;
    s_dir = dir + "/";
    g_errorDataDir = [](unsigned chars, char16_t* dst) { StrPrintf(dst, chars, u"%S", s_dir.c_str()); };
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> ids[2] = {0, 0};
    std::atomic<uint64_t> spins[2] = {0, 0};
    std::thread a([&] {
        // Comes before the id is published, so a thread is set up for the debug calls by the time
        // the report can name it.
        SysDebugThreadStart();
        ids[0] = uint32_t(gettid());
        while (!stop)
            ++spins[0];
    });
    std::thread b([&] {
        SysDebugThreadStart();
        ids[1] = uint32_t(gettid());
        while (!stop)
            ++spins[1];
    });
    // An id of 0 means the thread has not started yet; the list must hold real ids before anything
    // is suspended. This thread stays out of the list, or it would suspend itself.
    while (!ids[0] || !ids[1])
        std::this_thread::yield();
    ErrorThreadEntry list[] = {{ids[0], u"Worker", 0x10}, {ids[1], u"Render", 0x20}};
    ErrorDeadlockReport(list, 2);
    uint64_t before = spins[0] + spins[1];
    // Counted from after the report's return, so 1000 more spins need a thread that was resumed;
    // if neither was, the test hangs here instead of failing.
    while (spins[0] + spins[1] < before + 1000)
        std::this_thread::yield();   // they run again
    stop = true;
    a.join();
    b.join();
    g_errorDataDir = nullptr;

    std::string log = ReadFile(dir + "/Morwick.log");
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Zv.exe\r\n", 0), 0u) << log.substr(0, 200);
    size_t worker = log.find("*--> WorkerThread 0x10 <--*\r\nrax=");
    size_t render = log.find("*--> RenderThread 0x20 <--*\r\nrax=");
    EXPECT_NE(worker, std::string::npos);
    EXPECT_NE(render, std::string::npos);
    EXPECT_LT(worker, render);
    EXPECT_NE(log.find("*--> Trace <--*", render), std::string::npos);
    // The deadlock path writes neither the log block nor the notes, and it appends to the log file
    // without making a dump.
    EXPECT_EQ(log.find("*--> Error Logs <--*"), std::string::npos);
    EXPECT_FALSE(FileExists(dir + "/Crash.dmp"));
}

}  // namespace
