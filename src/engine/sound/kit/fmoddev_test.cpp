// The sound-kit device: the conformance suite on the mixer's null and
// capture outputs, its start (each step failing, the drivers it finds, the
// speaker and buffering choices), shared samples and volumes.
#include "engine/sound/kit/fmoddev.h"

#include "base/os/errdump/errdump.h"
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "engine/sound/snddevice_conformance_testing.h"
#include "engine/sound/sndheard_testing.h"
#include "sys/sndkit/sndkit.h"

#include <string>

namespace {

// Checks the kit device against a simulated kit and the mixer's outputs. Two shared suites run
// first through the device and its registration; the fixtures below then drive the one device
// object directly. Most tests prepare drivers, failures or switches, start the device and compare
// what it and the kit report, while the capture tests render short stretches of mix and compare
// sample levels. Device settings outlive a test, so the fixture resets them around each one.
INSTANTIATE_TEST_SUITE_P(Kit, SndDeviceConformance,
                         ::testing::Values(SndDeviceCase{"KitNull", SndKitDevice, true, "null"},
                                           SndDeviceCase{"KitCapture", SndKitDevice, true, "capture"}),
                         [](const ::testing::TestParamInfo<SndDeviceCase>& info) { return info.param.name; });

// This suite is given the registration function, name and preference instead of a device pointer,
// so it reaches the device as the engine does.
INSTANTIATE_TEST_SUITE_P(Kit, SndHeardThroughTheMix,
                         ::testing::Values(SndHeardCase{"Kit", SndRegisterKitDevice, SND_DEVICE_NAME_FMOD, SND_PREF_FMOD}),
                         [](const ::testing::TestParamInfo<SndHeardCase>& info) { return info.param.name; });

// Start tests the window for null and does not use it further, so any non-null value will do.
const SysHwnd KIT_TEST_WINDOW = reinterpret_cast<SysHwnd>(uintptr_t(0x2000));

// Every test gets the same device object from SndKitDevice, so whatever a test changes on it must
// be put back here.
class KitDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysKitResetSetup();
        SndSetWindow(KIT_TEST_WINDOW);
        m_device = SndKitDevice();
        // These two settings live in the device state and survive Shutdown; without the reset, one
        // test's stereo or EAX choice would leak into the next.
        m_device->SetOptimizeStereo(false);
        m_device->SetMaxEaxLevel(3);
    }
    void TearDown() override {
        // Releases the system before the kit's setup is reset. The engine-wide switches, quality
        // and window are then restored for tests outside this fixture.
        m_device->Shutdown();
        SysKitResetSetup();
        SndSetWindow(nullptr);
        SndSetValue(SND_KEY_KIT_FAST_BUFFERS, 0);
        SndSetValue(SND_KEY_KIT_WINMM, 0);
        SndSetValue(SND_KEY_KIT_ASIO, 0);
        SndSetQualityLevel(SND_QUALITY_DEFAULT);
        SysAudioEndOutput();
    }

    SysFakeClock m_clock;
    CSndDevice* m_device = nullptr;
};

