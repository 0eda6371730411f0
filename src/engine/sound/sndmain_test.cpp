// The sound API on the recording device and the recording parts, under the
// fake clock: the device choice, the quality table, the engine step's
// intervals, the listener, the free voices, keyed values and callbacks, a
// lost device, and the settings.
#include "engine/sound/sndmain.h"

#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndrecord_testing.h"
#include "engine/sound/sndutility.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

class SndMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        SndTestResetState();
        m_clock.SetTickMs(0xFFFFF000u);   // the 32-bit clock wraps during the tests
    }
    void TearDown() override {
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        SndTestResetState();
    }
    void RegisterBoth() {
        SndRegisterDevice(SND_DEVICE_NAME_DS, &m_ds);
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, &m_kit);
    }
    // Starts on the kit device (the default choice).
    void StartKit() {
        RegisterBoth();
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_FMOD);
    }
    // Starts on the DirectSound device, which takes the listener only at
    // commits (the kit device takes it every step).
    void StartDs() {
        RegisterBoth();
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS);
    }
    void Step(uint32_t ms) {
        m_clock.AdvanceMs(ms);
        SndUpdate();
    }
    size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
    }

    SysFakeClock m_clock;
    LogCapture m_log;
    CSndPartsRecorder m_parts;
    CSndRecordDevice m_ds;
    CSndRecordDevice m_kit;
};

// Preference × hardware 3-D × which devices this build has × a start that
// fails → the device in use and what was logged. The first start takes the
// hardware mode as it stands (2 until a start computes it), so hardware 3-D
// alone does not choose DirectSound at the first start.
TEST_F(SndMainTest, DeviceChoiceTable) {
    struct Case {
        uint32_t pref;
        uint32_t hardware3d;
        bool registered;     // the kit and DirectSound devices are there
        bool startFails;     // of the chosen recording device
        const char* device;  // in use afterwards
        const char* logged;  // a line that must be in the log ("" none)
    };
    const Case cases[] = {
        {SND_PREF_AUTO, 0, true, false, SND_DEVICE_NAME_FMOD, "Sound: started the FmodDevice"},
        {SND_PREF_AUTO, 1, true, false, SND_DEVICE_NAME_FMOD, "Sound: started the FmodDevice"},
        {SND_PREF_FMOD, 0, true, false, SND_DEVICE_NAME_FMOD, ""},
        {SND_PREF_DS, 0, true, false, SND_DEVICE_NAME_DS, ""},
        {SND_PREF_DS, 1, true, false, SND_DEVICE_NAME_DS, ""},
        {SND_PREF_MUTE, 0, true, false, SND_DEVICE_NAME_MUTE, "Sound: started the MuteDevice"},
        {SND_PREF_NULL, 0, true, false, SND_DEVICE_NAME_NULL, "Sound: the NullDevice"},
        {SND_PREF_AUTO, 0, true, true, SND_DEVICE_NAME_NULL, "Sound failed to init"},
        {SND_PREF_DS, 0, true, true, SND_DEVICE_NAME_NULL, "Sound failed to init"},
        // Without the devices of later libraries the choice falls back as a
        // failed start does.
        {SND_PREF_AUTO, 0, false, false, SND_DEVICE_NAME_NULL, "Sound failed to init"},
        {SND_PREF_DS, 0, false, false, SND_DEVICE_NAME_NULL, "Sound: no DsDevice in this build"},
        {SND_PREF_FMOD, 0, false, false, SND_DEVICE_NAME_NULL, "Sound failed to init"},
        {SND_PREF_MUTE, 0, false, false, SND_DEVICE_NAME_MUTE, ""},
        {7, 0, true, false, SND_DEVICE_NAME_NULL, "Sound failed to init"},   // keeps the (null) device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pref " << c.pref << " hw3d " << c.hardware3d << " registered "
                                        << c.registered << " fails " << c.startFails);
        SndTestResetState();
        m_log.Clear();
        m_parts.ClearCalls();
        if (c.registered)
            RegisterBoth();
        m_ds.SetFailStart(c.startFails);
        m_kit.SetFailStart(c.startFails);
        SndSetHardware3d(c.hardware3d);
        SndSetDevicePref(c.pref);
        SndInit(5);
        EXPECT_STREQ(SndGetDeviceName(), c.device);
        if (c.logged[0]) {
            EXPECT_TRUE(m_log.Saw(std::u16string(c.logged, c.logged + std::strlen(c.logged))));
        }
        const bool started = std::strcmp(c.device, SND_DEVICE_NAME_NULL) != 0;
        EXPECT_EQ(m_parts.CallsStartingWith("decodeStart").size(), started ? 1u : 0u);
        if (std::strcmp(c.logged, "Sound failed to init") == 0) {
            // The failed start shut the engine down.
            EXPECT_EQ(m_parts.CallsStartingWith("cacheShutdown").size(), 1u);
        }
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        m_ds.SetFailStart(false);
        m_kit.SetFailStart(false);
    }
}

