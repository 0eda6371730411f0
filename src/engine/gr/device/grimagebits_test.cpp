/*
 * Checks that image allocation returns a table of writable levels, with a palette only where the
 * format has one, and that impossible requests return null.
 */
#include "base/rtl/mem/mem.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgmem.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

TEST(GrImageBits, AllocGivesALevelTableAndAPaletteOnlyForPalettedImages) {
    const GrDims dims{16, 16};
    // Starts as a non-null value, so that the null seen below must have been written by
    // GrImageAlloc.
    uint32_t* palette = reinterpret_cast<uint32_t*>(uintptr_t(1));
    void** bits = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &dims, 0, &palette));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(palette, nullptr);
    // Zero levels asks for the whole chain: sides 16, 8, 4, 2 and 1.
    for (uint32_t level = 0; level < 5; ++level) {
        ASSERT_NE(bits[level], nullptr) << level;
        const uint32_t side = 16 >> level;
        std::memset(bits[level], 0xAB, size_t(side) * side * 4);   // every level is writable to its end
    }
    GrImageFree(bits);

    void** indexed = static_cast<void**>(GrImageAlloc(GR_FORMAT_P8, &dims, 1, &palette));
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(palette, nullptr);
    // Writes the last of the 256 entries.
    palette[255] = 0xFFFFFFFF;
    GrImageFree(indexed);
    GrImageFree(nullptr);
}

TEST(GrImageBits, NoImageForAFormatOrDimensionsNoImageCanHave) {
    const GrDims none{0, 16}, some{4, 4};
    uint32_t* palette = nullptr;
    // GR_FORMATS is the first value past the valid formats.
    EXPECT_EQ(GrImageAlloc(GR_FORMATS, &some, 1, &palette), nullptr);
    EXPECT_EQ(GrImageAlloc(GR_FORMAT_ARGB8888, &none, 1, nullptr), nullptr);
    EXPECT_EQ(GrImageAlloc(GR_FORMAT_ARGB8888, nullptr, 1, nullptr), nullptr);
}

}  // namespace
