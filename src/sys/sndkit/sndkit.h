// The sound kit: a sound system with its own output drivers, channels and
// 3-D listener, shaped as the sound-kit device uses it, played through our
// mixer (sys/audio).
//
// One system at a time. Every call answers a SysKitResult, SYS_KIT_OK (0) on
// success; out values are left alone on failure unless said otherwise.
//
// Drivers: the kit lists output drivers with a name and capabilities. By
// default they are "Primary Sound Driver" and the mixer's output behind it,
// with equal capabilities: tests set their own list (SysKitSetDrivers).
//
// Sounds are mixer samples made from 16-bit PCM in memory; a channel is a
// mixer voice playing one. A channel handle names one play: once the
// channel has stopped (by itself at its end, by Stop, or with its sound or
// the system) the handle is stale and every call on it answers
// SYS_KIT_ERR_INVALID_HANDLE, even after its slot plays something else.
// Calls on a sound that was released answer the same.
//
// Output: the system starts the mixer's output chosen by the setting
// (ZV_AUDIO, see SysAudioChooseOutput) unless another than "null" already
// runs (a test that renders makes "capture" current first); Release ends the
// output it started. The DSP buffer and the output type set the output's
// latency at Init.
//
// Threads: every call may come from any thread; the kit keeps its tables
// under one lock of its own.
#pragma once

#include <cstdint>

using SysKitResult = int32_t;
constexpr SysKitResult SYS_KIT_OK = 0;
constexpr SysKitResult SYS_KIT_ERR_INVALID_PARAM = 1;
constexpr SysKitResult SYS_KIT_ERR_INVALID_HANDLE = 2;
constexpr SysKitResult SYS_KIT_ERR_UNINITIALIZED = 3;
constexpr SysKitResult SYS_KIT_ERR_INITIALIZED = 4;
constexpr SysKitResult SYS_KIT_ERR_MEMORY = 5;
constexpr SysKitResult SYS_KIT_ERR_NO_CHANNEL = 6;
constexpr SysKitResult SYS_KIT_ERR_OUTPUT = 7;
constexpr SysKitResult SYS_KIT_ERR_FORMAT = 8;

struct SysKitSystemRec;
struct SysKitSoundRec;
using SysKitSystem = SysKitSystemRec*;
using SysKitSound = SysKitSoundRec*;
// A play of a sound; 0 is none.
enum class SysKitChannel : uint64_t { none = 0 };

struct SysKitVector {
    float x, y, z;
};

// Driver capability bits.
constexpr uint32_t SYS_KIT_CAPS_EMULATED = 0x2;      // output emulated in software
constexpr uint32_t SYS_KIT_CAPS_REVERB_2 = 0x100;
constexpr uint32_t SYS_KIT_CAPS_REVERB_3 = 0x200;
constexpr uint32_t SYS_KIT_CAPS_REVERB_4 = 0x400;

// Speaker modes.
constexpr int32_t SYS_KIT_SPEAKERS_STEREO = 2;
constexpr int32_t SYS_KIT_SPEAKERS_QUAD = 3;
constexpr int32_t SYS_KIT_SPEAKERS_SURROUND = 4;     // five channels
constexpr int32_t SYS_KIT_SPEAKERS_5_1 = 5;
constexpr int32_t SYS_KIT_SPEAKERS_7_1 = 6;

// Output types.
constexpr int32_t SYS_KIT_OUTPUT_AUTO = 0;
constexpr int32_t SYS_KIT_OUTPUT_WAVE = 7;            // the wave output: long buffers
constexpr int32_t SYS_KIT_OUTPUT_LOW_LATENCY = 10;    // the low-latency driver family

// Sound modes (added up as the bits they are).
constexpr uint32_t SYS_KIT_MODE_LOOP_OFF = 0x1;
constexpr uint32_t SYS_KIT_MODE_LOOP_NORMAL = 0x2;
constexpr uint32_t SYS_KIT_MODE_2D = 0x8;
constexpr uint32_t SYS_KIT_MODE_3D = 0x10;
constexpr uint32_t SYS_KIT_MODE_SOFTWARE = 0x40;
constexpr uint32_t SYS_KIT_MODE_OPEN_MEMORY = 0x800;
constexpr uint32_t SYS_KIT_MODE_OPEN_RAW = 0x1000;
constexpr uint32_t SYS_KIT_MODE_3D_WORLD = 0x80000;   // positions relative to the world, not the listener

// Sample formats.
constexpr int32_t SYS_KIT_FORMAT_PCM16 = 2;

// What a raw sound from memory is: its size in bytes, channels, rate and
// format. size must be sizeof the record; the rest is zero.
struct SysKitSoundInfo {
    int32_t size;
    uint32_t length;             // bytes of data
    int32_t channels;
    int32_t defaultFrequency;    // samples per second
    int32_t format;              // SYS_KIT_FORMAT_*
    uint8_t reserved[88];
};
static_assert(sizeof(SysKitSoundInfo) == 108);

// ---- the system

SysKitResult SysKitSystemCreate(SysKitSystem* system);
// Stops every channel, frees every sound and ends the output Init started.
SysKitResult SysKitSystemRelease(SysKitSystem system);
SysKitResult SysKitGetNumDrivers(SysKitSystem system, int32_t* count);
// The name, cut to nameBytes - 1 bytes and terminated.
SysKitResult SysKitGetDriverInfo(SysKitSystem system, int32_t driver, char* name, int32_t nameBytes);
// Any out pointer may be null.
SysKitResult SysKitGetDriverCaps(SysKitSystem system, int32_t driver, uint32_t* caps, int32_t* minFrequency,
                                 int32_t* maxFrequency, int32_t* speakerMode);