// The keys the client core's switches set before the start stay, and the
// start adds its own.
TEST_F(SndMainTest, KeyedValuesAtStart) {
    SndSetValue(SND_KEY_KIT_ASIO, 1);
    SndSetDevicePref(SND_PREF_FMOD);
    SndSetValue(SND_KEY_MUSIC_VALUE_A, 9);
    RegisterBoth();
    SndInit(3);
    EXPECT_EQ(SndGetValue(SND_KEY_KIT_ASIO), 1u);
    EXPECT_EQ(SndGetValue(SND_KEY_STARTED), 0u);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_VALUE_A), 0u);
    EXPECT_EQ(SndGetMusicValueA(), 0u);
    EXPECT_EQ(SndGetValue(0x12345678), 0u);   // never set
}

// Hardware 3-D turned on while running restarts the device, which then
// computes no new mode; a second start computes it and chooses DirectSound.
TEST_F(SndMainTest, HardwareModeAndRestart) {
    m_kit.SetHardwareVoices(64, 40);
    m_ds.SetHardwareVoices(64, 40);
    StartKit();
    EXPECT_EQ(SndGetHardwareMode(), 2u);
    EXPECT_EQ(SndGetVoiceBudget(), 44u);
    m_parts.ClearCalls();
    m_kit.ClearCalls();
    SndSetHardware3d(1);
    // Restart order: scripts and sounds, music, lost state, decode thread,
    // cache, device.
    const std::vector<std::string> expected = {"restartAll", "musicDestroyAll", "decodeStop", "cacheDropSounds",
                                               "decodeStart -> 1"};
    EXPECT_EQ(m_parts.Calls(), expected);
    EXPECT_EQ(Count(m_kit.Calls(), "ClearLost"), 1u);
    EXPECT_EQ(Count(m_kit.Calls(), "Shutdown"), 1u);
    EXPECT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_FMOD);   // the mode is still 2
    SndShutdown();
    SndInit(1);
    EXPECT_EQ(SndGetHardwareMode(), 0u);
    EXPECT_EQ(SndGetVoiceBudget(), 40u);                      // the device's 3-D voices
    SndSetHardware3d(0);
    SndSetHardware3d(1);
    EXPECT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS);     // mode 0 now restarts on DirectSound
    // Too few 2-D voices: mode 1 and level 0's budget.
    SndShutdown();
    m_kit.SetHardwareVoices(20, 40);
    m_ds.SetHardwareVoices(20, 40);
    SndInit(1);
    EXPECT_EQ(SndGetHardwareMode(), 1u);
    EXPECT_EQ(SndGetVoiceBudget(), 28u);
}

