/*
 * Checks command-line splitting and building, the query for the running program's path, and
 * process starting, waiting and closing against real children. Split and Build wrap the two
 * conversions so that tests can compare plain lists and strings; the lists in s_roundTrips go
 * through both in memory and then through a spawned child. The child program reports in two ways,
 * by its exit status and by a file whose path it gets as an argument. RunToEnd waits for the child
 * before such a file is read, so the file is complete by then. Where a test needs a child that is
 * still running, a flag file decides when it ends, not a delay.
 */
#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The arguments are copied before the free, because the pointers and the texts share one block.
// argc starts at -1 so that a count left unwritten cannot pass for an empty line.
Args Split(const char* line) {
    int argc = -1;
    char** argv = SysCommandLineToArgv(line, &argc);
    EXPECT_NE(argv, nullptr);
    Args args(argv, argv + argc);
    EXPECT_EQ(argv[argc], nullptr);
    SysFreeArgv(argv);
    return args;
}

// Asks for the size first, then writes into exactly that many bytes. The filler 'x' makes the
// terminator check mean something: a last byte that was not written would still be 'x'. The
// terminator is then dropped so that the result compares with ordinary text. A program name
// holding a quote must not come here, since its size is 0.
std::string Build(const Args& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    size_t need = SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0);
    EXPECT_GT(need, 0u);
    std::string line(need, 'x');
    EXPECT_EQ(SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), line.size()), need);
    EXPECT_EQ(line.back(), '\0');
    line.pop_back();
    return line;
}

