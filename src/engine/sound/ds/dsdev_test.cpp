// The DirectSound device: the conformance suite on the mixer's null and
// capture outputs, its start-up cases, the EAX tiers and the hardware probe,
// buffer flags and duplicates, reverb blocks, and a driver that goes away
// or buffers that stay lost while sounds play.
#include "engine/sound/ds/dsdev.h"

#include "base/os/errdump/errdump.h"
#include "base/rtl/log/log_testing.h"
#include "engine/sound/snddevice_conformance_testing.h"
#include "engine/sound/sndheard_testing.h"
#include "engine/sound/sndparts_testing.h"
#include "sys/dl/dl.h"
#include "sys/dsound/dsound.h"

#include <string>

namespace {

// The reset comes first, so that no setup or injected failure from an earlier test is still in
// force when the simulated library is put in place.
void DsTestRegister() {
    SysDsResetSetup();
    SysDsRegisterLibrary();
}

// The conformance suite takes this as a plain function pointer, so putting the library in place
// has to be part of fetching the device. Without it the device could be started before anything
// answers for "dsound.dll".
CSndDevice* DsTestDevice() {
    DsTestRegister();
    return SndDsDevice();
}

// The same device runs twice, and the last field names the mixer output for each run.
INSTANTIATE_TEST_SUITE_P(Ds, SndDeviceConformance,
                         ::testing::Values(SndDeviceCase{"DsNull", DsTestDevice, true, "null"},
                                           SndDeviceCase{"DsCapture", DsTestDevice, true, "capture"}),
                         [](const ::testing::TestParamInfo<SndDeviceCase>& info) { return info.param.name; });

// This suite gets the registering function, the name and the preference instead of a device
// pointer, so the device is reached through the engine's own choice.
INSTANTIATE_TEST_SUITE_P(Ds, SndHeardThroughTheMix,
                         ::testing::Values(SndHeardCase{"Ds", SndRegisterDsDevice, SND_DEVICE_NAME_DS, SND_PREF_DS}),
                         [](const ::testing::TestParamInfo<SndHeardCase>& info) { return info.param.name; });

// Just a non-null value cast to a handle; no window is created for it. StartUpCases shows that a
// null handle is what makes a start fail.
const SysHwnd DS_TEST_WINDOW = reinterpret_cast<SysHwnd>(uintptr_t(0x3000));

// SndDsDevice hands out one shared device object, the same one the engine ends up with when it is
// chosen by name. Settings made on it outlast a test, so SetUp puts them back to known values, and
// TearDown leaves it stopped and not lost.
class DsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        DsTestRegister();
        SndTestResetState();
        // Set after SndTestResetState, the order kept wherever these tests reset the engine, so
        // that the start that follows has its window.
        SndSetWindow(DS_TEST_WINDOW);
        m_device = SndDsDevice();
        // Needed for every test: SpeakerLayoutFromTheConfiguration ends with stereo optimisation
        // on and ReverbBlocksReachThePropertySets with an EAX limit of 3, and SysDsResetSetup
        // deals with the simulated library, not with these device settings.
        m_device->SetOptimizeStereo(false);
        m_device->SetMaxEaxLevel(5);
        m_device->SetMaxHardwareBuffers(256);
    }
    void TearDown() override {
        // Some tests end with the device still started, so it is shut down while the library is
        // still set up as it was at the start. Only then are the lost state, the library's
        // presence and the setup put back.
        m_device->Shutdown();
        m_device->ClearLost();
        SysDlSetPresent("dsound.dll", true);
        SysDsResetSetup();
        SndTestResetState();
        // Ends the "capture" output that VolumeIsClampedBelowAndPositiveAsserts switches on.
        SysAudioEndOutput();
    }
    static SysDsSetup Defaults() { return SysDsDefaultSetup(); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the engine's
    // start and shutdown both run under the fake clock. Time moves just where a test calls
    // AdvanceMs.
    SysFakeClock m_clock;
    CSndDevice* m_device = nullptr;
};

