/*
 * Runs whole mail sends against a fake SMTP peer and judges them by the thread's exit code and the
 * bytes the peer received. The fixture swaps in its own service values and reply address and
 * restores the service afterwards, because both are process-wide. Its Send helper starts the mail
 * thread, waits for it and then finishes the peer, so a test may read the transcript as soon as
 * Send returns.
 */
#include "base/os/errdump/crashmail.h"

#include "base/os/errdump/smtp_peer_testing.h"
#include "sys/kernel/thread.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>

namespace {

using namespace errdumptest;

class CrashMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = CrashMailGetService();
        CrashMailService service = m_saved;
        service.recipients = "first@reports.example; second@reports.example";
        service.sender = "crash@morwick.example";
        service.domain = "morwick.example";
        service.timeLimitMs = 10000;
        CrashMailSetService(service);
        CrashMailSetReplyAddress(u"player@mail.example");
        memset(m_report, 0, sizeof(m_report));
        // The line that starts with a dot is there for SMTP's dot doubling, and the missing line
        // end after the last word shows what the mail puts between report and reply address.
        strcpy(m_report, "*--> Crash <--*\r\nAssertion: x\r\n.a line that starts with a dot\r\nend");
    }
    void TearDown() override {
        CrashMailSetService(m_saved);
        CrashMailSetReplyAddress(u"");
    }
    // Runs a send on its own thread as the dialog does; its exit code.
    uint32_t Send(FakeSmtpPeer& peer, const char* notes, bool includeReply) {
        std::string endpoint = peer.Endpoint();
        SysThread* thread = CrashMailStart("Zv", endpoint.c_str(), "Assertion", "src\\base\\foo.cpp", 42, notes,
                                           sizeof(m_report), m_report, false, includeReply);
        EXPECT_NE(thread, nullptr);
        if (!thread)
            return 99;
        // Waits twice the fixture's 10 s limit, so a thread that keeps its limit has ended by
        // then.
        EXPECT_EQ(SysWaitForThread(thread, 20000), 0u);
        // A send ends with 0 or 1, so 77 here, or 99 above, points to the thread calls and not to
        // the mail.
        uint32_t code = 77;
        SysGetExitCodeThread(thread, &code);
        SysCloseThread(thread);
        peer.Finish();
        return code;
    }

    CrashMailService m_saved{};
    char m_report[8192];
};

TEST_F(CrashMailTest, TranscriptCarriesRecipientsReportNotesAndReplyAddress) {
    FakeSmtpPeer peer(PeerMode::Normal);
    EXPECT_EQ(Send(peer, "it froze\r\n.then crashed", true), 0u);
    // The whole transcript is compared, so order counts as well as content. Lines of the report
    // and of the notes that start with a dot get a second one, because a lone dot ends the
    // message. The subject keeps only foo.cpp of the path and gains its mark from the notes.
    const std::string expected =
        std::string("\x08") +
        "helo morwick.example\r\n"
        "mail from:<crash@morwick.example>\r\n"
        "rcpt to:<first@reports.example>\r\n"
        "rcpt to:<second@reports.example>\r\n"
        "data\r\n"
        "From: crash@morwick.example <crash@morwick.example>\r\n"
        "To: first@reports.example; second@reports.example\r\n"
        "Subject: Error:Assertion Zv (foo.cpp:42) (notes)\r\n"
        "Content-Type: text/plain; charset=\"utf-8\"\r\n"
        "\r\n"
        "*--> Crash <--*\r\nAssertion: x\r\n..a line that starts with a dot\r\nend"
        "\r\n*--> Email from <--*\r\nplayer@mail.example\r\n\r\n"
        "User notes:\r\nit froze\r\n..then crashed\r\n"
        "\r\n.\r\n"
        "quit\r\n";
    EXPECT_EQ(peer.received, expected);
}

