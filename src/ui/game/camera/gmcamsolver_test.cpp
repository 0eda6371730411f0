/*
 * Checks the camera's blends, terrain pitch, water lift, zoom and steering input, smoothing and
 * ground sweep against hand-worked numbers. Most cases put a camera state at rest, shape the
 * ground with a function, run one solver step and read the smoothed points back. Up is negative z
 * throughout, so a raised eye has a smaller z. The last part checks the sphere sweep on random
 * height grids against a slow reference that searches the touch distance triangle by triangle.
 */
#include "ui/game/camera/gmcamstate.h"
#include "ui/game/camera/gmcamworld_testing.h"

#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <array>
#include <cmath>
#include <random>

namespace {

using gmcamtest::CTestWorld;

constexpr float DEG = GMCAM_PI / 180.0f;

class GmCamSolver : public ::testing::Test {
protected:
    // With z pointing down, ground at 5000 lies far under the views used here, so neither the
    // terrain pitch nor the sweep changes them until a case replaces the function.
    void SetUp() override {
        GmCamStateInit(&m_state);
        // Deep ground unless a case says otherwise: nothing to correct.
        m_world.ground = [](float, float) { return 5000.0f; };
    }
    // A state at rest on the given values, smoothed points unset.
    void Settle(float yaw, float pitch, float distance, uint32_t style = GMCAM_STYLE_FREE) {
        // Current and target values are set alike, so the blends move nothing and one step shows
        // only the corrections. Flags, lift, limits and the smoothed points are not touched here
        // and carry over from earlier steps of the same test.
        m_state.style = style;
        m_state.yaw = m_state.targetYaw = yaw;
        m_state.pitch = m_state.targetPitch = pitch;
        m_state.distance = m_state.targetDistance = distance;
    }
    // The facing only matters while the target yaw is not finite, so after Settle the {1, 0} has
    // no effect on the result.
    void Step(const CVector3& lookAt, float e = 0.016f) {
        GmCamStateUpdate(&m_state, e, GMCAM_DEFAULT_RATE, lookAt, {1, 0}, g_gmCamDefaultFov);
    }

