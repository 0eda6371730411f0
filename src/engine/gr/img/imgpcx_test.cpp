/*
 * Runs images through the writers, probes and readers, and also feeds the readers bytes laid out
 * by hand, for run codes, headers and page tables that must be cut or refused. ReadWith is the
 * common path: probe, allocate from what the probe reported, read, copy the levels and palette
 * out, free. Its ok is true only when probe and read both pass, so an expected refusal may come
 * from either. The last two tests go through GrImageWrite and GrImageRead instead.
 */
#include "engine/gr/img/imgpcx.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_pcx_test {

std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) { return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count()); }

// A PCX header as the reader takes it, for files our writer never makes.
std::vector<uint8_t> Header(uint32_t width, uint32_t height, uint32_t planes, uint32_t paletteInfo) {
    // xmin and ymin stay 0, so the last column and row are stored as width - 1 and height - 1.
    // Pixel data, and the footer that one plane with paletteInfo 1 needs, are for the caller to
    // append.
    std::vector<uint8_t> f(IMG_PCX_HEADER_BYTES, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = uint8_t(width - 1);
    f[9] = uint8_t((width - 1) >> 8);
    f[10] = uint8_t(height - 1);
    f[11] = uint8_t((height - 1) >> 8);
    f[65] = uint8_t(planes);
    f[66] = uint8_t(width);
    f[67] = uint8_t(width >> 8);
    f[68] = uint8_t(paletteInfo);
    return f;
}

std::vector<uint8_t> WritePcx(const std::vector<uint8_t>& pixels, uint32_t format, Coord2u dims,
                              const uint32_t* palette = nullptr) {
    void* bits[1] = {const_cast<uint8_t*>(pixels.data())};
    TArray<uint8_t> out;
    EXPECT_EQ(ImgPcxWrite(bits, palette, format, dims, 1, &out), 1u);
    return Bytes(out);
}

struct Read {
    bool ok = false;
    uint32_t format = GR_FORMAT_NONE, levels = 0;
    Coord2u dims{0, 0};
    std::vector<std::vector<uint8_t>> level;
    std::vector<uint32_t> palette;
};

Read ReadWith(bool (*probe)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*),
              bool (*read)(const void*, uint32_t, uint32_t, Coord2u, uint32_t, void* const*, uint32_t*),
              const std::vector<uint8_t>& f) {
    Read r;
    if (!probe(f.data(), uint32_t(f.size()), &r.format, &r.dims, &r.levels))
        return r;
    uint32_t* palette = nullptr;
    // A palette is asked for with "P 8" alone, the one format whose reader fills it; for the
    // others palette stays null.
    void** bits = ImgMemAlloc(r.format, r.dims, r.levels, r.format == GR_FORMAT_P8 ? &palette : nullptr);
    r.ok = read(f.data(), uint32_t(f.size()), r.format, r.dims, r.levels, bits, palette);
    for (uint32_t i = 0; r.ok && i < r.levels; ++i) {
        const auto* p = static_cast<const uint8_t*>(bits[i]);
        r.level.emplace_back(p, p + ImgCalcFormatLevelSize(r.format, r.dims, i));
    }
    if (palette)
        r.palette.assign(palette, palette + 256);
    // The levels and the palette go with bits, so both are copied first.
    MemFree(bits);
    return r;
}
Read ReadPcx(const std::vector<uint8_t>& f) { return ReadWith(ImgPcxProbe, ImgPcxRead, f); }
Read ReadDcx(const std::vector<uint8_t>& f) { return ReadWith(ImgDcxProbe, ImgDcxRead, f); }

std::vector<uint8_t> Dcx(const std::vector<std::vector<uint8_t>>& pages, bool terminated = true) {
    std::vector<uint8_t> f;
    // f is indexed anew at each call, since the inserts below can move its storage. The bytes go
    // out in the machine's own order.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    const size_t table = 4 + 4 * pages.size() + (terminated ? 4 : 0);
    f.assign(table, 0);
    put32(0, IMG_DCX_MAGIC);
    for (size_t i = 0; i < pages.size(); ++i) {
        // A page's offset is the size before it is appended: with two pages the table takes 4 + 8
        // + 4 bytes and page 0 starts at 16.
        put32(4 + 4 * i, uint32_t(f.size()));
        f.insert(f.end(), pages[i].begin(), pages[i].end());
    }
    return f;
}

std::vector<uint8_t> Grey(Coord2u dims, uint32_t seed) {
    std::vector<uint8_t> v(size_t(dims.x) * dims.y);
    // Values step by 7 after every five bytes, wrapping at 256, which gives short runs that can
    // straddle rows; the seed tells levels apart.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t((i / 5) * 7 + seed);
    return v;
}