TEST_F(DsDeviceTest, StartUpCases) {
    struct Row {
        const char* what;
        // Each entry changes a fresh copy of the defaults, so one row's refusal can't reach the
        // next. The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*arrange)(SysDsSetup*);
        bool window;
        bool present;
        bool starts;
        // Checked against both what the device says it uses and what the library last received.
        // The last row expects 20 although long descriptions aren't refused there: the refused 3-D
        // primary also ends the 36-byte attempt, and the start goes on without a listener.
        uint32_t descSize;
        bool listener;
        // A refused priority level isn't a failed start: that row expects the normal level
        // instead, with everything else as in the first row.
        uint32_t level;   // cooperative level granted
        uint32_t devices; // counted by the report: the primary driver and the card
    } rows[] = {
        {"all there", [](SysDsSetup*) {}, true, true, true, 36, true, SYS_DSSCL_PRIORITY, 2},
        {"no window", [](SysDsSetup*) {}, false, true, false, 36, false, 0, 0},
        {"no library", [](SysDsSetup*) {}, true, false, false, 36, false, 0, 0},
        {"no device listed", [](SysDsSetup* s) { s->enumerateNothing = true; }, true, true, true, 36, true,
         SYS_DSSCL_PRIORITY, 0},
        {"priority refused", [](SysDsSetup* s) { s->refusePriority = true; }, true, true, true, 36, true,
         SYS_DSSCL_NORMAL, 2},
        {"36 bytes refused", [](SysDsSetup* s) { s->refuseLongDescription = true; }, true, true, true, 20, true,
         SYS_DSSCL_PRIORITY, 2},
        {"no 3-D primary", [](SysDsSetup* s) { s->refuse3dPrimary = true; }, true, true, true, 20, false,
         SYS_DSSCL_PRIORITY, 2},
    };
    for (const Row& row : rows) {
        SysDsSetup setup = Defaults();
        row.arrange(&setup);
        SysDsSetSetup(setup);
        SndSetWindow(row.window ? DS_TEST_WINDOW : nullptr);
        SysDlSetPresent("dsound.dll", row.present);
        EXPECT_EQ(m_device->Start(), row.starts) << row.what;
        // What the device found is compared only after a successful start, so the size, listener,
        // level and device count in the two failing rows are fillers that nothing reads.
        if (row.starts) {
            const SndDsFound found = SndDsGetFound();
            EXPECT_EQ(found.descriptionSize, row.descSize) << row.what;
            EXPECT_EQ(found.listener, row.listener) << row.what;
            EXPECT_EQ(found.deviceCount, row.devices) << row.what;
            EXPECT_EQ(SysDsGetState().cooperativeLevel, row.level) << row.what;
            EXPECT_EQ(SysDsGetState().lastDescSize, row.descSize) << row.what;
        }
        // Runs after failed starts too. A start that gave up halfway must leave no DirectSound
        // device open and no load of the library outstanding, just like a full start followed by a
        // shutdown.
        m_device->Shutdown();
        EXPECT_EQ(SysDsGetState().devices, 0u) << row.what;
        EXPECT_EQ(SysDlLoadCount("dsound.dll"), 0u) << row.what;
        SysDlSetPresent("dsound.dll", true);
    }
}

