/*
 * Checks level counts, level sizes and slot positions against values worked out by hand, then the
 * validity checks and the change of level count. The two tests that depend on exact block sizes
 * install ExactHeap for their duration; the others use the heap that is already in place. Tests
 * that change the level count fill each level with its own byte value first, so that a level can
 * be recognised at its new index.
 */
#include "engine/gr/img/imgmem.h"

#include "base/rtl/mem/mem.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t PTR = sizeof(void*);

// A heap that reports exactly the bytes asked for and resizes in place
// within what it first gave the block.
struct ExactHeap {
    // Sits directly in front of the bytes handed out, and Of steps back over it. The padding makes
    // it four size_t long, so that the block behind it keeps malloc's alignment.
    struct Header {
        size_t capacity;
        size_t size;
        size_t pad[2];
    };
    static Header* Of(const void* block) { return static_cast<Header*>(const_cast<void*>(block)) - 1; }
    static void* Alloc(size_t bytes) {
        auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
        h->capacity = h->size = bytes;
        return h + 1;
    }
    static void* Realloc(void* block, size_t bytes) {
        void* fresh = Alloc(bytes);
        std::memcpy(fresh, block, std::min(bytes, Of(block)->size));
        Free(block);
        return fresh;
    }
    static void Free(void* block) { std::free(Of(block)); }
    static size_t Size(const void* block) { return Of(block)->size; }
    // The capacity stays at the first size while size follows each request, so a shrunk block
    // reports its new size and can still grow back to what it first had.
    static bool TryResize(void* block, size_t bytes) {
        if (bytes > Of(block)->capacity)
            return false;
        Of(block)->size = bytes;
        return true;
    }
    static constexpr MemHeapOps OPS = {Alloc, Realloc, Free, Size, TryResize};

    // The earlier heap comes back in the destructor, so blocks taken from this one have to be
    // freed before the object goes out of scope.
    ExactHeap() { m_previous = MemSetHeap(&OPS); }
    ~ExactHeap() { MemSetHeap(m_previous); }
    const MemHeapOps* m_previous;
};

TEST(ImgMem, LevelCounts) {
    // The larger side decides: 256 x 1 has as many levels as 256 x 256. 3 and 6 have their
    // second-highest bit set and get the extra level, 5 does not. 0xFFFFFFFF reaches 32 + 1 = 33.
    struct Case {
        Coord2u dims;
        uint32_t levels;
    } cases[] = {{{256, 256}, 9}, {{256, 1}, 9}, {{3, 3}, 3}, {{5, 2}, 3}, {{6, 6}, 4}, {{1, 1}, 1},
                 {{8, 8}, 4}, {{1, 4096}, 13}, {{16384, 16384}, 15}, {{0xFFFFFFFF, 1}, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << " x " << c.dims.y;
    EXPECT_ASSERT(ImgCalcLevelCount({0, 4}), "dims.x");
    EXPECT_ASSERT(ImgCalcLevelCount({4, 0}), "dims.y");
}

TEST(ImgMem, LevelSizes) {
    EXPECT_EQ(ImgCalcLevelSize(4, {4, 4}, {8, 8}, 2), 8u);   // DXT1 2 x 2: one block
    EXPECT_EQ(ImgCalcLevelSize(4, {4, 4}, {8, 8}, 3), 8u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {8, 8}, 0), 64u);
    // 5 * 3 * 3 = 45: the size functions do not round to 4 bytes, only the block layout does.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_RGB888, {5, 3}, 0), 45u);
    // 16 >> 5 is 0, so the height is held at 1 while the width is 256 >> 5 = 8.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {256, 16}, 5), 8u * 1 * 4);
    // The 32-bit size keeps the low bits; the 64-bit one is exact.
    EXPECT_EQ(ImgCalcLevelSize64(32, {1, 1}, {65536, 16384}, 0), uint64_t(65536) * 16384 * 4);
    // The exact size is 2^16 * 2^14 * 2^2 = 2^32, whose low 32 bits are 0.
    EXPECT_EQ(ImgCalcLevelSize(32, {1, 1}, {65536, 16384}, 0), 0u);
}

TEST(ImgMem, GeometryGuard) {
    // 16384 is 2^14, so 15 levels is the full chain and still accepted.
    EXPECT_TRUE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {IMG_MAX_DIM, IMG_MAX_DIM}, 15));
    EXPECT_TRUE(ImgCheckGeometry(GR_FORMAT_DXT1, {1, 1}, 1));
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {IMG_MAX_DIM + 1, 1}, 1));
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {0, 1}, 1));
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {1, 0}, 1));
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {4, 4}, 0));
    // A 4 x 4 image has levels 4, 2 and 1, so a fourth is one too many.
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMAT_ARGB8888, {4, 4}, 4));
    EXPECT_FALSE(ImgCheckGeometry(GR_FORMATS, {4, 4}, 1));
}

