// The mix as the capture output renders it: gains, pans, rates, 3-D
// placement, ends of one-shots and loops, and a ring filled by another
// thread while it plays.
#include "sys/audio/audio.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double MIXTEST_PI = 3.14159265358979323846;

// Each test runs on the capture output, where voices move only by the frames that Render asks for,
// so expected samples can be worked out exactly. Samples and voices made through Keep and Voice
// are recorded and given back in TearDown, which also runs after a failed ASSERT has cut a test
// short.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SysAudioRender returns 0 unless capture is current. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        // Listener and rolloff are shared by all voices and the placement test changes them, so
        // they are put back here: at the origin, facing +z, with +y up, which makes +x the right
        // side.
        SysAudioListenerSet({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        SysAudioListenerSetRolloff(1.0f);
        // Voices may exist outside this fixture, so TearDown compares with this count and not with
        // zero.
        m_voicesBefore = SysAudioVoiceCount();
    }
    void TearDown() override {
        // Voices go first, as they were created from the samples released after them.
        for (SysAudioVoice v : m_voices)
            SysAudioVoiceDestroy(v);
        for (SysAudioSample s : m_samples)
            SysAudioSampleRelease(s);
        EXPECT_EQ(SysAudioVoiceCount(), m_voicesBefore);
        // Leaving capture runs its stop function, which closes a capture file if one is open.
        SysAudioUseOutput("null");
    }

    // Takes over the caller's reference and returns the same handle, so that creating and
    // recording fit in one expression.
    SysAudioSample Keep(SysAudioSample s) {
        EXPECT_NE(s, nullptr);
        m_samples.push_back(s);
        return s;
    }
    // Two calls with the same sample give two voices, each with its own cursor and gains.
    SysAudioVoice Voice(SysAudioSample s) {
        SysAudioVoice v = SysAudioVoiceCreate(s);
        EXPECT_NE(v, nullptr);
        m_voices.push_back(v);
        return v;
    }
    // A mono sine of whole periods (so that it loops without a seam).
    SysAudioSample Tone(double hz, uint32_t rate, uint32_t frames, double amplitude) {
        std::vector<int16_t> pcm(frames);
        for (uint32_t i = 0; i < frames; ++i)
            pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * MIXTEST_PI * hz * i / rate)));
        return Keep(SysAudioSampleCreate(1, rate, frames * 2, 0, pcm.data()));
    }
    // With a level that never changes, each output sample is the value times the gain, so one
    // frame is enough to read a gain.
    SysAudioSample Constant(int16_t value, uint32_t frames) {
        std::vector<int16_t> pcm(frames, value);
        return Keep(SysAudioSampleCreate(1, SYS_AUDIO_RATE, frames * 2, 0, pcm.data()));
    }

    // Returns interleaved stereo: frame i has its left side at out[2 * i] and its right at out[2 *
    // i + 1]. Each call moves the voices on, so successive calls give successive stretches of the
    // mix.
    static std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_EQ(SysAudioRender(out.data(), frames), frames);
        return out;
    }
    // channel is 0 for left and 1 for right. pcm must hold at least one frame, because the sum is
    // divided by the number of samples read.
    static double Rms(const std::vector<int16_t>& pcm, int channel) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = channel; i < pcm.size(); i += 2, ++n)
            sum += double(pcm[i]) * pcm[i];
        return std::sqrt(sum / double(n));
    }
    // Power of one frequency in one channel (Goertzel).
    static double Goertzel(const std::vector<int16_t>& pcm, int channel, double hz) {
        // k tunes a two-pole recurrence to hz at the output rate; s1 and s2 carry its last two
        // states through the loop.
        const double k = 2 * std::cos(2 * MIXTEST_PI * hz / SYS_AUDIO_RATE);
        double s1 = 0, s2 = 0;
        for (size_t i = channel; i < pcm.size(); i += 2) {
            const double s0 = pcm[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The power follows from the last two states alone. It isn't normalised and grows with the
        // length, so compare only results from buffers of the same length.
        return s1 * s1 + s2 * s2 - k * s1 * s2;
    }

    // TearDown gives back each handle in these lists once, so a test must not destroy or release
    // them itself.
    std::vector<SysAudioVoice> m_voices;
    std::vector<SysAudioSample> m_samples;
    uint32_t m_voicesBefore = 0;
};

TEST_F(MixerTest, AttenuationGivesTheRmsOfItsDecibels) {
    SysAudioSample tone = Tone(441, SYS_AUDIO_RATE, 4410, 12000);
    SysAudioVoice v = Voice(tone);
    SysAudioVoicePlay(v, true);
    const double full = Rms(Render(SYS_AUDIO_RATE), 0);
    // A sine of amplitude 12000 has an RMS of 12000 / sqrt(2), about 8485. The reference must be
    // near that, or the ratios below would be measured against silence or an attenuated tone.
    ASSERT_GT(full, 8000);
    for (int mB : {0, -100, -600, -1200, -2000, -3000, -4000}) {
        // mB are hundredths of a decibel and amplitude goes by 10^(dB / 20), hence 2000: -600 mB
        // is -6 dB, a gain of 10^-0.3 or about 0.501.
        SysAudioVoiceSetGain(v, static_cast<float>(std::pow(10.0, mB / 2000.0)));
        const std::vector<int16_t> out = Render(SYS_AUDIO_RATE);
        for (int channel : {0, 1}) {
            const double dB = 20 * std::log10(Rms(out, channel) / full);
            // 0.1 dB is about 1.2 percent of amplitude, which leaves room for rounding to 16 bits
            // at -4000 mB, where the peak is only 120.
            EXPECT_NEAR(dB, mB / 100.0, 0.1) << mB << " mB, channel " << channel;
        }
    }
    // Zero has no decibel value, so it is checked apart and must give exact silence.
    SysAudioVoiceSetGain(v, 0.0f);
    EXPECT_EQ(Rms(Render(4410), 0), 0.0);
}

TEST_F(MixerTest, ChannelGainsPanToTheirSideInTheirRatio) {
    SysAudioVoice v = Voice(Tone(441, SYS_AUDIO_RATE, 4410, 12000));
    SysAudioVoicePlay(v, true);
    // The list leaves out 0, since a centred pan has no louder side to check.
    for (float pan : {-1.0f, -0.6f, -0.2f, 0.3f, 0.8f, 1.0f}) {
        float left, right;
        SysAudioPanGains(pan, &left, &right);
        // The gains come from the pan helper and are also the expected values, so this tests how
        // the mixer applies them and not the pan law.
        SysAudioVoiceSetChannelGains(v, left, right);
        const std::vector<int16_t> out = Render(SYS_AUDIO_RATE / 2);
        const double l = Rms(out, 0), r = Rms(out, 1);
        if (pan < 0) {
            EXPECT_GT(l, r) << pan;
        } else {
            EXPECT_GT(r, l) << pan;
        }
        // Near silence a ratio is mostly rounding, so it is compared only while both sides exceed
        // 50. Otherwise the quieter side must be below 1; a leak of, say, 10 at a hard pan fails.
        if (l > 50 && r > 50) {
            EXPECT_NEAR(r / l, right / left, 0.01 * right / left) << pan;
        } else {
            EXPECT_LT(std::min(l, r), 1.0) << pan;
        }
    }
}

TEST_F(MixerTest, RateChangesMoveTheToneToItsFrequency) {
    // 1 kHz at 22.05 kHz, played at 1x, 1.5x, 0.75x and 2x its rate.
    SysAudioVoice v = Voice(Tone(1000, 22050, 2205, 12000));
    SysAudioVoicePlay(v, true);
    // These are the frequencies the four factors lead to. A rate change that was ignored would
    // leave the power at 1000 Hz and fail against it.
    const double candidates[] = {750, 1000, 1500, 2000};
    for (double factor : {1.0, 1.5, 0.75, 2.0}) {
        // 2205 frames at 22050 Hz are exactly 100 periods of 1 kHz, so the loop adds no click. At
        // 1.5 times the rate, 33075 of them are used up per second and the tone comes out at 1500
        // Hz.
        SysAudioVoiceSetRate(v, static_cast<float>(22050 * factor));
        Render(256);   // the change settles
        // Half a second holds whole periods of each candidate, 375 at 750 Hz and 1000 at 2000 Hz,
        // so a pure tone leaks hardly anything into the others.
        const std::vector<int16_t> out = Render(SYS_AUDIO_RATE / 2);
        const double want = 1000 * factor;
        const double peak = Goertzel(out, 0, want);
        for (double other : candidates) {
            if (other != want) {
                // 100 times the power is a margin of 20 dB.
                EXPECT_GT(peak, 100 * Goertzel(out, 0, other)) << factor << " against " << other;
            }
        }
    }
    // Rates outside the range are clamped and not refused, and the getter returns the clamped
    // value.
    SysAudioVoiceSetRate(v, 1.0f);
    EXPECT_EQ(SysAudioVoiceGetRate(v), SYS_AUDIO_RATE_MIN);
    SysAudioVoiceSetRate(v, 1e9f);
    EXPECT_EQ(SysAudioVoiceGetRate(v), SYS_AUDIO_RATE_MAX);
}

TEST_F(MixerTest, ListenerPlacementGivesTheFormulasGains) {
    struct Case {
        SysAudioVec listener, front, up, source;
        float minDistance, maxDistance, rolloff;
        bool muteAtMax;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {3, 0, 0}, 1, 100, 1, false},      // right
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-2, 0, 0}, 1, 100, 1, false},     // left
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 5}, 1, 100, 1, false},      // ahead
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.5f, 0, 0}, 1, 100, 1, false},   // inside min
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {4, 0, 3}, 2, 100, 2, false},      // rolloff 2
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 50}, 1, 10, 1, false},      // held at max
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 50}, 1, 10, 1, true},       // muted past max
        {{10, 0, 10}, {1, 0, 0}, {0, 0, -1}, {10, 5, 10}, 1, 100, 1, false}, // the world's axes
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {2, 0, 0}, 1, 100, 0, false},      // no rolloff
    };
    const int16_t level = 20000;
    SysAudioVoice v = Voice(Constant(level, 1000));
    SysAudioVoiceSet3d(v, true);
    SysAudioVoicePlay(v, true);
    for (const Case& c : cases) {
        SysAudioListenerSet(c.listener, c.front, c.up);
        SysAudioListenerSetRolloff(c.rolloff);
        // One voice serves all cases, so each case sets every placement value again; otherwise the
        // case before would help decide its gains.
        SysAudioVoiceSetPosition(v, c.source);
        SysAudioVoiceSetDistances(v, c.minDistance, c.maxDistance);
        SysAudioVoiceSetMuteAtMax(v, c.muteAtMax);
        const SysAudioVec d = {c.source.x - c.listener.x, c.source.y - c.listener.y, c.source.z - c.listener.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The expected gains come from the library's own functions, so the loop shows that the
        // mixer feeds them the right settings. The fixed numbers after it pin the functions
        // themselves.
        const float gain = SysAudioDistanceGain(distance, c.minDistance, c.maxDistance, c.rolloff, c.muteAtMax);
        float left, right;
        SysAudioPanGains(SysAudio3dPan(c.listener, c.front, c.up, c.source), &left, &right);
        // Only the first frame is compared, so a new placement must take effect at once; a gradual
        // move from the previous gain would fail.
        const std::vector<int16_t> out = Render(100);
        EXPECT_NEAR(out[0], level * gain * left, 1.0) << c.source.x << "," << c.source.y << "," << c.source.z;
        EXPECT_NEAR(out[1], level * gain * right, 1.0) << c.source.x << "," << c.source.y << "," << c.source.z;
    }
    // The checks above would pass with a formula that always said 1.
    EXPECT_NEAR(SysAudioDistanceGain(5, 1, 100, 1, false), 0.2f, 1e-6);
    // The value fits min / (min + rolloff * (distance - min)): 1 / (1 + 0.5 * 2) = 0.5.
    EXPECT_NEAR(SysAudioDistanceGain(3, 1, 100, 0.5f, false), 0.5f, 1e-6);
    // With muteAtMax set, 200 against a maximum of 100 is silence, not the gain held at the
    // maximum.
    EXPECT_EQ(SysAudioDistanceGain(200, 1, 100, 1, true), 0.0f);
    // Right is up cross front: (0, 1, 0) x (0, 0, 1) = (1, 0, 0), so a source on +x is fully to
    // the right.
    EXPECT_NEAR(SysAudio3dPan({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}), 1.0f, 1e-6);
    // The same rule with turned axes: (0, 0, -1) x (1, 0, 0) = (0, -1, 0), so here the right side
    // is -y.
    EXPECT_NEAR(SysAudio3dPan({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}), 1.0f, 1e-6);
    // A source on the listener has no direction; it must come out centred and not as a division by
    // zero.
    EXPECT_EQ(SysAudio3dPan({1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 1}), 0.0f);
}

