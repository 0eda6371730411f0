/*
 * Checks each camera mode's behaviour by running the whole camera on a fake world, not by calling
 * a controller directly. A test raises a request, which builds the controller and applies its
 * presets at once, then steps frames and compares the state's targets and limits, the smoothed
 * outputs, and what the controller did to the world. Targets can be checked after a single frame,
 * while outputs trail behind them, so tests on m_eye and m_target mostly run several seconds of
 * frames first. The fixture starts and shuts down the camera around each test and follows agent 7
 * from the start.
 */
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"
#include "ui/game/camera/gmcamworld_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <string>

namespace {

using gmcamtest::CTestWorld;

// The controllers through the camera, stepped on a fixed frame time.
class GmCamControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // Ground at z 5000 is far below the agent, as up is toward smaller z; tests that need
        // terrain replace this.
        m_world.ground = [](float, float) { return 5000.0f; };
        m_world.agents[7].position = {0, 0, -100};
        m_world.controlled = 7;
        GmCamStartup();
        GmCamSetAgent(7);
    }
    void TearDown() override { GmCamShutdown(); }
    void Frames(int n, float e = 0.05f) {
        for (int i = 0; i < n; ++i)
            GmCamUpdate(e, &m_eye, &m_target, &m_fov);
    }
    GmCamState& State() { return *GmCamGetState(); }

    CTestWorld m_world;
    CVector3 m_eye = {0, 0, 0}, m_target = {0, 0, 0};
    float m_fov = 0;
};

