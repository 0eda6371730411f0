// Projectiles and streaks: the arc against its closed form over the range
// of the gravity coefficient, launches refused and flown over the field,
// the impact sound at the end, and the ribbon's segments and fades per
// streak class.
#include "engine/agentview/projectile/avproj.h"

#include "engine/agentview/sound/avsound_fixture.h"
#include "engine/map/map.h"
#include "game/const/visual.h"

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The arc's height below the start at horizontal distance d.
float ArcHeight(const ProjArc& arc, float speed, float d) {
    const float t = d / speed;
    return t * (arc.vz + arc.gravity * t);
}

TEST(ProjArcTest, FlatGroundTakesThePlainArc) {
    // T = 1 over flat ground: a = 720, vz = -720; the top is 180 above.
    const CVector2 flat[] = {{0, 0}, {100, 0}, {200, 0}, {400, 0}};
    ProjArc arc{};
    ASSERT_TRUE(ProjSolveArc(flat, 4, 1.0f, &arc));
    EXPECT_EQ(arc.gravity, 720.0f);
    EXPECT_EQ(arc.vz, -720.0f);
    EXPECT_FLOAT_EQ(ArcHeight(arc, 400, 200), -180.0f);
}

TEST(ProjArcTest, ARidgeRaisesGravityUntilTheArcPassesThroughIt) {
    // Over the range of a: a ridge at d of height h forces the arc through
    // (d, h); the closed form a = s (T s h - d L) / ((d - s T) d T).
    const float T = 1.5f, D = 900.0f, s = D / T;
    for (float h : {-200.0f, -300.0f, -500.0f, -900.0f, -1500.0f, -2400.0f}) {
        for (float L : {0.0f, -100.0f, 150.0f}) {
            const CVector2 samples[] = {{0, 0}, {300, h}, {D, L}};
            ProjArc arc{};
            const float d = 300.0f;
            const float expected = s * (T * s * h - d * L) / ((d - s * T) * d * T);
            const bool fits = std::fmin(expected, PROJ_GRAVITY_MAX) == expected;
            const bool solved = ProjSolveArc(samples, 3, T, &arc);
            const float plain = ArcHeight({L / T - T * 720, 720}, s, d);
            if (plain <= h) {
                // The plain arc clears it already.
                ASSERT_TRUE(solved) << h << " " << L;
                EXPECT_EQ(arc.gravity, 720.0f);
                continue;
            }
            if (!fits) {
                // Capped at 7200: the rise it would need is refused only
                // when it passes 5000.
                if (solved) {
                    EXPECT_EQ(arc.gravity, PROJ_GRAVITY_MAX) << h << " " << L;
                }
                continue;
            }
            const float vz = L / T - T * expected;
            if (std::fabs(vz) > PROJ_RISE_MAX) {
                EXPECT_FALSE(solved) << h << " " << L;
                continue;
            }
            ASSERT_TRUE(solved) << h << " " << L;
            EXPECT_NEAR(arc.gravity, expected, expected * 1e-5f) << h << " " << L;
            EXPECT_NEAR(ArcHeight(arc, s, d), h, 0.05f) << h << " " << L;
            EXPECT_NEAR(ArcHeight(arc, s, D), L, 0.05f) << h << " " << L;
        }
    }
}

TEST(ProjArcTest, ShortFlightsAndBadValuesAreRefusedOrKeepThePlainArc) {
    const CVector2 ridge[] = {{0, 0}, {50, -400}, {100, 0}};
    ProjArc arc{};
    // A flight of a quarter second or less keeps the plain arc.
    ASSERT_TRUE(ProjSolveArc(ridge, 3, 0.25f, &arc));
    EXPECT_EQ(arc.gravity, 720.0f);
    EXPECT_FALSE(ProjSolveArc(ridge, 3, 0.0f, &arc));
    EXPECT_FALSE(ProjSolveArc(ridge, 3, NaN, &arc));
    EXPECT_FALSE(ProjSolveArc(ridge, 1, 1.0f, &arc));
    const CVector2 nowhere[] = {{0, 0}, {0, 0}};
    EXPECT_FALSE(ProjSolveArc(nowhere, 2, 1.0f, &arc));
    const CVector2 steep[] = {{0, 0}, {100, -20000}};
    EXPECT_FALSE(ProjSolveArc(steep, 2, 1.0f, &arc));
}

