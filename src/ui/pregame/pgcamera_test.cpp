/*
 * Checks the camera without a graphics device: start values, the targets of each mode, the idle
 * turn, the springs, the orbit, mouse drags and zoom, and framing. Most tests run a table of cases
 * through a fresh camera from CameraAt, so no case depends on the one before. Expected numbers are
 * mostly written out as literals instead of taken from the header, so a changed constant shows up
 * as a failure.
 */
#include "ui/pregame/pgcamera.h"

#include "testing/zv_test.h"

#include <cmath>

namespace {

// Writes the mode directly instead of calling PgCameraSetMode, so targets and offset keep the idle
// start values in whichever mode is asked for.
CPgCamera CameraAt(uint32_t mode) {
    CPgCamera camera;
    PgCameraInit(&camera);
    camera.mode = mode;
    return camera;
}

TEST(PgCamera, StartsIdleAtTheStartValues) {
    CPgCamera camera;
    PgCameraInit(&camera);
    EXPECT_EQ(camera.mode, uint32_t(PG_CAMERA_MODE_IDLE));
    const CMathSmooth* smooths[] = {&camera.pitch, &camera.distance, &camera.fov, &camera.yaw};
    const float values[] = {0.0f, 100.0f, 1.3089970f, 0.0f};
    // Exact comparison is right here, because PgCameraInit stores constants and computes nothing.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(smooths[i]->time, 1.0f) << i;
        EXPECT_EQ(smooths[i]->current, values[i]) << i;
        EXPECT_EQ(smooths[i]->target, values[i]) << i;
        EXPECT_EQ(smooths[i]->velocity, 0.0f) << i;
    }
    EXPECT_EQ(camera.offset.time, 1.0f);
    EXPECT_EQ(camera.offset.currentX, -50.0f);
    EXPECT_EQ(camera.offset.currentY, 75.0f);
    EXPECT_EQ(camera.offset.targetX, -50.0f);
    EXPECT_EQ(camera.offset.targetY, 75.0f);
    EXPECT_EQ(camera.height, 70.0f);
    EXPECT_EQ(camera.heightMin, 70.0f);
    EXPECT_EQ(camera.heightMax, 70.0f);
}

TEST(PgCamera, ModesSetTheirTargets) {
    const float unchanged = -7.0f;   // a target the mode leaves alone keeps this
    struct Case {
        uint32_t from, to;
        float pitch, distance, fov, yaw;
        uint32_t flags;
    };
    // The last three rows belong together: entering the full view from idle sets pitch, distance
    // and yaw, while from the body or face view just the field of view changes. Flags of 7 are
    // yaw, pitch and zoom together.
    const Case cases[] = {
        {3, 0, 0.0f, 100.0f, 1.3089970f, unchanged, 0},
        {0, 1, 0.0190058f, 120.00001f, 1.3089970f, unchanged, PG_CAMERA_ALLOW_YAW},
        {0, 2, 0.0190058f, 85.0f, 0.8726646f, 0.0f, 7},
        {0, 3, 0.0190058f, 100.0f, 1.3089970f, 0.0f, 7},
        {1, 3, unchanged, unchanged, 1.3089970f, unchanged, 7},
        {2, 3, unchanged, unchanged, 1.3089970f, unchanged, 7},
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(c.from);
        // No mode sets a target of -7, so a target that was written when it should have been left
        // alone cannot go unnoticed.
        camera.pitch.target = camera.distance.target = camera.fov.target = camera.yaw.target = unchanged;
        PgCameraSetMode(&camera, c.to);
        EXPECT_EQ(camera.mode, c.to);
        EXPECT_EQ(camera.pitch.target, c.pitch) << c.from << "->" << c.to;
        EXPECT_EQ(camera.distance.target, c.distance) << c.from << "->" << c.to;
        EXPECT_EQ(camera.fov.target, c.fov) << c.from << "->" << c.to;
        EXPECT_EQ(camera.yaw.target, c.yaw) << c.from << "->" << c.to;
        EXPECT_EQ(PgCameraModeFlags(c.to), c.flags) << c.to;
    }
    // The body view stands just beyond 120.
    EXPECT_EQ(120.00001f, std::nextafter(120.0f, 200.0f));
}

