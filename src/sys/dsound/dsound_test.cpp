// The DirectSound stand-in: the library through sys/dl, the device's
// refusals, buffers in the mix (volume, pan, two-region locks, lost and
// restored), deferred 3-D settings waiting for the commit, hardware room,
// property sets, planned failures and the driver's version resource.
#include "sys/dsound/dsound.h"

#include "sys/audio/audio.h"
#include "sys/dl/dl.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A made-up handle that only has to be non-null: SetCooperativeLevel refuses a null window, and
// these tests never make a real one.
const SysHwnd DS_STANDIN_WINDOW = reinterpret_cast<SysHwnd>(uintptr_t(0x4000));

// Runs each test against the "capture" output, so that Render can pull the mixed samples and
// compare them by value. A test sets its refusals or hardware room first, then makes the device
// through Create or by hand; TearDown releases it.
class SysDsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysDsResetSetup();
        ASSERT_TRUE(SysAudioUseOutput("capture"));
    }
    void TearDown() override {
        // Null when a test made no device, as in the version resource test. A count other than 0
        // means that something still holds the device.
        if (m_ds) {
            EXPECT_EQ(m_ds->Release(), 0u);
        }
        // Buffers are the test's own to release; a voice left in the mixer is caught here, in the
        // test that leaked it.
        EXPECT_EQ(SysDsGetState().devices, 0u);
        EXPECT_EQ(SysAudioVoiceCount(), 0u);
        SysDsResetSetup();
        SysAudioEndOutput();
    }
    // Changes to the setup come before this call. A failed ASSERT leaves only this helper, and the
    // test that called it runs on.
    void Create() {
        ASSERT_EQ(SysDirectSoundCreate8(nullptr, &m_ds, nullptr), SYS_DS_OK);
        ASSERT_EQ(m_ds->SetCooperativeLevel(DS_STANDIN_WINDOW, SYS_DSSCL_PRIORITY), SYS_DS_OK);
    }
    // Makes a 16-bit buffer and fills it with one constant sample, so the expected mix does not
    // depend on where the play cursor stands. A failed creation is reported here and gives null,
    // which the caller has to test before use.
    SysDirectSoundBuffer* Make(uint32_t flags, uint32_t bytes, int16_t value, uint16_t channels = 1) {
        // Rate times frame size gives the bytes per second: mono is 44100 * 2 = 88200 with 2-byte
        // frames, stereo 176400 with 4-byte frames.
        m_format = {1, channels, 44100, 44100u * channels * 2u, uint16_t(channels * 2), 16, 0};
        SysDsBufferDesc desc{SYS_DSBUFFERDESC_SIZE, flags, bytes, 0, &m_format, SYS_DS3DALG_DEFAULT};
        SysDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &buffer, nullptr), SYS_DS_OK);
        if (!buffer)
            return nullptr;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        // The entire-buffer flag takes the place of the byte count, which is why 0 is passed.
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, SYS_DSBLOCK_ENTIREBUFFER), SYS_DS_OK);
        // n1 counts bytes, so half of it is the number of 16-bit samples; in a stereo buffer both
        // channels get the same value.
        for (uint32_t i = 0; i < n1 / 2; ++i)
            static_cast<int16_t*>(p1)[i] = value;
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), SYS_DS_OK);
        return buffer;
    }
    // Returns interleaved stereo, left at even and right at odd indices. Each call also moves the
    // playing buffers on by that many frames, which the cursor checks count on.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> mix(size_t(frames) * 2);
        SysAudioRender(mix.data(), frames);
        return mix;
    }

    // Owned by the fixture: a test fills it, and TearDown drops the one reference.
    SysDirectSound8* m_ds = nullptr;
    // A member rather than a local of Make because the buffer description points at it; the next
    // Make overwrites it.
    SysDsWaveFormat m_format{};
};