    // The solver takes no world argument and asks GmCamWorld() instead, so cases steer it through
    // this object's fields.
    CTestWorld m_world;
    GmCamState m_state;
};

TEST_F(GmCamSolver, BlendsAndPitchCurve) {
    EXPECT_NEAR(GmCamPitchCurve(m_state, 25), -22.5f * DEG, 1e-6f);
    EXPECT_NEAR(GmCamPitchCurve(m_state, 900), 30.0f * DEG, 1e-6f);
    // Beyond the far end the curve stays flat: 5000 gives the same pitch as 900.
    EXPECT_NEAR(GmCamPitchCurve(m_state, 5000), 30.0f * DEG, 1e-6f);
    const float mid = GmCamPitchCurve(m_state, 400);
    EXPECT_GT(mid, -22.5f * DEG);
    EXPECT_LT(mid, 30.0f * DEG);

    // The angle blend goes the short way round and past the wrap point.
    struct Case {
        float cur, goal, rate, e, want;
    };
    // In the case across pi, 3 and -3 are 6 apart one way but only 2 pi - 6 = 0.283 the other.
    // Rate x e is 0.5, so the blend goes half of that and lands on 3.1416.
    const Case cases[] = {
        {0, 1, 6, 1, 1},                                      // rate x e caps at 1
        {0, 1, 5, 0.1f, 0.5f},
        {3.0f, -3.0f, 5, 0.1f, 3.0f + 0.5f * (2 * GMCAM_PI - 6.0f)},   // across pi
        {-3.0f, 3.0f, 5, 0.1f, -3.0f + 2 * GMCAM_PI - 0.5f * (2 * GMCAM_PI - 6.0f)},
        {10 * GMCAM_PI + 0.5f, 0.5f, 1, 1, 0.5f},            // reduced before the blend
    };
    for (const Case& c : cases) {
        const float got = GmCamBlendAngle(c.cur, c.goal, c.rate, c.e);
        // Compared modulo a full turn, because an angle near pi may come back with either sign and
        // still be right.
        EXPECT_NEAR(std::remainder(got - c.want, 2 * GMCAM_PI), 0.0f, 1e-4f) << c.cur << " -> " << c.goal;
    }
    EXPECT_FLOAT_EQ(GmCamBlendLinear(10, 20, 2, 0.25f), 15);
    // A negative time step must not run the blend backwards: its weight stops at 0 and the value
    // stays.
    EXPECT_FLOAT_EQ(GmCamBlendLinear(10, 20, 2, -1), 10);
}

TEST_F(GmCamSolver, StyleOneNegativePitchBringsTheEyeIn) {
    Settle(0, -45 * DEG, 400);
    Step({0, 0, -500});
    // The eye may drop 60 below the look-at point, and at 45 degrees that allows a distance of 60
    // / 0.7071 = 84.85.
    EXPECT_NEAR(m_state.distance, 84.85f, 0.01f);
    // Never closer than the minimum.
    Settle(0, -5 * DEG, 400);
    // At -5 degrees the drop limit is about 688, so 400 would stand. The minimum is applied last
    // and wins, even over the target distance.
    m_state.minDistance = 700;
    Step({0, 0, -500});
    EXPECT_FLOAT_EQ(m_state.distance, 700);
}

TEST_F(GmCamSolver, LookAtIsLiftedToTheWaterPlaneWithTheEyes) {
    Settle(0, 0.3f, 400);
    // Height 0 is under the water plane at -20, so the look-at point is raised first and both eyes
    // are then measured from -20.
    Step({100, 50, 0});
    EXPECT_FLOAT_EQ(m_state.target.current.z, -20.0f);
    EXPECT_NEAR(m_state.eye.current.z, -20.0f - 400 * std::sin(0.3f), 1e-3f);
    EXPECT_NEAR(m_state.eye.current.x, 100 - 400 * std::cos(0.3f), 1e-3f);
    EXPECT_NEAR(m_state.reverseEye.current.x, 100 + 400 * std::cos(0.3f), 1e-3f);

    // An eye sunk below the plane lifts the eye, the reverse eye and the
    // look-at point together.
    GmCamStateReset(&m_state);
    // 300 is just short of 60 / sin 0.2, about 302, where the drop limit would start to pull the
    // eye in, so the expected heights can use it unchanged.
    Settle(0, -0.2f, 300);
    Step({0, 0, -30});
    // The eye ends at about 29.6, so everything rises by 49.6 and the look-at point goes from -30
    // to about -79.6. The reverse eye has the same pitch and sinks equally far.
    const float sunk = -30 + 300 * std::sin(0.2f);
    EXPECT_NEAR(m_state.eye.current.z, -20.0f, 1e-3f);
    EXPECT_NEAR(m_state.reverseEye.current.z, -20.0f, 1e-3f);
    EXPECT_NEAR(m_state.target.current.z, -30 + (-20 - sunk), 1e-3f);
}

TEST_F(GmCamSolver, TerrainProfileCases) {
    // The look-at point at the origin, 100 up; the eye lies toward -x.
    const CVector3 at = {0, 0, -100};
    struct Case {
        const char* name;
        std::function<float(float, float)> ground;
        bool raised;
    };
    const auto ridgeAt = [](float h) {
        // The ridge is 9 wide and 300 high, centred h away on the eye's side. At 20 it spans 15.5
        // to 24.5, wholly inside the 25 near the look-at point where samples do not steepen the
        // ray; at 30 it reaches past that.
        return [h](float x, float) { return std::fabs(x + h) < 4.5f ? -300.0f : 0.0f; };
    };
    const Case cases[] = {
        {"plane", [](float, float) { return 0.0f; }, false},
        {"ridge at 30", ridgeAt(30), true},
        {"ridge at 20", ridgeAt(20), false},
        {"pit", [](float x, float) { return std::fabs(x + 200) < 60 ? 800.0f : 0.0f; }, false},
        {"slope up behind", [](float x, float) { return x < -150 ? (x + 150) * 1.5f : 0.0f; }, true},
    };
    for (const Case& c : cases) {
        m_world.ground = c.ground;
        const float pitch = GmCamTerrainPitch(&m_state, {1, 0}, 0.1f, 400, at);
        if (c.raised) {
            EXPECT_GT(pitch, 0.1f + 1e-3f) << c.name;
        } else {
            // Exact equality holds because an unchanged pitch is returned as given, without a
            // round trip through tan and atan.
            EXPECT_FLOAT_EQ(pitch, 0.1f) << c.name;
        }
        // The other way the ground is flat.
        EXPECT_FLOAT_EQ(GmCamTerrainPitch(&m_state, {-1, 0}, 0.1f, 400, at), 0.1f) << c.name;
    }
    // The ridge at 30 sends the ray over its top with the margin.
    m_world.ground = ridgeAt(30);
    const float over = GmCamTerrainPitch(&m_state, {1, 0}, 0.1f, 400, at);
    const float h = 26.0f;   // the nearest sample on the ridge
    // The solver works with the slope -tan(pitch). The ridge top is 200 above the look-at point,
    // plus a margin of 40 * 26 / 400 = 2.6, so the slope is -202.6 / 26, about -7.79.
    EXPECT_NEAR(-std::tan(over), (-300 - 40 * h / 400 + 100) / h, 0.05f);
    // No direction, no distance, or no terrain handling: the pitch stays.
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&m_state, {0, 0}, 0.1f, 400, at), 0.1f);
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&m_state, {1, 0}, 0.1f, 0, at), 0.1f);
    // Direction and distance are valid and the ridge at 30 is still there, so only the flag can
    // keep the pitch at 0.1.
    m_state.flags |= GMCAM_FLAG_NO_TERRAIN;
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&m_state, {1, 0}, 0.1f, 400, at), 0.1f);
}