TEST(PgCamera, TheIdleTurnWrapsOnlyAbovePi) {
    struct Case {
        float yaw, dt, expected;
    };
    const float pi = 3.14159265f;
    // The expected sums repeat the order of the code's own float operations, which is what lets
    // them be compared exactly. The last row goes 0.005 beyond pi and comes out near -pi.
    const Case cases[] = {
        {0.0f, 1.0f, 0.01f},
        {1.0f, 0.5f, 1.0f + 0.005f},
        {pi - 0.01f, 1.0f, (pi - 0.01f) + 0.01f},   // reaches pi: not above it
        {pi - 0.005f, 1.0f, ((pi - 0.005f) + 0.01f) - 6.28318531f},
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(PG_CAMERA_MODE_IDLE);
        camera.yaw.current = camera.yaw.target = c.yaw;
        PgCameraAdvance(&camera, c.dt);
        // Current and target move together, so the spring leaves them be.
        EXPECT_EQ(camera.yaw.current, c.expected) << c.yaw;
        EXPECT_EQ(camera.yaw.target, c.expected) << c.yaw;
        EXPECT_EQ(camera.yaw.velocity, 0.0f);
    }
    // Out of mode 0 the yaw only follows its target.
    CPgCamera still = CameraAt(PG_CAMERA_MODE_FULL);
    // Current yaw and target are both 0, so any movement could come just from the idle turn.
    PgCameraAdvance(&still, 1.0f);
    EXPECT_EQ(still.yaw.current, 0.0f);
}

TEST(PgCamera, AdvanceStepsEverySpring) {
    CPgCamera camera = CameraAt(PG_CAMERA_MODE_IDLE);
    // Gives pitch, distance and field of view new targets. The offset is set by hand below because
    // a mode change does not touch it.
    PgCameraSetMode(&camera, PG_CAMERA_MODE_FACE);
    camera.offset.targetX = 0.0f;
    camera.offset.targetY = 35.0f;
    // The copy is stepped with the same spring functions, so this test checks which springs move
    // and by what dt, not the spring formula itself.
    CPgCamera expected = camera;
    PgCameraAdvance(&camera, 0.25f);
    MathSmoothDamp(&expected.pitch, 0.25f);
    MathSmoothDamp2(&expected.offset, 0.25f);
    MathSmoothDamp(&expected.distance, 0.25f);
    MathSmoothDamp(&expected.fov, 0.25f);
    MathSmoothDamp(&expected.yaw, 0.25f);
    EXPECT_EQ(camera.pitch.current, expected.pitch.current);
    EXPECT_EQ(camera.offset.currentX, expected.offset.currentX);
    EXPECT_EQ(camera.offset.currentY, expected.offset.currentY);
    EXPECT_EQ(camera.distance.current, expected.distance.current);
    EXPECT_EQ(camera.fov.current, expected.fov.current);
    // After a quarter of a second the distance has left 100 but not yet reached 85, so the change
    // is a glide and not a jump.
    EXPECT_LT(camera.distance.current, 100.0f);
    EXPECT_GT(camera.distance.current, 85.0f);
    // A long time later the camera rests at the targets.
    for (int i = 0; i < 1000; i++)
        PgCameraAdvance(&camera, 0.02f);
    // The loop above ran 1000 steps of 0.02, 20 seconds against a spring time of 1, so what
    // remains is within these small tolerances.
    EXPECT_NEAR(camera.distance.current, 85.0f, 1e-3f);
    EXPECT_NEAR(camera.fov.current, 0.8726646f, 1e-5f);
    EXPECT_NEAR(camera.offset.currentY, 35.0f, 1e-3f);
}

