/*
 * Reads a map's ambient sound payload and, on each update, turns the listener's position into
 * weighted voices in a mixed and an exclusive channel. MapSoundUpdate first advances both update
 * counters, then adds the wanted sounds through MapSoundChannelAdd, and last lets
 * MapSoundChannelUpdate start, stop and level the voices. A voice that was not added since its
 * counter advanced counts as no longer wanted. Emitters and defaults hold the counted names;
 * voices only borrow those pointers, so they must not outlive the MapSound.
 */
#include "engine/map/sound/mapsound.h"

#include "core/error/error.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mapsnd.h"

#include <algorithm>

namespace {

// Accepts null because a name may be absent, or not yet read when MapSoundLoad gives up on a
// half-filled sound.
void DropName(const char16_t* name) {
    if (name)
        MapSoundNameDrop(name);
}

// An index of the name list: null for none, false beyond the list.
bool Resolve(const std::vector<const char16_t*>& names, uint16_t index, const char16_t** out) {
    // A successful lookup takes a holder count that the caller must drop again; a failed one
    // leaves *out as it was.
    if (index == MAP_SOUND_NO_INDEX) {
        *out = nullptr;
        return true;
    }
    if (index >= names.size())
        return false;
    *out = MapSoundNameTake(names[index]);
    return true;
}

// The reads are chained in payload order. If the second index is bad, the first name already sits
// in sound->defaults, where MapSoundDestroy finds and drops it.
bool ReadDefaults(CMapReader* r, const std::vector<const char16_t*>& names, MapSound* sound) {
    uint8_t tag = 0;
    uint16_t first = 0, second = 0;
    return r->U8(&tag) && tag == MAP_SOUND_TAG_DEFAULTS && r->U16(&first) && r->U16(&second) &&
           Resolve(names, first, &sound->defaults.first) && Resolve(names, second, &sound->defaults.second);
}

bool ReadEmitters(CMapReader* r, const std::vector<const char16_t*>& names, MapSound* sound) {
    uint8_t tag = 0;
    uint16_t count = 0;
    if (!r->U8(&tag) || tag != MAP_SOUND_TAG_EMITTERS || !r->U16(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t first = 0, second = 0;
        int32_t x = 0, y = 0;
        uint32_t inner = 0, outer = 0, middle = 0;
        // One check covers the whole record: two 16-bit indices and five 32-bit values make 24
        // bytes, so the single reads below go unchecked. The outer radius comes before the middle
        // one.
        if (!r->Has(MAP_SOUND_EMITTER_BYTES))
            return false;
        r->U16(&first), r->U16(&second), r->I32(&x), r->I32(&y), r->U32(&inner), r->U32(&outer), r->U32(&middle);
        // Skipped before any name is resolved, so a dropped emitter holds no names. Equal radii
        // pass.
        if (inner == 0 || inner > middle || middle > outer)
            continue;
        MapSoundEmitter e;
        e.x = float(x), e.y = float(y);
        // Squared as floats, since a radius of 70000 squared, 4.9e9, would overflow 32 bits.
        e.inner2 = float(inner) * float(inner);
        e.middle2 = float(middle) * float(middle);
        e.outer2 = float(outer) * float(outer);
        if (!Resolve(names, first, &e.first))
            return false;
        if (!Resolve(names, second, &e.second)) {
            // The emitter is not in the list yet, so MapSoundDestroy would miss this name.
            DropName(e.first);
            return false;
        }
        sound->emitters.push_back(e);
    }
    return true;
}

void CloseVoices(MapSoundChannel* channel) {
    for (MapSoundVoice& voice : channel->voices)
        HandleCloseSafe(voice.handle);
    channel->voices.clear();
}

}  // namespace

MapSound* MapSoundCreate() { return new MapSound; }

MapSound* MapSoundLoad(uint32_t bytes, const uint8_t* data, const char16_t* names) {
    ASSERT(data || !bytes);
    std::vector<const char16_t*> list;
    // The list points into the caller's text and ends at the first empty name. Without names it
    // stays empty, and every index but MAP_SOUND_NO_INDEX then fails.
    for (const char16_t* name = names; name && *name;) {
        list.push_back(name);
        while (*name)
            ++name;
        ++name;
    }
    MapSound* sound = MapSoundCreate();
    CMapReader r(data, data ? data + bytes : nullptr);
    uint32_t magic = 0, version = 0;
    uint8_t end = 0;
    // The order of this chain is the payload's layout, closed by an end byte of 255.
    if (!(r.U32(&magic) && r.U32(&version) && magic == MAP_SOUND_MAGIC && version == MAP_SOUND_VERSION &&
          ReadDefaults(&r, list, sound) && ReadEmitters(&r, list, sound) && r.U8(&end) && end == 255)) {
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundDestroy(MapSound* sound) {
    ASSERT(sound);
    DropName(sound->defaults.first);
    DropName(sound->defaults.second);
    for (const MapSoundEmitter& e : sound->emitters) {
        DropName(e.first);
        DropName(e.second);
    }
    CloseVoices(&sound->mixed);
    CloseVoices(&sound->exclusive);
    delete sound;
}

void MapSoundEnable(MapSound* sound, bool exclusiveOn, bool mixedOn) {
    ASSERT(sound);
    MapSoundChannelEnable(&sound->exclusive, exclusiveOn);
    MapSoundChannelEnable(&sound->mixed, mixedOn);
}

// Switching off discards the voices, failed ones included, so after switching on again the next
// update starts everything anew.
void MapSoundChannelEnable(MapSoundChannel* channel, bool on) {
    channel->enabled = on;
    if (on)
        return;
    for (MapSoundVoice& voice : channel->voices)
        if (voice.handle) {
            MapSnd()->SndStop(voice.handle, MAP_SOUND_FADE_OFF_MS);
            HandleClose(voice.handle);
        }
    channel->voices.clear();
}

void MapSoundChannelAdd(MapSoundChannel* channel, int32_t key, const char16_t* name, float weight) {
    if (!channel->enabled)
        return;
    for (MapSoundVoice& voice : channel->voices)
        if (voice.key == key) {
            // A second add of one key within an update sums the weights; the first add of a new
            // update replaces the old weight. The voice keeps its handle, so its sound plays on
            // without a restart.
            if (voice.touched == channel->updateCounter) {
                voice.weight += weight;
            } else {
                voice.touched = channel->updateCounter;
                voice.weight = weight;
            }
            return;
        }
    MapSoundVoice voice;
    voice.touched = channel->updateCounter;
    voice.key = key;
    voice.name = name;
    voice.weight = weight;
    channel->voices.push_back(voice);
}

void MapSoundChannelUpdate(MapSoundChannel* channel, uint32_t soundFlags) {
    if (!channel->enabled || channel->voices.empty())
        return;
    const uint32_t now = channel->updateCounter;
    // Voices of this update come first, heaviest in front. Kept voices stand ahead of newly added
    // ones, and the stable sort preserves that, so at equal weight a playing sound keeps its place
    // against a newcomer.
    std::stable_sort(channel->voices.begin(), channel->voices.end(),
                     [now](const MapSoundVoice& a, const MapSoundVoice& b) {
                         const bool ta = a.touched == now, tb = b.touched == now;
                         if (ta != tb)
                             return ta;
                         return ta && a.weight > b.weight;
                     });
    float total = 0;
    std::vector<MapSoundVoice> kept;
    for (size_t i = 0; i < channel->voices.size(); ++i) {
        MapSoundVoice& voice = channel->voices[i];
        if (voice.touched != now || i >= MAP_SOUND_MAX_VOICES) {
            if (voice.handle) {
                MapSnd()->SndStop(voice.handle, MAP_SOUND_FADE_OUT_MS);
                HandleClose(voice.handle);
            }
            continue;
        }
        total += voice.weight;
        // The failed mark keeps a sound that would not start from being tried on every update; its
        // weight still counts in the total.
        if (!voice.handle && !voice.failed) {
            voice.handle = MapSnd()->SndPlay(voice.name, soundFlags);
            voice.failed = !voice.handle;
        }
        kept.push_back(voice);
    }
    channel->voices.swap(kept);
    // Volumes are only ever scaled down: a lone weight of 0.3 stays 0.3, while 1 and 0.6 become
    // 0.625 and 0.375.
    if (total < 1)
        total = 1;
    for (const MapSoundVoice& voice : channel->voices)
        if (voice.handle)
            MapSnd()->SndSetHandleVolume(voice.handle, voice.weight / total);
}

void MapSoundUpdate(MapSound* sound, const CVector3& listener) {
    ASSERT(sound);
    ++sound->mixed.updateCounter;
    ++sound->exclusive.updateCounter;
    float sum = 0;
    // Zones for the exclusive channel: full, fading, outside.
    int32_t best = -1;
    uint32_t bestZone = 0;
    float bestD = 0;
    for (size_t i = 0; i < sound->emitters.size(); ++i) {
        const MapSoundEmitter& e = sound->emitters[i];
        const float dx = listener.x - e.x, dy = listener.y - e.y;
        const float d = dx * dx + dy * dy;
        if (d > e.outer2)
            continue;
        // The fade is linear in the squared distance: with radii 500 and 900, a listener at 700
        // gets (810000 - 490000) / (810000 - 250000), about 0.57. With equal radii the division is
        // never reached, as d is then either within inner2 or beyond outer2.
        const float w = d <= e.inner2 ? 1.0f : (e.outer2 - d) / (e.outer2 - e.inner2);
        if (e.first) {
            MapSoundChannelAdd(&sound->mixed, int32_t(i), e.first, w);
            sum += w;
        }
        if (e.second) {
            const uint32_t zone = d <= e.inner2 ? 0 : (d <= e.middle2 ? 1 : 2);
            // The zone counts before the distance, and on a full tie the later emitter wins.
            if (best < 0 || zone < bestZone || (zone == bestZone && d <= bestD)) {
                best = int32_t(i);
                bestZone = zone;
                bestD = d;
            }
        }
    }
    if (sum < 1 && sound->defaults.first)
        MapSoundChannelAdd(&sound->mixed, -1, sound->defaults.first, 1 - sum);
    if (best >= 0) {
        const MapSoundEmitter& e = sound->emitters[size_t(best)];
        // The emitter's sound falls to 0 at the middle radius, and from there the default rises to
        // 1 at the outer one. Only one of the two is added per update, so the other's voice gets
        // stopped with a fade.
        if (bestD <= e.middle2) {
            const float w = bestD <= e.inner2 ? 1.0f : (e.middle2 - bestD) / (e.middle2 - e.inner2);
            MapSoundChannelAdd(&sound->exclusive, best, e.second, w);
        } else if (sound->defaults.second) {
            MapSoundChannelAdd(&sound->exclusive, -1, sound->defaults.second,
                               (bestD - e.middle2) / (e.outer2 - e.middle2));
        }
    } else if (sound->defaults.second) {
        MapSoundChannelAdd(&sound->exclusive, -1, sound->defaults.second, 1);
    }
    MapSoundChannelUpdate(&sound->mixed, MAP_SOUND_FLAGS_MIXED);
    MapSoundChannelUpdate(&sound->exclusive, MAP_SOUND_FLAGS_EXCLUSIVE);
}
