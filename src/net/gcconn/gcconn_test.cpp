// Server connections against the login and game server peer (tools/testsrv),
// run as its own process on loopback: the key exchange, messages both ways,
// the refused key exchange, every fault the peer can play, retries of a
// failed connect, and a lookup that cannot end holding up no shutdown.
#include "net/gcconn/gcconn.h"

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log_testing.h"
#include "base/services/dnsname.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msglogin.h"
#include "net/msgconn/msgconn.h"
#include "sys/kernel/sync.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_peer.h"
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

// Runs the connection module against a live peer process and compares what both sides saw. The
// event loop is turned by hand: a test leaves a function in the shared World, and the next tick
// runs it on the game context, where the module expects its calls. Handler puts a message
// connection on each socket, OnKeyed notes how the key exchange ended, and Collect stores the
// records that arrive. Tests then turn the loop until the World or the peer's own log shows the
// outcome. The World has to be reset, and its record sizes filled in again, before a client
// starts.
constexpr uint32_t LOGIN = MSG_LOGIN_CHANNEL;
constexpr uint32_t GAME = 0;

// --- The peer process -----------------------------------------------------------

class TestServer : public ZvPeer {
public:
    explicit TestServer(const std::vector<std::string>& faults = {}, const std::string& scenario = "")
        : ZvPeer(ZV_TESTSRV_PATH, Arguments(faults, scenario)) {}

private:
    // Builds the peer's command line. Port 0 lets the system choose a free port, which Port()
    // reports later. TestServer({"refuse:77"}) adds "--fault refuse:77" after the fixed arguments,
    // and an empty scenario adds nothing.
    static std::vector<std::string> Arguments(const std::vector<std::string>& faults, const std::string& scenario) {
        std::vector<std::string> args = {"--game-tables", "login", "--listen", "127.0.0.1:0"};
        if (!scenario.empty()) {
            const std::string path = ZvTestTempDir() + "/scenario";
            // The temporary stream closes at the end of this statement, so the scenario is
            // completely written before the base class constructor receives its path.
            std::ofstream(path) << scenario;
            args.insert(args.end(), {"--scenario", path});
        }
        for (const std::string& f : faults)
            args.insert(args.end(), {"--fault", f});
        return args;
    }
};

// --- The client side: a message connection on every socket --------------------

struct World {
    std::vector<Bytes> received;                  // records, both channels
    // Collect gets no length with a record and looks it up here; an id missing from the map
    // throws.
    std::map<uint32_t, uint32_t> recordBytes;     // by id
    // 0 means keyed; any other value is the code of a refusal, such as 77.
    std::vector<uint32_t> connectCodes;           // the key exchange's callback
    std::vector<std::pair<uint32_t, uint32_t>> events;   // (protocol, code)
    uint32_t open = 0;                            // message connections alive
    std::function<void()> todo;                   // run inside the next turn
    std::function<void(MsgConn*)> onKeyed;        // what the client sends once keyed
};

World& W() {
    static World s_world;
    return s_world;
}

// Receives the decoded messages of both channels. The id is the first four bytes of a record and
// selects its length.
int Collect(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    auto* at = static_cast<const uint8_t*>(record);
    W().received.emplace_back(at, at + W().recordBytes.at(id));
    // Clears the caller's record in place, so the copy above has to come first.
    std::memset(const_cast<void*>(record), 0, W().recordBytes.at(id));
    return 1;
}

// Notes every result, but sends only on a keyed connection; after a refusal there is nothing to
// set up.
int OnKeyed(void* context, uint32_t code) {
    W().connectCodes.push_back(code);
    if (code == 0) {
        auto* conn = static_cast<MsgConn*>(context);
        MsgConnSetNagle(conn, 0);
        if (W().onKeyed)
            W().onKeyed(conn);
    }
    return 1;
}

