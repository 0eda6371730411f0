// PCX files (version 5, run-length encoded, 8 bits per plane, one or three
// planes, the 256-colour palette footer) and DCX files, whose pages are PCX
// files holding a mip chain, page i being level i.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t IMG_PCX_HEADER_BYTES = 128;
// The byte 12 and 256 red, green, blue triples.
constexpr uint32_t IMG_PCX_FOOTER_BYTES = 769;
constexpr uint32_t IMG_DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t IMG_DCX_MAX_PAGES = 1024;

// "P 8", "RGB 888" or "L 8", one level.
bool ImgPcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// One level per page, never more than the full chain of page 0's dims.
bool ImgDcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// False when the bytes do not hold what the probe found. Rows that run out
// of data read on as zeros.
bool ImgPcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// Every page is given the palette: the last page's stays.
bool ImgDcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// "RGB 888", "L 8" and "P 8", one level of at most 65,535 x 65,535.
uint32_t ImgPcxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
// From 1 to 1,024 levels, each page as ImgPcxWrite writes it.
uint32_t ImgDcxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
