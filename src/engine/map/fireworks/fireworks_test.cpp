/*
 * Drives the fireworks with fixed steps and a fixed seed against a recording test device, then
 * checks object and particle counts, the light and the model. Tests steer the show by writing the
 * public state between steps: a spawn timer of 0 makes a kind due in the next update, and 100
 * keeps it away for the whole test. The fixture owns the context, the device and the current
 * fireworks, and its teardown checks that no graphics object is left alive.
 */
#include "base/rtl/context/prop.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/fireworks/fireworks.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>

namespace {

class FireworksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A context of the game's kind, for its generator.
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        // The context must be current before the seed is set, as the generator belongs to it.
        PropContextSet(m_context);
        RandomSeed(5, 6);
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
    }
    void TearDown() override {
        // The fireworks and the device must be gone before the live objects are counted, so a
        // handle left open fails the test that leaked it. A test that made no fireworks passes
        // null here.
        FireworksDestroy(m_fireworks);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // The view direction has unit length (0.36 + 0.64 = 1), which the billboards rely on.
    void Step(float elapsed) { FireworksUpdate(m_fireworks, elapsed, {0, 0, 0}, {0.6f, 0.8f, 0}); }
    uint32_t Carriers() const {
        uint32_t n = 0;
        for (const auto& row : m_fireworks->rows)
            for (const FireworksParticle& p : row)
                n += p.carriesLight;
        return n;
    }

    PropContext* m_context = nullptr;
    HGrDevice m_device = nullptr;
    EnvFireworks* m_fireworks = nullptr;
};