TEST(ImgPcx, RunsAreWrittenAsTheFormatCountsThem) {
    // 0xC5 alone needs a count of 1; 70 equal bytes are 63 and 7.
    std::vector<uint8_t> row = {0xC5};
    std::vector<uint8_t> f = WritePcx(row, GR_FORMAT_L8, {1, 1});
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 130), (std::vector<uint8_t>{0xC1, 0xC5}));
    EXPECT_EQ(f[130], 12);
    EXPECT_EQ(f.size(), 130u + 769);

    row.assign(70, 0x21);
    row.push_back(0x22);
    f = WritePcx(row, GR_FORMAT_L8, {71, 1});
    // 0xFF is 0xC0 + 63 and 0xC7 is 0xC0 + 7; the lone 0x22 is below 0xC0 and needs no count.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 133),
              (std::vector<uint8_t>{0xFF, 0x21, 0xC7, 0x21, 0x22}));
    // The grey ramp, and its entries 240 to 255 in the header.
    EXPECT_EQ(f[133 + 1 + 3 * 200], 200);
    EXPECT_EQ(f[16], 240);
    EXPECT_EQ(f[16 + 47], 255);
    EXPECT_EQ(f[68], 2);
}

TEST(ImgPcx, EightBitFilesNeedTheirFooter) {
    // 128 + 1 + 767 bytes make 896, one short of header and footer together, so the probe refuses
    // the file before it looks for the 12.
    std::vector<uint8_t> f = Header(1, 1, 1, 1);
    f.push_back(12);
    f.resize(f.size() + 767, 0);
    ASSERT_EQ(f.size(), 896u);
    EXPECT_FALSE(ReadPcx(f).ok);
    // Now one pixel byte and a whole footer: 898 bytes, with the 12 at 898 - 769 = 129.
    f = Header(1, 1, 1, 1);
    f.push_back(0x33);
    f.push_back(12);
    f.resize(f.size() + 768, 0);
    Read r = ReadPcx(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, GR_FORMAT_P8);
    EXPECT_EQ(r.level[0][0], 0x33);
    f[129] = 13;   // the footer no longer starts with 12
    EXPECT_FALSE(ReadPcx(f).ok);
}

TEST(ImgPcx, ColourPlanesAreRedGreenBlueOnDisk) {
    const Coord2u dims{3, 2};
    std::vector<uint8_t> pixels(size_t(dims.x) * dims.y * 3);
    // i stops at 15, so red runs from 0xE0 to 0xEF and every red byte needs a count, while blue
    // and green stay below 0xC0.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = uint8_t(0x10 + i);        // blue
        pixels[i + 1] = uint8_t(0x80 + i);    // green
        pixels[i + 2] = uint8_t(0xE0 + i);    // red, counts among them
    }
    const std::vector<uint8_t> f = WritePcx(pixels, GR_FORMAT_RGB888, dims);
    EXPECT_EQ(f[65], 3);
    // Row 0's first plane is red: 0xE0 needs a count.
    EXPECT_EQ(f[128], 0xC1);
    EXPECT_EQ(f[129], 0xE0);
    const Read r = ReadPcx(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, GR_FORMAT_RGB888);
    EXPECT_EQ(r.level[0], pixels);
}

TEST(ImgPcx, PalettedImagesKeepTheirPalette) {
    const Coord2u dims{130, 3};   // rows longer than two full runs
    std::vector<uint32_t> palette(256);
    // Alpha is 255 throughout, because the file holds no alpha and the reader sets it to 255;
    // another value could not compare equal.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i * 0x010305u & 0xFFFFFF);
    const std::vector<uint8_t> pixels = Grey(dims, 3);
    const std::vector<uint8_t> f = WritePcx(pixels, GR_FORMAT_P8, dims, palette.data());
    const Read r = ReadPcx(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.level[0], pixels);
    EXPECT_EQ(r.palette, palette);
}

