// MTEX and MTTX texture files: the block formats with their levels, where
// blocks of a few simple kinds (transparent, of one alpha, of one colour)
// are flagged in a run-coded bit stream instead of stored, and on a 256 x
// 256 terrain texture the blocks along each quarter's borders are rebuilt as
// mirror images of their neighbours.
//
// The probe walks every level record within the bytes; the reader checks
// them again, cuts runs at the level's last block and reads zeros past the
// end of a level, so no file can make it write or read outside its level.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t IMG_MTEX_HEADER_BYTES = 12;
constexpr uint32_t IMG_MTEX_LEVEL_HEADER_BYTES = 8;
constexpr uint32_t IMG_MTEX_PASS_TRANSPARENT = 0x01;
constexpr uint32_t IMG_MTEX_PASS_EXPLICIT_ALPHA = 0x02;
constexpr uint32_t IMG_MTEX_PASS_INTERPOLATED_ALPHA = 0x04;
constexpr uint32_t IMG_MTEX_PASS_SOLID_COLOR = 0x08;
constexpr uint32_t IMG_MTEX_TERRAIN_BORDERS = 0x10;
// Bits of the block column (or row) within a quarter that are borders.
constexpr uint32_t IMG_MTEX_TERRAIN_BORDER_MASK = 0xC0000003;

bool ImgMtexProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);
// Decodes levels levels; false when a level record does not lie within the
// bytes.
bool ImgMtexRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void* const* bits, uint32_t* palette);
// 0 for a format that is not a block format, dims of 65536 or more, or no
// levels.
uint32_t ImgMtexWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out);
uint32_t ImgMttxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out);

// Completes the mip chain of a downloaded MTEX file that carries only its
// top level ("DXTN" files may carry more) and writes it again as MTEX. With
// a null state everything happens in one call, answering 1 when written.
// Otherwise each call does one step, creating the record in *state on the
// first; calls answer 1 while steps remain, and the last answers the
// write's result and leaves *state null. A file that does not read, or
// that carries more levels than it should, answers 0 and leaves nothing.
struct ImgMtexBloatState;
uint32_t ImgMtexBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out, ImgMtexBloatState** state);
