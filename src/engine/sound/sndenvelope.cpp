/*
 * Builds envelopes key by key and steps through them as time passes. One pair of templates serves
 * both key types, with the ValueOf and Lerp overloads supplying what differs. The index only moves
 * forward, which relies on keys being added in time order.
 */
#include "engine/sound/sndenvelope.h"

#include <cstddef>

namespace {

constexpr size_t SND_ENVELOPE_GROWTH = 32;

int32_t ValueOf(const SndVolumeKey& key) { return key.attenuation; }
float ValueOf(const SndFloatKey& key) { return key.value; }

int32_t Lerp(int32_t a, int32_t b, uint32_t t, uint32_t span) {
    // The product needs 64 bits: a change of -10000 at 300000 ms is already -3000000000.
    return int32_t(int64_t(a) + (int64_t(b) - int64_t(a)) * int64_t(t) / int64_t(span));
}
float Lerp(float a, float b, uint32_t t, uint32_t span) { return a + (b - a) * (float(t) / float(span)); }

template <class Key, class Value>
bool AddKey(SndEnvelope<Key>* envelope, Value value, uint32_t timeMs) {
    std::vector<Key>& keys = envelope->keys;
    if (!keys.empty() && timeMs < keys.back().timeMs)
        return false;
    if (keys.size() == keys.capacity())
        keys.reserve(keys.size() + SND_ENVELOPE_GROWTH);
    // Without a key at 0, a time before the first key would make t - a.timeMs wrap around.
    if (keys.empty() && timeMs != 0)
        keys.push_back(Key{value, 0});
    keys.push_back(Key{value, timeMs});
    return true;
}

template <class Key, class Value>
bool Advance(SndEnvelope<Key>* envelope, uint32_t ms, Value* value) {
    const std::vector<Key>& keys = envelope->keys;
    if (keys.empty())
        return false;
    const uint64_t later = uint64_t(envelope->elapsedMs) + ms;
    // Held at the maximum, because a wrapped time would fall behind the key at index.
    envelope->elapsedMs = later > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(later);
    const uint32_t t = envelope->elapsedMs;
    uint32_t i = envelope->index;
    // Keys at the same time are all passed, so the last of them counts and the span below is never
    // 0.
    while (i + 1 < keys.size() && keys[i + 1].timeMs <= t)
        ++i;
    envelope->index = i;
    if (i + 1 >= keys.size()) {
        *value = ValueOf(keys.back());
        return false;
    }
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    *value = Lerp(ValueOf(a), ValueOf(b), t - a.timeMs, b.timeMs - a.timeMs);
    return true;
}

}  // namespace

bool SndEnvelopeAddKey(SndEnvelope<SndVolumeKey>* envelope, int32_t attenuation, uint32_t timeMs) {
    return AddKey(envelope, attenuation, timeMs);
}
bool SndEnvelopeAddKey(SndEnvelope<SndFloatKey>* envelope, float value, uint32_t timeMs) {
    return AddKey(envelope, value, timeMs);
}
bool SndEnvelopeAdvance(SndEnvelope<SndVolumeKey>* envelope, uint32_t ms, int32_t* attenuation) {
    return Advance(envelope, ms, attenuation);
}
bool SndEnvelopeAdvance(SndEnvelope<SndFloatKey>* envelope, uint32_t ms, float* value) {
    return Advance(envelope, ms, value);
}
