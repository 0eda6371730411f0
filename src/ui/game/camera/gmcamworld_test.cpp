#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_map.h"

#include "testing/zv_test.h"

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

}  // namespace