TEST_F(SndMainTest, QualityTableAndBudgets) {
    struct Row {
        uint32_t voices, fullDecodes, refresh, commitSw, commitHw, passes;
        float move;
        uint32_t turnBits;
    };
    const Row rows[5] = {
        {28, 6, 80, 200, 100, 4, 1296, 0x3F78654D}, {36, 8, 60, 150, 50, 6, 900, 0x3F797051},
        {44, 10, 40, 100, 0, 8, 576, 0x3F7A67E2},   {60, 12, 30, 50, 0, 10, 324, 0x3F7B4BEB},
        {92, 14, 20, 25, 0, 12, 144, 0x3F7C1C5C},
    };
    for (uint32_t level = 0; level < 5; ++level) {
        const SndQualityRow& r = SndGetQualityRow(level);
        EXPECT_EQ(r.voices, rows[level].voices);
        EXPECT_EQ(r.fullDecodes, rows[level].fullDecodes);
        EXPECT_EQ(r.volumeRefreshMs, rows[level].refresh);
        EXPECT_EQ(r.commitSoftwareMs, rows[level].commitSw);
        EXPECT_EQ(r.commitHardwareMs, rows[level].commitHw);
        EXPECT_EQ(r.decodePasses, rows[level].passes);
        EXPECT_EQ(r.listenerMove, rows[level].move);
        EXPECT_EQ(std::bit_cast<uint32_t>(r.listenerTurn), rows[level].turnBits);
    }
    StartKit();
    EXPECT_EQ(SndGetQualityLevel(), 2u);
    for (uint32_t level : {0u, 1u, 3u, 4u, 9u}) {
        SndSetQualityLevel(level);
        const uint32_t held = level > 4 ? 4 : level;
        EXPECT_EQ(SndGetQualityLevel(), held);
        EXPECT_EQ(SndGetVoiceBudget(), rows[held].voices);
    }
}

// However long a frame, the engine is handed at most 200 ms.
TEST_F(SndMainTest, ElapsedIsCappedAt200Ms) {
    StartKit();
    SndUpdate();
    EXPECT_EQ(SndGetElapsedMs(), 0u);
    for (uint32_t ms : {16u, 199u, 200u, 201u, 5000u}) {
        Step(ms);
        EXPECT_EQ(SndGetElapsedMs(), std::min(ms, 200u)) << ms;
    }
}

// The engine step's order, once through.
TEST_F(SndMainTest, StepOrder) {
    StartKit();
    SndUpdate();
    m_parts.ClearCalls();
    m_kit.ClearCalls();
    Step(16);
    const std::vector<std::string> expected = {"decodeCollect", "destroyFinished", "cacheAdvance", "runScripts",
                                               "allocateVoices", "stepSounds", "musicUpdate", "cacheEvict"};
    std::vector<std::string> calls = m_parts.Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("refreshType", 0) == 0; }),
                calls.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(m_kit.CallsStartingWith("FrameWork").size(), 1u);
}

// Commits come at the level's interval, and only when the listener has
// reported in between; a still camera (below both thresholds) costs the
// device nothing, though the reported flag is still set.
TEST_F(SndMainTest, CommitIntervalsAndListener) {
    struct Case {
        uint32_t level;
        uint32_t interval;   // software mode
    };
    for (const Case& c : {Case{0, 200}, Case{2, 100}, Case{4, 25}}) {
        SCOPED_TRACE(c.level);
        SndTestResetState();
        StartDs();
        SndSetQualityLevel(c.level);
        SndUpdate();   // the start's commit
        m_parts.ClearCalls();
        m_ds.ClearCalls();
        const CVector3 still{0, 0, 0};
        const CVector3 ahead{0, 1, 0};
        // No report: no commit, however long.
        for (int i = 0; i < 30; ++i)
            Step(10);
        EXPECT_EQ(m_parts.CallsStartingWith("allocateVoices").size(), 0u);
        // Reported every 5 ms: commits at the interval.
        uint32_t commits = 0;
        for (uint32_t t = 0; t < 1000; t += 5) {
            SndSetListener(&still, &ahead);
            Step(5);
        }
        commits = uint32_t(m_parts.CallsStartingWith("allocateVoices").size());
        EXPECT_NEAR(double(commits), 1000.0 / c.interval, 1.0);
        // The device got the listener at each commit, unchanged.
        const std::vector<std::string> listener = m_ds.CallsStartingWith("UpdateListener");
        EXPECT_EQ(listener.size(), commits);
        if (!listener.empty()) {
            EXPECT_EQ(listener.back(), "UpdateListener 0 0 0 0 1 0");
        }
        SndShutdown();
    }
}

