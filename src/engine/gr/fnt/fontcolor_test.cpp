// Colour ramps per coverage level and the converters that write bands
// through them.
#include "engine/gr/fnt/fontcolor.h"
#include "engine/gr/fnt/fontconv.h"
#include "engine/gr/fnt/fontrle.h"
#include "engine/gr/fnt/grfont.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/img/imgfmt.h"
#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks colour ramps against hand-worked pixels, then runs small coverage bands through
// FontConvert and compares the pages it writes. The ramps live in a store shared between tests, so
// the fixture empties it before and after each of its tests; otherwise the counts would depend on
// what ran earlier. The converter tests bring their own ramps, mostly ones whose entries are their
// own indices, so that a page pixel tells which entry was read. Sentinel values around a band
// reveal writes outside it.
class FontRampTest : public ::testing::Test {
protected:
    void SetUp() override { FontRampTrim(true); }
    void TearDown() override { FontRampTrim(true); }
};

// Levels 0 and 1 at the ends of the range make alpha equal to coverage, so 128 gives 0x80. Levels
// 2 and 3 both at 255 leave no room for the change to the bright colour.
constexpr uint8_t FULL01[2] = {0, 255};
constexpr uint8_t FULL23[2] = {255, 255};

TEST_F(FontRampTest, CoverageFadesInAndKeepsTheTextColourWithTheDefaultLevels) {
    const uint32_t* ramp = FontRampGet(GR_FORMAT_ARGB8888, 0xFF336699, FULL01, FULL23);
    EXPECT_EQ(ramp[0], 0x00336699u);
    EXPECT_EQ(ramp[128], 0x80336699u);
    EXPECT_EQ(ramp[255], 0xFF336699u);
    // Laid over black of strength 8 (the alpha of coverage 128): clear
    // coverage is half-transparent black.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 8 + 0], 0x80000000u);
    // Full coverage covers the shadow whatever its strength.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 255], 0xFF336699u);
    // Strength 0 adds no shadow, so its block has to repeat the normal one. The shadow converters
    // count on it: neighbour coverage 1 to 15 gives b / 16 = 0 and still goes through the blended
    // entries.
    for (uint32_t j = 0; j < 256; ++j)
        ASSERT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + j], ramp[FONT_RAMP_NORMAL + j]) << j;
}

TEST_F(FontRampTest, EachLevelShapesTheRamp) {
    const uint8_t levels01[2] = {50, 150};
    const uint8_t levels23[2] = {200, 250};
    // The expected values are cut, not rounded: coverage 100 lies half way from 50 to 150, and 255
    // / 2 gives 127, or 0x7F. The dark colour is three quarters of each channel, 0x80 to 0x60, so
    // coverage 175 gives (0x60 + 0x80) / 2 = 0x70.
    const uint32_t* ramp = FontRampGet(GR_FORMAT_ARGB8888, 0xFF804020, levels01, levels23);
    struct Case {
        uint32_t coverage;
        uint32_t argb;
        const char* what;
    } cases[] = {
        {0, 0x00603018, "no alpha up to level 0; the dark colour up to level 1"},
        {50, 0x00603018, "level 0 itself is clear"},
        {100, 0x7F603018, "alpha fades in between levels 0 and 1"},
        {150, 0xFF603018, "level 1: full alpha, still dark"},
        {175, 0xFF70381C, "half way from dark to the colour"},
        {200, 0xFF804020, "level 2: the text colour"},
        {225, 0xFFB56A40, "half way to the bright colour"},
        {250, 0xFFEA9560, "level 3 on: the bright colour"},
        {255, 0xFFEA9560, "full coverage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ramp[c.coverage], c.argb) << c.what;
}

TEST_F(FontRampTest, RampsAreSharedAndAgeOutAfterTheirLastRequest) {
    const uint32_t* first = FontRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFF, FULL01, FULL23);
    EXPECT_EQ(first[255], 0xFFFFu) << "packed into the page format";
    // The same format, colour and levels must return the same pointer, not an equal copy.
    EXPECT_EQ(FontRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFF, FULL01, FULL23), first);
    FontRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFE, FULL01, FULL23);
    EXPECT_EQ(FontRampCount(), 2u);
    // Brings both ramps to one trim short of the limit. The request after the loop makes only the
    // second one young, so the next trim drops the first alone.
    for (uint32_t frame = 0; frame < FONT_RAMP_MAX_AGE - 1; ++frame)
        FontRampTrim(false);
    FontRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFE, FULL01, FULL23);   // asked for again: young
    EXPECT_EQ(FontRampCount(), 2u);
    FontRampTrim(false);
    EXPECT_EQ(FontRampCount(), 1u) << "6001 frames without a request";
    // The contents are compared, not the pointer, since a rebuilt ramp may lie anywhere.
    const uint32_t* again = FontRampGet(GR_FORMAT_ARGB4444, 0xFFFFFFFF, FULL01, FULL23);
    EXPECT_EQ(again[255], 0xFFFFu) << "rebuilt";
    FontRampTrim(true);
    EXPECT_EQ(FontRampCount(), 0u);
}

