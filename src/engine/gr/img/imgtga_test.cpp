/*
 * Checks the TGA writer, probe and reader against each other and against files laid out by hand.
 * The round trip writes an image, probes the result and reads it back, while MakeTga turns a
 * TgaSpec and a body into bytes whose header may contradict the data. ReadLevel probes before it
 * reads, because the read needs the format and size found there. Expected images are spelled out
 * as bytes, blue first and top row first, so they pin the order of channels, rows and packets.
 */
#include "engine/gr/img/imgtga.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_tga_test {

// A TGA file from its parts, for the cases our writer never makes.
struct TgaSpec {
    // The defaults give a raw true-colour image of 2 x 2 pixels at 24 bits, so 12 bytes of pixels,
    // stored bottom row first. A test changes just the fields it is about.
    uint8_t idLength = 0, mapType = 0, imageType = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t width = 2, height = 2;
    uint8_t depth = 24, descriptor = 0;
};
// The body is everything between header and footer: image ID, colour map and pixels, in that
// order. Nothing is checked against the spec, which lets a test claim more than it supplies.
std::vector<uint8_t> MakeTga(const TgaSpec& s, const std::vector<uint8_t>& body, bool footer = false,
                             uint32_t extension = 0, uint32_t developer = 0) {
    std::vector<uint8_t> f(18, 0);
    f[0] = s.idLength;
    f[1] = s.mapType;
    f[2] = s.imageType;
    // 16-bit fields go low byte first: a width of 300 (0x012C) becomes 0x2C, 0x01.
    f[3] = uint8_t(s.mapFirst);
    f[4] = uint8_t(s.mapFirst >> 8);
    f[5] = uint8_t(s.mapLength);
    f[6] = uint8_t(s.mapLength >> 8);
    f[7] = s.mapEntrySize;
    f[12] = uint8_t(s.width);
    f[13] = uint8_t(s.width >> 8);
    f[14] = uint8_t(s.height);
    f[15] = uint8_t(s.height >> 8);
    f[16] = s.depth;
    f[17] = s.descriptor;
    f.insert(f.end(), body.begin(), body.end());
    if (footer) {
        // Both offsets count from the start of the file, and 0 means the area is absent.
        for (uint32_t v : {extension, developer})
            for (int i = 0; i < 4; ++i)
                f.push_back(uint8_t(v >> (8 * i)));
        const char sig[] = "truevision-xfile.";
        // 17 characters and the terminating null make 18 bytes. The lower case matters: the
        // refusals by offset further down work only if the probe knows the signature in either
        // case, as the writer's own is in capitals.
        f.insert(f.end(), sig, sig + 18);
    }
    return f;
}

struct Probed {
    bool ok;
    uint32_t format;
    Coord2u dims;
};
Probed Probe(const std::vector<uint8_t>& f) {
    Probed p{};
    uint32_t levels = 0;
    p.ok = ImgTgaProbe(f.data(), uint32_t(f.size()), &p.format, &p.dims, &levels);
    return p;
}

// The level 0 bytes the file reads as, empty when it is refused.
std::vector<uint8_t> ReadLevel(const std::vector<uint8_t>& f, uint32_t* palette = nullptr) {
    uint32_t format, levels;
    Coord2u dims;
    if (!ImgTgaProbe(f.data(), uint32_t(f.size()), &format, &dims, &levels))
        return {};
    // Sized from the probe's answer, so the read must be given the same format and dims.
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    std::vector<uint8_t> out;
    if (ImgTgaRead(f.data(), uint32_t(f.size()), format, dims, levels, bits, palette)) {
        const uint8_t* p = static_cast<const uint8_t*>(bits[0]);
        // The pixels are copied out before the block is freed. A failed read leaves the vector
        // empty just as a refused probe does, so callers cannot tell the two apart.
        out.assign(p, p + ImgCalcFormatLevelSize(format, dims, 0));
    }
    MemFree(bits);
    return out;
}

// With runny set, bytes come in stretches of 37 equal values (0 to 36 hold 0, 37 to 73 hold 11),
// which run-length encoding shrinks. Otherwise they are the top byte of a linear congruential
// generator, whose low bits would repeat after short periods.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed, bool runny) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = seed;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = runny ? uint8_t((i / 37) * 11) : uint8_t(x >> 24);
    }
    return v;
}

