// The location music: what the sound engine plays when a server names the
// music of a place, as a music value and a music track key.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_MUSIC_LOCATIONS = 23;

// The row of a location music type; false (and 0s) for a type out of range.
bool ConstMusicGetLocation(uint32_t type, uint32_t* value, uint32_t* track);
