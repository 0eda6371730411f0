/*
 * Checks the spring step against a double-precision form of the same formula and against
 * properties the motion must have. The reference restarts from the current float state before each
 * step, so rounding errors do not build up over a run. The other tests cover the approach from
 * rest, inputs for which nothing may move, and the agreement of a paired spring with two single
 * ones.
 */
#include "base/rtl/math/smooth.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstdlib>

namespace {

// The spring step in double precision, from the same float state.
struct SmoothRef {
    double current, velocity;
};
SmoothRef SmoothRefStep(double time, double current, double target, double velocity, double dt) {
    double omega = 2.0 / time;
    double x = omega * dt;
    // Widening the float constant keeps its rounding, so the reference differs from the tested
    // code in arithmetic precision and not in the coefficient.
    double k = 1.0 / (1.0 + x + 0.5 * x * x + double(0.16666667f) * x * x * x);
    double change = current - target;
    double temp = (velocity + omega * change) * dt;
    return {target + (change + temp) * k, (velocity - omega * temp) * k};
}

// Distance in float steps between a and the double b rounded to float, with
// values near zero measured on the scale of the values the step mixed (a
// spring step subtracts the target, so its error is relative to that).
bool SmoothNearRef(float a, double b, double scale) {
    float rb = float(b);
    if (a == rb)
        return true;
    // The gap from scale to the next float above it. At a scale of 250 this is 2^-16, about
    // 0.000015.
    float ulp = std::nextafter(float(scale), INFINITY) - float(scale);
    return std::fabs(double(a) - double(rb)) <= ulp;
}

TEST(MathSmooth, StepsFollowTheDoubleReference) {
    struct Case {
        float time, current, target, velocity;
        float dts[6];
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 0.0f, {0.016f, 0.016f, 0.033f, 0.1f, 0.5f, 2.0f}},
        {1.0f, 100.0f, 250.0f, 0.0f, {0.016f, 0.016f, 0.016f, 0.016f, 0.016f, 0.016f}},
        {1.0f, -50.0f, 0.0f, 3.0f, {0.001f, 0.25f, 1.0f, 4.0f, 0.016f, 0.016f}},
        {0.25f, 1.3089970f, 0.8726646f, 0.0f, {0.016f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f}},
        {2.0f, 0.0190058f, 0.9424779f, -1.0f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 10.0f}},
    };
    for (const Case& c : cases) {
        CMathSmooth s{c.time, c.current, c.target, c.velocity};
        for (float dt : c.dts) {
            // Has to run before MathSmoothDamp, which overwrites the state that the reference and
            // both scales are taken from.
            SmoothRef ref = SmoothRefStep(s.time, s.current, s.target, s.velocity, dt);
            float scale = std::fmax(std::fabs(s.current), std::fabs(s.target));
            // The new velocity mixes the old one with omega times the distance, so the larger of
            // the two sets the tolerance. The second case starts at velocity 0, but 2 * (100 -
            // 250) gives a scale of 300.
            float vscale = std::fmax(std::fabs(s.velocity), std::fabs(2.0f / s.time * (s.current - s.target)));
            MathSmoothDamp(&s, dt);
            EXPECT_PRED3(SmoothNearRef, s.current, ref.current, scale) << c.current << " dt " << dt;
            EXPECT_PRED3(SmoothNearRef, s.velocity, ref.velocity, vscale) << c.current << " dt " << dt;
            EXPECT_EQ(s.target, c.target);
            EXPECT_EQ(s.time, c.time);
        }
    }
}

TEST(MathSmooth, ApproachesTheTargetWithoutOvershootFromRest) {
    CMathSmooth s{1.0f, 0.0f, 10.0f, 0.0f};
    float last = 0.0f;
    for (int i = 0; i < 600; i++) {
        MathSmoothDamp(&s, 1.0f / 60.0f);
        EXPECT_GE(s.current, last);
        EXPECT_LE(s.current, 10.0f);
        last = s.current;
    }
    EXPECT_NEAR(s.current, 10.0f, 0.01f);
    // One step of T covers most of the way (1 - 3 e^-2 of it).
    CMathSmooth t{1.0f, 0.0f, 1.0f, 0.0f};
    // A hundred steps of 0.01 make up one T. From rest, the exact spring still has (1 + 2) e^-2 of
    // the distance left by then, about 0.406, so about 0.594 is covered.
    for (int i = 0; i < 100; i++)
        MathSmoothDamp(&t, 0.01f);
    EXPECT_NEAR(t.current, 1.0 - 3.0 * std::exp(-2.0), 1e-3);
}

TEST(MathSmooth, AtRestOrWithoutTimeNothingMoves) {
    const float dts[] = {0.0f, 0.016f, 1.0f, 100.0f};
    for (float dt : dts) {
        // With current on the target and no velocity, change and temp are both 0, so the results
        // are exact even for a dt of 100.
        CMathSmooth rest{1.0f, 75.0f, 75.0f, 0.0f};
        MathSmoothDamp(&rest, dt);
        EXPECT_EQ(rest.current, 75.0f) << dt;
        EXPECT_EQ(rest.velocity, 0.0f) << dt;
        CMathSmooth2 rest2{1.0f, -50.0f, 75.0f, -50.0f, 75.0f, 0.0f, 0.0f};
        MathSmoothDamp2(&rest2, dt);
        EXPECT_EQ(rest2.currentX, -50.0f) << dt;
        EXPECT_EQ(rest2.currentY, 75.0f) << dt;
        EXPECT_EQ(rest2.velocityX, 0.0f) << dt;
        EXPECT_EQ(rest2.velocityY, 0.0f) << dt;
    }
    CMathSmooth moving{1.0f, 3.0f, 9.0f, -2.5f};
    // A dt of 0 makes temp 0 and k exactly 1, leaving 9 + (3 - 9), which floats hold without
    // rounding.
    MathSmoothDamp(&moving, 0.0f);
    EXPECT_EQ(moving.current, 3.0f);
    EXPECT_EQ(moving.velocity, -2.5f);
    // The six fields after time all differ, so a mix-up of components, targets or velocities would
    // show.
    CMathSmooth2 moving2{1.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    MathSmoothDamp2(&moving2, 0.0f);
    EXPECT_EQ(moving2.currentX, 1.0f);
    EXPECT_EQ(moving2.currentY, 2.0f);
    EXPECT_EQ(moving2.velocityX, 5.0f);
    EXPECT_EQ(moving2.velocityY, 6.0f);
}

// The pair is two independent springs with one time: each component steps
// exactly as a single spring would.
TEST(MathSmooth, PairStepsEachComponentAsASingleSpring) {
    CMathSmooth2 pair{1.0f, -50.0f, 75.0f, 0.0f, 35.0f, 0.0f, 0.0f};
    CMathSmooth x{1.0f, -50.0f, 0.0f, 0.0f};
    CMathSmooth y{1.0f, 75.0f, 35.0f, 0.0f};
    const float dts[] = {0.016f, 0.5f, 0.033f, 0.0f, 3.0f};
    for (float dt : dts) {
        MathSmoothDamp2(&pair, dt);
        MathSmoothDamp(&x, dt);
        MathSmoothDamp(&y, dt);
        EXPECT_EQ(pair.currentX, x.current);
        EXPECT_EQ(pair.velocityX, x.velocity);
        EXPECT_EQ(pair.currentY, y.current);
        EXPECT_EQ(pair.velocityY, y.velocity);
    }
}

}  // namespace