// A handler is a plain function pointer and is not told its protocol, so each protocol gets its
// own instantiation with the number built in.
template <uint32_t PROTOCOL>
int Handler(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data, uintptr_t* user) {
    W().events.push_back({PROTOCOL, code});
    switch (code) {
        case GC_CONN_CONNECTED: {
            auto* record = static_cast<const GcConnectRecord*>(data);
            EXPECT_EQ(record->protocol, PROTOCOL);
            uint32_t blockBytes;
            const void* block = MsgGetKeyExchangeParams(&blockBytes);
            // The connection goes into the owner's word, which the module hands back with later
            // events of this socket. A null result returns 0 below, and the module then closes the
            // socket.
            MsgConn* conn = MsgConnCreate(socket, PROTOCOL == GC_PROTOCOL_LOGIN ? LOGIN : GAME, OnKeyed, blockBytes,
                                          block, sizeof record->seed, record->seed);
            *user = reinterpret_cast<uintptr_t>(conn);
            ++W().open;
            return conn != nullptr;
        }
        case GC_CONN_DATA: {
            auto* conn = reinterpret_cast<MsgConn*>(*user);
            // A missing connection or refused data returns 0, which makes the module close the
            // socket.
            return conn && MsgConnReceive(conn, data, bytes, conn);
        }
        case GC_CONN_RELEASED:
            // The release also comes for a socket whose connection could not be created, hence the
            // null test. The connection is destroyed here and not at the close, because the socket
            // is valid until this call returns.
            if (auto* conn = reinterpret_cast<MsgConn*>(*user)) {
                MsgConnDestroy(conn, 0, 0);
                --W().open;
            }
            *user = 0;
            return 1;
        default:
            return 1;
    }
}

// Events pile up until the World is reset, so this stays true once the event has come.
bool Saw(uint32_t protocol, uint32_t code) {
    for (auto [p, c] : W().events)
        if (p == protocol && c == code)
            return true;
    return false;
}

std::u16string Loopback(uint32_t port) {
    std::u16string text = u"127.0.0.1:";
    for (char c : std::to_string(port))
        text += char16_t(c);
    return text;
}

// Start has no parameter for the port, so StartClient leaves it here before it creates the
// context.
uint32_t s_port = 0;

// Runs the pending function once. The slot is emptied before the call, because a moved-from
// function has no defined content and because fn may leave a new function for a later turn.
void OnTick(const EventInfo*, const void*) {
    if (W().todo) {
        auto fn = std::move(W().todo);
        W().todo = nullptr;
        fn();
    }
}

// Runs as the context starts. Both handlers are in place before GcConnInit, so no connection can
// open without an owner.
void Start(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, OnTick, 0);
    GcConnSetHandler(GC_PROTOCOL_LOGIN, Handler<GC_PROTOCOL_LOGIN>);
    GcConnSetHandler(GC_PROTOCOL_GAME, Handler<GC_PROTOCOL_GAME>);
    GcConnInit(s_port);
}

// The platform start and the table registration happen once per process, while the size map is
// filled on each call because resetting the World empties it. Both channels use the same tables,
// so one map serves both.
void RegisterChannels() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        IoApiInit();
        MsgTable client = MsgLoginClientTable(), server = MsgLoginServerTable();
        MsgTestingRegister(LOGIN, 0, client, server, Collect);
        MsgTestingRegister(GAME, 0, client, server, Collect);
    });
    for (uint32_t i = 0; i < MsgLoginServerTable().count; ++i) {
        const MsgSendRow& row = MsgLoginServerTable().rows[i];
        W().recordBytes[row.def[0]] = MsgTestingSendRecordBytes(row);
    }
}

