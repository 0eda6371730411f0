// Level geometry and level memory.
//
// An image travels as bits (an array of level pointers, level 0 the
// largest), palette ("P 8" only), format, dims of level 0 and a level count.
// All levels of an image, with its palette, live in one heap block:
//
//   slot table   levelSlots = max(12, levels + 5) pointers; slot i points at
//                level i, slots from levels onward are null
//   palette      1024 bytes, only when asked for a paletted format
//   level data   the levels from the smallest to the largest, each starting
//                on a 4-byte boundary
//
// so that levels added or removed at the top leave the others in place. The
// block pointer is the slot table, and one MemFree releases everything.
//
// A cube block holds six face pointers and then six such areas (slot table
// and level data, never a palette), one per face; each area's size is
// rounded up to a whole pointer so that every slot table stays aligned.
//
// Sizes are kept in 64 bits. Images whose dims come from outside data pass
// ImgCheckGeometry first, which bounds the dims by IMG_MAX_DIM and so every
// size the routines below compute.
#pragma once

#include "engine/gr/img/imgfmt.h"

#include <cstddef>
#include <cstdint>

// The largest width or height an image taken from outside data may have.
constexpr uint32_t IMG_MAX_DIM = 16384;

constexpr uint32_t IMG_PALETTE_ENTRIES = 256;
constexpr uint32_t IMG_PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;
constexpr uint32_t IMG_MIN_LEVEL_SLOTS = 12;
constexpr uint32_t IMG_SPARE_LEVEL_SLOTS = 5;
constexpr uint32_t IMG_CUBE_FACES = 6;

// The number of levels of a full chain; asserts "dims.x" and "dims.y".
uint32_t ImgCalcLevelCount(Coord2u dims);
// Bytes of one level: width and height of the level rounded up to whole
// blocks, times bitCount / 8. The product is formed in 64 bits and returned
// as its low 32 bits, which is exact for every image within IMG_MAX_DIM.
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
uint64_t ImgCalcLevelSize64(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level);

// The guard every reader of outside data applies to what its header claims
// before anything is allocated: a format below GR_FORMATS, dims non-zero and
// at most IMG_MAX_DIM, and a level count from 1 to the full chain.
bool ImgCheckGeometry(uint32_t format, Coord2u dims, uint32_t levels);

struct ImgMemLayout {
    size_t slotBytes;      // levelSlots pointers
    size_t paletteBytes;   // IMG_PALETTE_BYTES or 0
    size_t levelBytes;     // every level, each rounded up to 4 bytes
};
// Asserts "levelSlots > levels".
void ImgMemCalcLayout(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool hasPalette, ImgMemLayout* layout);
// Points the first levels slots at the levels, smallest first from
// levelData, and nulls the slots from levels to levelSlots - 1.
void ImgMemFillSlots(void** slots, uint32_t levelSlots, uint8_t* levelData, uint32_t bitsPerPixel,
                     Coord2u blockSize, Coord2u dims, uint32_t levels);

// levels 0 is the full chain; more than the full chain is capped. With an
// out palette the block holds one for a paletted format and *palette points
// at it; for other formats *palette is null.
void** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette);
void** ImgMemAllocBits(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels,
                       uint32_t** palette);
// The six face pointers come first: faces[f] is face f's bits.
void*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels);
void*** ImgMemAllocCubeBits(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels);

// The block resized to hold levels levels whose top dims are newDims: the
// same block when the heap can resize it in place, else a new one (the old
// one is freed). Levels that both have keep their bytes; new top levels are
// not initialised. Not for paletted formats.
void** ImgMemSetLevelCount(void** bits, uint32_t format, Coord2u newDims, uint32_t levels);
void** ImgMemSetLevelCountBits(void** bits, uint32_t bitsPerPixel, Coord2u blockSize, Coord2u newDims,
                               uint32_t levels);

// Whether bits is a level block of exactly this layout; never asserts on a
// malformed block.
bool ImgMemIsValid(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, bool hasPalette);
bool ImgMemIsValidCube(void* const* const* faces, uint32_t format, Coord2u dims, uint32_t levels);
bool ImgMemIsValidCubeBits(void* const* const* faces, uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims,
                           uint32_t levels);

// The dims of level `level` of an image whose level 0 has dims.
inline Coord2u ImgLevelDims(Coord2u dims, uint32_t level) {
    Coord2u out{level < 32 ? dims.x >> level : 0, level < 32 ? dims.y >> level : 0};
    if (!out.x)
        out.x = 1;
    if (!out.y)
        out.y = 1;
    return out;
}
