// The sine plug-in loaded by the engine from its folder (inside the
// programs' folder): the pitch of what the music stream holds follows the
// music values set before each track.
#include "base/os/osreg.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmusic.h"
#include "sys/registry/registry.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

// Points the registry at a temporary folder, names the tool's folder as the music path and
// restarts the sound engine, so that the engine loads the plug-in itself. PlayAndMeasure then
// starts a track and derives its pitch from the PCM in the test device's buffer. The handle of the
// latest track is kept in m_music and closed before the next track or at teardown.
class MusicPluginSine : public CSndEngineTest {
protected:
    void SetUp() override {
        CSndEngineTest::SetUp();
        const std::string root = ZvTestTempDir();
        // Must come before the key is created, so that it lands in the temporary hives.
        SysRegSetHiveFolders((root + "/user").c_str(), (root + "/machine").c_str());
        std::string folder = ZV_TOOL;
        folder.resize(folder.find_last_of('/'));
        std::u16string program;
        // The registry value is written with backslashes as separators.
        for (char c : folder)
            program += c == '/' ? u'\\' : char16_t(uint8_t(c));
        SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\MusicPlugin", SYS_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegWriteString(key, u"MusicPath", program.c_str());
        OsRegCloseKey(key);
        // The engine restarts only after the key is written, so it starts with the new path.
        SndReinit();
    }
    void TearDown() override {
        if (m_music)
            HandleClose(m_music);
        SndMusicDestroyAll();
        CSndEngineTest::TearDown();
        SysRegSetHiveFolders(nullptr, nullptr);
    }
    // Plays a plug-in track after the music values; the pitch (zero
    // crossings) of its first second of PCM.
    double PlayAndMeasure(uint32_t a) {
        SndSetMusicValues(a, 0);
        if (m_music)
            HandleClose(m_music);
        SndInfo info;
        info.flags = SND_TYPE_MUSIC;
        const int32_t values[3] = {0, 0, 0};
        m_music = SndMusicCreate(u"\\no\\file.mp3", info, values);
        // Gives up after 3000 rounds, at least 0.6 seconds of sleeping.
        for (int i = 0; i < 3000; ++i) {
            if (SndMusicTrackCount() == 1 && SndMusicTrackState(0) == SND_MUSIC_PLAYING)
                break;
            Service();
            Step(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const uint32_t n = m_device.Number(SndMusicCurrentBuffer());
        EXPECT_NE(n, 0u);
        const std::vector<uint8_t> data = m_device.Data(n);
        const SndWaveFormat format = m_device.Format(n);
        EXPECT_EQ(format.samplesPerSec, 22050u);
        const size_t samples = std::min<size_t>(data.size() / 2, format.samplesPerSec);
        uint32_t crossings = 0;
        int16_t previous = 0;
        for (size_t i = 0; i < samples; ++i) {
            // Joins two bytes, low one first, into a signed sample.
            const int16_t v = int16_t(data[2 * i] | data[2 * i + 1] << 8);
            // Counts only rises through zero, one for each cycle of the sine.
            if (i && previous < 0 && v >= 0)
                ++crossings;
            previous = v;
        }
        // Scales to a full second if the buffer is shorter; an empty one gives 0.
        return double(crossings) * format.samplesPerSec / double(samples ? samples : 1);
    }
    HMusic m_music = nullptr;
};

TEST_F(MusicPluginSine, ThePitchFollowsTheMusicValues) {
    ASSERT_EQ(SndGetMusicPluginState(), 2u);
    // 200 + 50 × 2 = 300 Hz, and 10 gives 700 Hz below.
    EXPECT_NEAR(PlayAndMeasure(2), 300.0, 3.0);
    EXPECT_EQ(SndGetMusicPluginState(), 3u);
    EXPECT_NEAR(PlayAndMeasure(10), 700.0, 3.0);
}

}  // namespace