TEST(ImgPcx, DecodingStaysInEachPlane) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<uint8_t> pixels;   // 4 x 1 "L 8"
    } cases[] = {
        {"a count past the plane's end is cut", {0xC9, 7}, {7, 7, 7, 7}},
        {"a count of 0 stores nothing", {0xC0, 9, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"bytes past the data read as 0", {5}, {5, 0, 0, 0}},
        {"a count at the data's end repeats 0", {1, 2, 0xC3}, {1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        // paletteInfo 2 makes this "L 8", which the probe takes without a footer, so the data
        // really ends where the case's bytes end.
        std::vector<uint8_t> f = Header(4, 1, 1, 2);
        f.insert(f.end(), c.data.begin(), c.data.end());
        const Read r = ReadPcx(f);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.level[0], c.pixels) << c.what;
    }
    // Each row starts afresh: a run cut at row 0's end does not spill.
    std::vector<uint8_t> f = Header(2, 2, 1, 2);
    // Row 0 keeps two of the five 9s and the rest are dropped; row 1 reads its own count from
    // 0xC2.
    f.insert(f.end(), {0xC5, 9, 0xC2, 4});
    const Read r = ReadPcx(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.level[0], (std::vector<uint8_t>{9, 9, 4, 4}));
}

TEST(ImgPcx, HeadersTheReaderDoesNotTake) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"manufacturer", 0, 11}, {"version 4", 1, 4},      {"no run-length", 2, 0}, {"4 bits", 3, 4},
        {"reserved", 64, 1},     {"two planes", 65, 2},    {"bytes per line", 66, 9}, {"palette info 3", 68, 3},
        {"xmax below xmin", 4, 9},
    };
    // The unchanged file must read first, so that each refusal comes from the one byte changed.
    const std::vector<uint8_t> good = WritePcx(Grey({8, 8}, 1), GR_FORMAT_L8, {8, 8});
    ASSERT_TRUE(ReadPcx(good).ok);
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        // For 8 x 8, xmax is 7: an xmin of 9 lies beyond it, and 9 bytes per line differ from the
        // width of 8.
        f[c.at] = c.value;
        EXPECT_FALSE(ReadPcx(f).ok) << c.what;
    }
    // Fewer bytes than one per plane and row.
    std::vector<uint8_t> f = Header(4, 4, 3, 1);
    // 3 planes of 4 rows need 12 bytes: 11 are refused, while 12 pass although the image has 48,
    // and the rest reads as 0.
    f.resize(f.size() + 11, 0);
    EXPECT_FALSE(ReadPcx(f).ok);
    f.push_back(0);
    EXPECT_TRUE(ReadPcx(f).ok);
}

TEST(ImgDcx, PagesAreTheMipChain) {
    const std::vector<uint8_t> l0 = Grey({64, 32}, 1), l1 = Grey({32, 16}, 2), l2 = Grey({16, 8}, 3);
    const std::vector<uint8_t> f = Dcx({WritePcx(l0, GR_FORMAT_L8, {64, 32}), WritePcx(l1, GR_FORMAT_L8, {32, 16}),
                                        WritePcx(l2, GR_FORMAT_L8, {16, 8})});
    const Read r = ReadDcx(f);
    // The chain may stop before 1 x 1: these are three of the seven levels that 64 x 32 allows.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.levels, 3u);
    EXPECT_EQ(r.dims.x, 64u);
    EXPECT_EQ(r.dims.y, 32u);
    EXPECT_EQ(r.level[0], l0);
    EXPECT_EQ(r.level[1], l1);
    EXPECT_EQ(r.level[2], l2);

    const std::vector<uint8_t> square = Dcx(
        {WritePcx(l0, GR_FORMAT_L8, {64, 32}), WritePcx(Grey({32, 32}, 2), GR_FORMAT_L8, {32, 32})});
    EXPECT_FALSE(ReadDcx(square).ok);
    // These dims fit the chain; the change of format alone is refused.
    const std::vector<uint8_t> mixed = Dcx(
        {WritePcx(l0, GR_FORMAT_L8, {64, 32}), WritePcx(std::vector<uint8_t>(32 * 16 * 3), GR_FORMAT_RGB888, {32, 16})});
    EXPECT_FALSE(ReadDcx(mixed).ok);
}