class AvProjTest : public AvSoundFixture {
protected:
    void TearDown() override {
        ProjsShutdown();
        StreaksShutdown();
        for (HGrModel model : m_drawn)
            HandleClose(model);
        AvSoundFixture::TearDown();
    }
    void Draw(float seconds) {
        TArray<HGrModel> list;
        ProjsUpdate(seconds, &list);
        StreaksUpdate(seconds, &list);
        for (uint32_t i = 0; i < list.Count(); ++i)
            m_drawn.push_back(list[i]);
        m_lastDrawn = list.Count();
        list.Free();
    }
    std::u16string Arrow() {
        return SoundModelFile({{0x300F0AA8, {u"thud.wav"}}}, {STREAK_ACTION_POINT_KEY, STREAK_ACTION_POINT_KEY});
    }
    std::vector<HGrModel> m_drawn;
    uint32_t m_lastDrawn = 0;
};

TEST_F(AvProjTest, LaunchesThatCannotBeFlownAreRefused) {
    const std::u16string arrow = Arrow();
    const float start[3] = {100, 100, -150};   // 50 above the field
    struct Case {
        float end[3];
        float flightTime;
        bool flies;
    };
    const Case cases[] = {
        {{111, 100, 0}, 1.0f, false},     // 11 units away
        {{112, 100, 0}, 1.0f, true},      // 12
        {{5100, 100, 0}, 1.0f, true},     // 5000
        {{5101, 100, 0}, 1.0f, false},    // beyond
        {{400, 100, 0}, 0.0f, false},     // no time
        {{400, 100, 0}, -1.0f, false},
        {{400, 100, 0}, NaN, false},
        {{NaN, 100, 0}, 1.0f, false},
        {{400, 100, 0}, 0.001f, false},   // a rise beyond 5000
    };
    for (const Case& c : cases) {
        AvProjectile* p = ProjLaunch(arrow.c_str(), start, c.end, c.flightTime, 0);
        EXPECT_EQ(p != nullptr, c.flies) << c.end[0] << " " << c.flightTime;
    }
    EXPECT_EQ(ProjsActive(), 2u);
    EXPECT_EQ(ProjLaunch(nullptr, start, cases[1].end, 1.0f, 0), nullptr);
}

TEST_F(AvProjTest, AnArrowFliesItsArcAndSoundsWhereItLands) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, -150}, end[3] = {800, 0, -124};
    AvProjectile* p = ProjLaunch(arrow.c_str(), start, end, 1.0f, 0);
    ASSERT_TRUE(p);
    ProjState state = ProjGetState(p);
    EXPECT_FLOAT_EQ(state.vx, 800.0f);
    EXPECT_NEAR(state.vy, 0.0f, 1e-3f);
    EXPECT_EQ(state.gravity, 720.0f);
    // The field is flat (at z = -100): the last sample is the target's
    // height.
    EXPECT_FLOAT_EQ(state.vz, 26.0f - 720.0f);
    for (int i = 0; i < 5; ++i)
        Draw(0.1f);
    EXPECT_GT(m_lastDrawn, 0u);
    state = ProjGetState(p);
    EXPECT_NEAR(state.position.x, 400.0f, 1e-3f);
    EXPECT_NEAR(state.position.z, -150 + 0.5f * (state.vz + 720 * 0.5f), 1e-3f);
    EXPECT_TRUE(m_played.empty());
    for (int i = 0; i < 6; ++i)
        Draw(0.1f);
    EXPECT_EQ(ProjsActive(), 0u);
    ASSERT_EQ(m_played.size(), 1u);
    EXPECT_EQ(m_played[0].path, u"thud.wav");
    EXPECT_EQ(m_played[0].at.x, 800.0f);
    EXPECT_EQ(m_played[0].at.z, -124.0f);
}

TEST_F(AvProjTest, AProjectileThatEndsLongAfterItsFlightIsSilent) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, -150}, end[3] = {800, 0, -124};
    ASSERT_TRUE(ProjLaunch(arrow.c_str(), start, end, 0.5f, 0));
    Draw(1.6f);
    EXPECT_EQ(ProjsActive(), 0u);
    EXPECT_TRUE(m_played.empty());
}

