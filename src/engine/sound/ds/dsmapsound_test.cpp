// A map's ambient sound heard through the sound engine: the map's sound
// table filled with the engine's own calls, sound files as a map's Sound
// chunk names them, the DirectSound device on the mixer's capture output.
// By the lake its two sounds and the defaults reach the mix; stopped, the
// mix falls silent.
#include "engine/map/services/mapsnd.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/sound/mapsoundwrite_testing.h"
#include "engine/sound/ds/dsdev.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"
#include "sys/audio/audio.h"
#include "sys/dsound/dsound.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The sound engine's calls as the map's table.
const MapSndServices ENGINE_SOUND = {SndStopAll, SndSetListener, SndUpdate, SndPlay, SndStop, SndSetHandleVolume};

class MapSoundHeard : public ::testing::Test {
protected:
    void SetUp() override {
        SndTestInitIo();
        SndTestResetState();
        SndDecodeSetThreadless(true);
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x5100)));
        SysDsResetSetup();
        SysDsRegisterLibrary();
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS);
        MapSndSet(&ENGINE_SOUND);
    }
    void TearDown() override {
        MapSndSet(nullptr);
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
        SndDecodeSetThreadless(false);
        SndTestResetState();
        SysAudioEndOutput();
    }
    // Decode passes until nothing is pending, then an engine step of ms,
    // whose time the mix renders too; the mix's root mean square.
    double Step(uint32_t ms) {
        for (uint32_t i = 0; i < 1000 && SndDecodeServicePass() == SND_DECODE_FULL_MS; ++i) {
        }
        m_clock.AdvanceMs(ms);
        SndDecodeCollect(true);
        SndUpdate();
        const uint32_t frames = SYS_AUDIO_RATE * ms / 1000;
        std::vector<int16_t> mix(size_t(frames) * 2);
        SysAudioRender(mix.data(), frames);
        double sum = 0;
        for (int16_t v : mix)
            sum += double(v) * double(v);
        return std::sqrt(sum / double(mix.size()));
    }

    SysFakeClock m_clock;
};

TEST_F(MapSoundHeard, TheAmbientSoundByTheLakeReachesTheMix) {
    // Six files as a world's Sound chunk names them: two defaults, the
    // lake's two sounds, the woods' two. About two seconds each.
    std::vector<std::u16string> files;
    for (const char* name : {"wind", "birdsong", "lapping", "frogs", "leaves", "birds"})
        files.push_back(SndTestWriteFile(std::string("ambient-") + name + ".mp3", SndTestMp3(80, false)));
    const std::u16string names = MapSoundWriteNames(files);
    const std::vector<uint8_t> payload =
        MapSoundWritePayload(0, 1, {{2, 3, 1000, 1000, 400, 1600, 800}, {4, 5, -5000, -5000, 1600, 6000, 4000}});
    MapSound* sound = MapSoundLoad(uint32_t(payload.size()), payload.data(), names.c_str());
    ASSERT_TRUE(sound);

    // At the lake's emitter: its first sound in the mixed channel, its
    // second alone in the exclusive one; every voice started.
    MapSoundUpdate(sound, {1000, 1100, 0});
    uint32_t started = 0;
    for (const MapSoundChannel* channel : {&sound->mixed, &sound->exclusive})
        for (const MapSoundVoice& voice : channel->voices) {
            EXPECT_FALSE(voice.failed) << "voice of emitter " << voice.key;
            started += voice.handle != nullptr;
        }
    EXPECT_GE(started, 2u);
    double heard = 0;
    for (int i = 0; i < 6; ++i) {
        MapSoundUpdate(sound, {1000, 1100, 0});
        heard = std::max(heard, Step(50));
    }
    EXPECT_GT(heard, 1.0);

    // The map goes: every sound stops, and the mix falls silent.
    MapSoundDestroy(sound);
    SndStopAll(0);
    for (int i = 0; i < 4; ++i)
        Step(50);
    EXPECT_EQ(Step(50), 0.0);
}

}  // namespace
