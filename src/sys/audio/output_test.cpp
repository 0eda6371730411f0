// The outputs other than the sound device: the choice by name and setting,
// "null" moving voices with the clock, and the capture file.
#include "sys/audio/audio.h"

#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One value of ZV_AUDIO and the output it must lead to; a null chosen accepts either "sdl" or
// "null".
struct OutputSetting {
    const char* value;   // null: unset
    const char* chosen;
};

TEST(AudioOutputTest, TheSettingChoosesTheOutput) {
    const char* before = std::getenv("ZV_AUDIO");
    // Copied, because the string getenv returned may change or vanish with the setenv calls below.
    const std::string saved = before ? before : "";
    // "sdl" and "auto" depend on the machine's sound device; either way they
    // end on an output that runs.
    const OutputSetting cases[] = {{"capture", "capture"}, {"null", "null"}, {"bogus", "null"}, {"", nullptr},
                                   {nullptr, nullptr},     {"sdl", nullptr}};
    for (const OutputSetting& c : cases) {
        if (c.value)
            setenv("ZV_AUDIO", c.value, 1);
        else
            unsetenv("ZV_AUDIO");
        const std::string chosen = SysAudioChooseOutput();
        if (c.chosen)
            EXPECT_EQ(chosen, c.chosen) << (c.value ? c.value : "(unset)");
        else
            EXPECT_TRUE(chosen == "sdl" || chosen == "null") << chosen;
        EXPECT_EQ(chosen, SysAudioOutputName());
        // Going back to "null" makes each case start from the same output.
        SysAudioEndOutput();
        EXPECT_STREQ(SysAudioOutputName(), "null");
    }
    // The environment belongs to the whole process, so later tests must find it as it was,
    // including unset.
    if (before)
        setenv("ZV_AUDIO", saved.c_str(), 1);
    else
        unsetenv("ZV_AUDIO");
    EXPECT_FALSE(SysAudioUseOutput("nonesuch"));
    EXPECT_FALSE(SysAudioUseOutput(nullptr));
    EXPECT_STREQ(SysAudioOutputName(), "null");
}

TEST(AudioOutputTest, RegisteredOutputsAreChosenByNameAndRefusalKeepsTheCurrent) {
    // The registry keeps the pointer after the test ends, so the probe and what its functions use
    // are static.
    static int s_starts = 0, s_stops = 0;
    static bool s_canStart = false;
    // The comma operator counts the attempt first and then returns whether it may succeed.
    static const SysAudioOutput s_probe = {"probe", [] { return ++s_starts, s_canStart; }, [] { ++s_stops; }};
    SysAudioRegisterOutput(&s_probe);
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    EXPECT_FALSE(SysAudioUseOutput("probe"));
    EXPECT_STREQ(SysAudioOutputName(), "capture");
    s_canStart = true;
    EXPECT_TRUE(SysAudioUseOutput("probe"));
    EXPECT_TRUE(SysAudioUseOutput("probe"));   // already current: not started again
    // The refused start and the accepted one; the repeated choice returned early.
    EXPECT_EQ(s_starts, 2);
    EXPECT_EQ(SysAudioRender(nullptr, 10), 0u) << "only capture renders on demand";
    SysAudioEndOutput();
    // A refused start is not followed by a stop, so only the accepted one is matched.
    EXPECT_EQ(s_stops, 1);
}