TEST(ImgDcx, TablesTheProbeRefuses) {
    const std::vector<uint8_t> page = WritePcx({7}, GR_FORMAT_L8, {1, 1});
    // Halving stops at 1 x 1: a second 1 x 1 page would be a level the
    // block has no slot for.
    EXPECT_TRUE(ReadDcx(Dcx({page})).ok);
    EXPECT_FALSE(ReadDcx(Dcx({page, page})).ok);
    EXPECT_FALSE(ReadDcx(Dcx({page, page, page, page, page, page, page, page, page, page, page, page, page})).ok);

    // A table with no 0 entry that runs off the data.
    std::vector<uint8_t> f(12, 0);
    const uint32_t magic = IMG_DCX_MAGIC, offset = 8;
    std::memcpy(&f[0], &magic, 4);
    std::memcpy(&f[4], &offset, 4);
    std::memcpy(&f[8], &offset, 4);
    EXPECT_FALSE(ReadDcx(f).ok);
    // Offsets that do not increase, point into the table or past the data.
    std::vector<uint8_t> two = Dcx({WritePcx(Grey({2, 2}, 1), GR_FORMAT_L8, {2, 2}), page});
    // Byte 8 holds page 1's offset, and page 0 starts at 16. 8 and 4 lie below that, and the
    // file's size leaves page 1 without a byte.
    for (uint32_t bad : {8u, 4u, uint32_t(two.size())}) {
        std::vector<uint8_t> g = two;
        std::memcpy(&g[8], &bad, 4);
        EXPECT_FALSE(ReadDcx(g).ok) << bad;
    }
    EXPECT_TRUE(ReadDcx(two).ok);
    // No page at all, and too short for a table.
    EXPECT_FALSE(ReadDcx(Dcx({})).ok);
    // 11 bytes are one fewer than the magic, one offset and the closing 0.
    EXPECT_FALSE(ReadDcx(std::vector<uint8_t>(f.begin(), f.begin() + 11)).ok);
}

TEST(ImgDcx, WriterLaysOutTheTable) {
    std::vector<uint8_t> pixel = {9};
    void* bits[1] = {pixel.data()};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgDcxWrite(bits, nullptr, GR_FORMAT_L8, {1, 1}, 1, &out), 1u);
    const std::vector<uint8_t> f = Bytes(out);
    uint32_t words[3];
    // One page: magic, offset and closing 0, so the page starts at 12.
    std::memcpy(words, f.data(), 12);
    EXPECT_EQ(words[0], IMG_DCX_MAGIC);
    EXPECT_EQ(words[1], 12u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(ImgDcxWrite(bits, nullptr, GR_FORMAT_L8, {1, 1}, 0, &out), 0u);
    EXPECT_EQ(ImgDcxWrite(bits, nullptr, GR_FORMAT_ARGB8888, {1, 1}, 1, &out), 0u);
}

TEST(ImgPcx, FilesThroughTheFrontEnd) {
    ImgRegisterAll();
    const Coord2u dims{16, 8};
    std::vector<uint32_t> palette(256, 0xFF102030);
    palette[5] = 0xFF0000FF;
    void** source = ImgMemAlloc(GR_FORMAT_P8, dims, 0, nullptr);
    const uint32_t levels = ImgCalcLevelCount(dims);
    // Each level is filled with its own index, so levels swapped or written twice would show in
    // the memcmp below. 16 x 8 has five.
    for (uint32_t i = 0; i < levels; ++i)
        std::memset(source[i], int(i), ImgCalcFormatLevelSize(GR_FORMAT_P8, dims, i));
    for (const char16_t* name : {u"a.pcx", u"a.dcx"}) {
        TArray<uint8_t> out;
        // The letter after the dot tells the names apart. For the chain 0 is passed as the level
        // count, and all levels must come back.
        const bool chain = name[2] == u'd';
        ASSERT_EQ(GrImageWrite(&out, name, source, palette.data(), GR_FORMAT_P8, dims, chain ? 0 : 1), 1u);
        void** bits = nullptr;
        uint32_t* readPalette = nullptr;
        uint32_t format, readLevels;
        Coord2u readDims;
        ASSERT_EQ(GrImageRead(out.Count(), out.Ptr(), &bits, &readPalette, &format, &readDims, &readLevels), 1u);
        EXPECT_EQ(format, GR_FORMAT_P8);
        EXPECT_EQ(readLevels, chain ? levels : 1u);
        for (uint32_t i = 0; i < readLevels; ++i)
            EXPECT_EQ(std::memcmp(bits[i], source[i], ImgCalcFormatLevelSize(GR_FORMAT_P8, dims, i)), 0);
        EXPECT_EQ(std::memcmp(readPalette, palette.data(), IMG_PALETTE_BYTES), 0);
        MemFree(bits);
    }
    MemFree(source);
}

TEST(ImgDcx, FrontEndRefusesPagesPastTheChain) {
    ImgRegisterAll();
    const std::vector<uint8_t> page = WritePcx({7}, GR_FORMAT_L8, {1, 1});
    const std::vector<uint8_t> f = Dcx({page, page});
    void** bits = nullptr;
    EXPECT_EQ(GrImageRead(uint32_t(f.size()), f.data(), &bits, nullptr, nullptr, nullptr, nullptr), 0u);
    // A refused read leaves the caller nothing to free.
    EXPECT_EQ(bits, nullptr);
}

}  // namespace img_pcx_test
