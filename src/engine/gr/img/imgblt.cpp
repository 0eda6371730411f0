/*
 * Copies images between formats, whole level chains or rectangles, by picking registered blitters.
 * A BltRun plans one pass, or two through an "ARGB 8888" buffer, and holds that buffer and the
 * inverse palette for as long as the levels are worked through. ImgBltLevels runs it once per
 * level. ImgBltRect does so while source and destination still line up, fills the partly covered
 * blocks at the edges from the destination level above, and builds the remaining levels wholly
 * that way. Levels must therefore be done from the largest down. Blitters have to be registered
 * before any of this.
 */
#include "engine/gr/img/imgblt.h"

#include "base/rtl/math/math.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

#include <algorithm>

namespace {

THash<ImgBlitter, ImgBltKey>& BlitterHash() {
    static THash<ImgBlitter, ImgBltKey> s_blitterHash(&ImgBlitter::m_hashLink);
    return s_blitterHash;
}

struct Side {
    Coord2u block;
    uint32_t blockBytes;
};

Side SideOf(uint32_t format) {
    Side side;
    ImgFmtGetBlockDims(&side.block, format);
    side.blockBytes = ImgFmtGetBlockBytes(format);
    return side;
}

// What both entry points set up after their own checks, and take down.
struct BltRun {
    // A null passTwo means that passOne writes straight to the destination; Blt and Passes both go
    // by it.
    const ImgBlitter* passOne = nullptr;
    const ImgBlitter* passTwo = nullptr;
    const uint32_t* destPalette = nullptr;
    const uint32_t* sourcePalette = nullptr;
    uint8_t* inverse = nullptr;
    uint32_t* temp = nullptr;

    BltRun(uint32_t destFormat, const uint32_t* destPal, uint32_t sourceFormat, const uint32_t* sourcePal,
           uint32_t flags, Coord2u region) {
        // A palette is kept just for a paletted format; one passed with another format is ignored
        // and its pointer stays null.
        if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED) {
            ASSERT_MSG(destPal, "destPalette");
            destPalette = destPal;
        }
        if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED) {
            ASSERT_MSG(sourcePal, "sourcePalette");
            sourcePalette = sourcePal;
        }
        // With no paletted side both pointers are null and so count as the same palette, which
        // lets a plain copy within one format take the direct route.
        ImgBltPlan(destFormat, sourceFormat, flags, sourcePalette == destPalette, &passOne, &passTwo);
        // Sized for the first region, at 4 bytes a pixel. Later levels are no larger, so one
        // buffer serves them all.
        const size_t tempBytes = size_t(region.x) * region.y * 4;
        if (passTwo && tempBytes)
            temp = static_cast<uint32_t*>(MEM_ALLOC(tempBytes));
        if (destPalette)
            inverse = ImgPalBuildInverse(destPalette);
    }
    ~BltRun() {
        if (inverse)
            ImgPalFreeInverse(inverse);
        MemFree(temp);
    }
    BltRun(const BltRun&) = delete;
    BltRun& operator=(const BltRun&) = delete;

    void Blt(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, Coord2u dims) const {
        if (!passTwo) {
            passOne->Blt(dest, destPalette, inverse, destPitch, source, sourcePalette, sourcePitch, dims);
            return;
        }
        // An empty region has no buffer, so the two-pass route must stop before it uses temp.
        if (!dims.x || !dims.y)
            return;
        // The buffer is packed tightly at the current width, so its pitch shrinks with the level.
        // It holds colours, not indices, hence the null palettes on its side of each pass.
        passOne->Blt(temp, nullptr, nullptr, dims.x * 4, source, sourcePalette, sourcePitch, dims);
        passTwo->Blt(dest, destPalette, inverse, destPitch, temp, nullptr, dims.x * 4, dims);
    }
    uint32_t Passes() const { return passTwo ? 2 : 1; }
};

// A start in blocks with the fraction of a block that lies before it at the
// current level: start + num / den.
struct Start {
    uint32_t whole;
    uint64_t num = 0;
    uint64_t den = 1;