TEST_F(SysDsTest, TheLibraryAnswersThroughDlAndCanBeAbsent) {
    // Registration has to come first, or the loader has no such library to find. The two spellings
    // used below show that the name is matched ignoring case.
    SysDsRegisterLibrary();
    SysModule library = SysLoadLibrary("DSOUND.DLL");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<SysDirectSoundCreate8Proc>(SysGetProcAddress(library, "DirectSoundCreate8"));
    ASSERT_NE(create, nullptr);
    EXPECT_NE(SysGetProcAddress(library, "DirectSoundEnumerateA"), nullptr);
    EXPECT_NE(SysGetProcAddress(library, "GetDeviceID"), nullptr);
    // The device made through the looked-up pointer outlives the library handle freed next;
    // TearDown still releases it.
    ASSERT_EQ(create(nullptr, &m_ds, nullptr), SYS_DS_OK);
    EXPECT_TRUE(SysFreeLibrary(library));
    // Marking the library absent makes the load fail as on a machine without it. It is marked
    // present again so that later tests can load it.
    ASSERT_TRUE(SysDlSetPresent("dsound.dll", false));
    EXPECT_EQ(SysLoadLibrary("dsound.dll"), nullptr);
    SysDlSetPresent("dsound.dll", true);

    // The enumeration: the primary driver, then the device the default id names.
    struct Seen {
        std::vector<std::string> names;
        std::vector<bool> withGuid;
        SysGuid device{};
    } seen;
    // Captures nothing, so that it converts to a plain function pointer; the results travel
    // through context instead. Returning true asks for the next device.
    auto callback = [](SysGuid* guid, const char* description, const char*, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->names.push_back(description);
        s->withGuid.push_back(guid != nullptr);
        // The primary driver comes with a null guid, so device ends up holding the id of the
        // second entry.
        if (guid)
            s->device = *guid;
        return true;
    };
    ASSERT_EQ(SysDirectSoundEnumerateA(callback, &seen), SYS_DS_OK);
    ASSERT_EQ(seen.names.size(), 2u);
    EXPECT_EQ(seen.names[0], "Primary Sound Driver");
    EXPECT_FALSE(seen.withGuid[0]);
    EXPECT_EQ(seen.names[1], "Mixer output \"capture\"");
    SysGuid id{};
    // The default playback id has to resolve to the very guid the enumeration gave, since a
    // program may compare the two to find its device.
    ASSERT_EQ(SysGetDeviceID(&SYS_DSDEVID_DEFAULTPLAYBACK, &id), SYS_DS_OK);
    EXPECT_TRUE(SysGuidEqual(id, seen.device));
    // The guid of a 3-D algorithm is no device's id, so creating a device with it finds no driver.
    SysGuid other = SYS_DS3DALG_DEFAULT;
    EXPECT_EQ(SysDirectSoundCreate8(&other, reinterpret_cast<SysDirectSound8**>(&id), nullptr), SYS_DSERR_NODRIVER);
}

