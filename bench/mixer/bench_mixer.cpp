// The mixer side by side with OpenAL Soft's loopback device (HRTF and the
// output limiter off, linear resampler), both mixing 10 ms blocks of
// 44.1 kHz 16-bit stereo:
//   mix_28, mix_92    28 and 92 looping mono voices at 22.05 kHz, each at its
//                     own pitch (resampled) and pan: the voice budgets of the
//                     lowest and highest sound quality;
//   mix_3d            44 voices placed in 3-D that move every block;
// the same 44 moving voices driven through the sound-device stand-ins, as
// the sound devices drive them (their calls, locks and deferred commits
// included), against the same OpenAL Soft run:
//   mix_3d_kit        through the sound kit's channel calls;
//   mix_3d_ds         through DirectSound's 3-D buffers and listener commit;
// and one voice resampled from 32 kHz side by side with libsamplerate's
// SRC_LINEAR (16-bit in and out, as the mixer takes and gives them):
//   resample_linear
#include "sys/audio/audio.h"
#include "sys/dsound/dsound.h"
#include "sys/sndkit/sndkit.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// With SYS_AUDIO_RATE at 44,100 this is 441 frames, and the stereo output buffers below hold BLOCK
// * 2 = 882 values. Each timed iteration is credited with one block, so the reported items are
// frames of finished mix, not voices: 44,100 items a second is real time whatever the voice count.
constexpr uint32_t BLOCK = SYS_AUDIO_RATE / 100;   // 10 ms
constexpr uint32_t VOICE_RATE = 22050;

// One voice's settings, read by both sides of a case. The pan serves only the flat cases and the
// position and velocity only the 3-D ones, yet Plans fills them all for each voice.
struct VoicePlan {
    float pitch;   // rate over VOICE_RATE
    float pan;     // -1..1 for 2-D voices
    SysAudioVec position;
    SysAudioVec velocity;   // units per block, for 3-D voices
};

// Half a second of a different sawtooth-and-sine mixture per voice.
std::vector<int16_t> VoicePcm(uint32_t seed) {
    // 11,025 samples. The pitch is a multiple of 110 Hz, so half a second holds a whole number of
    // cycles (55 at 110 Hz) and the loop joins without a step. Seed 8 gives 110 * (1 + 1) = 220
    // Hz; the pattern repeats every seven seeds.
    std::vector<int16_t> pcm(VOICE_RATE / 2);
    const double hz = 110.0 * (1 + seed % 7);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / VOICE_RATE;
        // The sine stays within 2500 and the fmod term adds 0 to 500, so a sample never exceeds
        // 3000 in size. That is far inside 16 bits and leaves headroom when many voices are
        // summed.
        pcm[i] = static_cast<int16_t>(2500 * std::sin(2 * M_PI * hz * t) + 500 * std::fmod(t * hz * 3, 1.0));
    }
    return pcm;
}

std::vector<VoicePlan> Plans(uint32_t count) {
    // The count is the seed, so two runs with the same count draw identical voices. This is what
    // lets the two sides of a case, and all the 44-voice cases, be compared. The draws must keep
    // one fixed order, because each takes the next numbers from the same generator.
    std::mt19937 rng(count);
    std::uniform_real_distribution<float> pitch(0.8f, 1.25f), unit(-1.0f, 1.0f);
    std::vector<VoicePlan> plans(count);
    for (VoicePlan& p : plans) {
        p.pitch = pitch(rng);
        p.pan = unit(rng);
        // Each axis lies within 20 units of the listener at the origin, and a velocity component
        // is at most 0.05 units a block, which is 5 units a second at 10 ms blocks.
        p.position = {20 * unit(rng), 20 * unit(rng), 20 * unit(rng)};
        p.velocity = {0.05f * unit(rng), 0.05f * unit(rng), 0.05f * unit(rng)};
    }
    return plans;
}

