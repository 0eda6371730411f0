// The client interface end to end against the login and game server peer
// (tools/testsrv), run as its own process on loopback: the login connection
// (hello, challenge, the data file's CRC, heartbeats on the fake clock, the
// login data file), requests and their results, the game connection (hello,
// play, pings, the goodbye and its close), and the log-in through the
// portal.
#include "net/cli/gcclient_fixture.h"

namespace {

// --- The login connection -----------------------------------------------------------

TEST_F(GcClient, TheLoginConnectionSaysHelloReportsItsCrcAndBeatsEveryTwoMinutes) {
    TestServer server("greet login 1 0x1234 77 3 0\n");
    StartClient(server.Port());
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"id\":35,"}) == 1; }));

    uint8_t machineId[GC_MACHINE_ID_BYTES];
    GcGetMachineId(machineId);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"id\":1,"}), 1u);
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"id\":2,"}).at(0)),
              "[36981,\"" + Hex(machineId, sizeof machineId) + "\"]");
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"id\":35,"}).at(0)), "[0]") << "no cached file";
    uint32_t connId = 0;
    EXPECT_EQ(GcLoginGetStatus(&connId), 0);
    EXPECT_NE(connId, 0u);
    EXPECT_EQ(GcCheckLogin(), 0);
    EXPECT_EQ(GcLoginGetChallenge(), 0x1234u);
    int32_t status = 0;
    EXPECT_EQ(GcGetServerStatus(&status), 0);
    EXPECT_EQ(status, 77);
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_SERVER_STATUS));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_SERVER_STATUS)->data, 0), 77u);

    // The first heartbeat at once, then one every 120 s of the clock.
    auto beats = [&] { return server.Count({"\"dir\":\"in\"", "\"id\":0,"}); };
    ASSERT_TRUE(Pump([&] { return beats() == 1; }));
    for (size_t n = 2; n <= 3; ++n) {
        m_clock->AdvanceMs(GC_HEARTBEAT_SECONDS * 1000);
        ASSERT_TRUE(Pump([&] { return beats() == n; })) << n;
    }
    for (const std::string& line : server.Lines({"\"dir\":\"in\"", "\"id\":0,"})) {
        const std::string fields = Fields(line);
        EXPECT_EQ(std::stoul(fields.substr(1)) & 1, 1u) << "the clock with its lowest bit set: " << fields;
    }
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"id\":1,"}), 1u) << "one hello per connection";
}

// A chat line handed to the login server: nothing goes out while no login
// connection is up, and the line is never written to the log (it may be
// anything the player typed).
TEST_F(GcClient, AClientTextGoesOutOnlyOnAnOpenLoginConnectionAndIsNeverLogged) {
    LogCapture log;
    TestServer server("greet login 1 0x1234 77 3 0\n");
    StartClient(server.Port());
    Do([] { GcSendClientText(u"typed before the connection"); });
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"id\":35,"}) == 1; }));
    Do([] { GcSendClientText(u"line fourteen"); });
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"id\":17,"}) == 1; }));
    const std::string sent = server.Lines({"\"dir\":\"in\"", "\"id\":17,"}).at(0);
    EXPECT_NE(sent.find("line fourteen"), std::string::npos) << sent;
    EXPECT_EQ(server.Count({"typed before the connection"}), 0u);
    for (const std::u16string& line : log.Texts()) {
        EXPECT_EQ(line.find(u"line fourteen"), std::u16string::npos);
        EXPECT_EQ(line.find(u"typed before"), std::u16string::npos);
    }
}

