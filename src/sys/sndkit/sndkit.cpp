// The sound kit on the mixer: the system, its drivers and set-up, sounds as
// mixer samples and channels as mixer voices in a fixed table of slots.
#include "sys/sndkit/sndkit.h"

#include "sys/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// Offers a sound interface on top of the audio mixer. One system at a time is created, set up and
// then started with SysKitInit, which makes the table of slots; sounds can be made after that, and
// playing one puts a new mixer voice into a slot and hands out a handle. Channel calls go through
// OnChannel, which turns the handle back into its slot and refuses it once that play is over. The
// shared state sits in one Kit under one mutex, while the output is started and ended with that
// mutex open.
struct SysKitSoundRec {
    SysAudioSample sample;
    uint32_t mode;
};

// ownsOutput is true when this system started the output and so has to end it. pullAtStart is the
// mixer's pull size once the output was up, against which SysKitInit compares to see whether a
// restart is needed.
struct SysKitSystemRec {
    int32_t softwareChannels = 64;
    int32_t speakerMode = SYS_KIT_SPEAKERS_STEREO;
    uint32_t dspBufferLength = 1024;
    int32_t dspBuffers = 4;
    int32_t output = SYS_KIT_OUTPUT_AUTO;
    bool initialised = false;
    bool ownsOutput = false;
    uint32_t pullAtStart = 0;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
};

