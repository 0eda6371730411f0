// Sound files made by sndtool, end to end: requested by path from the
// engine on the sound-kit device, decoded by the decode task, played by the
// mixer and rendered on its capture output. What comes out is the signal
// (scaled by the sound's volume) within what the MP3 coding loses, and a
// looped tone runs on over its seam as if it never ended; a music track
// replaced by another fades out under it.
#include "engine/sound/kit/fmoddev.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"
#include "sndsignal.h"
#include "sys/audio/audio.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

class SndToolMix : public ::testing::Test {
protected:
    void SetUp() override {
        SndTestInitIo();
        SndTestResetState();
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x3000)));
        SndRegisterKitDevice();
        SndDecodeSetThreadless(true);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_FMOD);
    }
    void TearDown() override {
        SndShutdown();
        SndDecodeSetThreadless(false);
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        SndSetWindow(nullptr);
        SysAudioEndOutput();
        SndTestResetState();
    }
    std::u16string Make(const std::string& name, const std::string& args) {
        const std::string path = ZvTestTempDir() + "/" + name;
        const size_t space = args.find(' ');
        const std::string command = std::string(ZV_TOOL) + " " + args.substr(0, space) + " '" + path + "'" +
                                    args.substr(space) + " 2>'" + path + ".err'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::u16string program;
        for (char c : path)
            program += c == '/' ? u'\\' : char16_t(uint8_t(c));
        return program;
    }
    // The request heard: the file read, decoded and the sound started.
    void Settle() {
        for (int round = 0; round < 6 && SndCachePendingCount(); ++round) {
            for (int wait = 0; wait < 5000 && SndCacheReading(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (SndDecodeServicePass() == SND_DECODE_FULL_MS) {
            }
            m_clock.AdvanceMs(16);
            SndDecodeCollect(true);
            SndUpdate();
        }
    }
    // frames of the mix, the left channel.
    static std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> mix(size_t(frames) * 2);
        EXPECT_EQ(SysAudioRender(mix.data(), frames), frames);
        std::vector<int16_t> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = mix[2 * i];
        return left;
    }
    // The mix against the signal under the best gain: the gain and the
    // signal-to-error ratio in decibels.
    static double Compare(const std::vector<int16_t>& out, const std::vector<int16_t>& signal, double* gain) {
        double dot = 0.0, power = 0.0;
        for (size_t i = 0; i < signal.size() && i < out.size(); ++i) {
            dot += double(out[i]) * signal[i];
            power += double(signal[i]) * signal[i];
        }
        *gain = power > 0 ? dot / power : 0.0;
        double wanted = 0.0, error = 0.0;
        for (size_t i = 0; i < signal.size() && i < out.size(); ++i) {
            const double w = *gain * signal[i];
            wanted += w * w;
            error += (out[i] - w) * (out[i] - w);
        }
        return 10.0 * std::log10(wanted / (error > 0 ? error : 1e-9));
    }

    SysFakeClock m_clock;
};

TEST_F(SndToolMix, ToneReachesTheMix) {
    const std::u16string path = Make("mixtone.mp3", "tone 440 500");
    const SndSignal signal = SndSignalTone(440, 500, 44100, 1);
    HSound sound = SndPlay(path.c_str(), SND_TYPE_UI);
    Settle();
    ASSERT_EQ(SndIsPlaying(sound), 1u);
    // A little more than the sound: where it starts in the mix is found.
    const std::vector<int16_t> out = Render(uint32_t(signal.samples.size()) + 4096);
    uint32_t lead = 0, trail = 0;
    SndSignal scaled = signal;
    ASSERT_TRUE(SndSignalAlign(out, scaled, 2048, &lead, &trail));
    const std::vector<int16_t> heard(out.begin() + lead, out.end());
    double gain = 0.0;
    const double snr = Compare(heard, signal.samples, &gain);
    EXPECT_GT(gain, 0.1);
    EXPECT_GE(snr, 24.0) << "lead " << lead << " gain " << gain;
    HandleClose(sound);
}

