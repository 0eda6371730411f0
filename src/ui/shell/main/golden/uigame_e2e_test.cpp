// Play end to end (tools/testsrv/scenarios/hud.scn): the real client core,
// mission client and game modules on the game context against testsrv on
// loopback, with the Game frame, the loading screen, the game view and the
// camera drawn through the real front end and the Direct3D 9 back end on
// the OpenGL renderer (headless). Play leads to the game server's map, the
// Game frame loads the generated world under the loading screen, the
// controlled character appears, the game view starts with its heads-up
// windows, the loading screen fades out, the camera follows the character,
// and the first frames are compared with a golden picture.
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/controls/ctlprogress.h"
#include "engine/map/map.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionservices.h"
#include "game/modules/gamemodules.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "sys/portal/portal.h"
#include "testing/zv_peer.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/loading/ldframe.h"
#include "ui/play/uiplay.h"
#include "ui/shell/main/uimain_testing.h"
#include "ui/shell/main/uimapload.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace uigolden {
namespace {

constexpr const char* HUD_GAME_HOST = "127.0.0.3";
// The world the game server names, and where it puts the player.
constexpr uint32_t HUD_WORLD_ID = 0x3000;
constexpr uint32_t HUD_WORLD_SEED = 1;
constexpr uint32_t HUD_WORLD_CHUNKS = 4;
constexpr float HUD_START = 3072;
constexpr uint32_t HUD_PLAYER_AGENT = 1;
constexpr uint32_t HUD_FORM_FILE_ID = 96337;

const char16_t* const kHudGameAccounts[] = {u"Hero Account"};
const PortalScriptAccount kHudPortal[] = {{u"one@example.com", u"secret one", kHudGameAccounts, 1}};


// What the client logged, shown with a failure.
std::vector<std::string> s_logged;
void KeepLogLine(int severity, const char16_t* text) {
    std::string line = std::to_string(severity) + ": ";
    for (const char16_t* c = text; c && *c; ++c)
        line += *c < 0x80 ? char(*c) : '?';
    s_logged.push_back(std::move(line));
}
std::string Logged() {
    std::string text;
    for (const std::string& line : s_logged)
        text += line + "\n";
    return text;
}

class GameRoad : public UiGoldenTest {
protected:
    // The download's own archive, as the client has it open before any
    // loading screen, in a folder of the test's; downloading off.
    void SetUp() override {
        DownloadSetEnabled(false);
        GrTestingStartFileLayer();
        DnArchiveSetFolder(ProgramPath(ZvTestTempDir()).c_str());
        ASSERT_TRUE(DnArchiveOpen(true));
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        // The generated world, as a client that downloaded it holds it.
        WriteStream(HUD_WORLD_ID, MapWriteWorld(HUD_WORLD_ID, HUD_WORLD_SEED, HUD_WORLD_CHUNKS));
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            WriteStream(HUD_WORLD_ID + 1 + k, TrnTestTileTexture(TrnTestGround(k), HUD_WORLD_SEED));
        // The characters' bodies, built as composites.
        for (const CompositeWriterFile& file : CompositeWriteSample())
            WriteStream(file.id, file.bytes, file.stream);
        // The monsters' class model, with a sequence for every character
        // animation in the unarmed, sword, bow and hammer stances.
        std::vector<uint32_t> sequences;
        for (const CharAnimRow& row : g_charAnims)
            for (uint32_t code : {row.code1, row.code2})
                if (code && code < 0xFFFFFFFC)
                    for (char letter : {'u', 's', 'w', 'b'})
                        sequences.push_back(AnimSequenceKey(code, letter));
        for (const MdlContentFile& file : MdlBuildWorldMonsterFiles(sequences))
            WriteStream(file.fileId, file.bytes, file.stream);
        // The forms that place the heads-up windows on the 1024 x 768
        // design, as scripts/run serves them.
        std::ifstream forms(ZV_FORMS, std::ios::binary);
        const std::string formText((std::istreambuf_iterator<char>(forms)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(formText.empty()) << ZV_FORMS;
        WriteStream(HUD_FORM_FILE_ID, std::vector<uint8_t>(formText.begin(), formText.end()));
        // Its water's and sky's textures, which its Water and Environment
        // chunks name: without them the sky band stays black.
        for (const PropsWorldFile& file : MapWriteWorldWaterFiles(HUD_WORLD_ID, HUD_WORLD_SEED))
            WriteStream(file.fileId, file.bytes);
        m_script = PortalScript{kHudPortal, 1, {}, {}};
        PortalSetScript(&m_script);
        s_logged.clear();
        LogAddSink(KeepLogLine);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            InTurn([this] {
                if (m_game)
                    FrameDestroy(m_game);
                m_game = 0;
            });
            InTurn([this] {
                if (m_started) {
                    MissionCliStopGameHandler();
                    GcApiShutdown();
                    GcClientEventSetContext(nullptr);
                    MissionCliSetServices(nullptr);
                    GcGameClearModules();
                }
                UiMainTestingRemovePlay();
            });
        }
        m_started = false;
        LogRemoveSink(KeepLogLine);
        PortalSetScript(nullptr);
        IoDestroy(10000);
        GcCharacterListClear();
        UiGoldenTest::TearDown();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        PrefTestingReset();
        ParamTestingReset();
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtLoadingScreen())
            art.push_back(std::move(file));
        return art;
    }
    static void WriteStream(uint32_t fileId, const std::vector<uint8_t>& bytes, uint32_t stream = 0) {
        HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // What the program's start-up installs for play, then the Game frame
    // and the client core against the server.
    void StartClient(const ZvPeer& server) {
        const uint32_t port = server.Port();
        ASSERT_NE(port, 0u);
        InTurn([this, port] {
            char16_t forms[3];
            FormatArchiveFileId(HUD_FORM_FILE_ID, forms);
            FrameLoadFormFile(forms);
            UiMainTestingInstallPlay();

            GameModulesRegister();
            MissionCliSetServices(MissionCliTestingServices());
            GcClientEventSetContext(EventContextGetActive());
            std::u16string address = u"127.0.0.1:";
            for (char c : std::to_string(port))
                address += char16_t(c);
            ASSERT_TRUE(GcSetAuthServer(address.c_str()));
            ASSERT_TRUE(GcPortalInit(port, u"", true));
            m_started = true;
            m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, UiGameProc, 0, u"Game");
        });
    }
    // Turns of the game context (each a drawn frame of ms on the fake
    // clock) while the server and the sockets run in real time; done is
    // asked in the turn, where the game's state lives.
    bool Pump(const std::function<bool()>& done, int turns = 20000, uint32_t ms = 16) {
        for (int i = 0; i < turns; ++i) {
            bool finished = false;
            s_inTurn.push_back([&] {
                GcFlushMessages(GC_FLUSH_INTERVAL_MS);
                finished = done();
            });
            Step(ms);
            if (finished)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    FrameId Child(int32_t code) const { return m_game ? FrameGetChild(m_game, code) : 0; }

    PortalScript m_script{};
    bool m_started = false;
    FrameId m_game = 0;
};

TEST_F(GameRoad, PlayLoadsTheWorldAndTheLoadingScreenFadesIntoTheGameView) {
    ZvPeer server(ZV_TESTSRV_PATH,
                  {"--listen", "127.0.0.1:0", "--game-listen", HUD_GAME_HOST, "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/hud.scn")});
    StartClient(server);
    ASSERT_TRUE(m_game);
    InTurn([] { GcLogin(u"one@example.com", u"secret one", nullptr, nullptr); });
    ASSERT_TRUE(Pump([] { return GcIsLoggedIn(); })) << server.Text() << Logged();

    // Play, as character select tells the Game frame.
    const FrameId pregame = Child(UI_GAME_CHILD_PREGAME);
    ASSERT_NE(pregame, 0u);
    InTurn([pregame] {
        GcCharacterInfo info{};
        ASSERT_TRUE(GcGetCharacterByIndex(0, &info));
        UiPlayCharacter character{};
        std::memcpy(character.key, info.key, sizeof character.key);
        std::memcpy(character.name, info.name, sizeof character.name);
        character.summaryBytes = std::min(info.summaryBytes, UI_PLAY_CHARACTER_SUMMARY_BYTES);
        std::memcpy(character.summary, info.summary, sizeof character.summary);
        FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(&character), nullptr);
    });
    // The character's map is asked of the login server; the game server's
    // map change brings the loading screen, and its load order the world.
    ASSERT_TRUE(Pump([this] { return Child(UI_GAME_CHILD_LOADING) != 0; }, 300)) << server.Text() << Logged();
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":41,"}), 1u) << server.Text() << Logged();
    ASSERT_TRUE(Pump([] { return MapIsCreated(); }, 600)) << server.Text() << Logged();

    // The controlled character and the cleared lists start the game view.
    ASSERT_TRUE(Pump([this] { return Child(UI_GAME_CHILD_GAME_VIEW) != 0; }, 600)) << server.Text() << Logged();
    uint32_t controlled = 0;
    InTurn([&] { controlled = CharCliAgentGetControlled(); });
    EXPECT_EQ(controlled, HUD_PLAYER_AGENT);
    const FrameId view = Child(UI_GAME_CHILD_GAME_VIEW);
    EXPECT_TRUE(FrameGetChild(view, 12)) << "the chat window's place";
    EXPECT_TRUE(FrameGetChild(view, 101)) << "the skill bar's place";

    // The loading screen fades out over its 1.5 s and goes, frames of a
    // tenth of a second each: slow frames shorten nothing but the count.
    ASSERT_NE(Child(UI_GAME_CHILD_LOADING), 0u) << "the loading screen covers the world as the view starts";
    int fadeFrames = 0;
    ASSERT_TRUE(Pump(
        [&] {
            ++fadeFrames;
            return Child(UI_GAME_CHILD_LOADING) == 0;
        },
        40, 100))
        << "the loading screen is still there after " << fadeFrames << " frames";
    EXPECT_GE(fadeFrames, 14) << "the fade takes its 1.5 s";
    EXPECT_EQ(LdFrameGet(), 0u);

    // The camera follows the controlled character.
    CVector3 eye{}, target{};
    float fov = 0;
    InTurn([&] { GmCamQueryView(&eye, &target, &fov); });
    EXPECT_NEAR(target.x, HUD_START, 60);
    EXPECT_NEAR(target.y, HUD_START, 60);
    EXPECT_LT(eye.z, target.z) << "the camera looks down on the character (z points down)";
    EXPECT_GT(fov, 0.0f);

    // The player's own energy and health bars show the character: full, of
    // the maxima the server told (25 and 480 points).
    InTurn([&] {
        AvCharStatInfo health{}, energy{};
        AvCharGetHealth(controlled, &health);
        AvCharGetEnergy(controlled, &energy);
        EXPECT_EQ(health.max, 480u);
        EXPECT_EQ(energy.max, 25u);
        const std::pair<int32_t, int32_t> bars[] = {{108, AGENT_STATUS_CHILD_ENERGY}, {109, AGENT_STATUS_CHILD_HEALTH}};
        for (const auto& [code, child] : bars) {
            const FrameId bar = FrameGetChild(FrameGetChild(view, code), child);
            ASSERT_TRUE(bar) << code;
            EXPECT_EQ(CtlProgressGetCurrent(bar), CtlProgressGetMax(bar)) << code;
            EXPECT_GT(CtlProgressGetMax(bar), 0u) << code;
        }
    });

    const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
    GlExpectGolden("e2e_game_play", HalfSize(image));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/game-hud.ppm", image));
    }
}

}  // namespace
}  // namespace uigolden