TEST_F(SndMainTest, ListenerThresholds) {
    StartKit();   // level 2: 576 squared units, cosine of 12 degrees
    const CVector3 ahead{0, 1, 0};
    const CVector3 near{0, 24, 0};   // 576: not beyond
    SndSetListener(&near, &ahead);
    CVector3 position, orientation;
    SndGetListener(&position, &orientation);
    EXPECT_EQ(position.y, 0.0f);
    const CVector3 far{0, 24.01f, 0};
    SndSetListener(&far, &ahead);
    SndGetListener(&position, &orientation);
    EXPECT_EQ(position.y, 24.01f);
    // Turning by 11 degrees keeps the old listener; by 13 takes the new one.
    const float r11 = 11.0f * 3.14159265f / 180.0f, r13 = 13.0f * 3.14159265f / 180.0f;
    const CVector3 turn11{std::sin(r11), std::cos(r11), 0};
    SndSetListener(&far, &turn11);
    SndGetListener(&position, &orientation);
    EXPECT_EQ(orientation.y, 1.0f);
    const CVector3 turn13{std::sin(r13), std::cos(r13), 0};
    SndSetListener(&far, &turn13);
    SndGetListener(&position, &orientation);
    EXPECT_EQ(orientation.y, turn13.y);
    // Facing the other way is no turn at all (the absolute cosine).
    const CVector3 back{-turn13.x, -turn13.y, 0};
    SndSetListener(&far, &back);
    SndGetListener(&position, &orientation);
    EXPECT_EQ(orientation.y, turn13.y);
}

// Volume refreshes come at the level's interval, for changing types only,
// with the music for the music type.
TEST_F(SndMainTest, VolumeRefreshInterval) {
    StartKit();
    SndSetQualityLevel(0);   // 80 ms
    SndUpdate();
    SndSetTypeScale(SND_TYPE_MUSIC, 0.5f, 400);
    m_parts.ClearCalls();
    for (int i = 0; i < 40; ++i)
        Step(10);   // 400 ms
    EXPECT_EQ(m_parts.CallsStartingWith("refreshType 3").size(), 5u);
    EXPECT_EQ(m_parts.CallsStartingWith("musicRefresh").size(), 5u);
    EXPECT_EQ(m_parts.CallsStartingWith("refreshType 1").size(), 0u);
    // The fade ends at 0.5 of the music level.
    for (int i = 0; i < 20; ++i)
        Step(10);
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_MUSIC), SndVolumeToAttenuation(0.5f) + SndVolumeToAttenuation(0.8f));
}

// Each level refreshes changing volumes at its own interval.
TEST_F(SndMainTest, VolumeRefreshPerLevel) {
    const uint32_t intervals[5] = {80, 60, 40, 30, 20};
    for (uint32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        SndTestResetState();
        StartKit();
        SndSetQualityLevel(level);
        SndUpdate();
        SndSetTypeScale(SND_TYPE_EFFECTS, 0.0f, 1000);
        m_parts.ClearCalls();
        for (int i = 0; i < 120; ++i)
            Step(5);   // 600 ms, within the fade
        EXPECT_EQ(m_parts.CallsStartingWith("refreshType 1").size(), 600 / intervals[level]);
        SndShutdown();
    }
}

