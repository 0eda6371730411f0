// The sound kit: its drivers and set-up, sounds and their two-region lock,
// channels that go stale when they end, the channel table running full,
// and failures injected into any call.
#include "sys/sndkit/sndkit.h"

#include "sys/audio/audio.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

// Gives each test a fresh system over the "capture" output, so sound advances only when a test
// renders and samples can be compared exactly. Init is left to the tests, because some calls are
// accepted only before it and others only after it.
class SysKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the create: a failure still planned from elsewhere could hit
        // SysKitSystemCreate itself.
        SysKitResetSetup();
        // Has to be current before a test calls Init, which would otherwise start the output
        // chosen by the setting.
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        ASSERT_EQ(SysKitSystemCreate(&m_system), SYS_KIT_OK);
    }
    void TearDown() override {
        EXPECT_EQ(SysKitSystemRelease(m_system), SYS_KIT_OK);
        // Checked after the release on purpose: tests leave sounds and channels alive, and the
        // release must have taken their voices out of the mixer.
        EXPECT_EQ(SysAudioVoiceCount(), 0u);
        SysKitResetSetup();
        // Release ends only an output that Init started; this one was started by SetUp, so it is
        // ended here.
        SysAudioEndOutput();
    }
    // A failed assert returns from this helper only: the test is marked failed, but its body
    // carries on.
    void Init(int32_t channels = 128) { ASSERT_EQ(SysKitInit(m_system, channels, 0, nullptr), SYS_KIT_OK); }
    // Makes a sound whose samples all hold value, so a rendered sample shows directly which level
    // was applied. The local buffer may go at return because the kit copies the data. Answers null
    // when creation fails.
    SysKitSound Make(uint32_t mode, int16_t value, uint32_t frames, int32_t channels = 1) {
        std::vector<int16_t> pcm(size_t(frames) * size_t(channels), value);
        SysKitSoundInfo info{};
        info.size = sizeof info;
        // Length is in bytes, two per sample: 1000 mono frames give 2000.
        info.length = uint32_t(pcm.size() * 2);
        info.channels = channels;
        info.defaultFrequency = 44100;
        info.format = SYS_KIT_FORMAT_PCM16;
        SysKitSound sound = nullptr;
        EXPECT_EQ(SysKitCreateSound(m_system, pcm.data(), mode, &info, &sound), SYS_KIT_OK);
        return sound;
    }
    // Renders interleaved stereo and returns the left sample of the first frame only, yet moves
    // playback on by all the frames. A sound that ends within the call therefore still shows its
    // level.
    int16_t RenderLeft(uint32_t frames) {
        std::vector<int16_t> mix(size_t(frames) * 2);
        SysAudioRender(mix.data(), frames);
        return mix[0];
    }

    SysKitSystem m_system = nullptr;
};

constexpr uint32_t KIT_TEST_ONE_SHOT = SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_OPEN_RAW | SYS_KIT_MODE_SOFTWARE |
                                       SYS_KIT_MODE_2D | SYS_KIT_MODE_LOOP_OFF;
constexpr uint32_t KIT_TEST_LOOP = SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_OPEN_RAW | SYS_KIT_MODE_SOFTWARE |
                                   SYS_KIT_MODE_2D | SYS_KIT_MODE_LOOP_NORMAL;