// The engine's view of a start: the device it ends with and what it logs.
TEST_F(DsDeviceTest, TheEngineFallsBackToTheNullDeviceWhenTheStartFails) {
    SndRegisterDsDevice();
    struct Row {
        const char* what;
        bool window, present;
        // SYS_DS_OK is zero and means that no failure is injected; the test below relies on that.
        // The driver row fails the very first call, so the library loads but gives no device.
        SysHResult failure;   // of the first call into the library
        const char* device;
        const char16_t* said;
    } rows[] = {
        {"started", true, true, SYS_DS_OK, SND_DEVICE_NAME_DS, u"Sound: started the DsDevice"},
        {"no window", false, true, SYS_DS_OK, SND_DEVICE_NAME_NULL, u"Sound failed to init"},
        {"absent", true, false, SYS_DS_OK, SND_DEVICE_NAME_NULL, u"Sound failed to init"},
        {"no driver", true, true, SYS_DSERR_NODRIVER, SND_DEVICE_NAME_NULL, u"Sound failed to init"},
    };
    for (const Row& row : rows) {
        SndTestResetState();
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndSetWindow(row.window ? DS_TEST_WINDOW : nullptr);
        SysDlSetPresent("dsound.dll", row.present);
        if (row.failure)
            SysDsFailCall(1, row.failure, false);
        // Created just before SndInit, so that what it sees comes from this row's start and not
        // from the shutdown of the row before.
        LogCapture log;
        SndInit(1);
        EXPECT_STREQ(SndGetDeviceName(), row.device) << row.what;
        EXPECT_TRUE(log.Saw(row.said)) << row.what;
        SndShutdown();
        SysDsResetSetup();
        SysDlSetPresent("dsound.dll", true);
    }
    // Registering null under the name takes the DirectSound device out of the engine's choice
    // again, so that later tests don't pick it up by accident.
    SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
}

TEST_F(DsDeviceTest, SpeakerLayoutFromTheConfiguration) {
    struct Row {
        uint32_t config;
        bool optimizeStereo;
        // The 7.1 row carries extra bits above the low word. The layout must be recognised in
        // spite of them, and the whole value must be left in the configuration unchanged.
        uint32_t layout;
        uint32_t after;   // the configuration the device leaves
    } rows[] = {
        {SYS_DSSPEAKER_STEREO, false, SND_SPEAKERS_OTHER, SYS_DSSPEAKER_STEREO},
        {SYS_DSSPEAKER_QUAD, false, SND_SPEAKERS_QUAD, SYS_DSSPEAKER_QUAD},
        {SYS_DSSPEAKER_SURROUND, false, SND_SPEAKERS_SURROUND, SYS_DSSPEAKER_SURROUND},
        {SYS_DSSPEAKER_5POINT1, false, SND_SPEAKERS_5_1, SYS_DSSPEAKER_5POINT1},
        {SYS_DSSPEAKER_7POINT1 | 0x00050000, false, SND_SPEAKERS_7_1, SYS_DSSPEAKER_7POINT1 | 0x00050000},
        {SYS_DSSPEAKER_HEADPHONE, false, SND_SPEAKERS_OTHER, SYS_DSSPEAKER_HEADPHONE},
        // Stereo is asked for; the layout is still what the card has.
        {SYS_DSSPEAKER_5POINT1, true, SND_SPEAKERS_5_1, SYS_DSSPEAKER_STEREO},
    };
    for (const Row& row : rows) {
        SysDsSetup setup = Defaults();
        setup.speakerConfig = row.config;
        SysDsSetSetup(setup);
        // Set before the start, which is when the configuration is read and perhaps replaced. In
        // the last row the layout is 5.1 while the card ends on stereo, so the layout has to be
        // taken from the value found before the change.
        m_device->SetOptimizeStereo(row.optimizeStereo);
        ASSERT_TRUE(m_device->Start());
        EXPECT_EQ(m_device->SpeakerLayout(), row.layout) << std::hex << row.config;
        EXPECT_EQ(SysDsGetState().speakerConfig, row.after) << std::hex << row.config;
        m_device->Shutdown();
    }
}