TEST_F(FontRampTest, ThePixelProcedurePacksLaterBuilds) {
    // The fixture has emptied the store, so the ramp below is built with this procedure. It keeps
    // only the alpha, which makes entry 77 equal to 77.
    FontRampSetPixelProc([](uint32_t, uint32_t argb) { return argb >> 24; });
    const uint32_t* alphaOnly = FontRampGet(GR_FORMAT_A8, 0xFF000000, FULL01, FULL23);
    EXPECT_EQ(alphaOnly[77], 77u);
    // Puts FontPackPixel back for the tests that follow. ARGB4444 keeps the top four bits of each
    // channel: FF, 80, 40 and 20 become F, 8, 4 and 2.
    FontRampSetPixelProc(FontPackPixel);
    EXPECT_EQ(FontPackPixel(GR_FORMAT_ARGB4444, 0xFF804020), 0xF842u);
}

// A ramp whose entries are their own indices shows which entry each
// converter chose.
std::vector<uint32_t> IndexRamp() {
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t i = 0; i < FONT_RAMP_ENTRIES; ++i)
        ramp[i] = i;
    return ramp;
}

std::vector<uint16_t> Convert16(const std::vector<uint8_t>& band, GrDims dims, uint32_t effects) {
    const std::vector<uint32_t> ramp = IndexRamp();
    // The page is exactly as large as the band, so the result compares index by index with the
    // expected pixels.
    std::vector<uint16_t> page(size_t(dims.x) * dims.y);
    void* levels[1] = {page.data()};
    const uint8_t* bandLevels[1] = {band.data()};
    FontConvert(levels, {0, 0}, dims.x, bandLevels, dims, 1, effects, ramp.data(), 2);
    return page;
}

uint16_t Black(uint32_t strength, uint32_t c) { return uint16_t(FONT_RAMP_BLENDED_BLACK + 256 * strength + c); }

TEST(FontConverterTest, EachEffectReadsItsNeighbours) {
    // One pixel of coverage 200 at row 1, column 1 of a 4 x 3 band.
    const std::vector<uint8_t> band = {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0};
    // The strengths below come from the one pixel: shadow 200 / 16 = 12, one step down and right
    // (index 10) or up and left (index 0); outline 200 / 32 = 6 within one pixel; glow 200 / 192 =
    // 1 within two, which takes in the whole band. Column 3 tells outline from glow.
    const GrDims dims{4, 3};
    struct Case {
        uint32_t effects;
        std::vector<uint16_t> page;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0}},
        {GR_FONT_INVERT, {255, 255, 255, 255, 255, 55, 255, 255, 255, 255, 255, 255}},
        {GR_FONT_BOLD, {0, 0, 0, 0, 0, 200, 200, 0, 0, 0, 0, 0}},
        {GR_FONT_SHADOW, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, Black(12, 0), 0}},
        {GR_FONT_SHADOW_UP, {Black(12, 0), 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0}},
        {GR_FONT_OUTLINE,
         {Black(6, 0), Black(6, 0), Black(6, 0), 0, Black(6, 0), Black(6, 200), Black(6, 0), 0, Black(6, 0),
          Black(6, 0), Black(6, 0), 0}},
        {GR_FONT_GLOW,
         {Black(1, 0), Black(1, 0), Black(1, 0), Black(1, 0), Black(1, 0), Black(1, 200), Black(1, 0), Black(1, 0),
          Black(1, 0), Black(1, 0), Black(1, 0), Black(1, 0)}},
        // The line flags and the mnemonic take no part in the choice.
        {GR_FONT_MNEMONIC | GR_FONT_STRIKE | GR_FONT_UNDERLINE, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert16(band, dims, c.effects), c.page) << "effects 0x" << std::hex << c.effects;
}

