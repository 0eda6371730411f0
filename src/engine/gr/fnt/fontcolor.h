// Colour ramps of the text: for one page format, text colour and font's four
// coverage levels, the finished page pixel of every coverage value, plain
// and laid over a black shadow of sixteen strengths. Ramps are cached and
// shared by every text of the same colour and levels, and age out after
// FONT_RAMP_MAX_AGE frames without a request.
#pragma once

#include <cstdint>

constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
// 256 plain entries and 16 x 256 shadowed ones.
constexpr uint32_t FONT_RAMP_ENTRIES = 17 * 256;
// Trims without a request after which a ramp is freed.
constexpr uint32_t FONT_RAMP_MAX_AGE = 6001;

// Packs an ARGB colour (alpha in the top byte) into a pixel of format.
using FontPixelProc = uint32_t (*)(uint32_t format, uint32_t argb);

// The FONT_RAMP_ENTRIES pixels of the ramp for this key, built on first
// request; either way the ramp's age becomes 0. The pointer stays valid
// until the ramp is trimmed.
const uint32_t* FontRampGet(uint32_t format, uint32_t argb, const uint8_t levels01[2], const uint8_t levels23[2]);
// The procedure later builds pack their pixels with (FontPackPixel until
// set).
void FontRampSetPixelProc(FontPixelProc proc);
// all false: every ramp ages by one frame and those reaching
// FONT_RAMP_MAX_AGE are freed; all true: every ramp is freed.
void FontRampTrim(bool all);
// Ramps cached now.
uint32_t FontRampCount();

// The image library's pixel conversion from "ARGB 8888" into format.
uint32_t FontPackPixel(uint32_t format, uint32_t argb);
