/*
 * Tests the pixel blitters of the uncompressed formats and the plain copies of the compressed
 * ones. Images live in byte vectors: Bytes sizes them, Put and Get move single pixels in and out,
 * and Blit sends a whole image through ImgBltLevels. Several tests compare two routes to the same
 * pixels, such as one pass against two, while a table of worked values pins the numbers
 * themselves. Where the pitch matters, a test takes the blitter from ImgBltFind and passes the
 * pitches itself. Lookups need the registration that the fixture does first.
 */
#include "engine/gr/img/imgblt.h"

#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// SetUp runs before each TEST_F, so one run of the suite registers many times over.
// ImgBltRegisterPixel allows for this: it creates each blitter once and hands the same object in
// again.
class ImgBltPixel : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

// One blit of a single-level image held in a byte vector.
void Blit(uint32_t destFormat, std::vector<uint8_t>& dest, const uint32_t* destPalette, uint32_t sourceFormat,
          const std::vector<uint8_t>& source, const uint32_t* sourcePalette, Coord2u dims, uint32_t flags = 0,
          uint32_t* passes = nullptr) {
    void* d[1] = {dest.data()};
    const void* s[1] = {source.data()};
    ImgBltLevels(d, destPalette, destFormat, nullptr, s, sourcePalette, sourceFormat, nullptr, dims, 1, flags, passes);
}

// Sized from the bit count, so it suits formats whose pixels fill whole bytes; three RGB 888
// pixels take 3 * 24 / 8 = 9 bytes. The bytes start as zero.
std::vector<uint8_t> Bytes(uint32_t format, uint32_t count) {
    return std::vector<uint8_t>(size_t(count) * ImgFmtGetBitCount(format) / 8);
}

// Copies the pixel into the low bytes of a zeroed word, which relies on a little-endian machine.
// Formats narrower than 32 bits come back with the upper bytes 0, so results compare directly with
// literals.
uint32_t Get(const std::vector<uint8_t>& v, uint32_t format, uint32_t i) {
    const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    uint32_t value = 0;
    std::memcpy(&value, v.data() + size_t(i) * bytes, bytes);
    return value;
}

void Put(std::vector<uint8_t>& v, uint32_t format, uint32_t i, uint32_t value) {
    const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    std::memcpy(v.data() + size_t(i) * bytes, &value, bytes);
}

// A palette of 256 opaque colours that "RGB 565" holds exactly, all
// different, so that quantising an entry finds that entry again.
std::vector<uint32_t> ExactPalette() {
    // The step of 257 adds one to both bytes of the 16-bit value: entry 1 comes from 0x0104 and
    // entry 2 from 0x0205.
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, i * 257 + 3);
    return palette;
}