TEST_F(SysDsTest, TheDeviceRefusesWhatTheSetUpSays) {
    // Each refusal set here is met by one call below, followed by the fallback that works: the
    // short description, the normal level, and a primary buffer without 3-D.
    SysDsSetup setup = SysDsDefaultSetup();
    setup.refuseLongDescription = true;
    setup.refusePriority = true;
    setup.refuse3dPrimary = true;
    SysDsSetSetup(setup);
    ASSERT_EQ(SysDirectSoundCreate8(nullptr, &m_ds, nullptr), SYS_DS_OK);
    // Uses the short size from the start, so that the first refusal can only come from the missing
    // cooperative level.
    SysDsBufferDesc primary{SYS_DSBUFFERDESC1_SIZE, SYS_DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    SysDirectSoundBuffer* buffer = nullptr;
    // No cooperative level yet: nothing is made.
    EXPECT_EQ(m_ds->CreateSoundBuffer(&primary, &buffer, nullptr), SYS_DSERR_INVALIDCALL);
    EXPECT_EQ(m_ds->SetCooperativeLevel(nullptr, SYS_DSSCL_NORMAL), SYS_DSERR_INVALIDPARAM);
    // The priority level is refused by the setup, not by the arguments: the same window is
    // accepted at the normal level on the next call.
    EXPECT_NE(m_ds->SetCooperativeLevel(DS_STANDIN_WINDOW, SYS_DSSCL_PRIORITY), SYS_DS_OK);
    ASSERT_EQ(m_ds->SetCooperativeLevel(DS_STANDIN_WINDOW, SYS_DSSCL_NORMAL), SYS_DS_OK);
    // Only the size differs from the description that succeeds further down, so the refusal is due
    // to the long form alone.
    primary.size = SYS_DSBUFFERDESC_SIZE;
    EXPECT_EQ(m_ds->CreateSoundBuffer(&primary, &buffer, nullptr), SYS_DSERR_INVALIDPARAM);
    primary.size = SYS_DSBUFFERDESC1_SIZE;
    // With the short size back in place, the 3-D flag is now the one thing left to refuse.
    primary.flags |= SYS_DSBCAPS_CTRL3D;
    EXPECT_NE(m_ds->CreateSoundBuffer(&primary, &buffer, nullptr), SYS_DS_OK);
    primary.flags = SYS_DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&primary, &buffer, nullptr), SYS_DS_OK);
    // Consistent in itself, 44100 frames * 4 bytes = 176400 bytes per second, so the refusal is
    // about the level and not about the numbers.
    const SysDsWaveFormat format{1, 2, 44100, 176400, 4, 16, 0};
    // The format needs the priority level.
    EXPECT_EQ(buffer->SetFormat(&format), SYS_DSERR_PRIOLEVELNEEDED);
    void* listener = nullptr;
    // The listener belongs to a primary buffer made with the 3-D flag, and this one was made
    // without it.
    EXPECT_EQ(buffer->QueryInterface(SYS_DS_IID_3DLISTENER, &listener), SYS_DSERR_NOINTERFACE);
    EXPECT_EQ(buffer->Play(0, 0, SYS_DSBPLAY_LOOPING), SYS_DS_OK);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(SysDsTest, BuffersPlayInTheMixWithVolumePanAndLocks) {
    Create();
    // 4000 bytes of mono 16-bit sound are 2000 frames, each 10000.
    SysDirectSoundBuffer* buffer = Make(SYS_DSBCAPS_CTRLVOLUME | SYS_DSBCAPS_CTRLPAN, 4000, 10000);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, SYS_DSBPLAY_LOOPING), SYS_DS_OK);
    uint32_t status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), SYS_DS_OK);
    EXPECT_EQ(status, SYS_DSBSTATUS_PLAYING | SYS_DSBSTATUS_LOOPING);
    EXPECT_EQ(Render(1)[0], 10000);
    // Volume is in hundredths of a decibel: -2000 is -20 dB, a factor of 0.1, so 10000 comes out
    // as 1000.
    ASSERT_EQ(buffer->SetVolume(-2000), SYS_DS_OK);
    EXPECT_EQ(Render(1)[0], 1000);
    // 0 is full volume and the top of the range; the control can only attenuate.
    EXPECT_EQ(buffer->SetVolume(1), SYS_DSERR_INVALIDPARAM);
    // Back to full volume, so that the next mix shows the effect of the pan alone.
    ASSERT_EQ(buffer->SetVolume(0), SYS_DS_OK);
    ASSERT_EQ(buffer->SetPan(2000), SYS_DS_OK);   // the left side 20 dB down
    std::vector<int16_t> mix = Render(1);
    EXPECT_EQ(mix[0], 1000);
    EXPECT_EQ(mix[1], 10000);
    EXPECT_EQ(buffer->SetFrequency(22050), SYS_DSERR_UNSUPPORTED);   // no frequency control

    // Two regions around the end; the cursors move with the mix.
    uint32_t play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), SYS_DS_OK);
    // Three renders of one frame each, at 2 bytes a frame, have moved the cursor to 6. The write
    // cursor runs 882 bytes ahead, which is 441 frames or 10 ms at 44100 Hz, and wraps at the
    // buffer's 4000 bytes.
    EXPECT_EQ(play, 6u);
    EXPECT_EQ(write, (6u + 882u) % 4000u);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // 2000 bytes from offset 3000 pass the end at 4000: the first region holds the 1000 bytes up
    // to the end, the second the 1000 from the start.
    ASSERT_EQ(buffer->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), SYS_DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(n2, 1000u);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), SYS_DS_OK);

    // Lost: every lock says so until restored, and the buffer stops.
    SysDsLoseBuffers(1);
    EXPECT_EQ(buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0), SYS_DSERR_BUFFERLOST);
    // Asked twice to show that the loss is a lasting state and not an error reported once.
    EXPECT_EQ(buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0), SYS_DSERR_BUFFERLOST);
    ASSERT_EQ(buffer->GetStatus(&status), SYS_DS_OK);
    // The whole status is compared, so the playing and looping bits must be gone as well.
    EXPECT_EQ(status, SYS_DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, 0), SYS_DSERR_BUFFERLOST);
    ASSERT_EQ(buffer->Restore(), SYS_DS_OK);
    ASSERT_EQ(buffer->Lock(0, 100, &p1, &n1, &p2, &n2, 0), SYS_DS_OK);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), SYS_DS_OK);

    // A duplicate plays the same data on its own.
    SysDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(m_ds->DuplicateSoundBuffer(buffer, &copy), SYS_DS_OK);
    // The original goes first, which proves that the duplicate keeps the shared samples alive.
    EXPECT_EQ(buffer->Release(), 0u);
    ASSERT_EQ(copy->Play(0, 0, 0), SYS_DS_OK);
    // The full 10000 on the left shows that the duplicate does not play with the pan of 2000 set
    // on the original earlier.
    EXPECT_EQ(Render(1)[0], 10000);
    EXPECT_EQ(copy->Release(), 0u);
}

