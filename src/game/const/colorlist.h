// The hair and skin colours a character may choose: per race and profession
// a run of a colour list, one list per sex, and a flag word per entry.
#pragma once

#include "game/const/color.h"
#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_COLOR_RACES = 4;
constexpr uint32_t CONST_COLOR_HAIR_COLORS = 243;   // entries of each sex's hair list
constexpr uint32_t CONST_COLOR_SKIN_COLORS = 161;   // entries of each sex's skin list

// The colours of a race (0 to 3, the campaign an appearance value reads back
// as) and profession for a sex, and their number in *count (0 where the race
// has none for the profession); null with a count of 0 out of range.
const ConstColorBytes* ConstColorHairGetColors(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
const ConstColorBytes* ConstColorSkinGetColors(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
// The flag word of an entry of the lists; 0 out of range.
uint32_t ConstColorHairGetFlags(uint32_t index);
uint32_t ConstColorSkinGetFlags(uint32_t index);