// Twice round a looped tone: the mix is the tone twice over, seam and all.
TEST_F(SndToolMix, LoopedToneHasNoSeam) {
    const std::u16string path = Make("mixloop.mp3", "tone 330 400");
    const SndSignal signal = SndSignalTone(330, 400, 44100, 1);
    HSound sound = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_LOOPING);
    Settle();
    ASSERT_EQ(SndIsPlaying(sound), 1u);
    std::vector<int16_t> twice = signal.samples;
    twice.insert(twice.end(), signal.samples.begin(), signal.samples.end());
    const std::vector<int16_t> out = Render(uint32_t(twice.size()) + 4096);
    SndSignal looped = signal;
    looped.samples = twice;
    uint32_t lead = 0, trail = 0;
    ASSERT_TRUE(SndSignalAlign(out, looped, 2048, &lead, &trail));
    const std::vector<int16_t> heard(out.begin() + lead, out.begin() + lead + long(twice.size()));
    double gain = 0.0;
    EXPECT_GE(Compare(heard, twice, &gain), 24.0);
    // Around the seam alone.
    const size_t seam = signal.samples.size();
    const std::vector<int16_t> near(heard.begin() + long(seam) - 2000, heard.begin() + long(seam) + 2000);
    const std::vector<int16_t> wanted(twice.begin() + long(seam) - 2000, twice.begin() + long(seam) + 2000);
    double seamGain = 0.0;
    EXPECT_GE(Compare(near, wanted, &seamGain), 24.0);
    HandleClose(sound);
}

// The amplitude of the frequency in the samples (Goertzel), in sample units.
double ToneAmplitude(const std::vector<int16_t>& samples, double hz) {
    const double w = 2.0 * M_PI * hz / 44100.0;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int16_t v : samples) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt(power > 0 ? power : 0.0) / double(samples.size());
}

// A 300 Hz track playing, then an 800 Hz one started: in the mix the first
// falls over the 1000 ms fade-out (half way at half the level) under the
// new one, which plays as soon as the old one's stream has ended.
TEST_F(SndToolMix, AReplacedTrackFadesOutUnderTheNewOne) {
    const std::u16string low = Make("low.mp3", "tone 300 8000");
    const std::u16string high = Make("high.mp3", "tone 800 8000");
    SndInfo info;
    info.flags = SND_TYPE_MUSIC | SND_FLAG_MUSIC_FILE;
    const int32_t values[3] = {0, 0, 0};
    HMusic first = SndMusicCreate(low.c_str(), info, values);
    auto step = [&](uint32_t ms) {
        SndDecodeServicePass();
        m_clock.AdvanceMs(ms);
        SndDecodeCollect(true);
        SndUpdate();
    };
    for (int i = 0; i < 2000 && SndMusicTrackState(0) != SND_MUSIC_PLAYING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step(0);
    }
    ASSERT_EQ(SndMusicTrackState(0), SND_MUSIC_PLAYING);
    Render(4410);
    const double full = ToneAmplitude(Render(2205), 300);
    ASSERT_GT(full, 500.0);
    HMusic second = SndMusicCreate(high.c_str(), info, values);
    // The old track's stream ends at once and the new one starts; the old
    // one's buffer fades meanwhile, on the clock, which stands still here.
    for (int i = 0; i < 2000 && !(SndMusicTrackCount() == 1 && SndMusicTrackState(0) == SND_MUSIC_PLAYING); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step(0);
    }
    ASSERT_EQ(SndMusicTrackState(0), SND_MUSIC_PLAYING);
    std::vector<double> lows, highs;
    // 50 ms at a time: the mix, then the engine's step.
    for (int chunk = 0; chunk < 40; ++chunk) {
        step(0);
        const std::vector<int16_t> out = Render(2205);
        lows.push_back(ToneAmplitude(out, 300) / full);
        highs.push_back(ToneAmplitude(out, 800) / full);
        m_clock.AdvanceMs(50);
        step(0);
    }
    // Falling, half way at about half (the fade is linear in level).
    EXPECT_GT(lows[2], 0.8);
    EXPECT_NEAR(lows[10], 0.5, 0.15);
    EXPECT_LT(lows[16], lows[6]);
    EXPECT_LT(lows[24], 0.05);
    // The new track is heard under it from the start.
    EXPECT_GT(highs[2], 0.5);
    EXPECT_GT(highs[10], 0.5);
    EXPECT_GT(highs.back(), 0.5);
    HandleClose(first);
    HandleClose(second);
}

}  // namespace