namespace {

// A handle keeps the slot index plus one in its low 12 bits, so the largest value there is 4093,
// below the 4096 at which those bits would spill into the generation.
constexpr int32_t KIT_MAX_CHANNELS = 4093;
constexpr uint32_t KIT_SLOT_BITS = 12;   // slots below 4096

struct Driver {
    std::string name;
    uint32_t caps;
    int32_t minFrequency, maxFrequency, speakerMode;
};

// A null voice marks a free slot. The generation goes up with each play and survives FreeSlot,
// which is what makes older handles to the same slot go stale.
struct Slot {
    SysAudioVoice voice = nullptr;
    SysKitSoundRec* sound = nullptr;
    uint64_t generation = 0;
};

// nth counts the calls left until the planned failure; 0 means none is planned.
struct Failure {
    uint32_t nth = 0;
    SysKitResult error = SYS_KIT_OK;
};

// The members are used under lock. The sounds set owns its records and each slot owns its voice,
// while a slot's sound is borrowed from the set.
struct Kit {
    std::mutex lock;
    SysKitSystemRec* system = nullptr;
    std::unordered_set<SysKitSoundRec*> sounds;
    std::vector<Slot> slots;
    std::vector<Driver> drivers;   // empty: the default list
    int32_t hardware2d = 0, hardware3d = 0;
    Failure failures[static_cast<uint32_t>(SysKitCall::Count)];
};

Kit& K() {
    // Allocated once and not deleted, so calls made while static objects are destroyed at exit
    // still find it.
    static Kit* s_kit = new Kit;
    return *s_kit;
}

using Hold = std::lock_guard<std::mutex>;

// A planned failure of this call, counted down; under the lock.
SysKitResult Injected(SysKitCall call) {
    // Callers test the result as a condition, which relies on SYS_KIT_OK being zero.
    Failure& f = K().failures[static_cast<uint32_t>(call)];
    if (f.nth == 0)
        return SYS_KIT_OK;
    // With nth at 3, two calls bring it to 2 and 1 and pass; the third brings it to 0, returns the
    // error and leaves the plan spent.
    if (--f.nth != 0)
        return SYS_KIT_OK;
    return f.error;
}

// Call it under the lock; it returns a copy. A list from SysKitSetDrivers replaces the default
// pair. In that pair the second entry is named after the output in use, so its name can change
// when the output does: "null" gives Mixer output "null".
std::vector<Driver> Drivers() {
    if (!K().drivers.empty())
        return K().drivers;
    // The real device behind the primary driver has the same capabilities:
    // the mixer's output, which takes any rate the mixer can play.
    const Driver primary{"Primary Sound Driver", 0, int32_t(SYS_AUDIO_RATE_MIN), int32_t(SYS_AUDIO_RATE_MAX),
                         SYS_KIT_SPEAKERS_STEREO};
    Driver output = primary;
    const char* name = SysAudioOutputName();
    output.name = std::strcmp(name, "sdl") == 0 ? "SDL2 audio output" : std::string("Mixer output \"") + name + "\"";
    return {primary, output};
}

// The handle is compared with what the kit holds and not followed, so checking a stale pointer
// reads nothing through it. ValidSound works the same way.
bool ValidSystem(SysKitSystem system) { return system && system == K().system; }
bool ValidSound(SysKitSound sound) { return sound && K().sounds.count(sound); }

// The slot of a channel handle that still names its play; under the lock.
Slot* SlotOf(SysKitChannel channel) {
    const uint64_t id = static_cast<uint64_t>(channel);
    if (!id)
        return nullptr;
    // For slot 3 at generation 2 the handle is (2 << 12) | 4 = 8196; the low bits give 4 - 1 = 3
    // and the shift gives 2. Low bits of 0 wrap to a huge index, which the size check refuses.
    const uint64_t index = (id & ((1u << KIT_SLOT_BITS) - 1)) - 1;
    const uint64_t generation = id >> KIT_SLOT_BITS;
    std::vector<Slot>& slots = K().slots;
    if (index >= slots.size())
        return nullptr;
    Slot& slot = slots[index];
    // A different generation means the slot has been played again since; no voice means it was
    // stopped or cleaned up.
    if (slot.generation != generation || !slot.voice)
        return nullptr;
    // A channel that has ended is gone: its handle goes stale at once.
    if (!SysAudioVoiceIsPlaying(slot.voice)) {
        SysAudioVoiceDestroy(slot.voice);
        slot.voice = nullptr;
        slot.sound = nullptr;
        return nullptr;
    }
    return &slot;
}

void FreeSlot(Slot& slot) {
    if (slot.voice)
        SysAudioVoiceDestroy(slot.voice);
    slot.voice = nullptr;
    slot.sound = nullptr;
}

void FreeEndedSlots() {
    for (Slot& slot : K().slots)
        if (slot.voice && !SysAudioVoiceIsPlaying(slot.voice))
            FreeSlot(slot);
}

// Runs a channel call on a live channel under the lock.
template <typename F>
SysKitResult OnChannel(SysKitChannel channel, F f) {
    // f runs with the lock held, and the mutex is not recursive, so f must not call a public
    // SysKit function that takes it.
    Hold hold(K().lock);
    // Counted before the handle is looked up, so a call on a stale handle uses up a planned
    // failure too.
    if (SysKitResult error = Injected(SysKitCall::ChannelCall))
        return error;
    Slot* slot = SlotOf(channel);
    if (!slot)
        return SYS_KIT_ERR_INVALID_HANDLE;
    return f(*slot);
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// ---------------------------------------------------------------------------
// The system

// Starts the output the setting chooses, unless another than "null" runs
// already (a test that renders has made its own current): true when this
// system started it. Outside the lock: starting an output may take a while.
bool ChooseOutput() {
    if (std::strcmp(SysAudioOutputName(), "null") != 0)
        return false;
    return std::strcmp(SysAudioChooseOutput(), "null") != 0;
}

SysKitResult SysKitSystemCreate(SysKitSystem* system) {
    if (!system)
        return SYS_KIT_ERR_INVALID_PARAM;
    SysKitSystemRec* made = nullptr;
    {
        Hold hold(K().lock);
        if (SysKitResult error = Injected(SysKitCall::SystemCreate))
            return error;
        // A second create fails until the first system is released.
        if (K().system)
            return SYS_KIT_ERR_INITIALIZED;
        made = K().system = new SysKitSystemRec;
        *system = made;
    }
    // The output is there from the start, so that the drivers name it.
    const bool own = ChooseOutput();
    Hold hold(K().lock);
    // The lock was open while the output started and the system may have been released meanwhile,
    // so made is written to only if it is still the current one.
    if (K().system == made) {
        made->ownsOutput = own;
        made->pullAtStart = SysAudioGetPullFrames();
    }
    return SYS_KIT_OK;
}

SysKitResult SysKitSystemRelease(SysKitSystem system) {
    bool endOutput = false;
    {
        Hold hold(K().lock);
        if (!ValidSystem(system))
            return SYS_KIT_ERR_INVALID_HANDLE;
        // Voices go before the samples they play, and each sample before the record that names it.
        for (Slot& slot : K().slots)
            FreeSlot(slot);
        K().slots.clear();
        for (SysKitSoundRec* sound : K().sounds) {
            SysAudioSampleRelease(sound->sample);
            delete sound;
        }
        K().sounds.clear();
        endOutput = system->ownsOutput;
        delete system;
        K().system = nullptr;
    }
    // Outside the lock: ending the output waits for its thread.
    if (endOutput)
        SysAudioEndOutput();
    return SYS_KIT_OK;
}

SysKitResult SysKitGetNumDrivers(SysKitSystem system, int32_t* count) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || !count)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::GetNumDrivers))
        return error;
    *count = int32_t(Drivers().size());
    return SYS_KIT_OK;
}

