// The client interface end to end against the login and game server peer
// (tools/testsrv), run as its own process on loopback: the login connection
// (hello, challenge, the data file's CRC, heartbeats on the fake clock, the
// login data file), requests and their results, the game connection (hello,
// play, pings, the goodbye and its close), and the log-in through the
// portal.
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/cli/gclogindata.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"
#include "net/cli/gctest_env.h"

#include "base/compress/compress.h"
#include "base/file/file.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/crc.h"
#include "base/rtl/handle.h"
#include "base/rtl/log_testing.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "net/gcconn/gcconn.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/portal/portal.h"
#include "sys/time/clock_testing.h"

#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- The peer process -----------------------------------------------------------

class TestServer {
public:
    explicit TestServer(const std::string& scenario) {
        static int s_count = 0;
        std::string dir = ZvTestTempDir() + "/srv" + std::to_string(++s_count);
        fs::create_directories(dir);
        m_ports = dir + "/ports";
        m_log = dir + "/log";
        m_stop = dir + "/stop";
        std::ofstream(dir + "/scenario") << scenario;
        std::string command = std::string(ZV_TESTSRV_PATH) + " --listen 127.0.0.1:0 --ports " + m_ports + " --log " +
                              m_log + " --stop " + m_stop + " --scenario " + dir + "/scenario";
        uint32_t pid;
        m_process = SysCreateProcess(ZV_TESTSRV_PATH, command.c_str(), &pid);
        EXPECT_NE(m_process, nullptr);
        for (int i = 0; i < 20000 && !fs::exists(m_ports); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::ifstream in(m_ports);
        std::string line;
        std::getline(in, line);
        m_port = uint32_t(atoi(line.c_str() + line.rfind(':') + 1));
        EXPECT_NE(m_port, 0u) << "the peer did not start: " << command;
    }
    ~TestServer() {
        std::ofstream(m_stop) << "stop";
        if (m_process) {
            SysWaitForProcess(m_process, SYS_INFINITE);
            SysCloseProcess(m_process);
        }
    }
    uint32_t Port() const { return m_port; }
    // Log lines holding every one of the fragments.
    std::vector<std::string> Lines(std::initializer_list<const char*> fragments) const {
        std::ifstream in(m_log);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const char* f : fragments)
                all &= line.find(f) != std::string::npos;
            if (all)
                out.push_back(line);
        }
        return out;
    }
    size_t Count(std::initializer_list<const char*> fragments) const { return Lines(fragments).size(); }

private:
    SysProcess* m_process = nullptr;
    std::string m_ports, m_log, m_stop;
    uint32_t m_port = 0;
};

// The fields of a logged message: what follows "fields":.
std::string Fields(const std::string& line) {
    const size_t at = line.find("\"fields\":");
    return at == std::string::npos ? "" : line.substr(at + 9, line.rfind('}') - at - 9);
}

std::string Hex(const uint8_t* p, size_t n) {
    std::string out = "hex:";
    char buf[3];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(buf, sizeof buf, "%02x", p[k]);
        out += buf;
    }
    return out;
}

// --- The client -------------------------------------------------------------------

struct ClientEvent {
    uint32_t code;
    Bytes data;
};

std::vector<ClientEvent> s_events;
std::function<void()> s_todo;
uint32_t s_port = 0;

void OnTick(const EventInfo*, const void*) {
    if (s_todo) {
        auto fn = std::move(s_todo);
        s_todo = nullptr;
        fn();
    }
    GcFlushMessages(GC_FLUSH_INTERVAL_MS);   // what the user interface does every frame
}

void OnMessage(const EventInfo*, const void* payload) {
    auto* head = static_cast<const EventMessageHead*>(payload);
    if (head->code < 10)
        return;
    auto* data = reinterpret_cast<const uint8_t*>(head + 1);
    s_events.push_back({head->code, Bytes(data, data + head->bytes)});
}

void Start(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, OnTick, 0);
    EventAddHandler(EVENT_MESSAGE, OnMessage, -100);
    EXPECT_TRUE(GcPortalInit(s_port, u"", true));
}

std::u16string Loopback(uint32_t port) {
    std::u16string text = u"127.0.0.1:";
    for (char c : std::to_string(port))
        text += char16_t(c);
    return text;
}

uint32_t Word(const Bytes& data, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= data.size())
        std::memcpy(&v, data.data() + offset, 4);
    return v;
}

std::u16string Text(const Bytes& data, size_t offset, size_t chars) {
    std::u16string out;
    for (size_t k = 0; k < chars && offset + 2 * k + 1 < data.size(); ++k) {
        char16_t c = char16_t(data[offset + 2 * k] | data[offset + 2 * k + 1] << 8);
        if (!c)
            break;
        out += c;
    }
    return out;
}

const char16_t* const kHero[] = {u"Hero Account"};
const PortalScriptAccount kAccounts[] = {
    {u"one@example.com", u"secret one", kHero, 1},
    {u"stranger@example.com", u"secret two", kHero, 1},
};

class GcClient : public ::testing::Test {
protected:
    void SetUp() override {
        GcTestIoInit();
        static int s_archives = 0;
        std::u16string path;
        for (char c : ZvTestTempDir() + "/client" + std::to_string(++s_archives) + ".dat")
            path += c == '/' ? u'\\' : char16_t(c);
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        ArchiveSetDefault(archive);
        s_events.clear();
        m_script = PortalScript{kAccounts, 2, {}, {}};
        PortalSetScript(&m_script);
        m_clock = std::make_unique<SysFakeClock>();
    }
    void TearDown() override {
        Stop();
        m_clock.reset();
        PortalSetScript(nullptr);
    }
    void StartClient(uint32_t port) {
        m_mode = std::make_unique<EventManualMode>();
        s_port = port;
        const std::u16string address = Loopback(port);
        ASSERT_TRUE(GcSetAuthServer(address.c_str()));
        EventContextCreate(Start, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_started = true;
    }
    void Stop() {
        if (m_started)
            Do([] { GcApiShutdown(); });
        m_started = false;
        m_mode.reset();
    }
    void Do(std::function<void()> fn) {
        s_todo = std::move(fn);
        Turn();
    }
    void Turn() {
        m_clock->AdvanceMs(1);
        EventTestRunTurn();
    }
    // Turns until done; the peer and the sockets run in real time.
    bool Pump(const std::function<bool()>& done, int ms = 20000) {
        for (int i = 0; i < ms; ++i) {
            Turn();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    const ClientEvent* Event(uint32_t code, size_t nth = 0) const {
        for (const ClientEvent& e : s_events)
            if (e.code == code && nth-- == 0)
                return &e;
        return nullptr;
    }
    bool Await(uint32_t code, size_t n = 1) {
        return Pump([&] { return Event(code, n - 1) != nullptr; });
    }

    PortalScript m_script{};
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    bool m_started = false;
};

Bytes KeptDataFile() {
    HFile file = ArchiveFileOpen(nullptr, GC_LOGIN_DATA_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return {};
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    Bytes out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
}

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
    ASSERT_EQ(record.size(), GC_LOGIN_RECORD_BYTES);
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
