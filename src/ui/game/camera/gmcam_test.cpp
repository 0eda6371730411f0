/*
 * Drives the camera through its public functions against a fake world and checks what comes out:
 * which mode wins, when a view is produced, how shake, fading and effects act, and how input
 * changes the camera state. The fixture fills the world, starts the camera and steps it with
 * explicit frame times, so nothing depends on a real clock. Changes to the world show up after a
 * frame, so a test changes something, runs Frame and then reads the outputs or GmCamGetState.
 * Where a test needs an exact eye and look-at point, it raises the cinematic request and sets both
 * in the world.
 */
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"
#include "ui/game/camera/gmcamworld_testing.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using gmcamtest::CTestWorld;

class GmCamera : public ::testing::Test {
protected:
    void SetUp() override {
        // Up is toward smaller z, so ground at 5000 lies far below the agent at -100 and keeps the
        // terrain out of the results.
        m_world.ground = [](float, float) { return 5000.0f; };
        m_world.agents[7].position = {100, 200, -100};
        m_world.controlled = 7;
        GmCamStartup();
    }
    void TearDown() override { GmCamShutdown(); }
    void Frame(float e = 0.016f) { GmCamUpdate(e, &m_eye, &m_target, &m_fov); }
    // Until the view stands still.
    void Settle() {
        // 300 steps of 0.05 are 15 seconds of camera time, enough for the smoothing to die out.
        for (int i = 0; i < 300; ++i)
            Frame(0.05f);
    }

    CTestWorld m_world;
    CVector3 m_eye = {0, 0, 0}, m_target = {0, 0, 0};
    float m_fov = 0;
};

TEST_F(GmCamera, ModePriorityTable) {
    GmCamSetAgent(7);
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> requests;   // {request, on} in order
        uint32_t mode;
    };
    // Read together, the rows give the order fly, director, spectate, cinematic, orbit, pair, slow
    // facing, behind facing, behind movement. The order of raising does not matter: {4, 3} ends in
    // behind facing although 4 came first. The rows that lower a request again show the next lower
    // one taking over.
    const Case cases[] = {
        {{}, GMCAM_MODE_DEFAULT},
        {{{5, 1}}, GMCAM_MODE_DEFAULT},
        {{{9, 1}}, GMCAM_MODE_DEFAULT},
        {{{3, 1}, {6, 1}}, GMCAM_MODE_SLOW_FACING},
        {{{3, 1}, {6, 1}, {6, 0}}, GMCAM_MODE_BEHIND_FACING},
        {{{4, 1}}, GMCAM_MODE_BEHIND_MOVEMENT},
        {{{4, 1}, {3, 1}}, GMCAM_MODE_BEHIND_FACING},
        {{{10, 1}, {6, 1}}, GMCAM_MODE_PAIR},
        {{{10, 1}, {1, 1}}, GMCAM_MODE_ORBIT},
        {{{1, 1}, {0, 1}}, GMCAM_MODE_CINEMATIC},
        {{{0, 1}, {7, 1}}, GMCAM_MODE_SPECTATE},
        {{{7, 1}, {8, 1}}, GMCAM_MODE_DIRECTOR},
        {{{8, 1}, {2, 1}}, GMCAM_MODE_FLY},
        {{{3, 1}, {2, 1}, {2, 0}}, GMCAM_MODE_BEHIND_FACING},
    };
    for (const Case& c : cases) {
        // Requests stay raised until they are cleared, so a leftover from the row before could
        // outrank the one under test.
        for (uint32_t r = 0; r < GMCAM_REQUESTS; ++r)
            GmCamSetMode(r, 0);
        for (const auto& [request, on] : c.requests)
            GmCamSetMode(request, on);
        EXPECT_EQ(GmCamActiveMode(), c.mode) << "case with " << c.requests.size() << " requests";
        EXPECT_TRUE(GmCamHasController());
    }
    GmCamSetMode(5, 1);
    EXPECT_EQ(GmCamGetMode(5), 1u);
    EXPECT_ASSERT(GmCamSetMode(11, 1), "mode < arrsize");
}