TEST_F(KitDeviceTest, EachFailedStartStepLogsAndFails) {
    struct Row {
        const char* what;
        SysKitCall call;
        // Which call of that kind fails, counted from 1. With two drivers the search makes caps
        // calls 1 and 2 and ignores their results, so failing call 1 still starts; call 3 is the
        // one the start depends on.
        uint32_t nth;
        bool window;
        // The expected result, which also decides whether the error line must appear in the log.
        bool starts;
    } rows[] = {
        {"no window", SysKitCall::Count, 0, false, false},
        {"system", SysKitCall::SystemCreate, 1, true, false},
        {"software channels", SysKitCall::SetSoftwareChannels, 1, true, false},
        // The search reads the primary driver's caps and the second's first.
        {"caps of driver 0", SysKitCall::GetDriverCaps, 3, true, false},
        {"init", SysKitCall::Init, 1, true, false},
        {"hardware channels", SysKitCall::GetHardwareChannels, 1, true, false},
        // Failures the start lives with.
        {"driver count", SysKitCall::GetNumDrivers, 1, true, true},
        {"driver search caps", SysKitCall::GetDriverCaps, 1, true, true},
        {"speaker mode", SysKitCall::SetSpeakerMode, 1, true, true},
        {"DSP buffer", SysKitCall::SetDspBufferSize, 1, true, true},
        {"nothing", SysKitCall::Count, 0, true, true},
    };
    for (const Row& row : rows) {
        SndSetWindow(row.window ? KIT_TEST_WINDOW : nullptr);
        // Count stands for no injected failure, as in the rows for the missing window and for the
        // plain start.
        if (row.call != SysKitCall::Count)
            SysKitFailCall(row.call, row.nth, SYS_KIT_ERR_OUTPUT);
        LogCapture log;
        EXPECT_EQ(m_device->Start(), row.starts) << row.what;
        // Checked both ways: a failed start must log the message, and a successful one must not,
        // even when a step it tolerates has failed.
        EXPECT_EQ(log.Saw(u"Unable to initialize FMod."), !row.starts) << row.what;
        if (!row.starts) {
            const auto lines = log.Lines();
            ASSERT_FALSE(lines.empty());
            // The error has to be the last line, after anything the steps logged on the way.
            EXPECT_EQ(lines.back().severity, LOG_SEVERITY_ERROR);
        }
        // The engine shuts a failed device down; nothing stays behind.
        m_device->Shutdown();
        // Matters most for rows that fail after the system was created, such as init: Start leaves
        // it in place and Shutdown has to remove it.
        EXPECT_FALSE(SysKitGetState().created) << row.what;
        // Clears the injected failure so that it cannot reach the next row.
        SysKitResetSetup();
    }
}

TEST_F(KitDeviceTest, NameAndEaxComeFromTheDriverBehindThePrimary) {
    // After the name come the caps, lowest and highest frequency and speaker mode, the four values
    // a driver must share with the primary to be chosen.
    const SysKitDriverSetup primary{"Primary Sound Driver", 0x100, 100, 96000, 2};
    struct Row {
        const char* what;
        std::vector<SysKitDriverSetup> drivers;
        // The limit set before the start; in these rows it is 3, above the support of 2 that caps
        // 0x100 give, so support and level agree.
        uint32_t eaxMax;
        const char* name;
        uint32_t eaxSupport, eaxLevel;
    } rows[] = {
        {"equal caps", {primary, {"Card", 0x100, 100, 96000, 2}}, 3, "Card", 2, 2},
        {"more caps than the primary", {primary, {"Card4", 0x400 | 0x100, 100, 96000, 2}}, 3, "Unknown Device", 0, 0},
        {"another frequency", {primary, {"Other", 0x100, 100, 48000, 2}}, 3, "Unknown Device", 0, 0},
        {"the first equal one", {primary, {"A", 0x100, 100, 96000, 2}, {"B", 0x100, 100, 96000, 2}}, 3, "A", 2,
         2},
        {"no primary: equal to its defaults", {{"Bare", 0, 0, 0, 2}}, 3, "Bare", 0, 0},
        {"none", {}, 3, "Unknown Device", 0, 0},
    };
    // EAX 4 behind a primary that offers it too.
    const SysKitDriverSetup primary4{"Primary Sound Driver", 0x400, 100, 96000, 2};
    for (const Row& row : rows) {
        // The row without drivers is run with the primary alone: a list that holds no real device
        // to match, so the name stays unknown.
        if (row.drivers.empty()) {
            const SysKitDriverSetup only = primary;
            SysKitSetDrivers(&only, 1);
        } else {
            SysKitSetDrivers(row.drivers.data(), uint32_t(row.drivers.size()));
        }
        // Set before Start, because the level is worked out while the drivers are searched.
        m_device->SetMaxEaxLevel(row.eaxMax);
        ASSERT_TRUE(m_device->Start()) << row.what;
        EXPECT_STREQ(m_device->Description(), row.name) << row.what;
        EXPECT_EQ(SndKitGetFound().eaxSupport, row.eaxSupport) << row.what;
        EXPECT_EQ(m_device->EaxLevel(), row.eaxLevel) << row.what;
        // The same vendor text is expected in every row, whichever driver is found.
        EXPECT_STREQ(m_device->Vendor(), "Unknown Vendor");
        m_device->Shutdown();
    }
    const SysKitDriverSetup four[] = {primary4, {"Card4", 0x400, 100, 96000, 2}};
    SysKitSetDrivers(four, 2);
    // Tries a maximum below and one above the support of 4: 3 limits the level to 3, while 5
    // leaves it at 4. The reported support stays 4 in both.
    for (uint32_t max : {3u, 5u}) {
        m_device->SetMaxEaxLevel(max);
        ASSERT_TRUE(m_device->Start());
        EXPECT_EQ(SndKitGetFound().eaxSupport, 4u);
        EXPECT_EQ(m_device->EaxLevel(), max == 3 ? 3u : 4u);
        EXPECT_EQ(SndKitGetFound().driverCount, 2u);
        m_device->Shutdown();
    }
}