TEST(PgCamera, OrbitsTheCentre) {
    struct Case {
        float yaw, pitch, distance, ox, oy;
        CVector3 centre, eye, look;
    };
    const float half = 1.57079633f;
    // The second row traced: the offset -50 moves the look-at point from y 20 to -30 and the
    // height 75 puts it at z -75; the eye stands 100 further along +y, at 70.
    const Case cases[] = {
        // Yaw 0 looks along -y from the +y side; the offset raises the look-at point.
        {0.0f, 0.0f, 100.0f, 0.0f, 35.0f, {0, 0, 0}, {0, 100, -35}, {0, 0, -35}},
        {0.0f, 0.0f, 100.0f, -50.0f, 75.0f, {10, 20, 0}, {10, 70, -75}, {10, -30, -75}},
        {half, 0.0f, 100.0f, 0.0f, 0.0f, {0, 0, 0}, {100, 0, 0}, {0, 0, 0}},
        // A positive pitch lifts the eye (negative z) to look down.
        {0.0f, half, 50.0f, 0.0f, 0.0f, {0, 0, 0}, {0, 0, -50}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(PG_CAMERA_MODE_FULL);
        camera.centre = c.centre;
        camera.yaw.current = camera.yaw.target = c.yaw;
        camera.pitch.current = camera.pitch.target = c.pitch;
        camera.distance.current = c.distance;
        camera.distance.target = c.distance;
        camera.offset.currentX = camera.offset.targetX = c.ox;
        camera.offset.currentY = camera.offset.targetY = c.oy;
        // Current values and targets were set alike, so both ways of computing must give the same
        // points.
        for (bool targets : {false, true}) {
            CVector3 eye, look;
            PgCameraCompute(&camera, targets, &eye, &look);
            EXPECT_NEAR(eye.x, c.eye.x, 1e-4f);
            EXPECT_NEAR(eye.y, c.eye.y, 1e-4f);
            EXPECT_NEAR(eye.z, c.eye.z, 1e-4f);
            EXPECT_NEAR(look.x, c.look.x, 1e-4f);
            EXPECT_NEAR(look.y, c.look.y, 1e-4f);
            EXPECT_NEAR(look.z, c.look.z, 1e-4f);
        }
    }
    // Current values draw, targets frame.
    CPgCamera camera = CameraAt(PG_CAMERA_MODE_FULL);
    // Now the two differ: the current distance is still the start value of 100.
    camera.distance.target = 200.0f;
    CVector3 eye, look;
    PgCameraCompute(&camera, false, &eye, &look);
    // At yaw 0 and pitch 0 the whole distance lies along y, so this difference is the distance
    // itself.
    EXPECT_FLOAT_EQ(eye.y - look.y, 100.0f);
    PgCameraCompute(&camera, true, &eye, &look);
    EXPECT_FLOAT_EQ(eye.y - look.y, 200.0f);
}

TEST(PgCamera, DragsTurnAtOnceWithinTheLimits) {
    const float k = 0.0013962634f;
    const float pi = 3.14159265f;
    struct Case {
        uint32_t mode;
        float yaw, pitch, dx, dy;
        float expectYaw, expectPitch;
    };
    // In the limit rows 1000 units are worth about 1.396 radians, far beyond either pitch limit.
    // In the first row across pi, 3.1 + 0.1396 = 3.2396 wraps to about -3.0436; the next row is
    // its mirror image.
    const Case cases[] = {
        {3, 0.0f, 0.0f, 100.0f, 0.0f, 100.0f * k, 0.0f},
        {3, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, -(100.0f * k)},
        {3, 0.0f, 0.0f, 0.0f, 1000.0f, 0.0f, -0.24504423f},    // stops at the lower limit
        {3, 0.0f, 0.5f, 0.0f, -1000.0f, 0.0f, 0.9424779f},     // and the upper one
        {3, 3.1f, 0.0f, 100.0f, 0.0f, (3.1f + 100.0f * k) - 6.28318531f, 0.0f},   // across pi
        {3, -3.1f, 0.0f, -100.0f, 0.0f, (-3.1f + -100.0f * k) + 6.28318531f, 0.0f},
        {2, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f * k, -(10.0f * k)},
        {1, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f * k, 0.0f},   // the body view turns, no pitch
        {0, 0.5f, 0.25f, 10.0f, 10.0f, 0.5f, 0.25f},      // idle: nothing
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(c.mode);
        camera.yaw.current = c.yaw;
        // The targets start away from the current values, which shows that a drag counts from the
        // current value and pulls the target along.
        camera.yaw.target = 2.0f;
        camera.pitch.current = c.pitch;
        camera.pitch.target = 0.3f;
        PgCameraDragTurn(&camera, c.dx, c.dy);
        EXPECT_EQ(camera.yaw.current, c.expectYaw) << c.mode << " " << c.dx;
        EXPECT_EQ(camera.pitch.current, c.expectPitch) << c.mode << " " << c.dy;
        // The yaw stays above -pi and may equal pi, so each direction has a single value.
        EXPECT_GT(camera.yaw.current, -pi);
        EXPECT_LE(camera.yaw.current, pi);
        // Target and current agree just where the drag was allowed to act: yaw in every mode but
        // idle, pitch in modes 2 and 3. Elsewhere the target keeps its own starting value.
        if (c.dx != 0.0f && c.mode != 0) {
            EXPECT_EQ(camera.yaw.target, camera.yaw.current);
        }
        if (c.dy != 0.0f && c.mode >= 2) {
            EXPECT_EQ(camera.pitch.target, camera.pitch.current);
        }
    }
}

TEST(PgCamera, ZoomKeepsTheDistanceInItsRange) {
    struct Case {
        uint32_t mode;
        float distance;
        int32_t wheel;
        float dragDy;
        float expected;
    };
    // The clamped rows traced: 90 - 13.75 = 76.25 stops at 85, and three notches outwards give 240
    // + 41.25 = 281.25, which stops at 250. A drag of 0.01 is worth 7.5, and one of -1 asks for
    // 850 and gets 250.
    const Case cases[] = {
        {3, 100.0f, 120, 0.0f, 100.0f - 13.75f},
        {3, 100.0f, -240, 0.0f, 100.0f + 27.5f},
        {2, 90.0f, 120, 0.0f, 85.0f},        // clamped below
        {3, 240.0f, -360, 0.0f, 250.0f},     // and above
        {0, 100.0f, 120, 0.0f, 100.0f},      // idle: the wheel does nothing
        {1, 100.0f, 120, 0.0f, 100.0f},      // the body view never zooms
        {3, 100.0f, 0, 0.01f, 100.0f - 7.5f},
        {3, 100.0f, 0, -1.0f, 250.0f},
        {1, 100.0f, 0, -1.0f, 100.0f},
        {0, 100.0f, 0, 0.01f, 100.0f},
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(c.mode);
        camera.distance.current = camera.distance.target = c.distance;
        // A row tests either the wheel or the drag; a wheel value of 0 selects the drag.
        if (c.wheel)
            PgCameraWheel(&camera, c.wheel);
        else
            PgCameraDragZoom(&camera, c.dragDy);
        EXPECT_FLOAT_EQ(camera.distance.current, c.expected) << c.mode << " " << c.wheel << " " << c.dragDy;
        // Holds for the refused rows too, as both values started out equal.
        EXPECT_EQ(camera.distance.target, camera.distance.current);
    }
}

TEST(PgCamera, FramingFitsTheCharacter) {
    struct Case {
        uint32_t mode;
        float height, heightMin, heightMax, visible;
        float expectX, expectY, expectHeight;
    };
    // In the body view 80 percent of the visible height counts, against the tallest body: 150
    // gives 120, which holds 80, so the aim is 40; 90 gives 72, which does not, so the aim is 80 -
    // 36 = 44. The current height of 70 plays no part in either.
    const Case cases[] = {
        {3, 70.0f, 60.0f, 80.0f, 150.0f, 0.0f, 35.0f, 70.0f},          // fits: half its height
        {3, 70.0f, 60.0f, 80.0f, 50.0f, 0.0f, 70.0f - 25.0f, 70.0f},   // too tall: keep the head
        {1, 70.0f, 60.0f, 80.0f, 150.0f, 0.0f, 40.0f, 70.0f},          // body: the tallest body
        {1, 70.0f, 60.0f, 80.0f, 90.0f, 0.0f, 80.0f - 0.5f * (0.8f * 90.0f), 70.0f},
        {3, 0.0f, 0.0f, 0.0f, 150.0f, 0.0f, 35.0f, 70.0f},             // not measured: 70
    };
    for (const Case& c : cases) {
        CPgCamera camera = CameraAt(c.mode);
        EXPECT_TRUE(PgCameraFrameBegin(&camera));
        EXPECT_EQ(camera.offset.targetX, 0.0f);
        EXPECT_EQ(camera.offset.targetY, 35.0f);
        // Set after PgCameraFrameBegin, as a real caller measures the character between the two
        // halves.
        camera.height = c.height;
        camera.heightMin = c.heightMin;
        camera.heightMax = c.heightMax;
        PgCameraFrameEnd(&camera, c.visible);
        EXPECT_EQ(camera.offset.targetX, c.expectX);
        EXPECT_FLOAT_EQ(camera.offset.targetY, c.expectY) << c.mode << " " << c.visible;
        // Differs from the input in just the last row, where unmeasured heights are replaced by
        // 70.
        EXPECT_EQ(camera.height, c.expectHeight);
    }
    CPgCamera idle = CameraAt(PG_CAMERA_MODE_IDLE);
    // Moves the target away first, so that its return to -50 proves the idle branch wrote it.
    idle.offset.targetX = 3.0f;
    EXPECT_FALSE(PgCameraFrameBegin(&idle));
    EXPECT_EQ(idle.offset.targetX, -50.0f);
    EXPECT_EQ(idle.offset.targetY, 75.0f);
}

TEST(PgCamera, VisibleHeightAtTheCentresDistance) {
    // Eye 100 from the centre on +y, screen edges one unit away at +-0.4
    // height: the rays spread to +-40 at the centre.
    CVector3 eye{0, 100, -35};
    // Positive z is down, so the bottom edge is the one with 0.4 added.
    CVector3 bottom{0, 99, -35 + 0.4f};
    CVector3 top{0, 99, -35 - 0.4f};
    float v = PgCameraVisibleHeight(eye, {0, 0, 0}, bottom, top);
    // r = 99 from the centre; the fast normalise is good to about 8 bits.
    float exact = 2.0f * (0.4f + 99.0f * 0.4f / std::sqrt(1.0f + 0.16f));
    // One percent leaves room for the error of the fast normalise.
    EXPECT_NEAR(v, exact, exact * 0.01f);
    EXPECT_GT(v, 0.0f);
}

}  // namespace