// A map whose profile breaks the solver's expectations.
class CBadProfileWorld : public CTestWorld {
public:
    std::vector<CVector3> profile;
    // Ignores the requested end points and hands out the stored samples. They are copied because
    // the solver rewrites the line in place, while the profile must stay as the test set it.
    void MapTerrainLine(const CVector2&, const CVector2&, TArray<CVector3>* line) override {
        line->SetCount(0);
        for (const CVector3& v : profile)
            line->Add(v);
    }
};

// The once-per-map memory is static and outlives a test, so the count also relies on no earlier
// report for the same map id in this process.
TEST(GmCamSolverProfile, ShortOrBackwardProfilesKeepThePitchAndAreLoggedOncePerMap) {
    CBadProfileWorld world;
    GmCamState state;
    GmCamStateInit(&state);
    LogCapture log;
    const CVector3 at = {0, 0, -100};
    world.profile = {{0, 0, 0}};
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&state, {1, 0}, 0.2f, 400, at), 0.2f);
    // Outward to 100, then back to 80 under a cliff the ray cannot clear.
    world.profile = {{0, 0, 0}, {-100, 0, 0}, {-80, 0, -900}};
    // The last sample is 808 above the look-at point with the margin, farther than the distance of
    // 400, so the walk stops there. Its 80 is not beyond the previous 100, so the profile is
    // refused.
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&state, {1, 0}, -0.5f, 400, at), -0.5f);
    world.profile = {{0, 0, 0}, {-30, 0, -50}, {-30, 0, -50}, {-20, 0, -50}};
    // With a distance of 10 the walk already stops at the first sample, 30 out. The ray would meet
    // the ground line at about 16, beyond the eye, so the pitch stays.
    EXPECT_FLOAT_EQ(GmCamTerrainPitch(&state, {1, 0}, -0.5f, 10, at), -0.5f);
    uint32_t lines = 0;
    for (const auto& line : log.Lines())
        lines += line.text.find(u"terrain profile") != std::u16string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(GmCamSolver, WheelZoomAndSteering) {
    Settle(0, 0, 400);
    m_state.minDistance = 25;
    m_state.maxDistance = 900;
    GmCamDefaultWheel(&m_state, 2);
    EXPECT_FLOAT_EQ(m_state.targetDistance, 212.5f);
    // The wheel moves the current distance along with the target, so no blend follows.
    EXPECT_FLOAT_EQ(m_state.distance, 212.5f);
    EXPECT_EQ(m_state.sinceZoom, 0.0f);
    GmCamDefaultWheel(&m_state, 100);
    EXPECT_FLOAT_EQ(m_state.targetDistance, 25);

    // Remember view writes every change to the remembered values.
    m_state.flags |= GMCAM_FLAG_REMEMBER;
    // The last argument tells an absolute value from a change: false adds 300 to the 25 left by
    // the wheel, while true below sets the tilt and turn outright.
    GmCamStateZoom(&m_state, 300, false);
    GmCamStateTilt(&m_state, 2.0f, true);
    GmCamStateTurn(&m_state, 3.0f, true);
    EXPECT_FLOAT_EQ(m_state.persistentDistance, 325);
    EXPECT_FLOAT_EQ(m_state.persistentPitch, GMCAM_PITCH_LIMIT);
    EXPECT_FLOAT_EQ(m_state.pitch, GMCAM_PITCH_LIMIT);
    EXPECT_EQ(m_state.style, GMCAM_STYLE_FREE);
    EXPECT_FLOAT_EQ(m_state.m_persistentAngle, 3.0f);
    GmCamStateTurn(&m_state, 1.0f, false);
    // The target 4.0 wraps to -2.283 and the current yaw shifts by the same full turn to -3.283.
    // That is outside -pi to pi, but it leaves the blend the 1 radian that was asked for.
    EXPECT_NEAR(m_state.targetYaw, 4.0f - 2 * GMCAM_PI, 1e-5f);
    EXPECT_NEAR(m_state.yaw, 3.0f - 2 * GMCAM_PI, 1e-5f) << "kept within pi of the target";

    // Mouse zoom slows down close in; turning is 0.08 degrees a pixel.
    Settle(0, 0, 100);
    GmCamDefaultInput(&m_state, GMCAM_INPUT_ZOOM, {0, 0.1f});
    // The step scales with the room above the minimum: 100 - 25 = 75, and a fifth of it takes the
    // distance to 85.
    EXPECT_NEAR(m_state.targetDistance, 100 - 75 * 0.2f, 1e-3f);
    GmCamDefaultInput(&m_state, GMCAM_INPUT_TURN, {-100, 0});
    EXPECT_NEAR(m_state.yaw, 8 * DEG, 1e-5f);
}