TEST(ImgTga, EveryWrittenFormatReadsBack) {
    for (uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                            GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8}) {
        for (bool runny : {false, true}) {
            // Unequal sides, so that swapped axes would show.
            const Coord2u dims{13, 7};
            std::vector<uint8_t> pixels = Pattern(ImgCalcFormatLevelSize(format, dims, 0), format, runny);
            // The comparison below is byte for byte, so bit 15 of each pixel, in the odd bytes,
            // gets a fixed value: clear for RGB 555, set for ARGB 1555.
            if (format == GR_FORMAT_ARGB1555 || format == GR_FORMAT_RGB555)
                for (size_t i = 1; i < pixels.size(); i += 2)
                    pixels[i] = uint8_t(format == GR_FORMAT_RGB555 ? pixels[i] & 0x7F : pixels[i] | 0x80);
            std::vector<uint32_t> palette(256);
            // The entries all differ and are opaque. For i = 255 the product is 0x010100FD, but
            // its bit 24 falls on an alpha that is already 0xFF.
            for (uint32_t i = 0; i < 256; ++i)
                palette[i] = 0xFF000000 | i * 0x010203;
            void* bits[1] = {pixels.data()};
            TArray<uint8_t> out;
            ASSERT_EQ(ImgTgaWrite(bits, palette.data(), format, dims, 1, &out), 1u);
            const std::vector<uint8_t> file(out.Ptr(), out.Ptr() + out.Count());
            // Bit 3 of the image type marks run-length encoding: the writer must choose it for the
            // stretches and stay raw for the noise.
            EXPECT_EQ(bool(file[2] & 8), runny) << format;
            const Probed p = Probe(file);
            ASSERT_TRUE(p.ok) << format;
            EXPECT_EQ(p.format, format);
            EXPECT_EQ(p.dims.x, 13u);
            EXPECT_EQ(p.dims.y, 7u);
            std::vector<uint32_t> readPalette(256);
            EXPECT_EQ(ReadLevel(file, format == GR_FORMAT_P8 ? readPalette.data() : nullptr), pixels) << format;
            if (format == GR_FORMAT_P8) {
                EXPECT_EQ(readPalette, palette);
            }
        }
    }
    // More than one level, or a format it does not write.
    std::vector<uint8_t> pixels(64);
    // Both levels point at real pixels, so the refusal comes from the level count.
    void* bits[2] = {pixels.data(), pixels.data()};
    TArray<uint8_t> out;
    EXPECT_EQ(ImgTgaWrite(bits, nullptr, GR_FORMAT_L8, {2, 2}, 2, &out), 0u);
    EXPECT_EQ(ImgTgaWrite(bits, nullptr, GR_FORMAT_RGB565, {2, 2}, 1, &out), 0u);
}

TEST(ImgTga, RunsCarryOnAcrossRows) {
    // Two rows of 300: the bottom row, stored first, is blue; the top red.
    const Coord2u dims{300, 2};
    std::vector<uint8_t> pixels(300 * 2 * 3);
    for (size_t i = 0; i < 300; ++i) {
        pixels[i * 3 + 2] = 0xFF;          // row 0: red
        pixels[(300 + i) * 3 + 0] = 0xFF;  // row 1: blue
    }
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgTgaWrite(bits, nullptr, GR_FORMAT_RGB888, dims, 1, &out), 1u);
    const uint8_t* d = out.Ptr() + 18;
    // A packet holds at most 128 pixels, so a row of 300 splits into 128 + 128 + 44. The header
    // byte is 0x80 plus the count less one: 0xFF for 128 and 0xAB for 44, followed by one pixel in
    // blue, green, red order.
    const uint8_t expected[][4] = {{0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xAB, 0xFF, 0, 0},
                                   {0xFF, 0, 0, 0xFF}, {0xFF, 0, 0, 0xFF}, {0xAB, 0, 0, 0xFF}};
    for (const auto& packet : expected) {
        EXPECT_EQ(std::memcmp(d, packet, 4), 0) << int(d[0]);
        d += 4;
    }
    // Header, six packets of four bytes, footer.
    EXPECT_EQ(out.Count(), 18u + 24 + 26);
    EXPECT_EQ(std::memcmp(out.Ptr() + out.Count() - 18, "TRUEVISION-XFILE.", 18), 0);
}

