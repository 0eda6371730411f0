/*
 * Checks inverse palettes built from small hand-made palettes and from a pseudo-random one: single
 * colour bytes, the extra transparent byte and the alpha test. The last test compares the whole
 * table with a brute-force nearest colour, so it bounds the share of exact hits, not the error of
 * each code. Each table built here is freed before the next is built.
 */
#include "engine/gr/img/imgpal.h"

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "testing/zv_test.h"

#include <cstdio>
#include <vector>

namespace {

TEST(ImgPal, InverseOfAPaletteWithTwoColours) {
    std::vector<uint32_t> palette(256, 0x00000000);
    palette[0] = 0xFF000000;
    palette[1] = 0xFFFFFFFF;
    uint8_t* inverse = ImgPalBuildInverse(palette.data());
    EXPECT_EQ(inverse[0], 0);
    EXPECT_EQ(inverse[65535], 1);
    // Entries 2 to 255 all have alpha 0; the first of them wins.
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 2);
    EXPECT_EQ(inverse[(15 << 11) | (31 << 5) | 15], 1);   // an empty cell nearer white
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, EqualColoursAndTheFirstOfEqualAlphas) {
    std::vector<uint32_t> palette(256, 0x10000000);
    palette[3] = palette[7] = 0xFF808080;
    // Alpha 5 is below the 0x10 of the other entries, so 200 wins although it comes late.
    palette[200] = 0x05000000;
    uint8_t* inverse = ImgPalBuildInverse(palette.data());
    EXPECT_EQ(inverse[(16 << 11) | (32 << 5) | 16], 3);   // registered: the lower index
    EXPECT_EQ(inverse[0], 7);                             // filled cell: the higher
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 200);
    ImgPalFreeInverse(inverse);
    std::vector<uint32_t> same(256, 0xFF000000);
    inverse = ImgPalBuildInverse(same.data());
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 0);
    ImgPalFreeInverse(inverse);
    // No opaque entry at all: every byte is the transparent entry.
    std::vector<uint32_t> clear(256, 0x40000000);
    clear[9] = 0x00000000;
    inverse = ImgPalBuildInverse(clear.data());
    EXPECT_EQ(inverse[1234], 9);
    ImgPalFreeInverse(inverse);
    EXPECT_ASSERT(ImgPalFreeInverse(nullptr), "inverse");
}

// Against the nearest colour by brute force: the grid search is an
// approximation, but exact for colours in the palette and close elsewhere.
TEST(ImgPal, InverseIsNearlyTheNearestColour) {
    std::vector<uint32_t> palette(256);
    uint32_t x = 77;
    // Unsigned wrap-around gives the same 256 colours on every run. Alpha is forced to 255 so that
    // all of them are searched.
    for (uint32_t& c : palette) {
        x = x * 1664525u + 1013904223u;
        c = x | 0xFF000000u;
    }
    uint8_t* inverse = ImgPalBuildInverse(palette.data());
    uint32_t exact = 0;
    for (uint32_t code = 0; code < 65536; ++code) {
        const uint32_t c = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, code);
        auto dist = [&](uint32_t p) {
            int dr = int((p >> 16) & 255) - int((c >> 16) & 255), dg = int((p >> 8) & 255) - int((c >> 8) & 255),
                db = int(p & 255) - int(c & 255);
            return dr * dr + dg * dg + db * db;
        };
        int best = 1 << 30;
        for (uint32_t p : palette)
            best = std::min(best, dist(p));
        // Distances are compared, not indices: an entry as near as the best one counts too.
        exact += dist(palette[inverse[code]]) == best;
    }
    std::printf("inverse palette: %.1f%% of codes get the nearest colour exactly\n", 100.0 * exact / 65536);
    // 65,536 * 6 / 10 is 39,321 codes.
    EXPECT_GT(exact, 65536u * 6 / 10);
    ImgPalFreeInverse(inverse);
    EXPECT_EQ(ImgPalHasAlpha(palette.data()), 0u);
    // Alpha 254 in the last entry is already transparency.
    palette[255] = 0xFE000000;
    EXPECT_EQ(ImgPalHasAlpha(palette.data()), 1u);
}

}  // namespace