// In the hardware modes the commit comes at the hardware interval (every
// step from level 2 up), and the commit-due flag is never cleared between.
TEST_F(SndMainTest, HardwareCommitIntervals) {
    m_ds.SetHardwareVoices(64, 64);
    m_kit.SetHardwareVoices(64, 64);
    const struct {
        uint32_t level;
        uint32_t commits;   // in 1000 ms of reports every 10 ms
    } cases[] = {{0, 10}, {1, 20}, {2, 100}, {4, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SndTestResetState();
        SndSetHardware3d(1);
        SndSetDevicePref(SND_PREF_DS);
        RegisterBoth();
        SndInit(1);
        ASSERT_EQ(SndGetHardwareMode(), 0u);
        SndSetQualityLevel(c.level);
        SndUpdate();
        m_parts.ClearCalls();
        const CVector3 still{0, 0, 0}, ahead{0, 1, 0};
        for (int i = 0; i < 100; ++i) {
            SndSetListener(&still, &ahead);
            Step(10);
        }
        EXPECT_EQ(m_parts.CallsStartingWith("allocateVoices").size(), c.commits);
        SndShutdown();
    }
}

// The free-voice fraction follows the playing sounds slowly: up by at most
// 0.03 a second, down by at most 0.5, not at all within 0.1 of the target.
TEST_F(SndMainTest, FreeVoiceFractionSmoothing) {
    StartKit();   // 44 voices
    SndUpdate();
    m_parts.SetStat(SND_STAT_SOUNDS, 44);   // target 0: down by 0.5 a second
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_NEAR(SndGetFreeVoiceFraction(), 0.5f, 1e-5f);
    const float held = SndGetFreeVoiceFraction();
    m_parts.SetStat(SND_STAT_SOUNDS, 22);   // target 0.5: within 0.1, no change
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_EQ(SndGetFreeVoiceFraction(), held);
    m_parts.SetStat(SND_STAT_SOUNDS, 0);    // target 1: up by 0.03 a second
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_NEAR(SndGetFreeVoiceFraction(), 0.53f, 1e-5f);
    Step(5000);                             // counted as 200 ms
    EXPECT_NEAR(SndGetFreeVoiceFraction(), 0.536f, 1e-5f);
    // The categories follow the fraction.
    SndCategory* category = SndCategoryGetOrCreate(SndPackName("step"));
    category->minSounds = 2;
    category->maxSounds = 12;
    category->playLimit = 12;
    Step(16);
    EXPECT_EQ(category->playLimit, 7);   // 2 + 10 × 0.536 rounds to 7
}

TEST_F(SndMainTest, KeyedValuesAndCallbacks) {
    SndSetValue(0x30001234, 7);
    SndSetValue(0x30001234, 8);
    EXPECT_EQ(SndGetValue(0x30001234), 8u);
    SndSetMusicValues(11, 12);
    EXPECT_EQ(SndGetMusicValue(), 11u);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_STATE), 12u);
    SndSetMusicParam(13);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_VALUE_C), 13u);
    EXPECT_EQ(SndGetMusicValueC(), 13u);
    SndSetValue(SND_KEY_MUSIC_VALUE_A, 21);
    EXPECT_EQ(SndGetMusicValueA(), 21u);

    static std::vector<uintptr_t> s_called;
    s_called.clear();
    SndRegisterCallback([](uintptr_t user) { s_called.push_back(user); }, 5, 50);
    SndRegisterCallback([](uintptr_t user) {
        s_called.push_back(user);
        SndUnregisterCallback(6);   // may unregister itself
    }, 6, 60);
    SndInvokeCallback(5);
    SndInvokeCallback(6);
    SndInvokeCallback(6);
    SndInvokeCallback(7);
    EXPECT_EQ(s_called, (std::vector<uintptr_t>{50, 60}));
    SndUnregisterCallback(5);
    SndInvokeCallback(5);
    EXPECT_EQ(s_called.size(), 2u);
    EXPECT_ASSERT(SndRegisterCallback(nullptr, 1, 0), "fn");
    // Shutdown forgets values and callbacks.
    SndRegisterCallback([](uintptr_t user) { s_called.push_back(user); }, 5, 51);
    SndShutdown();
    SndInvokeCallback(5);
    EXPECT_EQ(s_called.size(), 2u);
    EXPECT_EQ(SndGetValue(0x30001234), 0u);
}

// A device that reports itself lost at a step shuts the engine down, with
// its line; nothing restarts it.
TEST_F(SndMainTest, LostDeviceShutsDown) {
    StartKit();
    SndUpdate();
    m_parts.ClearCalls();
    m_kit.SetLost(true);
    Step(16);
    EXPECT_TRUE(m_log.Saw(u"A serious sound error occurred, turning off sound."));
    EXPECT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_NULL);
    EXPECT_EQ(m_parts.CallsStartingWith("destroyAll").size(), 1u);
    EXPECT_EQ(m_parts.CallsStartingWith("decodeStop").size(), 1u);
    m_kit.ClearCalls();
    Step(16);
    EXPECT_EQ(m_kit.Calls().size(), 0u);
}

TEST_F(SndMainTest, DecodeThreadFailureShutsDown) {
    m_parts.SetDecodeStartFails(true);
    RegisterBoth();
    SndInit(1);
    EXPECT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_NULL);
    EXPECT_TRUE(m_log.Saw(u"Sound decode thread failed to init"));
}

