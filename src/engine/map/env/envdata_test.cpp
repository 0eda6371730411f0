/*
 * Checks what loading an environment chunk puts into the records, and which chunks the loader
 * turns away. Specs are changed from their defaults, written as bytes and loaded, through the
 * fixture's Use where the records are read and through Load or EnvLoad where the returned pointer
 * itself is checked. On the way in, indices are followed into the tables, bytes are scaled, names
 * are shared by reference count, and locals get their tag and polygon. The refusal tests end on
 * process-wide counts, which come to 0 only if loads that succeeded were destroyed too.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/map/env/env_fixture.h"

#include <cmath>
#include <numbers>

namespace {

using EnvDataTest = EnvFixture;

// One entry of every table with values unlike the defaults, the global
// record on entry 1 of each.
EnvWriteChunkSpec EnvDataEveryTable(uint32_t version) {
    EnvWriteChunkSpec spec;
    spec.version = version;
    // Bytes load as fractions of 256, so 64 is an opacity of 0.25. The tiling starts at 1 instead,
    // and 255 gives 255 * 15 / 256 + 1.
    spec.clouds.push_back({64, 128, 2500.0f, 255, 32, 0});
    spec.posts.push_back({128, 64, 32, {1, 2, 3}});
    // Colours are written blue first: 10 arrives as blue and 30 as red.
    spec.fogs.push_back({{10, 20, 30}, 1000.0f, 9000.0f, -200, -800});
    spec.lights.push_back({{40, 50, 60}, 128, {70, 80, 90}, 64});
    spec.lists.push_back(1);
    EnvWriteSky sky;
    sky.domeScale = 128;
    sky.textures[0] = 2;
    sky.textures[1] = 3;
    sky.sunTexture = 0;
    sky.hazeDistance = 64;
    // Scrolls are stored around 32768: (49152 - 32768) / 32768 = 0.5, and 0 gives -1.
    sky.scrollX = 49152;
    sky.scrollY = 0;
    sky.sunSize = 32;
    sky.hazeOffset = 192;
    spec.skies.push_back(sky);
    EnvWriteWater water;
    water.kind = 3;
    // Only the low three bits survive loading, so 0xFD becomes 5.
    water.reflectFlags = 0xFD;
    // A different value in each slot shows which one a field is read from: slot 0 is the level,
    // slot 1 the wave amplitude and slot 9 the specular size.
    for (uint32_t i = 0; i < 10; ++i)
        water.numbers[i] = float(i) + 0.25f;
    water.absorption = {1, 2, 3, 4};
    water.pattern = {5, 6, 7, 8};
    water.patternTexture = 1;
    water.perturbationTexture = 2;
    spec.waters.push_back(water);
    spec.winds.push_back({64, 192, 128, 255});
    for (uint16_t& i : spec.global.index)
        i = 1;
    spec.sunAngle = 64;
    return spec;
}

TEST_F(EnvDataTest, EveryTableReachesTheGlobalRecord) {
    // The low half of the version is 16 and the high half 1, which brings the sky entries that
    // carry a haze offset.
    Use(EnvDataEveryTable(0x00010010));
    const EnvRecord& g = m_env->global;
    EXPECT_EQ(g.groupFlags, ENV_GROUP_ALL);
    EXPECT_FLOAT_EQ(g.cloudOpacity, 0.25f);
    EXPECT_FLOAT_EQ(g.cloudThickness, 0.5f);
    EXPECT_FLOAT_EQ(g.cloudAltitude, 2500.0f);
    EXPECT_FLOAT_EQ(g.cloudTiling, 255 * 15 / 256.0f + 1);
    EXPECT_FLOAT_EQ(g.cloudSpeed, 0.125f);
    EXPECT_EQ(std::u16string(g.cloudTexture), u"a.tex");
    EXPECT_FLOAT_EQ(g.blurBase, 0.5f);
    EXPECT_FLOAT_EQ(g.tintSaturation, 0.25f);
    EXPECT_FLOAT_EQ(g.tintAmount, 0.125f);
    EXPECT_EQ(g.tintColour.b, 1);
    EXPECT_EQ(g.tintColour.r, 3);
    EXPECT_EQ(g.fogColour.b, 10);
    EXPECT_EQ(g.fogColour.g, 20);
    EXPECT_EQ(g.fogColour.r, 30);
    EXPECT_EQ(g.fogStart, 1000.0f);
    EXPECT_EQ(g.fogEnd, 9000.0f);
    EXPECT_EQ(g.hazeLow, -200.0f);
    EXPECT_EQ(g.hazeHigh, -800.0f);
    EXPECT_EQ(g.ambientColour.r, 60);
    EXPECT_FLOAT_EQ(g.ambientIntensity, 0.5f);
    EXPECT_EQ(g.sunColour.b, 70);
    EXPECT_FLOAT_EQ(g.sunIntensity, 0.25f);
    EXPECT_FLOAT_EQ(g.sunAngle, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(std::u16string(g.listName), u"b.tex");
    EXPECT_FLOAT_EQ(g.skyDomeScale, 0.5f);
    EXPECT_FLOAT_EQ(g.skyHazeDistance, 0.25f);
    EXPECT_FLOAT_EQ(g.skyHazeOffset, 0.75f);
    EXPECT_FLOAT_EQ(g.cloudScrollX, 0.5f);
    EXPECT_FLOAT_EQ(g.cloudScrollY, -1.0f);
    EXPECT_FLOAT_EQ(g.sunSize, 0.125f);
    EXPECT_EQ(std::u16string(g.skyTextures[0]), u"c.tex");
    EXPECT_EQ(std::u16string(g.skyTextures[1]), u"d.tex");
    EXPECT_EQ(g.skyTextures[2], nullptr);
    EXPECT_EQ(std::u16string(g.sunTexture), u"a.tex");
    EXPECT_EQ(g.waterKind, 3u);
    EXPECT_EQ(g.waterReflectFlags, 5u);
    EXPECT_EQ(g.waterLevel, 0.25f);
    EXPECT_EQ(g.waveAmplitude, 1.25f);
    EXPECT_EQ(g.specularSize, 9.25f);
    EXPECT_EQ(g.absorptionColour.a, 4);
    EXPECT_EQ(g.patternColour.b, 5);
    EXPECT_EQ(std::u16string(g.patternTexture), u"b.tex");
    EXPECT_EQ(std::u16string(g.perturbationTexture), u"c.tex");
    EXPECT_FLOAT_EQ(g.windAzimuth, std::numbers::pi_v<float> / 2);
    // 192 steps are 3 pi / 2, past a right angle: minus a full turn.
    EXPECT_FLOAT_EQ(g.windElevation, -std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(g.windGust, 0.5f);
    EXPECT_FLOAT_EQ(g.windStrength, 255 * 1000 / 256.0f);
    // Names are interned: one entry per name, whatever the case.
    EXPECT_EQ(g.sunTexture, g.cloudTexture);
    // Acquiring adds a reference that has to be given back, or the name could not drop to the 0
    // references that the refusal tests check for.
    EXPECT_EQ(EnvNameAcquire(u"A.TEX"), g.cloudTexture);
    EnvNameRelease(g.cloudTexture);
}

// With the high half of the version at 0 the haze offset is absent and loads as 0. The correct sun
// size shows that the rest of the entry still lines up.
TEST_F(EnvDataTest, ShortSkyEntriesHaveNoHazeOffset) {
    Use(EnvDataEveryTable(0x00000010));
    EXPECT_EQ(m_env->global.skyHazeOffset, 0.0f);
    EXPECT_FLOAT_EQ(m_env->global.sunSize, 0.125f);
}

TEST_F(EnvDataTest, LocalsTakeTheirGroupsAndExtents) {
    EnvWriteChunkSpec spec = EnvDataEveryTable(16);
    EnvWriteLocal none;
    none.x = -300;
    none.y = 400;
    none.inner = 100;
    none.outer = 300;
    spec.locals.push_back(none);
    EnvWriteLocal fog;
    fog.groups.index[2] = 1;
    fog.groups.index[7] = 1;
    spec.locals.push_back(fog);
    // Puts the global record back on the first entries, so the fog start of 1000 read below must
    // be the second local's own.
    spec.global = {};
    Use(spec);
    ASSERT_EQ(m_env->locals.size(), 2u);
    const EnvLocal& a = *m_env->locals[0];
    EXPECT_EQ(a.record.groupFlags, 0u);
    EXPECT_EQ(a.record.centreX, -300.0f);
    EXPECT_EQ(a.record.centreY, 400.0f);
    // Extents are kept squared, 100 * 100 and 300 * 300, so they compare directly with a squared
    // distance.
    EXPECT_EQ(a.record.innerExtent, 10000.0f);
    EXPECT_EQ(a.record.outerRadiusSq, 90000.0f);
    EXPECT_EQ(a.index, 0u);
    EXPECT_TRUE(a.polygon.empty());
    const EnvLocal& b = *m_env->locals[1];
    EXPECT_EQ(b.record.groupFlags, ENV_GROUP_FOG | ENV_GROUP_WIND);
    EXPECT_EQ(b.record.fogStart, 1000.0f);
    EXPECT_EQ(b.index, 1u);
}

TEST_F(EnvDataTest, TagsAndPolygons) {
    EnvWriteChunkSpec spec;
    spec.locals.resize(2);
    spec.locals[1].inner = 10;
    spec.tags.push_back({7, 0xFFFF, 0});
    spec.tags.push_back({9, 1, 1});
    spec.polygons.push_back({1, {{0, 0}, {400, 0}, {400, 200}, {0, 200}}});
    Use(spec);
    ASSERT_EQ(m_env->tags.size(), 2u);
    EXPECT_EQ(m_env->tags.at(7).index, ENV_INDEX_GLOBAL);
    // The environment and its locals point into the tag map itself, so its entries must not move
    // after loading.
    EXPECT_EQ(m_env->globalTag, &m_env->tags.at(7));
    EXPECT_EQ(m_env->tags.at(9).index, 1u);
    EXPECT_EQ(m_env->tags.at(9).flags, 1u);
    EXPECT_EQ(m_env->locals[1]->tag, &m_env->tags.at(9));
    EXPECT_EQ(m_env->locals[0]->tag, nullptr);
    const EnvLocal& p = *m_env->locals[1];
    ASSERT_EQ(p.polygon.size(), 4u);
    // Centre and radius come from the corners, not from the local's own x, y and outer: the middle
    // of 400 by 200 is (200, 100), and 200 squared plus 100 squared is 50000.
    EXPECT_EQ(p.record.centreX, 200.0f);
    EXPECT_EQ(p.record.centreY, 100.0f);
    EXPECT_EQ(p.record.outerRadiusSq, 50000.0f);
    EXPECT_EQ(p.record.innerExtent, 100.0f);   // the fade width squared
}

TEST_F(EnvDataTest, WithoutPolygonsOnlyCircles) {
    EnvWriteChunkSpec spec;
    spec.locals.resize(1);
    spec.writePolygons = false;
    Use(spec);
    EXPECT_TRUE(m_env->locals[0]->polygon.empty());
}

// Each case makes its change to a fresh default spec, so a refusal can be put down to that change.
// The checks do not stop the loop, and the label names the case that failed.
TEST_F(EnvDataTest, MalformedChunksAreRefused) {
    struct Case {
        const char* what;
        void (*change)(EnvWriteChunkSpec*);
    };
    const Case cases[] = {
        {"version 17", [](EnvWriteChunkSpec* s) { s->version = 17; }},
        {"global index past its table", [](EnvWriteChunkSpec* s) { s->global.index[6] = 1; }},
        {"local index past its table",
         [](EnvWriteChunkSpec* s) {
             s->locals.resize(1);
             s->locals[0].groups.index[3] = 4;
         }},
        {"an empty table", [](EnvWriteChunkSpec* s) { s->winds.clear(); }},
        {"water kind 4", [](EnvWriteChunkSpec* s) { s->waters[0].kind = 4; }},
        {"water level not a number", [](EnvWriteChunkSpec* s) { s->waters[0].numbers[0] = NAN; }},
        {"fog end past any map", [](EnvWriteChunkSpec* s) { s->fogs[0].end = 3e38f; }},
        {"fog start at infinity", [](EnvWriteChunkSpec* s) { s->fogs[0].start = INFINITY; }},
        {"cloud altitude not a number", [](EnvWriteChunkSpec* s) { s->clouds[0].altitude = NAN; }},
        {"name past the list", [](EnvWriteChunkSpec* s) { s->clouds[0].texture = 4; }},
        {"tag past the locals", [](EnvWriteChunkSpec* s) { s->tags.push_back({3, 0, 0}); }},
        {"polygon past the locals",
         [](EnvWriteChunkSpec* s) { s->polygons.push_back({0, {{0, 0}, {1, 0}, {0, 1}}}); }},
        {"polygon of two points",
         [](EnvWriteChunkSpec* s) {
             // The polygon's owner has to exist, or the chunk would be refused for that and not
             // for the point count. Three points are the fewest that load.
             s->locals.resize(1);
             s->polygons.push_back({0, {{0, 0}, {1, 0}}});
         }},
        {"polygon of no points",
         [](EnvWriteChunkSpec* s) {
             s->locals.resize(1);
             s->polygons.push_back({0, {}});
         }},
        {"polygon repeating a point",
         [](EnvWriteChunkSpec* s) {
             // Two equal neighbours would make a side of no length.
             s->locals.resize(1);
             s->polygons.push_back({0, {{0, 0}, {100, 0}, {100, 0}, {0, 100}}});
         }},
        {"polygon closing on its first point",
         [](EnvWriteChunkSpec* s) {
             // The last corner joins the first by itself, so writing the first again also makes a
             // side of no length.
             s->locals.resize(1);
             s->polygons.push_back({0, {{0, 0}, {100, 0}, {0, 100}, {0, 0}}});
         }},
        {"polygon point at infinity",
         [](EnvWriteChunkSpec* s) {
             s->locals.resize(1);
             s->polygons.push_back({0, {{0, 0}, {INFINITY, 0}, {0, 100}}});
         }},
    };
    LogCapture log;
    for (const Case& c : cases) {
        EnvWriteChunkSpec spec;
        c.change(&spec);
        MapEnvironment* env = Load(spec);
        EXPECT_EQ(env, nullptr) << c.what;
        // The pointer is null when the check passes, so EnvDestroy has to accept null. A chunk
        // loaded by mistake is freed here and does not upset the counts after the loop.
        EnvDestroy(env);
    }
    // Nothing of a refused chunk stays: no light, no name.
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), 0u);
    EXPECT_EQ(EnvNameRefs(u"a.tex"), 0u);
}

TEST_F(EnvDataTest, EveryCutIsRefused) {
    EnvWriteChunkSpec spec = EnvDataEveryTable(16);
    spec.locals.resize(1);
    spec.tags.push_back({1, 0, 0});
    spec.polygons.push_back({0, {{0, 0}, {100, 0}, {0, 100}}});
    std::vector<uint8_t> bytes = EnvWriteChunk(spec);
    {
        // The whole chunk must load first; otherwise refusing the cuts would prove nothing.
        MapEnvironment* env = EnvLoad(uint32_t(bytes.size()), bytes.data(), m_names.c_str(), m_rect, nullptr, nullptr);
        ASSERT_TRUE(env);
        EnvDestroy(env);
    }
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Only the size shrinks while the buffer stays whole, so a loader that read past the given
        // size would find good data and could return an environment, failing the check.
        MapEnvironment* env = EnvLoad(uint32_t(cut), bytes.data(), m_names.c_str(), m_rect, nullptr, nullptr);
        EXPECT_EQ(env, nullptr) << cut;
        EnvDestroy(env);
    }
    // Full length again, but with one bit of the first byte flipped.
    bytes[0] ^= 1;
    EXPECT_EQ(EnvLoad(uint32_t(bytes.size()), bytes.data(), m_names.c_str(), m_rect, nullptr, nullptr), nullptr);
    EXPECT_EQ(EnvLoad(0, nullptr, nullptr, m_rect, nullptr, nullptr), nullptr);
    // Covers the load that succeeded as well: destroying it has to give its names back.
    EXPECT_EQ(EnvNameRefs(u"a.tex"), 0u);
}

}  // namespace
