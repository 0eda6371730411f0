// Converting and copying pixels between images.
#include "engine/gr/img/grimage.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>

// Both sides share one dims and no rectangle is involved. A paletted format on either side needs
// its palette.
void GrImageBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, const void* const* sourceBits,
                const uint32_t* sourcePalette, uint32_t sourceFormat, Coord2u dims, uint32_t maxLevels,
                uint32_t bltFlags) {
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // An 8 x 8 image has 4 levels. A maxLevels of 1 gives 1, while 0 or 10 gives all 4, so the
    // count never runs past the chain.
    uint32_t levels = ImgCalcLevelCount(dims);
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    ImgBltLevels(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat, nullptr, dims,
                 levels, bltFlags, nullptr);
}

void GrImageBlt(void* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
                Coord2u destDims, const void* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                ImgRect sourceRect, Coord2u sourceDims, uint32_t maxLevels, uint32_t bltFlags) {
    // A 1 x 1 block makes the masks below 0, so for uncompressed destinations the alignment checks
    // always pass.
    Coord2u destBlock{1, 1};
    if (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED)
        destBlock = {4, 4};
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // OR-ing the values tests them together, as a low bit set in either one survives. With blocks
    // of 4, position 2 and width 8 give 10, and 10 & 3 is 2, which fails.
    ASSERT(!((destPos.x | destDims.x) & (destBlock.x - 1)));
    ASSERT(!((destPos.y | destDims.y) & (destBlock.y - 1)));
    // The source is held to the destination's block size, whatever its own format.
    ASSERT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)));
    ASSERT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)));
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    // The shorter chain sets the limit: 8 x 8 into 4 x 4 has 4 and 3 levels, so 3 are done.
    uint32_t levels = std::min(ImgCalcLevelCount(destDims), ImgCalcLevelCount(sourceDims));
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    // Starts at 0 so that the test below never reads an unset value.
    uint32_t passes = 0;
    ImgBltRect(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette, sourceFormat,
               sourceRect, sourceDims, nullptr, levels, bltFlags, &passes);
    if (passes == 2)
        LogMsg(LOG_SEVERITY_INFO, "GrImageBlt(): %u from %u in two passes", destFormat, sourceFormat);
}