TEST_F(DsDeviceTest, EaxTiers) {
    struct Row {
        uint32_t tiers;   // bit n: EAX n offered
        uint32_t hardware3d;
        // A ceiling on detection, not just on use. With tiers 2 to 5 offered, a limit of 4 gives 4
        // detected, 2 gives 2, and 0 turns EAX off altogether.
        uint32_t maxEax;
        // The two differ above 3: detected is the highest tier offered within the limit, while the
        // tier in use stops at 3. Tiers 2 to 5 with a limit of 5 give 5 detected and 3 in use.
        uint32_t detected, inUse;
    } rows[] = {
        {0, 8, 5, 0, 0},
        {1u << 2, 8, 5, 2, 2},
        {(1u << 2) | (1u << 3), 8, 5, 3, 3},
        {(1u << 2) | (1u << 3) | (1u << 4), 8, 5, 4, 3},   // EAX 4 uses the 3.0 sets
        {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), 8, 5, 5, 3},
        {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), 8, 4, 4, 3},
        {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), 8, 2, 2, 2},
        {(1u << 2) | (1u << 3) | (1u << 4) | (1u << 5), 8, 0, 0, 0},
        {1u << 4, 8, 5, 4, 3},          // a tier counts on its own sets
        {1u << 3, 0, 5, 0, 0},          // no hardware 3-D buffer: no property set
    };
    for (const Row& row : rows) {
        SysDsSetup setup = Defaults();
        setup.eaxTiers = row.tiers;
        setup.hardware3d = row.hardware3d;
        SysDsSetSetup(setup);
        m_device->SetMaxEaxLevel(row.maxEax);
        ASSERT_TRUE(m_device->Start());
        EXPECT_EQ(m_device->EaxLevel(), row.detected) << row.tiers << " max " << row.maxEax;
        EXPECT_EQ(SndDsGetFound().eaxInUse, row.inUse) << row.tiers << " max " << row.maxEax;
        m_device->Shutdown();
    }
}

TEST_F(DsDeviceTest, HardwareProbe) {
    struct Row {
        // The two kinds are counted separately: 0 and 64 must come back as 0 and 64, so running
        // out of 2-D buffers at once must not end the 3-D count.
        uint32_t hardware2d, hardware3d;
        uint32_t voices2d, voices3d;
    } rows[] = {
        {0, 0, 0, 0},
        {32, 16, 32, 16},
        {1000, 1000, 256, 256},   // the probe stops at 256
        {0, 64, 0, 64},
    };
    for (const Row& row : rows) {
        SysDsSetup setup = Defaults();
        setup.hardware2d = row.hardware2d;
        setup.hardware3d = row.hardware3d;
        SysDsSetSetup(setup);
        ASSERT_TRUE(m_device->Start());
        EXPECT_EQ(m_device->HardwareVoices2d(), row.voices2d);
        EXPECT_EQ(m_device->HardwareVoices3d(), row.voices3d);
        // The probes are gone; only the EAX buffer stays in hardware.
        EXPECT_EQ(SysDsGetState().hardwareBuffers, row.hardware3d ? 1u : 0u);
        // The device's own count covers sounds only. With 3-D hardware the library reports one
        // hardware buffer, the EAX one, while this count is still 0.
        EXPECT_EQ(m_device->HardwareBufferCount(), 0u);
        m_device->Shutdown();
    }
}

