// The sound engine's shared vocabulary: linear volumes and attenuations,
// the fade records that carry the levels of the five sound types and of the
// environment, and the packing of short sound names into 32-bit ids.
#pragma once

#include <cstdint>

// Volumes a caller may pass: 0 silent to 1 full.
constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;

// 0..1 to hundredths of a decibel: below 0.01 silent (-10000), else
// 2000 × log10(volume) truncated. A volume outside 0..1 asserts.
int32_t SndVolumeToAttenuation(float volume);
// 10^(attenuation ÷ 2000).
float SndAttenuationToVolume(int32_t attenuation);

// A level that moves from one value to another over a time, under a scale
// (the master volume for the five type records). Times are the engine's
// millisecond clock.
struct SndFade {
    float scale = 1.0f;
    float fromLevel = 1.0f;
    float toLevel = 1.0f;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    int32_t attenuation = 0;   // the current one, scale applied
    uint32_t changing = 0;
};

// Starts the fade from where the record is now towards target over timeMs.
// The current attenuation already carries the scale, which evaluation
// applies again: the starting level is taken without it, so that a fade
// under a master volume below 1 starts where the sound is instead of jumping.
void SndFadeStart(SndFade* fade, float target, uint32_t timeMs, uint32_t nowMs);
// Brings the current attenuation up to now; the fade stays changing until
// its end has passed.
void SndFadeEvaluate(SndFade* fade, uint32_t nowMs);
void SndFadeSetScale(SndFade* fade, float scale);

// The lowest id a packed name takes.
constexpr uint32_t SND_PACKED_NAME_BASE = 0x30000000;
// Packs up to 7 characters (bytes; a terminator ends the name early) into
// an id: lower-case letters count, everything else packs as nothing. j and
// k, q and v, x and z share an index. Long names wrap modulo 2^32.
uint32_t SndPackName(const char* name);