TEST_F(GmCamera, SpectatingWithoutSubjectHasNoController) {
    GmCamSetMode(GMCAM_REQUEST_SPECTATE, 1);
    EXPECT_FALSE(GmCamHasController());
    Frame();
    // m_fov still holds the fixture's 0, which a produced view would have overwritten.
    EXPECT_EQ(m_fov, 0.0f) << "outputs untouched";
    GmCamSetAgent(7);
    EXPECT_TRUE(GmCamHasController());
    Frame();
    EXPECT_NE(m_fov, 0.0f);
    GmCamOnAgentRemoved(7);
    EXPECT_FALSE(GmCamHasController());
    // Other modes fall back to an idle default controller.
    GmCamReset();
    // The world has no agent 99, so the controller exists but yields no view, and the outputs keep
    // their values.
    GmCamSetAgent(99);
    EXPECT_TRUE(GmCamHasController());
    m_fov = 0;
    Frame();
    EXPECT_EQ(m_fov, 0.0f);
}

TEST_F(GmCamera, BuffTableRaisesThePairCameraAndReplaysToNewControllers) {
    GmCamSetAgent(7);
    m_world.mission = 500;
    GmCamOnBuffAdded({2311, 0, 1});
    EXPECT_EQ(GmCamGetMode(GMCAM_REQUEST_PAIR), 0u) << "not a pair mission";
    GmCamOnBuffRemoved(1);
    // Both the skill and the mission count. Neighbouring skills mark the edges: 2327 raises the
    // pair camera and 2328 does not, 2410 does and 2409 does not.
    const struct {
        uint32_t skill, mission;
        bool pair;
    } cases[] = {{2310, 686, true}, {2327, 687, true}, {2401, 688, true}, {2410, 686, true},
                 {2409, 686, false}, {2328, 686, false}, {2504, 686, false}};
    for (const auto& c : cases) {
        m_world.mission = c.mission;
        GmCamOnBuffAdded({c.skill, 0, 40});
        EXPECT_EQ(GmCamActiveMode() == GMCAM_MODE_PAIR, c.pair) << c.skill;
        GmCamOnBuffRemoved(40);
        EXPECT_EQ(GmCamActiveMode(), GMCAM_MODE_DEFAULT) << c.skill;
    }
    GmCamOnBuffRemoved(12345);   // unknown: nothing

    // The high view lifts the look-at point 180 and puts it 150 ahead, and a
    // rebuilt controller still knows of it.
    m_world.agents[7].facing = {0, 1};
    // The effect arrives while the default controller runs. The mode request below then replaces
    // that controller, so the new one can know of the effect only if the camera passes it on.
    GmCamOnBuffAdded({GMCAM_SKILL_HIGH_VIEW, 0, 41});
    GmCamSetFocusAgent(0);
    GmCamSetMode(GMCAM_REQUEST_BEHIND_MOVEMENT, 1);
    Frame();
    // The agent stands at (100, 200, -100) and faces +y, so y is 200 + 150 = 350 and z is -100 -
    // 180 = -280.
    EXPECT_NEAR(m_target.y, 350, 1e-3f);
    EXPECT_NEAR(m_target.z, -280, 1e-3f);
    EXPECT_FLOAT_EQ(GmCamGetState()->minDistance, 400);
    EXPECT_FLOAT_EQ(GmCamGetState()->maxDistance, 550);
    GmCamOnBuffRemoved(41);
    Frame();
    EXPECT_FLOAT_EQ(GmCamGetState()->maxDistance, 900);
}

