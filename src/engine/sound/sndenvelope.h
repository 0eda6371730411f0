// Envelopes: a sound's volume, frequency ratio or pan as keys over time,
// carried in its info record. Keys come in non-decreasing time order; the
// value between two keys is interpolated linearly (attenuations truncate)
// and past the last key it holds the last value.
#pragma once

#include <cstdint>
#include <vector>

struct SndVolumeKey {
    int32_t attenuation;   // hundredths of a decibel
    uint32_t timeMs;
};

struct SndFloatKey {
    float value;           // a frequency ratio or a pan
    uint32_t timeMs;
};

template <class Key>
struct SndEnvelope {
    std::vector<Key> keys;
    uint32_t index = 0;        // the key the current time is at or after
    uint32_t elapsedMs = 0;    // since the envelope started
};

// Adds a key; false (nothing added) for one earlier than the last. When the
// first key is not at time 0, a key of its value at 0 goes before it.
bool SndEnvelopeAddKey(SndEnvelope<SndVolumeKey>* envelope, int32_t attenuation, uint32_t timeMs);
bool SndEnvelopeAddKey(SndEnvelope<SndFloatKey>* envelope, float value, uint32_t timeMs);

// Moves the envelope on by ms and gives its value then; false once the
// time is past the last key (the value is the last key's) or the envelope
// has no keys (the value is left alone).
bool SndEnvelopeAdvance(SndEnvelope<SndVolumeKey>* envelope, uint32_t ms, int32_t* attenuation);
bool SndEnvelopeAdvance(SndEnvelope<SndFloatKey>* envelope, uint32_t ms, float* value);
