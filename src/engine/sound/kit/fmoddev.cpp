// The sound-kit device: its start, its sounds (a sound and the shared
// holder of its kit sample) and the channel operations.
#include "engine/sound/kit/fmoddev.h"

#include "base/os/errdump/errdump.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"
#include "sys/audio/audio.h"
#include "sys/sndkit/sndkit.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Plays the engine's sounds through the kit's software mixer. A start names the device, sets up
// speakers, buffers and output, and then initialises the kit; creating, playing and updating
// sounds assert the system this start leaves behind. Each sound object points to a counted holder
// of its sample and remembers the channel of its last successful play, and the later channel calls
// look that channel up. Settings, start results and the lock sit in one state object shared by all
// the methods.
constexpr const char* KIT_PRIMARY_DRIVER = "Primary Sound Driver";
constexpr const char* KIT_UNKNOWN_DEVICE = "Unknown Device";
constexpr const char* KIT_UNKNOWN_VENDOR = "Unknown Vendor";
constexpr const char* KIT_START_FAILED = "Unable to initialize FMod.";
constexpr int32_t KIT_CHANNELS = 128;
constexpr uint32_t KIT_DSP_BUFFER_LENGTH = 1024;

// Raw memory samples carry no header, so CreateSound has to describe length, rate and channels to
// the kit itself.
constexpr uint32_t KIT_MODE_ONE_SHOT = SYS_KIT_MODE_OPEN_RAW | SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_SOFTWARE |
                                       SYS_KIT_MODE_2D | SYS_KIT_MODE_LOOP_OFF;   // 0x1849
constexpr uint32_t KIT_MODE_LOOPING = SYS_KIT_MODE_OPEN_RAW | SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_SOFTWARE |
                                      SYS_KIT_MODE_2D | SYS_KIT_MODE_LOOP_NORMAL;  // 0x184A
// Pins the combined flag values, so a changed kit constant breaks the build instead of altering
// how samples are opened.
static_assert(KIT_MODE_ONE_SHOT == 0x1849 && KIT_MODE_LOOPING == 0x184A);
// A sound that loops on its device: looping, streaming, or timed.
constexpr uint32_t KIT_LOOPING_SOUND_FLAGS = SND_FLAG_LOOPING | SND_FLAG_STREAMING | SND_FLAG_TIMED;

// Indexed by eaxSupport, which FindDevice sets to 0, 2, 3 or 4. A higher support value needs a
// matching name here.
const char* const s_eaxNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// The shared kit sample of a sound and its duplicates.
struct KitSoundHolder {
    // Counts the sound objects on this sample, not the references to any one of them; those are in
    // CFmodSound::m_refs.
    std::atomic<uint32_t> refs{1};
    SysKitSound sound = nullptr;
};

// One playable sound: its own reference count, its own channel and a share in the holder. Release
// gives the share back; the destructor stops the channel but leaves the holder alone.
class CFmodSound : public CSndBuffer {
public:
    explicit CFmodSound(KitSoundHolder* holder) : m_holder(holder) {}
    ~CFmodSound();

    SysKitSound GetSound() const { return m_holder ? m_holder->sound : nullptr; }
    // Read and written under the kit lock only.
    SysKitChannel GetChannel() const { return m_channel; }
    void SetChannel(SysKitChannel channel) { m_channel = channel; }
    KitSoundHolder* Holder() const { return m_holder; }

    std::atomic<uint32_t> m_refs{1};

private:
    KitSoundHolder* m_holder;
    // Stays none until the first successful Play; until then the channel operations do nothing or
    // return false.
    SysKitChannel m_channel = SysKitChannel::none;
};

