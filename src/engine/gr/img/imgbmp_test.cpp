/*
 * Checks the bitmap probe, reader and writers from two sides: images our writers make must come
 * back byte for byte, and files assembled by hand cover the rest. A BmpSpec and pixel bytes go
 * through MakeBmp into a file in memory, which Probe or ReadLevel hands to the tested functions.
 * ReadLevel probes first, because the read needs the format, dims and levels the probe found.
 * Expected pixels are listed top row first, while pixel bytes put into a file start with the
 * bottom row.
 */
#include "engine/gr/img/imgbmp.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/imgmem.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_bmp_test {

void Put32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*f)[at + i] = uint8_t(v >> (8 * i));
}

// A BMP file from its fields, for what our writer never makes: bit fields
// on other formats, RLE8 deltas, short and hostile headers.
struct BmpSpec {
    uint32_t width = 4, height = 2, bitCount = 8, compression = 0, imageSize = 0, colorsUsed = 0, headerSize = 40;
    std::vector<uint32_t> masks;   // red, green, blue[, alpha]
    uint32_t paletteEntries = 0;
};
// Lays out file header, info header, masks, palette and pixels in that order. The spec is not
// checked for sense, so a case can claim one size and supply another.
std::vector<uint8_t> MakeBmp(const BmpSpec& s, const std::vector<uint8_t>& pixels) {
    const size_t headerEnd = 14 + s.headerSize;
    // Only a 40-byte header has its masks after it. A 56-byte one ends at 14 + 56 = 70 and already
    // contains four masks from 54 to 69, so nothing is added.
    const size_t masksEnd = headerEnd + (s.headerSize == 40 ? s.masks.size() * 4 : 0);
    const size_t offset = masksEnd + 4 * s.paletteEntries;
    std::vector<uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(&f, 10, uint32_t(offset));
    Put32(&f, 14, s.headerSize);
    Put32(&f, 18, s.width);
    Put32(&f, 22, s.height);
    f[26] = 1;
    f[28] = uint8_t(s.bitCount);
    // A 16-byte header ends at byte 30; these writes would land in the palette, or past the end of
    // the vector when there is none.
    if (s.headerSize >= 40) {
        Put32(&f, 30, s.compression);
        Put32(&f, 34, s.imageSize);
        Put32(&f, 46, s.colorsUsed);
    }
    for (size_t i = 0; i < s.masks.size(); ++i)
        Put32(&f, 54 + 4 * i, s.masks[i]);
    for (uint32_t i = 0; i < s.paletteEntries; ++i)
        Put32(&f, masksEnd + 4 * i, 0x10101 * i);
    f.insert(f.end(), pixels.begin(), pixels.end());
    // Set last, since the probe compares this field with the real length, pixels included.
    Put32(&f, 2, uint32_t(f.size()));
    return f;
}

struct Probed {
    bool ok;
    uint32_t format;
};
Probed Probe(const std::vector<uint8_t>& f) {
    Probed p{};
    Coord2u dims;
    uint32_t levels;
    p.ok = ImgBmpProbe(f.data(), uint32_t(f.size()), &p.format, &dims, &levels);
    return p;
}

// Returns the single level as bytes, or an empty vector when the probe or the read refuses, so a
// refusal never equals a non-empty expected image.
std::vector<uint8_t> ReadLevel(const std::vector<uint8_t>& f, uint32_t* palette = nullptr) {
    uint32_t format, levels;
    Coord2u dims;
    if (!ImgBmpProbe(f.data(), uint32_t(f.size()), &format, &dims, &levels))
        return {};
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    std::vector<uint8_t> out;
    if (ImgBmpRead(f.data(), uint32_t(f.size()), format, dims, levels, bits, palette)) {
        const uint8_t* p = static_cast<const uint8_t*>(bits[0]);
        out.assign(p, p + ImgCalcFormatLevelSize(format, dims, 0));
    }
    MemFree(bits);
    return out;
}