TEST_F(DsDeviceTest, BufferFlagsFollowTheSoundAndTheMode) {
    SysDsSetup setup = Defaults();
    // Room for 64 of each kind is enough for mode 0, so in this test the hardware 3-D setting
    // alone decides between modes 0 and 2.
    setup.hardware2d = setup.hardware3d = 64;
    SysDsSetSetup(setup);
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    struct Row {
        uint32_t soundFlags;
        uint32_t hardwareMode;   // through hardware 3-D and the voices
        uint32_t quality;
        // The values build on 0x8088 for a plain software sound. Pan adds 0x40, frequency 0x20,
        // 3-D 0x20010 and streaming 0x10000, while a hardware buffer has 4 in place of 8.
        // Streaming 3-D in hardware is therefore 0x8084 + 0x10000 + 0x20010 = 0x38094.
        uint32_t dsFlags;
        // True just for the software 3-D sound at quality 2. At quality 3, or in a hardware
        // buffer, the default algorithm is expected.
        bool noVirtualisation;
        bool hardware;
    } rows[] = {
        {0, 2, 2, 0x8088, false, false},
        {SND_FLAG_PAN, 2, 2, 0x80C8, false, false},
        {SND_FLAG_FREQUENCY | SND_FLAG_PAN, 2, 2, 0x80E8, false, false},
        {SND_FLAG_3D, 2, 2, 0x28098, true, false},
        {SND_FLAG_3D, 2, 3, 0x28098, false, false},
        {SND_FLAG_STREAMING, 2, 2, 0x18088, false, false},
        {SND_FLAG_STREAMING, 0, 2, 0x18084, false, true},
        {SND_FLAG_STREAMING | SND_FLAG_3D, 0, 2, 0x38094, false, true},
    };
    for (const Row& row : rows) {
        // The mode and quality are set before SndInit, and the mode is asserted after it, so a row
        // can't pass under a mode other than the one it names.
        SndSetHardware3d(row.hardwareMode != 2);
        SndSetQualityLevel(row.quality);
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS);
        ASSERT_EQ(SndGetHardwareMode(), row.hardwareMode);
        CSndDevice* device = SndGetDevice();
        CSndBuffer* buffer = device->CreateSound(row.soundFlags, &format, 4410, nullptr);
        ASSERT_NE(buffer, nullptr);
        // Copied right after CreateSound, because lastFlags and lastAlgorithm describe the latest
        // buffer made and another creation would replace them.
        const SysDsState state = SysDsGetState();
        EXPECT_EQ(state.lastFlags, row.dsFlags) << std::hex << row.soundFlags;
        // Software 2-D rows skip this check, as a 3-D algorithm has no meaning for them. The
        // hardware 2-D stream is included and must have asked for the default.
        if (row.soundFlags & SND_FLAG_3D || row.hardware) {
            const SysGuid want = row.noVirtualisation ? SYS_DS3DALG_NO_VIRTUALIZATION : SYS_DS3DALG_DEFAULT;
            EXPECT_TRUE(SysGuidEqual(state.lastAlgorithm, want)) << std::hex << row.soundFlags;
        }
        EXPECT_EQ(device->HardwareBufferCount(), row.hardware ? 1u : 0u);
        EXPECT_EQ(device->Release(buffer), 0u);
        EXPECT_EQ(device->HardwareBufferCount(), 0u);
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
    }
}

TEST_F(DsDeviceTest, DuplicatesByModeAndHardwareRoom) {
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    std::vector<int16_t> pcm(2205, 1234);
    struct Row {
        // Mode 2 is all software, mode 1 puts 3-D copies in hardware, and mode 0 does so for 2-D
        // as well.
        uint32_t hardwareMode;
        uint32_t soundFlags;
        uint32_t maxHardware;
        bool made;
        bool hardwareCopy;
    } rows[] = {
        {2, 0, 256, true, false},            // software: DirectSound's duplicate
        {1, 0, 256, true, false},            // 2-D in mode 1: no copy
        {1, SND_FLAG_3D, 256, true, true},   // 3-D in mode 1: a hardware copy
        {0, 0, 256, true, true},
        {0, 0, 0, false, false},             // no hardware room: null in mode 0
        {1, SND_FLAG_3D, 0, true, false},    // ... a software duplicate in mode 1
    };
    for (const Row& row : rows) {
        SysDsSetup setup = Defaults();
        setup.hardware2d = row.hardwareMode == 1 ? 8 : 64;   // mode 0 needs 28 2-D voices
        setup.hardware3d = 8;
        SysDsSetSetup(setup);
        SndTestResetState();
        SndSetWindow(DS_TEST_WINDOW);
        SndSetHardware3d(row.hardwareMode != 2);
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
        ASSERT_EQ(SndGetDevice(), m_device);
        ASSERT_EQ(SndGetHardwareMode(), row.hardwareMode);
        // Lowered only after SndInit, so the mode still comes from the probed voices while the
        // duplicate finds no room. That is how modes 0 and 1 are reached with a limit of 0.
        m_device->SetMaxHardwareBuffers(row.maxHardware);
        CSndBuffer* buffer = m_device->CreateSound(row.soundFlags, &format, 4410, pcm.data());
        ASSERT_NE(buffer, nullptr);
        CSndBuffer* copy = m_device->Duplicate(buffer);
        EXPECT_EQ(copy != nullptr, row.made) << row.hardwareMode << " " << row.soundFlags;
        // One and not two: the source is a plain, non-streaming sound that stays in software, so
        // only the copy can count as a hardware buffer.
        EXPECT_EQ(m_device->HardwareBufferCount(), row.hardwareCopy ? 1u : 0u)
            << row.hardwareMode << " " << row.soundFlags;
        if (copy) {
            SndInfo info;
            EXPECT_NE(m_device->Play(&info, &format, copy), 0u);
            EXPECT_TRUE(m_device->IsPlaying(copy));
            // The copy holds the data: the source can go first.
            EXPECT_EQ(m_device->Release(buffer), 0u);
            // Marks the source as released, so that the branch for rows without a copy doesn't
            // release it a second time.
            buffer = nullptr;
            EXPECT_EQ(m_device->Release(copy), 0u);
        }
        if (buffer) {
            EXPECT_EQ(m_device->Release(buffer), 0u);
        }
        EXPECT_EQ(m_device->HardwareBufferCount(), 0u);
        SndShutdown();
        // The limit belongs to the shared device and outlasts SndShutdown. Left at 0 by one row,
        // it would still be in force when the next row starts the engine.
        m_device->SetMaxHardwareBuffers(256);
    }
    SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
}

