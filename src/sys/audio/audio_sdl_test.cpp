// The "sdl" output under SDL's "disk" driver, which writes what the device
// would play to a file: the same voices give the same bytes as "capture".
#include "sys/audio/audio.h"

#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

struct SdlScene {
    std::vector<SysAudioSample> samples;
    std::vector<SysAudioVoice> voices;

    // A looping tone resampled, a panned one-shot and a 3-D voice.
    SdlScene() {
        std::vector<int16_t> tone(2205);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * 3.14159265358979 * 10 * i / 2205.0)));
        std::vector<int16_t> burst(6000);
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = static_cast<int16_t>((i * 37) % 4000 - 2000);
        samples.push_back(SysAudioSampleCreate(1, 22050, uint32_t(tone.size() * 2), 0, tone.data()));
        samples.push_back(SysAudioSampleCreate(2, SYS_AUDIO_RATE, uint32_t(burst.size() * 2), 0, burst.data()));
        for (SysAudioSample s : samples)
            voices.push_back(SysAudioVoiceCreate(s));
        voices.push_back(SysAudioVoiceCreate(samples[0]));
        SysAudioVoiceSetRate(voices[0], 23456.0f);
        SysAudioVoiceSetGain(voices[0], 0.7f);
        SysAudioVoicePlay(voices[0], true);
        SysAudioVoiceSetChannelGains(voices[1], 0.3f, 0.9f);
        SysAudioVoicePlay(voices[1], false);
        SysAudioListenerSet({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        SysAudioVoiceSet3d(voices[2], true);
        SysAudioVoiceSetPosition(voices[2], {-3, 0, 2});
        SysAudioVoicePlay(voices[2], true);
    }
    ~SdlScene() {
        for (SysAudioVoice v : voices)
            SysAudioVoiceDestroy(v);
        for (SysAudioSample s : samples)
            SysAudioSampleRelease(s);
    }
};

TEST(AudioSdlTest, DiskDriverWritesWhatCaptureRenders) {
    constexpr uint32_t FRAMES = 22050;
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    std::vector<int16_t> expected(FRAMES * 2);
    {
        SdlScene scene;
        SysAudioRender(expected.data(), FRAMES);
    }

    const std::string file = ZvTestTempDir() + "/disk.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        // Made while "capture" holds time still, so that the device starts
        // from the scene's first frame.
        SdlScene scene;
        if (!SysAudioUseOutput("sdl")) {
            unsetenv("SDL_AUDIODRIVER");
            GTEST_SKIP() << "SDL has no disk audio driver here";
        }
        EXPECT_STREQ(SysAudioOutputName(), "sdl");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::error_code ec;
        while (std::filesystem::file_size(file, ec) < FRAMES * 4 + 65536 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(SysAudioUseOutput("capture"));   // closes the device
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    SysAudioEndOutput();

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), FRAMES * 4u);
    // SDL's device thread writes silence while the device is still paused
    // after opening (more of it on a loaded machine): the scene starts after
    // those zeros.
    std::vector<int16_t> all(bytes.size() / 2);
    std::memcpy(all.data(), bytes.data(), all.size() * 2);
    size_t zeros = 0;
    while (zeros < all.size() && all[zeros] == 0)
        ++zeros;
    size_t firstSound = 0;
    while (firstSound < expected.size() && expected[firstSound] == 0)
        ++firstSound;
    // The scene's own leading zeros stay part of it.
    const size_t lead = zeros > firstSound ? (zeros - firstSound) & ~size_t(1) : 0;
    ASSERT_GE(all.size(), lead + FRAMES * 2) << "silence before the scene: " << lead / 2 << " frames";
    std::vector<int16_t> got(all.begin() + std::ptrdiff_t(lead), all.begin() + std::ptrdiff_t(lead + FRAMES * 2));
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(std::abs(expected[1000]), 0);
}

}  // namespace