TEST(ImgTga, PalettesAndGreyHeaders) {
    std::vector<uint8_t> pixels(16, 3);
    void* bits[1] = {pixels.data()};
    std::vector<uint32_t> palette(256, 0xFF102030);
    TArray<uint8_t> out;
    ASSERT_EQ(ImgTgaWrite(bits, palette.data(), GR_FORMAT_P8, {4, 4}, 1, &out), 1u);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 9);
    // An opaque palette is stored without alpha, at three bytes an entry.
    EXPECT_EQ(out[7], 24);
    EXPECT_EQ(out[17], 8);
    EXPECT_EQ(out[5] | out[6] << 8, 256);
    // A single entry that is not opaque turns the whole map to 32 bits: 256 x 4 = 1024 bytes. The
    // 16 equal pixels fit one packet of two bytes.
    palette[7] = 0x80102030;
    ASSERT_EQ(ImgTgaWrite(bits, palette.data(), GR_FORMAT_P8, {4, 4}, 1, &out), 1u);
    EXPECT_EQ(out[7], 32);
    EXPECT_EQ(out.Count(), 18u + 1024 + 2 + 26);
    ASSERT_EQ(ImgTgaWrite(bits, nullptr, GR_FORMAT_A8, {4, 4}, 1, &out), 1u);
    // The mask drops the run-length bit, so types 3 and 11 both pass. Greyscale and alpha images
    // share this type, and the descriptor's eight alpha bits record which one it is.
    EXPECT_EQ(out[2] & 7, 3);
    EXPECT_EQ(out[17], 8);
    EXPECT_EQ(Probe(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count())).format, GR_FORMAT_A8);

    // Colour maps of 15 and 16 bits widen each channel; 16 bits carry alpha.
    uint32_t map[256];
    const uint8_t entries[] = {0x1F, 0x7C, 0xE0, 0x83};   // 0x7C1F: red and blue full; 0x83E0: green, alpha
    // Entries 10 and 11 are filled; 9 and 12 are checked as the neighbours that must stay opaque
    // black.
    ImgTgaReadColorMap(map, entries, 10, 2, 16);
    EXPECT_EQ(map[9], 0xFF000000u);
    // 0x7C1F has bit 15 clear, hence alpha 0; read as a 15-bit entry below, the same word comes
    // out opaque.
    EXPECT_EQ(map[10], 0x00FF00FFu);
    EXPECT_EQ(map[11], 0xFF00FF00u);
    EXPECT_EQ(map[12], 0xFF000000u);
    ImgTgaReadColorMap(map, entries, 0, 2, 15);
    EXPECT_EQ(map[0], 0xFFFF00FFu);
}

TEST(ImgTga, ProbeCases) {
    // Exactly the pixels of a 2 x 2 image, at two and at three bytes each.
    const std::vector<uint8_t> px16(8, 0), px24(12, 0);
    TgaSpec s;
    struct Case {
        const char* what;
        TgaSpec spec;
        std::vector<uint8_t> body;
        bool ok;
        uint32_t format;
    };
    // Takes the spec by value, so no case inherits another's changes.
    auto with = [](TgaSpec s, auto change) {
        change(s);
        return s;
    };
    // The refused cases are built so that one thing is wrong. The map at 200 with 57 entries ends
    // at 257, past 256, though its bytes are present; 11 bytes are one short of 2 x 2 x 3. For
    // run-length data the bound is 128 pixels a packet: one byte may stand for the start of a
    // 4-pixel image, but 129 pixels need at least two packets.
    const Case cases[] = {
        {"16 bits, one alpha bit", with(s, [](TgaSpec& t) { t.depth = 16, t.descriptor = 1; }), px16, true,
         GR_FORMAT_ARGB1555},
        {"16 bits, no alpha", with(s, [](TgaSpec& t) { t.depth = 16; }), px16, true, GR_FORMAT_RGB555},
        {"15 bits, one alpha bit", with(s, [](TgaSpec& t) { t.depth = 15, t.descriptor = 1; }), px16, true,
         GR_FORMAT_RGB555},
        {"24 bits with two alpha bits", with(s, [](TgaSpec& t) { t.descriptor = 2; }), px24, false, 0},
        {"zero width", with(s, [](TgaSpec& t) { t.width = 0; }), px24, false, 0},
        {"zero height", with(s, [](TgaSpec& t) { t.height = 0; }), px24, false, 0},
        {"pixels short of the raw image", s, std::vector<uint8_t>(11), false, 0},
        {"the largest image on a small file", with(s, [](TgaSpec& t) { t.width = t.height = 0xFFFF, t.depth = 32; }),
         px24, false, 0},
        {"type 4", with(s, [](TgaSpec& t) { t.imageType = 4; }), px24, false, 0},
        {"colour-mapped without a map", with(s, [](TgaSpec& t) { t.imageType = 1, t.depth = 8; }),
         std::vector<uint8_t>(4), false, 0},
        {"a map past entry 255",
         with(s, [](TgaSpec& t) { t.mapType = 1, t.mapFirst = 200, t.mapLength = 57, t.mapEntrySize = 24; }),
         std::vector<uint8_t>(57 * 3 + 12), false, 0},
        {"a map of 8-bit entries",
         with(s, [](TgaSpec& t) { t.mapType = 1, t.mapLength = 1, t.mapEntrySize = 8; }), std::vector<uint8_t>(13),
         false, 0},
        {"RLE short of the image is still a file", with(s, [](TgaSpec& t) { t.imageType = 10; }),
         std::vector<uint8_t>(1), true, GR_FORMAT_RGB888},
        {"RLE that cannot cover a 128th of the image",
         with(s, [](TgaSpec& t) { t.imageType = 10, t.width = 129; t.height = 1; }), std::vector<uint8_t>(1), false, 0},
    };
    for (const Case& c : cases) {
        const Probed p = Probe(MakeTga(c.spec, c.body));
        EXPECT_EQ(p.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(p.format, c.format) << c.what;
        }
    }
}