TEST_F(SysKitTest, DefaultDriversAreThePrimaryAndTheOutputWithEqualCaps) {
    int32_t count = 0;
    ASSERT_EQ(SysKitGetNumDrivers(m_system, &count), SYS_KIT_OK);
    ASSERT_EQ(count, 2);
    char name[128];
    ASSERT_EQ(SysKitGetDriverInfo(m_system, 0, name, sizeof name), SYS_KIT_OK);
    EXPECT_STREQ(name, "Primary Sound Driver");
    ASSERT_EQ(SysKitGetDriverInfo(m_system, 1, name, sizeof name), SYS_KIT_OK);
    // The second default driver carries the name of the current output, here the one SetUp chose.
    EXPECT_STREQ(name, "Mixer output \"capture\"");
    // Seven bytes hold six characters and the terminator.
    char small[7];
    ASSERT_EQ(SysKitGetDriverInfo(m_system, 0, small, sizeof small), SYS_KIT_OK);
    EXPECT_STREQ(small, "Primar");
    uint32_t caps[2];
    int32_t lo[2], hi[2], speakers[2];
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_EQ(SysKitGetDriverCaps(m_system, i, &caps[i], &lo[i], &hi[i], &speakers[i]), SYS_KIT_OK);
    EXPECT_EQ(caps[0], caps[1]);
    EXPECT_EQ(lo[0], lo[1]);
    EXPECT_EQ(hi[0], hi[1]);
    EXPECT_EQ(speakers[0], SYS_KIT_SPEAKERS_STEREO);
    EXPECT_EQ(speakers[1], SYS_KIT_SPEAKERS_STEREO);
    // With two drivers the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(SysKitGetDriverCaps(m_system, 2, &caps[0], nullptr, nullptr, nullptr), SYS_KIT_ERR_INVALID_PARAM);
    EXPECT_EQ(SysKitGetDriverInfo(m_system, -1, name, sizeof name), SYS_KIT_ERR_INVALID_PARAM);
}

TEST_F(SysKitTest, SetUpBeforeInitOnlyAndOneSystemAtATime) {
    SysKitSystem second = nullptr;
    EXPECT_EQ(SysKitSystemCreate(&second), SYS_KIT_ERR_INITIALIZED);
    // The length that decides the pull size after Init: 1024 / 4 = 256 frames.
    EXPECT_EQ(SysKitSetDspBufferSize(m_system, 1024, 6), SYS_KIT_OK);
    EXPECT_EQ(SysKitSetOutput(m_system, SYS_KIT_OUTPUT_LOW_LATENCY), SYS_KIT_OK);
    // A refused type leaves the earlier one standing; the pull size checked after Init still
    // follows from low latency.
    EXPECT_EQ(SysKitSetOutput(m_system, 99), SYS_KIT_ERR_INVALID_PARAM);
    EXPECT_EQ(SysKitGetHardwareChannels(m_system, nullptr, nullptr, nullptr), SYS_KIT_ERR_UNINITIALIZED);
    Init();
    // The low-latency family pulls a quarter buffer at a time.
    EXPECT_EQ(SysAudioGetPullFrames(), 256u);
    EXPECT_EQ(SysKitSetSpeakerMode(m_system, SYS_KIT_SPEAKERS_5_1), SYS_KIT_ERR_INITIALIZED);
    EXPECT_EQ(SysKitInit(m_system, 128, 0, nullptr), SYS_KIT_ERR_INITIALIZED);
    // A test that renders keeps its output.
    EXPECT_STREQ(SysAudioOutputName(), "capture");
    // The pull size belongs to the mixer and not to the kit's system, so it is set again here.
    SysAudioSetPullFrames(512);
}