TEST(ImgBmp, EveryWrittenFormatReadsBack) {
    for (uint32_t format : {GR_FORMAT_XRGB8888, GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_P8}) {
        for (bool rle : {false, true}) {
            // Seven pixels make file rows that need padding to four bytes, except in XRGB8888: 21
            // bytes in RGB888 fill up to 24, 7 in P8 to 8. The padding has to be added and removed
            // again for the pixels to match.
            const Coord2u dims{7, 5};
            std::vector<uint8_t> pixels(ImgCalcFormatLevelSize(format, dims, 0));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(rle ? i / 9 : i * 37 + 5);
            if (format == GR_FORMAT_RGB555)
                for (size_t i = 1; i < pixels.size(); i += 2)
                    pixels[i] &= 0x7F;
            std::vector<uint32_t> palette(256);
            // The OR keeps the top byte at 0xFF even where the product spills into it: entry 86
            // gives 0x0102AC56, stored as 0xFF02AC56.
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xFF000000 | i * 0x030201;
            void* bits[1] = {pixels.data()};
            TArray<uint8_t> out;
            ASSERT_EQ((rle ? ImgBmpWriteRle : ImgBmpWrite)(bits, palette.data(), format, dims, 1, &out), 1u);
            const std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
            const Probed p = Probe(file);
            ASSERT_TRUE(p.ok) << format;
            EXPECT_EQ(p.format, format);
            std::vector<uint32_t> readPalette(256);
            EXPECT_EQ(ReadLevel(file, readPalette.data()), pixels) << format << " rle " << rle;
            if (format == GR_FORMAT_P8) {
                EXPECT_EQ(readPalette, palette);
                // The 35 pixels break into eight runs over five rows. At two bytes for each run
                // and each row end that is 26 bytes against 40 for padded rows, so the encoded
                // form must win.
                EXPECT_EQ(file[30], rle ? 1 : 0);
            }
        }
    }
    std::vector<uint8_t> pixels(64);
    void* bits[2] = {pixels.data(), pixels.data()};
    TArray<uint8_t> out;
    EXPECT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_RGB888, {2, 2}, 2, &out), 0u);
    EXPECT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_ARGB8888, {2, 2}, 1, &out), 0u);
    EXPECT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_L8, {2, 2}, 1, &out), 0u);
}

TEST(ImgBmp, WrittenHeaders) {
    std::vector<uint8_t> pixels(300 * 3, 7);
    std::vector<uint32_t> palette(256, 0xFF000000);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    // One colour, 300 wide: (255, c), (45, c), end of line; end of bitmap last.
    ASSERT_EQ(ImgBmpWriteRle(bits, palette.data(), GR_FORMAT_P8, {300, 3}, 1, &out), 1u);
    const uint8_t row[] = {255, 7, 45, 7, 0, 0};
    // 14 + 40 header bytes and 256 palette entries of 4 make 1078, with no padding before the
    // codes.
    EXPECT_EQ(out[10] | out[11] << 8, 1078);
    EXPECT_EQ(out.Count(), 1078u + 18);
    EXPECT_EQ(std::memcmp(out.Ptr() + 1078, row, 6), 0);
    EXPECT_EQ(std::memcmp(out.Ptr() + 1084, row, 6), 0);
    // The last row's end-of-line pair becomes end of bitmap, so three rows stay at 18 bytes.
    EXPECT_EQ(out[1078 + 17], 1);
    // No two neighbours equal: not smaller, so uncompressed at 1080.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i & 1);
    ASSERT_EQ(ImgBmpWriteRle(bits, palette.data(), GR_FORMAT_P8, {300, 3}, 1, &out), 1u);
    EXPECT_EQ(out[10] | out[11] << 8, 1080);
    EXPECT_EQ(out[30], 0);
    // "RGB 565" with bit fields, "RGB 555" without.
    ASSERT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_RGB565, {2, 2}, 1, &out), 1u);
    // Plain 16-bit pixels in a bitmap mean 5-5-5, so 5-6-5 needs compression 3 and its masks right
    // after the 40-byte header.
    EXPECT_EQ(out[30], 3);
    EXPECT_EQ(out[54] | out[55] << 8, 0xF800);
    EXPECT_EQ(out[58] | out[59] << 8, 0x07E0);
    EXPECT_EQ(out[62], 0x1F);
    ASSERT_EQ(ImgBmpWrite(bits, nullptr, GR_FORMAT_RGB555, {2, 2}, 1, &out), 1u);
    EXPECT_EQ(out[30], 0);
}