TEST_F(SndMainTest, ResetSettings) {
    m_kit.SetHardwareVoices(64, 64);
    StartKit();
    SndSetVolume(SND_TYPE_EFFECTS, 0.5f);
    SndSetGlobalFocus(1);
    SndSetEax(1);
    SndSetQualityLevel(4);
    SndSetOptimizeStereo(1);
    SndSetHardware3d(1);
    m_parts.ClearCalls();
    m_kit.ClearCalls();
    SndResetSettings();
    EXPECT_EQ(SndGetGlobalFocus(), 0u);
    EXPECT_EQ(SndGetHardware3d(), 0u);
    EXPECT_EQ(SndGetEax(), 0u);
    EXPECT_EQ(SndGetQualityLevel(), 2u);
    EXPECT_EQ(SndGetOptimizeStereo(), 0u);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        EXPECT_NEAR(SndGetVolume(type), 0.8f, 0.001f);
    // Two restarts (hardware 3-D and optimise stereo), one refresh: the one
    // type that changed.
    EXPECT_EQ(m_parts.CallsStartingWith("restartAll").size(), 2u);
    EXPECT_EQ(m_parts.CallsStartingWith("refreshType").size(), 1u);
    EXPECT_EQ(m_parts.CallsStartingWith("refreshType 1").size(), 1u);
    // EAX off resets the environment on the device.
    EXPECT_GE(m_kit.CallsStartingWith("SetEnvironment -10000").size(), 1u);
}

// The UI's start applies the stored settings before the engine starts, in
// its order: the restart they would cause on a running device does not
// happen on the null device, and the start then takes all of them.
TEST_F(SndMainTest, StoredSettingsBeforeStart) {
    RegisterBoth();
    SndStoredSettings settings{};
    settings.window = reinterpret_cast<SysHwnd>(uintptr_t(0x1000));
    settings.volMaster = 50;
    settings.volMusic = 10;
    settings.volBackground = 20;
    settings.volEffect = 30;
    settings.volDialog = 40;
    settings.volUi = 100;
    settings.quality = 3;
    settings.optimizeStereo = 1;
    settings.hardware3d = 1;
    settings.eax = 1;
    settings.globalFocus = 1;
    m_parts.ClearCalls();
    SndApplyStoredSettings(settings);
    EXPECT_EQ(m_parts.CallsStartingWith("restartAll").size(), 0u);
    const std::vector<std::string> refreshed = {"refreshType 3", "musicRefresh", "refreshType 0", "refreshType 1",
                                                "refreshType 4", "refreshType 2"};
    EXPECT_EQ(m_parts.Calls(), refreshed);
    SndInit(1);
    EXPECT_EQ(SndGetWindow(), settings.window);
    EXPECT_EQ(m_kit.CallsStartingWith("SetOptimizeStereo 1").size(), 1u);
    EXPECT_EQ(SndGetQualityLevel(), 3u);
    EXPECT_EQ(SndGetEax(), 1u);
    EXPECT_EQ(SndGetGlobalFocus(), 1u);
    EXPECT_NEAR(SndGetVolume(SND_TYPE_MUSIC), 0.1f, 0.001f);
    EXPECT_NEAR(SndGetVolume(SND_TYPE_UI), 1.0f, 0.001f);
    SndUpdate();
    // The master volume scales every type once.
    EXPECT_EQ(SndGetTypeAttenuation(SND_TYPE_UI), SndVolumeToAttenuation(0.5f));
    // Setting the same volume again refreshes nothing.
    m_parts.ClearCalls();
    SndSetVolume(SND_TYPE_MUSIC, 0.1f);
    EXPECT_EQ(m_parts.Calls().size(), 0u);
}