SysKitResult SysKitGetDriverInfo(SysKitSystem system, int32_t driver, char* name, int32_t nameBytes) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || !name || nameBytes < 1)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::GetDriverInfo))
        return error;
    const std::vector<Driver> drivers = Drivers();
    if (driver < 0 || size_t(driver) >= drivers.size())
        return SYS_KIT_ERR_INVALID_PARAM;
    const std::string& text = drivers[size_t(driver)].name;
    // Cut to leave room for the terminator, which is why nameBytes must be at least 1: with 8,
    // "Primary Sound Driver" comes back as "Primary".
    const size_t n = std::min(text.size(), size_t(nameBytes - 1));
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    return SYS_KIT_OK;
}

SysKitResult SysKitGetDriverCaps(SysKitSystem system, int32_t driver, uint32_t* caps, int32_t* minFrequency,
                                 int32_t* maxFrequency, int32_t* speakerMode) {
    Hold hold(K().lock);
    if (!ValidSystem(system))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::GetDriverCaps))
        return error;
    const std::vector<Driver> drivers = Drivers();
    if (driver < 0 || size_t(driver) >= drivers.size())
        return SYS_KIT_ERR_INVALID_PARAM;
    const Driver& d = drivers[size_t(driver)];
    if (caps)
        *caps = d.caps;
    if (minFrequency)
        *minFrequency = d.minFrequency;
    if (maxFrequency)
        *maxFrequency = d.maxFrequency;
    if (speakerMode)
        *speakerMode = d.speakerMode;
    return SYS_KIT_OK;
}

// The count is stored and reported by SysKitGetState; the number of playable slots comes from the
// channels given to SysKitInit. Like the other set-up calls, it is refused once the system is
// initialised, and a planned failure is used up before that check.
SysKitResult SysKitSetSoftwareChannels(SysKitSystem system, int32_t count) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || count < 0 || count > KIT_MAX_CHANNELS)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SetSoftwareChannels))
        return error;
    if (system->initialised)
        return SYS_KIT_ERR_INITIALIZED;
    system->softwareChannels = count;
    return SYS_KIT_OK;
}

SysKitResult SysKitSetSpeakerMode(SysKitSystem system, int32_t mode) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || mode < 0 || mode > SYS_KIT_SPEAKERS_7_1)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SetSpeakerMode))
        return error;
    if (system->initialised)
        return SYS_KIT_ERR_INITIALIZED;
    system->speakerMode = mode;
    return SYS_KIT_OK;
}

SysKitResult SysKitSetDspBufferSize(SysKitSystem system, uint32_t bufferLength, int32_t buffers) {
    Hold hold(K().lock);
    // The limits keep the sums in SysKitInit in range: the product is at most 16384 * 32 = 524288,
    // and a quarter buffer is at least 64 / 4 = 16 frames.
    if (!ValidSystem(system) || bufferLength < 64 || bufferLength > 16384 || buffers < 2 || buffers > 32)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SetDspBufferSize))
        return error;
    if (system->initialised)
        return SYS_KIT_ERR_INITIALIZED;
    system->dspBufferLength = bufferLength;
    system->dspBuffers = buffers;
    return SYS_KIT_OK;
}

// The choice picks the pull size in SysKitInit; ChooseOutput does not look at it.
SysKitResult SysKitSetOutput(SysKitSystem system, int32_t output) {
    Hold hold(K().lock);
    if (!ValidSystem(system))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (output != SYS_KIT_OUTPUT_AUTO && output != SYS_KIT_OUTPUT_WAVE && output != SYS_KIT_OUTPUT_LOW_LATENCY)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SetOutput))
        return error;
    if (system->initialised)
        return SYS_KIT_ERR_INITIALIZED;
    system->output = output;
    return SYS_KIT_OK;
}