TEST(ImgMem, AFreshBlockHasItsLayout) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {256, 256}, 0, nullptr);
    auto* block = reinterpret_cast<uint8_t*>(bits);
    EXPECT_EQ(static_cast<uint8_t*>(bits[8]), block + 14 * PTR);   // 9 + 5 slots, 1 x 1 first
    for (uint32_t i = 9; i < 14; ++i)
        EXPECT_EQ(bits[i], nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(bits[7]), block + 14 * PTR + 4);
    // Level 0 comes last, so the gap between the two is the size of level 1.
    EXPECT_EQ(static_cast<uint8_t*>(bits[0]) - static_cast<uint8_t*>(bits[1]), 128 * 128 * 4);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_ARGB8888, {256, 256}, 9, false));
    // With 8 levels claimed, level 7 should come first in the data, but it lies 4 bytes in, behind
    // the 1 x 1 level.
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_ARGB8888, {256, 256}, 8, false));
    // At 16 bits a pixel the layout needs about half of this block, far outside the 4096 spare
    // bytes.
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_ARGB4444, {256, 256}, 9, false));
    MemFree(bits);

    bits = ImgMemAlloc(GR_FORMAT_RGB565, {64, 64}, 1, nullptr);
    // 1 + 5 slots is below the minimum, so the table has 12.
    EXPECT_EQ(static_cast<uint8_t*>(bits[0]), reinterpret_cast<uint8_t*>(bits) + 12 * PTR);
    for (uint32_t i = 1; i < 12; ++i)
        EXPECT_EQ(bits[i], nullptr);
    MemFree(bits);

    // Level counts above the full chain are capped; odd sizes round up to 4 bytes.
    bits = ImgMemAlloc(GR_FORMAT_L8, {3, 3}, 20, nullptr);
    // Levels 1 and 2 are both 1 x 1, one byte each, and take 4 bytes after rounding.
    EXPECT_EQ(static_cast<uint8_t*>(bits[1]) - static_cast<uint8_t*>(bits[2]), 4);
    EXPECT_EQ(static_cast<uint8_t*>(bits[0]) - static_cast<uint8_t*>(bits[1]), 4);
    EXPECT_EQ(bits[3], nullptr);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_L8, {3, 3}, 0, false));
    MemFree(bits);
    EXPECT_FALSE(ImgMemIsValid(nullptr, GR_FORMAT_L8, {3, 3}, 0, false));
}

TEST(ImgMem, PaletteComesOnlyWithPalettedFormats) {
    // A start value that is not null shows that the call itself clears the pointer.
    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, &palette);
    EXPECT_EQ(palette, nullptr);
    MemFree(bits);
    bits = ImgMemAlloc(GR_FORMAT_P8, {4, 4}, 0, &palette);
    auto* block = reinterpret_cast<uint8_t*>(bits);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(palette), block + 12 * PTR);
    EXPECT_EQ(static_cast<uint8_t*>(bits[2]), block + 12 * PTR + IMG_PALETTE_BYTES);
    // The non-zero fill matters for the last check below. Without the palette flag the palette's
    // bytes count as further slots, 12 + 128 with 8-byte pointers, and these must then be seen as
    // not null.
    std::memset(palette, 0xAB, IMG_PALETTE_BYTES);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_P8, {4, 4}, 3, true));
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_P8, {4, 4}, 3, false));
    MemFree(bits);
}