TEST_F(SndMainTest, Handles) {
    StartKit();
    HSound sound = SndPlay(u"a", 0x2);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(SndIsPlaying(sound), 1u);
    EXPECT_EQ(SndGetHandleLevel(sound), 0.25f);
    const CVector3 p{1, 2, 3};
    EXPECT_EQ(SndSetHandlePosition(sound, &p), 1u);
    SndSetHandleVolume(sound, 0.5f);
    SndSetScriptParam(sound, 0x30000001, -4);
    SndStop(sound, 250);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    EXPECT_EQ(SndSetHandlePosition(sound, &p), 0u);
    SndStop(sound, 0);   // nothing behind it: nothing happens
    HandleClose(sound);
    const std::vector<std::string> expected = {"create a 0x2 -> #1", "level #1", "setPosition #1 1 2 3",
                                               "setVolume #1 0.5", "setScriptParam #1 0x30000001 -4",
                                               "stop #1 250"};
    std::vector<std::string> calls = m_parts.CallsStartingWith("create");
    for (const char* prefix : {"level", "setPosition", "setVolume", "setScriptParam", "stop "})
        for (const std::string& c : m_parts.CallsStartingWith(prefix))
            calls.push_back(c);
    EXPECT_EQ(calls, expected);

    // Released: plays on, the handle no longer has it; an ended sound's
    // handle reports that it is not playing.
    HSound second = SndPlay(u"b", 0x10);
    SndRelease(second);
    EXPECT_EQ(SndIsPlaying(second), 0u);
    HandleClose(second);
    HSound third = SndPlay(u"c", 0);
    m_parts.EndSound(3);
    EXPECT_EQ(SndIsPlaying(third), 0u);
    HandleClose(third);

    // No handle: 0, and the sound is made all the same.
    m_parts.ClearCalls();
    EXPECT_EQ(SndPlay(u"d", SND_FLAG_NO_HANDLE), nullptr);
    EXPECT_EQ(m_parts.CallsStartingWith("create d 0x40").size(), 1u);
    EXPECT_ASSERT(SndPlay(u"e", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING), "SND_FLAG_NO_HANDLE");
    EXPECT_ASSERT(SndPlay(u"e", 0x80), "! (flags & NOT_ALLOWED)");
    EXPECT_ASSERT(SndPlay3d(u"e", 0x200, &p, 1.0f), "! (flags & NOT_ALLOWED)");
    EXPECT_ASSERT(SndSetHandleVolume(third, 1.5f), "volume <= SND_MAX_VOLUME");

    // 3-D sounds take flags 0x1400 and the placement.
    HSound placed = SndPlay3d(u"f", 0x801, &p, 2.0f);
    EXPECT_EQ(m_parts.LastInfo().flags, 0x1C01u);
    EXPECT_EQ(m_parts.LastInfo().distanceFactor, 2.0f);
    EXPECT_EQ(m_parts.LastInfo().position.z, 3.0f);
    HandleClose(placed);
    SndStopAll(100);
    EXPECT_EQ(m_parts.CallsStartingWith("stopAll 100").size(), 1u);
    EXPECT_EQ(m_parts.CallsStartingWith("musicStop 100").size(), 1u);
}

// On the null device every play gives a handle, but nothing is asked of the
// cache.
TEST_F(SndMainTest, NullDevicePlaysNothing) {
    SndSetDevicePref(SND_PREF_NULL);
    SndInit(1);
    HSound sound = SndPlay(u"a", 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    EXPECT_EQ(m_parts.CallsStartingWith("create").size(), 0u);
    HandleClose(sound);
    EXPECT_EQ(SndHasEax(), 0u);
    EXPECT_EQ(SndHasHardware3d(), 0u);
}

// The environment blends at commits and goes to the device while EAX is on.
TEST_F(SndMainTest, EnvironmentBlendAtCommit) {
    StartKit();
    SndSetEax(1);
    SndEnvironmentsFree();
    // Two environments from a file of the test's own.
    StrFileFakeInstall();
    StrFileFakeSet(u"env.ini", "[a]\nRoomEffect=-500\n[b]\nRoomEffect=-2000\n");
    SndLoadEnvironments(u"env.ini");
    StrFileFakeUninstall();
    ASSERT_EQ(SndEnvironmentCount(), 2u);
    m_parts.SetEnvironmentSounds({{1, 0}});
    m_kit.ClearCalls();
    SndUpdate();
    EXPECT_EQ(m_kit.CallsStartingWith("SetEnvironment -2000").size(), 1u);
    Step(16);   // the same blend again: not sent again
    EXPECT_EQ(m_kit.CallsStartingWith("SetEnvironment").size(), 1u);
    m_parts.SetEnvironmentSounds({{7, 0}});   // past the table: the last one
    Step(16);
    EXPECT_EQ(m_kit.CallsStartingWith("SetEnvironment").size(), 1u);
    m_parts.SetEnvironmentSounds({{0, 0}});
    Step(16);
    EXPECT_EQ(m_kit.CallsStartingWith("SetEnvironment -500").size(), 1u);
}

}  // namespace