struct KitState {
    // Recursive because methods holding it call ChannelOf, which takes it again; a plain mutex
    // would deadlock there.
    std::recursive_mutex lock;   // every kit call is made under it
    SysKitSystem system = nullptr;
    int32_t driverCount = 0;
    char deviceName[48] = "Unknown Device";
    char vendorName[48] = "Unknown Vendor";
    uint32_t eaxSupport = 0;
    // The smaller of eaxSupport and eaxMax, worked out during a start.
    uint32_t eaxLevel = 0;
    uint32_t eaxMax = 3;
    int32_t channels2d = 0;
    int32_t channels3d = 0;
    uint32_t speakerConfig = 0;
    bool forceStereo = false;
    // The two scales multiply a sound's distance in Play: with these defaults a sound without its
    // own distance gets a minimum of 600 × 0.15 = 90 and a maximum of 600 × 15 = 9000.
    float minScale = 0.15f;
    float maxScale = 15.0f;
    float defaultDistance = 600.0f;
    float rolloff = 1.0f;
    bool infoReported = false;
};

// Built on first use and not freed, so the lock and state still exist for sounds destroyed while
// the program exits.
KitState& S() {
    static KitState* s_state = new KitState;
    return *s_state;
}

// Source data for sounds created without data: silence.
uint8_t s_scratch[SND_KIT_SCRATCH_BYTES];

using Hold = std::lock_guard<std::recursive_mutex>;

// An unchecked cast: the buffer must come from this device's CreateSound or Duplicate. Null stays
// null, which the callers' asserts rely on.
CFmodSound* Sound(CSndBuffer* buffer) { return static_cast<CFmodSound*>(buffer); }

// Stops the channel so that a deleted sound is no longer heard while a duplicate keeps the sample
// alive. It does not touch m_holder, which Release may already have deleted.
CFmodSound::~CFmodSound() {
    Hold hold(S().lock);
    if (m_channel != SysKitChannel::none)
        SysKitChannelStop(m_channel);
}

SysKitVector Vec(const CVector3& v) { return {v.x, v.y, v.z}; }

// The channel of a sound, read under the lock; none without one.
SysKitChannel ChannelOf(CSndBuffer* buffer) {
    // Callers that go on to use the channel hold the lock already, so reading the handle and the
    // kit call on it form one step.
    CFmodSound* sound = Sound(buffer);
    ASSERT(sound);
    Hold hold(S().lock);
    return sound->GetChannel();
}

// Step 4: the real device behind the primary driver, its name and EAX.
void FindDevice() {
    KitState& s = S();
    SysKitSystem system = s.system;
    int32_t count = 0;
    {
        Hold hold(s.lock);
        // A failed count is treated as no drivers: the loop below is skipped, the device keeps its
        // unknown name and the start goes on.
        if (SysKitGetNumDrivers(system, &count) != SYS_KIT_OK)
            count = 0;
    }
    s.driverCount = count;
    // Until a primary driver is met, the others are compared with these values. With no primary in
    // the list, a driver with no caps, zero frequencies and stereo speakers therefore matches.
    uint32_t primaryCaps = 0;
    int32_t primaryMin = 0, primaryMax = 0, primarySpeakers = SYS_KIT_SPEAKERS_STEREO;
    for (int32_t driver = 0; driver < count; ++driver) {
        char name[128] = {};
        uint32_t caps = 0;
        int32_t minFrequency = 0, maxFrequency = 0, speakers = 0;
        Hold hold(s.lock);
        SysKitGetDriverInfo(system, driver, name, int32_t(sizeof name));
        // The primary entry supplies the values to compare with, so it has to come before the real
        // device in the list. It is not itself taken as the device.
        if (!std::strcmp(name, KIT_PRIMARY_DRIVER)) {
            SysKitGetDriverCaps(system, driver, &primaryCaps, &primaryMin, &primaryMax, &primarySpeakers);
            continue;
        }
        SysKitGetDriverCaps(system, driver, &caps, &minFrequency, &maxFrequency, &speakers);
        // The driver behind the primary is recognised by identical caps, frequency range and
        // speakers. The first match ends the search; with no match, name and EAX stay as
        // StartSteps reset them.
        if (caps != primaryCaps || minFrequency != primaryMin || maxFrequency != primaryMax ||
            speakers != primarySpeakers)
            continue;
        StrCopy(s.deviceName, name, sizeof s.deviceName);
        // Tested from the highest bit down, so a driver with both the REVERB_4 and REVERB_2 bits
        // counts as 4.
        s.eaxSupport = (caps & SYS_KIT_CAPS_REVERB_4)   ? 4
                       : (caps & SYS_KIT_CAPS_REVERB_3) ? 3
                       : (caps & SYS_KIT_CAPS_REVERB_2) ? 2
                                                        : 0;
        // Support 4 under a maximum of 3 gives level 3; under a maximum of 5 it gives 4.
        s.eaxLevel = s.eaxSupport >= s.eaxMax ? s.eaxMax : s.eaxSupport;
        break;
    }
}

