// Music on the recording device: the track states, the open failure, the
// replacement with its fade-out, layered tracks, fade all, the music
// volume, files that are no music; and the plug-in through stand-in
// libraries: its states, a missing export, a refused start, a folder
// outside the installation folder.
#include "engine/sound/sndmusic.h"

#include "base/os/oscall.h"
#include "base/os/osreg.h"
#include "base/rtl/log/log_testing.h"
#include "engine/sound/musicplugin.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/sndutility.h"
#include "sys/dl/dl.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <thread>

namespace {

class SndMusicTest : public CSndEngineTest {
protected:
    // Closing the handles stops their tracks, and SndMusicDestroyAll then frees what is still
    // listed. The base comes last because destroying a track may still release a buffer on the
    // device.
    void TearDown() override {
        for (HMusic m : m_music)
            if (m)
                HandleClose(m);
        m_music.clear();
        SndMusicDestroyAll();
        CSndEngineTest::TearDown();
    }
    // The default flag skips the plug-in and goes straight to the file; passing 0 lets the plug-in
    // be tried first. The values 1, 2, 3 are what the plug-in test looks for in the start record.
    HMusic Start(const std::u16string& path, uint32_t flags = SND_FLAG_MUSIC_FILE) {
        SndInfo info;
        info.flags = SND_TYPE_MUSIC | flags;
        const int32_t values[3] = {1, 2, 3};
        HMusic m = SndMusicCreate(path.c_str(), info, values);
        m_music.push_back(m);
        return m;
    }
    // Steps (0 ms) with service passes until the state of track n is reached.
    bool StepUntil(uint32_t n, uint32_t state) {
        // Decoding may run on another thread, so the loop polls: 20000 rounds of 200 microseconds
        // give it at least 4 seconds before it fails. The count is tested first because a missing
        // track also reads as ended.
        for (int i = 0; i < 20000; ++i) {
            if (SndMusicTrackCount() > n && SndMusicTrackState(n) == state)
                return true;
            Service();
            Step(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    bool StepUntilCount(uint32_t count) {
        // The same bound as StepUntil, at least 4 seconds. The comparison after the loop tells
        // success from running out of rounds.
        for (int i = 0; i < 20000 && SndMusicTrackCount() != count; ++i) {
            Service();
            Step(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return SndMusicTrackCount() == count;
    }
    std::u16string Track(const std::string& name) { return SndTestWriteFile(name, SndTestMp3(60, false)); }
    uint32_t CurrentNumber() { return m_device.Number(SndMusicCurrentBuffer()); }

    std::vector<HMusic> m_music;
    LogCapture m_log;
};

TEST_F(SndMusicTest, ATrackGoesThroughItsStates) {
    HMusic m = Start(Track("theme.mp3"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(SndMusicTrackState(0), SND_MUSIC_NEW);
    EXPECT_TRUE(SndMusicIsPlaying(m));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    const uint32_t n = CurrentNumber();
    ASSERT_NE(n, 0u);
    EXPECT_FALSE(m_device.CallsStartingWith("Play #" + std::to_string(n)).empty());
    EXPECT_TRUE(m_device.Looping(n));
    SndMusicStopAll();
    // The state is read without a step in between: Stop has already set it, and the track waits in
    // the list for its task to go.
    EXPECT_EQ(SndMusicTrackState(0), SND_MUSIC_STOPPING);
    ASSERT_TRUE(StepUntilCount(0));
    EXPECT_FALSE(SndMusicIsPlaying(m));

    // A missing file: its line, and the track ends at once.
    HMusic missing = Start(u"\\no\\such\\music.mp3");
    // One step is enough, since the new state opens the file and ends the track in the same call.
    Step(0);
    EXPECT_TRUE(m_log.Saw(u"Music '\\no\\such\\music.mp3' failed to open ("));
    ASSERT_TRUE(StepUntilCount(0));
    EXPECT_FALSE(SndMusicIsPlaying(missing));
}

TEST_F(SndMusicTest, AReplacedTrackFadesOutAndTheNewOnePlays) {
    Start(Track("first.mp3"));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    const uint32_t first = CurrentNumber();
    const int32_t start = m_device.Volume(first);
    HMusic second = Start(Track("second.mp3"));
    EXPECT_EQ(SndMusicTrackState(0), SND_MUSIC_STOPPING);
    // The second track waits untouched behind the first, which stays at the head while it fades.
    EXPECT_EQ(SndMusicTrackState(1), SND_MUSIC_NEW);
    // The fade task brings the first down over 1000 ms.
    m_clock.AdvanceMs(500);
    // The service pass is called without a music step, so what moves the volume here is the fade
    // alone and the list stays as it was.
    SndDecodeServicePass();
    const int32_t half = m_device.Volume(first);
    // Halfway through the 1000 ms the amplitude should be half. Volumes are attenuations, so half
    // is an added offset rather than a division; 30 units of slack cover rounding.
    EXPECT_NEAR(half, start + SndVolumeToAttenuation(0.5f), 30);
    m_clock.AdvanceMs(500);
    SndDecodeServicePass();
    EXPECT_EQ(m_device.Volume(first), SND_ATTENUATION_SILENT);
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    EXPECT_EQ(SndMusicTrackCount(), 1u);
    EXPECT_NE(CurrentNumber(), first);
    EXPECT_TRUE(SndMusicIsPlaying(second));
}

// Creating b stops a. Creating c calls Stop on a again, which does nothing, and b is left new.
// When a ends, the update drops b to reach c, so b's file is not even opened.
TEST_F(SndMusicTest, OfThreeQuickTracksTheMiddleOneIsDropped) {
    HMusic a = Start(Track("a.mp3"));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    HMusic b = Start(Track("b.mp3"));
    HMusic c = Start(Track("c.mp3"));
    EXPECT_EQ(SndMusicTrackCount(), 3u);
    ASSERT_TRUE(StepUntilCount(1));
    EXPECT_FALSE(SndMusicIsPlaying(a));
    EXPECT_FALSE(SndMusicIsPlaying(b));
    EXPECT_TRUE(SndMusicIsPlaying(c));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    // Only two tracks ever played.
    EXPECT_EQ(m_device.CallsStartingWith("Play ").size(), 2u);
}

TEST_F(SndMusicTest, ALayeredTrackPlaysOnUntilItEnds) {
    Start(Track("layer.mp3"), SND_FLAG_MUSIC_FILE | SND_FLAG_LAYERED_MUSIC);
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    const uint32_t layer = CurrentNumber();
    Start(Track("next.mp3"));
    // Twenty steps of 100 ms are 2000 ms, twice the default fade, so a track that had been told to
    // stop would show it by now.
    for (int i = 0; i < 20; ++i) {
        Service();
        Step(100);
    }
    EXPECT_EQ(SndMusicTrackState(0), SND_MUSIC_PLAYING);
    EXPECT_EQ(CurrentNumber(), layer);
    // Stands for the music reaching its end. The next step sees that the buffer no longer plays
    // and stops the track without a fade.
    m_device.SetPlaying(layer, false);
    ASSERT_TRUE(StepUntilCount(1));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    EXPECT_NE(CurrentNumber(), layer);
}

TEST_F(SndMusicTest, FadeAllTakesAtMost3500Ms) {
    Start(Track("long.mp3"));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    const uint32_t n = CurrentNumber();
    // The request is cut to 3500 ms: at 3000 the track must still be heard, and at 3500 it must be
    // silent.
    SndMusicFadeAll(10000);
    m_clock.AdvanceMs(3000);
    SndDecodeServicePass();
    EXPECT_GT(m_device.Volume(n), SND_ATTENUATION_SILENT);
    m_clock.AdvanceMs(500);
    SndDecodeServicePass();
    EXPECT_EQ(m_device.Volume(n), SND_ATTENUATION_SILENT);
}

TEST_F(SndMusicTest, TheMusicVolumeReachesThePlayingTrack) {
    HMusic m = Start(Track("vol.mp3"));
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    const uint32_t n = CurrentNumber();
    const int32_t before = m_device.Volume(n);
    SndSetVolume(SND_TYPE_MUSIC, 0.4f);
    // Subtracting the default type attenuation leaves the part that stays the same. Both checks
    // then add the new volumes to it, and no step is taken between, so a change has to reach the
    // device at once.
    const int32_t other = before - SND_DEFAULT_TYPE_ATTENUATION;   // all but the music type's volume
    EXPECT_EQ(m_device.Volume(n), other + SndVolumeToAttenuation(0.4f));
    SndMusicSetVolume(m, 0.5f);
    EXPECT_EQ(m_device.Volume(n), other + SndVolumeToAttenuation(0.4f) + SndVolumeToAttenuation(0.5f));
}

TEST_F(SndMusicTest, WhatIsNoMusicEndsTheTrack) {
    // A sound script where music was expected.
    const std::vector<uint8_t> script = {'f', 'f', 'w', 'm', 8};
    HMusic m = Start(SndTestWriteFile("script.zss", script));
    // The load step recognises the script in the locked data and ends the track before a decode
    // task is made, which is why no Play call follows.
    ASSERT_TRUE(StepUntilCount(0));
    EXPECT_FALSE(SndMusicIsPlaying(m));
    EXPECT_TRUE(m_device.CallsStartingWith("Play ").empty());
    // A state the steps do not know ends the track with a line.
    Start(Track("odd.mp3"));
    // The enum stops at 4, so 7 takes the default branch of the step. The track is ended and
    // removed within a single update.
    SndMusicSetTrackStateForTest(0, 7);
    Step(0);
    EXPECT_EQ(SndMusicTrackCount(), 0u);
    EXPECT_TRUE(m_log.Saw(u"unknown state 7"));
}

// ---- the plug-in, played by stand-in libraries

struct FakePlugin {
    int32_t initialize = 1;
    int32_t start = 1;
    uint32_t destroyed = 0;
    uint32_t stopped = 0;
    SndMusicPluginStartRecord record{};
    uint32_t phase = 0;
};
// Global because the exports are plain functions with no context argument. SetUp resets it, so
// counts do not carry over between tests.
FakePlugin g_fakePlugin;

int32_t FakeInitialize() { return g_fakePlugin.initialize; }
void FakeDestroy() { ++g_fakePlugin.destroyed; }
void FakeSetLogging() {}
int32_t FakeStart(const SndMusicPluginStartRecord* record) {
    // Copied, so a test can still read the record after the call that supplied it has returned.
    g_fakePlugin.record = *record;
    return g_fakePlugin.start;
}
void FakeStop() { ++g_fakePlugin.stopped; }
int32_t FakeGetFormat(SndWaveFormat* format) {
    *format = SndPcmFormat(1, 22050);
    return 1;
}
// Writes samples that cycle from 1000 to 1006, so the test can recognise the first one. The phase
// lives outside the call and the pattern runs on across calls. Only whole 16-bit samples count: a
// request for 5 bytes fills and reports 4.
uint32_t FakeGetData(void* dest, uint32_t bytes) {
    auto* out = static_cast<int16_t*>(dest);
    for (uint32_t i = 0; i < bytes / 2; ++i)
        out[i] = int16_t(1000 + (g_fakePlugin.phase++ % 7));
    return bytes / 2 * 2;
}
int32_t FakeGetVolume() { return -300; }

#define FAKE_EXPORT(name, fn) {name, reinterpret_cast<SysFarProc>(fn)}
// The order matters to Install, which registers the first entries up to a count: with 7,
// MusicPluginGetVolume is the one left out.
const SysDlExport s_fakeExports[] = {
    FAKE_EXPORT("MusicPluginInitialize", FakeInitialize), FAKE_EXPORT("MusicPluginDestroy", FakeDestroy),
    FAKE_EXPORT("MusicPluginSetLogging", FakeSetLogging), FAKE_EXPORT("MusicPluginStart", FakeStart),
    FAKE_EXPORT("MusicPluginStop", FakeStop),             FAKE_EXPORT("MusicPluginGetFormat", FakeGetFormat),
    FAKE_EXPORT("MusicPluginGetData", FakeGetData),       FAKE_EXPORT("MusicPluginGetVolume", FakeGetVolume),
};
#undef FAKE_EXPORT

class SndMusicPluginTest : public SndMusicTest {
protected:
    void SetUp() override {
        SndMusicTest::SetUp();
        const std::string root = ZvTestTempDir();
        SysRegSetHiveFolders((root + "/user").c_str(), (root + "/machine").c_str());
        char16_t program[260];
        ASSERT_NE(OsGetModuleFileName(program, 260), 0u);
        m_install = program;
        // Cuts the file name off at the last backslash, so \opt\game\test becomes \opt\game.
        // Folders built on this lie inside the installation folder.
        m_install.resize(m_install.find_last_of(u'\\'));
        g_fakePlugin = FakePlugin{};
    }
    void TearDown() override {
        SndMusicTest::TearDown();
        // The registry folders are put back after the base has torn down, so they stay redirected
        // while the fixture closes.
        SysRegSetHiveFolders(nullptr, nullptr);
    }
    // The registry names the folder; a stand-in library with the first
    // count exports is there. The engine restarts to load it.
    void Install(const std::u16string& folder, uint32_t exports = 8, bool library = true) {
        SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, u"Software\\MusicPlugin", SYS_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegWriteString(key, u"MusicPath", folder.c_str());
        OsRegCloseKey(key);
        std::string path;
        // Narrowed one character at a time, which suits paths of plain ASCII.
        for (char16_t c : folder + u"\\mp_Zavrenne.so")
            path += char(c);
        // A deque does not move its strings when more are added, so each pointer handed over stays
        // valid over several calls of Install.
        if (library)
            SysDlRegister(m_registered.emplace_back(path).c_str(), s_fakeExports, exports);
        SndReinit();
    }
    std::u16string m_install;
    std::deque<std::string> m_registered;
};

TEST_F(SndMusicPluginTest, StatesFromNoneToPlaying) {
    EXPECT_EQ(SndGetMusicPluginState(), 0u);
    Install(m_install + u"\\plugin");
    ASSERT_EQ(SndGetMusicPluginState(), 2u);
    SndSetMusicValues(17, 0);
    SndSetMusicParam(5);
    // Without the file flag the plug-in is asked first. It accepts, so this path is not opened and
    // need not exist.
    HMusic m = Start(u"\\not\\needed.mp3", 0);
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    EXPECT_EQ(SndGetMusicPluginState(), 3u);
    EXPECT_EQ(g_fakePlugin.record.valueA, 17u);
    EXPECT_EQ(g_fakePlugin.record.valueC, 5u);
    EXPECT_EQ(g_fakePlugin.record.scriptValues[2], 3);
    const uint32_t n = CurrentNumber();
    EXPECT_EQ(m_device.Format(n).samplesPerSec, 22050u);
    const std::vector<uint8_t> data = m_device.Data(n);
    ASSERT_GE(data.size(), 4u);
    // Puts the first 16-bit sample together, low byte first: 232 + 3 * 256 = 1000.
    EXPECT_EQ(int(data[0] | data[1] << 8), 1000);
    // The plug-in's volume offset is the track's.
    EXPECT_EQ(m_device.Volume(n), SndGetTypeAttenuation(SND_TYPE_MUSIC) - 300);
    HandleClose(m);
    // Emptied so that TearDown does not close the same handle again.
    m_music.clear();
    ASSERT_TRUE(StepUntilCount(0));
    EXPECT_EQ(g_fakePlugin.stopped, 1u);
    EXPECT_EQ(SndGetMusicPluginState(), 2u);
    SndShutdown();
    EXPECT_EQ(g_fakePlugin.destroyed, 1u);
}

TEST_F(SndMusicPluginTest, AFolderWithoutAUsablePluginIsStateOne) {
    // Seven exports leave out the volume one. The library is found but not accepted, and its
    // destroy export is still called once.
    Install(m_install + u"\\seven", 7);
    EXPECT_EQ(SndGetMusicPluginState(), 1u);
    EXPECT_EQ(g_fakePlugin.destroyed, 1u);
    EXPECT_TRUE(m_log.Saw(u"lacks an export"));
    g_fakePlugin.initialize = 0;
    Install(m_install + u"\\refuses");
    EXPECT_EQ(SndGetMusicPluginState(), 1u);
    EXPECT_TRUE(m_log.Saw(u"did not initialize"));
    // The folder is named, but nothing is there.
    Install(m_install + u"\\empty", 8, false);
    EXPECT_EQ(SndGetMusicPluginState(), 1u);
}

TEST_F(SndMusicPluginTest, ARefusedStartPlaysTheMusicFile) {
    Install(m_install + u"\\plugin");
    // The plug-in stays loaded but turns the start down, so the same step goes on to open the
    // file. The state remains 2, since the plug-in is not playing.
    g_fakePlugin.start = 0;
    Start(Track("fallback.mp3"), 0);
    ASSERT_TRUE(StepUntil(0, SND_MUSIC_PLAYING));
    EXPECT_EQ(m_device.Format(CurrentNumber()).samplesPerSec, 44100u);
    EXPECT_EQ(SndGetMusicPluginState(), 2u);
}

TEST_F(SndMusicPluginTest, AFolderOutsideTheInstallationIsRefused) {
    // The second folder begins with the installation folder's own path and leaves it through "..",
    // so comparing the start of the string would not be enough to refuse it.
    for (const std::u16string& folder : {std::u16string(u"\\tmp\\elsewhere"), m_install + u"\\..\\elsewhere"}) {
        m_log.Clear();
        Install(folder);
        EXPECT_EQ(SndGetMusicPluginState(), 0u);
        EXPECT_TRUE(m_log.Saw(u"outside the installation folder"));
        // The refusal comes before the library is loaded: the state is 0 rather than 1, and there
        // is nothing to destroy.
        EXPECT_EQ(g_fakePlugin.destroyed, 0u);
    }
}

}  // namespace