TEST_F(KitDeviceTest, DefaultDriversNameTheMixerOutput) {
    ASSERT_TRUE(m_device->Start());
    // One entry is the primary and the other the mixer output, whose name the device takes.
    EXPECT_EQ(SndKitGetFound().driverCount, 2u);
    EXPECT_STREQ(m_device->Description(), "Mixer output \"null\"");
    EXPECT_EQ(m_device->HardwareVoices2d(), 0u);
    EXPECT_EQ(m_device->HardwareVoices3d(), 0u);
    m_device->Shutdown();
    // The crash report's section is written once a run, however often the
    // device starts.
    ASSERT_TRUE(m_device->Start());
    std::string notes(1 << 16, '\0');
    // Cuts the 65536-byte buffer to the length returned, so the searches below don't run into
    // unused zeros.
    notes.resize(ErrorReportGetNotes(notes.data(), uint32_t(notes.size())));
    size_t sections = 0;
    // Moves on one character after each hit, so a second section would be counted too; two starts
    // must still give one.
    for (size_t at = notes.find("DirectSound Device Info"); at != std::string::npos;
         at = notes.find("DirectSound Device Info", at + 1))
        ++sections;
    EXPECT_EQ(sections, 1u);
    EXPECT_NE(notes.find("EAX support  = "), std::string::npos) << notes;
}

