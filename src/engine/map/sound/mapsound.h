// The ambient sound of a map: point emitters with up to two sounds and
// three radii each, and two map-wide default sounds. Every map update
// measures the listener's distance to each emitter and decides which sounds
// play and how loud in two channels:
//
// - the mixed channel plays the first sound of every emitter in range,
//   blended by weight (at most four at a time), filled up with the first
//   default sound while the weights add up to less than 1;
// - the exclusive channel plays the second sound of the best placed emitter
//   only, cross-faded with the second default sound.
//
// Sounds are plain 2-D sounds started, stopped and turned through the map's
// sound table (mapsnd.h); the layer never places them. A sound that cannot
// be started stays silent for as long as its voice lives.
//
// Sound names are interned in one table shared by all maps (ASCII case
// folded), each with a count of its holders. Everything runs on the game
// context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"

#include <cstdint>
#include <vector>

using HSound = HHandle;

constexpr uint32_t MAP_SOUND_MAGIC = 0x6D736E64;   // "dnsm"
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint32_t MAP_SOUND_TAG_DEFAULTS = 0;
constexpr uint32_t MAP_SOUND_TAG_EMITTERS = 1;
constexpr uint32_t MAP_SOUND_EMITTER_BYTES = 24;
constexpr uint16_t MAP_SOUND_NO_INDEX = 0xFFFF;
constexpr uint32_t MAP_SOUND_MAX_VOICES = 4;
constexpr uint32_t MAP_SOUND_FADE_OUT_MS = 1000;
constexpr uint32_t MAP_SOUND_FADE_OFF_MS = 500;
constexpr uint32_t MAP_SOUND_FLAGS_MIXED = 0;       // volume type 0
constexpr uint32_t MAP_SOUND_FLAGS_EXCLUSIVE = 3;   // volume type 3

struct MapSoundEmitter {
    const char16_t* first = nullptr;    // interned, or null
    const char16_t* second = nullptr;
    float x = 0, y = 0;
    float inner2 = 0, middle2 = 0, outer2 = 0;   // radii squared
};

struct MapSoundVoice {
    bool failed = false;
    uint32_t touched = 0;   // the update counter of the last update that added it
    int32_t key = -1;       // emitter index, -1 for the map's default
    const char16_t* name = nullptr;
    HSound handle = nullptr;
    float weight = 0;
};

struct MapSoundChannel {
    bool enabled = true;
    uint32_t updateCounter = 0;
    std::vector<MapSoundVoice> voices;
};

struct MapSound {
    MapSoundEmitter defaults;   // only its two names
    std::vector<MapSoundEmitter> emitters;
    MapSoundChannel mixed, exclusive;
};

MapSound* MapSoundCreate();
// The payload with its name list (zero-terminated names one after another,
// ended by an empty one; null: no names). Null when it does not fit or a
// sound index lies beyond the list; emitters with bad radii are dropped.
MapSound* MapSoundLoad(uint32_t bytes, const uint8_t* data, const char16_t* names);
// Drops the names and closes the voices' handles without stopping them.
void MapSoundDestroy(MapSound* sound);
void MapSoundEnable(MapSound* sound, bool exclusiveOn, bool mixedOn);
// One update with the listener's x and y.
void MapSoundUpdate(MapSound* sound, const CVector3& listener);

void MapSoundChannelEnable(MapSoundChannel* channel, bool on);
void MapSoundChannelAdd(MapSoundChannel* channel, int32_t key, const char16_t* name, float weight);
void MapSoundChannelUpdate(MapSoundChannel* channel, uint32_t soundFlags);

// The intern table: take finds or adds a name and counts a holder; drop
// counts one off and frees the entry with its last holder.
const char16_t* MapSoundNameTake(const char16_t* name);
void MapSoundNameDrop(const char16_t* name);
uint32_t MapSoundNameCount();