// Before Init.
SysKitResult SysKitSetSoftwareChannels(SysKitSystem system, int32_t count);
SysKitResult SysKitSetSpeakerMode(SysKitSystem system, int32_t mode);
SysKitResult SysKitSetDspBufferSize(SysKitSystem system, uint32_t bufferLength, int32_t buffers);
SysKitResult SysKitSetOutput(SysKitSystem system, int32_t output);
// Channels: how many plays at once (1..4093); extra must be null.
SysKitResult SysKitInit(SysKitSystem system, int32_t channels, uint32_t flags, void* extra);
SysKitResult SysKitGetHardwareChannels(SysKitSystem system, int32_t* channels2d, int32_t* channels3d,
                                       int32_t* total);
// Frees the slots of channels that have ended.
SysKitResult SysKitUpdate(SysKitSystem system);
SysKitResult SysKitSet3dSettings(SysKitSystem system, float dopplerScale, float distanceFactor, float rolloffScale);
// Listener 0 only; velocity is taken and not used (no Doppler).
SysKitResult SysKitSet3dListenerAttributes(SysKitSystem system, int32_t listener, const SysKitVector* position,
                                           const SysKitVector* velocity, const SysKitVector* forward,
                                           const SysKitVector* up);

// ---- sounds

// Mode: SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_OPEN_RAW with the loop, 2-D
// or 3-D and software bits; the data (info->length bytes) is copied.
SysKitResult SysKitCreateSound(SysKitSystem system, const void* data, uint32_t mode, const SysKitSoundInfo* info,
                               SysKitSound* sound);
SysKitResult SysKitSoundRelease(SysKitSound sound);
// length bytes from offset, wrapping past the end into a second region
// (null and 0 when it does not wrap).
SysKitResult SysKitSoundLock(SysKitSound sound, uint32_t offset, uint32_t length, void** first, void** second,
                             uint32_t* firstLength, uint32_t* secondLength);
SysKitResult SysKitSoundUnlock(SysKitSound sound, void* first, void* second, uint32_t firstLength,
                               uint32_t secondLength);
SysKitResult SysKitSoundGetLength(SysKitSound sound, uint32_t* bytes);

// ---- channels

// channelIndex -1: a free channel. A channel starts at the sound's default
// frequency, volume 1, pan 0, looping endlessly when the sound's mode loops.
SysKitResult SysKitPlaySound(SysKitSystem system, int32_t channelIndex, SysKitSound sound, bool paused,
                             SysKitChannel* channel);
SysKitResult SysKitChannelStop(SysKitChannel channel);
SysKitResult SysKitChannelSetPaused(SysKitChannel channel, bool paused);
SysKitResult SysKitChannelSetVolume(SysKitChannel channel, float volume);   // 0..1
SysKitResult SysKitChannelSetFrequency(SysKitChannel channel, float frequency);
// -1 full left .. 1 full right; a balance: the middle plays both sides at full level.
SysKitResult SysKitChannelSetPan(SysKitChannel channel, float pan);
// -1: endless; 0: ends at the end of this pass; n: n more passes.
SysKitResult SysKitChannelSetLoopCount(SysKitChannel channel, int32_t count);
SysKitResult SysKitChannelSet3dAttributes(SysKitChannel channel, const SysKitVector* position,
                                          const SysKitVector* velocity);
SysKitResult SysKitChannelSet3dMinMaxDistance(SysKitChannel channel, float minDistance, float maxDistance);
// A stale channel answers false with SYS_KIT_ERR_INVALID_HANDLE.
SysKitResult SysKitChannelIsPlaying(SysKitChannel channel, bool* playing);
// The position in bytes of the sound's data.
SysKitResult SysKitChannelGetPosition(SysKitChannel channel, uint32_t* bytes);

// ---- set-up, for tests and diagnostics

struct SysKitDriverSetup {
    const char* name;
    uint32_t caps;
    int32_t minFrequency;
    int32_t maxFrequency;
    int32_t speakerMode;
};

// The calls a failure can be injected into.
enum class SysKitCall : uint32_t {
    SystemCreate,
    GetNumDrivers,
    GetDriverInfo,
    GetDriverCaps,
    SetSoftwareChannels,
    SetSpeakerMode,
    SetDspBufferSize,
    SetOutput,
    Init,
    GetHardwareChannels,
    Update,
    Set3dSettings,
    Set3dListenerAttributes,
    CreateSound,
    SoundLock,
    SoundUnlock,
    PlaySound,
    ChannelCall,          // any of the channel calls
    Count,
};

// Replaces the driver list (copied; names up to 127 bytes); count 0 goes
// back to the default list.
void SysKitSetDrivers(const SysKitDriverSetup* drivers, uint32_t count);
// The hardware channel counts Init reports (default 0 and 0).
void SysKitSetHardwareChannelCounts(int32_t channels2d, int32_t channels3d);
// The nth call of that kind from now (1 the next) fails with error; n 0
// clears it. Once only.
void SysKitFailCall(SysKitCall call, uint32_t nth, SysKitResult error);
// Default drivers and counts, no failure planned.
void SysKitResetSetup();

// What the system was set up with, for tests and the crash report.
struct SysKitState {
    bool created;
    bool initialised;
    int32_t softwareChannels;
    int32_t channels;
    int32_t speakerMode;
    uint32_t dspBufferLength;
    int32_t dspBuffers;
    int32_t output;
    float dopplerScale;
    float distanceFactor;
    float rolloffScale;
    uint32_t sounds;             // alive
    uint32_t channelsPlaying;
};
SysKitState SysKitGetState();