TEST_F(DsDeviceTest, ReverbBlocksReachThePropertySets) {
    SysDsSetup setup = Defaults();
    setup.hardware3d = 8;
    setup.eaxTiers = (1u << 2) | (1u << 3);
    SysDsSetSetup(setup);
    // Both tiers are offered, so the limit alone picks the one in use, and each pass needs a new
    // start for it to take effect.
    for (uint32_t maxEax : {2u, 3u}) {
        m_device->SetMaxEaxLevel(maxEax);
        ASSERT_TRUE(m_device->Start());
        ASSERT_EQ(SndDsGetFound().eaxInUse, maxEax);
        SndEnvironment environment{};
        environment.room = -1000;
        m_device->SetEnvironment(environment);
        SysDsState state = SysDsGetState();
        EXPECT_EQ(state.lastSetId, 1u);
        // The block goes out whole, and its size shows which layout was sent, as the set id is 1
        // in both: 56 bytes are 14 values of 32 bits, 112 bytes are 28.
        EXPECT_EQ(state.lastSetBytes, maxEax == 2 ? 56u : 112u);
        m_device->Shutdown();
    }
    // A failing set turns EAX off until the next start.
    setup.failPropertySet = true;
    SysDsSetSetup(setup);
    // The limit is still 3 from the last pass of the loop, so this start finds EAX 3 again. The
    // failure shows only when a reverb block is set, not during the start.
    ASSERT_TRUE(m_device->Start());
    ASSERT_EQ(SndDsGetFound().eaxInUse, 3u);
    m_device->SetEnvironment(SndEnvironment{});
    EXPECT_EQ(SndDsGetFound().eaxInUse, 0u);
    EXPECT_EQ(m_device->EaxLevel(), 3u);   // still what was detected
}