TEST_F(SysDsTest, DeferredSettingsWaitForTheCommit) {
    Create();
    // The 3-D flag on the primary buffer is what makes the listener interface available.
    SysDsBufferDesc primaryDesc{SYS_DSBUFFERDESC_SIZE, SYS_DSBCAPS_PRIMARYBUFFER | SYS_DSBCAPS_CTRL3D, 0, 0,
                                nullptr, {}};
    SysDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(m_ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), SYS_DS_OK);
    void* out = nullptr;
    ASSERT_EQ(primary->QueryInterface(SYS_DS_IID_3DLISTENER, &out), SYS_DS_OK);
    auto* listener = static_cast<SysDirectSound3dListener*>(out);
    // The front vector is +y and the top vector -z, so the source placed at (0, 100, 0) below lies
    // straight ahead and its pan stays centred.
    ASSERT_EQ(listener->SetOrientation(0, 1, 0, 0, 0, -1, SYS_DS3D_IMMEDIATE), SYS_DS_OK);

    SysDirectSoundBuffer* buffer = Make(SYS_DSBCAPS_CTRL3D | SYS_DSBCAPS_CTRLVOLUME, 4000, 10000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->QueryInterface(SYS_DS_IID_PROPERTYSET, &out), SYS_DSERR_NOINTERFACE);   // software
    ASSERT_EQ(buffer->QueryInterface(SYS_DS_IID_3DBUFFER, &out), SYS_DS_OK);
    auto* b3d = static_cast<SysDirectSound3dBuffer*>(out);
    // Both settings are only pending. With the minimum distance at 10 and the source at 100, the
    // commit must make it audibly quieter.
    ASSERT_EQ(b3d->SetMinDistance(10.0f, SYS_DS3D_DEFERRED), SYS_DS_OK);
    ASSERT_EQ(b3d->SetPosition(0, 100, 0, SYS_DS3D_DEFERRED), SYS_DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, SYS_DSBPLAY_LOOPING), SYS_DS_OK);
    float left = 0, right = 0;
    // The gains of a centred source; the expected samples are built from left, with a tolerance of
    // 2 for rounding.
    SysAudioPanGains(0.0f, &left, &right);
    // Still at the listener until the commit.
    EXPECT_NEAR(Render(1)[0], 10000 * left, 2);
    ASSERT_EQ(listener->CommitDeferredSettings(), SYS_DS_OK);
    // Distance 100, minimum 10, rolloff 1. The maximum of 1e9 is far beyond the source and does
    // not limit anything.
    const float gain = SysAudioDistanceGain(100.0f, 10.0f, 1e9f, 1.0f, false);
    EXPECT_NEAR(Render(1)[0], 10000 * gain * left, 2);
    // The listener's rolloff, deferred too.
    ASSERT_EQ(listener->SetRolloffFactor(2.0f, SYS_DS3D_DEFERRED), SYS_DS_OK);
    // The state reports the rolloff in force, not the pending one, so it stays at 1 until the
    // commit.
    EXPECT_FLOAT_EQ(SysDsGetState().rolloffFactor, 1.0f);
    ASSERT_EQ(listener->CommitDeferredSettings(), SYS_DS_OK);
    EXPECT_FLOAT_EQ(SysDsGetState().rolloffFactor, 2.0f);
    // Only the rolloff differs from the first gain, so a changed sample can come from nothing
    // else.
    const float gain2 = SysAudioDistanceGain(100.0f, 10.0f, 1e9f, 2.0f, false);
    EXPECT_NEAR(Render(1)[0], 10000 * gain2 * left, 2);
    // A planned commit failure.
    SysDsFailCommit(1);
    // One failure was planned: this commit uses it up and the next one succeeds.
    EXPECT_EQ(listener->CommitDeferredSettings(), SYS_DSERR_GENERIC);
    EXPECT_EQ(listener->CommitDeferredSettings(), SYS_DS_OK);
    // The 3-D interface held the buffer: it goes with the last of them.
    b3d->Release();
    EXPECT_EQ(buffer->Release(), 0u);
    listener->Release();
    EXPECT_EQ(primary->Release(), 0u);
}

