// The environment file and the blend of environment sounds.
#include "engine/sound/sndenv.h"

#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "engine/sound/sndutility.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

class SndEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        StrFileFakeInstall();
        SndEnvironmentsFree();
    }
    void TearDown() override {
        SndEnvironmentsFree();
        StrFileFakeUninstall();
    }
    void Load(const std::string& text) {
        StrFileFakeSet(u"env.ini", text);
        SndEnvironmentLoad(u"env.ini");
    }
    LogCapture m_log;
};

TEST_F(SndEnvTest, LoadsSectionsInOrderWithDefaults) {
    Load("[hall]\nRoomEffect=-400\nDecayTime=3.5\nReflectionsPan=0.5,-0.25,1\nReverbPan=0,0.5\n"
         "[plain]\n"
         "[bad]\nRoomEffect=x\nDecayTime=slow\n");
    ASSERT_EQ(SndEnvironmentCount(), 3u);
    const SndEnvironment* hall = SndEnvironmentGet(0);
    EXPECT_EQ(hall->room, -400);
    EXPECT_EQ(hall->roomHF, -100);
    EXPECT_FLOAT_EQ(hall->decayTime, 3.5f);
    EXPECT_FLOAT_EQ(hall->reflectionsPan[0], 0.5f);
    EXPECT_FLOAT_EQ(hall->reflectionsPan[1], -0.25f);
    EXPECT_FLOAT_EQ(hall->reflectionsPan[2], 1.0f);
    EXPECT_FLOAT_EQ(hall->reverbPan[0], 0.0f);
    EXPECT_FLOAT_EQ(hall->reverbPan[1], 0.5f);
    EXPECT_FLOAT_EQ(hall->reverbPan[2], 0.0f);
    EXPECT_EQ(std::memcmp(SndEnvironmentGet(1), &SndEnvironmentDefault(), sizeof(SndEnvironment)), 0);
    EXPECT_EQ(std::memcmp(SndEnvironmentGet(2), &SndEnvironmentDefault(), sizeof(SndEnvironment)), 0);
    EXPECT_EQ(SndEnvironmentGet(3), nullptr);
    // The default record's values.
    const SndEnvironment& d = SndEnvironmentDefault();
    EXPECT_EQ(d.room, -1000);
    EXPECT_EQ(d.reflections, -2602);
    EXPECT_EQ(d.reverb, 200);
    EXPECT_FLOAT_EQ(d.decayTime, 1.49f);
    EXPECT_FLOAT_EQ(d.airAbsorptionHF, -5.0f);
    EXPECT_FLOAT_EQ(d.reverbPan[0], 1.0f);
    const SndEnvironment off = SndEnvironmentOff();
    EXPECT_EQ(off.room, -10000);
    EXPECT_EQ(off.roomHF, 0);
    EXPECT_EQ(off.roomLF, 0);
    EXPECT_EQ(off.reverb, 200);
}

TEST_F(SndEnvTest, MissingFile) {
    SndEnvironmentLoad(u"none.ini");
    EXPECT_TRUE(m_log.Saw(u"Sound: Failed to load eax init file none.ini"));
    EXPECT_EQ(SndEnvironmentCount(), 0u);
    const SndEnvironmentSound one{0, 0};
    SndEnvironment out{};
    EXPECT_FALSE(SndEnvironmentBlend(&one, 1, &out));
}

TEST_F(SndEnvTest, Blend) {
    Load("[a]\nRoomEffect=-2000\nReverb=1000\nDecayTime=2.1\nEchoDepth=0.5\n"
         "[b]\nRoomEffect=-6000\nReverb=-1000\nDecayTime=20\nEchoDepth=1\n"
         "[loud]\nRoomEffect=0\nReflections=1000\nReverb=2000\nEchoDepth=1\n"
         "[wild]\nRoomEffect=50000\nDecayTime=99\nAirAbsorptionHF=-500\n");
    SndEnvironment out{};
    // Nothing to blend: unchanged.
    EXPECT_FALSE(SndEnvironmentBlend(nullptr, 0, &out));
    // One sound at full volume: exactly its environment.
    SndEnvironmentSound one{0, 0};
    ASSERT_TRUE(SndEnvironmentBlend(&one, 1, &out));
    EXPECT_EQ(out.room, -2000);
    EXPECT_EQ(out.reverb, 1000);
    EXPECT_FLOAT_EQ(out.decayTime, 2.1f);
    EXPECT_FLOAT_EQ(out.echoDepth, 0.5f);
    // Half volume: halfway from the minimum.
    SndEnvironmentSound half{0, SndVolumeToAttenuation(0.5f)};
    ASSERT_TRUE(SndEnvironmentBlend(&half, 1, &out));
    EXPECT_NEAR(out.room, -6000, 2);
    EXPECT_NEAR(out.reverb, -4500, 2);
    // Two sounds add up, then are clamped to the range.
    const SndEnvironmentSound two[] = {{0, 0}, {1, 0}};
    ASSERT_TRUE(SndEnvironmentBlend(two, 2, &out));
    EXPECT_EQ(out.room, 0);            // -10000 + 8000 + 4000, held at 0
    EXPECT_EQ(out.reverb, 2000);       // -10000 + 11000 + 9000, held at 2000
    EXPECT_FLOAT_EQ(out.echoDepth, 1.0f);
    EXPECT_FLOAT_EQ(out.decayTime, 20.1f);
    // At most four sounds count: a fifth changes nothing.
    const SndEnvironmentSound quiet = {1, -10000};
    const SndEnvironmentSound five[] = {quiet, quiet, quiet, quiet, {2, 0}};
    ASSERT_TRUE(SndEnvironmentBlend(five, 5, &out));
    // Each quiet step adds 0.04 and truncates towards zero: one a step.
    EXPECT_EQ(out.room, -9996);
    // An index at or past the table's end takes the last entry; values far
    // outside the table's ranges are held.
    const SndEnvironmentSound past{99, 0};
    ASSERT_TRUE(SndEnvironmentBlend(&past, 1, &out));
    EXPECT_EQ(out.room, 0);
    EXPECT_FLOAT_EQ(out.decayTime, 20.1f);
    EXPECT_FLOAT_EQ(out.airAbsorptionHF, -100.0f);
}

}  // namespace
