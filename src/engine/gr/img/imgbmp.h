// Windows bitmap files: uncompressed, bit fields or 8-bit run-length
// encoded; one level, rows stored bottom row first. Heights of 2^31 or
// more (top-down files) are refused, and every offset and size from the
// file is checked in 64 bits against the bytes before it is used.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

bool ImgBmpProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// False when the bytes do not hold what the probe found.
bool ImgBmpRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// "XRGB 8888", "RGB 888", "RGB 565", "RGB 555" and "P 8", one level.
uint32_t ImgBmpWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
// The same, trying 8-bit run-length encoding for "P 8".
uint32_t ImgBmpWriteRle(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                        uint32_t levels, TArray<uint8_t>* out);
