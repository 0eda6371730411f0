// Truevision TGA files: colour-mapped, true-colour and greyscale images,
// raw or run-length encoded, with or without the version 2 footer. One
// level. The probe and reader never trust the header: every count is
// checked against the bytes before anything is copied.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t IMG_TGA_HEADER_BYTES = 18;
constexpr uint32_t IMG_TGA_FOOTER_BYTES = 26;

bool ImgTgaProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// False when the bytes do not hold what the probe found.
bool ImgTgaRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// "ARGB 8888", "ARGB 1555", "RGB 888", "RGB 555", "L 8", "A 8" and "P 8",
// one level; run-length encoded when that is smaller.
uint32_t ImgTgaWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
// The 256-entry palette of a colour map of entrySize 15, 16, 24 or 32 bits;
// entries outside first .. first + length - 1 (which must end by 256) are
// opaque black.
void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* mapData, uint32_t first, uint32_t length,
                        uint32_t entrySize);