TEST_F(GmCamera, ShakeOnASeededGenerator) {
    GmCamSetAgent(7);
    Settle();
    const CVector3 still = m_eye;
    // The seed is set right before the shake, so random numbers drawn while settling cannot shift
    // the sequence.
    m_world.seed = 42;
    GmCamShake(10, 1.0f);
    Frame();
    const CVector3 shaken = m_eye;
    EXPECT_NE(shaken.x, still.x);
    // The amplitude is the full width of the shake: 10 allows 5 to either side.
    EXPECT_LE(std::fabs(m_eye.x - still.x), 5.0f);
    // The same seed shakes the same way.
    GmCamReset();
    GmCamSetAgent(7);
    Settle();
    m_world.seed = 42;
    GmCamShake(10, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(m_eye.x, shaken.x);
    // Time runs out.
    Frame(2.0f);
    Frame();
    EXPECT_NEAR(m_eye.x, still.x, 1e-3f);

    // A smooth shake starts at its middle offset and a jitter request during
    // it prolongs it instead of switching.
    GmCamShakeSmooth(20, 0.5f, 0.5f);
    CVector3 eye, target;
    float fov;
    // No time has passed since the last frame, whose m_eye had no shake in it, so the difference
    // is the shake offset alone.
    GmCamGetView(true, &eye, &target, &fov);
    const float offset = eye.x - m_eye.x;
    EXPECT_LE(std::fabs(offset), 10.0f);
    EXPECT_NEAR(target.x - m_target.x, offset, 1e-3f) << "the same offset on both";
    GmCamShake(99, 3.0f);
    // Two seconds outlast the smooth shake's own 0.5 but not the 3 that the jitter request asked
    // for, so the shake is still running here.
    Frame(1.0f);
    Frame(1.0f);
    const CVector3 a = m_eye;
    GmCamGetView(true, &eye, &target, &fov);
    EXPECT_FLOAT_EQ(eye.x, a.x) << "smooth: the same offset until time moves";
    Frame(2.0f);
    Frame(0.016f);
    EXPECT_NEAR(m_eye.x, still.x, 1e-2f) << "over";
}

TEST_F(GmCamera, OwnCharacterFadesAsTheEyeComesClose) {
    GmCamSetAgent(7);
    GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 1);
    struct Case {
        float distance;
        uint32_t agent;
        uint8_t alpha;
    };
    // Alpha climbs linearly from 0 at 55 to 255 at 65: 60 gives 127.5, rounded to 128, and 63
    // gives 0.8 * 255 = 204. From 65 on no agent counts as faded.
    const Case cases[] = {{60, 7, 128}, {55, 7, 0}, {40, 7, 0}, {63, 7, 204}, {65, 0, 255}, {300, 0, 255}};
    for (const Case& c : cases) {
        // What counts is the distance from the eye to the look-at point. The character itself
        // stands about 458 from this eye in every row.
        m_world.cinEye = {0, 0, -500};
        m_world.cinTarget = {c.distance, 0, -500};
        Frame();
        EXPECT_EQ(GmCamFadedAgent(), c.agent) << c.distance;
        EXPECT_EQ(GmCamFadedAlpha(), c.alpha) << c.distance;
        if (c.agent) {
            EXPECT_EQ(m_world.alphas[7], c.alpha) << c.distance;
        }
    }
    EXPECT_EQ(m_world.alphas[7], 255) << "restored beyond 65";
    ASSERT_FALSE(m_world.hidden.empty());
    EXPECT_FALSE(m_world.hidden.back());
    EXPECT_TRUE(std::count(m_world.hidden.begin(), m_world.hidden.end(), true) > 0) << "told when invisible";

    // Close again: invisible.
    m_world.cinEye = {0, 0, -500};
    m_world.cinTarget = {30, 0, -500};
    Frame();
    EXPECT_EQ(GmCamFadedAlpha(), 0);
    // While the high view is held the fade stays as it is.
    GmCamOnBuffAdded({GMCAM_SKILL_HIGH_VIEW, 0, 3});
    // At 300 the character would be opaque again, so an alpha still at 0 shows that the fade is on
    // hold.
    m_world.cinTarget = {300, 0, -500};
    Frame();
    EXPECT_EQ(GmCamFadedAlpha(), 0);
}

