// The login road's steps end to end: the real client core on the game
// context against the login server peer (tools/testsrv) on loopback, with
// the scenarios under tools/testsrv/scenarios and the portal stand-in's
// accounts, driven through the calls the steps' dialogs make (their
// default service tables).
#include "engine/gr/textures/grfilelayer_testing.h"
#include "net/cli/gcclient_fixture.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin.h"

#include <sstream>

// The file layer's one start in this program, shared with the frame
// harness's.
void GcTestIoInit() { GrTestingStartFileLayer(); }

namespace {

// The account line goes in front of the scenario so that the peer knows the account the tests log
// in with. A scenario file that cannot be opened leaves just that line, and the test then fails at
// its first expected answer.
std::string E2eScenario(const char* name) {
    std::ifstream file(std::string(ZV_SCENARIOS) + "/" + name);
    std::stringstream text;
    text << "account one@example.com x\n" << file.rdbuf();
    return text.str();
}

// The three cells are 32-bit words standing one after another in the reply, hence the step of 4.
std::vector<uint32_t> E2eCells(const Bytes& record) {
    std::vector<uint32_t> cells;
    for (uint32_t k = 0; k < 3; ++k)
        cells.push_back(Word(record, ACT_REPLY_MATRIX_CELLS + 4 * k));
    return cells;
}

// Runs the real client calls: null puts the default service tables back, so a scripted table set
// by another test in the program cannot answer here.
class ActPostLoginRoad : public GcClient {
protected:
    void SetUp() override {
        GcClient::SetUp();
        ActLoginSetServices(nullptr);
        ActPostLoginSetServices(nullptr);
    }
    void LogIn(const char16_t* account, const char16_t* password) {
        Do([account, password] { GcLogin(account, password, nullptr, nullptr); });
    }
    // Counts the messages with this id that reached the server. The comma closes the number, so
    // that id 5 does not also count 50 and 56.
    size_t In(TestServer& server, uint32_t id) {
        const std::string tag = "\"id\":" + std::to_string(id) + ",";
        return server.Count({"\"dir\":\"in\"", tag.c_str()});
    }
};

// Walks one session through the steps in order. Each answer is sent and its effect awaited before
// the next, since the checks read either the server's log or the latest event.
TEST_F(ActPostLoginRoad, TheStepsScenarioAsksForEachStepAndTakesTheAnswers) {
    TestServer server(E2eScenario("login-steps.scn"));
    StartClient(server.Port());
    LogIn(u"one@example.com", u"secret one");
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
    const Bytes reply = Event(GC_CLIENT_EVENT_LOG_IN)->data;
    ASSERT_EQ(reply.size(), size_t(ACT_REPLY_BYTES));
    EXPECT_EQ(Word(reply, ACT_REPLY_RESULT), 0u);
    // The e-mail state (UI event 15 and the reply), the matrix challenge
    // and the agreement version the account accepted.
    ASSERT_NE(Event(GC_CLIENT_EVENT_EMAIL_STATUS), nullptr);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_EMAIL_STATUS)->data, 0), ACT_MAIL_VALIDATION_REJECTED);
    EXPECT_EQ(Word(reply, ACT_REPLY_MATRIX_CHALLENGE), 1u);
    EXPECT_EQ(E2eCells(reply), (std::vector<uint32_t>{0, 40, 80}));
    EXPECT_EQ(reply[ACT_REPLY_EULA_VERSION], 3u);
    EXPECT_EQ(GcGetHomeRegion(), 0u);

    // The agreement accepted: login message 38 with the version.
    Do([] { ActLoginGetServices().sendEulaAccepted(17); });
    // Accepting the agreement brings no event back to the client, so the test pumps until the
    // server has logged the message.
    ASSERT_TRUE(Pump([&] { return In(server, 38) == 1; }));
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"id\":38,"}).at(0)), "[17]");

    // The card's answer: at most nine digits go out, the result comes back.
    Do([] { ActLoginGetServices().sendMatrixCardAnswer(u"407123456789"); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_ACCESS_CODE));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_ACCESS_CODE)->data, 0), 0u);
    const std::string answer = server.Lines({"\"dir\":\"in\"", "\"id\":50,"}).at(0);
    // Twelve digits were handed over. The quotes are part of the search, so it matches only if
    // exactly the first nine went out.
    EXPECT_NE(answer.find("\"407123456\""), std::string::npos) << answer;

    // The validation mail sent again, then the address changed.
    Do([] { ActPostLoginGetServices().resendValidationMail(); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_RESEND_VALIDATION));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_RESEND_VALIDATION)->data, 0), 0u);
    EXPECT_EQ(In(server, 23), 1u);
    Do([] { ActPostLoginGetServices().changeEmail(u"new@example.com", u"secret one"); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_CHANGE_EMAIL));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_CHANGE_EMAIL)->data, 0), 0u);
    // Message 5 carries the change of address; the new address must be in it, the password must
    // not be readable in it.
    const std::string change = server.Lines({"\"dir\":\"in\"", "\"id\":5,"}).at(0);
    EXPECT_NE(change.find("new@example.com"), std::string::npos) << change;
    EXPECT_EQ(change.find("secret one"), std::string::npos) << "the password goes only as a digest";
}