// Headless, voices move with the clock: a stream finds its cursor moving and
// a one-shot ends when its time is up.
TEST(AudioOutputTest, NullMovesVoicesWithTheClock) {
    SysFakeClock clock;
    // Choosing the current output returns early, so the detour through "capture" makes the switch
    // to "null" a real one, under the fake clock.
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    ASSERT_TRUE(SysAudioUseOutput("null"));
    SysAudioSample oneShot = SysAudioSampleCreate(1, 22050, 22050 * 2, 0, nullptr);   // 1 s
    SysAudioSample ring = SysAudioSampleCreate(2, SYS_AUDIO_RATE, 4410 * 4, SYS_AUDIO_SAMPLE_RING, nullptr);
    SysAudioVoice a = SysAudioVoiceCreate(oneShot);
    SysAudioVoice b = SysAudioVoiceCreate(ring);
    SysAudioVoicePlay(a, false);
    SysAudioVoicePlay(b, true);
    clock.AdvanceMs(250);
    // A quarter of 22050 is 5512.5; only whole frames show in the cursor, at two bytes each.
    EXPECT_EQ(SysAudioVoiceGetCursor(a), 5512u * 2);
    // 11025 frames in a ring of 4410 leave 2205 after two passes, at four bytes each.
    EXPECT_EQ(SysAudioVoiceGetCursor(b), (11025u % 4410) * 4);
    clock.AdvanceMs(16);
    // 22050 * 0.266 = 5865.3. The 16 ms alone are 352.8 frames, and 5512 + 352 would give 5864, so
    // the half frame from before must have been carried over.
    EXPECT_EQ(SysAudioVoiceGetCursor(a), 5865u * 2);   // 0.266 s of 22050 Hz
    // 250 + 16 + 733 = 999 ms, so the next millisecond completes the second and ends the voice.
    clock.AdvanceMs(733);
    EXPECT_TRUE(SysAudioVoiceIsPlaying(a));
    clock.AdvanceMs(1);
    EXPECT_FALSE(SysAudioVoiceIsPlaying(a));
    EXPECT_TRUE(SysAudioVoiceIsPlaying(b));

    // Paused voices and other outputs' time do not count.
    SysAudioVoicePause(b, true);
    const uint32_t held = SysAudioVoiceGetCursor(b);
    clock.AdvanceMs(100);
    EXPECT_EQ(SysAudioVoiceGetCursor(b), held);
    SysAudioVoicePause(b, false);
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    clock.AdvanceMs(100);
    EXPECT_EQ(SysAudioVoiceGetCursor(b), held);
    ASSERT_TRUE(SysAudioUseOutput("null"));
    clock.AdvanceMs(10);
    // 10 ms are 441 frames, counted from where the ring was held; the 100 ms spent under "capture"
    // don't appear.
    EXPECT_EQ(SysAudioVoiceGetCursor(b), (held / 4 + 441) % 4410 * 4);

    // A long silence (an hour and more) comes out exact.
    clock.AdvanceMs(3'600'000ull * 3 + 20);
    // Three hours are 476280000 frames, exactly 108000 passes, so only the 882 frames of the last
    // 20 ms show. Milliseconds times rate is about 4.8e11 here, too much for 32 bits.
    EXPECT_EQ(SysAudioVoiceGetCursor(b), (held / 4 + 441 + 882) % 4410 * 4);

    SysAudioVoiceDestroy(a);
    SysAudioVoiceDestroy(b);
    // A count of 0 shows that the destroyed voices no longer hold the samples.
    EXPECT_EQ(SysAudioSampleRelease(oneShot), 0u);
    EXPECT_EQ(SysAudioSampleRelease(ring), 0u);
}

TEST(AudioOutputTest, CaptureWritesWhatItRendersToAWavFile) {
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    const std::string path = ZvTestTempDir() + "/out.wav";
    // 300 values are 150 stereo frames, fewer than the 200 rendered, so the file must end in 50
    // frames of silence.
    std::vector<int16_t> pcm(300);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i * 100 - 15000);
    SysAudioSample s = SysAudioSampleCreate(2, SYS_AUDIO_RATE, 600, 0, pcm.data());
    SysAudioVoice v = SysAudioVoiceCreate(s);
    SysAudioVoicePlay(v, false);
    ASSERT_TRUE(SysAudioCaptureToFile(path.c_str()));
    std::vector<int16_t> got(200 * 2);
    // The renders make 100 + 60 + 40 = 200 frames. The middle 60 go to the file alone, so the
    // second half of got starts at frame 160 of the file.
    SysAudioRender(got.data(), 100);
    SysAudioRender(nullptr, 60);
    SysAudioRender(got.data() + 200, 40);
    SysAudioEndOutput();   // leaving capture closes the file
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes of header and 200 frames of four bytes, 844 in all.
    ASSERT_EQ(file.size(), 44u + 200 * 4);
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    EXPECT_EQ(std::string(file.data() + 8, 8), "WAVEfmt ");
    uint32_t dataBytes, rate;
    std::memcpy(&dataBytes, file.data() + 40, 4);
    std::memcpy(&rate, file.data() + 24, 4);
    EXPECT_EQ(dataBytes, 800u);
    EXPECT_EQ(rate, SYS_AUDIO_RATE);
    std::vector<int16_t> written(400);
    std::memcpy(written.data(), file.data() + 44, 800);
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(written[i], pcm[i]) << i;
    for (size_t i = 200; i < 300; ++i)
        EXPECT_EQ(written[i], pcm[i]) << i;
    // The first 200 values are the first 100 frames, which the caller's buffer and the file must
    // share.
    EXPECT_EQ(std::vector<int16_t>(written.begin(), written.begin() + 200),
              std::vector<int16_t>(got.begin(), got.begin() + 200));
    for (size_t i = 300; i < 400; ++i)
        EXPECT_EQ(written[i], 0) << i;
    // The folder doesn't exist, so opening fails and the call reports it.
    EXPECT_FALSE(SysAudioCaptureToFile((ZvTestTempDir() + "/no/such/folder/x.wav").c_str()));
    SysAudioVoiceDestroy(v);
    SysAudioSampleRelease(s);
}

}  // namespace