// Every value of each 16-bit format (and 8-bit one) goes to "ARGB 8888"
// and back unchanged, but for the bit "RGB 555" never writes.
TEST_F(ImgBltPixel, SmallFormatsRoundTripExhaustively) {
    const std::vector<uint32_t> palette = ExactPalette();
    struct Case {
        uint32_t format;
        uint32_t keep;   // the bits a round trip keeps
    } cases[] = {
        {GR_FORMAT_ARGB4444, 0xFFFF}, {GR_FORMAT_ARGB1555, 0xFFFF}, {GR_FORMAT_RGB565, 0xFFFF},
        {GR_FORMAT_RGB555, 0x7FFF},   {GR_FORMAT_AL88, 0xFFFF},     {GR_FORMAT_VU88, 0xFFFF},
        {GR_FORMAT_AL44, 0xFF},       {GR_FORMAT_AL8, 0xFF},        {GR_FORMAT_L8, 0xFF},
        {GR_FORMAT_A8, 0xFF},         {GR_FORMAT_P8, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The mask doubles as the pixel size: 0xFF marks a one-byte format with 256 values, and
        // the others have 65536, laid out as 256 x 1 or 256 x 256.
        const uint32_t count = c.keep == 0xFF ? 256 : 65536;
        const Coord2u dims{256, count / 256};
        std::vector<uint8_t> source = Bytes(c.format, count), wide = Bytes(GR_FORMAT_ARGB8888, count),
                             back = Bytes(c.format, count);
        for (uint32_t v = 0; v < count; ++v)
            Put(source, c.format, v, v);
        // Serves as the source palette on the way out and as the destination palette on the way
        // back. Its entries all differ, so index v has a single right answer.
        const uint32_t* pal = c.format == GR_FORMAT_P8 ? palette.data() : nullptr;
        Blit(GR_FORMAT_ARGB8888, wide, nullptr, c.format, source, pal, dims);
        Blit(c.format, back, pal, GR_FORMAT_ARGB8888, wide, nullptr, dims);
        // Mismatches are counted and checked once, so a broken conversion reports one number
        // instead of up to 65536 failures.
        uint32_t wrong = 0;
        for (uint32_t v = 0; v < count; ++v)
            wrong += Get(back, c.format, v) != (v & c.keep);
        EXPECT_EQ(wrong, 0u);
        // The widened pixels are those of the one-pixel conversion.
        if (c.format != GR_FORMAT_P8 && c.format != GR_FORMAT_VU88) {
            for (uint32_t v = 0; v < count; v += 97)
                EXPECT_EQ(Get(wide, GR_FORMAT_ARGB8888, v), ImgFmtConvertPixel(GR_FORMAT_ARGB8888, c.format, v)) << v;
        }
    }
}

// From "ARGB 8888" into each format and back: the result is a fixed point,
// and alpha and colour survive as far as the format holds them.
TEST_F(ImgBltPixel, EveryFormatRoundTripsThroughArgb8888) {
    const std::vector<uint32_t> palette = ExactPalette();
    const uint32_t count = 65536;
    std::vector<uint8_t> colours = Bytes(GR_FORMAT_ARGB8888, count);
    uint32_t x = 12345;
    for (uint32_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        Put(colours, GR_FORMAT_ARGB8888, i, x);
    }
    for (uint32_t format = 0; format < GR_FORMAT_DXT1; ++format) {
        if (format == GR_FORMAT_R32F)
            continue;   // written only by its copy
        SCOPED_TRACE(format);
        const uint32_t* pal = format == GR_FORMAT_P8 ? palette.data() : nullptr;
        std::vector<uint8_t> narrow = Bytes(format, count), wide = Bytes(GR_FORMAT_ARGB8888, count),
                             again = Bytes(format, count);
        Blit(format, narrow, pal, GR_FORMAT_ARGB8888, colours, nullptr, {256, 256});
        Blit(GR_FORMAT_ARGB8888, wide, nullptr, format, narrow, pal, {256, 256});
        // The first narrowing may drop bits, so the input colours are no fair reference. What
        // narrow holds is already rounded, and widening and narrowing it again must change
        // nothing.
        Blit(format, again, pal, GR_FORMAT_ARGB8888, wide, nullptr, {256, 256});
        if (format == GR_FORMAT_XRGB8888) {
            // The top byte is carried, not alpha: widening makes it 255.
            for (uint32_t i = 0; i < count; ++i)
                Put(narrow, format, i, Get(narrow, format, i) | 0xFF000000u);
        }
        EXPECT_EQ(narrow, again);
        if (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888) {
            // These formats keep eight bits per colour channel, so the colours must also match the
            // input. Alpha is compared just for ARGB 8888, since the other two cannot bring it
            // back.
            const uint32_t keep = format == GR_FORMAT_ARGB8888 ? 0xFFFFFFFF : 0xFFFFFF;
            for (uint32_t i = 0; i < count; i += 101)
                EXPECT_EQ(Get(wide, GR_FORMAT_ARGB8888, i) & keep, Get(colours, GR_FORMAT_ARGB8888, i) & keep);
        }
    }
}

// Each case blits one pixel against a result worked out by hand. For 0x7F808080 to ARGB 1555, each
// colour 128 becomes 16, and 16 << 10 | 16 << 5 | 16 is 0x4210; alpha 127 leaves the top bit
// clear, while 128 sets it and gives 0xC210. The float 0.5 scales to 127.5 and is floored to 0x7F.
// Pure red to L8 gives 56.
TEST_F(ImgBltPixel, WorkedValues) {
    struct Case {
        uint32_t dest, source, in, out;
    } cases[] = {
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x12345678},   // alpha byte kept
        {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x12345678, 0xFF345678},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7F808080, 0x4210},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80808080, 0xC210},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF1C0802, 0x2040},   // 28 -> 4, 8 -> 2, 2 -> 0
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x08070807, 0x1010},   // 8 -> 1, 7 -> 0
        {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x40, 0x40FFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40, 0xFF404040},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40, 0x40404040},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, std::bit_cast<uint32_t>(1.0f), 0xFFFFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, std::bit_cast<uint32_t>(0.5f), 0xFF7F7F7F},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, std::bit_cast<uint32_t>(-2.0f), 0xFF000000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, std::bit_cast<uint32_t>(7.0f), 0xFFFFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x7FC00000, 0xFF000000},   // NaN
        {GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x7F80, 0xFF00FFFF},   // V = -128 -> 0, U = 127 -> 255
        {GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0xFF00FF12, 0x7F80},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFF},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x00FF0000, (14443 * 255) >> 16},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest << " from " << c.source << ": " << std::hex << c.in);
        std::vector<uint8_t> source = Bytes(c.source, 1), dest = Bytes(c.dest, 1);
        Put(source, c.source, 0, c.in);
        Blit(c.dest, dest, nullptr, c.source, source, nullptr, {1, 1});
        EXPECT_EQ(Get(dest, c.dest, 0), c.out);
    }
}