// Succeeds once per system. The unnamed flags are ignored, and extra must be null. The settings
// are made under the lock; then, if the pull size has changed and this system started the output,
// that output is restarted with the lock open.
SysKitResult SysKitInit(SysKitSystem system, int32_t channels, uint32_t, void* extra) {
    {
        Hold hold(K().lock);
        if (!ValidSystem(system) || channels < 1 || channels > KIT_MAX_CHANNELS || extra)
            return SYS_KIT_ERR_INVALID_PARAM;
        if (SysKitResult error = Injected(SysKitCall::Init))
            return error;
        if (system->initialised)
            return SYS_KIT_ERR_INITIALIZED;
        system->initialised = true;
        // Sized here and left at that size until the system is released, so a slot index stays
        // good while the system runs.
        K().slots.assign(size_t(channels), Slot{});
        // The latency presets: the wave output pulls a whole DSP buffer
        // chain's worth at a time, the low-latency family a quarter buffer,
        // the others one buffer.
        uint32_t pull = system->dspBufferLength;
        // In numbers, 1024 frames and 8 buffers ask for 1024 * 8 / 4 = 2048 on the wave output,
        // 256 for low latency and 1024 otherwise. With the default 4 buffers the wave figure is
        // 1024 as well.
        if (system->output == SYS_KIT_OUTPUT_WAVE)
            pull = system->dspBufferLength * uint32_t(system->dspBuffers) / 4;
        else if (system->output == SYS_KIT_OUTPUT_LOW_LATENCY)
            pull = system->dspBufferLength / 4;
        SysAudioSetPullFrames(pull);
        // The size is read back from the mixer and not taken from pull. If it equals the one at
        // the start, the running output already has it and is not interrupted.
        if (!system->ownsOutput || SysAudioGetPullFrames() == system->pullAtStart)
            return SYS_KIT_OK;
    }
    // The output this system started runs again with the new latency.
    SysAudioEndOutput();
    const bool own = ChooseOutput();
    Hold hold(K().lock);
    // The system may be gone by now, as the lock was open during the restart.
    if (ValidSystem(system))
        system->ownsOutput = own;
    return SYS_KIT_OK;
}

SysKitResult SysKitGetHardwareChannels(SysKitSystem system, int32_t* channels2d, int32_t* channels3d,
                                       int32_t* total) {
    Hold hold(K().lock);
    if (!ValidSystem(system))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::GetHardwareChannels))
        return error;
    if (!system->initialised)
        return SYS_KIT_ERR_UNINITIALIZED;
    // These figures come from SysKitSetHardwareChannelCounts and not from the mixer; they are 0
    // until set.
    if (channels2d)
        *channels2d = K().hardware2d;
    if (channels3d)
        *channels3d = K().hardware3d;
    if (total)
        *total = K().hardware2d + K().hardware3d;
    return SYS_KIT_OK;
}

SysKitResult SysKitUpdate(SysKitSystem system) {
    Hold hold(K().lock);
    if (!ValidSystem(system))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::Update))
        return error;
    // Gives back ended voices in one sweep. SysKitPlaySound also reuses a slot whose voice has
    // ended, so free channels do not depend on this call.
    FreeEndedSlots();
    return SYS_KIT_OK;
}

SysKitResult SysKitSet3dSettings(SysKitSystem system, float dopplerScale, float distanceFactor,
                                 float rolloffScale) {
    Hold hold(K().lock);
    // Comparisons in the form !(a > b) fail for NaN as well, which a plain a <= b would let
    // through. The upper limit on rolloff also shuts out infinity.
    if (!ValidSystem(system) || !Finite(dopplerScale) || !(distanceFactor > 0.0f) || !Finite(distanceFactor) ||
        !(rolloffScale >= 0.0f) || rolloffScale > 10.0f)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::Set3dSettings))
        return error;
    // The doppler scale is only stored, for SysKitGetState to report; the other two go on to the
    // mixer's listener.
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloffScale = rolloffScale;
    SysAudioListenerSetDistanceFactor(distanceFactor);
    SysAudioListenerSetRolloff(rolloffScale);
    return SYS_KIT_OK;
}