class ServerConn : public ::testing::Test {
protected:
    // The reset comes before RegisterChannels, which fills the new World's sizes; manual mode has
    // to be on before a test creates its context.
    void SetUp() override {
        W() = World{};
        RegisterChannels();
        m_mode = std::make_unique<EventManualMode>();
    }
    // The shutdown needs a turn, so it runs while manual mode still exists. Tests that shut down
    // themselves clear m_started first.
    void TearDown() override {
        if (m_started)
            Do([] { GcConnShutdown(); });
        m_mode.reset();
    }
    // Runs one turn at once, so that Start has set the handlers and initialised the module before
    // the test goes on.
    void StartClient(uint32_t port) {
        s_port = port;
        m_started = true;
        EventContextCreate(Start, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
    }
    // Runs fn on the game context within one turn. Callers capture locals by reference, so it has
    // to be finished when this returns.
    void Do(std::function<void()> fn) {
        W().todo = std::move(fn);
        EventTestRunTurn();
    }
    // Runs turns until done (real time: sockets and threads run for real).
    bool Pump(const std::function<bool()>& done, int ms = 20000) {
        for (int i = 0; i < ms; ++i) {
            EventTestRunTurn();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more look, for something the peer or another thread finished during the last sleep.
        return done();
    }
    // The numeric address is fixed before the login is selected, so no host-name lookup takes
    // part.
    void ConnectLogin(const TestServer& server) {
        StartClient(server.Port());
        const std::u16string address = Loopback(server.Port());
        ASSERT_TRUE(GcSetAuthServer(address.c_str()));
        Do([] { GcConnSelectLogin(GC_LOOKUP_LOGIN, nullptr); });
    }

    std::unique_ptr<EventManualMode> m_mode;
    bool m_started = false;
};

// Builds an expected record: the id, then the words, then zeros up to bytes. Record(1, {11, 22,
// 33, 44}, 20) fills all 20 bytes, 4 for the id and 16 for the words. The caller must make bytes
// large enough for them.
Bytes Record(uint32_t id, std::initializer_list<uint32_t> words, size_t bytes) {
    Bytes r(bytes, 0);
    std::memcpy(r.data(), &id, 4);
    size_t at = 4;
    for (uint32_t w : words) {
        std::memcpy(r.data() + at, &w, 4);
        at += 4;
    }
    return r;
}

TEST_F(ServerConn, TheLoginConnectionKeysAndCarriesMessagesBothWaysInPieces) {
    // The greeting, then an answer to every heartbeat (client message 0).
    TestServer server({}, "greet login 1 11 22 33 44\non login 0 reply 0 99\non login 17 reply 12 5 \"ok\" \"done\"\n");
    W().onKeyed = [](MsgConn* conn) {
        // Enough text to span several 1460-byte writes, then heartbeats.
        for (int k = 0; k < 20; ++k) {
            Bytes text(4 + 512, 0);
            uint32_t id = 17;
            std::memcpy(text.data(), &id, 4);
            // Writes only the low byte of each 16-bit character. The last one goes to offset 4 + 2
            // * 254 = 512, which leaves the final two of the 516 bytes as the terminating zero.
            // Adding k makes neighbouring messages differ.
            for (int c = 0; c < 255; ++c)
                text[4 + 2 * c] = uint8_t('a' + (c + k) % 26);
            MsgConnSend(conn, uint32_t(text.size()), text.data());
        }
        for (uint32_t k = 0; k < 3; ++k) {
            Bytes beat = Record(0, {k}, 8);
            MsgConnSend(conn, uint32_t(beat.size()), beat.data());
        }
        MsgConnFlush(conn);
    };
    LogCapture log;
    ConnectLogin(server);
    // 24 records are one greeting, 20 answers to the texts and 3 answers to the heartbeats.
    ASSERT_TRUE(Pump([] { return W().received.size() >= 24; })) << W().received.size();
    EXPECT_EQ(W().connectCodes, std::vector<uint32_t>{0});
    EXPECT_EQ(W().received[0], Record(1, {11, 22, 33, 44}, 20));
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"kind\":\"header\"", "\"channel\":\"login\""}), 1u);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"id\":17,"}), 20u);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"id\":0,"}), 3u);
    EXPECT_EQ(server.Count({"\"dir\":\"out\"", "\"id\":12,", "\"done\""}), 20u);
    // The heartbeats were sent last and the stream keeps its order, so the last record has to be
    // an answer to one.
    EXPECT_EQ(W().received.back(), Record(0, {99}, 8));
    EXPECT_EQ(GcConnLoginStatus(), GC_STATUS_PENDING);   // the login connection is open
}

TEST_F(ServerConn, TheGameConnectionGoesToTheServerPortWithItsHello) {
    TestServer server({}, "greet game 19 7\n");
    StartClient(server.Port());
    // As little-endian words, 00 05 0C 00 is 787712 and 0x75 is 117, the two numbers looked for in
    // the peer's header line below.
    uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
    hello[4] = 0x75;
    SockAddr address{};
    AddrFromString(&address, u"127.0.0.1:9", 0);   // the port is not the one used
    Do([&] { GcConnectGame(&address, hello, sizeof hello); });
    ASSERT_TRUE(Pump([] { return !W().received.empty(); }));
    EXPECT_EQ(W().received[0], Record(19, {7}, 8));
    EXPECT_EQ(server.Count({"\"kind\":\"header\"", "\"channel\":\"game\"", "[787712,117,"}), 1u);
    EXPECT_TRUE(Saw(GC_PROTOCOL_GAME, GC_CONN_CONNECTED));
}

