// The road from the login server to a game server's map-load order, end to
// end: the real client core and the real mission client on the game context
// against testsrv, which serves the game server at an address of its own.
#include "game/mission/mission_test_util.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/program/program.h"
#include "download/dn_srv_test_util.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "game/const/manifest.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionclock.h"
#include "game/mission/missionrecord.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogin.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"
#include "net/filecli/filecli.h"
#include "net/gcconn/gcconn.h"
#include "sys/portal/portal.h"
#include "sys/winsock/winsock_testing.h"
#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace missiontest;

constexpr const char* GAME_HOST = "127.0.0.2";

class RoadServer : public ZvPeer {
public:
    explicit RoadServer(const std::string& scenario)
        : ZvPeer(ZV_TESTSRV_PATH,
                 {"--listen", "127.0.0.1:0", "--game-listen", GAME_HOST, "--scenario", ScenarioFile(scenario)}) {}

private:
    static std::string ScenarioFile(const std::string& scenario) {
        const std::string path = ZvTestTempDir() + "/scenario";
        std::ofstream(path) << scenario;
        return path;
    }
};

const char16_t* const kGameAccounts[] = {u"Hero Account"};
const PortalScriptAccount kPortalAccounts[] = {{u"one@example.com", u"secret one", kGameAccounts, 1}};

// The mission client's services as the product has them, but for the
// languages, which come from preferences this test does not load.