TEST_F(KitDeviceTest, SpeakersBuffersAndOutputFollowCapsAndSwitches) {
    struct Row {
        const char* what;
        // Given to both drivers below, so the second matches the primary, and the caps the start
        // reads from driver 0 are the row's own.
        uint32_t caps;
        int32_t speakerMode;
        bool forceStereo;
        uint32_t quality;
        // The wave row sets both output switches: wave must win, and its ten buffers must replace
        // the four that quality 4 would give. The emulated row sets the fast switch, which must
        // not lower its ten.
        uint32_t fastbuf, winmm, asio;
        // What SpeakerLayout reports, as opposed to the mode given to the kit. They part in the
        // 7.1 row made stereo: layout 4 from the driver, kit mode 2.
        uint32_t layout;
        int32_t kitSpeakers, buffers, output;
    } rows[] = {
        {"stereo, quality 2", 0, 2, false, 2, 0, 0, 0, 0, 2, 6, SYS_KIT_OUTPUT_AUTO},
        {"quality 0", 0, 2, false, 0, 0, 0, 0, 0, 2, 8, SYS_KIT_OUTPUT_AUTO},
        {"quality 1", 0, 2, false, 1, 0, 0, 0, 0, 2, 8, SYS_KIT_OUTPUT_AUTO},
        {"quality 4", 0, 2, false, 4, 0, 0, 0, 0, 2, 4, SYS_KIT_OUTPUT_AUTO},
        {"fast buffers", 0, 2, false, 0, 1, 0, 0, 0, 2, 4, SYS_KIT_OUTPUT_AUTO},
        {"emulated", SYS_KIT_CAPS_EMULATED, 2, false, 4, 1, 0, 0, 0, 2, 10, SYS_KIT_OUTPUT_AUTO},
        {"wave output", 0, 2, false, 4, 0, 1, 1, 0, 2, 10, SYS_KIT_OUTPUT_WAVE},
        {"low latency", 0, 2, false, 2, 0, 0, 1, 0, 2, 6, SYS_KIT_OUTPUT_LOW_LATENCY},
        {"five channels", 0, 4, false, 2, 0, 0, 0, 2, 4, 6, SYS_KIT_OUTPUT_AUTO},
        {"5.1", 0, 5, false, 2, 0, 0, 0, 3, 5, 6, SYS_KIT_OUTPUT_AUTO},
        {"7.1", 0, 6, false, 2, 0, 0, 0, 4, 6, 6, SYS_KIT_OUTPUT_AUTO},
        {"7.1 made stereo", 0, 6, true, 2, 0, 0, 0, 4, 2, 6, SYS_KIT_OUTPUT_AUTO},
        {"quad", 0, 3, false, 2, 0, 0, 0, 0, 3, 6, SYS_KIT_OUTPUT_AUTO},
    };
    for (const Row& row : rows) {
        const SysKitDriverSetup drivers[] = {{"Primary Sound Driver", row.caps, 100, 96000, row.speakerMode},
                                             {"Card", row.caps, 100, 96000, row.speakerMode}};
        SysKitSetDrivers(drivers, 2);
        // Quality, switches and the stereo setting are read during Start, so they have to be in
        // place before it.
        SndSetQualityLevel(row.quality);
        SndSetValue(SND_KEY_KIT_FAST_BUFFERS, row.fastbuf);
        SndSetValue(SND_KEY_KIT_WINMM, row.winmm);
        SndSetValue(SND_KEY_KIT_ASIO, row.asio);
        m_device->SetOptimizeStereo(row.forceStereo);
        ASSERT_TRUE(m_device->Start()) << row.what;
        // Taken while the device is running, before the Shutdown that ends the row.
        const SysKitState state = SysKitGetState();
        EXPECT_EQ(m_device->SpeakerLayout(), row.layout) << row.what;
        EXPECT_EQ(state.speakerMode, row.kitSpeakers) << row.what;
        EXPECT_EQ(state.dspBufferLength, 1024u) << row.what;
        EXPECT_EQ(state.dspBuffers, row.buffers) << row.what;
        EXPECT_EQ(state.output, row.output) << row.what;
        EXPECT_EQ(state.softwareChannels, 128) << row.what;
        EXPECT_EQ(state.channels, 128) << row.what;
        m_device->Shutdown();
    }
}

TEST_F(KitDeviceTest, HardwareCountsAndRolloffReachTheKit) {
    // Set before Start, which reads the counts once and keeps them for the two voice methods.
    SysKitSetHardwareChannelCounts(32, 16);
    ASSERT_TRUE(m_device->Start());
    EXPECT_EQ(m_device->HardwareVoices2d(), 32u);
    EXPECT_EQ(m_device->HardwareVoices3d(), 16u);
    EXPECT_EQ(m_device->HardwareBufferCount(), 0u);
    // Follows Start because SetRolloff asserts a kit system. The doppler and distance factors
    // checked below are the device's own constants; of the four arguments only the rolloff appears
    // in the kit's state.
    m_device->SetRolloff(2.0f, 0.3f, 100.0f, 1080.0f);
    const SysKitState state = SysKitGetState();
    EXPECT_FLOAT_EQ(state.dopplerScale, 1.0f);
    EXPECT_FLOAT_EQ(state.distanceFactor, 0.0254f);
    EXPECT_FLOAT_EQ(state.rolloffScale, 2.0f);
}