TEST_F(GcClient, TheLoginDataFileIsKeptWhenItsCrcHoldsAndReportedAtTheNextStart) {
    Bytes file;
    for (uint32_t k = 0; file.size() < 3000; ++k)
        for (char c : "filter word " + std::to_string(k % 37) + "\n")
            file.push_back(uint8_t(c));
    struct Case {
        const char* name;
        uint32_t crcDelta;
        bool kept;
    } cases[] = {{"a wrong CRC", 1, false}, {"a good file", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire(8 + file.size() + 64);
        unsigned packed = 0;
        CmpCompress(wire.data() + 8, &packed, file.data(), unsigned(file.size()), nullptr, 0, 0);
        wire.resize(8 + packed);
        const uint32_t size = uint32_t(file.size()), crc = CrcCompute(0, file.data(), file.size()) + c.crcDelta;
        std::memcpy(wire.data(), &size, 4);
        std::memcpy(wire.data() + 4, &crc, 4);
        // In two pieces, then the piece with count 0.
        const size_t half = wire.size() / 2;
        TestServer server("greet login 1 1 0 0 0\ngreet login 23 " + Hex(wire.data(), half) + "\ngreet login 23 " +
                          Hex(wire.data() + half, wire.size() - half) + "\ngreet login 23\n");
        s_events.clear();
        StartClient(server.Port());
        EXPECT_EQ(GcGetDataFileStatus(), -1);
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_DATA_FILE));
        EXPECT_EQ(GcGetDataFileStatus(), 0) << "received, whether kept or not";
        EXPECT_EQ(KeptDataFile(), c.kept ? file : Bytes{});
        Stop();
    }
    // The next start reports the kept file's CRC.
    TestServer server("greet login 1 1 0 0 0\n");
    StartClient(server.Port());
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"id\":35,"}) == 1; }));
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"id\":35,"}).at(0)),
              "[" + std::to_string(CrcCompute(0, file.data(), file.size())) + "]");
}

TEST_F(GcClient, TheMachineIdStaysOnOneComputerAndOnAnyOnceMadeThreeTimes) {
    auto make = [](const char16_t* name) {
        Bytes id(GC_MACHINE_ID_BYTES);
        GcMachineIdMake(name, id.data());
        return id;
    };
    const Bytes first = make(u"desk");
    EXPECT_NE(first, Bytes(GC_MACHINE_ID_BYTES, 0));
    EXPECT_EQ(make(u"DESK"), first) << "the name's hash ignores case";
    const Bytes second = make(u"laptop");
    EXPECT_NE(second, first) << "another computer, made once only";
    EXPECT_EQ(make(u"laptop"), second);
    const Bytes third = make(u"tower");
    EXPECT_NE(third, second);
    EXPECT_EQ(make(u"another"), third) << "made three times: kept everywhere";
    EXPECT_EQ(make(u"desk"), third);
}

// --- Requests -----------------------------------------------------------------------

TEST_F(GcClient, RequestsEndWithTheServersResultOrTheLostConnection) {
    TestServer server(
        "greet login 1 1 0 0 0\n"
        "on login 23 reply 3 $trans 0 delay 300\n"          // late, but no request times out
        "on login 24 reply 27 $trans 5 6 31\n"
        "on login 21 reply 14 $trans 9 hex:0100020003000400\n"
        "on login 50 close\n");
    StartClient(server.Port());
    Do([] {
        GcResendValidationEmail();
        GcRequestPasswordReset(u"who@example.com");
        GcGetAccountContent();
        GcSendAccessCode(u"12345");
    });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_ACCESS_CODE));
    ASSERT_TRUE(Event(GC_CLIENT_EVENT_RESEND_VALIDATION));
    EXPECT_EQ(Event(GC_CLIENT_EVENT_RESEND_VALIDATION)->data, Bytes(4, 0));
    const Bytes& reset = Event(GC_CLIENT_EVENT_PASSWORD_RESET)->data;
    EXPECT_EQ(reset.size(), 132u);
    EXPECT_EQ(Word(reset, 0), 31u);
    EXPECT_EQ(Text(reset, 4, 64), u"who@example.com");
    const Bytes& content = Event(GC_CLIENT_EVENT_ACCOUNT_CONTENT)->data;
    ASSERT_EQ(content.size(), sizeof(GcAccountContentRecord));
    GcAccountContentRecord record;
    std::memcpy(&record, content.data(), sizeof record);
    EXPECT_EQ(record.result, 0u);
    EXPECT_EQ(record.value, 9u);
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(record.entries[1][0], 3u);
    EXPECT_EQ(record.entries[1][1], 4u);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_ACCESS_CODE)->data, 0), GC_RESULT_CONNECTION_LOST);
    // Each request went out once, in order, with its own transaction id.
    std::vector<std::string> order;
    for (const std::string& line : server.Lines({"\"dir\":\"in\""}))
        for (const char* id : {"\"id\":23,", "\"id\":24,", "\"id\":21,", "\"id\":50,"})
            if (line.find(id) != std::string::npos)
                order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"\"id\":23,", "\"id\":24,", "\"id\":21,", "\"id\":50,"}));
}