class MissionRoad : public MissionTest {
protected:
    void TearDown() override {
        if (m_started)
            Now([] { GcApiShutdown(); });
        m_started = false;
        PortalSetScript(nullptr);
        if (m_downloads) {
            // As the program ends: the game context closes first (its close
            // takes the file client's work for it back), then the file
            // client stops, its timers, sockets and host-name lookups with
            // it, before the workers go.
            Now([] {
                MissionCliDeleteReconnectRecord();
                MissionCliStopGameHandler();
                GcClientEventSetContext(nullptr);
                MissionCliSetServices(nullptr);
            });
            Shutdown();
            InTurn([] { EventRequestExit(); });
            for (int turn = 0; turn < 10 && EventTestGameContext(); ++turn)
                Step();
            EXPECT_EQ(EventTestGameContext(), nullptr) << "the game context ended";
            FileCliStop();
            DnArchiveRelease();
            DnArchiveSetFolder(u"");
            AddrLookupShutdown(10000);
            m_downloads = false;
        }
        // The sockets' thread and its window go with the workers, which the
        // next file or socket call starts again.
        IoDestroy(10000);
        MissionTest::TearDown();
    }
    void StartClient(const RoadServer& server) {
        m_script = PortalScript{kPortalAccounts, 1, {}, {}};
        PortalSetScript(&m_script);
        const uint32_t port = server.Port();
        ASSERT_NE(port, 0u);
        ASSERT_EQ(server.Address(1), std::string(GAME_HOST) + ":" + std::to_string(port));
        Now([port] {
            MissionCliSetServices(MissionCliTestingServices());
            std::u16string address = u"127.0.0.1:";
            for (char c : std::to_string(port))
                address += char16_t(c);
            ASSERT_TRUE(GcSetAuthServer(address.c_str()));
            ASSERT_TRUE(GcPortalInit(port, u"", true));
        });
        m_started = true;
    }
    // Turns of the game context on the fake clock while the peer and the
    // sockets run in real time.
    bool Pump(const std::function<bool()>& done, int ms = 20000) {
        for (int i = 0; i < ms; ++i) {
            // What the user interface does every frame.
            InTurn([this] {
                GcFlushMessages(GC_FLUSH_INTERVAL_MS);
                // The Root frame's poll, once the download layer runs, and
                // the download status window's read of the bytes, which
                // runs the download layer's done callbacks.
                if (m_downloads) {
                    DownloadPoll();
                    uint32_t bytes = 0;
                    DownloadGetBytes(&bytes);
                }
            });
            // The file client's timers run on the same clock: with it,
            // time moves as fast as the frames of the program would.
            Step(m_downloads ? 16 : 1);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static bool Loaded() { return !BroadcastsOf(UI_MSG_MISSION_LOAD_MAP).empty(); }
    static std::vector<Broadcast> BroadcastsOf(uint32_t id) {
        std::vector<Broadcast> out;
        for (const Broadcast& b : s_broadcasts)
            if (b.id == id)
                out.push_back(b);
        return out;
    }
    bool RecordExists() { return Get([] { return ArchiveFileExists(nullptr, MISSION_RECORD_FILE_ID, 0); }); }

    PortalScript m_script{};
    bool m_started = false;
    bool m_downloads = false;
};

TEST_F(MissionRoad, FromTheLoginServerToTheGameServersMapLoad) {
    RoadServer server(
        "account one@example.com x\n"
        "greet login 1 1 0 0 0\n"
        "on login 56 reply 17 $trans 4 5 hex:0102030405060708 hex:1112131415161718 hex:aa hex:bb 10\n"
        "on login 56 reply 7 $trans hex:cc 0 \"Hero\"\n"
        "on login 56 reply 27 $trans 1 2 $auth\n"
        // Select: the character's key, then the done.
        "on login 10 reply 17 $trans 0 0 hex:00 hex:00 hex:aa hex:c1c2c3 10\n"
        "on login 10 reply 3 $trans 0\n"
        // The map transfer names map 12 on game server 7 at the game listener.
        "on login 41 reply 9 $trans 12 7 $game 55\n"
        "on login 41 reply 3 $trans 0\n"
        "greet game MISSION_RECV_MAP_AND_PLAYER 42 12 0 2 0 0\n"
        "greet game MISSION_RECV_LOAD_MAP 0x20304 0x3f800000,0x40000000 0 64 1 hex:0000000000000000\n");
    StartClient(server);
    Now([] { GcLogin(u"one@example.com", u"secret one", nullptr, nullptr); });
    ASSERT_TRUE(Pump([] { return GcIsLoggedIn(); }));
    Now([] { GcSelectCharacter(u"Hero"); });
    ASSERT_TRUE(Pump([] { return GcGetCharacterKey()[0] == 0xC1; }));
    Now([] {
        // What the Play button hands the mission client.
        MissionCliSetCharacter(GcGetCharacterKey());
        MissionCliSetCharacterName(u"Hero");
        MissionCliRedirectMission(5, 12, MISSION_REGION_CURRENT, 0, MISSION_LANGUAGE_ANY);
    });
    ASSERT_TRUE(Pump(Loaded)) << server.Text();

    const UiMsgMissionLoadMap load = As<UiMsgMissionLoadMap>(BroadcastsOf(UI_MSG_MISSION_LOAD_MAP)[0].record);
    char16_t path[3];
    FormatArchiveFileId(0x20304, path);
    EXPECT_EQ(std::u16string(load.mapPath), std::u16string(path));
    EXPECT_EQ(load.mission, 12u);
    EXPECT_EQ(load.mapKind, MISSION_MAP_OUTPOST);
    EXPECT_EQ(load.x, 1.0f);
    EXPECT_EQ(load.y, 2.0f);
    EXPECT_EQ(load.mode, 1u);
    ASSERT_TRUE(Pump([&] { return Get(MissionCliIsConnected); }));
    EXPECT_EQ(Get(MissionCliGetPlayerId), 42u);

    // The map transfer carried the request; the game server got the hello of
    // this build and, once the map was taken, 151 with the login's identifier
    // and 152 with the languages.
    const auto transfer = server.Lines({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":41,"});
    ASSERT_EQ(transfer.size(), 1u);
    EXPECT_NE(transfer[0].find(",5,12,0,"), std::string::npos) << transfer[0];
    EXPECT_EQ(server.Count({"\"listener\":\"game\""}), 1u);
    EXPECT_EQ(server.Count({"\"hello\":\"ok\""}), 1u);
    ASSERT_TRUE(Pump([&] { return server.Count({"\"channel\":\"game\"", "\"id\":152,"}) == 1; })) << server.Text();
    const auto accepted = server.Lines({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":151,"});
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_NE(accepted[0].find("hex:aa"), std::string::npos) << accepted[0];
    EXPECT_NE(server.Lines({"\"id\":152,"}).at(0).find("[2,0]"), std::string::npos);
}

// A record of a town on the game listener, as a client that lost its game
// connection a minute ago kept it.
void StoreTownRecord() {
    MissionReconnectRecord record{};
    record.build = ProgramGetBuild();
    record.server = 7;
    record.mission = 12;
    record.outpost = 1;
    SockAddr address{};
    AddrFromString(&address, u"127.0.0.2", 9);
    static_assert(sizeof address <= sizeof record.address);
    std::memcpy(record.address, &address, sizeof address);
    record.value = 55;
    record.characterKey[0] = 0xC1;
    record.minutes = TimeGetMinutes();
    uint8_t bytes[MISSION_RECORD_BYTES];
    MissionReconnectRecordWrite(record, bytes);
    HFile file = ArchiveFileOpen(nullptr, MISSION_RECORD_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes, sizeof bytes);
    HandleClose(file);
}

// On the game context: the town's record stored, the character it names
// chosen and the reconnect asked for.
void ReconnectToTheTown() {
    StoreTownRecord();
    const uint8_t key[16] = {0xC1};
    MissionCliSetCharacter(key);
    EXPECT_TRUE(MissionCliReconnect());
}

TEST_F(MissionRoad, ALostGameConnectionKeepsTheRecordOnlyWithCode7) {
    struct Case {
        const char* how;
        const char* scenario;
        uint32_t code;
        bool kept;
    } cases[] = {
        {"the connection drops", "on game MISSION_SEND_LANGUAGES close\n", 7, true},
        {"the server gives a reason", // The reason, then a performance query whose answer makes the server close.
         "on game MISSION_SEND_LANGUAGES reply 11 42\non game MISSION_SEND_LANGUAGES reply 12\non game 11 close\n", 42, false},
    };
    for (const Case& c : cases) {
        s_broadcasts.clear();
        RoadServer server(std::string("greet game MISSION_RECV_MAP_AND_PLAYER 42 12 0 2 0 0\n"
                                      "greet game MISSION_RECV_MAP_ENTERED\n") +
                          c.scenario);
        StartClient(server);
        Now(ReconnectToTheTown);
        ASSERT_TRUE(Pump([] { return !BroadcastsOf(UI_MSG_MISSION_DISCONNECTED).empty(); })) << c.how << server.Text();
        const auto lost = As<UiMsgMissionDisconnected>(BroadcastsOf(UI_MSG_MISSION_DISCONNECTED)[0].record);
        EXPECT_EQ(lost.code, c.code) << c.how << server.Text();
        EXPECT_EQ(RecordExists(), c.kept) << c.how;
        EXPECT_FALSE(Get(MissionCliIsConnected));
        Now([] {
            GcApiShutdown();
            MissionCliDeleteReconnectRecord();
        });
        m_started = false;
    }
}

// The road's services with the download layer recorded: the manifest's
// request is what the test looks at.
MissionCliServices OpeningServices() {
    MissionCliServices services = *MissionCliTestingServices();
    services.downloadRequest = kServices.downloadRequest;
    services.downloadCallWhenDone = kServices.downloadCallWhenDone;
    services.downloadCancelCallback = kServices.downloadCancelCallback;
    services.downloadCancelAll = kServices.downloadCancelAll;
    services.isLoadingScreen = [] { return false; };
    return services;
}
const MissionCliServices kOpeningServices = OpeningServices();

// A map's opening sequence: map and player of a game map, flags, the clock,
// a setting, a manifest of the map's own content (ids 1000, 1001, 1255), the
// map entered.
const char* const kOpening = "greet game MISSION_RECV_MAP_AND_PLAYER 42 12 1 2 0 0\n"
                             "greet game MISSION_RECV_PLAYER_FLAGS 5\n"
                             "greet game MISSION_RECV_CLOCK_START \"Time\" 1 500 60000\n"
                             "greet game MISSION_RECV_CONFIG \"MsgQueueFlushMs\" 40\n"
                             "greet game MISSION_RECV_MANIFEST_PHASE 1\n"
                             "greet game MISSION_RECV_MANIFEST_DATA hex:0300e803000000fd\n"
                             "greet game MISSION_RECV_MANIFEST_PHASE 0\n"
                             "greet game MISSION_RECV_MANIFEST_START 0 12 5\n"
                             "greet game MISSION_RECV_NOTICE \"Welcome\"\n";

TEST_F(MissionRoad, AMapsOpeningSequenceFeedsTheMissionState) {
    RoadServer server(kOpening);
    StartClient(server);
    Now([] {
        MissionCliSetServices(&kOpeningServices);
        ReconnectToTheTown();
    });
    ASSERT_TRUE(Pump([] { return !BroadcastsOf(UI_MSG_MISSION_NOTICE).empty(); })) << server.Text();
    EXPECT_EQ(Get(MissionCliGetMap), MISSION_MAP_GAME);
    EXPECT_EQ(Get(MissionCliGetPlayerId), 42u);
    EXPECT_TRUE(Get(MissionCliIsGameMaster));
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_PLAYER_FLAGS).size(), 1u);
    const auto clock = BroadcastsOf(UI_MSG_MISSION_COUNTDOWN_START);
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(clock[0].texts[0], u"Time");
    uint32_t left = 0;
    EXPECT_TRUE(Get([&] { return MissionCliGetClockTime(&left); }));
    EXPECT_LE(left, 60000u - 500);
    EXPECT_EQ(Get([] { return MissionCliGetConfig("MsgQueueFlushMs", 16); }), 40u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_NOTICE)[0].texts[0], u"Welcome");
    const std::vector<std::string> download = {"download 1000,1001,1255 flags 3", "when done written"};
    EXPECT_NE(std::search(s_calls.begin(), s_calls.end(), download.begin(), download.end()), s_calls.end());
    // The content arrives: the game server hears 142.
    ASSERT_NE(s_doneCallback, nullptr);
    Now([] { s_doneCallback(); });
    ASSERT_TRUE(Pump([&] { return server.Count({"\"channel\":\"game\"", "\"id\":142,"}) == 1; })) << server.Text();
    Now([] {
        GcApiShutdown();
        MissionCliDeleteReconnectRecord();
    });
    m_started = false;
}