// Each kind alone, in steps of a quarter second: the rocket rises a
// second with a puff of smoke a step, bursts at the fifth step (its age
// then passes 1), the ring into a flash and 60 sparks, the sphere into
// 100; the flash lives 0.6 s, smoke and sparks 2 s; the last spark holds
// the light, which goes out with it.
TEST_F(FireworksTest, RocketsBurstsTrailsAndTheFlashAtAFixedSeed) {
    struct Row {
        uint32_t step;
        size_t objects, row0, row1, smoke;
        uint32_t light;
    };
    // Ages explain the rows: a flash born in step 5 is 0.5 old in step 7 and 0.75 in step 8, past
    // its 0.6, so 61 drops to 60. The first puff is exactly 2 old in step 9 and still lives; it
    // goes in step 10.
    struct Case {
        uint32_t kind;
        std::vector<Row> rows;
    } cases[] = {
        {0, {{1, 0, 1, 0, 0, 1}, {3, 0, 1, 0, 0, 1}, {4, 0, 0, 0, 0, 0}}},
        {1,
         {{1, 1, 0, 0, 1, 0},
          {4, 1, 0, 0, 4, 0},
          {5, 0, 61, 0, 5, 1},
          {7, 0, 61, 0, 5, 1},
          {8, 0, 60, 0, 5, 1},
          {10, 0, 60, 0, 4, 1},
          {13, 0, 60, 0, 1, 1},
          {14, 0, 0, 0, 0, 0}}},
        {2, {{1, 1, 0, 0, 1, 0}, {5, 0, 0, 100, 5, 1}, {13, 0, 0, 100, 1, 1}, {14, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        FireworksDestroy(m_fireworks);
        RandomSeed(5, 6);
        m_fireworks = FireworksCreate(nullptr, nullptr, 0);
        // Set after creation, which starts all timers at 0; otherwise the first step would spawn
        // all three kinds.
        for (uint32_t k = 0; k < FIREWORKS_KINDS; ++k)
            m_fireworks->spawnTimers[k] = k == c.kind ? 0 : 100;
        size_t next = 0;
        for (uint32_t step = 1; step <= 14 && next < c.rows.size(); ++step) {
            Step(0.25f);
            // Spawning draws a new, short wait; putting it back to 100 keeps a second object out
            // of the counts.
            for (float& timer : m_fireworks->spawnTimers)
                timer = 100;
            // The carrier was emitted in step 5 at age 0, where its fade is 0. One step later it
            // is at 0.25 / 2 = 0.125, past its fadeIn of 0.1. A lone flash is gone by now, so kind
            // 0 is left out.
            if (step == 6 && c.kind) {
                // The light shines from the burst once the spark has faded in.
                const GrTestLightInfo light = GrTestLight(m_fireworks->light);
                EXPECT_GT(light.diffuse[0] + light.diffuse[1] + light.diffuse[2], 0.0f) << c.kind;
            }
            if (c.rows[next].step != step)
                continue;
            const Row& r = c.rows[next++];
            EXPECT_EQ(m_fireworks->objects.size(), r.objects) << c.kind << " step " << step;
            EXPECT_EQ(m_fireworks->rows[0].size(), r.row0) << c.kind << " step " << step;
            EXPECT_EQ(m_fireworks->rows[1].size(), r.row1) << c.kind << " step " << step;
            EXPECT_EQ(m_fireworks->rows[2].size(), r.smoke) << c.kind << " step " << step;
            EXPECT_EQ(m_fireworks->lightTaken, r.light) << c.kind << " step " << step;
            EXPECT_EQ(Carriers(), r.light) << c.kind << " step " << step;
        }
        // Proves that no expected row was passed over. The last row of each case is the step in
        // which the carrier expires, so the light must be dark afterwards.
        EXPECT_EQ(next, c.rows.size());
        const GrTestLightInfo light = GrTestLight(m_fireworks->light);
        EXPECT_EQ(light.diffuse[0] + light.diffuse[1] + light.diffuse[2], 0.0f) << c.kind;
    }
}

TEST_F(FireworksTest, TheSameSeedGivesTheSameShow) {
    std::vector<float> first;
    for (uint32_t run = 0; run < 2; ++run) {
        // Seeded again in each run, before the first update draws anything. The positions are then
        // compared exactly, in row order, without a tolerance.
        RandomSeed(5, 6);
        FireworksDestroy(m_fireworks);
        m_fireworks = FireworksCreate(nullptr, nullptr, 0);
        for (uint32_t frame = 0; frame < 60; ++frame)
            Step(1 / 30.0f);
        std::vector<float> positions;
        for (const auto& row : m_fireworks->rows)
            for (const FireworksParticle& p : row)
                positions.insert(positions.end(), {p.position.x, p.position.y, p.position.z});
        if (run == 0)
            first = positions;
        else
            EXPECT_EQ(positions, first);
    }
    // Two empty shows would also be equal, so this makes the comparison mean something.
    EXPECT_FALSE(first.empty());
}

TEST_F(FireworksTest, ANineteenthLiveObjectKeepsOutTheNext) {
    m_fireworks = FireworksCreate(nullptr, nullptr, 0);
    FireworksObject rocket;
    rocket.kind = 1;
    rocket.end = {0, 0, -5000};
    m_fireworks->objects.assign(19, rocket);
    m_fireworks->spawnTimers[0] = m_fireworks->spawnTimers[2] = 100;
    m_fireworks->spawnTimers[1] = 0;
    // Too short for a rocket to burst or smoke, so the object count can change through spawning
    // alone.
    Step(0.001f);
    EXPECT_EQ(m_fireworks->objects.size(), 19u);
    EXPECT_GT(m_fireworks->spawnTimers[1], 0.0f) << "its timer was drawn again";
    m_fireworks->objects.pop_back();
    m_fireworks->spawnTimers[1] = 0;
    Step(0.001f);
    // Again 19, but this time because the new rocket was let in as the nineteenth.
    EXPECT_EQ(m_fireworks->objects.size(), 19u);
}

TEST_F(FireworksTest, FadeTable) {
    // The first case has no fade-in and starts at full; the last has no hold and falls straight
    // after the fade-in.
    struct Case {
        float x, fadeIn, hold, f;
    } cases[] = {{0, 0, 0.3f, 1},  {0, 0.1f, 0.3f, 0},    {0.05f, 0.1f, 0.3f, 0.5f}, {0.2f, 0.1f, 0.3f, 1},
                 {0.7f, 0.1f, 0.3f, 0.5f}, {1, 0.1f, 0.3f, 0}, {0.5f, 0.1f, 0, 1 - 0.4f / 0.9f}};
    for (const Case& c : cases)
        EXPECT_NEAR(FireworksFade(c.x, c.fadeIn, c.hold), c.f, 1e-6f) << c.x << " " << c.fadeIn << " " << c.hold;
}

TEST_F(FireworksTest, ColourSetOneBurstsOnlyInItsOwnColours) {
    m_fireworks = FireworksCreate(nullptr, nullptr, 1);
    for (uint32_t frame = 0; frame < 150; ++frame)
        Step(1 / 30.0f);
    const uint32_t* set = FireworksColours(1);
    uint32_t sparks = 0;
    for (uint32_t r = 0; r < 2; ++r)
        for (const FireworksParticle& p : m_fireworks->rows[r]) {
            // Row 0 mixes white flashes with ring sparks, and white is in neither colour set, so
            // it tells them apart.
            if (p.colour == 0xFFFFFFFF)
                continue;   // flashes
            ++sparks;
            EXPECT_NE(std::find(set, set + 6, p.colour), set + 6) << std::hex << p.colour;
        }
    EXPECT_GT(sparks, 0u);
}

TEST_F(FireworksTest, AnExpiredParticleTakesTheLastOnesPlace) {
    m_fireworks = FireworksCreate(nullptr, nullptr, 0);
    m_fireworks->spawnTimers[0] = m_fireworks->spawnTimers[1] = m_fireworks->spawnTimers[2] = 100;
    auto& row = m_fireworks->rows[1];
    for (float life : {10.0f, 0.01f, 10.0f, 10.0f}) {
        FireworksParticle p{};
        p.life = life;
        // The start size doubles as a tag that shows which particle sits in a slot after the move.
        p.startSize = life;
        row.push_back(p);
    }
    m_fireworks->rows[1][3].velocity = {30, 0, 0};
    Step(0.1f);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1].startSize, 10.0f);
    // 30 * 0.1 = 3 means one step: 0 would mean that the moved particle was skipped, 6 that it was
    // stepped twice.
    EXPECT_FLOAT_EQ(row[1].position.x, 3) << "the last moved into the gap, and moved on";
}

TEST_F(FireworksTest, TheLightGoesOutWithItsCarrier) {
    m_fireworks = FireworksCreate(nullptr, nullptr, 0);
    m_fireworks->spawnTimers[1] = m_fireworks->spawnTimers[2] = 100;
    Step(0.01f);   // the flash
    ASSERT_EQ(Carriers(), 1u);
    EXPECT_TRUE(m_fireworks->lightTaken);
    m_fireworks->spawnTimers[0] = 100;
    // A full second, well past the flash's 0.6.
    for (uint32_t i = 0; i < 10; ++i)
        Step(0.1f);
    EXPECT_EQ(Carriers(), 0u);
    EXPECT_FALSE(m_fireworks->lightTaken);
    const GrTestLightInfo light = GrTestLight(m_fireworks->light);
    EXPECT_EQ(light.diffuse[0] + light.diffuse[1] + light.diffuse[2], 0.0f);
}

TEST_F(FireworksTest, OneModelOfFourRows) {
    m_fireworks = FireworksCreate(nullptr, nullptr, 0);
    for (uint32_t frame = 0; frame < 40; ++frame)
        Step(1 / 30.0f);
    uint32_t submodels = 0;
    GrTestModelPositions(m_fireworks->model, &submodels);
    // Row 3 never gets a particle but still counts as a submodel.
    EXPECT_EQ(submodels, FIREWORKS_ROWS);
    TArray<HGrModel> models;
    FireworksAddModel(m_fireworks, &models);
    EXPECT_EQ(models.Count(), 1u);
}

}  // namespace