TEST_F(ImgBltPixel, PalettedDestinationsUseTheInverse) {
    std::vector<uint32_t> palette(256, 0xFF000000);
    palette[7] = 0x00000000;   // the most transparent entry
    palette[9] = 0xFFFFFFFF;
    std::vector<uint8_t> source = Bytes(GR_FORMAT_ARGB8888, 3), dest = Bytes(GR_FORMAT_P8, 3);
    Put(source, GR_FORMAT_ARGB8888, 0, 0x7FFFFFFF);   // alpha 127: transparent whatever its colour
    Put(source, GR_FORMAT_ARGB8888, 1, 0x80FFFFFF);
    Put(source, GR_FORMAT_ARGB8888, 2, 0xFF000000);
    Blit(GR_FORMAT_P8, dest, palette.data(), GR_FORMAT_ARGB8888, source, nullptr, {3, 1});
    EXPECT_EQ(dest[0], 7);
    EXPECT_EQ(dest[1], 9);
    // Opaque black sits in 254 entries, and which of them the inverse names is left open, so the
    // colour is checked and not the index.
    EXPECT_EQ(palette[dest[2]], 0xFF000000u);
}

TEST_F(ImgBltPixel, DirectPairsMatchTheWayThroughArgb8888) {
    const std::vector<uint32_t> palette = ExactPalette();
    struct Case {
        uint32_t dest, source;
    } cases[] = {{GR_FORMAT_RGB888, GR_FORMAT_P8}, {GR_FORMAT_RGB565, GR_FORMAT_L8}, {GR_FORMAT_ARGB4444, GR_FORMAT_A8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        ASSERT_NE(ImgBltFind(c.dest, c.source, 0), nullptr);
        std::vector<uint8_t> source = Bytes(c.source, 256), direct = Bytes(c.dest, 256),
                             wide = Bytes(GR_FORMAT_ARGB8888, 256), twoPass = Bytes(c.dest, 256);
        for (uint32_t v = 0; v < 256; ++v)
            source[v] = uint8_t(v);
        // One pass shows that the direct conversion ran; two would mean the pixels went through
        // ARGB 8888, and the comparison below would set a route against itself.
        uint32_t passes = 0;
        Blit(c.dest, direct, nullptr, c.source, source, palette.data(), {16, 16}, 0, &passes);
        EXPECT_EQ(passes, 1u);
        Blit(GR_FORMAT_ARGB8888, wide, nullptr, c.source, source, palette.data(), {16, 16});
        Blit(c.dest, twoPass, nullptr, GR_FORMAT_ARGB8888, wide, nullptr, {16, 16});
        EXPECT_EQ(direct, twoPass);
    }
}

TEST_F(ImgBltPixel, CopiesKeepWhatLiesBetweenRows) {
    // A 3 x 2 region of 16-bit pixels between rows of 8 bytes (destination)
    // and 6 bytes (source): the last two bytes of each destination row stay.
    std::vector<uint8_t> source(12), dest(16, 0xEE);
    for (uint32_t i = 0; i < 12; ++i)
        source[i] = uint8_t(i + 1);
    const ImgBlitter* copy = ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0);
    // The destination pitch of 8 differs from the 6 bytes of a row, which rules out the single
    // memcpy in CopyRows and forces the row-by-row path.
    copy->Blt(dest.data(), nullptr, nullptr, 8, source.data(), nullptr, 6, {3, 2});
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    EXPECT_EQ(dest, expected);
    // Nothing for an empty region.
    copy->Blt(dest.data(), nullptr, nullptr, 8, source.data(), nullptr, 6, {0, 2});
    ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0)->Blt(dest.data(), nullptr, nullptr, 8, source.data(), nullptr,
                                                             6, {3, 0});
    EXPECT_EQ(dest, expected);
    // Blocks: a 6 x 5 region is 2 x 2 blocks of 8 bytes.
    std::vector<uint8_t> blocks(32, 1), out(40, 0);
    // (6 + 3) / 4 and (5 + 3) / 4 both give 2, so each row of blocks is 16 bytes. With a
    // destination pitch of 20 the second one covers bytes 20 to 35, and bytes 16 to 19 and 36 to
    // 39 stay 0.
    ImgBltFind(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0)->Blt(out.data(), nullptr, nullptr, 20, blocks.data(), nullptr, 16, {6, 5});
    EXPECT_EQ(out[15], 1);
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(out[35], 1);
    EXPECT_EQ(out[36], 0);
}