TEST_F(GmCamera, SubjectFocusReverseViewAndDegenerateViews) {
    GmCamSetAgent(7);
    GmCamSetFocusAgent(8);
    EXPECT_EQ(GmCamGetFocusAgent(), 8u);
    GmCamSetFocusAgent(7);
    EXPECT_EQ(GmCamGetFocusAgent(), 0u) << "the followed agent clears the focus";
    GmCamSetFocusAgent(8);
    GmCamSetFocusAgent(8);
    EXPECT_EQ(GmCamGetFocusAgent(), 0u) << "the same focus again clears it";

    GmCamSetMode(GMCAM_REQUEST_FLY, 1);
    GmCamSetReverseView(1);
    Frame();
    CVector3 eye, target;
    float fov;
    GmCamGetView(true, &eye, &target, &fov);
    EXPECT_EQ(eye.x, GmCamGetState()->eye.current.x) << "no reverse eye while flying";
    GmCamSetMode(GMCAM_REQUEST_FLY, 0);
    GmCamSetReverseView(1);
    Frame();
    GmCamGetView(true, &eye, &target, &fov);
    EXPECT_EQ(eye.x, GmCamGetState()->reverseEye.current.x);
    GmCamGetView(false, &eye, &target, &fov);
    EXPECT_EQ(eye.x, GmCamGetState()->eye.current.x);

    // A vertical view gives the last good one.
    GmCamSetReverseView(0);
    GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 1);
    // Eye and look-at point differ in x alone, a level view with a clear bearing that can serve as
    // the last good one.
    m_world.cinEye = {10, 20, -500};
    m_world.cinTarget = {110, 20, -500};
    Frame();
    const CVector3 good = m_eye;
    // Now x and y are equal and just z differs, so the view has no horizontal direction and no yaw
    // can be taken from it.
    m_world.cinTarget = {10, 20, -100};
    Frame();
    EXPECT_EQ(m_eye.x, good.x);
    EXPECT_EQ(m_target.x, 110.0f);
    CVector3 dir;
    GmCamGetViewDir(&dir);
    EXPECT_FALSE(dir.x == 0 && dir.y == 0);
    CVector3 position, look;
    GmCamQueryView(&position, &look, &fov);
    EXPECT_EQ(position.x, m_eye.x);
}

TEST_F(GmCamera, InputReachesTheControllerAndSettings) {
    GmCamSetAgent(7);
    Frame();
    GmCamState* state = GmCamGetState();
    const float yaw = state->targetYaw;
    GmCamSetInvertY(true);
    GmCamMouseMove(GMCAM_INPUT_TURN, {-10, -10});
    // Yaw runs against the mouse: 10 pixels to the left add 10 pixels' worth of angle.
    EXPECT_NEAR(state->targetYaw, yaw + 10 * GMCAM_RADIANS_PER_PIXEL, 1e-5f);
    EXPECT_LT(state->targetPitch, 0.224f) << "inverted";
    EXPECT_EQ(state->sinceCameraInput, 0.0f);
    GmCamSetInvertY(false);
    GmCamSetKeyRotation({0.5f, 0});
    const float before = state->targetYaw;
    Frame(0.01f);
    // A key rate counts as 1600 pixels a second, so 0.5 held for 0.01 seconds turns like a mouse
    // move of 8 pixels.
    EXPECT_NEAR(state->targetYaw, before - 0.5f * 0.01f * 1600 * GMCAM_RADIANS_PER_PIXEL, 1e-4f);
    GmCamSetKeyRotation({0, 0});
    GmCamSetFreeLook(true);
    EXPECT_TRUE(GmCamIsFreeLook());
    GmCamNoteWalk();
    GmCamNoteAction();
    GmCamNoteTargetAction();
    EXPECT_EQ(state->sinceWalk, 0.0f);
    EXPECT_EQ(state->sinceTargetAction, 0.0f);
    GmCamSetSensitivity(0);
    // Zero is raised to a small floor, so the mouse cannot be switched off by the setting.
    EXPECT_FLOAT_EQ(g_gmCamSensitivity, 0.001f);
    GmCamSetSensitivity(1);
    GmCamSetFov(90);
    EXPECT_FLOAT_EQ(g_gmCamDefaultFov, GMCAM_PI / 2);
    GmCamSetFov(75);

    m_world.ground = [](float, float) { return -300.0f; };
    CVector3 eye, target;
    GmCamGetDefaultEye({50, 60}, 0, &eye, &target);
    // The look-at point is 80 above the ground: -300 - 80 = -380. At yaw 0 the eye sits 400 behind
    // it along -x and is raised by the pitch of 0.224, which gives about x = -340 and z = -469.
    EXPECT_FLOAT_EQ(target.z, -380);
    EXPECT_NEAR(eye.x, 50 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(eye.z, -380 - 400 * std::sin(0.224f), 1e-3f);
}

}  // namespace
