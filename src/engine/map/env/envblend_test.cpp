/*
 * Checks how a map environment blends its records for a camera position, and what it hands on to
 * haze, wind, lights and water. Tests describe a chunk in a spec, load it with Use, move the
 * camera with Update and read the blend from m_env->last, with m_env->global filling whatever the
 * locals do not cover. Fades and fireworks then change the stored records themselves. Results
 * belong to the latest Update, and the haze scale and wind clock are process state, so the order
 * of calls matters.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/map/env/env_fixture.h"

#include <cmath>
#include <numbers>

namespace {

using EnvBlendTest = EnvFixture;

// Global fog starts at 5000; a circle at (3000, 3000) of radii 500 and 1500
// starts it at 1000 and lights with entry 1; a square polygon over
// (6000..8000)^2 with a fade width of 400 starts it at 3000.
EnvWriteChunkSpec EnvBlendWorld() {
    EnvWriteChunkSpec spec;
    // Copying entry 0, the global record's, keeps its fog end in every entry. That is why the
    // first test can expect 15000 at any weight.
    EnvWriteFog near = spec.fogs[0];
    near.start = 1000;
    near.colour = {0, 100, 200};
    spec.fogs.push_back(near);
    near.start = 3000;
    near.colour = {255, 0, 50};
    spec.fogs.push_back(near);
    spec.lights.push_back({{0, 0, 0}, 0, {0, 0, 0}, 0});
    EnvWriteLocal circle;
    // Index 2 picks the fog entry and index 3 the light entry; an index left at 0 means the local
    // lacks that group.
    circle.groups.index[2] = 1;
    circle.groups.index[3] = 1;
    circle.x = 3000;
    circle.y = 3000;
    circle.inner = 500;
    circle.outer = 1500;
    spec.locals.push_back(circle);
    EnvWriteLocal square;
    square.groups.index[2] = 2;
    // With a polygon attached, inner is the fade width in from the sides and not a radius.
    square.inner = 400;
    spec.locals.push_back(square);
    spec.polygons.push_back({1, {{6000, 6000}, {8000, 6000}, {8000, 8000}, {6000, 8000}}});
    return spec;
}

// The weights as the test works them out: the circle by its radii, the
// square by the distance to its nearest side.
float CircleWeight(float x, float y) {
    const float d2 = (x - 3000) * (x - 3000) + (y - 3000) * (y - 3000);
    if (d2 > 1500.0f * 1500.0f)
        return 0;
    if (d2 < 500.0f * 500.0f)
        return 1;
    // The ramp is linear in the squared distance. At (3000, 4000) d2 is 1000000, so the weight is
    // 1250000 / 2000000 = 0.625, where a ramp over plain distance would give 0.5.
    return (1500.0f * 1500.0f - d2) / (1500.0f * 1500.0f - 500.0f * 500.0f);
}
float SquareWeight(float x, float y) {
    if (x < 6000 || x > 8000 || y < 6000 || y > 8000)
        return 0;
    const float d = std::min(std::min(x - 6000, 8000 - x), std::min(y - 6000, 8000 - y));
    // At (6100, 7000) the nearest side is 100 away, giving 10000 / 160000 = 0.0625. At (7000,
    // 7000) the ratio is 6.25 and is capped at 1.
    return std::min(d * d / (400.0f * 400.0f), 1.0f);
}

// Visits points under no local, under full cover, on both ramps and just outside the square. The
// two locals do not overlap, so the total stays at or below 1 here and the division is left to the
// two-circle test.
TEST_F(EnvBlendTest, WeightsByCameraPosition) {
    Use(EnvBlendWorld());
    const struct {
        float x, y;
    } points[] = {{100, 100},   {3000, 3200}, {3000, 4000}, {3000, 4490}, {4400, 3000},
                  {7000, 7000}, {6100, 7000}, {7950, 6300}, {5900, 7000}, {-50, 20000}};
    for (const auto& p : points) {
        Update(p.x, p.y);
        const float wc = CircleWeight(p.x, p.y), ws = SquareWeight(p.x, p.y);
        const float total = wc + ws;
        // The global record tops up cover short of 1. With a circle weight of 0.625 the rest is
        // 0.375, so the fog starts at 625 + 1875 = 2500.
        const float rest = total < 1 ? 1 - total : 0;
        const float weight = total < 1 ? 1 : total;
        const EnvRecord& b = m_env->last;
        EXPECT_NEAR(b.fogStart, (wc * 1000 + ws * 3000 + rest * 5000) / weight, 0.01f) << p.x << "," << p.y;
        EXPECT_EQ(b.fogColour.g, uint8_t((wc * 100 + ws * 0 + rest * 0x80) / weight + 0.5f)) << p.x << "," << p.y;
        // The square has no light of its own: it pulls towards the global.
        EXPECT_NEAR(b.sunIntensity, (ws + rest) * (205 / 256.0f) / weight, 1e-5f) << p.x << "," << p.y;
        EXPECT_EQ(b.fogEnd, 15000.0f);
    }
}

// The comparisons are exact, so a blend that lost even one bit of the global values would fail.
// The sky list then holds a single entry, index -1 for the global record.
TEST_F(EnvBlendTest, NoCoverGivesTheGlobalRecordExactly) {
    Use(EnvBlendWorld());
    Update(100, 100);
    const EnvRecord& b = m_env->last;
    const EnvRecord& g = m_env->global;
    EXPECT_EQ(b.fogStart, g.fogStart);
    EXPECT_EQ(b.sunIntensity, g.sunIntensity);
    EXPECT_EQ(b.tintSaturation, g.tintSaturation);
    EXPECT_EQ(b.absorptionColour.a, g.absorptionColour.a);
    ASSERT_EQ(m_env->skyWeights.Count(), 1u);
    EXPECT_EQ(m_env->skyWeights[0].index, -1);
    EXPECT_EQ(m_env->skyWeights[0].weight, 1.0f);
}

// Overlapping locals reach a total of 1.5 and are divided by it, which leaves the global record no
// share: (0.75 * 1000 + 0.75 * 2000) / 1.5 = 1500.
TEST_F(EnvBlendTest, TwoCirclesOverOneAverage) {
    EnvWriteChunkSpec spec;
    spec.fogs.push_back(spec.fogs[0]);
    spec.fogs.back().start = 1000;
    spec.fogs.push_back(spec.fogs[0]);
    spec.fogs.back().start = 2000;
    spec.winds.push_back({0, 0, 0, 200});
    // Both give 0.75 at (1000, 1000): inner 0, outer 2, d2 = 1 (scaled).
    EnvWriteLocal a;
    a.groups.index[2] = 1;
    a.groups.index[7] = 1;
    a.x = 1000;
    a.y = 500;
    a.outer = 1000;
    EnvWriteLocal b = a;
    b.groups.index[2] = 2;
    // Without a wind entry the second circle still counts in the total, and its half falls to the
    // global wind: 781.25 becomes 390.625.
    b.groups.index[7] = 0;
    b.y = 1500;
    spec.locals = {a, b};
    Use(spec);
    Update(1000, 1000);
    EXPECT_FLOAT_EQ(m_env->last.fogStart, 1500.0f);
    // The second lacks the wind: half of it is the global's calm.
    EXPECT_FLOAT_EQ(m_env->last.windStrength, (200 * 1000 / 256.0f) / 2);
    // Weight lists shared by the total: no share for the global record.
    float sum = 0;
    // Neither circle brings clouds, so their shares stand under the global's -1. One merged entry
    // or several would pass, provided they add up to 1.
    for (const EnvWeight& w : m_env->cloudWeights) {
        EXPECT_EQ(w.index, -1);
        sum += w.weight;
    }
    EXPECT_FLOAT_EQ(sum, 1.0f);
}

TEST_F(EnvBlendTest, LocalWithoutTheGroupLeavesTheGlobal) {
    EnvWriteChunkSpec spec;
    spec.fogs.push_back(spec.fogs[0]);
    spec.fogs.back().start = 1000;
    EnvWriteLocal light;
    light.groups.index[3] = 0;   // no group at all
    light.x = 500;
    light.y = 500;
    light.inner = 300;
    light.outer = 400;
    spec.locals = {light};
    Use(spec);
    Update(500, 500);
    EXPECT_EQ(m_env->last.fogStart, 5000.0f);
}

TEST_F(EnvBlendTest, UnblendedTagIsLeftOut) {
    EnvWriteChunkSpec spec = EnvBlendWorld();
    // Tag 4 sits on local 0, the circle. At its centre it would otherwise have full weight and
    // start the fog at 1000.
    spec.tags.push_back({4, 0, ENV_TAG_NO_BLEND});
    Use(spec);
    Update(3000, 3000);
    EXPECT_EQ(m_env->last.fogStart, 5000.0f);
}

TEST_F(EnvBlendTest, EqualRadiiDoNotDivideByZero) {
    EnvWriteChunkSpec spec;
    spec.fogs.push_back(spec.fogs[0]);
    spec.fogs.back().start = 1000;
    EnvWriteLocal ring;
    ring.groups.index[2] = 1;
    ring.x = 1000;
    ring.y = 1000;
    ring.inner = 300;
    ring.outer = 300;
    spec.locals = {ring};
    Use(spec);
    // The camera is exactly 300 away, so both the numerator and the denominator of the ramp are 0.
    // The edge has to count as full cover, or 0 / 0 would put NaN into the record.
    Update(1300, 1000);
    EXPECT_EQ(m_env->last.fogStart, 1000.0f);
}

// Textures and kinds have no middle value, so a winning local supplies its cloud and water groups
// entire even where it covers the point only in part.
TEST_F(EnvBlendTest, WinnersTakeTheirGroupsWhole) {
    EnvWriteChunkSpec spec;
    spec.clouds.push_back({1, 2, 900.0f, 0, 0, 1});
    spec.waters.push_back(spec.waters[0]);
    spec.waters.back().kind = 2;
    spec.waters.back().numbers[0] = 250;
    spec.waters.back().patternTexture = 2;
    EnvWriteLocal lake;
    lake.groups.index[0] = 1;
    lake.groups.index[6] = 1;
    lake.x = 1000;
    lake.y = 1000;
    lake.inner = 100;
    lake.outer = 1100;
    spec.locals = {lake};
    // Set after entry 0 was copied, so the lake's entry still has no perturbation texture and the
    // fallback to the global name can be seen.
    spec.waters[0].perturbationTexture = 3;
    Use(spec);
    Update(1000, 1800);   // a weight of 0.36
    const EnvRecord& b = m_env->last;
    EXPECT_EQ(b.cloudAltitude, 900.0f);
    EXPECT_EQ(std::u16string(b.cloudTexture), u"b.tex");
    EXPECT_EQ(b.waterKind, 2u);
    EXPECT_EQ(b.waterLevel, 250.0f);
    EXPECT_EQ(std::u16string(b.patternTexture), u"c.tex");
    // The winner has none: the global record's.
    EXPECT_EQ(std::u16string(b.perturbationTexture), u"d.tex");
    EXPECT_EQ(EnvGetWaterLevel(m_env), 250.0f);
    EXPECT_EQ(EnvGetWaterKind(m_env), 2u);
}

TEST_F(EnvBlendTest, HazeAndWindAreHandedOn) {
    EnvWriteChunkSpec spec = EnvBlendWorld();
    spec.fogs[0].low = -100;
    spec.fogs[0].high = -600;
    // 64 of 256 steps is a quarter turn, and 128 gives 128 * 1000 / 256 = 500. The circle has no
    // wind group, so this wind also holds at its centre.
    spec.winds[0] = {64, 0, 0, 128};
    Use(spec);
    EnvSetHazeScale(2);
    Update(100, 100);
    const GrHaze* haze = IGrDeviceGetHaze(m_device);
    EXPECT_EQ(haze->argb, 0xFF608080u);
    EXPECT_EQ(haze->nearDistance, 5000.0f);
    EXPECT_EQ(haze->farDistance, 30000.0f);
    EXPECT_EQ(haze->heightBottom, 100.0f);
    EXPECT_EQ(haze->heightTop, 600.0f);
    EXPECT_EQ(EnvGetFogDistance(m_env), 37500.0f);
    Update(3000, 3000);
    EXPECT_EQ(IGrDeviceGetHaze(m_device)->nearDistance, 1000.0f);
    EXPECT_EQ(EnvGetClearColour(m_env).r, 200);
    // The wind along +y (azimuth a right angle), 500 strong.
    EXPECT_NEAR(m_env->wind.x, 0, 1e-3f);
    EXPECT_NEAR(m_env->wind.y, 500, 1e-3f);
    EXPECT_FLOAT_EQ(EnvGetWindFactor(m_env), 500 / 800.0f);
    EnvSetHazeScale(0);
    EXPECT_EQ(EnvGetHazeScale(), 0.1f);
}

TEST_F(EnvBlendTest, GustsWobbleOnTheWindClock) {
    EnvWriteChunkSpec spec;
    spec.winds[0] = {0, 0, 128, 255};
    Use(spec);
    const float strength = 255 * 1000 / 256.0f;
    std::vector<GrVector3> seen;
    for (uint32_t frame = 0; frame < 4; ++frame) {
        Update(10, 10, 0.25f);
        const GrVector3 w = m_env->wind;
        EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), strength, 0.01f);
        seen.push_back(w);
    }
    // The clock runs with elapsed time: the direction keeps changing.
    EXPECT_NE(seen[0].y, seen[1].y);
    EXPECT_NE(seen[1].y, seen[2].y);
    // The clock is process-wide and its reset starts it again.
    EnvResetProcessState();
    Update(10, 10, 0.25f);
    EXPECT_FLOAT_EQ(m_env->wind.y, seen[0].y);
}

// A vertical wind has no horizontal part to take a direction from; x must come out as 0 and not as
// the result of a division by zero.
TEST_F(EnvBlendTest, WindStraightUpScrollsNothing) {
    EnvWriteChunkSpec spec;
    spec.winds[0] = {0, 64, 0, 100};   // elevation pi / 2
    Use(spec);
    Update(10, 10);
    EXPECT_NEAR(m_env->windDirection.x, 0, 1e-6f);
    EXPECT_FLOAT_EQ(m_env->windDirection.z, 1.0f);
}

TEST_F(EnvBlendTest, LightsFollowTheBlend) {
    Use(EnvBlendWorld());
    Update(100, 100);
    GrTestLightInfo sun = GrTestLight(m_env->lights.sun);
    EXPECT_EQ(sun.type, GR_LIGHT_DIRECTIONAL);
    EXPECT_NEAR(sun.diffuse[2], 255 * (205 / 256.0f) / 255, 1e-5f);
    EXPECT_NEAR(sun.vector.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(sun.vector.z, std::sqrt(0.5f), 1e-5f);
    Update(3000, 3000);   // the circle's black light
    sun = GrTestLight(m_env->lights.sun);
    EXPECT_EQ(sun.diffuse[2], 0.0f);
    EXPECT_EQ(GrTestLight(m_env->lights.skySun).diffuse[2], 0.0f);
    EXPECT_EQ(GrTestLight(m_env->lights.camera).diffuse[0], 0.0f);
    const EnvLighting now = EnvGetLighting(m_env, 0), global = EnvGetLighting(m_env, 1);
    EXPECT_EQ(now.sunIntensity, 0.0f);
    EXPECT_EQ(global.sunIntensity, 205 / 256.0f);
}

TEST_F(EnvBlendTest, CameraLightKeepsItsAxisLookingStraightDown) {
    Use(EnvBlendWorld());
    // The first look sets the axis, the reverse of the look direction. A vertical look has no
    // horizontal part to build one from, so the second frame has to go on using the axis of the
    // first.
    EnvUpdate(m_env, 0.1f, {10, 10, 0}, {1, 0, 0});
    const GrVector3 before = GrTestLight(m_env->lights.camera).vector;
    EnvUpdate(m_env, 0.1f, {10, 10, 0}, {0, 0, 1});
    const GrVector3 down = GrTestLight(m_env->lights.camera).vector;
    EXPECT_TRUE(std::isfinite(down.x) && std::isfinite(down.y) && std::isfinite(down.z));
    EXPECT_EQ(m_env->lights.cameraAxis.x, -1.0f);
    EXPECT_NE(before.z, down.z);
}

TEST_F(EnvBlendTest, FadeSwitchesAtOnceAndStays) {
    EnvWriteChunkSpec spec = EnvBlendWorld();
    // 0xFFFF stands for the global record. Tag 2 keeps the square out of the blend, so its fog can
    // show only through the fade.
    spec.tags.push_back({1, 0xFFFF, 0});
    spec.tags.push_back({2, 1, ENV_TAG_NO_BLEND});
    Use(spec);
    Update(100, 100);
    EXPECT_EQ(m_env->last.fogStart, 5000.0f);
    EnvFade(m_env, 1, 2, 10.0f);
    // The seconds are not a duration: the next frame shows it whole, and
    // so does every frame after.
    for (uint32_t frame = 0; frame < 5; ++frame) {
        Update(100, 100, 1.0f);
        EXPECT_EQ(m_env->last.fogStart, 3000.0f) << frame;
    }
    // Extents and groups stay the global record's.
    EXPECT_EQ(m_env->global.groupFlags, ENV_GROUP_ALL);
    EXPECT_EQ(m_env->global.fogColour.b, 255);

    // Cleared so that the checks below can tell a fade that found both tags, which asks for a sky
    // rebuild, from one that did not.
    m_env->skyRebuild = 0;
    LogCapture log;
    EnvFade(m_env, 1, 7, 0);
    EXPECT_TRUE(log.Saw(u"EnvFade() could not find tagged environment 7"));
    EXPECT_EQ(m_env->skyRebuild, 0u);
    EnvFade(m_env, 2, 2, 0);
    EXPECT_EQ(m_env->skyRebuild, 1u);
    // A tag on the global record may be the source too.
    EnvFade(m_env, 2, 1, 0);
    EXPECT_EQ(m_env->locals[1]->record.fogStart, 3000.0f);
    // The global record took the square's fog in the first fade and now gives 3000 back, while the
    // square keeps its own fade width, 400 squared.
    EXPECT_EQ(m_env->locals[1]->record.innerExtent, 160000.0f);
}

TEST_F(EnvBlendTest, FireworksNightAndRestore) {
    EnvWriteChunkSpec spec;
    spec.skies[0].textures[1] = 1;
    Use(spec);
    const float sun = m_env->global.sunIntensity;
    EnvStartFireworks(m_env);
    EXPECT_EQ(m_env->global.ambientIntensity, 0.2f);
    EXPECT_EQ(m_env->global.fogColour.r, 0);
    EXPECT_EQ(m_env->global.skyTextures[1], nullptr);
    // A second start must not save the night values over the day's, or the single stop below would
    // restore the night.
    EnvStartFireworks(m_env);
    EnvStopFireworks(m_env);
    EXPECT_EQ(m_env->global.sunIntensity, sun);
    EXPECT_EQ(std::u16string(m_env->global.skyTextures[1]), u"b.tex");
    EXPECT_EQ(m_env->global.fogColour.r, 0x60);
}

TEST_F(EnvBlendTest, DefaultEnvironment) {
    m_env = EnvCreate(m_rect, nullptr);
    Update(100, 100);
    EXPECT_EQ(m_env->last.fogStart, 5000.0f);
    EXPECT_EQ(m_env->last.fogEnd, 15000.0f);
    EXPECT_EQ(EnvGetClearColour(m_env).r, 96);
    EXPECT_EQ(EnvGetWaterKind(m_env), 1u);
    EXPECT_EQ(EnvGetReflectFlags(m_env), 7u);
    EXPECT_FLOAT_EQ(EnvGetLighting(m_env, 0).sunAngle, std::numbers::pi_v<float> / 4);
    EXPECT_EQ(EnvIsReflectionNeeded(m_env), 0u);
}

TEST_F(EnvBlendTest, DestroyPutsTheHazeBack) {
    m_env = EnvCreate(m_rect, nullptr);
    // Creation sets the haze at once, without an Update.
    EXPECT_EQ(IGrDeviceGetHaze(m_device)->farDistance, 15000.0f);
    EnvDestroy(m_env);
    m_env = nullptr;
    EXPECT_EQ(IGrDeviceGetHaze(m_device)->farDistance, 0.0f);
}

}  // namespace