TEST_F(MixerTest, OneShotEndsOnItsLastSampleAndLoopsWrapWithoutASeam) {
    // The ramp runs from 1 to 100, so each value names its frame and none can be taken for
    // silence.
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = static_cast<int16_t>(i + 1);
    SysAudioSample s = Keep(SysAudioSampleCreate(1, SYS_AUDIO_RATE, 200, 0, ramp.data()));
    SysAudioVoice v = Voice(s);
    SysAudioVoicePlay(v, false);
    std::vector<int16_t> out = Render(150);
    for (int i = 0; i < 150; ++i) {
        const int want = i < 100 ? i + 1 : 0;
        ASSERT_EQ(out[2 * i], want) << i;
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }
    EXPECT_FALSE(SysAudioVoiceIsPlaying(v));
    // A one-shot that runs out rewinds its cursor, unlike a voice that is stopped, as checked
    // further down.
    EXPECT_EQ(SysAudioVoiceGetCursor(v), 0u);

    // Ends exactly at a block's end too.
    SysAudioVoicePlay(v, false);
    out = Render(100);
    EXPECT_EQ(out[198], 100);
    // The render that takes the last frame must already end the voice, without waiting for the
    // next one to find nothing left.
    EXPECT_FALSE(SysAudioVoiceIsPlaying(v));

    // A loop wraps; play to end lets it finish the pass it is in.
    SysAudioVoicePlay(v, true);
    out = Render(250);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(out[2 * i], i % 100 + 1) << i;
    EXPECT_TRUE(SysAudioVoiceIsPlaying(v));
    // Cursors count bytes: 250 frames into a loop of 100 is frame 50, and at two bytes a frame
    // that is 100.
    EXPECT_EQ(SysAudioVoiceGetCursor(v), 100u);   // frame 50
    // Clearing the loop halfway through a pass leaves frames 50 to 99, values 51 to 100, and then
    // silence.
    SysAudioVoiceSetLoop(v, false);
    out = Render(100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[2 * i], i < 50 ? i + 51 : 0) << i;
    EXPECT_FALSE(SysAudioVoiceIsPlaying(v));

    // Paused: playing, not moving, silent. Stopped: the cursor stays.
    SysAudioVoiceSetCursor(v, 20);
    SysAudioVoicePlay(v, false);
    SysAudioVoicePause(v, true);
    out = Render(10);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(SysAudioVoiceIsPlaying(v));
    EXPECT_EQ(SysAudioVoiceGetCursor(v), 20u);
    SysAudioVoicePause(v, false);
    out = Render(10);
    EXPECT_EQ(out[0], 11);
    SysAudioVoiceStop(v);
    // Ten frames were played from frame 10, so the cursor is at frame 20, byte 40; the ten
    // rendered during the pause don't count.
    EXPECT_EQ(SysAudioVoiceGetCursor(v), 40u);
    EXPECT_FALSE(SysAudioVoiceIsPlaying(v));
    SysAudioVoiceSetCursor(v, 5000);   // past the end
    EXPECT_EQ(SysAudioVoiceGetCursor(v), 0u);
}

