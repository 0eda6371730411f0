// The sound device interface: the one way the sound engine reaches an output.
//
// Four back ends implement it, each one static object: the DirectSound
// device, the sound-kit device, the mute device (consumes buffers, plays
// nothing, keeps positions moving: mutedev.h) and the null device (does
// nothing at all: nulldev.h). The engine keeps a pointer to the current one
// and never holds a back-end type.
//
// Buffers are the back end's own objects behind the opaque CSndBuffer:
// reference counted, holding 16-bit PCM in the format they were made with,
// either static (all the data, written once) or a stream's ring (created
// with SND_FLAG_STREAMING, written piecewise with Lock and Unlock while it
// plays). Buffer arguments are never null; a back end may assert it.
//
// Lifecycle: SetOptimizeStereo, then Start; Shutdown ends it. After IsLost
// has reported the output gone the engine calls only ClearLost and
// Shutdown.
//
// Threads: everything may be called from the game thread. The decode thread
// also calls CreateSound, GetPlayPosition, Lock, PlayToEnd, SetVolume and
// Unlock, on buffers the game thread may be playing, positioning or
// releasing at the same time: a back end must take that.
//
// The null device answers 0, false or null from every operation with a
// result, and the engine copes with that everywhere (no buffer: no sound).
#pragma once

#include "base/rtl/math/math.h"
#include "engine/sound/sndinfo.h"

#include <cstdint>

// The standard wave format record (18 bytes in files and messages).
struct SndWaveFormat {
    uint16_t formatTag = 1;       // 1: PCM
    uint16_t channels = 1;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
    uint16_t extraSize = 0;
};
constexpr uint16_t SND_WAVE_FORMAT_PCM = 1;

// 16-bit PCM with the derived fields filled in.
inline SndWaveFormat SndPcmFormat(uint16_t channels, uint32_t samplesPerSec) {
    SndWaveFormat format;
    format.channels = channels;
    format.samplesPerSec = samplesPerSec;
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.avgBytesPerSec = samplesPerSec * format.blockAlign;
    return format;
}

// The reverb environment, 23 values in this order (see the environment file's
// keys of the same names).
struct SndEnvironment {
    int32_t room;                 // "RoomEffect"
    int32_t roomHF;               // "RoomEffectHF"
    int32_t roomLF;               // "RoomEffectLF"
    float roomRolloffFactor;      // "RoomRolloffFactor"
    float decayTime;              // "DecayTime"
    float decayHFRatio;           // "DecayHFRatio"
    float decayLFRatio;           // "DecayLFRatio"
    int32_t reflections;          // "Reflections"
    float reflectionsDelay;       // "ReflectionsDelay"
    float reflectionsPan[3];      // "ReflectionsPan"
    float echoTime;               // "EchoTime"
    float echoDepth;              // "EchoDepth"
    float modulationTime;         // "ModulationTime"
    float modulationDepth;        // "ModulationDepth"
    int32_t reverb;               // "Reverb"
    float reverbDelay;            // "ReverbDelay"
    float reverbPan[3];           // "ReverbPan"
    float environmentDiffusion;   // "EnvironmentDiffusion"
    float airAbsorptionHF;        // "AirAbsorptionHF"
};
static_assert(sizeof(SndEnvironment) == 92, "23 values of 4 bytes");

