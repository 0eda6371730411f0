// The built-in font's glyph data (made by tools/fontgen).
#pragma once

#include <cstdint>

constexpr uint32_t FONT_BUILT_IN_FIRST = 33;
extern const uint8_t FONT_BUILT_IN_DATA[];
extern const uint32_t FONT_BUILT_IN_BYTES;
