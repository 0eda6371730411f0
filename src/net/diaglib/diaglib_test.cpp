#include "net/diaglib/diag_internal.h"
#include "net/diaglib/diaglib.h"

#include "base/os/exe/exeapi.h"
#include "base/services/profile.h"
#include "sys/kernel/console.h"
#include "sys/kernel/sync.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The helper program's first argument picks what it does: "out" and "err" print a text on that
// stream and exit with an optional code, "both" writes numbered lines to the two streams, "args"
// prints its other arguments, and "partial" leaves its last line open.
const char* const kChild = ZV_PROC_TEST_CHILD;

// Starts the file layer once, before the first test, since the reports are written through its
// workers.
class DiagEnvironment : public ::testing::Environment {
public:
    void SetUp() override { IoApiInit(); }
};
// Registered during static initialization because the framework must know the environment before
// the tests start; the framework then owns the object.
const ::testing::Environment* s_environment = ::testing::AddGlobalTestEnvironment(new DiagEnvironment);

// A one-shot web server on loopback: answers the first request with body
// and closes.
class EchoServer {
public:
    // The address carries port 0, so the system picks a free one and getsockname reads it back.
    // The socket listens before the thread starts, so a client that connects ahead of accept is
    // queued, not refused.
    explicit EchoServer(std::string answer) : m_answer(std::move(answer)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t length = sizeof(addr);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    // The shutdown wakes an accept that no client ever reached; without it the join would hang.
    // The descriptor is closed only after the join, while no thread can still be using its number.
    ~EchoServer() {
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    unsigned Port() const { return m_port; }
    // Returns a copy taken under the lock; it is empty until Serve has finished reading.
    std::string Request() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_request;
    }

private:
    void Serve() {
        const int peer = accept(m_listen, nullptr, nullptr);
        if (peer < 0)
            return;
        std::string request;
        char buffer[1024];
        // Searches all the text gathered so far, so the blank line that ends the headers is found
        // even when it is split between two reads.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(peer, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Stored before the answer goes out, so a client that has the answer can rely on
            // finding its request here.
            m_request = request;
        }
        (void)!write(peer, m_answer.data(), m_answer.size());
        close(peer);
    }

    std::string m_answer;
    int m_listen = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_request;
};

// Records what the worker tells its front end.
struct Recorder {
    std::mutex lock;
    std::vector<std::string> notes;
    // Manual reset: the event stays set, so a wait that begins after the run has ended still
    // returns at once.
    SysEvent* ended = SysCreateEvent(true, false);
    ~Recorder() { SysCloseEvent(ended); }

    static void Test(void* argument, unsigned test, bool finished) {
        Recorder* r = static_cast<Recorder*>(argument);
        std::lock_guard<std::mutex> hold(r->lock);
        r->notes.push_back(std::to_string(test) + (finished ? " complete" : " testing"));
    }
    static void State(void* argument, unsigned state) {
        Recorder* r = static_cast<Recorder*>(argument);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            r->notes.push_back("state " + std::to_string(state));
        }
        // Set after the note is stored and the lock released, so the waiting test finds the last
        // note in place.
        SysSetEvent(r->ended);
    }
    // A cancelled run ends here instead of in State. Both set the same event, so one wait covers
    // either end.
    static void Close(void* argument) {
        Recorder* r = static_cast<Recorder*>(argument);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            r->notes.push_back("close");
        }
        SysSetEvent(r->ended);
    }
    // The recorder itself is the callbacks' argument, so it must live until DiagRunEnd has waited
    // for the worker.
    DiagFrontEnd FrontEnd() { return {this, Test, State, Close}; }
};

// Widens character by character, which is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Gives the path in the file layer's backslash form. The cast through uint8_t stops sign
// extension: byte 0xC3 becomes 0x00C3, not 0xFFC3.
std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

// The report once the file layer's write of it has landed (the write is
// queued to the I/O workers; the tool's end does not wait for it).
std::string ReadReport(const std::string& path) {
    std::string text;
    // Reopens the file on each try, for at least a minute in all. If the end mark never comes, the
    // text read last is returned, so the caller's checks can show it.
    for (int i = 0; i < 60000; ++i) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
        // The mark is seven bytes, five for the tag and two for the line end; the size check keeps
        // the subtraction from wrapping on a shorter file.
        if (text.size() >= 7 && text.compare(text.size() - 7, 7, "<EOF>\r\n") == 0)
            break;
        IoSleep(1);
    }
    return text;
}