TEST_F(DsDeviceTest, TheReportDescribesTheDefaultDevice) {
    SysDsSetup setup = Defaults();
    setup.description = "Test Card";
    setup.module = "testcard.sys";
    setup.versionMs = 0x00050001;
    setup.versionLs = 0x0A280000;
    setup.company = "Card Maker";
    SysDsSetSetup(setup);
    ASSERT_TRUE(m_device->Start());
    EXPECT_STREQ(m_device->Description(), "Test Card");
    EXPECT_STREQ(m_device->Vendor(), "Card Maker");
    std::string notes(1 << 16, '\0');
    // The buffer starts as 65536 zero characters and is cut to the returned length, so the search
    // below covers just the text that was written.
    notes.resize(ErrorReportGetNotes(notes.data(), uint32_t(notes.size())));
    // Written once a run: whichever start came first wrote it.
    EXPECT_NE(notes.find("DirectSound Device Info"), std::string::npos);
    m_device->Shutdown();
    // Without the English translation the vendor stays unknown; a resource
    // too large is not read at all.
    setup.english = false;
    SysDsSetSetup(setup);
    ASSERT_TRUE(m_device->Start());
    EXPECT_STREQ(m_device->Description(), "Test Card");
    m_device->Shutdown();
    // Built from the defaults again, not from the setup above, so the switched-off English
    // translation can't be the reason why this card's name isn't taken.
    SysDsSetup big = Defaults();
    big.description = "Big Card";
    big.resourceBytes = 8193;
    SysDsSetSetup(big);
    ASSERT_TRUE(m_device->Start());
    EXPECT_STRNE(m_device->Description(), "Big Card");
}

TEST_F(DsDeviceTest, VolumeIsClampedBelowAndPositiveAsserts) {
    // Chosen before the start, so that the device plays into the capture output and the test can
    // pull the mixed samples itself.
    ASSERT_TRUE(SysAudioUseOutput("capture"));
    ASSERT_TRUE(m_device->Start());
    const SndWaveFormat format = SndPcmFormat(1, 44100);
    std::vector<int16_t> pcm(4410, 10000);
    CSndBuffer* buffer = m_device->CreateSound(0, &format, 8820, pcm.data());
    ASSERT_NE(buffer, nullptr);
    SndInfo info;
    // In hundredths of a decibel, so -10000 is -100 dB, a factor of 0.00001. A sample of 10000
    // would come out as 0.1, which is 0 in 16 bits.
    info.attenuation = -12000;   // sent as -10000
    ASSERT_NE(m_device->Play(&info, &format, buffer), 0u);
    // Room for 100 stereo frames, so mix[100] is the first sample of frame 50, well inside the
    // 4410 samples of the sound.
    std::vector<int16_t> mix(200);
    SysAudioRender(mix.data(), 100);
    EXPECT_EQ(mix[100], 0);
    EXPECT_ASSERT(m_device->SetVolume(buffer, 100), "DSBVOLUME_MAX");
    m_device->Release(buffer);
}