    // The first whole block, and the part of a block up to it.
    uint32_t Inner() const { return whole + (num ? 1 : 0); }
    // Counted in units of 1 / den, so the distance from the start to Inner() is Remainder() / den
    // blocks.
    uint64_t Remainder() const { return num ? den - num : 0; }
    // Halves the exact position without losing the part below one block: 5 becomes 2 + 1/2, then 1
    // + 1/4, then 0 + 5/8. num stays below den, because an odd whole adds den to num just as den
    // doubles.
    void Halve() {
        if (whole & 1) {
            num += den;
            den *= 2;
        } else if (num) {
            den *= 2;
        }
        whole /= 2;
    }
};

// Moves the inner start of the side with the smaller blocks to where the
// other side's first whole block begins.
void AlignInner(const Start& dest, uint32_t destBlock, int64_t* destInner, const Start& source, uint32_t sourceBlock,
                int64_t* sourceInner) {
    // Both distances to the first whole block are brought to the smaller block's unit and
    // subtracted. Take a destination of 4-pixel blocks starting at 0 + 1/2 and a source of single
    // pixels starting at 2: the source moves by (1 * 1 * 4 - 0) / 2 = 2, to pixel 4. With equal
    // block sizes neither side moves.
    const int64_t rD = int64_t(dest.Remainder()), rS = int64_t(source.Remainder());
    const int64_t dD = int64_t(dest.den), dS = int64_t(source.den);
    if (sourceBlock < destBlock)
        *sourceInner += (rD * dS * int64_t(destBlock / sourceBlock) - rS * dD) / (dS * dD);
    else if (destBlock < sourceBlock)
        *destInner += (rS * dD * int64_t(sourceBlock / destBlock) - rD * dS) / (dS * dD);
}

// Whether the two starts lie at the same place within a pixel and within
// the smaller block.
bool InPhase(const Start& dest, uint32_t destBlock, const Start& source, uint32_t sourceBlock) {
    // Over the common denominator m, the remainder modulo m is the fraction of a pixel.
    // Single-pixel starts 1 and 2 become 1/2 and 1 after one halving, so the remainders are 1 and
    // 0 and the sides are out of phase.
    const uint64_t m = source.den * dest.den;
    if ((dest.num * destBlock * source.den) % m != (source.num * sourceBlock * dest.den) % m)
        return false;
    if (destBlock > 1 || sourceBlock > 1) {
        // Repeats the test in units of the smaller block. The division gives 0 on the side whose
        // block is smaller, and max turns that into a factor of 1.
        const uint64_t d = dest.num * source.den * std::max<uint64_t>(1, destBlock / sourceBlock);
        const uint64_t s = source.num * dest.den * std::max<uint64_t>(1, sourceBlock / destBlock);
        if (d % m != s % m)
            return false;
    }
    return true;
}

}  // namespace

void ImgBltRegister(ImgBlitter* blitter) {
    ASSERT(blitter);
    // One blitter per combination of formats and flags; a second one under the same key is refused
    // here.
    ASSERT(!ImgBltFind(blitter->m_destFormat, blitter->m_sourceFormat, blitter->m_flags));
    BlitterHash().Add(blitter, blitter->GetHash());
}

const ImgBlitter* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags) {
    ImgBltKey key{destFormat, sourceFormat, flags};
    return BlitterHash().Find(key);
}

