/*
 * Computes level sizes, and allocates, resizes and checks the single heap blocks that hold an
 * image's level pointers, palette and pixels. ImgMemCalcLayout gives the sizes and ImgMemFillSlots
 * the pointers for allocation and resizing, and the validity checks work out the same layout again
 * and compare. A block records neither its format, its dims nor its slot count. The caller passes
 * the first two each time, while the slot count is recovered from the distance between the block's
 * start and its smallest level, which therefore has to come first in the level data.
 */
#include "engine/gr/img/imgmem.h"

#include "base/rtl/math/math.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t PTR = sizeof(void*);
// A block may be this much larger than its layout needs (heap rounding).
constexpr size_t SPARE_BYTES = 4096;

// 45 bytes become (45 + 3) & ~3 = 48; 48 stays 48.
size_t Round4(uint64_t bytes) { return size_t((bytes + 3) & ~uint64_t(3)); }

uint32_t CapLevels(Coord2u dims, uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

// 1 level gets 12 slots, 9 levels get 14. The result is above levels, so at least one null slot
// ends the list; ImgMemSetLevelCountBits counts levels by it.
uint32_t SlotsFor(uint32_t levels) { return std::max(IMG_MIN_LEVEL_SLOTS, levels + IMG_SPARE_LEVEL_SLOTS); }

// A face's area, rounded so that every face's slot table is aligned for
// its pointers.
size_t FaceBytes(const ImgMemLayout& layout) {
    // With 8-byte pointers, 36 level bytes take 40, so the next face's table starts on a pointer
    // boundary.
    return layout.slotBytes + ((layout.levelBytes + PTR - 1) & ~(PTR - 1));
}

Coord2u BlockOf(uint32_t format) {
    Coord2u block;
    ImgFmtGetBlockDims(&block, format);
    return block;
}

// Whether the slots of one level table point at their levels from
// levelData on, and the rest up to levelSlots are null.
bool SlotsMatch(void* const* slots, uint32_t levelSlots, const uint8_t* levelData, uint32_t bitsPerPixel,
                Coord2u blockSize, Coord2u dims, uint32_t levels) {
    size_t offset = 0;
    // Runs from the smallest level to level 0, the order in which ImgMemFillSlots places them.
    // Pointers are only compared, not followed.
    for (uint32_t i = levels; i-- > 0;) {
        if (slots[i] != levelData + offset)
            return false;
        offset += Round4(ImgCalcLevelSize64(bitsPerPixel, blockSize, dims, i));
    }
    // A slot left over here means that the block holds more levels than the caller claims.
    for (uint32_t i = levels; i < levelSlots; ++i)
        if (slots[i])
            return false;
    return true;
}

}  // namespace

uint32_t ImgCalcLevelCount(Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    const uint32_t m = std::max(dims.x, dims.y);
    const uint32_t high = MathHighBitPos(m);
    uint32_t count = high + 1;
    // A size whose second-highest bit is set gets one more level. 6 is binary 110: high is 2, the
    // count 3 + 1 = 4, with widths 6, 3, 1, 1. 5 is binary 101 and keeps 3: 5, 2, 1.
    if (!MathIsPow2(m) && high > 0 && ((m >> (high - 1)) & 1))
        ++count;
    return count;
}

uint64_t ImgCalcLevelSize64(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
    const Coord2u levelDims = ImgLevelDims(dims, level);
    const uint64_t w = MathNextMultiplePow2(levelDims.x, blockSize.x);
    const uint64_t h = MathNextMultiplePow2(levelDims.y, blockSize.y);
    // The product counts bits, so it can pass 32 bits where the byte count does not: 16384 x 16384
    // at 32 bits is 2^33 bits but 2^30 bytes. Dividing last keeps 4-bit formats exact: a 2 x 2
    // level with 4 x 4 blocks is 4 * 4 * 4 / 8 = 8 bytes.
    return uint64_t(bitCount) * w * h / 8;
}

uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
    return uint32_t(ImgCalcLevelSize64(bitCount, blockSize, dims, level));
}

uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level) {
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), BlockOf(format), dims, level);
}

bool ImgCheckGeometry(uint32_t format, Coord2u dims, uint32_t levels) {
    if (format >= GR_FORMATS)
        return false;
    // Zero dims are refused here because ImgCalcLevelCount asserts on them, and outside data
    // should get false, not an assertion.
    if (!dims.x || !dims.y || dims.x > IMG_MAX_DIM || dims.y > IMG_MAX_DIM)
        return false;
    return levels && levels <= ImgCalcLevelCount(dims);
}

void ImgMemCalcLayout(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool hasPalette, ImgMemLayout* layout) {
    ASSERT(levelSlots > levels);
    layout->slotBytes = size_t(levelSlots) * PTR;
    layout->paletteBytes = hasPalette ? IMG_PALETTE_BYTES : 0;
    size_t bytes = 0;
    // Each level is rounded by itself, as in ImgMemFillSlots; rounding only the sum would make the
    // block too small for the offsets used there.
    for (uint32_t i = 0; i < levels; ++i)
        bytes += Round4(ImgCalcLevelSize64(bitsPerPixel, blockSize, dims, i));
    layout->levelBytes = bytes;
}