// The same opening with the product's download layer and file client: the
// manifest's content is asked of the file server, and once it is in, the
// game server hears 142.
TEST_F(MissionRoad, TheManifestsContentComesFromTheFileServer) {
    // The file client keeps its timers on the program's clock while the
    // file server runs in real time: its waits must not run the clock
    // ahead (30 s of a timer's waits and it drops the server as silent).
    m_clock->SetWaitsInRealTime(true);
    dntest::Served served;
    const uint32_t content[][2] = {{1000, 0x11000}, {1001, 0x11001}, {1255, 0x11255}};
    for (const auto& [base, file] : content)
        served.Add(base, file, 5000);
    dntest::FileServer files(served, ConstManifestGetProgramFileId());
    ASSERT_NE(files.Port(), 0u);
    SysWsaTestResolver resolver;
    resolver.Map(dntest::HostName(1).c_str(), {(127u << 24) | 1});
    static uint32_t s_filePort;
    s_filePort = files.Port();
    static FileCliArchive s_ops;

    RoadServer server(kOpening);
    StartClient(server);
    static const MissionCliServices s_services = [] {
        MissionCliServices services = *MissionCliTestingServices();
        services.isLoadingScreen = [] { return false; };
        return services;
    }();
    // The installation's archive in the test's folder, as the program opens
    // it before the file client starts.
    DnArchiveSetFolder(dntest::Wide(ZvTestTempDir()).c_str());
    ASSERT_TRUE(DnArchiveOpen(true));
    s_ops = *DnArchiveGetInterface();
    s_ops.getClientPort = [](void*) { return s_filePort; };
    DownloadSetEnabled(true);
    // Started on the game context, as the program starts it.
    Now([] { FileCliStart(&s_ops, 0); });
    m_downloads = true;
    Now([] {
        MissionCliSetServices(&s_services);
        ReconnectToTheTown();
    });
    ASSERT_TRUE(Pump([] { return !BroadcastsOf(UI_MSG_MISSION_NOTICE).empty(); })) << server.Text();
    EXPECT_EQ(Get(MissionCliGetMap), MISSION_MAP_GAME);
    ASSERT_TRUE(Pump([&] {
        for (const auto& [base, file] : content)
            if (!files.Prepared(file))
                return false;
        return true;
    })) << "every file of the manifest asked of the file server: " << files.Text();
    ASSERT_TRUE(Pump([&] { return server.Count({"\"channel\":\"game\"", "\"id\":142,"}) == 1; }))
        << server.Text() << files.Text();
    EXPECT_EQ(files.Count({"\"event\":\"accept\""}), 1u) << "one connection to the file server: " << files.Text();
}

}  // namespace