// The loaded targets outlast the test, since the fixture restores only the command table; a test
// that starts a run therefore loads its own. The temporary wide strings live to the end of each
// call, which is long enough for the pointers passed.
void LoadTargets(const std::string& echo, const std::vector<std::string>& servers, const std::string& route) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Diag", u"EchoHost", Wide(echo).c_str(), 0);
    const char16_t* keys[4] = {u"ServerHost1", u"ServerHost2", u"ServerHost3", u"ServerHost4"};
    for (size_t i = 0; i < 4; ++i)
        ProfileSetString(profile, u"Diag", keys[i], i < servers.size() ? Wide(servers[i]).c_str() : u"", 0);
    ProfileSetString(profile, u"Diag", u"RouteHost", Wide(route).c_str(), 0);
    DiagLoadSettings(profile);
    HandleClose(profile);
}

// Puts the tests' programs back when a test ends.
class DiagTestTable : public ::testing::Test {
protected:
    void SetUp() override {
        for (unsigned i = 0; i < DIAG_TESTS; ++i)
            m_saved[i] = g_diagTests[i];
    }
    // Runs even when an assertion ends the test early. The table would otherwise keep pointers to
    // command arrays that were locals of that test.
    void TearDown() override {
        for (unsigned i = 0; i < DIAG_TESTS; ++i)
            g_diagTests[i] = m_saved[i];
    }
    // Swaps only the programs; name and kind stay, so the report's headings do not change. The
    // array must outlive the run.
    void Use(unsigned test, const DiagCommand* commands, unsigned count) {
        g_diagTests[test].commands = commands;
        g_diagTests[test].commandCount = count;
    }

private:
    DiagTest m_saved[DIAG_TESTS];
};

