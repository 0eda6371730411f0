// The program's one audio mixer, and where its output goes.
//
// Both sound-device stand-ins (the DirectSound-shaped one and the sound-kit-
// shaped one) sit on this mixer; it is the only place that touches PCM.
//
// Samples and voices
//   A sample holds 16-bit signed PCM, 1 or 2 channels interleaved, at its
//   own rate. It is reference counted: the creator holds one reference,
//   every voice on it holds one. A sample is either static (written once, at
//   creation or through one lock) or a ring (SYS_AUDIO_SAMPLE_RING: a
//   stream's buffer, written piecewise ahead of the voice playing it). Both
//   are locked the same way; the flag only says which it is.
//
//   A voice is play state on a sample: cursor, looping, gains, rate and 3-D
//   placement. Several voices may play one sample at once (a duplicated
//   buffer is a new voice on the same sample). A voice is created stopped,
//   at cursor 0, gain 1, channel gains (1, 1), the sample's own rate, 2-D.
//
// Gains
//   Each output channel of a voice gets
//       gain x channel gain x (3-D voices only) distance gain x pan gain
//   where the distance and pan gains come from the inline functions below,
//   so that tests can compute what they expect. A mono sample feeds both
//   output channels, a stereo one feeds left to left and right to right.
//   The mixer has no pan law of its own for 2-D voices: each façade turns
//   its pan into channel gains by its own law.
//
// Threads
//   Every call may come from any thread. One mutex guards the voices and
//   the sample data; the output mixes under it. Lock hands out staging
//   memory (a copy of the region) and Unlock copies it in under the mutex,
//   so a decode thread may fill a ring while the output plays it.
//
// Outputs
//   Chosen by name, as the display back end is (sys/user/user_backend.h):
//     "null"    discards; cursors move with the replaceable clock
//               (sys/time), so streams refill and one-shots end headless.
//               The default, and what tests use unless they render.
//     "capture" a virtual clock: nothing moves until SysAudioRender mixes
//               frames into the caller's memory (and, if asked, a WAV file).
//     "sdl"     SDL2's audio callback pulls the mix at 44.1 kHz S16 stereo;
//               the only output that touches a device.
//   Voices and samples outlive a change of output.
#pragma once

#include <cmath>
#include <cstdint>

// The mix: 44.1 kHz, signed 16-bit, stereo interleaved.
constexpr uint32_t SYS_AUDIO_RATE = 44100;
constexpr uint32_t SYS_AUDIO_CHANNELS = 2;

// Rates a voice can play at (Hz); others are clamped into this range.
constexpr float SYS_AUDIO_RATE_MIN = 100.0f;
constexpr float SYS_AUDIO_RATE_MAX = 200000.0f;

struct SysAudioSampleRec;
struct SysAudioVoiceRec;
using SysAudioSample = SysAudioSampleRec*;
using SysAudioVoice = SysAudioVoiceRec*;

struct SysAudioVec {
    float x, y, z;
};

// ---------------------------------------------------------------------------
// Samples

constexpr uint32_t SYS_AUDIO_SAMPLE_RING = 0x1;

// A sample of bytes bytes (rounded down to whole frames) with one reference.
// data (may be null: silence) is copied. Null for channels other than 1 or 2,
// a rate of 0, or no memory.
SysAudioSample SysAudioSampleCreate(uint32_t channels, uint32_t samplesPerSec, uint32_t bytes,
                                    uint32_t flags, const void* data);
// Both return the new count; the sample is freed at 0 (null: 0).
uint32_t SysAudioSampleAddRef(SysAudioSample sample);
uint32_t SysAudioSampleRelease(SysAudioSample sample);
uint32_t SysAudioSampleBytes(SysAudioSample sample);
uint32_t SysAudioSampleChannels(SysAudioSample sample);
uint32_t SysAudioSampleRate(SysAudioSample sample);
bool SysAudioSampleIsRing(SysAudioSample sample);