TEST(FontConverterTest, StrengthsSaturateAndWeakNeighboursLeaveThePlainEntry) {
    // Outline: a sum of 1 or less is plain, 512 or more strength 15.
    EXPECT_EQ(Convert16({1, 0, 0, 0}, {2, 2}, GR_FONT_OUTLINE), (std::vector<uint16_t>{1, 0, 0, 0}));
    // The sum is 765, and 765 / 32 = 23 would lie beyond the last strength, 15.
    EXPECT_EQ(Convert16({255, 255, 255, 0}, {2, 2}, GR_FONT_OUTLINE)[3], Black(15, 0));
    // Glow: below 12 plain, 3072 or more strength 15.
    EXPECT_EQ(Convert16({11, 0, 0, 0}, {2, 2}, GR_FONT_GLOW)[3], 0);
    // Index 12 is the centre of the 5 x 5 band, the only pixel with a whole window: 25 x 255 =
    // 6375.
    const std::vector<uint8_t> full(25, 255);
    EXPECT_EQ(Convert16(full, {5, 5}, GR_FONT_GLOW)[12], Black(15, 255));
    // A one-pixel band has no neighbours.
    for (uint32_t effects : {GR_FONT_SHADOW, GR_FONT_SHADOW_UP, GR_FONT_OUTLINE})
        EXPECT_EQ(Convert16({200}, {1, 1}, effects)[0], effects == GR_FONT_OUTLINE ? Black(6, 200) : 200)
            << effects;
}

TEST(FontConverterTest, CombinationsWithoutAConverterFallBackToPlainWithALogLine) {
    LogCapture log;
    // No converter serves both flags at once, so the coverage must come through unchanged.
    EXPECT_EQ(Convert16({0, 9}, {2, 1}, GR_FONT_BOLD | GR_FONT_SHADOW), (std::vector<uint16_t>{0, 9}));
    EXPECT_TRUE(log.Saw(u"FontConvert(): No converter available for effects 0x11"));
    EXPECT_EQ(FontConverterFind(4, GR_FONT_OUTLINE), nullptr);
    EXPECT_NE(FontConverterFind(1, GR_FONT_SHADOW), nullptr);
}

TEST(FontConverterTest, PlainConvertersFillClearStretchesAndLookUpTheRest) {
    // 40 columns (two blocks of 16 and a tail of 8) over 4 rows: a clear
    // row, ink at the edges of the blocks, a lone pixel in the tail and a
    // block clear but for its last byte.
    const GrDims dims{40, 4};
    // 9, 1, 77 and 200 are not glyph levels. With AVX2, the 16-bit blocks of 32 that hold 9, 1 or
    // 200 must therefore take the table walk, while 77 lies past them in the tail.
    std::vector<uint8_t> band(size_t(dims.x) * dims.y, 0);
    band[1 * 40 + 0] = 9;
    band[1 * 40 + 15] = 255;
    band[1 * 40 + 16] = 1;
    band[2 * 40 + 39] = 77;
    band[3 * 40 + 31] = 200;
    const std::vector<uint32_t> ramp = IndexRamp();
    const uint8_t* bandLevels[1] = {band.data()};
    const uint32_t pitch = 44;
    for (uint32_t bytes : {1u, 2u, 4u}) {
        std::vector<uint8_t> page(size_t(pitch) * 6 * bytes, 0xEE);
        void* levels[1] = {page.data()};
        FontConvert(levels, {2, 1}, pitch, bandLevels, dims, 1, 0, ramp.data(), bytes);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < pitch; ++x) {
                const bool inside = x >= 2 && x < 42 && y >= 1 && y < 5;
                uint32_t got = 0;
                // Fills only the low bytes of got on a little-endian processor, so one comparison
                // serves the three pixel sizes.
                std::memcpy(&got, page.data() + (size_t(y) * pitch + x) * bytes, bytes);
                const uint32_t sentinel = bytes == 1 ? 0xEE : bytes == 2 ? 0xEEEE : 0xEEEEEEEE;
                EXPECT_EQ(got, inside ? band[(y - 1) * 40 + (x - 2)] : sentinel)
                    << bytes << " bytes, " << x << "," << y;
            }
    }
}

