// The dye mix, open to the tests with colours of their own.
#pragma once

#include "game/const/color.h"

namespace IConstColor {

constexpr uint32_t DYE_MIX_MAX = 4;

// The byte colour of count (1 to DYE_MIX_MAX) dyes mixed.
void MixBytes(const ConstColorBytes* dyes, uint32_t count, ConstColorBytes* mixed);

}  // namespace IConstColor
