// The sound operations the map calls: the facade stops every sound when a
// map goes, places the listener and runs the sound system's frame; the
// ambient map sound plays, stops and turns its own sounds.
//
// The client has no sound engine yet. Until it fills this table the map
// hears an absent sound system (nothing plays, no handle is given), and
// tests install a recording table. The entries carry the sound system's
// names and arguments so that the engine slots in unchanged.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"

#include <cstdint>

// A playing sound; 0 when none was started. Its holder closes it.
using HSound = HHandle;

// The value the map passes when it stops every sound.
constexpr uint32_t MAP_SND_STOP_ALL_VALUE = 500;

struct MapSndServices {
    // Every playing sound, the music and pending decode work stop.
    void (*SndStopAll)(uint32_t value);
    void (*SndSetListener)(const CVector3* position, const CVector3* forward);
    void (*SndUpdate)();
    // A 2-D sound; the low four bits of flags choose its volume type.
    HSound (*SndPlay)(const char16_t* path, uint32_t flags);
    void (*SndStop)(HSound sound, uint32_t fadeMs);
    void (*SndSetHandleVolume)(HSound sound, float volume);
};

// The table in force; never null, and no entry of it is null.
const MapSndServices* MapSnd();
// Installs a table (copied); null brings back the absent sound system, and
// an entry left null answers as the absent system does.
void MapSndSet(const MapSndServices* services);
