// The write-only file formats: JPEG through the platform's image library
// (loaded by name on the first write, kept until the process ends) and RAW,
// the bare bytes of level 0.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// "XRGB 8888", one level, at quality 95. 0 when the image cannot be
// written or the library is not there; the output may then hold part of a
// file.
uint32_t ImgJpegWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out);
// width x height x bit count / 8 bytes of level 0; 0 for more than one
// level or a paletted format.
uint32_t ImgRawWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