// Listener 0 is the one accepted. The unnamed vector is ignored, but the other three must be
// given.
SysKitResult SysKitSet3dListenerAttributes(SysKitSystem system, int32_t listener, const SysKitVector* position,
                                           const SysKitVector*, const SysKitVector* forward,
                                           const SysKitVector* up) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || listener != 0 || !position || !forward || !up)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::Set3dListenerAttributes))
        return error;
    SysAudioListenerSet({position->x, position->y, position->z}, {forward->x, forward->y, forward->z},
                        {up->x, up->y, up->z});
    return SYS_KIT_OK;
}

// ---------------------------------------------------------------------------
// Sounds

SysKitResult SysKitCreateSound(SysKitSystem system, const void* data, uint32_t mode, const SysKitSoundInfo* info,
                               SysKitSound* sound) {
    Hold hold(K().lock);
    // size must match the struct as this code knows it, which catches a caller with another layout
    // or one that left the field unset.
    if (!ValidSystem(system) || !data || !info || !sound || info->size != int32_t(sizeof(SysKitSoundInfo)))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (!system->initialised)
        return SYS_KIT_ERR_UNINITIALIZED;
    if (SysKitResult error = Injected(SysKitCall::CreateSound))
        return error;
    const uint32_t required = SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_OPEN_RAW;
    // Both open flags are needed and the format must be 16-bit PCM. The data must hold at least
    // one whole frame: 2 bytes for mono, 4 for stereo.
    if ((mode & required) != required || info->format != SYS_KIT_FORMAT_PCM16 ||
        (info->channels != 1 && info->channels != 2) || info->defaultFrequency <= 0 ||
        info->length < uint32_t(info->channels) * 2)
        return SYS_KIT_ERR_FORMAT;
    SysAudioSample sample =
        SysAudioSampleCreate(uint32_t(info->channels), uint32_t(info->defaultFrequency), info->length, 0, data);
    if (!sample)
        return SYS_KIT_ERR_MEMORY;
    // From here the kit owns the record and its sample, until SysKitSoundRelease or
    // SysKitSystemRelease.
    auto* rec = new SysKitSoundRec{sample, mode};
    K().sounds.insert(rec);
    *sound = rec;
    return SYS_KIT_OK;
}

SysKitResult SysKitSoundRelease(SysKitSound sound) {
    Hold hold(K().lock);
    if (!ValidSound(sound))
        return SYS_KIT_ERR_INVALID_HANDLE;
    // Channels playing this sound are stopped first, as their voices use the sample and their
    // slots point at the record.
    for (Slot& slot : K().slots)
        if (slot.sound == sound)
            FreeSlot(slot);
    K().sounds.erase(sound);
    SysAudioSampleRelease(sound->sample);
    delete sound;
    return SYS_KIT_OK;
}

SysKitResult SysKitSoundLock(SysKitSound sound, uint32_t offset, uint32_t length, void** first, void** second,
                             uint32_t* firstLength, uint32_t* secondLength) {
    Hold hold(K().lock);
    if (!ValidSound(sound) || !first || !firstLength)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SoundLock))
        return error;
    // The second part is optional for the caller, so the mixer gets locals to fill. The kit's
    // mutex is let go on return and does not span the time until SysKitSoundUnlock.
    void* p2 = nullptr;
    uint32_t n2 = 0;
    if (!SysAudioSampleLock(sound->sample, offset, length, first, firstLength, &p2, &n2))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (second)
        *second = p2;
    if (secondLength)
        *secondLength = n2;
    return SYS_KIT_OK;
}

SysKitResult SysKitSoundUnlock(SysKitSound sound, void* first, void* second, uint32_t firstLength,
                               uint32_t secondLength) {
    Hold hold(K().lock);
    if (!ValidSound(sound))
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::SoundUnlock))
        return error;
    // The mixer wants each pointer beside its length, so the arguments change order here.
    return SysAudioSampleUnlock(sound->sample, first, firstLength, second, secondLength) ? SYS_KIT_OK
                                                                                         : SYS_KIT_ERR_INVALID_PARAM;
}

SysKitResult SysKitSoundGetLength(SysKitSound sound, uint32_t* bytes) {
    Hold hold(K().lock);
    if (!ValidSound(sound) || !bytes)
        return SYS_KIT_ERR_INVALID_PARAM;
    *bytes = SysAudioSampleBytes(sound->sample);
    return SYS_KIT_OK;
}

// ---------------------------------------------------------------------------
// Channels

