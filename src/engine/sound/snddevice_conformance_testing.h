// The conformance suite of the sound devices: what the engine relies on of
// every device. Reference counts, a static sound playing to its end, a
// stream's ring (locked around its end, its position moving on, played to
// its end), and the null device answering nothing; through the mixer's
// "capture" output also the levels that reach the mix.
//
// A test program includes this once and instantiates SndDeviceConformance
// with its devices (SndDeviceCase). Devices that play through the mixer run
// on its "null" output, whose time is the same fake clock, or on "capture",
// which the steps render.
#pragma once

#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "sys/audio/audio.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct SndDeviceCase {
    const char* name;
    CSndDevice* (*device)();
    bool makesSounds;            // false: the null device
    const char* output = "null"; // the mixer's output it plays to
};

void PrintTo(const SndDeviceCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t SNDCONF_STEP_NS = 16'666'667;   // 60 steps a second

class SndDeviceConformance : public ::testing::TestWithParam<SndDeviceCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SysAudioUseOutput(GetParam().output));
        m_capture = !std::strcmp(GetParam().output, "capture");
        // The devices that reach a platform output refuse to start without
        // the game's window.
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x1000)));
        m_device = GetParam().device();
        m_device->SetOptimizeStereo(true);
        m_started = m_device->Start();
        if (GetParam().makesSounds) {
            ASSERT_TRUE(m_started);
        }
    }
    void TearDown() override {
        m_device->Shutdown();
        SndSetWindow(nullptr);
        SysAudioEndOutput();
    }

    // One engine step of 1/60 s.
    void Step() {
        m_clock.AdvanceNs(SNDCONF_STEP_NS);
        if (m_capture) {
            m_mix.resize(size_t(SYS_AUDIO_RATE / 60) * SYS_AUDIO_CHANNELS);
            SysAudioRender(m_mix.data(), SYS_AUDIO_RATE / 60);
        }
        m_device->FrameWork();
        m_device->UpdateListener({0, 0, 0}, {1, 0, 0});
    }
    uint32_t Position(CSndBuffer* buffer) {
        uint32_t position = 0xffffffff;
        EXPECT_TRUE(m_device->GetPlayPosition(buffer, &position));
        return position;
    }

    SysFakeClock m_clock;
    CSndDevice* m_device = nullptr;
    bool m_started = false;
    bool m_capture = false;
    std::vector<int16_t> m_mix;   // the last step's mix (capture)
};