TEST(ProgramPath, NamesThisProgramOrSaysItDoesNotFit) {
    std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    char path[4096];
    EXPECT_EQ(SysGetProgramPath(path, sizeof(path)), expected.size());
    EXPECT_EQ(std::string(path), expected);
    // Room for the text but not its terminator: too small.
    std::vector<char> tight(expected.size(), 'x');
    // Cleared first, so that the code checked below can only come from this call.
    SysSetLastError(0);
    EXPECT_EQ(SysGetProgramPath(tight.data(), tight.size()), 0u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    // readlink fills the whole buffer with path text here, so the 'x' or a '/' would still stand
    // if the failure did not empty it.
    EXPECT_EQ(tight[0], 0);
}

TEST(CommandLine, SplitsWithThePlatformRules) {
    struct Case {
        const char* line;
        Args args;
    };
    // Two rows show the backslash rule. In a\\\"b, three backslashes are 2*1+1, so they give one
    // backslash and a literal quote, and the blank after b ends the argument. In a\\\\"b c", four
    // are 2*2, so they give two backslashes and the quote opens quoting, which keeps the blank in
    // the argument.
    const Case cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        {"prog  a\tb  ", {"prog", "a", "b"}},
        {"prog \"a b c\" d e", {"prog", "a b c", "d", "e"}},
        {"prog \"ab\\\"c\" \"\\\\\" d", {"prog", "ab\"c", "\\", "d"}},
        {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        {"prog a\"b\"\" c d", {"prog", "ab\" c d"}},                   // doubled quote inside quotes
        {"prog \"\" x", {"prog", "", "x"}},                            // an empty argument
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {"prog trailing\\", {"prog", "trailing\\"}},
        // The program: quotes keep blanks in, backslashes are plain.
        {"\"C:\\Program Files\\zv.exe\" -x", {"C:\\Program Files\\zv.exe", "-x"}},
        {"C:\\dir\\zv.exe\\ -x", {"C:\\dir\\zv.exe\\", "-x"}},
        {"\"/opt/z v\"/bin a", {"/opt/z v/bin", "a"}},
        {" leading", {"", "leading"}},                                 // a line starting blank has an empty program
        {"prog \xC3\xA9t\xC3\xA9 \"\xE6\x97\xA5 \xE6\x9C\xAC\"", {"prog", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5 \xE6\x9C\xAC"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.line), c.args) << "[" << c.line << "]";
    // A null line must still write the count: argc has to go from -1 to 0.
    int argc = -1;
    char** argv = SysCommandLineToArgv(nullptr, &argc);
    EXPECT_EQ(argc, 0);
    SysFreeArgv(argv);
}

// Shared by the in-memory round trip and the spawned child. Each list needs at least its program
// entry, because the child test skips the first element and counts the rest. The program entry may
// hold blanks or be empty, but not hold a double quote, which cannot be written.
const Args s_roundTrips[] = {
    {"prog"},
    {"prog", "plain", "words"},
    {"prog", "with space", "with\ttab"},
    {"prog", "quote\"inside", "\"", "\"\"", "\"leading", "trailing\""},
    {"prog", "back\\slash", "trailing\\", "trailing\\\\", "\\\\server\\share\\"},
    {"prog", "\\\"", "\\\\\"", "a\\\\\\\"b", "\\"},
    {"prog", "", "", "x"},
    {"prog", "mixed \\\" all\\ \"of\\\\ it\\"},
    {"prog", "new\nline", "vertical\vtab"},
    {"C:\\Program Files\\zv", "-password=\"p w\\\"", "-image"},
    {"", "empty program"},
    {"/path/with space/prog", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\\"},
};

TEST(CommandLine, BuildingThenSplittingGivesTheArgumentsBack) {
    for (const Args& args : s_roundTrips) {
        std::string line = Build(args);
        EXPECT_EQ(Split(line.c_str()), args) << "[" << line << "]";
    }
}

TEST(CommandLine, SimpleArgumentsAreWrittenAsTheyAre) {
    EXPECT_EQ(Build({"prog", "-port=6112", "a\\b"}), "prog -port=6112 a\\b");
    EXPECT_EQ(Build({"my prog", "a b", ""}), "\"my prog\" \"a b\" \"\"");
    EXPECT_EQ(Build({"prog", "a\"b", "c\\"}), "prog \"a\\\"b\" c\\");
    EXPECT_EQ(Build({"prog", "c \\"}), "prog \"c \\\\\"");
}

TEST(CommandLine, AProgramNameWithAQuoteCannotBeWritten) {
    const char* argv[] = {"pro\"g", "x"};
    EXPECT_EQ(SysArgvToCommandLine(2, argv, nullptr, 0), 0u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_NAME);
}

TEST(CommandLine, TooSmallABufferIsLeftAlone) {
    const char* argv[] = {"prog", "a b"};
    char small[4] = {'k', 'e', 'e', 'p'};
    // Ten characters of text plus the terminator make 11, more than the 4 on offer, so only the
    // size comes back.
    EXPECT_EQ(SysArgvToCommandLine(2, argv, small, sizeof small), 11u);   // prog "a b"
    EXPECT_EQ(std::string(small, 4), "keep");
}

TEST(CommandLine, OwnCommandLineSplitsIntoThisProcessArguments) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Args expected;
    std::stringstream parts(raw);
    // Each argument in the raw text ends with a zero, so getline yields no extra part after the
    // last one, while empty arguments in between are kept. The comparison holds for a program name
    // without quotes, since SysGetCommandLine drops them from it.
    for (std::string part; std::getline(parts, part, '\0');)
        expected.push_back(part);
    EXPECT_EQ(Split(SysGetCommandLine()), expected);
}

// ---------------------------------------------------------------------------
// Processes, through the test child (test_helper/kernel_test_child.cpp).

std::string Child() { return ZV_KERNEL_TEST_CHILD; }

// Only puts quotes around the path and escapes nothing, so the path must hold no quote and not end
// in a backslash, which would escape the closing quote.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Takes only texts that end with a zero, so empty arguments survive and an unterminated rest is
// ignored. A missing file gives an empty list.
Args ReadZeroSeparated(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Args args;
    size_t start = 0;
    for (size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(raw.substr(start, end - start));
    return args;
}

// Uses up the handle: the caller must not touch process afterwards. The exit code has to be read
// before the close, which deletes the object that stores it. 0xDEAD lies outside what an exit
// status can be, so a code that was not written shows up.
uint32_t RunToEnd(SysProcess* process) {
    EXPECT_EQ(SysWaitForProcess(process, SYS_INFINITE), SYS_WAIT_OBJECT_0);
    uint32_t code = 0xDEAD;
    EXPECT_TRUE(SysGetExitCodeProcess(process, &code));
    EXPECT_TRUE(SysCloseProcess(process));
    return code;
}

TEST(Process, SpawnedChildGetsArgumentsWithSpacesQuotesAndBackslashes) {
    const std::string dir = ZvTestTempDir();
    // The program itself sits in a folder with a blank in its name.
    const std::string folder = dir + "/child folder";
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/kernel test child";
    // The copy keeps the file's permissions, which it needs to be started. copy_file throws if the
    // target already exists.
    std::filesystem::copy_file(Child(), program);
    const std::string out = dir + "/args.bin";

    for (const Args& round : s_roundTrips) {
        // The real program, the command and the output path take the place of the list's program
        // entry; the rest follows unchanged. The child exits with the number of those remaining
        // arguments and writes them to out. For {"prog", "", "", "x"} that means status 3 and a
        // file with two empty texts and x.
        Args argv = {program, "echo", out};
        argv.insert(argv.end(), round.begin() + 1, round.end());
        const std::string line = Build(argv);
        uint32_t pid = 0;
        SysProcess* process = SysCreateProcess(nullptr, line.c_str(), &pid);
        ASSERT_NE(process, nullptr) << line << " error " << SysGetLastError();
        EXPECT_EQ(SysGetProcessId(process), pid);
        EXPECT_NE(pid, SysGetCurrentProcessId());
        EXPECT_EQ(RunToEnd(process), uint32_t(round.size() - 1)) << line;
        EXPECT_EQ(ReadZeroSeparated(out), Args(round.begin() + 1, round.end())) << line;
    }
}

// The first argument names no program here, so the start can only succeed through applicationPath.
// It still takes its place in the child's arguments, which is why echo is read as the command and
// 2 arguments remain.
TEST(Process, ApplicationPathOverridesTheFirstArgument) {
    const std::string out = ZvTestTempDir() + "/args.bin";
    const std::string line = "\"not the program\" echo " + Quoted(out) + " one \"two 2\"";
    SysProcess* process = SysCreateProcess(Child().c_str(), line.c_str(), nullptr);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(RunToEnd(process), 2u);
    EXPECT_EQ(ReadZeroSeparated(out), (Args{"one", "two 2"}));
}

TEST(Process, ExitCodesComeBack) {
    // An exit status carries 8 bits, so 255 is the highest that can come back. SYS_STILL_ACTIVE,
    // 259, lies above that and cannot be mistaken for one.
    for (uint32_t code : {0u, 1u, 42u, 255u}) {
        const std::string line = Quoted(Child()) + " exit " + std::to_string(code);
        SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(RunToEnd(process), code);
    }
}

TEST(Process, WaitTimesOutWhileTheChildRunsAndItsCodeIsStillActive) {
    const std::string dir = ZvTestTempDir();
    const std::string flag = dir + "/go";
    const std::string line = Quoted(Child()) + " wait " + Quoted(flag) + " 9";
    SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
    ASSERT_NE(process, nullptr);
    // The child cannot end before the flag file exists, so the checks up to its creation do not
    // depend on timing.
    uint32_t code = 0;
    EXPECT_TRUE(SysGetExitCodeProcess(process, &code));
    EXPECT_EQ(code, SYS_STILL_ACTIVE);
    EXPECT_EQ(SysWaitForProcess(process, 0), SYS_WAIT_TIMEOUT);
    EXPECT_EQ(SysWaitForProcess(process, 20), SYS_WAIT_TIMEOUT);
    {
        // Process waits are counted on the installed clock, so the timeout must move the fake one
        // by exactly 60'000 ms * 1'000'000 ns. The block ends the fake clock's life before the
        // real wait for the child.
        SysFakeClock clock;
        const uint64_t start = clock.NowNs();
        EXPECT_EQ(SysWaitForProcess(process, 60'000), SYS_WAIT_TIMEOUT);
        EXPECT_EQ(clock.NowNs(), start + 60'000'000'000ull);
    }
    { std::ofstream(flag) << "go"; }
    EXPECT_EQ(SysWaitForProcess(process, SYS_INFINITE), SYS_WAIT_OBJECT_0);
    EXPECT_TRUE(SysGetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 9u);
    // The system hands out a child's status once. Later calls answer from what the first
    // successful reap stored in the handle.
    EXPECT_EQ(SysWaitForProcess(process, 0), SYS_WAIT_OBJECT_0) << "an ended process stays ended";
    SysCloseProcess(process);
}

TEST(Process, ClosingARunningChildLeavesItRunning) {
    const std::string dir = ZvTestTempDir();
    const std::string flag = dir + "/go";
    const std::string out = dir + "/after.bin";
    // The child waits for the flag, then a second child proves the first
    // one's handle going did not disturb anything.
    const std::string line = Quoted(Child()) + " wait " + Quoted(flag) + " 0";
    SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
    ASSERT_NE(process, nullptr);
    // The child still waits for its flag, so the close finds it running and puts its pid on the
    // orphan list. Later starts and closes go through that list and reap it once it has ended.
    EXPECT_TRUE(SysCloseProcess(process));
    { std::ofstream(flag) << "go"; }
    const std::string next = Quoted(Child()) + " echo " + Quoted(out) + " fine";
    SysProcess* second = SysCreateProcess(nullptr, next.c_str(), nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(RunToEnd(second), 1u);
}

TEST(Process, NoDescriptorIsInherited) {
    const std::string out = ZvTestTempDir() + "/fds.txt";
    // A descriptor opened without close-on-exec, as a careless library might.
    int plain = open("/dev/null", O_RDONLY);
    ASSERT_GE(plain, 0);
    // dup2 clears close-on-exec on the copy, and 100 is far from the numbers the child opens
    // itself. It must stay open until the child has been started, or there would be nothing to
    // inherit.
    ASSERT_EQ(dup2(plain, 100), 100);
    close(plain);
    SysEvent* event = SysCreateEvent(true, false);
    SysWaitForEvent(event, 1);   // gives this thread its wake-up descriptor
    const std::string line = Quoted(Child()) + " fds " + Quoted(out);
    SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(RunToEnd(process), 0u);
    close(100);
    SysCloseEvent(event);
    std::ifstream in(out);
    std::vector<int> fds;
    for (int fd; in >> fd;)
        fds.push_back(fd);
    // 0-2 and the one the child used to list the folder.
    EXPECT_LE(fds.size(), 4u);
    // The start closes everything from 3 up, so 3 is the lowest free number when the child opens
    // the folder.
    for (int fd : fds)
        EXPECT_LE(fd, 3) << "descriptor " << fd << " reached the child";
}

TEST(Process, MissingProgramsFailWithFileOrPathNotFound) {
    const std::string dir = ZvTestTempDir();
    struct Case {
        std::string line;
        uint32_t error;
    };
    // The first two rows fail with the same errno, ENOENT; the program path handed along with it
    // lets the last error tell a missing file from a missing folder. The third has no slash and
    // goes through the PATH search instead.
    const Case cases[] = {
        {Quoted(dir + "/no-such-program") + " x", SYS_ERROR_FILE_NOT_FOUND},
        {Quoted(dir + "/no-such-folder/program"), SYS_ERROR_PATH_NOT_FOUND},
        {"zv-no-such-program-on-the-path", SYS_ERROR_FILE_NOT_FOUND},
        {Quoted(dir), SYS_ERROR_ACCESS_DENIED},   // a folder is no program
    };
    for (const Case& c : cases) {
        SysSetLastError(0);
        EXPECT_EQ(SysCreateProcess(nullptr, c.line.c_str(), nullptr), nullptr) << c.line;
        EXPECT_EQ(SysGetLastError(), c.error) << c.line;
    }
    // An empty line has no arguments, so argv[0] is the closing null and no program is named. The
    // call is refused before anything is started.
    EXPECT_EQ(SysCreateProcess(nullptr, "", nullptr), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
}

TEST(Process, ProgramsOnThePathAreFound) {
    // "true" exists on every system that runs these tests.
    SysProcess* process = SysCreateProcess(nullptr, "true ignored \"args\"", nullptr);
    ASSERT_NE(process, nullptr) << SysGetLastError();
    EXPECT_EQ(RunToEnd(process), 0u);
}

}  // namespace