TEST_F(GcClient, ARequestToALoginServerThatCannotBeReachedEndsWith58) {
    uint32_t deadPort;
    {
        TestServer server("");
        deadPort = server.Port();
    }
    StartClient(deadPort);
    Do([] { GcResendValidationEmail(); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_RESEND_VALIDATION));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_RESEND_VALIDATION)->data, 0), uint32_t(GC_STATUS_CONNECT_FAILED));
}

// --- The game connection ------------------------------------------------------------

SockAddr GameAddress() {
    SockAddr address{};
    AddrFromString(&address, u"127.0.0.1", 9);   // the client puts its server port in
    return address;
}

TEST_F(GcClient, PlayOpensTheGameConnectionWithItsHelloAndTheGoodbyeClosesItFourSecondsLater) {
    TestServer server("greet login 1 1 0 0 0\ngreet game 13 40\ngreet game 13 6000\ngreet game 13 60\n");
    StartClient(server.Port());
    const SockAddr address = GameAddress();
    Do([&] {
        const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        GcSetAccountKey(key);
        GcPlay(11, 22, reinterpret_cast<const uint8_t*>(&address), 33, 44, 55);
        EXPECT_TRUE(GcIsGameConnectPending());
    });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_PLAY));
    const Bytes& play = Event(GC_CLIENT_EVENT_PLAY)->data;
    ASSERT_EQ(play.size(), sizeof(GcPlayRecord));
    EXPECT_EQ(Word(play, 0), 0u);
    EXPECT_EQ(Word(play, 4), 11u);
    EXPECT_EQ(Word(play, 44), 55u);
    EXPECT_FALSE(GcIsGameConnectPending());
    EXPECT_NE(GcGetGameConnection(), nullptr);
    // The hello: header word, build, program id, w1-w3, the two keys, w4, w5.
    const auto header = server.Lines({"\"kind\":\"header\"", "\"channel\":\"game\""});
    ASSERT_EQ(header.size(), 1u);
    EXPECT_NE(header[0].find("[787712,36981,1,11,22,33,67305985,134678021,202050057,269422093,0,0,0,0,44,55]"),
              std::string::npos)
        << header[0];

    // Pings: above 5000 ms only the event.
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_PING, 3));
    uint32_t last, average;
    GcGetPing(&last, &average);
    EXPECT_EQ(last, 60u);
    EXPECT_EQ(average, 50u);

    // The goodbye leaves at once; the close waits 4 s of the clock.
    Do([] { GcGameDisconnect(); });
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":9,"}) == 1; }));
    EXPECT_EQ(GcGetGameError(), GC_GAME_ERROR_DISCONNECT);
    EXPECT_EQ(server.Count({"\"dir\":\"close\""}), 0u);
    m_clock->AdvanceMs(4000);
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"close\""}) == 1; }));
    ASSERT_TRUE(Pump([] { return GcGetGameConnection() == nullptr; }));
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_GAME_CLOSED));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_GAME_CLOSED)->data, 0), GC_GAME_ERROR_DISCONNECT);
}

// A play while another game connection is still open (character creation's
// connection, then the created character's play): the old one says goodbye
// and the new one connects only once the old one is gone, whether the server
// closes at the goodbye or the client's own close comes 4 s later. Connected
// earlier, the old close would have ended the new play with error 7.
TEST_F(GcClient, APlayAfterAnotherWaitsForTheOldConnectionToGoAndThenConnects) {
    struct Case {
        const char* scenario;
        bool serverCloses;
    } const cases[] = {
        {"greet login 1 1 0 0 0\non game 9 close\n", true},
        {"greet login 1 1 0 0 0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        s_events.clear();
        TestServer server(c.scenario);
        StartClient(server.Port());
        const SockAddr address = GameAddress();
        Do([&] { GcPlay(1, 2, reinterpret_cast<const uint8_t*>(&address), 3, 4, 5); });
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_PLAY));
        EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_PLAY)->data, 0), 0u);

        Do([&] { GcPlay(6, 7, reinterpret_cast<const uint8_t*>(&address), 8, 9, 10); });
        ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":9,"}) == 1; }));
        if (!c.serverCloses) {
            for (int k = 0; k < 50; ++k)
                Turn();
            EXPECT_EQ(server.Count({"\"kind\":\"header\"", "\"channel\":\"game\""}), 1u)
                << "no second connection while the first is open";
            EXPECT_EQ(Event(GC_CLIENT_EVENT_PLAY, 1), nullptr);
            m_clock->AdvanceMs(4000);
        }
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_PLAY, 2));
        const Bytes& second = Event(GC_CLIENT_EVENT_PLAY, 1)->data;
        EXPECT_EQ(Word(second, 0), 0u);
        EXPECT_EQ(Word(second, 4), 6u);
        EXPECT_NE(GcGetGameConnection(), nullptr);
        EXPECT_EQ(GcGetGameError(), GC_GAME_ERROR_NONE);
        EXPECT_EQ(server.Count({"\"kind\":\"header\"", "\"channel\":\"game\""}), 2u);
        Stop();
    }
}