TEST_F(ServerConn, ARefusedKeyExchangeReachesTheConnectCallbackWithItsCode) {
    TestServer server({"refuse:77"});
    LogCapture log;
    ConnectLogin(server);
    // The release is the last event of a connection, so by then the codes, log lines and open
    // count are final.
    ASSERT_TRUE(Pump([] { return Saw(GC_PROTOCOL_LOGIN, GC_CONN_RELEASED); }));
    EXPECT_EQ(W().connectCodes, std::vector<uint32_t>{77});
    EXPECT_TRUE(log.Saw(u"auth server connection closed"));
    // This line is logged only when the data handler returns 0, so it shows that the receive
    // itself refused the answer.
    EXPECT_TRUE(log.Saw(u"Closing auth server connection: its data was refused"));
    EXPECT_EQ(W().open, 0u);
}

TEST_F(ServerConn, EveryFaultOfThePeerEndsInAClosedConnectionAndALogLine) {
    struct Case {
        const char* fault;
        const char16_t* line;    // besides the close
        bool keyed;
    } cases[] = {
        {"oversize", u"its data was refused", true},
        {"truncated", u"auth server connection closed", true},
        {"unknown-id", u"its data was refused", true},
        {"garbage", u"auth server connection closed", true},
        {"close-mid", u"auth server connection closed", true},
        {"silence", u"auth server connection closed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TestServer server({c.fault});
        LogCapture log;
        // Without a new World, the release seen in the previous case would end this case's wait at
        // once.
        W() = World{};
        RegisterChannels();
        ConnectLogin(server);
        // Made a string because comparing two char pointers would compare addresses.
        if (std::string(c.fault) == "silence") {
            // No answer ever comes and there is no idle time-out: the owner
            // gives up.
            ASSERT_TRUE(Pump([&] { return server.Count({"\"fault\":\"silence\""}) == 1; }));
            Do([] { GcConnCloseProtocol(GC_PROTOCOL_LOGIN); });
        }
        ASSERT_TRUE(Pump([] { return Saw(GC_PROTOCOL_LOGIN, GC_CONN_RELEASED); }));
        EXPECT_EQ(W().connectCodes, c.keyed ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
        EXPECT_TRUE(log.Saw(c.line));
        EXPECT_TRUE(log.Saw(u"auth server connection closed"));
        EXPECT_EQ(W().open, 0u);
        // Each case ends its own context and manual mode, so the next StartClient begins with
        // nothing left over.
        Do([] { GcConnShutdown(); });
        m_mode.reset();
        m_mode = std::make_unique<EventManualMode>();
    }
    // The last case has already shut down, so TearDown must not do it again. A failed assertion
    // leaves the loop before this line, and TearDown then still does it.
    m_started = false;
}

TEST_F(ServerConn, AKeyRecordSplitOverTwoReadsStillKeysTheConnection) {
    TestServer server({"split-handshake"}, "greet login 0 5\n");
    ConnectLogin(server);
    ASSERT_TRUE(Pump([] { return !W().received.empty(); }));
    EXPECT_EQ(W().connectCodes, std::vector<uint32_t>{0});
    EXPECT_EQ(W().received[0], Record(0, {5}, 8));
    // Proves that the peer really split the record; otherwise the checks above would pass on an
    // ordinary key exchange.
    EXPECT_EQ(server.Count({"\"split\":true"}), 1u);
}

TEST_F(ServerConn, AGameConnectThatFailsThreeTimesIsRetriedTwiceAndReportedOnce) {
    // A port nobody listens on: taken from a listener that is gone.
    uint32_t deadPort;
    {
        TestServer server;
        deadPort = server.Port();
    }
    LogCapture log;
    // The port given here is the one a game connection uses, so it has to be the dead one.
    StartClient(deadPort);
    SockAddr address{};
    AddrFromString(&address, u"127.0.0.1", deadPort);
    uint8_t hello[64] = {0x00, 0x05, 0x0C, 0x00};
    Do([&] { GcConnectGame(&address, hello, sizeof hello); });
    ASSERT_TRUE(Pump([] { return Saw(GC_PROTOCOL_GAME, GC_CONN_CONNECT_FAILED); }));
    size_t retries = 0;
    for (const auto& text : log.Texts())
        retries += text.find(u"Retrying game server connection") != std::u16string::npos;
    // GC_GAME_RETRIES is 2: the first try and two more make three failures, with one log line for
    // each retry.
    EXPECT_EQ(retries, 2u);
    size_t reports = 0;
    for (auto [p, c] : W().events)
        reports += p == GC_PROTOCOL_GAME && c == GC_CONN_CONNECT_FAILED;
    EXPECT_EQ(reports, 1u);
}

TEST_F(ServerConn, ALoginThatCannotConnectReportsTheRightStatus) {
    uint32_t deadPort;
    {
        TestServer server;
        deadPort = server.Port();
    }
    StartClient(deadPort);
    // Nothing has been looked up or fixed yet, so there is no address to try.
    EXPECT_EQ(GcConnLoginStatus(), GC_STATUS_NO_ADDRESS);
    const std::u16string address = Loopback(deadPort);
    ASSERT_TRUE(GcSetAuthServer(address.c_str()));
    EXPECT_FALSE(GcSetAuthServer(u"auth.example.com"));   // numeric form only
    // The refused name above also cleared the fixed flag, so the numeric address is set again.
    ASSERT_TRUE(GcSetAuthServer(address.c_str()));
    Do([] { GcConnSelectLogin(GC_LOOKUP_LOGIN, nullptr); });
    ASSERT_TRUE(Pump([] { return Saw(GC_PROTOCOL_LOGIN, GC_CONN_CONNECT_FAILED); }));
    EXPECT_EQ(GcConnLoginStatus(), GC_STATUS_CONNECT_FAILED);   // no retry for the login server
}

TEST_F(ServerConn, ALookupThatNeverEndsHoldsUpNoShutdown) {
    SysWsaTestResolver resolver;
    StartClient(GC_DEFAULT_PORT);
    GcSetAuthServer(u"not numeric");   // no fixed server: the lookup is used
    char16_t name[256];
    DnsBuildName(0, u"Auth", 1, 1, 256, name, DNS_FLAG_ABSOLUTE);
    std::string narrow;
    for (const char16_t* p = name; *p; ++p)
        narrow.push_back(char(*p));
    // Held before the login is selected, so the lookup cannot finish first.
    resolver.Hold(narrow.c_str());
    Do([] { GcConnSelectLogin(GC_LOOKUP_LOGIN, nullptr); });
    // Waits until the lookup is really stuck in the resolver; a shutdown before that would prove
    // nothing.
    ASSERT_TRUE(resolver.WaitHeld(narrow.c_str(), 20000));
    EXPECT_EQ(GcConnLoginStatus(), GC_STATUS_PENDING);
    const auto start = std::chrono::steady_clock::now();
    Do([] { GcConnShutdown(); });
    m_started = false;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Released only after the time was checked, so the end of the lookup cannot have helped the
    // shutdown.
    resolver.Release(narrow.c_str());
}

TEST(RememberedLoginServer, IsKeptInTheArchiveForTwelveHours) {
    RegisterChannels();
    std::u16string path;
    for (char c : ZvTestTempDir() + "/remember.dat")
        path += c == '/' ? u'\\' : char16_t(c);
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    // The module reads and writes the default archive, as do the null archive arguments below.
    ArchiveSetDefault(archive);

    SockAddr none, read, address{};
    EXPECT_FALSE(GcGetRememberedLoginServer(&none));
    AddrFromString(&address, u"10.1.2.3:6113", 0);
    GcRememberLoginServer(&address);
    ASSERT_TRUE(GcGetRememberedLoginServer(&read));
    EXPECT_EQ(std::memcmp(&read, &address, sizeof read), 0);

    // The record as stored: the address record's first 8 bytes, zeros, and
    // the time in seconds; one 12 hours old reads as none.
    HFile file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    ASSERT_EQ(bytes, GC_REMEMBERED_BYTES);
    Bytes record(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    // The family 2, the port in network order (0x17E1 is 6113) and the four address bytes.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), Bytes({2, 0, 0x17, 0xE1, 10, 1, 2, 3}));
    // 43199 + 1 is 43200 seconds, twelve hours, which is one second past the limit.
    uint32_t seconds = TimeGetSeconds() - GC_REMEMBERED_MAX_AGE_SECONDS - 1;
    std::memcpy(record.data() + 24, &seconds, 4);
    file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, record.data(), uint32_t(record.size()));
    HandleClose(file);
    EXPECT_FALSE(GcGetRememberedLoginServer(&read));
    // A damaged record is none too.
    file = ArchiveFileOpen(nullptr, GC_REMEMBERED_FILE_ID, GC_REMEMBERED_STREAM, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, record.data(), 27);
    HandleClose(file);
    EXPECT_FALSE(GcGetRememberedLoginServer(&read));
}

}  // namespace
