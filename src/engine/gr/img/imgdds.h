// DirectDraw Surface files: the packed formats, the block formats by their
// four-character codes, one chain of levels, and cube maps of six chains.
// Header sizes, level counts and chains are measured in 64 bits against the
// bytes; a cube file is refused unless it holds all six chains.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t IMG_DDS_KIND_PLAIN = 0;
constexpr uint32_t IMG_DDS_KIND_VOLUME = 1;
constexpr uint32_t IMG_DDS_KIND_CUBE = 2;

// Bytes of levels 0 .. levels - 1.
uint64_t ImgCalcChainSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels);

bool ImgDdsProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels,
                 uint32_t* kind);
// The probe of the front end's table (any kind) and of its cube reader
// (cube maps whose six chains are all there).
bool ImgDdsProbeImage(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
bool ImgDdsProbeCube(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// The first chain; false when the bytes do not hold its levels.
bool ImgDdsRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette);
// Six chains, face 0 first; false, with nothing copied, unless all six fit.
bool ImgDdsReadCube(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                    void* const* const* faces);
// Every format but "P 8".
uint32_t ImgDdsWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out);
