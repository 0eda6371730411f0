// Volumes and attenuations, fades with and without a master scale, and the
// packing of names into ids.
#include "engine/sound/sndutility.h"

#include "testing/zv_test.h"

namespace {

TEST(SndUtility, VolumeToAttenuationTable) {
    const struct {
        float volume;
        int32_t attenuation;
    } cases[] = {
        {1.0f, 0}, {0.8f, -193}, {0.5f, -602}, {0.1f, -2000}, {0.0101f, -3991}, {0.01f, -4000},
        {0.0099f, -10000}, {0.0f, -10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SndVolumeToAttenuation(c.volume), c.attenuation) << c.volume;
    EXPECT_FLOAT_EQ(SndAttenuationToVolume(0), 1.0f);
    EXPECT_NEAR(SndAttenuationToVolume(-602), 0.5f, 0.001f);
    EXPECT_NEAR(SndAttenuationToVolume(-10000), 1e-5f, 1e-7f);
    EXPECT_ASSERT(SndVolumeToAttenuation(-0.1f), "volume >= 0.0f");
    EXPECT_ASSERT(SndVolumeToAttenuation(1.1f), "volume <= 1.0f");
}

TEST(SndUtility, FadeMovesLinearlyAndEnds) {
    SndFade fade;
    SndFadeStart(&fade, 0.0f, 1000, 0xFFFFFE00u);   // across the clock's wrap
    EXPECT_EQ(fade.changing, 1u);
    SndFadeEvaluate(&fade, 0xFFFFFE00u);
    EXPECT_EQ(fade.attenuation, 0);
    SndFadeEvaluate(&fade, 0xFFFFFE00u + 500);
    EXPECT_EQ(fade.attenuation, SndVolumeToAttenuation(0.5f));
    EXPECT_EQ(fade.changing, 1u);
    SndFadeEvaluate(&fade, 0xFFFFFE00u + 1000);
    EXPECT_EQ(fade.changing, 1u);   // the end itself is still inside
    SndFadeEvaluate(&fade, 0xFFFFFE00u + 1001);
    EXPECT_EQ(fade.attenuation, -10000);
    EXPECT_EQ(fade.changing, 0u);
    // A fade of no time ends at once at its target.
    SndFadeStart(&fade, 0.5f, 0, 50);
    SndFadeEvaluate(&fade, 50);
    EXPECT_EQ(fade.attenuation, SndVolumeToAttenuation(0.5f));
    EXPECT_EQ(fade.changing, 0u);
}

// A fade that starts under a master volume below 1 starts where the sound
// is: the scale is applied once, not twice.
TEST(SndUtility, FadeUnderMasterScaleDoesNotJump) {
    for (float master : {1.0f, 0.5f, 0.25f}) {
        SndFade fade;
        SndFadeSetScale(&fade, master);
        SndFadeEvaluate(&fade, 0);   // level 1 under the master
        const int32_t before = fade.attenuation;
        EXPECT_EQ(before, SndVolumeToAttenuation(master));
        SndFadeStart(&fade, 0.0f, 1000, 10);
        SndFadeEvaluate(&fade, 10);
        EXPECT_NEAR(fade.attenuation, before, 1) << master;
        SndFadeEvaluate(&fade, 510);
        EXPECT_EQ(fade.attenuation, SndVolumeToAttenuation(master * 0.5f)) << master;
    }
    // Under a scale of 0 nothing is heard; the fade starts at its target.
    SndFade silent;
    SndFadeSetScale(&silent, 0.0f);
    SndFadeEvaluate(&silent, 0);
    SndFadeStart(&silent, 0.7f, 100, 0);
    EXPECT_EQ(silent.fromLevel, 0.7f);
    SndFadeSetScale(&silent, 1.0f);
    SndFadeEvaluate(&silent, 200);
    EXPECT_EQ(silent.attenuation, SndVolumeToAttenuation(0.7f));
}

TEST(SndUtility, NamePacking) {
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"", 0x30000000},
        {"a", 0x30000000},
        {"b", 0x30000001},
        {"ba", 0x30000001},
        {"ab", 0x30000000 + 23},
        {"Ab", 0x30000001},          // upper case packs as nothing, with radix 1
        {"1b", 0x30000001},
        {"zzzzzzz", 0x30000000 + 21 * (1 + 23 + 529 + 12167 + 279841 + 6436343 + 148035889u)},
        {"yyyyyyy", 0x30000000u + 22u * (1 + 23 + 529 + 12167 + 279841 + 6436343 + 148035889u)},
        {"abcdefgh", SndPackName("abcdefg")},   // only seven count
    };
    for (const auto& c : cases)
        EXPECT_EQ(SndPackName(c.name), c.id) << c.name;
    // Letters that share an index.
    EXPECT_EQ(SndPackName("j"), SndPackName("k"));
    EXPECT_EQ(SndPackName("q"), SndPackName("v"));
    EXPECT_EQ(SndPackName("x"), SndPackName("z"));
    EXPECT_NE(SndPackName("w"), SndPackName("x"));
    // A long name's value passes 2^28 and changes the top bits.
    EXPECT_NE(SndPackName("yyyyyyy") & 0xF0000000u, 0x30000000u);
    // The two fixed category ids.
    EXPECT_EQ(SndPackName("music"), 0x300A2B5Bu);
}

}  // namespace
