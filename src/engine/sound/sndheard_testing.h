// The whole engine heard through a device that plays on the mixer: sound
// files played through the sound API, decoded by the cache's passes (run by
// the test under the fake clock), reach the mixer's "capture" output and end
// there; a 3-D sound is heard on its side.
//
// A test program includes this once and instantiates SndHeardThroughTheMix
// with its devices (SndHeardCase).
#pragma once

#include "base/os/exe/exeapi.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"
#include "sys/audio/audio.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct SndHeardCase {
    const char* name;
    void (*registerDevice)();
    const char* deviceName;
    uint32_t pref;
};

void PrintTo(const SndHeardCase& c, std::ostream* os) { *os << c.name; }

class SndHeardThroughTheMix : public ::testing::TestWithParam<SndHeardCase> {
protected:
    void SetUp() override {
        // The file system starts once per program, whichever test comes first.
        SndTestInitIo();
        SndTestResetState();
        SndDecodeSetThreadless(true);
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x5000)));
        GetParam().registerDevice();
        SndSetDevicePref(GetParam().pref);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), GetParam().deviceName);
    }
    void TearDown() override {
        SndShutdown();
        SndRegisterDevice(GetParam().deviceName, nullptr);
        SndDecodeSetThreadless(false);
        SndTestResetState();
        SysAudioEndOutput();
    }
    // Decode passes until nothing is pending, then an engine step of ms,
    // whose time the mix renders too.
    void Settle(uint32_t ms) {
        for (uint32_t i = 0; i < 1000 && SndDecodeServicePass() == SND_DECODE_FULL_MS; ++i) {
        }
        m_clock.AdvanceMs(ms);
        SndDecodeCollect(true);
        SndUpdate();
        const uint32_t frames = SYS_AUDIO_RATE * ms / 1000;
        m_mix.resize(size_t(frames) * 2);
        SysAudioRender(m_mix.data(), frames);
    }
    // The root mean square of one side of the last step's mix.
    double Rms(int side) const {
        double sum = 0;
        for (size_t i = size_t(side); i < m_mix.size(); i += 2)
            sum += double(m_mix[i]) * double(m_mix[i]);
        return m_mix.empty() ? 0.0 : std::sqrt(sum / double(m_mix.size() / 2));
    }

    SysFakeClock m_clock;
    std::vector<int16_t> m_mix;
};

TEST_P(SndHeardThroughTheMix, AFilePlaysInTheMixAndEnds) {
    // 20 frames of 1152 samples: about half a second.
    const std::u16string file = SndTestWriteFile(std::string(GetParam().name) + "-ui.mp3", SndTestMp3(20, false));
    HSound sound = SndPlay(file.c_str(), SND_TYPE_UI);
    ASSERT_EQ(SndIsPlaying(sound), 1u);
    double heard = 0;
    for (int i = 0; i < 8; ++i) {
        Settle(50);
        heard = std::max(heard, Rms(0));
        EXPECT_NEAR(Rms(0), Rms(1), 1.0 + Rms(0) * 0.01) << "step " << i;   // in the middle
    }
    EXPECT_GT(heard, 1.0);
    // Past its end: silent, and over.
    for (int i = 0; i < 10; ++i)
        Settle(50);
    EXPECT_EQ(Rms(0), 0.0);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    HandleClose(sound);
}

TEST_P(SndHeardThroughTheMix, AThreeDSoundIsHeardOnItsSide) {
    const std::u16string file = SndTestWriteFile(std::string(GetParam().name) + "-3d.mp3", SndTestMp3(20, false));
    SndSetRolloff(1.0f, 0.3f, 100.0f, 2000.0f);
    const CVector3 here{0, 0, 0}, ahead{0, 1, 0};
    SndSetListener(&here, &ahead);
    // To the listener's right: facing +y with up -z, right is +x.
    const CVector3 right{300.0f, 0.0f, 0.0f};
    HSound sound = SndPlay3d(file.c_str(), SND_TYPE_EFFECTS | SND_FLAG_LOOPING, &right, 1000.0f);
    double left = 0, rightSide = 0;
    for (int i = 0; i < 6; ++i) {
        // The game reports where the listener is every frame.
        SndSetListener(&here, &ahead);
        Settle(50);
        left += Rms(0);
        rightSide += Rms(1);
    }
    EXPECT_GT(rightSide, 1.0);
    EXPECT_GT(rightSide, left * 2) << "left " << left << " right " << rightSide;
    SndStop(sound, 0);
    HandleClose(sound);
}

}  // namespace
