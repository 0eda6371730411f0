// The content tables behind color.h, generated from their data files.
#pragma once

#include "game/const/color.h"

constexpr uint32_t GUILD_EMBLEMS = 174;
constexpr uint32_t GUILD_EMBLEMS_VALID = 172;
constexpr uint32_t GUILD_TABARD_SHAPES = 9;
constexpr uint32_t GUILD_TABARD_PATTERNS = 32;

// One row per material, one byte colour per dye colour.
extern const ConstColorBytes s_itemColor[ITEM_MATERIALS][ITEM_COLORS];
extern const uint32_t s_guildEmblem[GUILD_EMBLEMS];
extern const uint32_t s_tabardShape[GUILD_TABARD_SHAPES][2];
extern const uint32_t s_tabardPattern[GUILD_TABARD_PATTERNS];