TEST_F(GmCamSolver, TensionSnapsFarJumpsAndSmoothsNearOnes) {
    GmCamTension t = {{0, 0, 0}, {0, 0, 0}};
    GmCamTensionStep(&t, 0.01f, GMCAM_UNSET, 10, {600, 0, 0}, true);
    EXPECT_FLOAT_EQ(t.current.x, 600);
    GmCamTensionStep(&t, 0.01f, GMCAM_UNSET, 10, {1000, 0, 0}, true);
    // A jump of 600 is taken at once, but this one of 400 is smoothed: stiffness 10 x 0.01 s
    // covers a tenth of it, 40.
    EXPECT_FLOAT_EQ(t.current.x, 640);
    EXPECT_FLOAT_EQ(t.goal.x, 1000);
    // A speed limit caps the step.
    GmCamTensionStep(&t, 0.01f, 100, 10, {1000, 0, 0}, true);
    // Smoothing alone would move 36, but a speed of 100 allows 1 in 0.01 s.
    EXPECT_FLOAT_EQ(t.current.x, 641);
    // Points that are no numbers are not taken.
    GmCamTensionStep(&t, 0.01f, 100, 10, {std::nanf(""), 0, 0}, true);
    GmCamTensionStep(&t, 0.01f, 100, 10, {GMCAM_UNSET, 0, 0}, true);
    EXPECT_FLOAT_EQ(t.current.x, 641);
    EXPECT_FLOAT_EQ(t.goal.x, 1000);

    // Through the solver: a look-at point that is no number keeps the view.
    Settle(0, 0.2f, 400);
    Step({0, 0, -100});
    const CVector3 eye = m_state.eye.current;
    Step({std::nanf(""), 0, -100});
    // Exact equality, since a skipped step must leave the point untouched, not merely close.
    EXPECT_EQ(m_state.eye.current.x, eye.x);
    EXPECT_TRUE(std::isfinite(m_state.target.current.x));
}

