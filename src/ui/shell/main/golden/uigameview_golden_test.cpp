// Play as a player first sees it: the Game frame's map loader takes a
// generated world (mapgen's 4 x 4-chunk world with its tile textures, in the
// test's archive), the game view is made over it, and the world is drawn
// through the game camera behind the player's agent, with the heads-up
// windows' stand-ins around it (empty until their windows exist). Drawn
// through the real front end and the Direct3D 9 back end on the OpenGL
// renderer and compared with a golden image (halved to 512 x 384).
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/agentview/avmanager.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "game/mission/missionui.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_map.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewlive.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/shell/main/uimapload.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace uigolden {

constexpr uint32_t VIEW_WORLD_ID = 0x5600;
constexpr uint32_t VIEW_WORLD_SEED = 1;
constexpr uint32_t PLAYER_AGENT = 1;

// The player's agent, standing still in the middle of the map.
class CGoldenWalkerWorld final : public CGmCamMapWorld {
public:
    CVector2 at = {0, 0};
    bool AgentValid(uint32_t agent) override { return agent == PLAYER_AGENT; }
    CVector3 AgentPosition(uint32_t) override { return {at.x, at.y, MapAltitude(at.x, at.y)}; }
    CVector2 AgentFacing(uint32_t) override { return {0.6f, 0.8f}; }
    uint32_t ControlledAgent() override { return PLAYER_AGENT; }
};

GmViewPlace GoldenPlayerPlace() {
    GmViewPlace place{};
    place.gameMap = true;
    place.controlledAgent = PLAYER_AGENT;
    return place;
}

class UiGoldenGameViewTest : public UiGoldenTest {
protected:
    void SetUp() override {
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The view places its windows and restores its dialogs from the
        // preferences.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        WriteStream(VIEW_WORLD_ID, MapWriteWorld(VIEW_WORLD_ID, VIEW_WORLD_SEED, 4));
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            WriteStream(VIEW_WORLD_ID + 1 + k, TrnTestTileTexture(TrnTestGround(k), VIEW_WORLD_SEED));
        // Its water's and sky's textures, which its Water and Environment
        // chunks name: without them the sky band stays black.
        for (const PropsWorldFile& file : MapWriteWorldWaterFiles(VIEW_WORLD_ID, VIEW_WORLD_SEED))
            WriteStream(file.fileId, file.bytes);
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([this] {
                if (m_view)
                    FrameDestroy(m_view);
                m_view = 0;
                UiMainUnloadMap();
                GmViewSetWorldCalls(nullptr);
                GmViewSetPlaceQuery(nullptr);
                GmCamShutdown();
                GmCamSetWorld(nullptr);
                if (GmContextExists())
                    GmContextDestroy();
                MapResetProcessState();
            });
        UiGoldenTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }
    static void WriteStream(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }

    CGoldenWalkerWorld m_walker;
    FrameId m_view = 0;
};

TEST_F(UiGoldenGameViewTest, TheGeneratedWorldThroughTheGameCameraBehindThePlayer) {
    bool loaded = false, created = false, viewsStarted = false;
    CRect rect{};
    InTurn([&] {
        // The windows' shared state of the last map.
        GmContextCreate();
        GmContextGet()->worldMapZoom = 3.5f;
        GmContextGet()->partySearchTab = 2;
        MapResetProcessState();
        MapStartup();
        UiMsgMissionLoadMap load{};
        FormatArchiveFileId(VIEW_WORLD_ID, load.mapPath);
        load.mission = 1;
        load.mapKind = 1;
        loaded = UiMainLoadMap(&load);
        // The map and the agent views live in the game context's slots.
        created = MapIsCreated();
        viewsStarted = ManagerIsInitialized();
        if (created)
            MapGetRect(&rect);
    });
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(created);
    InTurn([&] {
        EXPECT_EQ(GmContextGet()->worldMapZoom, GM_CONTEXT_ZOOM_DEFAULT) << "cleared at the map change";
        EXPECT_EQ(GmContextGet()->partySearchTab, 0u);
    });
    EXPECT_TRUE(viewsStarted) << "the agent views start over on the new map";
    m_walker.at = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    InTurn([&] {
        GmCamSetWorld(&m_walker);
        GmCamStartup();
        GmViewSetWorldCalls(GmViewLiveWorldCalls());
        GmViewSetPlaceQuery(GoldenPlayerPlace);
        m_view = FrameCreate(0, 128, 6, GmViewProc, 0, u"GameView");
    });
    ASSERT_TRUE(m_view);
    // The terrain streams in around the camera over the first frames.
    for (int i = 0; i < 90; ++i)
        Step(33);
    EXPECT_TRUE(FrameGetChild(m_view, 12)) << "the chat window's place";
    EXPECT_TRUE(FrameGetChild(m_view, 101)) << "the skill bar's place";
    CVector3 eye{}, target{};
    float fov = 0;
    InTurn([&] { GmCamQueryView(&eye, &target, &fov); });
    EXPECT_NEAR(target.x, m_walker.at.x, 60);
    EXPECT_NEAR(target.y, m_walker.at.y, 60);
    EXPECT_LT(eye.z, target.z) << "the camera looks down on the agent (z points down)";
    const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
    GlExpectGolden("ui_game_view_world", HalfSize(image));
    // The README's picture, whole, where scripts/pictures asks for it.
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/game-view.ppm", image));
    }
}

}  // namespace uigolden