// One 3-D sound's occlusion and room levels, 12 values in this order.
struct SndBufferEnvironment {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float unused;                 // no device reads it
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
static_assert(sizeof(SndBufferEnvironment) == 48, "12 values of 4 bytes");

// A back end's buffer; each back end derives its own and casts back.
class CSndBuffer {
protected:
    CSndBuffer() = default;
    ~CSndBuffer() = default;
};

// Speaker layouts (SpeakerLayout).
constexpr uint32_t SND_SPEAKERS_OTHER = 0;
constexpr uint32_t SND_SPEAKERS_QUAD = 1;
constexpr uint32_t SND_SPEAKERS_SURROUND = 2;
constexpr uint32_t SND_SPEAKERS_5_1 = 3;
constexpr uint32_t SND_SPEAKERS_7_1 = 4;

// The operations in the interface's order.
class CSndDevice {
public:
    // A decode task hands its buffer over with one more reference. Returns
    // the new count.
    virtual uint32_t AddRef(CSndBuffer* buffer) = 0;
    // flags: the sound flags; those a back end reads are SND_FLAG_STREAMING
    // (a stream's ring), SND_FLAG_3D, SND_FLAG_FREQUENCY (frequency control)
    // and SND_FLAG_PAN (pan control). With data (bytes bytes in format) the
    // buffer is filled. Null on failure.
    virtual CSndBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                    const void* data) = 0;
    // Releases everything Start made.
    virtual void Shutdown() = 0;
    // Another buffer on the same data, so that a cached sound can play
    // several times at once; null makes the cache drop its copy.
    virtual CSndBuffer* Duplicate(CSndBuffer* buffer) = 0;
    // True once the output is gone for good: the engine shuts down.
    virtual bool IsLost() = 0;

    // Capabilities: hints for diagnostics and options.
    virtual uint32_t HardwareBufferCount() = 0;
    virtual const char* Description() = 0;    // for the crash report
    virtual uint32_t EaxLevel() = 0;          // 0 none, 2..5
    virtual uint32_t HardwareVoices2d() = 0;
    virtual uint32_t HardwareVoices3d() = 0;

    // How far playback has come, in bytes; false when unknown.
    virtual bool GetPlayPosition(CSndBuffer* buffer, uint32_t* position) = 0;
    virtual uint32_t SpeakerLayout() = 0;     // SND_SPEAKERS_*
    virtual const char* Vendor() = 0;         // for the crash report
    // False: the engine shuts down again.
    virtual bool Start() = 0;
    // bytes bytes from offset of a ring, in at most two regions (second and
    // secondBytes may be null when the caller cannot take a second). False on
    // failure.
    virtual bool Lock(CSndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                      void** second, uint32_t* secondBytes) = 0;
    // Applies the info's volume, pan, frequency and 3-D placement, then plays,
    // looping when info->flags has any of SND_FLAGS_DEVICE_LOOP. Non-zero on
    // success.
    virtual uint32_t Play(const SndInfo* info, const SndWaveFormat* format, CSndBuffer* buffer) = 0;
    virtual bool IsPlaying(CSndBuffer* buffer) = 0;
    // Returns the references left.
    virtual uint32_t Release(CSndBuffer* buffer) = 0;

    virtual void SetMaxEaxLevel(uint32_t level) = 0;        // default 5; the engine never calls it
    virtual void SetMaxHardwareBuffers(uint32_t count) = 0; // default 256; the engine never calls it
    virtual void SetOptimizeStereo(bool on) = 0;            // before Start
    virtual void SetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor,
                            float defaultDistance) = 0;
    // Before the decode thread stops.
    virtual void ClearLost() = 0;
    // A looping buffer plays on to its end once and then stops.
    virtual void PlayToEnd(CSndBuffer* buffer) = 0;
    // Once per engine step.
    virtual void FrameWork() = 0;
    virtual void SetFrequency(CSndBuffer* buffer, uint32_t samplesPerSec) = 0;
    // At each 3-D commit: where the listener is and where it faces.
    virtual void UpdateListener(const CVector3& position, const CVector3& front) = 0;
    virtual void SetEnvironment(const SndEnvironment& environment) = 0;
    virtual void SetPan(CSndBuffer* buffer, float pan) = 0;   // -1..1
    virtual void SetPosition(CSndBuffer* buffer, const CVector3& position) = 0;
    virtual void SetBufferEnvironment(CSndBuffer* buffer, const SndBufferEnvironment& environment) = 0;
    virtual void SetVolume(CSndBuffer* buffer, int32_t attenuation) = 0;
    // Pairs with Lock: the pointers and counts it gave. Non-zero on success.
    virtual uint32_t Unlock(CSndBuffer* buffer, void* first, uint32_t firstBytes, void* second,
                            uint32_t secondBytes) = 0;

protected:
    CSndDevice() = default;
    ~CSndDevice() = default;
};