TEST_F(GmCamSolver, SweepRaisesTheEyeOnlyInsideTheMap) {
    m_world.ground = [](float, float) { return -200.0f; };
    m_world.rect = {-960, -960, 960, 960};
    struct Case {
        CVector3 eye;
        float want;
    };
    const Case cases[] = {
        {{0, 0, -180}, -250},        // in the ground: lifted to radius over it
        {{0, 0, -260}, -260},        // clear
        {{1000, 0, -100}, -100},     // outside the map rectangle: never raised
        {{-970, 500, -100}, -100},
        {{950, 950, -100}, -250},    // inside, by the corner
    };
    for (const Case& c : cases) {
        CVector3 eye = c.eye;
        GmCamSweepEye(&eye, 50);
        EXPECT_NEAR(eye.z, c.want, 1e-2f) << c.eye.x << "," << c.eye.y;
    }
    // Through the solver: the eye of a low camera comes out of the ground.
    Settle(0, 0, 400);
    Step({0, 0, -210});
    // At most -250 means at least 50 above the ground at -200. The bound is one-sided because the
    // terrain steps may already have raised the eye.
    EXPECT_LE(m_state.eye.current.z, -250.0f + 0.01f);
}

// ---- the sweep against a brute-force per-triangle sweep

struct D3 {
    double x, y, z;
};
D3 Sub3(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot3(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The point of triangle abc nearest p (by regions).
D3 NearestOnTriangle(const D3& p, const D3& a, const D3& b, const D3& c) {
    const D3 ab = Sub3(b, a), ac = Sub3(c, a), ap = Sub3(p, a);
    const double d1 = Dot3(ab, ap), d2 = Dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const D3 bp = Sub3(p, b);
    const double d3 = Dot3(ab, bp), d4 = Dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc, and likewise vb and va, is the unscaled weight of one corner. Zero or less means that p
    // projects on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 is the squared length of ab, so v is the fraction of the way from a to b.
        const double v = d1 / (d1 - d3);
        return {a.x + v * ab.x, a.y + v * ab.y, a.z + v * ab.z};
    }
    const D3 cp = Sub3(p, c);
    const double d5 = Dot3(ab, cp), d6 = Dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double w = d2 / (d2 - d6);
        return {a.x + w * ac.x, a.y + w * ac.y, a.z + w * ac.z};
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b.x + w * (c.x - b.x), b.y + w * (c.y - b.y), b.z + w * (c.z - b.z)};
    }
    // The three weights sum to the squared length of the triangle's normal, which is not zero for
    // grid triangles, as their corners never line up in x and y.
    const double denom = 1 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return {a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w};
}

// First t in [0, h] at which the sphere at o + (0, 0, t) touches the
// triangle, by searching the distance (convex along the line); -1: never.
double BruteFirstTouch(const D3& o, double h, double r, const D3& a, const D3& b, const D3& c) {
    const auto dist = [&](double t) {
        const D3 p = {o.x, o.y, o.z + t};
        const D3 q = NearestOnTriangle(p, a, b, c);
        return std::sqrt(Dot3(Sub3(p, q), Sub3(p, q)));
    };
    double lo = 0, hi = h;
    // Ternary search for the closest approach. Each round keeps two thirds of the range, which
    // works because the distance has a single valley along the line.
    for (int i = 0; i < 200; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist(m1) < dist(m2))
            hi = m2;
        else
            lo = m1;
    }
    const double tMin = (lo + hi) / 2;
    if (dist(tMin) > r)
        return -1;
    // Must come before the bisection, which needs a start outside the sphere's reach.
    if (dist(0) <= r)
        return 0;
    lo = 0;
    hi = tMin;
    // Up to tMin the distance only falls, so lo stays on the side out of reach and hi on the
    // touching side, and hi closes in on the first touch.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (dist(mid) > r ? lo : hi) = mid;
    }
    return hi;
}