void ImgMemFillSlots(void** slots, uint32_t levelSlots, uint8_t* levelData, uint32_t bitsPerPixel,
                     Coord2u blockSize, Coord2u dims, uint32_t levels) {
    size_t offset = 0;
    // For 256 x 256 at 32 bits, level 8 is at offset 0, level 7 at 4 and level 6 at 4 + 16 = 20.
    for (uint32_t i = levels; i-- > 0;) {
        slots[i] = levelData + offset;
        offset += Round4(ImgCalcLevelSize64(bitsPerPixel, blockSize, dims, i));
    }
    for (uint32_t i = levels; i < levelSlots; ++i)
        slots[i] = nullptr;
}

void** ImgMemAllocBits(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels,
                       uint32_t** palette) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
    // Capped before the layout is computed, so slots and level data are sized for the same count.
    levels = CapLevels(dims, levels);
    ASSERT(levels);
    const uint32_t levelSlots = SlotsFor(levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(bitsPerPixel, blockSize, dims, levels, levelSlots, palette != nullptr, &layout);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(layout.slotBytes + layout.paletteBytes + layout.levelBytes));
    auto** slots = reinterpret_cast<void**>(block);
    ImgMemFillSlots(slots, levelSlots, block + layout.slotBytes + layout.paletteBytes, bitsPerPixel, blockSize,
                    dims, levels);
    // The palette lies between the slots and the smallest level. Without an out pointer no room
    // was set aside for one, even for a paletted format.
    if (palette)
        *palette = reinterpret_cast<uint32_t*>(block + layout.slotBytes);
    return slots;
}

void** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    uint32_t** wanted = palette;
    // Clearing wanted as well keeps the 1024 palette bytes out of the block for other formats.
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        wanted = nullptr;
    }
    return ImgMemAllocBits(ImgFmtGetBitCount(format), BlockOf(format), dims, levels, wanted);
}

void*** ImgMemAllocCubeBits(uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
    levels = CapLevels(dims, levels);
    ASSERT(levels);
    const uint32_t levelSlots = SlotsFor(levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(bitsPerPixel, blockSize, dims, levels, levelSlots, false, &layout);
    ASSERT_MSG(!layout.paletteBytes, "!paletteBytes");
    const size_t header = IMG_CUBE_FACES * PTR;
    const size_t face = FaceBytes(layout);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(header + IMG_CUBE_FACES * face));
    auto*** faces = reinterpret_cast<void***>(block);
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        // For DXT1 at 16 x 16 with 8-byte pointers, an area is 96 slot bytes plus 184 level bytes,
        // 280 in all, so face 1 starts at 48 + 280 = 328.
        uint8_t* area = block + header + f * face;
        faces[f] = reinterpret_cast<void**>(area);
        ImgMemFillSlots(faces[f], levelSlots, area + layout.slotBytes, bitsPerPixel, blockSize, dims, levels);
    }
    return faces;
}

void*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemAllocCubeBits(ImgFmtGetBitCount(format), BlockOf(format), dims, levels);
}