TEST_F(SysDsTest, HardwareRoomPropertySetsAndPlannedFailures) {
    SysDsSetup setup = SysDsDefaultSetup();
    // Room for two hardware buffers: the third creation below has to fail.
    setup.hardware3d = 2;
    // One bit per tier: bit 3 makes the eax3 set answer, while eax2, whose bit is clear, is
    // refused.
    setup.eaxTiers = 1u << 3;
    SysDsSetSetup(setup);
    Create();
    SysDirectSoundBuffer* made[3] = {};
    for (int i = 0; i < 2; ++i)
        made[i] = Make(0x100B4, 16, 0);
    // Written out by hand because Make expects success, and this creation must run out of room
    // with the same flags and size.
    SysDsWaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    SysDsBufferDesc desc{SYS_DSBUFFERDESC_SIZE, 0x100B4, 16, 0, &format, SYS_DS3DALG_DEFAULT};
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &made[2], nullptr), SYS_DSERR_OUTOFMEMORY);
    // The refused buffer must not be counted.
    EXPECT_EQ(SysDsGetState().hardwareBuffers, 2u);
    void* out = nullptr;
    // A hardware buffer offers property sets; the software buffer of the previous test had none.
    ASSERT_EQ(made[0]->QueryInterface(SYS_DS_IID_PROPERTYSET, &out), SYS_DS_OK);
    auto* props = static_cast<SysKsPropertySet*>(out);
    const SysGuid eax3 = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
    const SysGuid eax2 = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
    uint32_t support = 0;
    ASSERT_EQ(props->QuerySupport(eax3, 1, &support), SYS_DS_OK);
    EXPECT_EQ(support, SYS_KSPROPERTY_SUPPORT_GET | SYS_KSPROPERTY_SUPPORT_SET);
    EXPECT_NE(props->QuerySupport(eax2, 1, &support), SYS_DS_OK);
    uint8_t block[112] = {};
    ASSERT_EQ(props->Set(eax3, 1, nullptr, 0, block, sizeof block), SYS_DS_OK);
    EXPECT_TRUE(SysGuidEqual(SysDsGetState().lastSet, eax3));
    EXPECT_EQ(SysDsGetState().lastSetBytes, 112u);
    // Released before the buffers, so that no interface keeps made[0] alive and the hardware count
    // can fall to 0.
    props->Release();
    for (int i = 0; i < 2; ++i)
        made[i]->Release();
    EXPECT_EQ(SysDsGetState().hardwareBuffers, 0u);

    // The third call from now fails once; a driver that goes goes for good.
    uint32_t config = 0;
    // The count includes the failing call: two calls pass, the third fails, and the fourth works
    // again because the last argument is false.
    SysDsFailCall(3, SYS_DSERR_GENERIC, false);
    EXPECT_EQ(m_ds->GetSpeakerConfig(&config), SYS_DS_OK);
    EXPECT_EQ(m_ds->GetSpeakerConfig(&config), SYS_DS_OK);
    EXPECT_EQ(m_ds->GetSpeakerConfig(&config), SYS_DSERR_GENERIC);
    EXPECT_EQ(m_ds->GetSpeakerConfig(&config), SYS_DS_OK);
    EXPECT_EQ(config, SYS_DSSPEAKER_STEREO);
    // With true the failure stays, and it covers other methods too: the speaker setter after it
    // fails the same way.
    SysDsFailCall(1, SYS_DSERR_NODRIVER, true);
    EXPECT_EQ(m_ds->GetSpeakerConfig(&config), SYS_DSERR_NODRIVER);
    EXPECT_EQ(m_ds->SetSpeakerConfig(SYS_DSSPEAKER_5POINT1), SYS_DSERR_NODRIVER);
}

TEST_F(SysDsTest, TheDriversVersionResource) {
    SysDsSetup setup = SysDsDefaultSetup();
    setup.module = "card.sys";
    // The high word is the major and the low word the minor number, so 0x00060002 reads as 6.2.
    setup.versionMs = 0x00060002;
    setup.versionLs = 0x00000010;
    setup.company = "A Company";
    SysDsSetSetup(setup);
    SysFileVersion version{};
    // Only the last path component is compared, ignoring case: CARD.SYS finds card.sys.
    ASSERT_TRUE(SysFileVersionInfo("C:\\Windows\\system32\\drivers\\CARD.SYS", &version));
    EXPECT_EQ(version.versionMs, 0x00060002u);
    EXPECT_EQ(version.versionLs, 0x10u);
    EXPECT_TRUE(version.english);
    EXPECT_STREQ(version.company, "A Company");
    EXPECT_FALSE(SysFileVersionInfo("C:\\Windows\\system32\\drivers\\other.sys", &version));
    // The whole name has to match; beginning with the module's name is not enough.
    EXPECT_FALSE(SysFileVersionInfo("card.sys.bak", &version));
    EXPECT_FALSE(SysFileVersionInfo(nullptr, &version));
}

}  // namespace