TEST_F(AvProjTest, AProjectileStartsItsStreakAtItsFirstUpdate) {
    const std::u16string arrow = Arrow();
    const float start[3] = {0, 0, -150}, end[3] = {800, 0, -124};
    AvProjectile* p = ProjLaunch(arrow.c_str(), start, end, 1.0f, 0);
    ASSERT_TRUE(p);
    ProjSetStreak(p, 12);   // no such class: dropped
    Draw(0.05f);
    EXPECT_EQ(StreaksLive(), 0u);
    AvProjectile* q = ProjLaunch(arrow.c_str(), start, end, 1.0f, 0);
    ProjSetStreak(q, 1);
    Draw(0.0f);
    EXPECT_EQ(StreaksLive(), 1u);
    // Updates that take no time start no second one.
    Draw(0.0f);
    Draw(0.05f);
    EXPECT_EQ(StreaksLive(), 1u);
}

TEST_F(AvProjTest, StreakSegmentsAndFadesFollowTheirClass) {
    const ConstStreakClass* cls = ConstStreakGetClass(1);
    ASSERT_TRUE(cls);
    HModel sword = SoundModel({}, {STREAK_ACTION_POINT_KEY, STREAK_ACTION_POINT_KEY});
    // Class 1 for half a second: at most its segment limit, at its rate.
    HStreak streak = StreakCreate(1, sword, 0.5f, 0);
    ASSERT_TRUE(streak);
    const float rate = float(cls->segmentLimit) / 0.5f;
    StreakState state;
    Draw(0.1f);
    ASSERT_TRUE(StreakGetStateAt(0, &state));
    EXPECT_EQ(state.segmentsMade, uint32_t(std::floor(0.1f * rate)));
    EXPECT_EQ(state.alphas.size(), 6u * state.segmentSlots);
    uint32_t made = state.segmentsMade;
    for (int i = 0; i < 10; ++i) {
        Draw(0.1f);
        if (StreakGetStateAt(0, &state))
            made = std::max(made, state.segmentsMade);
    }
    EXPECT_GT(made, uint32_t(std::floor(0.1f * rate)));
    EXPECT_LE(made, cls->segmentLimit);
    // Every segment fades from the class alpha to nothing in its fade time.
    const float fadeSteps = std::ceil(cls->fadeTime / 0.01f);
    HModel still = SoundModel({}, {STREAK_ACTION_POINT_KEY, STREAK_ACTION_POINT_KEY});
    StreaksShutdown();
    HandleClose(streak);
    streak = StreakCreate(1, still, 0.5f, STREAK_FLAG_LIST_ONLY);
    EXPECT_EQ(streak, nullptr);
    Draw(0.01f);
    ASSERT_TRUE(StreakGetStateAt(0, &state));
    ASSERT_GT(state.segmentsMade, 0u);
    EXPECT_EQ(state.alphas[2], cls->alpha);
    // Faded segments' slots are taken again before the geometry grows.
    uint32_t maxSlots = 0;
    for (int i = 0; i < int(fadeSteps) + 60 && StreakGetStateAt(0, &state); ++i) {
        maxSlots = std::max(maxSlots, state.segmentSlots);
        Draw(0.01f);
    }
    EXPECT_LT(maxSlots, cls->segmentLimit);
    EXPECT_EQ(StreaksLive(), 0u);
}

TEST_F(AvProjTest, StreaksWithoutPointsOrTimeAreNotMade) {
    HModel plain = SoundModel({});
    HModel sword = SoundModel({}, {STREAK_ACTION_POINT_KEY, STREAK_ACTION_POINT_KEY});
    EXPECT_EQ(StreakCreate(1, plain, 0.5f, 0), nullptr);
    EXPECT_EQ(StreakCreate(1, nullptr, 0.5f, 0), nullptr);
    EXPECT_EQ(StreakCreate(1, sword, 0.0f, 0), nullptr);
    EXPECT_EQ(StreakCreate(1, sword, NaN, 0), nullptr);
    EXPECT_EQ(StreakCreate(12, sword, 0.5f, 0), nullptr);
    EXPECT_EQ(StreakCreate(0, sword, 0.5f, 0), nullptr);
    // A duration of a minute or more is held just below it.
    HStreak longOne = StreakCreate(1, sword, 600.0f, 0);
    ASSERT_TRUE(longOne);
    HandleClose(longOne);
    EXPECT_EQ(StreaksLive(), 1u);
}

}  // namespace