TEST_F(SysKitTest, LockHandsOutTwoRegionsAroundTheEnd) {
    Init();
    SysKitSound sound = Make(KIT_TEST_LOOP, 0, 1000);
    ASSERT_NE(sound, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // The sound has 2000 bytes. From 1800, 200 bytes reach the end and the other 200 wrap to
    // offset 0.
    ASSERT_EQ(SysKitSoundLock(sound, 1800, 400, &p1, &p2, &n1, &n2), SYS_KIT_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 200u);
    ASSERT_NE(p2, nullptr);
    // Different fill bytes tell the regions apart: a sample made of two 0x22 bytes reads 0x2222 in
    // either byte order.
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    ASSERT_EQ(SysKitSoundUnlock(sound, p1, p2, n1, n2), SYS_KIT_OK);
    SysKitChannel channel{};
    ASSERT_EQ(SysKitPlaySound(m_system, -1, sound, false, &channel), SYS_KIT_OK);
    EXPECT_EQ(RenderLeft(1), 0x2222);   // the start was written through the second region
    uint32_t bytes = 0;
    EXPECT_EQ(SysKitSoundGetLength(sound, &bytes), SYS_KIT_OK);
    EXPECT_EQ(bytes, 2000u);
    EXPECT_EQ(SysKitSoundRelease(sound), SYS_KIT_OK);
    // Its channels went with it.
    bool playing = true;
    // playing starts out true, so the check after this shows that a stale handle still gets false
    // written.
    EXPECT_EQ(SysKitChannelIsPlaying(channel, &playing), SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(SysKitSoundRelease(sound), SYS_KIT_ERR_INVALID_HANDLE);
}

TEST_F(SysKitTest, ChannelsGoStaleWhenTheyEndAndTheirSlotPlaysAgain) {
    // With a single channel, the second play can only land in the slot of the first.
    Init(1);
    SysKitSound sound = Make(KIT_TEST_ONE_SHOT, 500, 100);
    SysKitChannel first{};
    ASSERT_EQ(SysKitPlaySound(m_system, -1, sound, true, &first), SYS_KIT_OK);
    // Paused: it stays.
    EXPECT_EQ(RenderLeft(200), 0);
    bool playing = false;
    ASSERT_EQ(SysKitChannelIsPlaying(first, &playing), SYS_KIT_OK);
    EXPECT_TRUE(playing);
    // The only channel is taken.
    SysKitChannel none{};
    EXPECT_EQ(SysKitPlaySound(m_system, -1, sound, false, &none), SYS_KIT_ERR_NO_CHANNEL);
    ASSERT_EQ(SysKitChannelSetPaused(first, false), SYS_KIT_OK);
    // 200 frames run past the 100 of the sound, so this one call both hears it and ends it.
    EXPECT_EQ(RenderLeft(200), 500);
    // It has ended: stale, and the slot is free again.
    EXPECT_EQ(SysKitChannelIsPlaying(first, &playing), SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    SysKitChannel second{};
    // Works without a SysKitUpdate after the end: playing does not depend on it to get the slot
    // back.
    ASSERT_EQ(SysKitPlaySound(m_system, -1, sound, false, &second), SYS_KIT_OK);
    EXPECT_NE(second, first);
    EXPECT_EQ(SysKitChannelSetVolume(first, 0.5f), SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_EQ(SysKitChannelSetVolume(second, 0.5f), SYS_KIT_OK);
    // 500 * 0.5 = 250. Only 10 of the 100 frames are used up, so the channel is still alive for
    // the Stop that follows.
    EXPECT_EQ(RenderLeft(10), 250);
    EXPECT_EQ(SysKitChannelStop(second), SYS_KIT_OK);
    EXPECT_EQ(SysKitChannelStop(second), SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_EQ(SysKitChannelStop(SysKitChannel::none), SYS_KIT_ERR_INVALID_HANDLE);
}

TEST_F(SysKitTest, ChannelCallsCheckTheirValues) {
    Init();
    SysKitSound flat = Make(KIT_TEST_LOOP, 1000, 1000);
    SysKitChannel channel{};
    ASSERT_EQ(SysKitPlaySound(m_system, -1, flat, false, &channel), SYS_KIT_OK);
    const SysKitVector at{1, 2, 3};
    EXPECT_EQ(SysKitChannelSet3dAttributes(channel, &at, nullptr), SYS_KIT_ERR_INVALID_PARAM);   // a 2-D sound
    EXPECT_EQ(SysKitChannelSetVolume(channel, -0.5f), SYS_KIT_ERR_INVALID_PARAM);
    EXPECT_EQ(SysKitChannelSetFrequency(channel, 0.0f), SYS_KIT_ERR_INVALID_PARAM);
    EXPECT_EQ(SysKitChannelSetLoopCount(channel, -2), SYS_KIT_ERR_INVALID_PARAM);
    // Pan to the right lowers only the left side: 1000 * (1 - 0.5) = 500, while the right stays at
    // 1000.
    EXPECT_EQ(SysKitChannelSetPan(channel, 0.5f), SYS_KIT_OK);
    std::vector<int16_t> mix(20);
    SysAudioRender(mix.data(), 10);
    EXPECT_EQ(mix[0], 500);    // the left side at half
    EXPECT_EQ(mix[1], 1000);
    // Frequency doubles the pace.
    ASSERT_EQ(SysKitChannelSetFrequency(channel, 88200.0f), SYS_KIT_OK);
    uint32_t before = 0, after = 0;
    ASSERT_EQ(SysKitChannelGetPosition(channel, &before), SYS_KIT_OK);
    SysAudioRender(nullptr, 100);
    ASSERT_EQ(SysKitChannelGetPosition(channel, &after), SYS_KIT_OK);
    // Twice the sound's rate reads 200 frames for 100 rendered, at 2 bytes each 400. The position
    // is still near the start of the 2000 bytes, so it does not wrap and the plain difference
    // holds.
    EXPECT_EQ(after - before, 400u);
    // Loop count 0: the pass ends it.
    ASSERT_EQ(SysKitChannelSetLoopCount(channel, 0), SYS_KIT_OK);
    // At double pace this covers 2000 source frames, more than what is left of the 1000-frame
    // pass.
    SysAudioRender(nullptr, 1000);
    bool playing = true;
    // The result is not checked, since an ended channel answers an error; the value written to
    // playing is what counts.
    SysKitChannelIsPlaying(channel, &playing);
    EXPECT_FALSE(playing);
}

TEST_F(SysKitTest, CreateRefusesWhatIsNotRawPcmFromMemory) {
    Init();
    std::vector<int16_t> pcm(100);
    SysKitSoundInfo info{};
    info.size = sizeof info;
    info.length = 200;
    info.channels = 1;
    info.defaultFrequency = 22050;
    info.format = SYS_KIT_FORMAT_PCM16;
    // The first row is accepted; each later one departs from it in the mode or in one field of the
    // record, so its result can be put down to that.
    struct Row {
        const char* what;
        uint32_t mode;
        SysKitSoundInfo info;
        SysKitResult result;
    } rows[] = {
        {"fine", KIT_TEST_ONE_SHOT, info, SYS_KIT_OK},
        {"not from memory", SYS_KIT_MODE_OPEN_RAW, info, SYS_KIT_ERR_FORMAT},
        {"three channels", KIT_TEST_ONE_SHOT, [&] { auto i = info; i.channels = 3; return i; }(), SYS_KIT_ERR_FORMAT},
        {"8-bit", KIT_TEST_ONE_SHOT, [&] { auto i = info; i.format = 1; return i; }(), SYS_KIT_ERR_FORMAT},
        {"no rate", KIT_TEST_ONE_SHOT, [&] { auto i = info; i.defaultFrequency = 0; return i; }(),
         SYS_KIT_ERR_FORMAT},
        {"wrong record", KIT_TEST_ONE_SHOT, [&] { auto i = info; i.size = 100; return i; }(),
         SYS_KIT_ERR_INVALID_PARAM},
    };
    for (const Row& row : rows) {
        SysKitSound sound = nullptr;
        EXPECT_EQ(SysKitCreateSound(m_system, pcm.data(), row.mode, &row.info, &sound), row.result) << row.what;
        // Still null after a refusal, as out values are left alone on failure.
        if (sound)
            SysKitSoundRelease(sound);
    }
}

TEST_F(SysKitTest, AnInjectedFailureHitsTheNthCallOnce) {
    // Counting starts here: the first call passes, the second fails, and the third passes because
    // the plan is used up.
    SysKitFailCall(SysKitCall::GetNumDrivers, 2, SYS_KIT_ERR_OUTPUT);
    int32_t count = 0;
    EXPECT_EQ(SysKitGetNumDrivers(m_system, &count), SYS_KIT_OK);
    EXPECT_EQ(SysKitGetNumDrivers(m_system, &count), SYS_KIT_ERR_OUTPUT);
    EXPECT_EQ(SysKitGetNumDrivers(m_system, &count), SYS_KIT_OK);
    Init();
    SysKitSound sound = Make(KIT_TEST_LOOP, 100, 100);
    SysKitChannel channel{};
    ASSERT_EQ(SysKitPlaySound(m_system, -1, sound, false, &channel), SYS_KIT_OK);
    // The injected error looks like a stale handle, but the channel plays on, as the same call
    // succeeding next shows.
    SysKitFailCall(SysKitCall::ChannelCall, 1, SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_EQ(SysKitChannelSetVolume(channel, 1.0f), SYS_KIT_ERR_INVALID_HANDLE);
    EXPECT_EQ(SysKitChannelSetVolume(channel, 1.0f), SYS_KIT_OK);
}

}  // namespace
