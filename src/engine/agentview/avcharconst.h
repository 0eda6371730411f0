// The character status bits and the map kinds that the character views
// read and the character and mission clients write. A header of its own so
// that those clients name them without the views' machinery (graphics,
// models) coming along.
#pragma once

#include <cstdint>

// Character status bits of the visible data.
constexpr uint32_t CHAR_STATUS_MATERIAL_3 = 0x4;
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_STATUS_SEATED = 0x1000;

// Map kinds.
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_MAP_GAME = 1;
constexpr uint32_t MISSION_FLAG_TEAM_COLORS = 0x40000;