TEST_F(GcClient, TheServersReasonForClosingIsTheErrorAndReachesTheUserInterface) {
    // Code 42, then a performance query whose answer makes the server close.
    TestServer server("greet game 11 42\ngreet game 12\non game 11 close\n");
    StartClient(server.Port());
    const SockAddr address = GameAddress();
    Do([&] { GcPlay(1, 2, reinterpret_cast<const uint8_t*>(&address), 3, 4, 5); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_GAME_CLOSED));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_GAME_CLOSED)->data, 0), 42u);
    EXPECT_EQ(GcGetGameError(), 42u);
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":11,"}).at(0)), "[40]")
        << "no frame counter: 40";
}

TEST_F(GcClient, APlayToAServerThatCannotBeReachedEndsWith5) {
    uint32_t deadPort;
    {
        TestServer server("");
        deadPort = server.Port();
    }
    StartClient(deadPort);
    const SockAddr address = GameAddress();
    Do([&] { GcPlay(1, 2, reinterpret_cast<const uint8_t*>(&address), 3, 4, 5); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_PLAY));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_PLAY)->data, 0), GC_RESULT_GAME_CONNECT_FAILED);
}

// A game module (the agent model) has its rows on the game channel and
// reports on the game connection: a stall of the server's ticks goes out as message 12, the
// server answers it with a tick (31) that the agent handler takes, and the
// next frame reports the ticks' return (13). After the connection is gone
// the model sends nothing.
TEST_F(GcClient, TheAgentModelReportsStalledTicksOnTheGameConnection) {
    TestServer server("on game AGENT_SEND_TICKS_STALLED reply AGENT_RECV_TICK 16\n");
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});
    GcGameAddModule({AgentMsgRegister, AgentSetMsgConn});   // kept once
    StartClient(server.Port());
    const SockAddr address = GameAddress();
    Do([&] { GcPlay(1, 2, reinterpret_cast<const uint8_t*>(&address), 3, 4, 5); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_PLAY));
    ASSERT_NE(GcGetGameConnection(), nullptr);
    const auto in = [&](uint32_t id) {
        const std::string idText = "\"id\":" + std::to_string(id) + ",";
        return server.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", idText.c_str()});
    };
    Do([] { AgentAdvance(1300); });
    ASSERT_TRUE(Pump([&] { return in(AGENT_SEND_TICKS_STALLED) == 1; }));
    // The agent model lives in the game context: read there.
    uint32_t serverClock = 0;
    ASSERT_TRUE(Pump([&] {
        Do([&] { serverClock = AgentGetTimeMs(); });
        return serverClock == 16;
    }));
    Do([] { AgentAdvance(16); });
    ASSERT_TRUE(Pump([&] { return in(AGENT_SEND_TICKS_RESUMED) == 1; }));

    Do([] { GcGameDisconnect(); });
    m_clock->AdvanceMs(4000);
    ASSERT_TRUE(Pump([] { return GcGetGameConnection() == nullptr; }));
    Do([] { AgentAdvance(1300); });
    Do([] { AgentAdvance(16); });
    EXPECT_EQ(in(AGENT_SEND_TICKS_STALLED), 1u);
    Stop();
    GcGameClearModules();
}

// --- The log-in -------------------------------------------------------------------------