void ImgBltPlan(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, bool samePalette,
                const ImgBlitter** passOne, const ImgBlitter** passTwo) {
    *passTwo = nullptr;
    // One format under two different palettes is kept off the direct route unless it blends. It
    // goes through "ARGB 8888" instead, where the first pass reads with the source palette and the
    // second writes with the destination's.
    if (destFormat != sourceFormat || (flags & GR_BLT_BLEND) || samePalette) {
        *passOne = ImgBltFind(destFormat, sourceFormat, flags);
        if (*passOne)
            return;
    }
    *passOne = ImgBltFind(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltFind(destFormat, GR_FORMAT_ARGB8888, flags);
    ASSERT_MSG(*passOne, "*passOne");
    ASSERT_MSG(*passTwo, "*passTwo");
}

bool ImgBltIsPossible(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, bool samePalette) {
    if ((flags & GR_BLT_PRESERVE_DEST_RGB) && (flags & GR_BLT_PRESERVE_DEST_ALPHA))
        return false;
    const uint32_t destClass = ImgFmtClassify(destFormat);
    if ((flags & GR_BLT_PRESERVE_DEST_RGB) && !(destClass & IMG_FMT_COLOR))
        return false;
    if ((flags & GR_BLT_PRESERVE_DEST_ALPHA) && !(destClass & IMG_FMT_ALPHA))
        return false;
    // Makes the same choice as ImgBltPlan, without its asserts. The two conditions must change
    // together, or this would promise a blit that the plan can't find.
    if ((destFormat != sourceFormat || (flags & GR_BLT_BLEND) || samePalette) &&
        ImgBltFind(destFormat, sourceFormat, flags))
        return true;
    return ImgBltFind(GR_FORMAT_ARGB8888, sourceFormat, 0) && ImgBltFind(destFormat, GR_FORMAT_ARGB8888, flags);
}

void ImgCalcLevelPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    Coord2u block;
    ImgFmtGetBlockDims(&block, format);
    const uint32_t bpp = ImgFmtGetBitCount(format);
    for (uint32_t level = 0; level < levels; ++level) {
        // A pitch spans one row of blocks, not one row of pixels: width 10 in 4 x 4 blocks at 4
        // bits a pixel gives 12 * 4 * 4 / 8 = 24 bytes, three blocks of 8.
        pitches[level] = MathNextMultiplePow2(width, block.x) * block.y * bpp / 8;
        width = std::max(1u, width / 2);
    }
}

void ImgBltLevels(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                  const uint32_t* destPitches, const void* const* sourceBits, const uint32_t* sourcePalette,
                  uint32_t sourceFormat, const uint32_t* sourcePitches, Coord2u dims, uint32_t levels,
                  uint32_t flags, uint32_t* passes) {
    ASSERT(levels < MAX_LEVEL_COUNT);
    uint32_t destCalc[MAX_LEVEL_COUNT], sourceCalc[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcLevelPitches(destFormat, dims.x, levels, destCalc);
        destPitches = destCalc;
    }
    if (!sourcePitches) {
        ImgCalcLevelPitches(sourceFormat, dims.x, levels, sourceCalc);
        sourcePitches = sourceCalc;
    }
    // Made once for the whole chain, so the plan, the buffer and the inverse palette are shared by
    // the levels.
    BltRun run(destFormat, destPalette, sourceFormat, sourcePalette, flags, dims);
    Coord2u size = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        ASSERT_MSG(destBits[level], "destBits[level]");
        ASSERT_MSG(sourceBits[level], "sourceBits[level]");
        run.Blt(destBits[level], destPitches[level], sourceBits[level], sourcePitches[level], size);
        size = {std::max(1u, size.x / 2), std::max(1u, size.y / 2)};
    }
    if (passes)
        *passes = run.Passes();
}