// Hands out bytes bytes from offset, wrapping past the end: the first region
// runs from offset (at most to the end), the second from the start (null and
// 0 when nothing wraps). The regions hold the sample's current data; they are
// staging memory, owned by the sample, that reaches the sample at Unlock.
// False (regions null and 0) for a null sample, bytes 0 or larger than the
// sample, offset outside it, or a sample already locked.
bool SysAudioSampleLock(SysAudioSample sample, uint32_t offset, uint32_t bytes, void** first,
                        uint32_t* firstBytes, void** second, uint32_t* secondBytes);
// Copies the regions given by the last Lock into the sample (counts larger
// than the locked regions are cut to them). False when the pointers are not
// those of the last Lock or nothing is locked; the lock then stays as it was.
bool SysAudioSampleUnlock(SysAudioSample sample, void* first, uint32_t firstBytes, void* second,
                          uint32_t secondBytes);

// ---------------------------------------------------------------------------
// Voices

// Null for a null sample.
SysAudioVoice SysAudioVoiceCreate(SysAudioSample sample);
// Stops the voice and drops its sample reference; the handle is gone.
void SysAudioVoiceDestroy(SysAudioVoice voice);
SysAudioSample SysAudioVoiceSample(SysAudioVoice voice);

// Plays from the current cursor; loop: wraps at the end until told otherwise.
// A one-shot that reaches its end stops and its cursor goes back to 0.
void SysAudioVoicePlay(SysAudioVoice voice, bool loop);
// Stops; the cursor stays where it is.
void SysAudioVoiceStop(SysAudioVoice voice);
// A paused voice keeps playing (IsPlaying) but does not move.
void SysAudioVoicePause(SysAudioVoice voice, bool paused);
// Loop off: the voice plays on to the end of this pass and stops there.
void SysAudioVoiceSetLoop(SysAudioVoice voice, bool loop);
bool SysAudioVoiceIsPlaying(SysAudioVoice voice);
bool SysAudioVoiceIsLooping(SysAudioVoice voice);
// The play cursor in bytes of the sample, a multiple of its frame size.
uint32_t SysAudioVoiceGetCursor(SysAudioVoice voice);
// Moves the cursor (rounded down to a frame; beyond the end: to 0).
void SysAudioVoiceSetCursor(SysAudioVoice voice, uint32_t bytes);

// Linear gains, 0 silent, 1 unchanged; negative or not finite counts as 0.
void SysAudioVoiceSetGain(SysAudioVoice voice, float gain);
void SysAudioVoiceSetChannelGains(SysAudioVoice voice, float left, float right);
// The rate the sample is read at, in frames per second (linear
// interpolation between frames); clamped to SYS_AUDIO_RATE_MIN..MAX.
void SysAudioVoiceSetRate(SysAudioVoice voice, float samplesPerSec);
float SysAudioVoiceGetRate(SysAudioVoice voice);

// 3-D placement, relative to the listener below.
void SysAudioVoiceSet3d(SysAudioVoice voice, bool on);
void SysAudioVoiceSetPosition(SysAudioVoice voice, SysAudioVec position);
// Below minimum the voice is at full gain; beyond maximum it stays at the
// gain of the maximum, or is silent with mute at max. Defaults 1 and 1e9;
// a minimum below 1e-6 counts as 1e-6, a maximum below the minimum as it.
void SysAudioVoiceSetDistances(SysAudioVoice voice, float minDistance, float maxDistance);
void SysAudioVoiceSetMuteAtMax(SysAudioVoice voice, bool mute);

// ---------------------------------------------------------------------------
// The listener

// Defaults: at the origin, front (0, 0, 1), up (0, 1, 0), rolloff 1,
// distance factor 1. Left-handed, as the world is: right = up x front.
void SysAudioListenerSet(SysAudioVec position, SysAudioVec front, SysAudioVec up);
// 0: no distance attenuation; 1: the real world's; up to 10.
void SysAudioListenerSetRolloff(float rolloff);
// Metres per unit of position. Positions and distances share one unit, so
// the gains need none of it; it is kept for the façades that report it.
void SysAudioListenerSetDistanceFactor(float metresPerUnit);
float SysAudioListenerGetDistanceFactor();