TEST(ImgBmp, ProbeCases) {
    BmpSpec rgb;
    rgb.bitCount = 24;
    const std::vector<uint8_t> rows24(2 * 12, 1), rows32(2 * 16, 1);
    BmpSpec p8 = rgb;
    p8.bitCount = 8;
    p8.paletteEntries = 256;
    auto with = [](BmpSpec s, auto change) {
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        BmpSpec spec;
        std::vector<uint8_t> pixels;
        bool ok;
        uint32_t format;
    };
    // The 24-bit rows need 24 bytes, so 20 supplied or 20 claimed are both refused. With an image
    // size of 0xFFFFFFF0, adding offset 54 would wrap to 38 in 32 bits and seem to fit; a 64-bit
    // sum shows it past the end.
    const Case cases[] = {
        {"32 bits uncompressed", with(rgb, [](BmpSpec& s) { s.bitCount = 32; }), rows32, true, GR_FORMAT_RGB888},
        {"32-bit bit fields", with(rgb, [](BmpSpec& s) { s.bitCount = 32, s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF}; }),
         rows32, true, GR_FORMAT_XRGB8888},
        {"32-bit bit fields with alpha",
         with(rgb, [](BmpSpec& s) { s.bitCount = 32, s.compression = 3, s.headerSize = 56, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; }),
         rows32, true, GR_FORMAT_ARGB8888},
        {"masks of no format", with(rgb, [](BmpSpec& s) { s.bitCount = 32, s.compression = 3, s.masks = {1, 2, 4}; }),
         rows32, false, 0},
        {"masks wider than the pixels", with(rgb, [](BmpSpec& s) { s.bitCount = 16, s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF}; }),
         rows24, false, 0},
        {"8-bit bit fields, no masks", with(p8, [](BmpSpec& s) { s.compression = 3, s.colorsUsed = 256, s.masks = {0, 0, 0}; }),
         std::vector<uint8_t>(8), true, GR_FORMAT_P8},
        {"image size 0 with the rows", rgb, rows24, true, GR_FORMAT_RGB888},
        {"image size 0 without the rows", rgb, std::vector<uint8_t>(20), false, 0},
        {"image size short of the rows", with(rgb, [](BmpSpec& s) { s.imageSize = 20; }), rows24, false, 0},
        {"offset plus image size past the file", with(rgb, [](BmpSpec& s) { s.imageSize = 0xFFFFFFF0; }), rows24, false, 0},
        {"negative height", with(rgb, [](BmpSpec& s) { s.height = uint32_t(-2); }), rows24, false, 0},
        {"zero width", with(rgb, [](BmpSpec& s) { s.width = 0; }), rows24, false, 0},
        {"RLE8 on 24 bits", with(rgb, [](BmpSpec& s) { s.compression = 1; }), rows24, false, 0},
        {"palette shorter than colours used", with(p8, [](BmpSpec& s) { s.colorsUsed = 257; }), std::vector<uint8_t>(8), false, 0},
        {"a core header with 8 bits", with(p8, [](BmpSpec& s) { s.headerSize = 16; }), std::vector<uint8_t>(8), false, 0},
        {"a core header with 24 bits", with(rgb, [](BmpSpec& s) { s.headerSize = 16; }), rows24, true, GR_FORMAT_RGB888},
    };
    for (const Case& c : cases) {
        const Probed p = Probe(MakeBmp(c.spec, c.pixels));
        EXPECT_EQ(p.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(p.format, c.format) << c.what;
        }
    }
    // The file size must match, the type be "BM".
    auto file = MakeBmp(rgb, rows24);
    // One byte more than the 78 stored in the header must be enough to refuse.
    file.push_back(0);
    EXPECT_FALSE(Probe(file).ok);
    // 32 bits read as "RGB 888": the fourth byte of each pixel is dropped.
    std::vector<uint8_t> px32 = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    // The file's first row is the bottom one, so pixels 1 to 8 come out second and the zeros
    // first.
    BmpSpec one = with(rgb, [](BmpSpec& s) { s.bitCount = 32, s.width = 2, s.height = 2; });
    EXPECT_EQ(ReadLevel(MakeBmp(one, px32)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 6, 7}));
}

TEST(ImgBmp, Rle8CodesStayInTheImage) {
    BmpSpec s;
    s.compression = 1;
    s.paletteEntries = 256;
    s.width = 4;
    s.height = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> top, bottom;
    };
    // Pixels left over when a row or the image ends are expected as 0xFF, pixels a delta jumps
    // over as 0. In the delta case one pixel of 5 is followed by a step of 1 right and 1 up, to x
    // = 2 of the top row, where 7 is written; the end of bitmap then fills x = 3. The absolute run
    // has a spare zero after its three pixels, to keep codes at even offsets.
    const Case cases[] = {
        {"a short row ended", {2, 5, 0, 0, 4, 6, 0, 1}, {6, 6, 6, 6}, {5, 5, 0xFF, 0xFF}},
        {"end of bitmap after the first row", {4, 5, 0, 0, 0, 1}, {0xFF, 0xFF, 0xFF, 0xFF}, {5, 5, 5, 5}},
        {"a delta", {1, 5, 0, 2, 1, 1, 1, 7, 0, 1}, {0, 0, 7, 0xFF}, {5, 0, 0, 0}},
        {"a delta past the end", {1, 5, 0, 2, 255, 255, 1, 7}, {0, 0, 0, 0}, {5, 0, 0, 0}},
        {"an absolute run", {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 0, 1}, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 2, 3, 4}},
        // A row that fills without its end-of-line code keeps writing on the
        // next row's first pixel; the codes of zeros past the data then end
        // that row and fill the next.
        {"a run longer than the image", {255, 9, 255, 8}, {0xFF, 0xFF, 0xFF, 0xFF}, {9, 9, 9, 9}},
        {"an absolute run longer than the image", {0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 2, 3, 4}},
        {"codes cut short", {3, 1}, {0xFF, 0xFF, 0xFF, 0xFF}, {1, 1, 1, 0xFF}},
    };
    for (const Case& c : cases) {
        // The image in memory runs top row first, the reverse of the codes. No palette is passed,
        // so the read also has to work with a null one.
        std::vector<uint8_t> expected = c.top;
        expected.insert(expected.end(), c.bottom.begin(), c.bottom.end());
        EXPECT_EQ(ReadLevel(MakeBmp(s, c.codes)), expected) << c.what;
    }
}

}  // namespace