TEST_F(ActPostLoginRoad, AWrongCardAnswerComesBackWithItsResult) {
    TestServer server(E2eScenario("login-matrix-wrong.scn"));
    StartClient(server.Port());
    LogIn(u"one@example.com", u"secret one");
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
    EXPECT_EQ(E2eCells(Event(GC_CLIENT_EVENT_LOG_IN)->data), (std::vector<uint32_t>{1, 2, 3}));
    Do([] { ActLoginGetServices().sendMatrixCardAnswer(u"11"); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_ACCESS_CODE));
    // A result other than 0 reaches the event as the server gave it; the matrix card dialog turns
    // it into an error box.
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_ACCESS_CODE)->data, 0), 7u);
}

// Deliberately not in alphabetical order: the service hands the names on in the portal's order,
// and sorting is left to the dialog.
const char16_t* const kE2eGames[] = {u"Second", u"First", u"Third"};
const PortalScriptAccount kE2eAccounts[] = {{u"one@example.com", u"secret one", kE2eGames, 3}};

TEST_F(ActPostLoginRoad, SeveralGameAccountsAreListedAndTheChosenOneLogsIn) {
    m_script = PortalScript{kE2eAccounts, 1, {}, {}};
    PortalSetScript(&m_script);
    TestServer server(E2eScenario("login-steps.scn"));
    StartClient(server.Port());
    LogIn(u"one@example.com", u"secret one");
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
    // With three game accounts the first log-in event is not a success but a request to choose,
    // and the game server has not been contacted yet.
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN)->data, 0), ACT_LOGIN_RESULT_CHOOSE_ACCOUNT);
    std::vector<std::u16string> names;
    ActPostLoginGetServices().getGameAccounts(&names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Second", u"First", u"Third"}));
    EXPECT_EQ(In(server, 56), 0u) << "no log-in before the choice";
    Do([] { ActLoginGetServices().chooseGameAccount(u"First"); });
    // The choice leads to a second log-in event, so the wait is for two and the result is read at
    // index 1.
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN, 2));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN, 1)->data, 0), 0u);
    EXPECT_EQ(In(server, 56), 1u);
}

TEST_F(ActPostLoginRoad, AnAccessCodeIsAskedAndOnlyTheRightOneLogsIn) {
    struct Case {
        const char* name;
        const char16_t* code;
        bool loggedIn;
    };
    const Case cases[] = {{"right", u"12345678", true}, {"wrong", u"00000000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalSetScript(&m_script);
        PortalSetAccessCode(u"one@example.com", 4, u"12345678");
        TestServer server(E2eScenario("login-steps.scn"));
        // Events of the round before would satisfy the waits below at once, so they are dropped
        // before the client starts again.
        s_events.clear();
        StartClient(server.Port());
        LogIn(u"one@example.com", u"secret one");
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_PORTAL_VALUE));
        EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_PORTAL_VALUE)->data, 0), 4u) << "the kind the dialog shows";
        // The log-in is held open until the code is given; a log-in event here would mean the
        // portal's demand was skipped.
        EXPECT_EQ(Event(GC_CLIENT_EVENT_LOG_IN), nullptr);
        const char16_t* code = c.code;
        Do([code] { ActPostLoginGetServices().portalSecondaryAuth(code, 1); });
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
        EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN)->data, 0) == 0, c.loggedIn);
        // A wrong code ends at the portal: the client still gets a log-in event, with an error,
        // but message 56 does not reach the game server.
        EXPECT_EQ(In(server, 56), c.loggedIn ? 1u : 0u);
        // The client stops while this round's server still exists; the server goes at the end of
        // the loop body.
        Stop();
    }
}

}  // namespace
