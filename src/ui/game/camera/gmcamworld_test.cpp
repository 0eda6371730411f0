#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_map.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/cinematic/cinescript_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The live world before the game has a map or agents: an empty world that
// the camera can run on without asking anything it must not.
TEST(GmCamLiveWorld, WithoutAMapOrAgentsItIsAnEmptyWorld) {
    CGmCamWorld* world = GmCamLiveWorld();
    EXPECT_EQ(world->MapId(), 0u);
    const CRect rect = world->MapRect();
    EXPECT_EQ(rect.x1 - rect.x0, 0.0f);
    EXPECT_EQ(world->MapAltitude(10, 20), 0.0f);
    TrnRect grid;
    EXPECT_FALSE(world->MapTerrainGrid(&grid));
    TArray<CVector3> line;
    world->MapTerrainLine({0, 0}, {100, 0}, &line);
    EXPECT_EQ(line.Count(), 0u);
    float fraction = 3;
    EXPECT_FALSE(world->MapLineOfSight({0, 0, 0}, {1, 0, 0}, 0x10, &fraction));
    EXPECT_FALSE(world->AgentValid(0));

    // The solver runs on it: no profile and no grid change nothing.
    GmCamSetWorld(world);
    GmCamState state;
    GmCamStateInit(&state);
    GmCamStateUpdate(&state, 0.1f, GMCAM_DEFAULT_RATE, {0, 0, -100}, {1, 0}, g_gmCamDefaultFov);
    EXPECT_FLOAT_EQ(state.target.current.z, -100);
    CVector3 eye = {0, 0, 50};
    GmCamSweepEye(&eye, 50);
    EXPECT_EQ(eye.z, 50.0f);
    GmCamSetWorld(nullptr);
}

// The live world plays the cinematic client's script for the camera's
// cinematic mode: the script's keyframe as the eye round its look-at point,
// and ended once the script has (points left as they were without one).
class GmCamLiveCinematic : public PropContextTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            IoApiInit();
            CinematicCliRegister();
        });
        PropContextTest::SetUp();
        TimeUseRealClock();
    }
    void TearDown() override {
        CinematicCliGameDisconnected();
        PropContextTest::TearDown();
    }
    template <class TRecord>
    static void Deliver(TRecord msg, uint32_t id) {
        msg.id = id;
        CinematicMsgHandler(id)(&msg, nullptr);
    }
};

TEST_F(GmCamLiveCinematic, TheScriptsCameraReachesTheCameraAndItsEnd) {
    CGmCamWorld* world = GmCamLiveWorld();
    CVector3 eye = {1, 2, 3}, target = {4, 5, 6};
    float fov = 1.0f;
    EXPECT_EQ(world->CinematicUpdate(0.1f, &eye, &target, &fov), GMCAM_CINEMATIC_ENDED);
    EXPECT_EQ(eye.x, 1.0f);
    EXPECT_EQ(target.z, 6.0f);

    CineScriptWriter w;
    w.Position(4, 100, 200, 0).Event(30, 1, 0, {4, 0}).Event(23, 1, 0, {400, 0, 0, 1}).Event(28, 1, 1000);
    for (const auto& bytes : w.Chunks()) {
        CinematicRecvChunk chunk{};
        chunk.bytesCount = uint32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), chunk.bytes);
        Deliver(chunk, CINEMATIC_SMSG_CHUNK);
    }
    Deliver(CinematicRecvChunk{}, CINEMATIC_SMSG_CHUNK);
    Deliver(CinematicRecvStart{}, CINEMATIC_SMSG_START);
    CinematicRecvPlayGroup group{};
    group.group = 1;
    Deliver(group, CINEMATIC_SMSG_PLAY_GROUP);
    Deliver(CinematicRecvEnd{}, CINEMATIC_SMSG_END);

    EXPECT_EQ(world->CinematicUpdate(0.1f, &eye, &target, &fov) & GMCAM_CINEMATIC_ENDED, 0u);
    EXPECT_NEAR(target.x, 100.0f, 1e-3f);
    EXPECT_NEAR(target.y, 200.0f, 1e-3f);
    const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 400.0f, 0.05f);
    EXPECT_GT(fov, 0.0f);
    EXPECT_EQ(world->CinematicUpdate(1.0f, &eye, &target, &fov), GMCAM_CINEMATIC_ENDED);
}

}  // namespace