TEST_F(MixerTest, StereoSamplesKeepTheirSidesAndVoicesShareASample) {
    const int16_t frames[] = {100, -200, 300, -400};
    SysAudioSample s = Keep(SysAudioSampleCreate(2, SYS_AUDIO_RATE, sizeof frames, 0, frames));
    EXPECT_EQ(SysAudioSampleBytes(s), 8u);
    SysAudioVoice a = Voice(s);
    SysAudioVoice b = Voice(s);
    SysAudioVoicePlay(a, false);
    SysAudioVoicePlay(b, false);
    // These scale each side of b on its own, and a gain may exceed 1.
    SysAudioVoiceSetChannelGains(b, 0.5f, 2.0f);
    std::vector<int16_t> out = Render(3);
    // Voice a gives 100, -200 and b gives 50, -400, which add up to 150, -600; the second frame is
    // 300 + 150 and -400 - 800. The third lies past the end of both.
    EXPECT_EQ(out, (std::vector<int16_t>{150, -600, 450, -1200, 0, 0}));
    // Sums beyond 16 bits saturate.
    const int16_t loud[] = {30000, -30000};
    SysAudioSample l = Keep(SysAudioSampleCreate(2, SYS_AUDIO_RATE, sizeof loud, 0, loud));
    SysAudioVoice c = Voice(l);
    SysAudioVoice d = Voice(l);
    SysAudioVoicePlay(c, false);
    SysAudioVoicePlay(d, false);
    out = Render(1);
    // 30000 + 30000 = 60000 doesn't fit in 16 bits; plain truncation would turn it into -5536, a
    // loud click of the wrong sign.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST_F(MixerTest, SamplesRefuseBadFormatsAndBadLocks) {
    // A sample needs one or two channels and a rate above zero; a refusal returns null.
    EXPECT_EQ(SysAudioSampleCreate(0, 44100, 100, 0, nullptr), nullptr);
    EXPECT_EQ(SysAudioSampleCreate(3, 44100, 100, 0, nullptr), nullptr);
    EXPECT_EQ(SysAudioSampleCreate(1, 0, 100, 0, nullptr), nullptr);
    EXPECT_EQ(SysAudioVoiceCreate(nullptr), nullptr);

    // A stereo 16-bit frame is four bytes, so of 1003 bytes 250 whole frames are kept.
    SysAudioSample s = Keep(SysAudioSampleCreate(2, 22050, 1003, SYS_AUDIO_SAMPLE_RING, nullptr));
    EXPECT_EQ(SysAudioSampleBytes(s), 1000u);   // whole frames
    EXPECT_TRUE(SysAudioSampleIsRing(s));
    void *p1, *p2;
    uint32_t n1, n2;
    struct Bad {
        uint32_t offset, bytes;
    };
    // A lock needs 1 to 1000 bytes and an offset below 1000. An offset equal to the size is
    // refused, not taken as 0.
    for (Bad bad : {Bad{0, 0}, Bad{0, 1001}, Bad{1000, 4}, Bad{5000, 4}}) {
        EXPECT_FALSE(SysAudioSampleLock(s, bad.offset, bad.bytes, &p1, &n1, &p2, &n2)) << bad.offset;
        // A refused lock clears what it would have returned, so no pointer from an earlier lock is
        // left behind.
        EXPECT_EQ(p1, nullptr);
        EXPECT_EQ(n1, 0u);
    }
    // Wrapping needs somewhere to put the second region.
    EXPECT_FALSE(SysAudioSampleLock(s, 900, 200, &p1, &n1, nullptr, nullptr));

    // 900 + 200 runs past the 1000 bytes, so the lock splits into 100 bytes up to the end and 100
    // from the start.
    ASSERT_TRUE(SysAudioSampleLock(s, 900, 200, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    // The refused lock below is handed the same variables, so the pointers that unlock needs are
    // kept here.
    void *held1 = p1, *held2 = p2;
    EXPECT_FALSE(SysAudioSampleLock(s, 0, 4, &p1, &n1, &p2, &n2)) << "locked twice";
    uint8_t stranger[4];
    // Each of these refusals must leave the lock held, or the correct unlock after them would
    // fail.
    EXPECT_FALSE(SysAudioSampleUnlock(s, stranger, 4, nullptr, 0));
    EXPECT_FALSE(SysAudioSampleUnlock(s, held1, 100, stranger, 4));
    EXPECT_FALSE(SysAudioSampleUnlock(nullptr, held1, 100, held2, 100));
    EXPECT_TRUE(SysAudioSampleUnlock(s, held1, 100, held2, 100));
    EXPECT_FALSE(SysAudioSampleUnlock(s, held1, 100, held2, 100)) << "unlocked twice";
}

TEST_F(MixerTest, LockHandsOutTheCurrentDataAndUnlockWritesBothRegions) {
    std::vector<int16_t> zero(8, 0);
    SysAudioSample s = Keep(SysAudioSampleCreate(1, SYS_AUDIO_RATE, 16, SYS_AUDIO_SAMPLE_RING, zero.data()));
    void *p1, *p2;
    uint32_t n1, n2;
    // The ring has 16 bytes: 12 to 15 form the first region and 0 to 3 the second.
    ASSERT_TRUE(SysAudioSampleLock(s, 12, 8, &p1, &n1, &p2, &n2));
    ASSERT_EQ(n1, 4u);
    ASSERT_EQ(n2, 4u);
    const int16_t a[] = {7, 8}, b[] = {1, 2};
    std::memcpy(p1, a, 4);
    std::memcpy(p2, b, 4);
    // Counts beyond the regions are cut to them.
    ASSERT_TRUE(SysAudioSampleUnlock(s, p1, 400, p2, 400));
    ASSERT_TRUE(SysAudioSampleLock(s, 0, 16, &p1, &n1, &p2, &n2));
    // A lock that doesn't pass the end of the ring has no second region, even when it covers all
    // of it.
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    std::vector<int16_t> got(8);
    std::memcpy(got.data(), p1, 16);
    EXPECT_EQ(got, (std::vector<int16_t>{1, 2, 0, 0, 0, 0, 7, 8}));
    ASSERT_TRUE(SysAudioSampleUnlock(s, p1, 16, nullptr, 0));

    SysAudioVoice v = Voice(s);
    SysAudioVoicePlay(v, false);
    // Eight frames play the whole ring once; index 14 is the left side of the last one.
    const std::vector<int16_t> out = Render(8);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[14], 8);
}

// A stream: a ring that a writer thread keeps filling, through two-region
// locks, just ahead of the play cursor, with a counter the output must
// reproduce: a gap, a repeat or a cursor that lies shows as a wrong value.
TEST_F(MixerTest, RingFilledByAnotherThreadPlaysWithoutGapsOrRepeats) {
    constexpr uint32_t RING = 3000;    // frames, not a multiple of the chunks
    constexpr uint32_t CHUNK = 256;    // frames the output mixes at a time
    // 204800 frames go round the ring about 68 times, and being whole chunks they let the render
    // loop end exactly on TOTAL.
    constexpr uint32_t TOTAL = CHUNK * 800;
    // Values run from 1 to 30011, so they fit 16 bits and never equal the ring's initial zeros.
    // Data left from the pass before is 3000 frames older and has a different value.
    auto value = [](uint64_t n) { return static_cast<int16_t>(n % 30011 + 1); };

    std::vector<int16_t> zero(RING, 0);
    SysAudioSample ring = Keep(SysAudioSampleCreate(1, SYS_AUDIO_RATE, RING * 2, SYS_AUDIO_SAMPLE_RING, zero.data()));
    SysAudioVoice v = Voice(ring);
    SysAudioVoicePlay(v, true);

    std::atomic<uint64_t> written{0};
    std::atomic<bool> cursorFault{false};
    std::atomic<uint64_t> wrapLocks{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        uint64_t played = 0;
        uint32_t lastCursor = 0;
        uint64_t w = 0;
        while (w < TOTAL) {
            const uint32_t cursor = SysAudioVoiceGetCursor(v) / 2;
            if (cursor >= RING)
                cursorFault = true;
            // The cursor only tells a place in the ring, so progress is taken modulo its length:
            // from 2900 to 100 is (100 + 3000 - 2900) % 3000 = 200 frames.
            played += (cursor + RING - lastCursor) % RING;
            lastCursor = cursor;
            if (played > w)
                cursorFault = true;   // the cursor ran past what was written
            // Leave a chunk free, so that the output can never take a whole
            // ring between two looks at the cursor.
            const uint64_t room = RING - CHUNK - (w - played);
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, 700));
            // Lock refuses a length of zero, so with no room the writer yields until the cursor
            // has moved.
            if (n == 0) {
                std::this_thread::yield();
                continue;
            }
            void *p1, *p2;
            uint32_t n1, n2;
            // Lock counts bytes. At ring frame 2800 with n = 700, n1 is 400 bytes and n2 the other
            // 1000, which go to the start of the ring.
            if (!SysAudioSampleLock(ring, static_cast<uint32_t>(w % RING) * 2, n * 2, &p1, &n1, &p2, &n2)) {
                cursorFault = true;
                break;
            }
            auto* a = static_cast<int16_t*>(p1);
            for (uint32_t i = 0; i < n1 / 2; ++i)
                a[i] = value(w + i);
            // p2 is null when the lock didn't wrap; n2 is 0 then, so the loop never touches it.
            auto* b = static_cast<int16_t*>(p2);
            for (uint32_t i = 0; i < n2 / 2; ++i)
                b[i] = value(w + n1 / 2 + i);
            if (n2)
                ++wrapLocks;
            SysAudioSampleUnlock(ring, p1, n1, p2, n2);
            w += n;
            // Published only after the unlock, so the render loop never asks for frames that are
            // still being copied.
            written = w;
        }
        // Set after the last store to written, so whoever sees the flag also sees the final count.
        writerDone = true;
    });

    std::vector<int16_t> out(CHUNK * 2);
    uint64_t rendered = 0;
    uint64_t bad = 0;
    while (rendered < TOTAL) {
        // Rendering waits for a full chunk, so a wrong value can't be blamed on a writer that was
        // merely late.
        if (written.load() < rendered + CHUNK) {
            // written is read again after the flag: the writer may have added its last frames
            // since the first test, and stopping on the old count would lose them.
            if (writerDone.load() && written.load() < rendered + CHUNK)
                break;
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(SysAudioRender(out.data(), CHUNK), CHUNK);
        for (uint32_t i = 0; i < CHUNK; ++i)
            if (out[2 * i] != value(rendered + i) || out[2 * i + 1] != value(rendered + i))
                ++bad;
        rendered += CHUNK;
    }
    // Rendering TOTAL frames needs written to have reached TOTAL, which also ends the writer's
    // loop, so the join returns.
    writer.join();
    EXPECT_EQ(rendered, TOTAL);
    EXPECT_EQ(bad, 0u);
    EXPECT_FALSE(cursorFault.load());
    // Without at least one wrapped lock the second region would have gone untested.
    EXPECT_GT(wrapLocks.load(), 0u);
}

}  // namespace