// Moves every voice one block along its velocity and hands each mixer its
// new position: the same motion for both, in the timed loop.
template <class SetPosition>
void StepVoices(std::vector<VoicePlan>* plans, SetPosition setPosition) {
    // The index handed to setPosition is the voice's place in the plans, so callers must keep
    // their voice lists in the same order. The new position is stored back into the plan: the
    // motion builds up from block to block and is not wrapped or reset.
    for (uint32_t i = 0; i < plans->size(); ++i) {
        VoicePlan& p = (*plans)[i];
        p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
        setPosition(i, p.position);
    }
}

// ---------------------------------------------------------------------------
// Ours

void MixOurs(benchmark::State& state, uint32_t count, bool placed) {
    // Set before any sample or voice is made and put to "null" again at the end. In between, the
    // timed loop draws each block itself through SysAudioRender.
    SysAudioUseOutput("capture");
    std::vector<VoicePlan> plans = Plans(count);
    std::vector<SysAudioSample> samples;
    std::vector<SysAudioVoice> voices;
    SysAudioListenerSet({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    SysAudioListenerSetRolloff(1.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<int16_t> pcm = VoicePcm(i);
        // The size is in bytes, hence two per sample: 11,025 samples make 22,050 bytes.
        samples.push_back(SysAudioSampleCreate(1, VOICE_RATE, uint32_t(pcm.size() * 2), 0, pcm.data()));
        SysAudioVoice v = SysAudioVoiceCreate(samples.back());
        // The rate is absolute, in hertz, where OpenAL takes a factor: a pitch of 1.2 is 26,460
        // here and 1.2 there.
        SysAudioVoiceSetRate(v, VOICE_RATE * plans[i].pitch);
        SysAudioVoiceSetGain(v, 0.5f);
        // A voice gets either distances and a position or a fixed pair of channel gains, never
        // both. The distances 1 and 100 are the same as in the other 3-D set-ups.
        if (placed) {
            SysAudioVoiceSet3d(v, true);
            SysAudioVoiceSetDistances(v, 1.0f, 100.0f);
            SysAudioVoiceSetPosition(v, plans[i].position);
        } else {
            float left, right;
            SysAudioPanGains(plans[i].pan, &left, &right);
            SysAudioVoiceSetChannelGains(v, left, right);
        }
        SysAudioVoicePlay(v, true);
        voices.push_back(v);
    }
    std::vector<int16_t> out(BLOCK * 2);
    for (auto _ : state) {
        // The moves are inside the timed region, so the 3-D cases include the cost of the position
        // calls; in the flat cases an iteration is the render alone.
        if (placed)
            StepVoices(&plans, [&voices](uint32_t i, SysAudioVec at) { SysAudioVoiceSetPosition(voices[i], at); });
        SysAudioRender(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    // The voices go before the samples they were created from.
    for (SysAudioVoice v : voices)
        SysAudioVoiceDestroy(v);
    for (SysAudioSample s : samples)
        SysAudioSampleRelease(s);
    SysAudioUseOutput("null");
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

// ---------------------------------------------------------------------------
// OpenAL Soft

struct AlLoopback {
    // Members start as null and -1 so that the constructor can return at any failed step: Ready
    // then reports false and the destructor skips what was never made.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALint linear = -1;

    AlLoopback() {
        // The final 0 means no overwriting, so a log level already set in the environment is kept.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // A loopback device plays nothing by itself; it mixes only when alcRenderSamplesSOFT asks,
        // which lets the timed loop set the pace.
        device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!device)
            return;
        // Key and value pairs ended by a 0. The channel and type entries must match the
        // interleaved stereo int16_t buffer rendered into, the frequency must match the rate BLOCK
        // is derived from, and 128 mono sources leave room for the largest case of 92.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, ALCint(SYS_AUDIO_RATE), ALC_HRTF_SOFT, ALC_FALSE,
                                     ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MONO_SOURCES, 128, 0};
        context = alcCreateContext(device, attributes);
        if (!context)
            return;
        // The al calls act on the current context, so this has to come before the resampler query
        // below.
        alcMakeContextCurrent(context);
        const ALint resamplers = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < resamplers; ++i) {
            // The resamplers are numbered by the library, so the linear one is found by name. If
            // none matches, linear stays -1 and the case is skipped instead of being measured with
            // another resampler.
            const char* name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
            if (name && std::strcmp(name, "Linear") == 0)
                linear = i;
        }
    }
    ~AlLoopback() {
        // A context must not be current when it is destroyed, and it must be gone before its
        // device is closed.
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
    }
    // The device needs no test of its own, since a context exists only if the device opened.
    bool Ready() const { return context && linear >= 0; }
};

void MixPeer(benchmark::State& state, uint32_t count, bool placed) {
    // Declared first so that it is destroyed last, after the sources and buffers that live in its
    // context are deleted.
    AlLoopback al;
    if (!al.Ready()) {
        state.SkipWithError("OpenAL Soft's loopback device with a linear resampler is not there");
        return;
    }
    std::vector<VoicePlan> plans = Plans(count);
    std::vector<ALuint> buffers(count), sources(count);
    alGenBuffers(ALsizei(count), buffers.data());
    alGenSources(ALsizei(count), sources.data());
    alListener3f(AL_POSITION, 0, 0, 0);
    // With the default rolloff of 1 the gain is the reference distance over the distance, the
    // latter clamped to 1..100: a voice 20 units away plays at 1/20, and one beyond 100 stays at
    // 1/100.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<int16_t> pcm = VoicePcm(i);
        alBufferData(buffers[i], AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), ALsizei(VOICE_RATE));
        const ALuint s = sources[i];
        alSourcei(s, AL_BUFFER, ALint(buffers[i]));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, al.linear);
        alSourcef(s, AL_PITCH, plans[i].pitch);
        alSourcef(s, AL_GAIN, 0.5f);
        if (placed) {
            alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(s, AL_MAX_DISTANCE, 100.0f);
            alSource3f(s, AL_POSITION, plans[i].position.x, plans[i].position.y, plans[i].position.z);
        } else {
            // A panned 2-D voice: relative to the listener, on the unit
            // circle in front of it, without distance attenuation.
            const float x = plans[i].pan;
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
            // A pan of 0.6 gives (0.6, 0, -0.8), at distance 1. The root needs the pan to stay
            // within -1..1, as Plans draws it. Minus z is the front, because the listener keeps
            // OpenAL's default orientation.
            alSource3f(s, AL_POSITION, x, 0.0f, -std::sqrt(1.0f - x * x));
        }
        alSourcePlay(s);
    }
    std::vector<int16_t> out(BLOCK * 2);
    for (auto _ : state) {
        if (placed)
            StepVoices(&plans, [&sources](uint32_t i, SysAudioVec at) {
                alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
            });
        // The length is in frames, not values or bytes.
        alcRenderSamplesSOFT(al.device, out.data(), ALCsizei(BLOCK));
        benchmark::DoNotOptimize(out.data());
    }
    // Sources first: OpenAL refuses to delete a buffer that is still attached to a source.
    alDeleteSources(ALsizei(count), sources.data());
    alDeleteBuffers(ALsizei(count), buffers.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

// ---------------------------------------------------------------------------
// Through the stand-ins

void MixKit(benchmark::State& state, uint32_t count) {
    SysKitResetSetup();
    SysAudioUseOutput("capture");
    std::vector<VoicePlan> plans = Plans(count);
    SysKitSystem system = nullptr;
    if (SysKitSystemCreate(&system) != SYS_KIT_OK || SysKitInit(system, 128, 0, nullptr) != SYS_KIT_OK) {
        state.SkipWithError("the sound kit did not start");
        return;
    }
    SysKitSet3dSettings(system, 1.0f, 1.0f, 1.0f);
    // The origin doubles as a zero vector: it is also passed as the second vector of the listener
    // and channel attributes.
    const SysKitVector origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    SysKitSet3dListenerAttributes(system, 0, &origin, &origin, &forward, &up);
    std::vector<SysKitChannel> channels;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<int16_t> pcm = VoicePcm(i);
        SysKitSoundInfo info{};
        // The structure is zeroed and told its own size, and the fields after it describe the
        // samples, which are bare PCM without a header that could give their rate or format.
        info.size = sizeof info;
        info.length = uint32_t(pcm.size() * 2);
        info.channels = 1;
        info.defaultFrequency = int32_t(VOICE_RATE);
        info.format = SYS_KIT_FORMAT_PCM16;
        SysKitSound sound = nullptr;
        const uint32_t mode = SYS_KIT_MODE_OPEN_RAW | SYS_KIT_MODE_OPEN_MEMORY | SYS_KIT_MODE_SOFTWARE |
                              SYS_KIT_MODE_LOOP_NORMAL | SYS_KIT_MODE_3D | SYS_KIT_MODE_3D_WORLD;
        SysKitCreateSound(system, pcm.data(), mode, &info, &sound);
        SysKitChannel channel{};
        // Started paused and released by SetPaused below, so the volume, frequency, distances and
        // position are in place before the voice is first mixed.
        SysKitPlaySound(system, -1, sound, true, &channel);
        SysKitChannelSetVolume(channel, 0.5f);
        SysKitChannelSetFrequency(channel, VOICE_RATE * plans[i].pitch);
        SysKitChannelSet3dMinMaxDistance(channel, 1.0f, 100.0f);
        const SysKitVector at{plans[i].position.x, plans[i].position.y, plans[i].position.z};
        SysKitChannelSet3dAttributes(channel, &at, &origin);
        SysKitChannelSetPaused(channel, false);
        channels.push_back(channel);
    }
    std::vector<int16_t> out(BLOCK * 2);
    for (auto _ : state) {
        StepVoices(&plans, [&](uint32_t i, SysAudioVec p) {
            const SysKitVector at{p.x, p.y, p.z};
            SysKitChannelSet3dAttributes(channels[i], &at, &origin);
        });
        // Called once a block, after all channels have moved and before the block is rendered.
        SysKitUpdate(system);
        SysAudioRender(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    SysKitSystemRelease(system);
    SysAudioUseOutput("null");
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

void MixDs(benchmark::State& state, uint32_t count) {
    SysDsResetSetup();
    SysAudioUseOutput("capture");
    std::vector<VoicePlan> plans = Plans(count);
    SysDirectSound8* ds = nullptr;
    SysDirectSoundBuffer* primary = nullptr;
    void* out3d = nullptr;
    // A primary buffer is described with no size and no format; both belong to secondary buffers
    // only.
    SysDsBufferDesc primaryDesc{SYS_DSBUFFERDESC_SIZE, SYS_DSBCAPS_PRIMARYBUFFER | SYS_DSBCAPS_CTRL3D, 0, 0,
                                nullptr, {}};
    // The order matters: each step uses the object the one before it produced, and || stops at the
    // first failure, so no null pointer is called through. The listener is an interface of the
    // primary buffer.
    if (SysDirectSoundCreate8(nullptr, &ds, nullptr) != SYS_DS_OK ||
        ds->SetCooperativeLevel(reinterpret_cast<SysHwnd>(uintptr_t(1)), SYS_DSSCL_PRIORITY) != SYS_DS_OK ||
        ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr) != SYS_DS_OK ||
        primary->QueryInterface(SYS_DS_IID_3DLISTENER, &out3d) != SYS_DS_OK) {
        state.SkipWithError("DirectSound did not start");
        return;
    }
    auto* listener = static_cast<SysDirectSound3dListener*>(out3d);
    listener->SetOrientation(0, 0, 1, 0, 1, 0, SYS_DS3D_IMMEDIATE);
    listener->SetRolloffFactor(1.0f, SYS_DS3D_IMMEDIATE);
    // The byte rate is the sample rate times the 2-byte frame: 44,100 for 16-bit mono at 22,050
    // Hz.
    const SysDsWaveFormat format{1, 1, VOICE_RATE, VOICE_RATE * 2, 2, 16, 0};
    std::vector<SysDirectSoundBuffer*> buffers;
    std::vector<SysDirectSound3dBuffer*> placed;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<int16_t> pcm = VoicePcm(i);
        // The control flags have to be asked for here, at creation; the volume, frequency and 3-D
        // calls below depend on them.
        const SysDsBufferDesc desc{SYS_DSBUFFERDESC_SIZE,
                                   SYS_DSBCAPS_CTRL3D | SYS_DSBCAPS_CTRLVOLUME | SYS_DSBCAPS_CTRLFREQUENCY |
                                       SYS_DSBCAPS_LOCSOFTWARE,
                                   uint32_t(pcm.size() * 2), 0, &format, SYS_DS3DALG_NO_VIRTUALIZATION};
        SysDirectSoundBuffer* buffer = nullptr;
        ds->CreateSoundBuffer(&desc, &buffer, nullptr);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        // Locking the entire buffer from offset 0 yields one unbroken region, so only the first
        // pointer is copied into. Its length n1 equals the PCM size given in the description.
        buffer->Lock(0, 0, &p1, &n1, &p2, &n2, SYS_DSBLOCK_ENTIREBUFFER);
        std::memcpy(p1, pcm.data(), n1);
        buffer->Unlock(p1, n1, p2, n2);
        // The unit is a hundredth of a decibel: 10^(-6.02 / 20) is 0.5, the gain the other set-ups
        // pass directly.
        buffer->SetVolume(-602);   // half
        // Whole hertz only, so the fraction is cut: a pitch of 1.25 gives 27,562 rather than
        // 27,562.5.
        buffer->SetFrequency(uint32_t(VOICE_RATE * plans[i].pitch));
        void* b = nullptr;
        buffer->QueryInterface(SYS_DS_IID_3DBUFFER, &b);
        auto* b3d = static_cast<SysDirectSound3dBuffer*>(b);
        // Deferred settings only collect until the listener commits them, which happens once after
        // this loop for all voices.
        b3d->SetMinDistance(1.0f, SYS_DS3D_DEFERRED);
        b3d->SetMaxDistance(100.0f, SYS_DS3D_DEFERRED);
        b3d->SetPosition(plans[i].position.x, plans[i].position.y, plans[i].position.z, SYS_DS3D_DEFERRED);
        buffer->Play(0, 0, SYS_DSBPLAY_LOOPING);
        buffers.push_back(buffer);
        placed.push_back(b3d);
    }
    listener->CommitDeferredSettings();
    std::vector<int16_t> out(BLOCK * 2);
    for (auto _ : state) {
        StepVoices(&plans, [&](uint32_t i, SysAudioVec p) { placed[i]->SetPosition(p.x, p.y, p.z, SYS_DS3D_DEFERRED); });
        // One commit applies the new positions of all voices together. Without it the block would
        // be mixed with the old ones.
        listener->CommitDeferredSettings();
        SysAudioRender(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The 3-D interface was obtained by QueryInterface and holds its own reference, so it is
        // released as well as its buffer. The same goes for the listener and the primary buffer
        // below.
        placed[i]->Release();
        buffers[i]->Release();
    }
    listener->Release();
    primary->Release();
    ds->Release();
    SysAudioUseOutput("null");
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

void mix_28(benchmark::State& state, bool ours) { ours ? MixOurs(state, 28, false) : MixPeer(state, 28, false); }
void mix_92(benchmark::State& state, bool ours) { ours ? MixOurs(state, 92, false) : MixPeer(state, 92, false); }
void mix_3d(benchmark::State& state, bool ours) { ours ? MixOurs(state, 44, true) : MixPeer(state, 44, true); }
// The peer run is that of mix_3d, repeated under this name so that the case has its own pair to
// compare.
void mix_3d_kit(benchmark::State& state, bool ours) { ours ? MixKit(state, 44) : MixPeer(state, 44, true); }
void mix_3d_ds(benchmark::State& state, bool ours) { ours ? MixDs(state, 44) : MixPeer(state, 44, true); }

// ---------------------------------------------------------------------------
// One voice resampled from 32 kHz

constexpr uint32_t SOURCE_RATE = 32000;

std::vector<int16_t> SourcePcm() {
    // One second of a 440 Hz tone: 440 whole cycles, so both the looping voice and the wrapped
    // reads of the peer join smoothly.
    std::vector<int16_t> pcm(SOURCE_RATE);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i) / SOURCE_RATE));
    return pcm;
}

