/*
 * Converts between linear volume and hundredths of a decibel, steps fades along the millisecond
 * clock, and packs short names into ids. A fade's levels are kept without the scale, while its
 * attenuation has the scale applied. Starting a fade or changing its scale leaves the attenuation
 * alone and marks the record as changing; the next evaluation computes it. Evaluate between a
 * scale change and a new start, because the start divides the stored attenuation by the current
 * scale.
 */
#include "engine/sound/sndutility.h"

#include "core/error/error.h"

#include <cmath>

namespace {

// Index of a..z in the packed alphabet of 23 letters.
constexpr uint8_t s_letterIndex[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
constexpr uint32_t SND_NAME_RADIX = 23;
constexpr uint32_t SND_PACKED_NAME_CHARS = 7;

float Clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

int32_t SndVolumeToAttenuation(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    if (volume < 0.01f)
        return -10000;
    // The cast truncates towards zero: 0.5 gives -602.06, stored as -602.
    const int32_t result = int32_t(2000.0f * std::log10(volume));
    ASSERT(result <= 0);
    return result;
}

float SndAttenuationToVolume(int32_t attenuation) {
    return std::pow(10.0f, float(attenuation) / 2000.0f);
}

void SndFadeStart(SndFade* fade, float target, uint32_t timeMs, uint32_t nowMs) {
    fade->startMs = nowMs;
    fade->endMs = nowMs + timeMs;
    // An attenuation of -602 under a scale of 0.5 gives a starting level of about 1.
    const float current = SndAttenuationToVolume(fade->attenuation);
    // Under a scale of 0 the level is not known from the attenuation: the
    // fade starts at its target, which is where it would be heard from.
    fade->fromLevel = fade->scale > 0.0f ? Clamp01(current / fade->scale) : target;
    fade->toLevel = target;
    fade->changing = 1;
}

void SndFadeEvaluate(SndFade* fade, uint32_t nowMs) {
    // Times wrap with the 32-bit clock: compare differences.
    const int32_t sinceStart = int32_t(nowMs - fade->startMs);
    const int32_t untilEnd = int32_t(fade->endMs - nowMs);
    const int32_t span = int32_t(fade->endMs - fade->startMs);
    // A span of 0 skips the interpolation, so the target applies at once.
    if (untilEnd >= 0 && span > 0) {
        const float spanMs = span <= 1 ? 1.0f : float(span);
        const float level =
            Clamp01(fade->fromLevel + float(sinceStart) / spanMs * (fade->toLevel - fade->fromLevel));
        fade->attenuation = SndVolumeToAttenuation(Clamp01(fade->scale * level));
        return;
    }
    fade->attenuation = SndVolumeToAttenuation(Clamp01(fade->toLevel * fade->scale));
    fade->changing = 0;
}

void SndFadeSetScale(SndFade* fade, float scale) {
    fade->scale = scale;
    fade->changing = 1;
}

uint32_t SndPackName(const char* name) {
    uint32_t index[SND_PACKED_NAME_CHARS] = {};
    uint32_t radix[SND_PACKED_NAME_CHARS] = {};
    bool ended = false;
    for (uint32_t i = 0; i < SND_PACKED_NAME_CHARS; ++i) {
        // Nothing past the terminator is read.
        const char c = ended ? 0 : name[i];
        ended = ended || !c;
        if (c >= 'a' && c <= 'z') {
            index[i] = s_letterIndex[c - 'a'];
            radix[i] = SND_NAME_RADIX;
        } else {
            index[i] = 0;
            // Radix 1 with index 0 passes the later letters through unscaled: "1b" gives 0 + 1 × 1
            // = 1, but "ab" gives 0 + 23 × 1 = 23.
            radix[i] = 1;
        }
    }
    // Horner's rule from the last character, modulo 2^32.
    uint32_t id = index[SND_PACKED_NAME_CHARS - 1];
    for (uint32_t i = SND_PACKED_NAME_CHARS - 1; i-- > 0;)
        id = index[i] + radix[i] * id;
    return SND_PACKED_NAME_BASE + id;
}