// Bands of glyph levels only, and bands with other bytes here and there,
// of every width up to a few blocks: each page pixel is the ramp entry of
// its coverage, all 16 bits of it, and nothing past the band changes.
TEST(FontConverterTest, PlainSixteenBitPixelsAreTheRampEntriesOfLevelsAndOtherBytes) {
    std::mt19937 rng(5);
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    // Random entries differ in their low and high bytes, which exposes swapped halves that an
    // index ramp could hide for small values.
    for (uint32_t& entry : ramp)
        entry = rng();
    // Widths up to 100 give zero to three blocks of 32, with tails of 0 to 31 columns.
    for (uint32_t width = 1; width <= 100; ++width) {
        for (const bool levelsOnly : {true, false}) {
            const GrDims dims{width, 3};
            std::vector<uint8_t> band(size_t(width) * dims.y);
            // In the second pass about one byte in fifty comes from the full range, so blocks of
            // pure levels and blocks with a stray byte stand side by side.
            for (uint8_t& c : band)
                c = levelsOnly || rng() % 50 ? FONT_RLE_LEVELS[rng() % 16] : uint8_t(rng());
            const uint8_t* bandLevels[1] = {band.data()};
            const uint32_t pitch = width + 3;
            std::vector<uint16_t> page(size_t(pitch) * dims.y, 0xEEEE);
            void* levels[1] = {page.data()};
            FontConvert(levels, {1, 0}, pitch, bandLevels, dims, 1, 0, ramp.data(), 2);
            for (uint32_t y = 0; y < dims.y; ++y)
                for (uint32_t x = 0; x < pitch; ++x) {
                    const bool inside = x >= 1 && x <= width;
                    ASSERT_EQ(page[y * pitch + x], inside ? uint16_t(ramp[band[y * width + x - 1]]) : 0xEEEE)
                        << width << " wide, " << x << "," << y;
                }
        }
    }
}

TEST(FontConverterTest, BandsLandAtTheirPlaceInThePageOfEveryPixelSize) {
    const std::vector<uint32_t> ramp = IndexRamp();
    const uint8_t band[4] = {1, 2, 3, 4};
    const uint8_t* bandLevels[1] = {band};
    std::vector<uint8_t> page8(6 * 4, 0xEE);
    std::vector<uint32_t> page32(6 * 4, 0xEE);
    void* levels8[1] = {page8.data()};
    void* levels32[1] = {page32.data()};
    FontConvert(levels8, {3, 1}, 6, bandLevels, {2, 2}, 1, 0, ramp.data(), 1);
    // Inverting checks that an effect converter places its band like the plain one: coverage 1 to
    // 4 must give 254 to 251.
    FontConvert(levels32, {3, 1}, 6, bandLevels, {2, 2}, 1, GR_FONT_INVERT, ramp.data(), 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
            const uint32_t c = inside ? band[(y - 1) * 2 + (x - 3)] : 0;
            EXPECT_EQ(page8[y * 6 + x], inside ? c : 0xEE) << x << "," << y;
            EXPECT_EQ(page32[y * 6 + x], inside ? 255 - c : 0xEE) << x << "," << y;
        }
    // A page one pixel wide cannot hold a band of two, as its rows would run into each other.
    EXPECT_ASSERT(FontConvert(levels8, {0, 0}, 1, bandLevels, {2, 2}, 1, 0, ramp.data(), 1),
                  "destWidth >= bandDims.x");
}

}  // namespace