SysKitResult SysKitPlaySound(SysKitSystem system, int32_t channelIndex, SysKitSound sound, bool paused,
                             SysKitChannel* channel) {
    Hold hold(K().lock);
    if (!ValidSystem(system) || !ValidSound(sound) || !channel)
        return SYS_KIT_ERR_INVALID_PARAM;
    if (SysKitResult error = Injected(SysKitCall::PlaySound))
        return error;
    std::vector<Slot>& slots = K().slots;
    size_t index = slots.size();
    // An index of 0 or more names the slot and cuts off what plays there; a negative one takes the
    // first slot that is empty or whose voice has ended.
    if (channelIndex >= 0) {
        if (size_t(channelIndex) >= slots.size())
            return SYS_KIT_ERR_INVALID_PARAM;
        index = size_t(channelIndex);
    } else {
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].voice || !SysAudioVoiceIsPlaying(slots[i].voice)) {
                index = i;
                break;
            }
        }
        if (index == slots.size())
            return SYS_KIT_ERR_NO_CHANNEL;
    }
    // Made before the old voice is freed, so that a failure leaves the slot's present play
    // untouched.
    SysAudioVoice voice = SysAudioVoiceCreate(sound->sample);
    if (!voice)
        return SYS_KIT_ERR_MEMORY;
    Slot& slot = slots[index];
    FreeSlot(slot);
    slot.voice = voice;
    slot.sound = sound;
    // The first play in slot 0 gets generation 1 and the handle (1 << 12) | 1 = 4097; the next
    // play there gets 8193, and 4097 no longer matches.
    ++slot.generation;
    const bool is3d = (sound->mode & SYS_KIT_MODE_3D) != 0;
    SysAudioVoiceSet3d(voice, is3d);
    // Set before the voice starts, so that a sound asked for paused is not heard first.
    SysAudioVoicePause(voice, paused);
    SysAudioVoicePlay(voice, (sound->mode & SYS_KIT_MODE_LOOP_NORMAL) != 0);
    *channel = static_cast<SysKitChannel>((slot.generation << KIT_SLOT_BITS) | (index + 1));
    return SYS_KIT_OK;
}