TEST(ImgTga, ColourMapOrientationAndFooter) {
    // True colour behind a colour map and an image ID; top to bottom, right
    // to left.
    TgaSpec s;
    // The body must therefore open with three ID bytes (the 9s) and two map entries of three bytes
    // (the 7s); pixels that came out as 7 or 9 would mean a skip went wrong.
    s.idLength = 3;
    s.mapType = 1;
    s.mapLength = 2;
    s.mapEntrySize = 24;
    s.width = 2;
    s.height = 2;
    // Bit 5 stores the top row first, bit 4 the right-hand pixel first. Stored 1, 2 thus reads as
    // 2, 1, while the rows keep their order.
    s.descriptor = 0x30;
    std::vector<uint8_t> body = {9, 9, 9, 7, 7, 7, 7, 7, 7};
    const uint8_t rows[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    body.insert(body.end(), rows, rows + 12);
    EXPECT_EQ(ReadLevel(MakeTga(s, body)), (std::vector<uint8_t>{2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3}));
    // Bottom to top, left to right.
    s.descriptor = 0;
    EXPECT_EQ(ReadLevel(MakeTga(s, body)), (std::vector<uint8_t>{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));

    // The footer: an extension area inside the pixels is refused; a
    // developer area after them ends the pixel data.
    TgaSpec r;
    const std::vector<uint8_t> raw(12, 5);
    // The pixels fill bytes 18 to 29 of a 56-byte file. Offset 20 cuts into them, 1000 lies past
    // the end, and 30 is the first byte after them.
    EXPECT_FALSE(Probe(MakeTga(r, raw, true, 20, 0)).ok);
    EXPECT_FALSE(Probe(MakeTga(r, raw, true, 0, 1000)).ok);
    EXPECT_TRUE(Probe(MakeTga(r, raw, true, 0, 30)).ok);
    // Run-length data whose packets would run into the developer area stop
    // at it: the rest of the image is black.
    r.imageType = 10;
    std::vector<uint8_t> packets = {0x00, 1, 2, 3, 0x81, 4, 5, 6, 0xEE, 0xEE, 0xEE};
    // The first two packets take 4 + 4 bytes, so the area starts at 26, on the first 0xEE. They
    // give three pixels: two fill the bottom row, and the run's second pixel starts the top one.
    const auto file = MakeTga(r, packets, true, 0, 18 + 8);
    EXPECT_EQ(ReadLevel(file), (std::vector<uint8_t>{4, 5, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
}

TEST(ImgTga, RunLengthDataNeverPassTheImage) {
    // A run of 128 on a 2 x 1 image, then a raw packet cut short by the end.
    TgaSpec s;
    s.imageType = 10;
    s.width = 2;
    s.height = 1;
    EXPECT_EQ(ReadLevel(MakeTga(s, {0xFF, 1, 2, 3, 0x7F, 9, 9, 9})), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    // Header 0x01 promises two pixels, six bytes, but four are there: the second pixel keeps the
    // one byte it has and zeros for the rest.
    EXPECT_EQ(ReadLevel(MakeTga(s, {0x01, 1, 2, 3, 4})), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_TRUE(ReadLevel(MakeTga(s, {})).empty());   // no pixel data at all

    // Through the front end, with the file found by content.
    ImgRegisterAll();
    // A run of two pixels, whose last byte, index 5, is checked below to show that the run was
    // expanded.
    const auto file = MakeTga(s, {0x81, 1, 2, 3});
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    ASSERT_EQ(GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels), 1u);
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(static_cast<uint8_t*>(bits[0])[5], 3);
    MemFree(bits);
}

}  // namespace