// Adds a started device on the capture output, so that tests can read the mixed samples.
class KitCaptureTest : public KitDeviceTest {
protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        // The output is chosen before the device starts. The base TearDown shuts the device down
        // first and ends the output last.
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        ASSERT_TRUE(m_device->Start());
    }
    // The left level in the middle of the next 1/60 s.
    int16_t Render() {
        // 735 frames are 1/60 s at 44100 Hz, and each holds two interleaved samples, which makes
        // 1470 values.
        std::vector<int16_t> mix(735 * 2);
        SysAudioRender(mix.data(), 735);
        m_device->FrameWork();
        // Index 735 lies halfway through the 1470 values, clear of both ends of the stretch.
        return mix[735];
    }
};

TEST_F(KitCaptureTest, DuplicatesShareTheSampleUntilTheLastGoes) {
    const SndWaveFormat format = SndPcmFormat(1, 44100);
    // One second of a constant level, 44100 samples or 88200 bytes. Looped, it gives the same
    // value wherever it is read, so levels can be compared exactly.
    std::vector<int16_t> pcm(44100, 1000);
    CSndBuffer* first = m_device->CreateSound(SND_FLAG_LOOPING, &format, 88200, pcm.data());
    ASSERT_NE(first, nullptr);
    CSndBuffer* copy = m_device->Duplicate(first);
    ASSERT_NE(copy, nullptr);
    // The duplicate is a second sound object on the first one's sample, so the kit still counts
    // one.
    EXPECT_EQ(SysKitGetState().sounds, 1u);
    SndInfo info;
    info.flags = SND_FLAG_LOOPING;
    ASSERT_NE(m_device->Play(&info, &format, first), 0u);
    ASSERT_NE(m_device->Play(&info, &format, copy), 0u);
    // Both channels play the constant 1000, and the mix adds them: 1000 + 1000.
    EXPECT_EQ(Render(), 2000);
    // Releasing the first stops its channel; the copy plays on.
    EXPECT_EQ(m_device->Release(first), 0u);
    EXPECT_EQ(SysKitGetState().sounds, 1u);
    EXPECT_TRUE(m_device->IsPlaying(copy));
    EXPECT_EQ(Render(), 1000);
    EXPECT_EQ(m_device->Release(copy), 0u);
    // With the last share gone the kit sample is released as well.
    EXPECT_EQ(SysKitGetState().sounds, 0u);
    EXPECT_EQ(Render(), 0);
}

