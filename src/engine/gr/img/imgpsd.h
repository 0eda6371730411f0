// The flattened image of PSD files (version 1, 8 bits per channel):
// greyscale, indexed and RGB, raw or PackBits on reading, raw on writing.
// Layers, masks and image resources are skipped on reading and written
// empty. One level.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t IMG_PSD_HEADER_BYTES = 26;
constexpr uint32_t PSD_COMP_RAW = 0;
constexpr uint32_t PSD_COMP_RLE = 1;

// "L 8", "P 8", "RGB 888" or "ARGB 8888" (four channels or more). Only
// files whose sections and image data can be there are taken: an indexed
// file needs its 768-byte colour table, and the image data must be long
// enough for the planes it claims.
bool ImgPsdProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// False when the bytes do not hold what the probe found, or a compressed
// row does not fill its row within its byte count. A greyscale file's
// channels after the first are skipped.
bool ImgPsdRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// "ARGB 8888", "RGB 888", "L 8" and "P 8", one level.
uint32_t ImgPsdWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
// One PackBits row into exactly `count` bytes spaced `step` apart, using
// exactly the source bytes given; false otherwise.
bool ImgPsdUnpackRow(const uint8_t* source, uint32_t sourceBytes, uint8_t* dest, uint32_t count, uint32_t step);