// The narrowing to "RGB 565" goes many pixels at a time: every channel value
// at every place of rows whose widths leave each remainder after the wide
// steps, and a pitch that leaves the rows unaligned, against the pixel rule.
TEST_F(ImgBltPixel, Rgb565RowsMatchThePixelRuleEverywhere) {
    const ImgBlitter* narrow = ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0);
    ASSERT_NE(narrow, nullptr);
    // With AVX2 the steps are 16 pixels, then 8, then single ones: width 31 splits into 16 + 8 + 7
    // and width 23 into 16 + 7.
    for (uint32_t width : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 31u, 33u, 256u}) {
        SCOPED_TRACE(width);
        // At least 256 pixels are produced at each width, so the low byte of i takes every value:
        // width 33 gives 9 rows and 297 pixels. The odd pitches shift the alignment from row to
        // row.
        const uint32_t rows = 256 / width + 2, sourcePitch = width * 4 + 3, destPitch = width * 2 + 1;
        std::vector<uint8_t> source(size_t(sourcePitch) * rows + 1), dest(size_t(destPitch) * rows + 1, 0xAB);
        for (uint32_t y = 0, i = 0; y < rows; ++y)
            for (uint32_t x = 0; x < width; ++x, ++i) {
                // The factors 7 and 3 are odd, so alpha and green also run through all 256 values,
                // each in an order of its own; pixel 0 is 0x000001FF.
                const uint32_t pixel = ((i * 7) & 255) << 24 | (i & 255) << 16 | ((i * 3 + 1) & 255) << 8 | ((255 - i) & 255);
                std::memcpy(source.data() + 1 + size_t(y) * sourcePitch + 4 * x, &pixel, 4);
            }
        narrow->Blt(dest.data() + 1, nullptr, nullptr, destPitch, source.data() + 1, nullptr, sourcePitch, {width, rows});
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t pixel = 0;
                uint16_t got = 0;
                std::memcpy(&pixel, source.data() + 1 + size_t(y) * sourcePitch + 4 * x, 4);
                std::memcpy(&got, dest.data() + 1 + size_t(y) * destPitch + 2 * x, 2);
                ASSERT_EQ(got, ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, pixel)) << x << "," << y;
            }
            EXPECT_EQ(dest[1 + size_t(y) * destPitch + 2 * width], 0xAB);   // the gap after the row is left
        }
    }
}

TEST_F(ImgBltPixel, TheRegisteredKeys) {
    // Without flags every destination but "R 32F" is reachable from every
    // uncompressed source, in one pass or two.
    for (uint32_t source = 0; source < GR_FORMAT_DXT1; ++source) {
        EXPECT_NE(ImgBltFind(GR_FORMAT_ARGB8888, source, 0), nullptr) << source;
        EXPECT_NE(ImgBltFind(source, source, 0), nullptr) << source;
        // ARGB 8888 onto itself is the plain copy checked above, and R 32F has no entry that
        // converts into it.
        if (source != GR_FORMAT_R32F && source != GR_FORMAT_ARGB8888) {
            EXPECT_NE(ImgBltFind(source, GR_FORMAT_ARGB8888, 0), nullptr) << source;
        }
    }
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMATS; ++format)
        EXPECT_NE(ImgBltFind(format, format, 0), nullptr) << format;
    EXPECT_EQ(ImgBltFind(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), nullptr);
}

}  // namespace