TEST(ImgMem, ValidationAllowsUpTo4096SpareBytes) {
    ExactHeap heap;
    const Coord2u dims{16, 16};
    ImgMemLayout layout;
    ImgMemCalcLayout(32, {1, 1}, dims, 5, 12, false, &layout);
    const size_t need = layout.slotBytes + layout.levelBytes;
    // The three sizes test both ends of the accepted range and the first size past it.
    for (size_t spare : {size_t(0), size_t(4096), size_t(4097)}) {
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(need + spare));
        auto** slots = reinterpret_cast<void**>(block);
        ImgMemFillSlots(slots, 12, block + layout.slotBytes, 32, {1, 1}, dims, 5);
        EXPECT_EQ(ImgMemIsValid(slots, GR_FORMAT_ARGB8888, dims, 5, false), spare <= 4096) << spare;
        if (spare == 0) {
            // Slot 7 lies between the 5 levels and the end of the 12 slots, where only nulls are
            // allowed.
            slots[7] = block;   // a stray slot past the levels
            EXPECT_FALSE(ImgMemIsValid(slots, GR_FORMAT_ARGB8888, dims, 5, false));
            slots[7] = nullptr;
            slots[2] = block + 1;   // a level out of place
            EXPECT_FALSE(ImgMemIsValid(slots, GR_FORMAT_ARGB8888, dims, 5, false));
            // The distance to the block's start is now 0, which gives 0 slots, and the block is
            // refused before a layout is computed.
            slots[4] = block;   // the smallest level inside the slot table
            EXPECT_FALSE(ImgMemIsValid(slots, GR_FORMAT_ARGB8888, dims, 5, false));
        }
        MemFree(block);
    }
    // A block too small to hold the slots is refused before they are read.
    void* tiny = MEM_ALLOC(PTR * 2);
    EXPECT_FALSE(ImgMemIsValid(static_cast<void**>(tiny), GR_FORMAT_ARGB8888, dims, 5, false));
    MemFree(tiny);
}

// Fills every level with its own index so that moves show.
void Mark(void** bits, uint32_t bitCount, Coord2u dims, uint32_t levels, uint8_t base) {
    // The 1 x 1 block size limits this helper to uncompressed formats. The padding after a level
    // is left as it was.
    for (uint32_t i = 0; i < levels; ++i)
        std::memset(bits[i], base + i, ImgCalcLevelSize(bitCount, {1, 1}, dims, i));
}

TEST(ImgMem, RemovingTopLevelsShrinksInPlace) {
    ExactHeap heap;
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {256, 256}, 0, nullptr);
    Mark(bits, 32, {256, 256}, 9, 10);
    // Drops the 256 and 128 levels. Levels were marked 10 to 18, so the new level 0 must show 12,
    // the mark of old level 2.
    void** after = ImgMemSetLevelCount(bits, GR_FORMAT_ARGB8888, {64, 64}, 7);
    EXPECT_EQ(after, bits);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(*static_cast<uint8_t*>(after[i]), 12 + i) << i;
    // Slot 7 pointed at a level before and has to be cleared, or the block would seem to have more
    // than 7 levels.
    EXPECT_EQ(after[7], nullptr);
    EXPECT_TRUE(ImgMemIsValid(after, GR_FORMAT_ARGB8888, {64, 64}, 7, false));
    // Growing again needs more than the block holds: a new block, the old
    // levels at the bottom of the chain.
    void** grown = ImgMemSetLevelCount(after, GR_FORMAT_ARGB8888, {128, 128}, 8);
    EXPECT_TRUE(ImgMemIsValid(grown, GR_FORMAT_ARGB8888, {128, 128}, 8, false));
    // Starts at 1 because level 0 is new and its bytes are not set. Level 1 is the former 64 x 64
    // top, marked 12.
    for (uint32_t i = 1; i < 8; ++i)
        EXPECT_EQ(*static_cast<uint8_t*>(grown[i]), 11 + i) << i;
    EXPECT_EQ(ImgMemSetLevelCount(grown, GR_FORMAT_ARGB8888, {128, 128}, 8), grown);
    MemFree(grown);
}

