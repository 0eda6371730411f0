// Mirroring an image in place, horizontally, vertically or both, in any of
// its formats. Block-compressed levels are mirrored by moving whole 4 x 4
// blocks and permuting the texel fields inside each block, so no block is
// decoded; levels inside a single block are permuted within their corner of
// it; other partial-block levels go through "ARGB 8888" and are re-encoded.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// The block kinds of the compressed formats; uncompressed levels use their
// bits per pixel (8, 16, 24, 32) as their kind.
constexpr uint32_t IMG_FLIP_KIND_DXT1 = 0;    // colour indices only
constexpr uint32_t IMG_FLIP_KIND_DXT23 = 1;   // explicit alpha, colour indices
constexpr uint32_t IMG_FLIP_KIND_DXT45 = 2;   // interpolated alpha indices, colour indices
constexpr uint32_t IMG_FLIP_KIND_DXTA = 3;    // interpolated alpha indices only

// Mirrors a whole level of one kind in one direction. pitch is the byte
// distance between pixel rows, or between block rows.
class ImgFlipper : public THashKeyVal<uint32_t> {
public:
    ImgFlipper(uint32_t kind, uint32_t flipX, uint32_t flipY);
    virtual ~ImgFlipper() = default;
    ImgFlipper(const ImgFlipper&) = delete;
    ImgFlipper& operator=(const ImgFlipper&) = delete;

    virtual void Flip(void* bits, Coord2u dims, uint32_t pitch) const = 0;

    CHashLink m_hashLink;
};

void ImgFlipRegister(ImgFlipper* flipper);
const ImgFlipper* ImgFlipFind(uint32_t kind, uint32_t flipX, uint32_t flipY);

// Mirrors the texels of the dims.x x dims.y rectangle at the top left of
// one block of a kind (dims at most 4 x 4), leaving the rest of the block.
void ImgFlipWithinBlock(void* block, uint32_t kind, Coord2u dims, uint32_t flipX, uint32_t flipY);

// Mirrors every level of an image in place; nothing when both flags are 0.
void ImgFlip(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flipX, uint32_t flipY);

// Registers the 24 flippers: every kind in the three directions.
void ImgFlipRegisterAll();