void ImgBltRect(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
                Coord2u destDims, const uint32_t* destPitches, const void* const* sourceBits,
                const uint32_t* sourcePalette, uint32_t sourceFormat, ImgRect sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* passes) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT_MSG(!(flags & GR_BLT_PRESERVE_DEST_RGB) || !(flags & GR_BLT_PRESERVE_DEST_ALPHA),
               "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)");
    ASSERT_MSG(!(flags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR),
               "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR)");
    ASSERT_MSG(!(flags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA),
               "!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA)");
    const Side d = SideOf(destFormat);
    const Side s = SideOf(sourceFormat);
    // With a block size that is a power of two, size - 1 masks the bits of a position inside its
    // block: for 4, position 8 passes the asserts below and 6 does not.
    const uint32_t destBlockMaskX = d.block.x - 1, destBlockMaskY = d.block.y - 1;
    const uint32_t sourceBlockMaskX = s.block.x - 1, sourceBlockMaskY = s.block.y - 1;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // The rectangle is clipped to the source as well as to the destination:
    // callers pass rectangles of their own, and nothing beyond the source
    // image may be read.
    const uint32_t sourceX1 = std::min(sourceRect.x1, sourceDims.x);
    const uint32_t sourceY1 = std::min(sourceRect.y1, sourceDims.y);
    // The smaller of what the source has left and what the destination has room for: source 10 to
    // 40 of 32 gives 22, and position 48 of 64 leaves 16, so w is 16.
    const uint32_t w = std::min(sourceX1 - sourceRect.x0, destDims.x - destPos.x);
    const uint32_t h = std::min(sourceY1 - sourceRect.y0, destDims.y - destPos.y);
    const ImgRect destRect{destPos.x, destPos.y, destPos.x + w, destPos.y + h};

    ASSERT(levels);
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
    // Nothing to copy: 0 passes are reported, and no blitter is looked up or buffer made.
    if (!w || !h) {
        if (passes)
            *passes = 0;
        return;
    }
    ASSERT(levels < MAX_LEVEL_COUNT);

    uint32_t destCalc[MAX_LEVEL_COUNT], sourceCalc[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcLevelPitches(destFormat, destDims.x, levels, destCalc);
        destPitches = destCalc;
    }
    if (!sourcePitches) {
        ImgCalcLevelPitches(sourceFormat, sourceDims.x, levels, sourceCalc);
        sourcePitches = sourceCalc;
    }
    BltRun run(destFormat, destPalette, sourceFormat, sourcePalette, flags, {w, h});

    const uint32_t dbw = d.block.x, dbh = d.block.y, sbw = s.block.x, sbh = s.block.y;
    Start dx{destPos.x / dbw}, dy{destPos.y / dbh}, sx{sourceRect.x0 / sbw}, sy{sourceRect.y0 / sbh};
    // From here on positions count blocks. x1 and y1 are the ends of the wholly covered blocks and
    // round down at each level, while ox1 and oy1 enclose the partly covered ones and round up: an
    // end of 5 goes 2, 1 against 3, 2.
    uint32_t x1 = (destPos.x + w) / dbw, y1 = (destPos.y + h) / dbh;
    uint32_t ox1 = x1, oy1 = y1;

    uint32_t level = 0;
    for (;;) {
        int64_t xs = dx.Inner(), ys = dy.Inner(), sxs = sx.Inner(), sys = sy.Inner();
        AlignInner(dx, dbw, &xs, sx, sbw, &sxs);
        AlignInner(dy, dbh, &ys, sy, sbh, &sys);
        // No wholly covered block is left. The clipped rectangle is aligned and not empty, so this
        // can't happen at level 0. The loop at the end takes over at this same level.
        if (int64_t(x1) <= xs || int64_t(y1) <= ys) {
            ASSERT(level);
            break;
        }
        ASSERT_MSG(destBits[level], "destBits[level]");
        ASSERT_MSG(sourceBits[level], "sourceBits[level]");
        auto* dest = static_cast<uint8_t*>(destBits[level]) + uint64_t(ys) * destPitches[level] + uint64_t(xs) * d.blockBytes;
        auto* source = static_cast<const uint8_t*>(sourceBits[level]) + uint64_t(sys) * sourcePitches[level] +
                       uint64_t(sxs) * s.blockBytes;
        run.Blt(dest, destPitches[level], source, sourcePitches[level],
                {uint32_t(x1 - xs) * dbw, uint32_t(y1 - ys) * dbh});

        // The partly covered blocks around the whole ones come from the
        // level above, which already mixes old and new contents.
        const uint32_t ixs = uint32_t(xs), iys = uint32_t(ys);
        // Up to four strips: top and bottom take the full outer width, left and right just the
        // rows between them, so no corner is built twice. At level 0 the inner and outer bounds
        // are equal and no strip is built, which ImgBltMipRect relies on.
        if (dy.whole < iys)
            ImgBltMipRect(destBits, destFormat, destDims, destPitches, d.block, d.blockBytes, {dx.whole, dy.whole, ox1, iys}, level);
        if (y1 < oy1)
            ImgBltMipRect(destBits, destFormat, destDims, destPitches, d.block, d.blockBytes, {dx.whole, y1, ox1, oy1}, level);
        if (dx.whole < ixs && iys < y1)
            ImgBltMipRect(destBits, destFormat, destDims, destPitches, d.block, d.blockBytes, {dx.whole, iys, ixs, y1}, level);
        if (x1 < ox1 && iys < y1)
            ImgBltMipRect(destBits, destFormat, destDims, destPitches, d.block, d.blockBytes, {x1, iys, ox1, y1}, level);

        if (++level == levels)
            break;
        // The bounds are moved to the new level before either break below, so the last loop finds
        // them matching level.
        dx.Halve();
        dy.Halve();
        sx.Halve();
        sy.Halve();
        x1 /= 2;
        y1 /= 2;
        ox1 = (ox1 + 1) / 2;
        oy1 = (oy1 + 1) / 2;
        if (x1 <= dx.whole || y1 <= dy.whole)
            break;
        // Once the two sides' pixel grids no longer coincide, a source level would land shifted by
        // part of a pixel or block, so the remaining levels come from the destination itself.
        if (!InPhase(dx, dbw, sx, sbw) || !InPhase(dy, dbh, sy, sbh))
            break;
    }

    // Each pass reads the level finished just before it, so the order matters. The rectangle runs
    // from the start rounded down to the end rounded up and so takes in the partly covered blocks.
    for (; level < levels; ++level) {
        ImgBltMipRect(destBits, destFormat, destDims, destPitches, d.block, d.blockBytes,
                      {dx.whole, dy.whole, ox1, oy1}, level);
        dx.whole /= 2;
        dy.whole /= 2;
        ox1 = (ox1 + 1) / 2;
        oy1 = (oy1 + 1) / 2;
    }
    if (passes)
        *passes = run.Passes();
}

