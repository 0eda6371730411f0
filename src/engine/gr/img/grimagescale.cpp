// Building mip levels and rescaling through the bicubic scaler.
#include "engine/gr/img/grimage.h"

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

// Fills levels levelsProvided to levelsRequested - 1, each scaled from the level above it, so bits
// needs a usable pointer for every level up to the last one built. An 8 x 8 image with one level
// given and 0 requested gets its 4 x 4, 2 x 2 and 1 x 1 levels.
void GrImageBuildMips(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsRequested, float sharpness) {
    if (format >= GR_FORMATS) {
        ASSERT(format < GR_FORMATS);
        return;
    }
    if (!levelsProvided) {
        ASSERT(levelsProvided);
        return;
    }
    const uint32_t chain = ImgCalcLevelCount(dims);
    if (!levelsRequested || levelsRequested > chain)
        levelsRequested = chain;
    // Nothing is missing, so the function leaves before it reads bits.
    if (levelsProvided >= levelsRequested)
        return;

    void* const* work = bits;
    void** copy = nullptr;
    // ImgScale is fed ARGB 8888 only. The copy has room for the new levels as well, and the given
    // ones are decoded into it.
    if (format != GR_FORMAT_ARGB8888) {
        copy = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levelsRequested, nullptr);
        ImgBltLevels(copy, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, nullptr, dims, levelsProvided,
                     0, nullptr);
        work = copy;
    }
    // Ascending order matters: each pass reads the level that the pass before it wrote.
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level)
        ImgScale(work[level], ImgLevelDims(dims, level), work[level - 1], ImgLevelDims(dims, level - 1), sharpness);
    if (copy) {
        // Both level arrays and the dimensions start at the first new level, so the given ones are
        // not encoded a second time.
        ImgBltLevels(bits + levelsProvided, palette, format, nullptr, copy + levelsProvided, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, ImgLevelDims(dims, levelsProvided), levelsRequested - levelsProvided,
                     0, nullptr);
        MemFree(copy);
    }
}

// Either end may need a temporary ARGB 8888 copy; when both are already in that format, ImgScale
// reads and writes the caller's memory directly.
void GrImageScale(void* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destDims,
                  const void* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat, Coord2u sourceDims,
                  float sharpness) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    void** sourceCopy = nullptr;
    const void* source = sourceBits;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceCopy = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        const void* const sourceLevels[1] = {sourceBits};
        ImgBltLevels(sourceCopy, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceLevels, sourcePalette, sourceFormat,
                     nullptr, sourceDims, 1, 0, nullptr);
        source = sourceCopy[0];
    }
    void** destCopy = nullptr;
    void* dest = destBits;
    if (destFormat != GR_FORMAT_ARGB8888) {
        destCopy = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        dest = destCopy[0];
    }
    // Both copies must exist by now: source may point into one, and dest into the other, which is
    // encoded into destBits afterwards.
    ImgScale(dest, destDims, source, sourceDims, sharpness);
    if (destCopy) {
        void* const destLevels[1] = {destBits};
        ImgBltLevels(destLevels, destPalette, destFormat, nullptr, destCopy, nullptr, GR_FORMAT_ARGB8888, nullptr,
                     destDims, 1, 0, nullptr);
        MemFree(destCopy);
    }
    if (sourceCopy)
        MemFree(sourceCopy);
}
