// The blit framework: converts and copies pixels between two images of any
// formats, level by level, through the blitters registered for (destination
// format, source format, flags). A conversion without a direct blitter runs
// in two passes through "ARGB 8888". A blit into a rectangle of a mip-mapped
// destination keeps the smaller levels consistent with the new top level.
//
// The registry is filled by ImgRegisterAll (imgreg.h) before the first blit
// and only read afterwards, so blits may run on any thread.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

constexpr uint32_t GR_BLT_BLEND = 1;                 // the source is laid over the destination
constexpr uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 2;   // only colour is written
constexpr uint32_t GR_BLT_PRESERVE_DEST_RGB = 4;     // only alpha is written

// Levels a blit may walk: at most MAX_LEVEL_COUNT - 1.
constexpr uint32_t MAX_LEVEL_COUNT = 13;

// Bytes of the inverse palette of a "P 8" destination: one index per
// "RGB 565" code, then the index for pixels with alpha below 128.
constexpr uint32_t IMG_INVERSE_ENTRIES = 65537;
constexpr uint32_t IMG_INVERSE_TRANSPARENT = 65536;

struct ImgBltKey {
    uint32_t m_destFormat;
    uint32_t m_sourceFormat;
    uint32_t m_flags;

    // The three fields overlap in the hash: a lookup compares all of them.
    static uint32_t GetHash(uint32_t dest, uint32_t source, uint32_t flags) {
        return (((source << 3) | dest) << 3) | flags;
    }
    uint32_t GetHash() const { return GetHash(m_destFormat, m_sourceFormat, m_flags); }
    bool operator==(const ImgBltKey& other) const {
        return m_destFormat == other.m_destFormat && m_sourceFormat == other.m_sourceFormat &&
               m_flags == other.m_flags;
    }
};

// One conversion. Blt converts a region of dims pixels (for block formats:
// (height + 3) / 4 rows of (width + 3) / 4 blocks) from the first source
// pixel or block to the first destination one; pitches are bytes between
// rows (of blocks). Palettes are given for "P 8" sides only, and destInverse
// (IMG_INVERSE_ENTRIES bytes) with a "P 8" destination.
class ImgBlitter : public ImgBltKey {
public:
    ImgBlitter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags) {
        m_destFormat = destFormat;
        m_sourceFormat = sourceFormat;
        m_flags = flags;
    }
    virtual ~ImgBlitter() = default;
    ImgBlitter(const ImgBlitter&) = delete;
    ImgBlitter& operator=(const ImgBlitter&) = delete;

    virtual void Blt(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destPitch,
                     const void* sourceBits, const uint32_t* sourcePalette, uint32_t sourcePitch,
                     Coord2u dims) const = 0;

    CHashLink m_hashLink;
};

// A blitter whose work is one function: how the blitter tables are written.
using ImgBltFn = void (*)(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                          uint32_t destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                          uint32_t sourcePitch, Coord2u dims);
class ImgBlitterFn final : public ImgBlitter {
public:
    ImgBlitterFn(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, ImgBltFn fn)
        : ImgBlitter(destFormat, sourceFormat, flags), m_fn(fn) {}
    void Blt(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse, uint32_t destPitch,
             const void* sourceBits, const uint32_t* sourcePalette, uint32_t sourcePitch,
             Coord2u dims) const override {
        m_fn(destBits, destPalette, destInverse, destPitch, sourceBits, sourcePalette, sourcePitch, dims);
    }

private:
    ImgBltFn m_fn;
};

// Adds a blitter that lives until the program ends; its key must not be
// registered yet. Only the start-up registrations call it.
// One "ARGB 8888" pixel s blended over d as GR_BLT_BLEND blends, with the
// half of d that the other flags keep: GR_BLT_PRESERVE_DEST_ALPHA keeps its
// alpha, GR_BLT_PRESERVE_DEST_RGB its colour.
uint32_t ImgBltBlendPixel(uint32_t s, uint32_t d);
inline uint32_t ImgBltMergePixel(uint32_t s, uint32_t d, uint32_t flags) {
    const uint32_t b = ImgBltBlendPixel(s, d);
    if (flags & GR_BLT_PRESERVE_DEST_ALPHA)
        return (d & 0xFF000000u) | (b & 0xFFFFFFu);
    if (flags & GR_BLT_PRESERVE_DEST_RGB)
        return (b & 0xFF000000u) | (d & 0xFFFFFFu);
    return b;
}

void ImgBltRegister(ImgBlitter* blitter);

// The blitter with exactly these three values, or null.
const ImgBlitter* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags);
// Whether ImgBltPlan finds blitters for the pair and the blit's flags suit
// the destination's channels: what a caller checks first where a format
// comes from a file, since neither ImgBltPlan nor the blits take a pair
// they cannot do.
bool ImgBltIsPossible(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, bool samePalette);
// Either passOne is a direct blitter and passTwo null, or passOne converts
// into "ARGB 8888" and passTwo from it (fatal when either is missing).
void ImgBltPlan(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, bool samePalette,
                const ImgBlitter** passOne, const ImgBlitter** passTwo);

// Row pitches of levels levels, from the width of level 0.
void ImgCalcLevelPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches);

struct ImgRect {
    uint32_t x0, y0, x1, y1;   // x1 and y1 exclusive
};

// Converts levels levels of two images of the same dims. Pitch arrays may be
// null; passes (may be null) receives 1 or 2.
void ImgBltLevels(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                  const uint32_t* destPitches, const void* const* sourceBits, const uint32_t* sourcePalette,
                  uint32_t sourceFormat, const uint32_t* sourcePitches, Coord2u dims, uint32_t levels,
                  uint32_t flags, uint32_t* passes);

// Copies sourceRect of level 0 (clipped to the source and to the room right
// of and below destPos) to destPos, for levels levels: each level takes the
// source's own level where the two line up exactly and is rebuilt by the
// destination format's mip filter where the rectangle covers it only in
// part. A rectangle that clips to nothing copies nothing (passes 0).
void ImgBltRect(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
                Coord2u destDims, const uint32_t* destPitches, const void* const* sourceBits,
                const uint32_t* sourcePalette, uint32_t sourceFormat, ImgRect sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* passes);

// Rebuilds rect (in blocks of that level) of destination level `level`
// (at least 1) from the level above.
void ImgBltMipRect(void* const* destBits, uint32_t destFormat, Coord2u destDims, const uint32_t* destPitches,
                   Coord2u blockDims, uint32_t blockBytes, ImgRect rect, uint32_t level);