// The distance gain of a 3-D voice: inverse distance, scaled by rolloff,
// clamped at the maximum distance.
inline float SysAudioDistanceGain(float distance, float minDistance, float maxDistance, float rolloff,
                                  bool muteAtMax) {
    if (distance > maxDistance) {
        if (muteAtMax)
            return 0.0f;
        distance = maxDistance;
    }
    if (distance <= minDistance)
        return 1.0f;
    return minDistance / (minDistance + rolloff * (distance - minDistance));
}

inline SysAudioVec SysAudioCross(SysAudioVec a, SysAudioVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Where a source lies from the listener, -1 (full left) .. 1 (full right):
// the sine of its angle off the listener's front-up plane. A source at the
// listener, or a listener with no proper right vector, is in the middle.
inline float SysAudio3dPan(SysAudioVec listener, SysAudioVec front, SysAudioVec up, SysAudioVec source) {
    SysAudioVec right = SysAudioCross(up, front);
    SysAudioVec d = {source.x - listener.x, source.y - listener.y, source.z - listener.z};
    float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(rightLength > 1e-12f) || !(distance > 1e-12f))
        return 0.0f;
    float pan = (right.x * d.x + right.y * d.y + right.z * d.z) / (rightLength * distance);
    return pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
}

// The pan law of 3-D voices: equal power, so that a source's loudness does
// not change as it moves around the listener (0.7071 each in the middle).
inline void SysAudioPanGains(float pan, float* left, float* right) {
    const float angle = (pan + 1.0f) * 0.78539816339744831f;   // pi / 4
    *left = std::cos(angle);
    *right = std::sin(angle);
}

// ---------------------------------------------------------------------------
// Outputs

// An output's slot table. start runs when it becomes current (false: it
// cannot run, and the current one stays); stop when another replaces it.
// Neither is called with the mixer's mutex held; stop must return only when
// the output no longer calls SysAudioMixOut.
struct SysAudioOutput {
    const char* name;
    bool (*start)();
    void (*stop)();
};

// Makes the output of that name current; false for an unknown name or one
// that cannot start (the current one then stays).
bool SysAudioUseOutput(const char* name);
void SysAudioRegisterOutput(const SysAudioOutput* output);
const char* SysAudioOutputName();
// The setting that chooses the output: the environment variable ZV_AUDIO,
// "sdl" (the sound device, or "null" when none opens), "null", "capture", or
// unset / "auto" (as "sdl"). The test programs set "null" for themselves and
// the programs they start. Returns the name of the output now current.
const char* SysAudioChooseOutput();
// Back to "null".
void SysAudioEndOutput();
// True once a run: the first time it is asked while the output is "null"
// although the setting asked for the sound device (none could be opened),
// so that the devices on the mixer say it once.
bool SysAudioTakeSilentNote();
// How many frames an output that pulls asks for at a time, from its next
// start: its latency. Default 512; kept within 64..8192.
void SysAudioSetPullFrames(uint32_t frames);
uint32_t SysAudioGetPullFrames();

// What an output that pulls calls (from its own thread): mixes frames stereo
// frames into out and moves every playing voice on.
void SysAudioMixOut(int16_t* out, uint32_t frames);

// "capture" only: mixes the next frames frames into out (may be null) and,
// while a file is open, appends them to it. Returns frames, or 0 when the
// current output is not "capture".
uint32_t SysAudioRender(int16_t* out, uint32_t frames);
// Makes SysAudioRender write a WAV file (44.1 kHz S16 stereo) at path,
// replacing it; null closes the file, as does leaving "capture". False when
// the file cannot be made.
bool SysAudioCaptureToFile(const char* path);

// Voices alive, for tests that look for leaks.
uint32_t SysAudioVoiceCount();