bool StartSteps() {
    KitState& s = S();
    // Checked before anything is created, so a start without a window leaves no system and keeps
    // the earlier results.
    if (!SndGetWindow())
        return false;
    {
        Hold hold(s.lock);
        if (SysKitSystemCreate(&s.system) != SYS_KIT_OK) {
            // Null lets the Shutdown that follows a failed start return at once.
            s.system = nullptr;
            return false;
        }
    }
    // Clears what an earlier start found, since FindDevice writes these fields only when a driver
    // matches.
    StrCopy(s.deviceName, KIT_UNKNOWN_DEVICE, sizeof s.deviceName);
    StrCopy(s.vendorName, KIT_UNKNOWN_VENDOR, sizeof s.vendorName);
    s.eaxSupport = 0;
    s.eaxLevel = 0;
    FindDevice();

    // Held to the end of the start. A failure from here on returns with the system still created,
    // and Shutdown is what releases it.
    Hold hold(s.lock);
    if (SysKitSetSoftwareChannels(s.system, KIT_CHANNELS) != SYS_KIT_OK)
        return false;
    uint32_t caps = 0;
    int32_t speakerMode = 0;
    // Unlike the caps read during the search, this one is required: speakers and buffering are
    // chosen from it.
    if (SysKitGetDriverCaps(s.system, 0, &caps, nullptr, nullptr, &speakerMode) != SYS_KIT_OK)
        return false;
    // Stereo, quad and any other mode report layout 0. The layout follows the driver even when
    // forceStereo makes the kit mix in stereo.
    s.speakerConfig = speakerMode == SYS_KIT_SPEAKERS_SURROUND ? 2
                      : speakerMode == SYS_KIT_SPEAKERS_5_1    ? 3
                      : speakerMode == SYS_KIT_SPEAKERS_7_1    ? 4
                                                               : 0;
    SysKitSetSpeakerMode(s.system, s.forceStereo ? SYS_KIT_SPEAKERS_STEREO : speakerMode);

    // Four buffers is the shortest queue, 4 × 1024 = 4096 samples. An emulated driver gets ten
    // whatever the switches say; otherwise the fast switch keeps four, and without it quality 0 or
    // 1 gives eight, 2 gives six and higher gives four.
    int32_t buffers = 4;
    if (caps & SYS_KIT_CAPS_EMULATED) {
        buffers = 10;
    } else if (!SndGetValue(SND_KEY_KIT_FAST_BUFFERS)) {
        const uint32_t quality = SndGetQualityLevel();
        buffers = quality < 2 ? 8 : quality == 2 ? 6 : 4;
    }
    SysKitSetDspBufferSize(s.system, KIT_DSP_BUFFER_LENGTH, buffers);
    // Wave output wins when both switches are set, and its ten buffers replace the count chosen
    // above.
    if (SndGetValue(SND_KEY_KIT_WINMM)) {
        SysKitSetOutput(s.system, SYS_KIT_OUTPUT_WAVE);
        SysKitSetDspBufferSize(s.system, KIT_DSP_BUFFER_LENGTH, 10);
    } else if (SndGetValue(SND_KEY_KIT_ASIO)) {
        SysKitSetOutput(s.system, SYS_KIT_OUTPUT_LOW_LATENCY);
    }
    if (SysKitInit(s.system, KIT_CHANNELS, 0, nullptr) != SYS_KIT_OK)
        return false;
    if (SysKitGetHardwareChannels(s.system, &s.channels2d, &s.channels3d, nullptr) != SYS_KIT_OK)
        return false;

    // The flag outlasts Shutdown, so restarting the device adds no second section to the error
    // report.
    if (!s.infoReported) {
        s.infoReported = true;
        char text[256];
        std::snprintf(text, sizeof text,
                      "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                      s.channels3d, s.channels2d, s_eaxNames[s.eaxSupport], s.driverCount);
        ErrorReportAppend("DirectSound Device Info", text);
    }
    // Without a sound device the mixer plays to no one: said once a run.
    if (SysAudioTakeSilentNote())
        LogMsg(LOG_SEVERITY_WARNING, "Sound: no sound output device could be opened; the game goes on silently");
    return true;
}

// ---------------------------------------------------------------------------

class CFmodDevice final : public CSndDevice {
public:
    // Raises this sound's count alone; the holder's count changes in Duplicate and Release.
    uint32_t AddRef(CSndBuffer* buffer) override { return ++Sound(buffer)->m_refs; }

    CSndBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void* data) override {
        KitState& s = S();
        uint32_t mode = (flags & KIT_LOOPING_SOUND_FLAGS) ? KIT_MODE_LOOPING : KIT_MODE_ONE_SHOT;
        // The base mode contains the 2D bit, which has to be cleared before the 3D bits go in.
        if (flags & SND_FLAG_3D)
            mode = (mode & ~SYS_KIT_MODE_2D) | SYS_KIT_MODE_3D | SYS_KIT_MODE_3D_WORLD;
        SysKitSoundInfo info{};
        info.size = int32_t(sizeof info);
        info.length = bytes;
        info.channels = format->channels;
        info.defaultFrequency = int32_t(format->samplesPerSec);
        // Fixed at 16 bits whatever the passed format says, so callers must supply 16-bit PCM. The
        // length above is in bytes, not samples.
        info.format = SYS_KIT_FORMAT_PCM16;
        SysKitSound sound = nullptr;
        {
            Hold hold(s.lock);
            ASSERT(s.system);
            // The scratch buffer is shared, hence cleared and used under the lock. A request
            // without data may be at most SND_KIT_SCRATCH_BYTES long, which is eight seconds of
            // 16-bit stereo at 44100 Hz.
            if (!data) {
                ASSERT(sizeof s_scratch >= bytes);
                std::memset(s_scratch, 0, sizeof s_scratch);
                data = s_scratch;
            }
            if (SysKitCreateSound(s.system, data, mode, &info, &sound) != SYS_KIT_OK)
                return nullptr;
        }
        // Allocated after the kit has accepted the sample, so a failed creation leaves nothing to
        // free. The holder's initial count of 1 belongs to this sound.
        auto* holder = new KitSoundHolder;
        holder->sound = sound;
        return new CFmodSound(holder);
    }

    // Does nothing without a system, so it may follow a failed start or an earlier shutdown.
    void Shutdown() override {
        KitState& s = S();
        Hold hold(s.lock);
        if (!s.system)
            return;
        SysKitSystemRelease(s.system);
        s.system = nullptr;
    }

    CSndBuffer* Duplicate(CSndBuffer* buffer) override {
        CFmodSound* sound = Sound(buffer);
        ASSERT(sound && sound->Holder());
        // The duplicate's share is counted before the duplicate exists. It starts with its own
        // count of 1 and no channel, so it must be played separately.
        ++sound->Holder()->refs;
        return new CFmodSound(sound->Holder());
    }

    bool IsLost() override { return false; }
    uint32_t HardwareBufferCount() override { return 0; }
    const char* Description() override { return S().deviceName; }
    uint32_t EaxLevel() override { return S().eaxLevel; }
    uint32_t HardwareVoices2d() override { return uint32_t(S().channels2d); }
    uint32_t HardwareVoices3d() override { return uint32_t(S().channels3d); }

    bool GetPlayPosition(CSndBuffer* buffer, uint32_t* position) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        // A sound that has not been played has no position; the caller's value is left as it was.
        if (channel == SysKitChannel::none)
            return false;
        return SysKitChannelGetPosition(channel, position) == SYS_KIT_OK;
    }

    uint32_t SpeakerLayout() override { return S().speakerConfig; }
    const char* Vendor() override { return KIT_UNKNOWN_VENDOR; }

    bool Start() override {
        if (StartSteps())
            return true;
        LogMsg(LOG_SEVERITY_ERROR, "%s", KIT_START_FAILED);
        return false;
    }

    bool Lock(CSndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        CFmodSound* sound = Sound(buffer);
        ASSERT(sound && sound->GetSound());
        Hold hold(S().lock);
        // The kit takes both pointers and then both sizes, while this interface pairs each pointer
        // with its size; keep the reordering here and in Unlock.
        return SysKitSoundLock(sound->GetSound(), offset, bytes, first, second, firstBytes, secondBytes) ==
               SYS_KIT_OK;
    }

    uint32_t Play(const SndInfo* info, const SndWaveFormat* format, CSndBuffer* buffer) override {
        KitState& s = S();
        CFmodSound* sound = Sound(buffer);
        ASSERT(sound && sound->GetSound());
        SysKitChannel channel = SysKitChannel::none;
        {
            Hold hold(s.lock);
            ASSERT(s.system);
            // Starts paused so that volume, pan, frequency and position are set before anything is
            // heard. On failure the sound keeps its previous channel value.
            if (SysKitPlaySound(s.system, -1, sound->GetSound(), true, &channel) != SYS_KIT_OK)
                return 0;
        }
        {
            Hold hold(s.lock);
            // Has to precede SetVolume, which finds the channel through the sound; on a first play
            // it would otherwise find none and skip the volume.
            sound->SetChannel(channel);
        }
        SetVolume(buffer, info->attenuation);
        Hold hold(s.lock);
        const uint32_t flags = info->flags;
        if (flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
            SysKitChannelSetLoopCount(channel, -1);
        if (flags & SND_FLAG_PAN)
            SysKitChannelSetPan(channel, info->pan);
        // The ratio scales the format's rate: 44100 with a ratio of 0.5 plays at 22050.
        // SetFrequency takes an absolute rate instead.
        if (flags & SND_FLAG_FREQUENCY)
            SysKitChannelSetFrequency(channel, float(format->samplesPerSec) * info->frequencyRatio);
        if (flags & SND_FLAG_3D) {
            // A distance factor of 100 with scales 0.3 and 100 gives a minimum of 30 and a maximum
            // of 10000.
            const float distance = (flags & SND_FLAG_DISTANCE) ? info->distanceFactor : s.defaultDistance;
            SysKitChannelSet3dMinMaxDistance(channel, distance * s.minScale, distance * s.maxScale);
            const SysKitVector position = Vec(info->position);
            const SysKitVector still{0.0f, 0.0f, 0.0f};
            SysKitChannelSet3dAttributes(channel, &position, &still);
        }
        SysKitChannelSetPaused(channel, false);
        return 1;
    }

    bool IsPlaying(CSndBuffer* buffer) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        bool playing = false;
        if (channel != SysKitChannel::none)
            SysKitChannelIsPlaying(channel, &playing);
        return playing;
    }

    uint32_t Release(CSndBuffer* buffer) override {
        CFmodSound* sound = Sound(buffer);
        ASSERT(sound);
        KitSoundHolder* holder = sound->Holder();
        ASSERT(holder);
        // Last reference to the last sound on the sample: the kit sample goes first, under the
        // lock, while the holder still exists to name it.
        if (sound->m_refs.load() == 1 && holder->refs.load() == 1) {
            Hold hold(S().lock);
            if (holder->sound)
                SysKitSoundRelease(holder->sound);
            holder->sound = nullptr;
        }
        const uint32_t left = --sound->m_refs;
        // Two counts fall in turn. With one duplicate, releasing the original takes its own count
        // to 0 and the holder's from 2 to 1, so the sample stays for the duplicate. The value
        // returned is the sound's own count.
        if (left == 0) {
            if (--holder->refs == 0)
                delete holder;
            delete sound;
        }
        return left;
    }

    // Read during the driver search, so a new maximum changes EaxLevel at the next start, not at
    // once.
    void SetMaxEaxLevel(uint32_t level) override { S().eaxMax = level; }
    void SetMaxHardwareBuffers(uint32_t) override {}
    // Takes effect at the next start, when the speaker mode is set.
    void SetOptimizeStereo(bool on) override { S().forceStereo = on; }

    // Requires a started device. The rolloff reaches the kit at once, but the distance values are
    // read by Play, so sounds already playing keep their range.
    void SetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor, float defaultDistance) override {
        KitState& s = S();
        s.rolloff = rolloff;
        s.minScale = minDistanceFactor;
        s.maxScale = maxDistanceFactor;
        s.defaultDistance = defaultDistance;
        Hold hold(s.lock);
        ASSERT(s.system);
        SysKitSet3dSettings(s.system, 1.0f, 0.0254f, rolloff);
    }

    void ClearLost() override {}

    void PlayToEnd(CSndBuffer* buffer) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        // Dropping the loop count to zero lets the current pass run out instead of cutting the
        // sound off.
        if (channel != SysKitChannel::none)
            SysKitChannelSetLoopCount(channel, 0);
    }

    void FrameWork() override {
        KitState& s = S();
        Hold hold(s.lock);
        ASSERT(s.system);
        SysKitUpdate(s.system);
    }

    void SetFrequency(CSndBuffer* buffer, uint32_t samplesPerSec) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        if (channel != SysKitChannel::none)
            SysKitChannelSetFrequency(channel, float(samplesPerSec));
    }

    void UpdateListener(const CVector3& position, const CVector3& front) override {
        KitState& s = S();
        const SysKitVector at = Vec(position);
        const SysKitVector still{0.0f, 0.0f, 0.0f};
        const SysKitVector forward = Vec(front);
        // Up is fixed, so the caller supplies a position and a facing direction and cannot roll
        // the listener.
        const SysKitVector up{0.0f, 0.0f, -1.0f};
        Hold hold(s.lock);
        ASSERT(s.system);
        SysKitSet3dListenerAttributes(s.system, 0, &at, &still, &forward, &up);
    }

    void SetEnvironment(const SndEnvironment&) override {}

    void SetPan(CSndBuffer* buffer, float pan) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        if (channel != SysKitChannel::none)
            SysKitChannelSetPan(channel, pan);
    }

    void SetPosition(CSndBuffer* buffer, const CVector3& position) override {
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        if (channel == SysKitChannel::none)
            return;
        const SysKitVector at = Vec(position);
        const SysKitVector still{0.0f, 0.0f, 0.0f};
        SysKitChannelSet3dAttributes(channel, &at, &still);
    }

    void SetBufferEnvironment(CSndBuffer*, const SndBufferEnvironment&) override {}

    void SetVolume(CSndBuffer* buffer, int32_t attenuation) override {
        // Attenuation is at most 0, which is full gain: 700 becomes 0, and anything below
        // SND_ATTENUATION_SILENT is raised to it before the conversion.
        if (attenuation > 0)
            attenuation = 0;
        if (attenuation < SND_ATTENUATION_SILENT)
            attenuation = SND_ATTENUATION_SILENT;
        const float gain = SndAttenuationToVolume(attenuation);
        Hold hold(S().lock);
        const SysKitChannel channel = ChannelOf(buffer);
        if (channel != SysKitChannel::none)
            SysKitChannelSetVolume(channel, gain);
    }

    uint32_t Unlock(CSndBuffer* buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override {
        CFmodSound* sound = Sound(buffer);
        ASSERT(sound && sound->GetSound());
        Hold hold(S().lock);
        return SysKitSoundUnlock(sound->GetSound(), first, second, firstBytes, secondBytes) == SYS_KIT_OK ? 1 : 0;
    }
};

}  // namespace

// One device for the whole program, created on the first call and not freed; callers share it and
// must not delete it.
CSndDevice* SndKitDevice() {
    static CFmodDevice* s_device = new CFmodDevice;
    return s_device;
}

void SndRegisterKitDevice() { SndRegisterDevice(SND_DEVICE_NAME_FMOD, SndKitDevice()); }

SndKitFound SndKitGetFound() {
    // The name points into the device state, so the next start may change the text behind it. The
    // EAX value is the driver's support before the maximum is applied.
    return {S().deviceName, S().eaxSupport, uint32_t(S().driverCount)};
}