SysKitResult SysKitChannelStop(SysKitChannel channel) {
    return OnChannel(channel, [](Slot& slot) {
        FreeSlot(slot);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSetPaused(SysKitChannel channel, bool paused) {
    return OnChannel(channel, [paused](Slot& slot) {
        SysAudioVoicePause(slot.voice, paused);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSetVolume(SysKitChannel channel, float volume) {
    return OnChannel(channel, [volume](Slot& slot) {
        // Refuses NaN along with negative values; anything above 1 is played at 1.
        if (!(volume >= 0.0f))
            return SYS_KIT_ERR_INVALID_PARAM;
        SysAudioVoiceSetGain(slot.voice, std::min(volume, 1.0f));
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSetFrequency(SysKitChannel channel, float frequency) {
    return OnChannel(channel, [frequency](Slot& slot) {
        if (!(frequency > 0.0f) || !Finite(frequency))
            return SYS_KIT_ERR_INVALID_PARAM;
        SysAudioVoiceSetRate(slot.voice, frequency);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSetPan(SysKitChannel channel, float pan) {
    return OnChannel(channel, [pan](Slot& slot) {
        if (!Finite(pan))
            return SYS_KIT_ERR_INVALID_PARAM;
        const float p = std::clamp(pan, -1.0f, 1.0f);
        // Panning turns one side down and leaves the other at full: 0.25 gives gains of 0.75 and
        // 1, and -1 gives 1 and 0.
        SysAudioVoiceSetChannelGains(slot.voice, p > 0.0f ? 1.0f - p : 1.0f, p < 0.0f ? 1.0f + p : 1.0f);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSetLoopCount(SysKitChannel channel, int32_t count) {
    return OnChannel(channel, [count](Slot& slot) {
        // -1 and any count above 0 turn looping on, and 0 turns it off.
        if (count < -1)
            return SYS_KIT_ERR_INVALID_PARAM;
        // The mixer counts no passes: any count above 0 loops on.
        SysAudioVoiceSetLoop(slot.voice, count != 0);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSet3dAttributes(SysKitChannel channel, const SysKitVector* position,
                                          const SysKitVector*) {
    return OnChannel(channel, [position](Slot& slot) {
        // A position is taken only for a sound made with the 3D mode. A null position is accepted
        // and changes nothing; the unnamed vector is ignored.
        if (!(slot.sound->mode & SYS_KIT_MODE_3D))
            return SYS_KIT_ERR_INVALID_PARAM;
        if (position)
            SysAudioVoiceSetPosition(slot.voice, {position->x, position->y, position->z});
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelSet3dMinMaxDistance(SysKitChannel channel, float minDistance, float maxDistance) {
    return OnChannel(channel, [minDistance, maxDistance](Slot& slot) {
        if (!(slot.sound->mode & SYS_KIT_MODE_3D))
            return SYS_KIT_ERR_INVALID_PARAM;
        // minDistance needs no check of its own for infinity, since it cannot exceed a finite
        // maxDistance.
        if (!(minDistance > 0.0f) || !(maxDistance >= minDistance) || !Finite(maxDistance))
            return SYS_KIT_ERR_INVALID_PARAM;
        SysAudioVoiceSetDistances(slot.voice, minDistance, maxDistance);
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelIsPlaying(SysKitChannel channel, bool* playing) {
    if (!playing)
        return SYS_KIT_ERR_INVALID_PARAM;
    *playing = false;
    // The lambda runs only for a live channel, so an ended one leaves playing false and returns
    // SYS_KIT_ERR_INVALID_HANDLE.
    return OnChannel(channel, [playing](Slot&) {
        *playing = true;
        return SYS_KIT_OK;
    });
}

SysKitResult SysKitChannelGetPosition(SysKitChannel channel, uint32_t* bytes) {
    if (!bytes)
        return SYS_KIT_ERR_INVALID_PARAM;
    return OnChannel(channel, [bytes](Slot& slot) {
        *bytes = SysAudioVoiceGetCursor(slot.voice);
        return SYS_KIT_OK;
    });
}

// ---------------------------------------------------------------------------
// Set-up

void SysKitSetDrivers(const SysKitDriverSetup* drivers, uint32_t count) {
    Hold hold(K().lock);
    K().drivers.clear();
    // A null list or a count of 0 leaves drivers empty, which brings the default pair back.
    for (uint32_t i = 0; drivers && i < count; ++i) {
        const SysKitDriverSetup& d = drivers[i];
        std::string name = d.name ? d.name : "";
        if (name.size() > 127)
            name.resize(127);
        K().drivers.push_back(Driver{name, d.caps, d.minFrequency, d.maxFrequency, d.speakerMode});
    }
}

void SysKitSetHardwareChannelCounts(int32_t channels2d, int32_t channels3d) {
    Hold hold(K().lock);
    K().hardware2d = std::max(channels2d, 0);
    K().hardware3d = std::max(channels3d, 0);
}

void SysKitFailCall(SysKitCall call, uint32_t nth, SysKitResult error) {
    // Count is also the size of the failures array, so it and anything above must not be used as
    // an index.
    if (call >= SysKitCall::Count)
        return;
    Hold hold(K().lock);
    K().failures[static_cast<uint32_t>(call)] = Failure{nth, error};
}

// Clears the planned failures, driver list and hardware counts alone; a running system, its sounds
// and its channels stay.
void SysKitResetSetup() {
    Hold hold(K().lock);
    K().drivers.clear();
    K().hardware2d = K().hardware3d = 0;
    for (Failure& f : K().failures)
        f = Failure{};
}

SysKitState SysKitGetState() {
    Hold hold(K().lock);
    SysKitState state{};
    state.sounds = uint32_t(K().sounds.size());
    // Ended voices are left out of the count but not freed, so asking for the state changes
    // nothing.
    for (const Slot& slot : K().slots)
        if (slot.voice && SysAudioVoiceIsPlaying(slot.voice))
            ++state.channelsPlaying;
    const SysKitSystemRec* s = K().system;
    // Without a system the remaining fields keep their zeros, and created stays false.
    if (!s)
        return state;
    state.created = true;
    state.initialised = s->initialised;
    state.softwareChannels = s->softwareChannels;
    state.channels = int32_t(K().slots.size());
    state.speakerMode = s->speakerMode;
    state.dspBufferLength = s->dspBufferLength;
    state.dspBuffers = s->dspBuffers;
    state.output = s->output;
    state.dopplerScale = s->dopplerScale;
    state.distanceFactor = s->distanceFactor;
    state.rolloffScale = s->rolloffScale;
    return state;
}
