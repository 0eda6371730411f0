// Mip level generation: every new level is the level above halved by a box
// filter of the format (2 x 2 pixels, or 2 x 1 / 1 x 2 where only one axis
// still shrinks). The filters live in a registry keyed by format, filled by
// ImgRegisterAll.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// A format's filter. Destination rows are dest.x pixels; source rows twice
// that for ShrinkXY and ShrinkX, dest.x for ShrinkY. A pitch of 0 is a
// packed row.
class ImgMipShrink : public THashKeyVal<uint32_t> {
public:
    explicit ImgMipShrink(uint32_t format) { m_key = format; }
    virtual ~ImgMipShrink() = default;
    ImgMipShrink(const ImgMipShrink&) = delete;
    ImgMipShrink& operator=(const ImgMipShrink&) = delete;

    virtual void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                          uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                         uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                         uint32_t sourcePitch) const = 0;

    CHashLink m_hashLink;
};

// Adds a filter that lives until the program ends (start-up only).
void ImgMipRegister(ImgMipShrink* shrink);
const ImgMipShrink* ImgMipFind(uint32_t format);

// Writes levels levelsProvided to levelsRequested - 1, each from the level
// above. pitches may be null, and an entry of 0 is a packed row.
void ImgBuildMips(void* const* levels, uint32_t format, Coord2u topDims, const uint32_t* pitches,
                  uint32_t levelsProvided, uint32_t levelsRequested);

// The alpha-weighted mean of two or four "ARGB 8888" pixels; with equal
// alphas the plain mean (halves up) and that alpha.
uint32_t ImgMipAverage2(uint32_t p, uint32_t q);
uint32_t ImgMipAverage4(uint32_t p, uint32_t q, uint32_t r, uint32_t s);
// A premultiplied "ARGB 8888" pixel as a straight one: each colour channel
// min(255, c * 255 / alpha), remainder dropped; alpha 0 stays as it is.
uint32_t ImgMipUnpremultiply(uint32_t p);

// Registers the filters of the uncompressed formats.
void ImgMipRegisterPixel();
// Registers the filters of the block formats.
void ImgMipRegisterBlock();