TEST(ImgMem, LevelCountChangesOnTheSystemHeapStayValid) {
    void** bits = ImgMemAlloc(GR_FORMAT_RGB565, {512, 512}, 0, nullptr);
    Mark(bits, 16, {512, 512}, 10, 1);
    // The result is assigned back because the heap decides whether the block stays or is replaced.
    // Two levels go, so the marks now run from 3 to 10.
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_RGB565, {128, 128}, 8);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {128, 128}, 8, false));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(*static_cast<uint8_t*>(bits[i]), 3 + i) << i;
    // More slots than the old table holds: a new block.
    bits = ImgMemSetLevelCount(bits, GR_FORMAT_RGB565, {4096, 4096}, 13);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {4096, 4096}, 13, false));
    // Going from 8 to 13 levels adds five at the top, so old level 0 is now level 5 and old level
    // 7 is level 12.
    EXPECT_EQ(*static_cast<uint8_t*>(bits[5]), 3u);
    EXPECT_EQ(*static_cast<uint8_t*>(bits[12]), 10u);
    MemFree(bits);
    // The null bits are not touched, because the palette assertion comes before the slots are
    // read.
    EXPECT_ASSERT(ImgMemSetLevelCount(nullptr, GR_FORMAT_P8, {4, 4}, 1), "PALETTED");
}

TEST(ImgMem, CubeBlocks) {
    void*** faces = ImgMemAllocCube(GR_FORMAT_DXT1, {16, 16}, 0);
    auto* block = reinterpret_cast<uint8_t*>(faces);
    ImgMemLayout layout;
    ImgMemCalcLayout(4, {4, 4}, {16, 16}, 5, 12, false, &layout);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(reinterpret_cast<uint8_t*>(faces[f]), block + 6 * PTR + f * (layout.slotBytes + ((layout.levelBytes + PTR - 1) & ~(PTR - 1))));
        EXPECT_EQ(faces[f][5], nullptr);
        // 16 * 16 * 4 / 8 = 128 bytes is the whole of level 0. It ends the face's area, so a face
        // placed too close would have its slot table overwritten here.
        std::memset(faces[f][0], int(f), 128);
    }
    EXPECT_TRUE(ImgMemIsValidCube(faces, GR_FORMAT_DXT1, {16, 16}, 5));
    // With 4 levels claimed, slot 4 still points at the smallest level where a null is expected.
    EXPECT_FALSE(ImgMemIsValidCube(faces, GR_FORMAT_DXT1, {16, 16}, 4));
    // Both tables are intact, but each face has a fixed place in the block, so the order alone
    // makes it invalid.
    std::swap(faces[1], faces[2]);
    EXPECT_FALSE(ImgMemIsValidCube(faces, GR_FORMAT_DXT1, {16, 16}, 5));
    MemFree(faces);
    // Faces whose levels do not add up to whole pointers still start aligned.
    faces = ImgMemAllocCube(GR_FORMAT_RGB888, {3, 3}, 0);
    // The levels take 28 + 4 + 4 = 36 bytes, which is not a multiple of 8; FaceBytes makes it 40
    // with 8-byte pointers.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(faces[f]) % PTR, 0u);
    EXPECT_TRUE(ImgMemIsValidCube(faces, GR_FORMAT_RGB888, {3, 3}, 0));
    MemFree(faces);
    EXPECT_ASSERT(ImgMemAllocCube(GR_FORMAT_P8, {4, 4}, 1), "PALETTED");
    EXPECT_FALSE(ImgMemIsValidCube(nullptr, GR_FORMAT_DXT1, {16, 16}, 5));
}

}  // namespace