TEST_F(DiagTestTable, AFullRunWritesTheReportWithCrlfLineEnds) {
    // The unused argument slots are null, which gives the list its required end. These four sets
    // cover a nonzero exit code, a missing program, the appended route address, and error output
    // followed by an unfinished line.
    const DiagCommand adapters[] = {{{kChild, "out", "adapter line\n", "3"}}};
    const DiagCommand connections[] = {{{"zv-no-such-program", "-tn"}}};
    const DiagCommand route[] = {{{kChild, "args"}}};
    const DiagCommand system[] = {{{kChild, "err", "system line\n"}}, {{kChild, "partial"}}};
    Use(0, adapters, 1);
    Use(1, connections, 1);
    Use(4, route, 1);
    Use(5, system, 2);

    EchoServer server("HTTP/1.1 200 OK\r\n\r\n<html><body>203.0.113.7</body></html>");
    SysWsaTestResolver resolver;
    resolver.Map("echo.test", {SYS_INADDR_LOOPBACK});
    // An address of the loopback net that no other test listens on, so that
    // both attempts are refused at once.
    resolver.Map("loop.test", {0x7F4D4D4D});
    resolver.Map("route.test", {SYS_INADDR_LOOPBACK});
    // The port is part of the target because the server does not listen on port 80.
    const std::string echo = "echo.test:" + std::to_string(server.Port());
    LoadTargets(echo, {"unknown.test", "loop.test"}, "route.test");

    const std::string logPath = ZvTestTempDir() + "/NetworkDiag.log";
    Recorder recorder;
    const DiagFrontEnd frontEnd = recorder.FrontEnd();
    DiagRunStart(ProgramPath(logPath).c_str(), &frontEnd);
    ASSERT_EQ(SysWaitForEvent(recorder.ended, 120000), SYS_WAIT_OBJECT_0);
    DiagRunEnd();

    const std::string file = ReadReport(logPath);
    ASSERT_FALSE(file.empty());
    // Every line end is CRLF; there is no other carriage return.
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n') {
            ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << i;
        }
        if (file[i] == '\r') {
            ASSERT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << i;
        }
    }
    // Carriage returns are dropped once checked, so the texts below can be written with plain line
    // ends.
    std::string text;
    for (char c : file)
        if (c != '\r')
            text += c;

    const std::string rule(78, '=');
    // A reverse search limited to position 0 tests for a prefix.
    EXPECT_EQ(text.rfind("Morwick diagnostic utility [", 0), 0u) << text;
    EXPECT_NE(text.find("\n" + rule + "\n= Gathering adapter settings\n" + rule + "\n"), std::string::npos);
    // The exit line stands directly before what follows it.
    EXPECT_NE(text.find(std::string("adapter line\n'") + kChild + " out adapter line\n 3' exit code 3Completed in "),
              std::string::npos)
        << text;
    // Error 2 means that the file was not found.
    EXPECT_NE(text.find("*--> zv-no-such-program -tn <--*\nExec() failed 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("203.0.113.7\n\n"), std::string::npos) << text;
    EXPECT_EQ(server.Request(), "GET /index.html HTTP/1.1\r\nHost: " + echo + "\r\n\r\n");
    EXPECT_NE(text.find("unknown.test - address lookup failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("loop.test\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   127.77.77.77:6112 - connect failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n     127.77.77.77:80 - connect failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("*--> ") + kChild + " args 127.0.0.1 <--*\n127.0.0.1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("system line\n"), std::string::npos) << text;
    // Output without a line end is still flushed when its program ends, and the next text follows
    // on the same line.
    EXPECT_NE(text.find("no line endCompleted in "), std::string::npos) << text;
    EXPECT_NE(text.find("= Result\n" + rule + "\nTest complete\n<EOF>\n"), std::string::npos) << text;
    // The ending is 21 characters: 13 for the words, 5 for the mark and 3 line ends.
    EXPECT_EQ(text.substr(text.size() - 21), "\nTest complete\n<EOF>\n");

    std::lock_guard<std::mutex> hold(recorder.lock);
    std::vector<std::string> expect;
    for (unsigned i = 0; i < DIAG_TESTS; ++i) {
        expect.push_back(std::to_string(i) + " testing");
        expect.push_back(std::to_string(i) + " complete");
    }
    // State 2 is DIAG_STATE_DONE. It must come last, after the six pairs, which also shows that
    // the tests do not overlap.
    expect.push_back("state 2");
    EXPECT_EQ(recorder.notes, expect);
}

TEST_F(DiagTestTable, CancellingDuringTheWebTestEndsTheRunAfterIt) {
    const DiagCommand quick[] = {{{kChild, "out", "x\n"}}};
    Use(0, quick, 1);
    Use(1, quick, 1);
    SysWsaTestResolver resolver;
    // Holding this lookup keeps the run inside test 2, the web test, so the cancel arrives at a
    // known point.
    resolver.Hold("echo.test");
    LoadTargets("echo.test", {}, "route.test");

    const std::string logPath = ZvTestTempDir() + "/NetworkDiag.log";
    Recorder recorder;
    const DiagFrontEnd frontEnd = recorder.FrontEnd();
    DiagRunStart(ProgramPath(logPath).c_str(), &frontEnd);
    ASSERT_TRUE(resolver.WaitHeld("echo.test", 60000));
    DiagRunCancel();
    // The lookup is still held here, so the run can end only if the cancel cuts that wait short.
    // The hold is released afterwards.
    ASSERT_EQ(SysWaitForEvent(recorder.ended, 120000), SYS_WAIT_OBJECT_0);
    resolver.Release("echo.test");
    DiagRunEnd();

    std::string text;
    for (char c : ReadReport(logPath))
        if (c != '\r')
            text += c;
    EXPECT_NE(text.find("echo.test - address lookup failed\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Checking server connectivity"), std::string::npos) << text;
    ASSERT_GE(text.size(), 21u);
    EXPECT_EQ(text.substr(text.size() - 21), "\nTest canceled\n<EOF>\n") << text;
    std::lock_guard<std::mutex> hold(recorder.lock);
    ASSERT_FALSE(recorder.notes.empty());
    EXPECT_EQ(recorder.notes.back(), "close");
    // The test under way still reports its end, then "close" takes the place of "state 2".
    EXPECT_EQ(recorder.notes[recorder.notes.size() - 2], "2 complete");
}

// A terminal's close request (SIGTERM here) ends the console at every
// stage: while the tests run, and once they are done and it waits for
// Enter on a terminal that sends none.
TEST_F(DiagTestTable, ACloseRequestEndsTheConsoleWhileItRunsAndOnceItIsDone) {
    const DiagCommand quick[] = {{{kChild, "out", "x\n"}}};
    // Replaces the programs of all four tests that run any, so no real system tool is started.
    for (unsigned test : {0u, 1u, 4u, 5u})
        Use(test, quick, 1);
    SysSetConsoleCloseHandler(DiagRequestClose);
    for (bool done : {false, true}) {
        SCOPED_TRACE(done ? "done" : "running");
        SysWsaTestResolver resolver;
        if (!done)
            resolver.Hold("echo.test");
        LoadTargets("echo.test", {}, "route.test");
        // Standard input: a pipe that stays open and says nothing.
        int input[2];
        // The write end stays open so that the console's read blocks; an end of input would by
        // itself close a console whose tests are done.
        ASSERT_EQ(pipe(input), 0);
        const int savedInput = dup(0);
        dup2(input[0], 0);
        const std::string logPath = ZvTestTempDir() + "/NetworkDiag.log";
        std::atomic<bool> ended{false};
        // DiagRun blocks until it is closed, so it gets its own thread. The lambda refers to
        // locals of this round, hence the join before they go.
        std::thread run([&] {
            DiagRun(ProgramPath(logPath).c_str());
            ended = true;
        });
        if (done) {
            for (int k = 0; k < 60000 && ReadReport(logPath).find("<EOF>") == std::string::npos; ++k)
                IoSleep(1);
            ASSERT_NE(ReadReport(logPath).find("Test complete"), std::string::npos);
        } else {
            ASSERT_TRUE(resolver.WaitHeld("echo.test", 60000));
        }
        // Leaves time for a console that ends without being asked to show itself.
        IoSleep(200);
        EXPECT_FALSE(ended);
        std::raise(SIGTERM);
        for (int k = 0; k < 10000 && !ended; ++k)
            IoSleep(1);
        // Does not abort the test, so the steps below still release the lookup, close the pipe and
        // join the thread.
        EXPECT_TRUE(ended);
        if (!done)
            resolver.Release("echo.test");
        // The console's read ends with the input.
        close(input[1]);
        run.join();
        dup2(savedInput, 0);
        close(savedInput);
        close(input[0]);
        // The closed pipe leaves the end-of-file flag set on the C stream, and restoring the
        // descriptor does not clear it; the next round's read could otherwise end at once.
        std::clearerr(stdin);
    }
    SysSetConsoleCloseHandler(nullptr);
}

// The lines of the two streams stay whole; a missing program gives the
// failure line and nothing hangs.
TEST(DiagExec, WholeLinesAndTheFailureAndExitLines) {
    Lock lock;
    LockInit(&lock);
    DiagText text;
    const char* both[] = {kChild, "both", "300", nullptr};
    DiagExec(both, &text, &lock, nullptr);
    std::string out(text.Ptr());
    std::istringstream lines(out);
    std::string line;
    int outLines = 0, errLines = 0;
    std::getline(lines, line);   // the command line
    while (std::getline(lines, line)) {
        // This finds a line broken in its middle. Two lines run together could still pass, but
        // would leave the counts below 300.
        ASSERT_TRUE(line.rfind("out ", 0) == 0 || line.rfind("err ", 0) == 0) << line;
        (line[0] == 'o' ? outLines : errLines)++;
    }
    EXPECT_EQ(outLines, 300);
    EXPECT_EQ(errLines, 300);

    DiagText missing;
    const char* route[] = {"zv-missing-traceroute", "-n", "127.0.0.1", nullptr};
    DiagExec(route, &missing, &lock, nullptr);
    // Compares only the beginning, because the system's own error text follows.
    EXPECT_EQ(std::string(missing.Ptr()).rfind("*--> zv-missing-traceroute -n 127.0.0.1 <--*\nExec() failed 2\n", 0),
              0u)
        << missing.Ptr();

    DiagText exit3;
    const char* three[] = {kChild, "err", "e\n", "3", nullptr};
    DiagExec(three, &exit3, &lock, nullptr);
    // The whole text is compared: the argument's line end appears unchanged inside the command,
    // and the exit line has no line end of its own.
    EXPECT_EQ(std::string(exit3.Ptr()), std::string("*--> ") + kChild + " err e\n 3 <--*\ne\n'" + kChild +
                                             " err e\n 3' exit code 3");
    LockDestroy(&lock);
}

TEST(DiagReport, CrlfAndHttpBody) {
    DiagText text;
    DiagPrintf(&text, "a\nb\r\nc");
    // The length is explicit because the data begins with a zero byte, where a C string would end.
    DiagAppend(&text, "\0d\n", 3);
    DiagText crlf;
    DiagToCrlf(text, &crlf);
    // Built with the count, so a zero byte left in would show. The lone line ends gain a carriage
    // return, the existing pair stays single, and "c", zero, "d" becomes "cd".
    EXPECT_EQ(std::string(crlf.Ptr(), crlf.Count()), "a\r\nb\r\ncd\r\n");

    // The body runs from the first opening tag to the first closing tag after it, so a second
    // opening tag counts as text and a closing tag before the opening one is no match.
    struct {
        std::string answer;
        bool ok;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<body>1.2.3.4</body>", true, "1.2.3.4"},
        {"<body><body>x</body></body>", true, "<body>x"},
        {"<body>x", false, ""},
        {"x</body>", false, ""},
        {"</body><body>", false, ""},
        {"", false, ""},
    };
    for (auto& c : cases) {
        const char* body = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(DiagHttpBody(c.answer.data(), uint32_t(c.answer.size()), &body, &bytes), c.ok) << c.answer;
        if (c.ok) {
            EXPECT_EQ(std::string(body, bytes), c.body);
        }
    }
}

}  // namespace