TEST_F(CrashMailTest, NoNotesAndNoReplyAddressGiveTheSenderAndNoMark) {
    FakeSmtpPeer peer(PeerMode::Normal);
    EXPECT_EQ(Send(peer, "", false), 0u);
    EXPECT_NE(peer.received.find("Subject: Error:Assertion Zv (foo.cpp:42)\r\n"), std::string::npos);
    // Without the reply address the sender's stands in its place, and with no notes the closing
    // dot follows directly.
    EXPECT_NE(peer.received.find("\r\n*--> Email from <--*\r\ncrash@morwick.example\r\n\r\n\r\n.\r\n"),
              std::string::npos);
    EXPECT_EQ(peer.received.find("User notes"), std::string::npos);
    EXPECT_EQ(peer.received.find("player@"), std::string::npos);
}

TEST_F(CrashMailTest, RepliesSplitOverManyReceivesStillMatch) {
    FakeSmtpPeer peer(PeerMode::SplitReplies);
    EXPECT_EQ(Send(peer, "", true), 0u);
    // The quit comes last in the dialogue, so finding it shows that the earlier replies were all
    // recognised.
    EXPECT_NE(peer.received.find("quit\r\n"), std::string::npos);
}

TEST_F(CrashMailTest, RefusalEndsTheSendAtOnceAsAFailure) {
    struct Case {
        PeerMode mode;
        const char* lastCommand;
    } cases[] = {{PeerMode::RefuseRecipient, "rcpt to:<first@reports.example>\r\n"},
                 {PeerMode::RefuseMessage, "\r\n.\r\n"}};
    // The transcript has to end with the refused command: neither the second recipient nor a quit
    // may follow it.
    for (const Case& c : cases) {
        FakeSmtpPeer peer(c.mode);
        EXPECT_EQ(Send(peer, "", true), 1u);
        const std::string& got = peer.received;
        // Stops a short transcript here, since the unsigned subtraction below would wrap.
        ASSERT_GE(got.size(), strlen(c.lastCommand));
        EXPECT_EQ(got.substr(got.size() - strlen(c.lastCommand)), c.lastCommand) << got;
    }
}

TEST_F(CrashMailTest, SilentServerFailsWhenTheTimeLimitPasses) {
    CrashMailService service = CrashMailGetService();
    service.timeLimitMs = 300;
    CrashMailSetService(service);
    FakeSmtpPeer peer(PeerMode::Silent);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(peer, "", true), 1u);
    // Five seconds is lax for a slow machine, yet half of the fixture's 10 s, so it still proves
    // that the 300 ms limit was used.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(CrashMailTest, RefusedConnectionAndUnknownHostFail) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, which lets the system pick a free one; getsockname then tells which.
    bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    socklen_t len = sizeof(at);
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &len);
    // Bound and never listening: refused, and no other program can take
    // the port meanwhile.
    std::string closedPort = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    for (std::string endpoint : {closedPort, std::string("no-such-host.invalid:25")}) {
        // Run on this thread, so there is no handle to wait for and the result can be read at
        // once.
        CrashMailStart("Zv", endpoint.c_str(), "Exception", "x.cpp", 1, "", sizeof(m_report), m_report, true, true);
        EXPECT_EQ(CrashMailLastResult(), 1u) << endpoint;
    }
    close(probe);
}

TEST_F(CrashMailTest, RequestBlockCutsTheReportAtTheEndOfTheBuffer) {
    // 8191 characters and the terminator fill the buffer, so the request block can only fit by
    // cutting the report.
    memset(m_report, 'r', sizeof(m_report) - 1);
    m_report[sizeof(m_report) - 1] = 0;
    FakeSmtpPeer peer(PeerMode::Normal);
    EXPECT_EQ(Send(peer, "", true), 0u);
    size_t reportChars = strlen(m_report);
    EXPECT_LE(reportChars + CrashMailRequestBytes(), sizeof(m_report));
    // With the check above, report and block together must take 8177 to 8192 of the 8192 bytes: no
    // overlap, and at most 15 bytes lost between them.
    EXPECT_GT(reportChars + CrashMailRequestBytes() + 8, sizeof(m_report) - 8);
    EXPECT_NE(peer.received.find(std::string(reportChars, 'r') + "\r\n*--> Email from"), std::string::npos);
}

}  // namespace