TEST_P(SndDeviceConformance, NullDeviceAnswersNothingElseCountsReferences) {
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    std::vector<int16_t> pcm(1000, 1234);
    CSndBuffer* buffer = m_device->CreateSound(0, &format, 2000, pcm.data());
    if (!GetParam().makesSounds) {
        EXPECT_EQ(buffer, nullptr);
        EXPECT_FALSE(m_started);
        // No buffer can exist; a stranger's pointer gets nothing either.
        struct Stranger : CSndBuffer {
        } stranger;
        EXPECT_EQ(m_device->Duplicate(&stranger), nullptr);
        EXPECT_EQ(m_device->AddRef(&stranger), 0u);
        EXPECT_EQ(m_device->Release(&stranger), 0u);
        uint32_t position = 77;
        EXPECT_FALSE(m_device->GetPlayPosition(&stranger, &position));
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        EXPECT_FALSE(m_device->Lock(&stranger, 0, 100, &p1, &n1, &p2, &n2));
        EXPECT_EQ(m_device->Unlock(&stranger, p1, n1, p2, n2), 0u);
        SndInfo info;
        EXPECT_EQ(m_device->Play(&info, &format, &stranger), 0u);
        EXPECT_FALSE(m_device->IsPlaying(&stranger));
        EXPECT_FALSE(m_device->IsLost());
        EXPECT_EQ(m_device->HardwareBufferCount(), 0u);
        EXPECT_EQ(m_device->EaxLevel(), 0u);
        EXPECT_EQ(m_device->HardwareVoices2d(), 0u);
        EXPECT_EQ(m_device->HardwareVoices3d(), 0u);
        EXPECT_EQ(m_device->SpeakerLayout(), 0u);
        EXPECT_STREQ(m_device->Description(), "Unknown Device");
        EXPECT_STREQ(m_device->Vendor(), "Unknown Vendor");
        return;
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(m_device->AddRef(buffer), 2u);
    EXPECT_EQ(m_device->Release(buffer), 1u);
    CSndBuffer* copy = m_device->Duplicate(buffer);
    ASSERT_NE(copy, nullptr);
    m_device->Release(copy);
    EXPECT_EQ(m_device->Release(buffer), 0u);
    EXPECT_FALSE(m_device->IsLost());
}

TEST_P(SndDeviceConformance, StaticSoundPlaysToItsEnd) {
    if (!GetParam().makesSounds)
        GTEST_SKIP() << "makes no sounds";
    // Half a second.
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    const uint32_t length = 22050;
    std::vector<uint8_t> pcm(length, 0x11);
    CSndBuffer* buffer = m_device->CreateSound(0, &format, length, pcm.data());
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(m_device->IsPlaying(buffer));
    SndInfo info;
    EXPECT_NE(m_device->Play(&info, &format, buffer), 0u);
    EXPECT_TRUE(m_device->IsPlaying(buffer));
    uint32_t last = 0;
    int steps = 0;
    while (m_device->IsPlaying(buffer) && steps < 120) {
        const uint32_t position = Position(buffer);
        EXPECT_GE(position, last) << "step " << steps;
        EXPECT_LT(position, length);
        last = position;
        Step();
        ++steps;
    }
    // 30 steps are exactly 0.5 s.
    EXPECT_EQ(steps, 30);
    EXPECT_GT(last, length * 9 / 10);
    EXPECT_EQ(m_device->Release(buffer), 0u);
}

TEST_P(SndDeviceConformance, RingLocksAroundItsEndMovesOnAndPlaysToItsEnd) {
    if (!GetParam().makesSounds)
        GTEST_SKIP() << "makes no sounds";
    // One second of a stereo stream.
    const SndWaveFormat format = SndPcmFormat(2, 44100);
    const uint32_t size = format.avgBytesPerSec;
    CSndBuffer* ring = m_device->CreateSound(SND_FLAG_STREAMING, &format, size, nullptr);
    ASSERT_NE(ring, nullptr);

    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(m_device->Lock(ring, size - 1000, 3000, &p1, &n1, &p2, &n2));
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(n1 + n2, 3000u);
    if (n2) {
        EXPECT_EQ(n1, 1000u);
        ASSERT_NE(p2, nullptr);
        std::memset(p2, 0x22, n2);
    }
    std::memset(p1, 0x11, n1);
    EXPECT_NE(m_device->Unlock(ring, p1, n1, p2, n2), 0u);

    SndInfo info;
    info.flags = SND_FLAG_STREAMING;
    ASSERT_NE(m_device->Play(&info, &format, ring), 0u);
    // Two passes and a half: the position wraps and moves on at the rate.
    uint64_t travelled = 0;
    uint32_t last = Position(ring);
    for (int i = 0; i < 150; ++i) {
        Step();
        const uint32_t position = Position(ring);
        ASSERT_LT(position, size);
        const uint32_t moved = (position + size - last) % size;
        EXPECT_LE(moved, size / 30) << "step " << i;
        travelled += moved;
        last = position;
    }
    EXPECT_TRUE(m_device->IsPlaying(ring));
    EXPECT_NEAR(double(travelled), 2.5 * size, format.blockAlign * 2.0);

    // Played to its end: it stops when it next passes the end.
    m_device->PlayToEnd(ring);
    int steps = 0;
    while (m_device->IsPlaying(ring) && steps < 120) {
        Step();
        ++steps;
    }
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(m_device->Release(ring), 0u);
}

// Through the capture output: the attenuation and the pan reach the mix as
// 10^(mB / 2000) and as the sides' levels.
TEST_P(SndDeviceConformance, LevelsReachTheMix) {
    if (!GetParam().makesSounds || std::strcmp(GetParam().output, "capture") != 0)
        GTEST_SKIP() << "renders nothing";
    const SndWaveFormat format = SndPcmFormat(1, 44100);
    std::vector<int16_t> pcm(44100, 8000);
    struct Row {
        int32_t attenuation;
        uint32_t flags;
        float pan;
        double left, right;   // expected levels
    } rows[] = {
        {0, 0, 0.0f, 8000.0, 8000.0},
        {-600, 0, 0.0f, 8000.0 * std::pow(10.0, -0.3), 8000.0 * std::pow(10.0, -0.3)},
        {-2000, 0, 0.0f, 800.0, 800.0},
        {0, SND_FLAG_PAN, -1.0f, 8000.0, 0.0},
        {0, SND_FLAG_PAN, 1.0f, 0.0, 8000.0},
    };
    for (const Row& row : rows) {
        CSndBuffer* buffer =
            m_device->CreateSound(row.flags, &format, uint32_t(pcm.size() * 2), pcm.data());
        ASSERT_NE(buffer, nullptr);
        SndInfo info;
        info.flags = row.flags;
        info.attenuation = row.attenuation;
        info.pan = row.pan;
        ASSERT_NE(m_device->Play(&info, &format, buffer), 0u);
        Step();
        // The middle of the step's mix, clear of the start.
        const size_t frame = m_mix.size() / 4;
        EXPECT_NEAR(m_mix[frame * 2], row.left, 8000.0 * 0.02) << row.attenuation << " pan " << row.pan;
        EXPECT_NEAR(m_mix[frame * 2 + 1], row.right, 8000.0 * 0.02) << row.attenuation << " pan " << row.pan;
        EXPECT_EQ(m_device->Release(buffer), 0u);
        Step();
    }
}

// The decode thread streams into a ring (lock, unlock, position, volume,
// play to end) and makes sounds while the game thread plays, places and
// releases others and runs the device's steps: nothing may race.
TEST_P(SndDeviceConformance, TheDecodeThreadAndTheGameThreadShareTheDevice) {
    if (!GetParam().makesSounds)
        GTEST_SKIP() << "makes no sounds";
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    const uint32_t size = 8820;
    CSndBuffer* ring = m_device->CreateSound(SND_FLAG_STREAMING, &format, size, nullptr);
    ASSERT_NE(ring, nullptr);
    SndInfo streaming;
    streaming.flags = SND_FLAG_STREAMING;
    ASSERT_NE(m_device->Play(&streaming, &format, ring), 0u);
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        std::vector<int16_t> pcm(441, 300);
        uint32_t at = 0;
        for (int i = 0; i < 200; ++i) {
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t n1 = 0, n2 = 0;
            if (m_device->Lock(ring, at, 882, &p1, &n1, &p2, &n2)) {
                std::memcpy(p1, pcm.data(), n1);
                if (p2)
                    std::memcpy(p2, pcm.data(), n2);
                m_device->Unlock(ring, p1, n1, p2, n2);
            }
            at = (at + 882) % size;
            uint32_t position = 0;
            m_device->GetPlayPosition(ring, &position);
            m_device->SetVolume(ring, -(i % 100) * 10);
            if (CSndBuffer* made = m_device->CreateSound(0, &format, 882, pcm.data()))
                m_device->Release(made);
        }
        m_device->PlayToEnd(ring);
        done = true;
    });
    std::vector<int16_t> pcm(2205, 200);
    while (!done) {
        CSndBuffer* sound = m_device->CreateSound(SND_FLAG_3D, &format, 4410, pcm.data());
        ASSERT_NE(sound, nullptr);
        SndInfo info;
        info.flags = SND_FLAG_3D;
        info.position = {10.0f, 0.0f, 0.0f};
        m_device->Play(&info, &format, sound);
        m_device->SetPosition(sound, {20.0f, 0.0f, 0.0f});
        m_device->IsPlaying(ring);
        Step();
        m_device->Release(sound);
    }
    decoder.join();
    EXPECT_FALSE(m_device->IsLost());
    EXPECT_EQ(m_device->Release(ring), 0u);
}

}  // namespace