TEST_F(KitCaptureTest, VolumeIsClampedAndSilenceHoldsUntilWritten) {
    const SndWaveFormat format = SndPcmFormat(1, 44100);
    std::vector<int16_t> pcm(44100, 10000);
    CSndBuffer* sound = m_device->CreateSound(SND_FLAG_LOOPING, &format, 88200, pcm.data());
    ASSERT_NE(sound, nullptr);
    SndInfo info;
    info.flags = SND_FLAG_LOOPING;
    info.attenuation = 700;   // above 0: full gain
    ASSERT_NE(m_device->Play(&info, &format, sound), 0u);
    EXPECT_EQ(Render(), 10000);
    m_device->SetVolume(sound, -12000);   // as -10000: a gain of 0.00001
    // At a gain of 0.00001 the level 10000 becomes 0.1, which is 0 in whole samples.
    EXPECT_EQ(Render(), 0);
    m_device->SetVolume(sound, -2000);
    // An attenuation of -2000 is a gain of 0.1, so 10000 comes out as 1000.
    EXPECT_EQ(Render(), 1000);
    m_device->Release(sound);

    // A stream's ring made without data is silent until written.
    CSndBuffer* ring = m_device->CreateSound(SND_FLAG_STREAMING, &format, 88200, nullptr);
    ASSERT_NE(ring, nullptr);
    info.flags = SND_FLAG_STREAMING;
    // Back to full gain: the same SndInfo carried 700 for the sound before.
    info.attenuation = 0;
    ASSERT_NE(m_device->Play(&info, &format, ring), 0u);
    EXPECT_EQ(Render(), 0);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(m_device->Lock(ring, 0, 88200, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 88200u);
    // A lock of the whole buffer from offset 0 does not wrap, so the second part is empty.
    EXPECT_EQ(n2, 0u);
    auto* samples = static_cast<int16_t*>(p1);
    // The size is in bytes and the samples are 16 bits wide, hence half as many steps: 44100.
    for (uint32_t i = 0; i < n1 / 2; ++i)
        samples[i] = 3000;
    EXPECT_EQ(m_device->Unlock(ring, p1, n1, p2, n2), 1u);
    // The ring has been playing since before the write, so new data must be heard without another
    // Play.
    EXPECT_EQ(Render(), 3000);
    m_device->Release(ring);
}

TEST_F(KitCaptureTest, ThreeDSoundsFollowDistanceAndListener) {
    // Sets the range for rows without a distance of their own: minimum 1080 × 0.3 = 324, maximum
    // 1080 × 100 = 108000. Play reads these values, so this comes before the sounds start.
    m_device->SetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    // The listener stands at the origin facing along y, so a sound at (0, distance, 0) is straight
    // ahead and both sides get equal shares.
    m_device->UpdateListener({0, 0, 0}, {0, 1, 0});
    const SndWaveFormat format = SndPcmFormat(1, 44100);
    std::vector<int16_t> pcm(44100, 10000);
    struct Row {
        float distance;
        uint32_t flags;
        // Used only in rows that carry SND_FLAG_DISTANCE; in the others the 1.0 is ignored and the
        // default of 1080 counts.
        float distanceFactor;
    } rows[] = {
        {100.0f, 0, 1.0f},                       // inside 1080 × 0.3
        {1000.0f, 0, 1.0f},
        {3240.0f, 0, 1.0f},
        {300.0f, SND_FLAG_DISTANCE, 100.0f},     // min 30, max 10000
        {50000.0f, SND_FLAG_DISTANCE, 100.0f},   // beyond max: held there
    };
    for (const Row& row : rows) {
        CSndBuffer* sound = m_device->CreateSound(SND_FLAG_3D | SND_FLAG_LOOPING, &format, 88200, pcm.data());
        ASSERT_NE(sound, nullptr);
        SndInfo info;
        info.flags = SND_FLAG_3D | SND_FLAG_LOOPING | row.flags;
        info.distanceFactor = row.distanceFactor;
        info.position = {0.0f, row.distance, 0.0f};   // straight ahead
        ASSERT_NE(m_device->Play(&info, &format, sound), 0u);
        // Picks the distance by the same rule as Play, so a wrong choice in the device shows up as
        // a different level.
        const float d = (row.flags & SND_FLAG_DISTANCE) ? row.distanceFactor : 1080.0f;
        // The expected gain comes from the mixer's own function, so the test checks the range and
        // position the device passes on, not the shape of the curve.
        const float gain = SysAudioDistanceGain(row.distance, d * 0.3f, d * 100.0f, 1.0f, false);
        float left = 0, right = 0;
        SysAudioPanGains(0.0f, &left, &right);
        // A tolerance of 2 in 10000 allows for rounding in the mix.
        EXPECT_NEAR(Render(), 10000.0f * gain * left, 2.0f) << row.distance;
        // The sound loops, so left unreleased it would add to the level of the next row.
        m_device->Release(sound);
    }
}

}  // namespace