TEST_F(GmCamControllers, FirstPersonLatchAndItsRelease) {
    Frames(1);
    // Zoom in notch by notch to exactly 25.
    for (int i = 0; i < 4; ++i)
        GmCamMouseWheel(1);
    // A notch is worth 93.75 here, so four of them take off 375. The value has to be exactly 25,
    // because the latch tests for equality.
    EXPECT_FLOAT_EQ(State().targetDistance, 25);
    EXPECT_TRUE(GmCamFirstPersonLatched());
    Frames(1);
    EXPECT_FLOAT_EQ(State().minDistance, 1);
    EXPECT_FLOAT_EQ(State().maxDistance, 2);
    EXPECT_FALSE(m_world.setMoves.empty()) << "the wheel turns the character";
    // Two notches out are not enough; the credit fades.
    GmCamMouseWheel(-2);
    EXPECT_TRUE(GmCamFirstPersonLatched());
    Frames(2, 1.0f);
    // The credit loses half a notch a second: 2 - 2 * 0.5 = 1. Two is not above the threshold of
    // 2, so the latch holds.
    EXPECT_NEAR(GmCamZoomOutCredit(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(State().targetDistance, 25) << "latched: the wheel does not zoom";
    // Three within about two seconds release it, one notch out.
    GmCamMouseWheel(-1);
    GmCamMouseWheel(-1);
    GmCamMouseWheel(-1);
    // The wheel only saves credit; the release happens in the next frame. With the 1 left over the
    // credit is 4, above the 2 needed.
    Frames(1);
    EXPECT_FALSE(GmCamFirstPersonLatched());
    EXPECT_FLOAT_EQ(GmCamZoomOutCredit(), 0);
    // The one notch out starts from 25 and fits only because the limits went back to [25, 900]
    // before it was applied.
    EXPECT_FLOAT_EQ(State().targetDistance, 25 + 93.75f);
    EXPECT_FLOAT_EQ(State().maxDistance, 900);
}

TEST_F(GmCamControllers, WheelAndInputPerController) {
    struct Case {
        uint32_t request;
        bool wheelZooms;
        bool inputTurns;
    };
    // Slow facing and cinematic ignore both inputs, behind facing ignores just the wheel. A false
    // entry also demands that the target stays exactly as it was.
    const Case cases[] = {
        {GMCAM_REQUESTS, true, true},   // default
        {GMCAM_REQUEST_SLOW_FACING, false, false},
        {GMCAM_REQUEST_BEHIND_FACING, false, true},
        {GMCAM_REQUEST_BEHIND_MOVEMENT, true, true},
        {GMCAM_REQUEST_ORBIT, true, true},
        {GMCAM_REQUEST_PAIR, true, true},
        {GMCAM_REQUEST_CINEMATIC, false, false},
        {GMCAM_REQUEST_SPECTATE, true, true},
        {GMCAM_REQUEST_FLY, true, true},
    };
    for (const Case& c : cases) {
        // The row before must leave nothing behind: a slow facing request still raised would
        // outrank the behind facing of the next row.
        GmCamReset();
        GmCamSetAgent(7);
        // GMCAM_REQUESTS stands for no request at all; passing it to GmCamSetMode would fail its
        // range assertion.
        if (c.request < GMCAM_REQUESTS)
            GmCamSetMode(c.request, 1);
        Frames(2);
        const float distance = State().targetDistance, yaw = State().targetYaw;
        GmCamMouseWheel(1);
        EXPECT_EQ(State().targetDistance != distance, c.wheelZooms) << "request " << c.request;
        GmCamMouseMove(GMCAM_INPUT_TURN, {20, 0});
        EXPECT_EQ(State().targetYaw != yaw, c.inputTurns) << "request " << c.request;
    }
}

TEST_F(GmCamControllers, OrbitPresetSpinAndItsStop) {
    Frames(3);
    GmCamSetMode(GMCAM_REQUEST_ORBIT, 1);
    GmCamState& s = State();
    // No frame has run since the request, so these values come from the presets applied when the
    // controller was made.
    EXPECT_FLOAT_EQ(s.minDistance, 150);
    EXPECT_EQ(s.style, GMCAM_STYLE_CURVE);
    EXPECT_FLOAT_EQ(s.curveMaxDist, 700);
    EXPECT_FLOAT_EQ(s.targetDistance, 700);
    EXPECT_FALSE(s.flags & GMCAM_FLAG_REMEMBER);
    Frames(1);
    const float yaw = s.targetYaw;
    Frames(10, 0.1f);
    // Ten frames of 0.1 make one second. The absolute value leaves the direction of the spin open.
    EXPECT_NEAR(std::fabs(s.targetYaw - yaw), 0.04f, 1e-4f) << "spins 0.04 a second";
    EXPECT_LT(s.targetLift, 0.0f) << "lift rises toward eye level";
    GmCamMouseMove(GMCAM_INPUT_TURN, {1, 0});
    // A single pixel of mouse movement is enough to leave the curve and end the spin.
    EXPECT_EQ(s.style, GMCAM_STYLE_FREE);
    const float stopped = s.targetYaw;
    Frames(10, 0.1f);
    EXPECT_FLOAT_EQ(s.targetYaw, stopped) << "no more spin for this controller";
    // A dead character is looked at on the ground.
    m_world.agents[7].healthFlags = GMCAM_HEALTH_DEAD;
    Frames(40, 0.1f);
    EXPECT_FLOAT_EQ(s.targetLift, 0);
    GmCamSetMode(GMCAM_REQUEST_ORBIT, 0);
    // Leaving orbit brings the normal minimum of 25 back at once, before another frame.
    EXPECT_FLOAT_EQ(s.minDistance, 25);
}

TEST_F(GmCamControllers, FlyKeysMoveTurnAndReport) {
    Frames(2);
    GmCamSetMode(GMCAM_REQUEST_FLY, 1);
    EXPECT_EQ(m_world.budget, 1u);
    EXPECT_TRUE(State().flags & GMCAM_FLAG_NO_TERRAIN);
    // Opposite keys replace each other; the report key is not handled.
    EXPECT_TRUE(GmCamFlyKeyDownHandled(87));
    EXPECT_TRUE(GmCamFlyKeyDownHandled(83));
    // Key 87 sets the forward bit and 83 the back bit. The word holds one of them at a time, so
    // the later press wins.
    EXPECT_EQ(GmCamFlyKeys(), GMCAM_FLY_BACK);
    EXPECT_TRUE(GmCamFlyKeyDownHandled(87));
    EXPECT_EQ(GmCamFlyKeys(), GMCAM_FLY_FORWARD);
    // The answer is false although the press is recorded: the report appears in the frames that
    // follow.
    EXPECT_FALSE(GmCamFlyKeyDownHandled(0));
    EXPECT_FALSE(GmCamFlyKeyDownHandled(123));
    const CVector3 before = State().target.current;
    Frames(10, 0.1f);
    const CVector3 after = State().target.current;
    const float moved = std::hypot(after.x - before.x, after.y - before.y);
    EXPECT_GT(moved, 50.0f) << "accelerating forward";
    // The report key stays down for all ten frames, yet one line is written. It takes a release
    // and a new press to get the second.
    ASSERT_EQ(m_world.texts.size(), 1u) << "the report once per press";
    EXPECT_EQ(m_world.texts[0].rfind(u"TargetPos: (", 0), 0u);
    EXPECT_NE(m_world.texts[0].find(u"Fov: (75)"), std::u16string::npos);
    GmCamFlyKeyUpHandled(0);
    GmCamFlyKeyUpHandled(87);
    Frames(1);
    GmCamFlyKeyDownHandled(0);
    Frames(1);
    EXPECT_EQ(m_world.texts.size(), 2u);
    GmCamFlyKeyUpHandled(0);
    // Up is toward smaller z; speed factor keys.
    GmCamFlyKeyDownHandled(27);
    const float z = State().target.current.z;
    Frames(10, 0.1f);
    EXPECT_LT(State().target.current.z, z);
    GmCamFlyKeyUpHandled(27);
    GmCamFlyKeyDownHandled(81);
    const float yaw = State().targetYaw;
    Frames(1, 0.1f);
    EXPECT_GT(State().targetYaw, yaw);
    GmCamFlyKeyUpHandled(81);
    GmCamFlyKeyDownHandled(7);
    // The factor is module state that outlives the controller; the faster key undoes the step of
    // the slower one and leaves it at 1.
    EXPECT_FLOAT_EQ(GmCamFlySpeedFactor(), 0.75f);
    GmCamFlyKeyDownHandled(8);
    EXPECT_FLOAT_EQ(GmCamFlySpeedFactor(), 1.0f);
    GmCamSetMode(GMCAM_REQUEST_FLY, 0);
    EXPECT_EQ(m_world.budget, 0u);
    EXPECT_FALSE(State().flags & (GMCAM_FLAG_NO_TERRAIN | GMCAM_FLAG_NO_SIGHT));
}

TEST_F(GmCamControllers, SpectatePresetOnceAndMarkers) {
    Frames(2);
    GmCamSetMode(GMCAM_REQUEST_SPECTATE, 1);
    GmCamState& s = State();
    EXPECT_FLOAT_EQ(s.curveMaxDist, 1400);
    EXPECT_FLOAT_EQ(s.targetDistance, 700);
    EXPECT_FLOAT_EQ(s.maxDistance, 1400);
    EXPECT_TRUE(s.flags & GMCAM_FLAG_KEEP_ABOVE);
    // The player's choice survives a rebuild.
    GmCamMouseWheel(2);
    const float chosen = s.targetDistance;
    // Setting the agent builds a new controller. The 700 preset must not be applied a second time,
    // or the player's zoom would be lost.
    GmCamSetAgent(7);
    EXPECT_FLOAT_EQ(s.targetDistance, chosen);
    Frames(40, 0.1f);
    // The agent is at z -100, and 100 higher is -200.
    EXPECT_NEAR(m_target.z, -200, 1.0f) << "100 over the agent";

    // A marker on the ground, and one the server no longer has.
    m_world.ground = [](float, float) { return -50.0f; };
    m_world.markers[3] = {500, 600};
    GmCamSetMarker(3);
    Frames(100, 0.1f);
    EXPECT_NEAR(m_target.x, 500, 1.0f);
    // A marker has no height of its own, so the ground supplies it: -50 - 100 = -150.
    EXPECT_NEAR(m_target.z, -150, 1.0f);
    m_world.markers.clear();
    // Marker 4 is not in the world, so there is no point to move to and the look-at point stays
    // where marker 3 was.
    GmCamSetMarker(4);
    Frames(20, 0.1f);
    EXPECT_NEAR(m_target.x, 500, 1.0f) << "stays on its last point";
    GmCamSetMode(GMCAM_REQUEST_SPECTATE, 0);
    EXPECT_FALSE(s.flags & GMCAM_FLAG_KEEP_ABOVE);
    EXPECT_FLOAT_EQ(s.maxDistance, 900);
}

TEST_F(GmCamControllers, DirectorAloneKeepsItsBearingAtFiveHundred) {
    Frames(2);
    // With agent 7 alone in the group there is nobody to turn toward, so the yaw should hold.
    m_world.lists[GMCAM_AGENTS_GROUP] = {7};
    GmCamSetMode(GMCAM_REQUEST_DIRECTOR, 1);
    Frames(1);
    const float yaw = State().targetYaw;
    Frames(100, 0.1f);
    EXPECT_NEAR(State().targetDistance, 500, 1e-3f);
    // The remainder drops whole turns, so a yaw that wrapped past pi does not count as a change.
    EXPECT_NEAR(std::remainder(State().targetYaw - yaw, 2 * GMCAM_PI), 0.0f, 0.2f);
    EXPECT_NEAR(m_target.x, 0, 1.0f);

    // A foe group 1500 away to the east: the look-at point leads toward it.
    m_world.agents[20] = {{1500, 0, -100}, {1, 0}, 100, 0, 0, 5};
    m_world.agents[21] = {{1500, 80, -100}, {1, 0}, 100, 0, 0, 5};
    m_world.lists[GMCAM_AGENTS_GROUP] = {7, 20, 21};
    Frames(200, 0.1f);
    // East is +x, which is yaw 0. The cosine is 1 there whatever whole turns the yaw contains.
    EXPECT_NEAR(std::cos(State().targetYaw), 1.0f, 0.1f) << "looks toward the foes";
}

TEST_F(GmCamControllers, PairCameraPartnersAndFallback) {
    m_world.mission = 686;
    m_world.agents[30] = {{400, 0, -100}, {1, 0}, 100, 0, 0, 0x6E6F6E63};
    m_world.agents[31] = {{0, 400, -100}, {1, 0}, 100, 0, 0, 0};
    // The list holds the player and agent 31 before agent 30, so a controller that simply took the
    // first entry would fail.
    m_world.lists[GMCAM_AGENTS_PARTNER] = {7, 31, 30};
    m_world.lists[GMCAM_AGENTS_FALLBACK] = {31};
    GmCamOnBuffAdded({2315, 0, 9});
    EXPECT_EQ(GmCamActiveMode(), GMCAM_MODE_PAIR);
    Frames(60, 0.1f);
    // The look-at point is the middle between (0, 0) and (400, 0).
    EXPECT_NEAR(m_target.x, 200, 1.0f) << "between the player and the 'nonc' partner";
    EXPECT_FLOAT_EQ(State().minDistance, 600);
    // Without agent 30 no entry qualifies as partner, so agent 31 from the fallback list is used
    // and the middle moves to (0, 200).
    m_world.lists[GMCAM_AGENTS_PARTNER] = {7, 31};
    Frames(60, 0.1f);
    EXPECT_NEAR(m_target.y, 200, 1.0f) << "the first agent of the fallback list";
    m_world.lists.clear();
    Frames(60, 0.1f);
    // With both lists empty the camera goes back to the player alone and to the normal limits.
    EXPECT_FLOAT_EQ(State().maxDistance, 900);
    EXPECT_NEAR(m_target.x, 0, 1.0f);
}

TEST_F(GmCamControllers, CinematicScriptsAndItsEnd) {
    GmCamSetMode(GMCAM_REQUEST_CINEMATIC, 1);
    m_world.cinEye = {0, 0, -300};
    m_world.cinTarget = {200, 0, -300};
    m_world.cinFov = 0.9f;
    Frames(1);
    EXPECT_FLOAT_EQ(m_eye.x, 0);
    EXPECT_FLOAT_EQ(m_fov, 0.9f);
    // The reverse eye is the eye mirrored through the look-at point: 2 * 200 - 0 = 400.
    EXPECT_FLOAT_EQ(State().reverseEye.current.x, 400);
    // A field of view of zero or no number keeps the one before.
    m_world.cinFov = 0;
    Frames(1);
    EXPECT_FLOAT_EQ(m_fov, 0.9f);
    m_world.cinFov = std::nanf("");
    Frames(1);
    EXPECT_FLOAT_EQ(m_fov, 0.9f);
    // Smooth: the eye moves around the look-at point.
    m_world.cinFlags = GMCAM_CINEMATIC_SMOOTH;
    m_world.cinFov = 0.9f;
    m_world.cinEye = {200, -200, -300};
    Frames(1);
    EXPECT_GT(m_eye.x, 0.0f);
    EXPECT_LT(m_eye.x, 200.0f);
    // The old eye (0, 0) and the new one (200, -200) are both 200 from the look-at point (200, 0).
    // A straight path would cut inside, down to about 141 halfway.
    EXPECT_NEAR(std::hypot(m_eye.x - 200, m_eye.y), 200, 1.0f) << "on the circle";
    m_world.cinFlags = GMCAM_CINEMATIC_ENDED;
    Frames(1);
    // The controller's end lowers the request within the frame, so the default mode is active
    // without a call from outside. The last frame below runs the controller that took over.
    EXPECT_EQ(GmCamGetMode(GMCAM_REQUEST_CINEMATIC), 0u);
    EXPECT_EQ(GmCamActiveMode(), GMCAM_MODE_DEFAULT);
    Frames(1);
}

TEST_F(GmCamControllers, BehindFacingFollowsTheCharactersFacingUnlessSteered) {
    GmCamSetMode(GMCAM_REQUEST_BEHIND_FACING, 1);
    m_world.agents[7].facing = {0, 1};
    // GmCamMouseSteering answers true during the first second after a reset; 5 puts the camera
    // past that.
    GmCamGetState()->sinceReset = 5;
    Frames(60, 0.1f);
    EXPECT_NEAR(State().targetYaw, GMCAM_PI / 2, 1e-3f);
    // With a focus agent it turns toward it at rate 3.
    m_world.agents[8].position = {-300, 0, -100};
    GmCamSetFocusAgent(8);
    Frames(1, 0.1f);
    // From (0, 0) the focus agent lies along -x, at pi or -pi, which are the same bearing; hence
    // the absolute value.
    EXPECT_NEAR(std::fabs(State().targetYaw), GMCAM_PI, 1e-3f);
    EXPECT_FLOAT_EQ(State().rate, 3.0f);
}

TEST_F(GmCamControllers, DefaultFollowsTheWalkingCharacter) {
    m_world.agents[7].facing = {0, -1};
    m_world.moveDirection = {0, -1};
    m_world.movedRecently = true;
    // Makes walking more recent than camera input and actions, which is what GmCamWalking asks
    // for.
    GmCamNoteWalk();
    Frames(1);
    EXPECT_NEAR(State().targetYaw, -GMCAM_PI / 2, 1e-3f);
    ASSERT_FALSE(m_world.setMoves.empty());
    EXPECT_FLOAT_EQ(m_world.setMoves.back().y, -1);
    // A short character is looked at lower on its body.
    m_world.agents[7].charFlags = GMCAM_CHAR_FLAG_SHORT;
    Frames(60, 0.1f);
    // The short eye level is 0.33 of the height of 100, so the point is 33 above the agent's z.
    EXPECT_NEAR(m_target.z, -100 - 33, 0.5f);
}

}  // namespace