void** ImgMemSetLevelCountBits(void** bits, uint32_t bitsPerPixel, Coord2u blockSize, Coord2u newDims,
                               uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(newDims);
    if (levels > full)
        levels = full;
    ASSERT(levels);
    uint32_t prevLevels = 0;
    // Relies on the null slot after the last level. The count has to come from the block because
    // the caller passes only the new one.
    while (bits[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    // An equal count returns the block untouched, whatever newDims says.
    if (levels == prevLevels)
        return bits;

    auto* block = reinterpret_cast<uint8_t*>(bits);
    // Everything before the smallest level is taken as slots. A 1024-byte palette there would be
    // counted as 128 more 8-byte slots, which is why paletted formats are kept out.
    const size_t oldSlots = size_t(static_cast<uint8_t*>(bits[prevLevels - 1]) - block) / PTR;
    // One slot more than levels is needed for the null at the end.
    if (oldSlots >= size_t(levels) + 1) {
        // Keeping the old slot count keeps the start of the level data where it is. The levels
        // that both chains share are the small ones at the front, so none of their bytes move.
        const uint32_t levelSlots = uint32_t(oldSlots);
        ImgMemLayout layout;
        ImgMemCalcLayout(bitsPerPixel, blockSize, newDims, levels, levelSlots, false, &layout);
        const size_t total = layout.slotBytes + layout.levelBytes;
        // A heap that cannot give bytes back keeps a shrunk block at its old
        // size; past the slack a level block may have, take a new one so
        // that the block still passes ImgMemIsValid.
        if (MemRealloc(bits, total, MEM_FLAG_GROW_IN_PLACE, __FILE__, __LINE__) &&
            MemSize(bits) <= total + SPARE_BYTES) {
            // The slots are rewritten only once the resized block is accepted; until then they
            // still hold the old pointers, which the copy below needs.
            ImgMemFillSlots(bits, levelSlots, block + layout.slotBytes, bitsPerPixel, blockSize, newDims, levels);
            return bits;
        }
    }

    void** fresh = ImgMemAllocBits(bitsPerPixel, blockSize, newDims, levels, nullptr);
    // The chains are matched at their small ends. Going from 7 to 8 levels, level 0 is new and
    // level i takes old level i - 1; going from 9 to 7, level i takes old level i + 2.
    for (uint32_t i = 0; i < levels; ++i) {
        uint32_t old;
        if (levels > prevLevels) {
            if (i < levels - prevLevels)
                continue;
            old = i - (levels - prevLevels);
        } else {
            old = i + (prevLevels - levels);
        }
        // The size comes from newDims, so a shared level must have the same dims in both chains,
        // as 64 x 64 has when it was level 2 of 256 x 256.
        std::memcpy(fresh[i], bits[old], size_t(ImgCalcLevelSize64(bitsPerPixel, blockSize, newDims, i)));
    }
    // The caller's old pointer is dead from here on and only the returned one may be used.
    MemFree(bits);
    return fresh;
}

void** ImgMemSetLevelCount(void** bits, uint32_t format, Coord2u newDims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemSetLevelCountBits(bits, ImgFmtGetBitCount(format), BlockOf(format), newDims, levels);
}

bool ImgMemIsValid(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, bool hasPalette) {
    if (!bits)
        return false;
    ASSERT(format < GR_FORMATS);
    levels = CapLevels(dims, levels);
    ASSERT(levels);
    const size_t size = MemSize(bits);
    // Makes sure that slot levels - 1 lies inside the block before it is read below.
    if (size <= size_t(levels) * PTR + PTR)
        return false;
    const size_t paletteBytes = (hasPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED)) ? IMG_PALETTE_BYTES : 0;
    const uintptr_t start = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t smallest = reinterpret_cast<uintptr_t>(bits[levels - 1]);
    // Without this test the unsigned subtraction below would wrap for a level that points before
    // the data.
    if (smallest < start + paletteBytes)
        return false;
    const size_t levelSlots = (smallest - start - paletteBytes) / PTR;
    // A count not above levels would trip the assertion in ImgMemCalcLayout, and one above size /
    // PTR would have SlotsMatch read past the block. A distance that is not a whole number of
    // pointers is rounded down and then fails in SlotsMatch.
    if (levelSlots <= levels || levelSlots > size / PTR)
        return false;
    const uint32_t bpp = ImgFmtGetBitCount(format);
    const Coord2u block = BlockOf(format);
    ImgMemLayout layout;
    ImgMemCalcLayout(bpp, block, dims, levels, uint32_t(levelSlots), paletteBytes != 0, &layout);
    const size_t need = layout.slotBytes + layout.paletteBytes + layout.levelBytes;
    // The upper bound catches a block made for larger levels than the ones claimed.
    if (size < need || size > need + SPARE_BYTES)
        return false;
    const auto* levelData = reinterpret_cast<const uint8_t*>(bits) + layout.slotBytes + layout.paletteBytes;
    return SlotsMatch(bits, uint32_t(levelSlots), levelData, bpp, block, dims, levels);
}

bool ImgMemIsValidCubeBits(void* const* const* faces, uint32_t bitsPerPixel, Coord2u blockSize, Coord2u dims,
                           uint32_t levels) {
    if (!faces)
        return false;
    levels = CapLevels(dims, levels);
    ASSERT(levels);
    const size_t header = IMG_CUBE_FACES * PTR;
    const size_t size = MemSize(faces);
    // Covers the six face pointers and the slots of face 0 up to the one read below.
    if (size <= size_t(levels) * PTR + header + PTR)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(faces);
    // Face 0 must be where the header ends before its slots are read.
    if (reinterpret_cast<uintptr_t>(faces[0]) != start + header)
        return false;
    const uintptr_t smallest = reinterpret_cast<uintptr_t>(faces[0][levels - 1]);
    if (smallest < start + header)
        return false;
    const size_t levelSlots = (smallest - start - header) / PTR;
    if (levelSlots <= levels || levelSlots > size / PTR)
        return false;
    ImgMemLayout layout;
    ImgMemCalcLayout(bitsPerPixel, blockSize, dims, levels, uint32_t(levelSlots), false, &layout);
    const size_t face = FaceBytes(layout);
    const size_t need = header + IMG_CUBE_FACES * face;
    if (size < need || size > need + SPARE_BYTES)
        return false;
    // The size test has shown that all six areas lie inside the block, and each face pointer is
    // compared with its expected place before its slots are read.
    for (uint32_t f = 0; f < IMG_CUBE_FACES; ++f) {
        const uintptr_t area = start + header + f * face;
        if (reinterpret_cast<uintptr_t>(faces[f]) != area)
            return false;
        if (!SlotsMatch(faces[f], uint32_t(levelSlots), reinterpret_cast<const uint8_t*>(area) + layout.slotBytes,
                        bitsPerPixel, blockSize, dims, levels))
            return false;
    }
    return true;
}

bool ImgMemIsValidCube(void* const* const* faces, uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    return ImgMemIsValidCubeBits(faces, ImgFmtGetBitCount(format), BlockOf(format), dims, levels);
}
