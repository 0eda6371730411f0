// Palettes: the inverse palette that conversions into "P 8" read, and
// whether a palette holds any transparency.
#pragma once

#include <cstdint>

// IMG_INVERSE_ENTRIES (imgblt.h) bytes: byte c is the palette index for the
// "RGB 565" code c, byte 65536 the index of the most transparent entry.
// Only entries with alpha 128 or more are searched for colours; a palette
// without any gives every colour byte the transparent entry's index.
uint8_t* ImgPalBuildInverse(const uint32_t* palette);
void ImgPalFreeInverse(uint8_t* inverse);
// 1 when any of the 256 entries has an alpha other than 255.
uint32_t ImgPalHasAlpha(const uint32_t* palette);