const char* const kLoginScenario =
    "account one@example.com x\n"
    "greet login 1 1 0 0 0\n"
    "on login 56 reply 17 $trans 4 5 hex:0102030405060708 hex:1112131415161718 hex:aa hex:bb 10\n"
    "on login 56 reply 7 $trans hex:cc 0 \"Hero\"\n"
    "on login 56 reply 7 $trans hex:dd 0 \"Sidekick\"\n"
    "on login 56 reply 27 $trans 1 2 $auth\n";

TEST_F(GcClient, ALogInThroughThePortalWithoutACharacterPlaysTheFirstOne) {
    TestServer server(kLoginScenario);
    StartClient(server.Port());
    Do([] { GcLogin(u"one@example.com", u"secret one", nullptr, nullptr); });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
    const Bytes& record = Event(GC_CLIENT_EVENT_LOG_IN)->data;
    ASSERT_EQ(record.size(), GC_LOGIN_REPLY_BYTES);
    EXPECT_EQ(Word(record, 0), 0u);
    EXPECT_EQ(Text(record, GC_LOGIN_REC_ACCOUNT, 64), u"one@example.com");
    EXPECT_EQ(Text(record, GC_LOGIN_REC_CHARACTER, 20), u"Hero");
    EXPECT_EQ(Word(record, GC_LOGIN_REC_REGION), 4u);
    EXPECT_EQ(Word(record, GC_LOGIN_REC_ACCOUNT_TYPE), 10u);
    EXPECT_EQ(Word(record, GC_LOGIN_REC_END_WORDS), 1u);
    EXPECT_EQ(record[GC_LOGIN_REC_ACCOUNT_KEY], 0xAA);
    EXPECT_EQ(record[GC_LOGIN_REC_CHARACTER_KEY], 0xBB);
    EXPECT_TRUE(GcIsLoggedIn());
    EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"Hero");
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOGIN_STATE));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOGIN_STATE)->data, 0), 1u);
    // No character named: status 1; the system information once.
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"id\":14,"}) == 1; }));
    EXPECT_EQ(Fields(server.Lines({"\"dir\":\"in\"", "\"id\":14,"}).at(0)), "[1]");
    const auto info = server.Lines({"\"dir\":\"in\"", "\"id\":15,"});
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(Fields(info[0]).find("[\"hex:03005c00"), 0u) << "version 3, 92 bytes: " << Fields(info[0]);
    EXPECT_EQ(server.Lines({"\"dir\":\"check\""}).at(0).find("\"auth\":0") != std::string::npos, true);
}

TEST_F(GcClient, LogInFailuresEndWithTheirResults) {
    struct Case {
        const char* name;
        const char16_t* account;
        const char16_t* password;
        uint16_t tokenError;
        uint32_t result;
    } cases[] = {
        {"a wrong password", u"one@example.com", u"wrong", 0, GC_RESULT_PORTAL_BAD_CREDENTIALS},
        {"an account the login server does not know", u"stranger@example.com", u"secret two", 0, 6},
        {"the portal's token fails", u"one@example.com", u"secret one", 77, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script.errors[PORTAL_STEP_TOKEN] = c.tokenError;
        PortalSetScript(&m_script);
        TestServer server(kLoginScenario);
        s_events.clear();
        StartClient(server.Port());
        Do([&] { GcLogin(c.account, c.password, u"Hero", nullptr); });
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
        EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN)->data, 0), c.result);
        EXPECT_FALSE(GcIsLoggedIn());
        Stop();
    }
}

TEST_F(GcClient, ALogInCancelsTheRequestsBeforeIt) {
    TestServer server(kLoginScenario);
    StartClient(server.Port());
    // The request waits for the login server's hello when the log-in comes.
    Do([] {
        GcResendValidationEmail();
        GcLogin(u"one@example.com", u"secret one", u"Hero", nullptr);
    });
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_RESEND_VALIDATION)->data, 0), GC_RESULT_CANCELLED);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN)->data, 0), 0u);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"id\":14,"}), 0u) << "a character was named";
}

TEST_F(GcClient, AShutdownWithoutAStartOrTwiceIsSafe) {
    GcApiShutdown();
    GcApiShutdown();
}

}  // namespace

void GcTestIoInit() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}