void ImgBltMipRect(void* const* destBits, uint32_t destFormat, Coord2u destDims, const uint32_t* destPitches,
                   Coord2u blockDims, uint32_t blockBytes, ImgRect rect, uint32_t level) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    uint8_t* target = static_cast<uint8_t*>(destBits[level]) + uint64_t(rect.x0) * blockBytes +
                      uint64_t(rect.y0) * destPitches[level];
    // Block x0, y0 of this level covers the two by two blocks from 2 * x0, 2 * y0 in the level
    // above; x0 = 3 reads from block 6.
    uint8_t* source = static_cast<uint8_t*>(destBits[level - 1]) +
                      2 * (uint64_t(rect.x0) * blockBytes + uint64_t(rect.y0) * destPitches[level - 1]);
    uint64_t sw = 2 * uint64_t(rect.x1 - rect.x0) * blockDims.x;
    uint64_t sh = 2 * uint64_t(rect.y1 - rect.y0) * blockDims.y;
    // Near the end of the chain the level above can be smaller than two blocks. With a width of 4,
    // 4-pixel blocks and level 2, sw starts as 8, but level 1 is just 4 >> 1 = 2 pixels wide, so
    // sw becomes 2.
    if (destDims.x < (sw << (level - 1)))
        sw = std::max(1u, destDims.x >> (level - 1));
    if (destDims.y < (sh << (level - 1)))
        sh = std::max(1u, destDims.y >> (level - 1));
    // The two levels are passed as a short chain of their own, larger one first, with the pitches
    // in the same order.
    void* levels[2] = {source, target};
    const uint32_t pitches[2] = {destPitches[level - 1], destPitches[level]};
    ImgBuildMips(levels, destFormat, {uint32_t(sw), uint32_t(sh)}, pitches, 1, 2);
}