void ResampleOurs(benchmark::State& state) {
    SysAudioUseOutput("capture");
    const std::vector<int16_t> pcm = SourcePcm();
    SysAudioSample s = SysAudioSampleCreate(1, SOURCE_RATE, uint32_t(pcm.size() * 2), 0, pcm.data());
    SysAudioVoice v = SysAudioVoiceCreate(s);
    // No rate, gain or pan is set, so apart from the looping the voice plays as it was created.
    SysAudioVoicePlay(v, true);
    std::vector<int16_t> out(BLOCK * 2);
    for (auto _ : state) {
        SysAudioRender(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    SysAudioVoiceDestroy(v);
    SysAudioSampleRelease(s);
    SysAudioUseOutput("null");
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

void ResamplePeer(benchmark::State& state) {
    const std::vector<int16_t> pcm = SourcePcm();
    int error = 0;
    // One channel, so the peer writes mono while the mixer writes stereo. The state is kept across
    // iterations, making the blocks one continuous stream.
    SRC_STATE* src = src_new(SRC_LINEAR, 1, &error);
    if (!src) {
        state.SkipWithError("libsamplerate refused SRC_LINEAR");
        return;
    }
    // 320 frames. The one-second source holds exactly 100 such blocks, so the read position wraps
    // from 31,680 to 0 and a block never runs past the end.
    const uint32_t in = SOURCE_RATE / 100;   // 10 ms in, 10 ms out
    // The 16 spare frames are there because the converter carries its position between calls, so a
    // block need not yield exactly 441 frames.
    std::vector<float> inFloat(in), outFloat(BLOCK + 16);
    std::vector<int16_t> out(BLOCK + 16);
    size_t at = 0;
    for (auto _ : state) {
        src_short_to_float_array(pcm.data() + at, inFloat.data(), int(in));
        at = (at + in) % pcm.size();
        // Zeroed so that end_of_input stays 0: more input is to follow.
        SRC_DATA data{};
        data.data_in = inFloat.data();
        data.data_out = outFloat.data();
        data.input_frames = long(in);
        data.output_frames = long(outFloat.size());
        // Output over input: 44,100 / 32,000 = 1.378125, which turns 320 frames into 441.
        data.src_ratio = double(SYS_AUDIO_RATE) / SOURCE_RATE;
        src_process(src, &data);
        // Only the frames actually generated are converted back; the rest of the buffer is not
        // part of this block.
        src_float_to_short_array(outFloat.data(), out.data(), int(data.output_frames_gen));
        benchmark::DoNotOptimize(out.data());
    }
    src_delete(src);
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK);
}

void resample_linear(benchmark::State& state, bool ours) { ours ? ResampleOurs(state) : ResamplePeer(state); }

// Each case is registered twice under one name, as ours and peer, and the final bool picks the
// side.
BENCHMARK_CAPTURE(mix_28, ours, true);
BENCHMARK_CAPTURE(mix_28, peer, false);
BENCHMARK_CAPTURE(mix_92, ours, true);
BENCHMARK_CAPTURE(mix_92, peer, false);
BENCHMARK_CAPTURE(mix_3d, ours, true);
BENCHMARK_CAPTURE(mix_3d, peer, false);
BENCHMARK_CAPTURE(mix_3d_kit, ours, true);
BENCHMARK_CAPTURE(mix_3d_kit, peer, false);
BENCHMARK_CAPTURE(mix_3d_ds, ours, true);
BENCHMARK_CAPTURE(mix_3d_ds, peer, false);
BENCHMARK_CAPTURE(resample_linear, ours, true);
BENCHMARK_CAPTURE(resample_linear, peer, false);

}  // namespace