// Heights are stored row by row. Row 0 lies at y1, the largest y, and later rows go down in y,
// while columns go up in x from x0.
struct SweepGrid {
    uint32_t columns, rows;
    float x0, y1;
    std::vector<float> z;
};

// The ranges are half open, and out receives (c1 - c0) * (r1 - r0) heights, row by row without
// gaps.
void ReadSweepGrid(void* context, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1, float* out) {
    const SweepGrid& g = *static_cast<const SweepGrid*>(context);
    for (uint32_t r = r0; r < r1; ++r)
        for (uint32_t c = c0; c < c1; ++c)
            *out++ = g.z[r * g.columns + c];
}

TEST(GmCamSweep, MatchesABruteForceSweepOverRandomHeightGrids) {
    std::mt19937 random(161);
    for (int gridIndex = 0; gridIndex < 6; ++gridIndex) {
        SweepGrid g{12, 10, -500.0f + 37 * gridIndex, 400.0f, {}};
        // Odd grids vary by 500 in height and even ones by only 100, so both steep and gentle
        // ground are swept.
        std::uniform_real_distribution<float> heights(-400, gridIndex % 2 ? 100.0f : -300.0f);
        for (uint32_t i = 0; i < g.columns * g.rows; ++i)
            g.z.push_back(heights(random));
        const GmCamHeightGrid grid = {g.x0, g.y1, g.columns, g.rows, ReadSweepGrid, &g};
        const float w = (g.columns - 1) * GMCAM_CELL_SIZE, h = (g.rows - 1) * GMCAM_CELL_SIZE;
        // Eyes fall up to 80 outside the grid, so some spheres touch only its rim or miss it.
        std::uniform_real_distribution<float> xs(g.x0 - 80, g.x0 + w + 80), ys(g.y1 - h - 80, g.y1 + 80),
            zs(-700, 200);
        for (int n = 0; n < 60; ++n) {
            const float radius = n % 3 ? 50.0f : 120.0f;
            // Every fourth sweep starts just 300 above the eye, so it can begin already touching
            // the ground, where the answer is 0.
            const float height = n % 4 ? 10000.0f : 300.0f;
            const CVector3 eye = {xs(random), ys(random), zs(random)};
            float got = -1;
            const bool hit = GmCamSweepSphere(grid, eye, radius, height, &got);
            double want = -1;
            // The sweep starts the full height above the eye and runs down to it, so touch
            // distances count from the top.
            const D3 o = {eye.x, eye.y, double(eye.z) - height};
            for (uint32_t r = 0; r + 1 < g.rows; ++r) {
                for (uint32_t c = 0; c + 1 < g.columns; ++c) {
                    const auto v = [&](uint32_t cc, uint32_t rr) {
                        return D3{g.x0 + cc * 96.0, g.y1 - rr * 96.0, g.z[rr * g.columns + cc]};
                    };
                    const D3 tl = v(c, r), tr = v(c + 1, r), bl = v(c, r + 1), br = v(c + 1, r + 1);
                    // Both triangles share the diagonal from tr to bl. The sweep must split cells
                    // the same way, because the other diagonal gives a different surface between
                    // the same four corners.
                    for (const auto& tri : {std::array<D3, 3>{tl, tr, bl}, std::array<D3, 3>{tr, br, bl}}) {
                        const double t = BruteFirstTouch(o, height, radius, tri[0], tri[1], tri[2]);
                        if (t >= 0 && (want < 0 || t < want))
                            want = t;
                    }
                }
            }
            ASSERT_EQ(hit, want >= 0) << "grid " << gridIndex << " eye " << eye.x << "," << eye.y << "," << eye.z
                                      << " want " << want;
            if (hit) {
                EXPECT_NEAR(got, want, 0.05) << "grid " << gridIndex << " eye " << eye.x << "," << eye.y;
            }
        }
    }
}

}  // namespace