// The driver goes away at call n of a workload, or buffers stay lost after
// their restore: the device ends lost, the engine shuts it down, nothing
// crashes and nothing waits.
TEST_F(DsDeviceTest, LostOrNoDriverAtCallNDuringPlay) {
    const SndWaveFormat format = SndPcmFormat(2, 22050);
    std::vector<int16_t> pcm(4410, 500);
    // Ends the loop at the first n beyond the calls the workload makes, so every call before it
    // has been failed once. The limit of 400 only stops a loop in which each pass fails, and the
    // check after the loop reports that.
    bool completedUntouched = false;
    for (uint32_t n = 1; n < 400 && !completedUntouched; ++n) {
        SndTestResetState();
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndSetWindow(DS_TEST_WINDOW);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS) << n;
        CSndDevice* device = SndGetDevice();
        // Set after SndInit, so n counts from the first call of the workload and not from the
        // start-up, which has its own test above.
        SysDsFailCall(n, SYS_DSERR_NODRIVER, true);
        // Any of the three may be null, depending on where call n falls, hence the checks before
        // each use.
        CSndBuffer* one = device->CreateSound(SND_FLAG_3D, &format, 8820, pcm.data());
        CSndBuffer* ring = device->CreateSound(SND_FLAG_STREAMING, &format, 8820, nullptr);
        CSndBuffer* copy = one ? device->Duplicate(one) : nullptr;
        SndInfo info;
        info.flags = SND_FLAG_3D;
        if (one)
            device->Play(&info, &format, one);
        info.flags = SND_FLAG_STREAMING;
        if (ring) {
            device->Play(&info, &format, ring);
            void *p1, *p2;
            uint32_t n1, n2;
            if (device->Lock(ring, 100, 2000, &p1, &n1, &p2, &n2))
                device->Unlock(ring, p1, n1, p2, n2);
            uint32_t position;
            device->GetPlayPosition(ring, &position);
            device->IsPlaying(ring);
            device->PlayToEnd(ring);
        }
        // The engine drops a lost device at its next step, and a step may itself make the failing
        // call, so one update wouldn't be enough to see the end state.
        for (int step = 0; step < 3; ++step) {
            m_clock.AdvanceMs(20);
            SndUpdate();
        }
        // Read before the releases below. Depending on how far the engine has come, a failure
        // shows as no open device, as the lost flag, or as the null device already in use.
        const bool failed = SysDsGetState().devices == 0 || device->IsLost() ||
                            std::strcmp(SndGetDeviceName(), SND_DEVICE_NAME_NULL) == 0;
        // Released through the pointer taken earlier, since SndGetDevice may now give the null
        // device. Buffers must therefore still be releasable after the engine has shut their
        // device down.
        for (CSndBuffer* b : {one, ring, copy})
            if (b)
                device->Release(b);
        if (!failed)
            completedUntouched = true;
        else
            EXPECT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_NULL) << "call " << n;
        SndShutdown();
        SysDsResetSetup();
        // The lost state outlasts a shutdown, and the object is used again in the next pass, which
        // has to start out not lost.
        device->ClearLost();
    }
    EXPECT_TRUE(completedUntouched);

    // A buffer lost once is restored; lost again right after, the device is
    // lost and the engine shuts it down.
    for (uint32_t lost : {1u, 2u}) {
        SndTestResetState();
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndSetWindow(DS_TEST_WINDOW);
        SndInit(1);
        CSndDevice* device = SndGetDevice();
        CSndBuffer* ring = device->CreateSound(SND_FLAG_STREAMING, &format, 8820, nullptr);
        ASSERT_NE(ring, nullptr);
        // Set once the stream exists, so Lock is the call that meets the loss. With 1, the restore
        // succeeds and Lock goes through; with 2, the buffer is lost again after its one restore,
        // so Lock fails and the device is lost.
        SysDsLoseBuffers(lost);
        void *p1, *p2;
        uint32_t n1, n2;
        const bool locked = device->Lock(ring, 0, 100, &p1, &n1, &p2, &n2);
        EXPECT_EQ(locked, lost == 1);
        if (locked)
            device->Unlock(ring, p1, n1, p2, n2);
        EXPECT_EQ(device->IsLost(), lost == 2);
        device->Release(ring);
        // Lock only marks the device as lost. The message and the change to the null device come
        // from the SndUpdate below, so capturing from here is early enough.
        LogCapture log;
        m_clock.AdvanceMs(20);
        SndUpdate();
        EXPECT_EQ(log.Saw(u"A serious sound error occurred, turning off sound."), lost == 2);
        EXPECT_STREQ(SndGetDeviceName(), lost == 2 ? SND_DEVICE_NAME_NULL : SND_DEVICE_NAME_DS);
        SndShutdown();
        device->ClearLost();
    }
    SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
}

TEST_F(DsDeviceTest, ASecondFailedCommitLosesTheDevice) {
    ASSERT_TRUE(m_device->Start());
    // Covers one commit only, so it is set again before the second update. The first failure is
    // counted and tolerated; the second makes the count 2 and the device lost.
    SysDsFailCommit(1);
    LogCapture log;
    m_device->UpdateListener({0, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(m_device->IsLost());
    SysDsFailCommit(1);
    m_device->UpdateListener({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(m_device->IsLost());
    EXPECT_TRUE(log.Saw(u"DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings()."));
    EXPECT_EQ(SndDsGetFound().commitFailures, 2u);
}

}  // namespace
