/*
 * Tests the PSD reader and writer on files built in memory. MakePsd puts a file together from a
 * PsdSpec and its planes, and ReadPsd takes it through probe, allocation and read, so that a test
 * compares plain vectors or only asks whether the file was taken. Refusals are made by changing a
 * few bytes of a good file or by cutting it short. What the writer produces is read back the same
 * way, and the last test goes through the general image calls instead.
 */
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgpsd_testing.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_psd_test {

// Appends big-endian, as the file stores its numbers.
void Put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v >> 8));
    f.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& f, uint32_t v) {
    Put16(f, v >> 16);
    Put16(f, v);
}

// A PSD file from its parts: planes[c] is channel c's width x height bytes,
// stored raw or as PackBits rows (literal packets of up to 128 bytes).
struct PsdSpec {
    // The defaults describe a raw 2 x 2 RGB image with empty sections. MakePsd does not compare
    // the planes with these values, so a test has to keep both in step.
    uint32_t channels = 3, width = 2, height = 2, mode = 3;
    std::vector<uint8_t> colorModeData;
    std::vector<uint8_t> resources, layers;
    uint32_t compression = PSD_COMP_RAW;
};
std::vector<uint8_t> MakePsd(const PsdSpec& s, const std::vector<std::vector<uint8_t>>& planes) {
    // Signature, version 1 and six zero bytes; the channel count that follows therefore lands at
    // byte 12.
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    Put16(f, s.channels);
    Put32(f, s.height);
    Put32(f, s.width);
    Put16(f, 8);
    Put16(f, s.mode);
    for (const std::vector<uint8_t>* section : {&s.colorModeData, &s.resources, &s.layers}) {
        Put32(f, uint32_t(section->size()));
        f.insert(f.end(), section->begin(), section->end());
    }
    Put16(f, s.compression);
    if (s.compression == PSD_COMP_RAW) {
        for (const auto& plane : planes)
            f.insert(f.end(), plane.begin(), plane.end());
        return f;
    }
    // The counts of all rows of all planes stand before the first packed row, so the rows are
    // collected separately until every count is known.
    std::vector<uint8_t> rows;
    std::vector<uint32_t> counts;
    for (const auto& plane : planes)
        for (uint32_t y = 0; y < s.height; ++y) {
            const size_t before = rows.size();
            ImgPsdTestPackRow(&plane[size_t(y) * s.width], s.width, &rows);
            counts.push_back(uint32_t(rows.size() - before));
        }
    for (uint32_t c : counts)
        Put16(f, c);
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

// Of every seven bytes the first three are the seed and the others differ, which gives the packer
// both runs and literals: seed 1 starts 1, 1, 1, 40, 53, 66, 79, 1.
std::vector<uint8_t> Plane(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> p(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(i % 7 < 3 ? seed : i * 13 + seed);
    return p;
}

// ok is false whether the probe or the reader refused; format stays GR_FORMAT_NONE only if it was
// the probe.
struct Read {
    bool ok = false;
    uint32_t format = GR_FORMAT_NONE;
    std::vector<uint8_t> level;
    std::vector<uint32_t> palette;
};
Read ReadPsd(const std::vector<uint8_t>& f) {
    Read r;
    Coord2u dims;
    uint32_t levels;
    if (!ImgPsdProbe(f.data(), uint32_t(f.size()), &r.format, &dims, &levels))
        return r;
    EXPECT_EQ(levels, 1u);
    uint32_t* palette = nullptr;
    // Only an indexed image asks for a palette; for the others the reader is given null.
    void** bits = ImgMemAlloc(r.format, dims, 1, r.format == GR_FORMAT_P8 ? &palette : nullptr);
    r.ok = ImgPsdRead(f.data(), uint32_t(f.size()), r.format, dims, 1, bits, palette);
    if (r.ok) {
        // Level and palette are copied out before bits is freed.
        const auto* p = static_cast<const uint8_t*>(bits[0]);
        r.level.assign(p, p + ImgCalcFormatLevelSize(r.format, dims, 0));
        if (palette)
            r.palette.assign(palette, palette + 256);
    }
    MemFree(bits);
    return r;
}

TEST(ImgPsd, PackBitsRows) {
    // A run header h stands for 257 - h bytes: 0xFE is 3, 0xFD is 4 and so too long for a row of
    // 3, 0xFF is 2 and leaves that row one short. A literal header h is followed by h + 1 bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> source;
        uint32_t count;
        bool ok;
        std::vector<uint8_t> out;
    } cases[] = {
        {"a run", {0xFE, 0x07}, 3, true, {7, 7, 7}},
        {"literals", {0x02, 0x01, 0x02, 0x03}, 3, true, {1, 2, 3}},
        {"0x80 is passed over", {0x80, 0x00, 0x09, 0x80}, 1, true, {9}},
        {"a run past the row", {0xFD, 0x07}, 3, false, {}},
        {"literals past the row", {0x03, 1, 2, 3, 4}, 3, false, {}},
        {"literals past the byte count", {0x02, 1, 2}, 3, false, {}},
        {"a run without its byte", {0xFE}, 3, false, {}},
        {"a row left short", {0xFF, 0x07}, 3, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.count, 0);
        EXPECT_EQ(ImgPsdUnpackRow(c.source.data(), uint32_t(c.source.size()), out.data(), c.count, 1), c.ok)
            << c.what;
        // A refused row may be partly written, so its bytes are not compared.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.what;
        }
    }
}

TEST(ImgPsd, ChannelsDecideTheFormat) {
    PsdSpec s;
    const uint32_t n = s.width * s.height;
    std::vector<std::vector<uint8_t>> planes;
    for (uint32_t c = 0; c < 5; ++c)
        planes.push_back(Plane(n, 10 * c + 1));
    // The fifth plane is in the file but has no byte in the pixel.
    s.channels = 5;
    Read r = ReadPsd(MakePsd(s, planes));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, GR_FORMAT_ARGB8888);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r.level[4 * i + 2], planes[0][i]);   // red
        EXPECT_EQ(r.level[4 * i + 1], planes[1][i]);
        EXPECT_EQ(r.level[4 * i + 0], planes[2][i]);
        EXPECT_EQ(r.level[4 * i + 3], planes[3][i]);   // alpha
    }
    // The mode is still RGB, which needs at least three channels.
    s.channels = 2;
    EXPECT_FALSE(ReadPsd(MakePsd(s, {planes[0], planes[1]})).ok);
    // An indexed file has one channel and its 768-byte table.
    s.mode = 2;
    // The table has the right size, so the second channel is what gets the file refused.
    s.colorModeData.assign(768, 0);
    EXPECT_FALSE(ReadPsd(MakePsd(s, {planes[0], planes[1]})).ok);
    s.channels = 1;
    EXPECT_TRUE(ReadPsd(MakePsd(s, {planes[0]})).ok);
    // Greyscale with alpha reads its grey channel only.
    s.mode = 1;
    s.channels = 2;
    s.colorModeData.clear();
    r = ReadPsd(MakePsd(s, {planes[0], planes[1]}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, GR_FORMAT_L8);
    EXPECT_EQ(r.level, planes[0]);
}

TEST(ImgPsd, RunLengthDataReadsAsRawData) {
    PsdSpec s;
    s.width = 300;   // more than two packets per row
    s.height = 5;
    s.channels = 4;
    // Sections with content move the image data, so both reads also depend on the lengths being
    // skipped correctly.
    s.resources.assign(10, 0xAB);
    s.layers.assign(6, 0xCD);
    std::vector<std::vector<uint8_t>> planes;
    for (uint32_t c = 0; c < 4; ++c)
        planes.push_back(Plane(s.width * s.height, 40 * c));
    const Read raw = ReadPsd(MakePsd(s, planes));
    s.compression = PSD_COMP_RLE;
    const std::vector<uint8_t> f = MakePsd(s, planes);
    const Read rle = ReadPsd(f);
    ASSERT_TRUE(raw.ok);
    ASSERT_TRUE(rle.ok);
    EXPECT_EQ(raw.level, rle.level);

    // Any byte less, or a row count one more than the row uses, is refused.
    EXPECT_FALSE(ReadPsd(std::vector<uint8_t>(f.begin(), f.end() - 1)).ok);
    std::vector<uint8_t> g = f;
    // Start of the row counts: header, empty colour mode section, 10 bytes of resources and 6 of
    // layers, each after its length, then the compression. The byte at table + 1 is the low half
    // of the first row's count.
    const size_t table = 26 + 4 + 4 + 10 + 4 + 6 + 2;
    ++g[table + 1];
    // The extra byte keeps the sum of the counts within the data. The refusal then comes from the
    // first row, whose bytes now end with the header of the next row's first packet.
    g.push_back(0);
    EXPECT_FALSE(ReadPsd(g).ok);
}

TEST(ImgPsd, FilesTheProbeRefuses) {
    PsdSpec s;
    s.channels = 1;
    s.mode = 2;
    const std::vector<uint8_t> plane = Plane(4, 1);
    // An indexed file whose table is not 768 bytes has no palette to read.
    s.colorModeData.assign(767, 0);
    EXPECT_FALSE(ReadPsd(MakePsd(s, {plane})).ok);
    s.colorModeData.assign(768, 0);
    const std::vector<uint8_t> good = MakePsd(s, {plane});
    ASSERT_TRUE(ReadPsd(good).ok);

    // Each case changes one byte of the good file, mostly the low byte of a big-endian field. The
    // section cases set a higher byte of a length: 0x40 at byte 27 turns 0x300 into 0x400300, far
    // more than the file's 812 bytes.
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"signature", 0, 'X'},
        {"version", 5, 2},
        {"depth", 23, 16},
        {"mode", 25, 4},
        {"colour table past the data", 27, 0x40},
        {"resources past the data", 26 + 4 + 768 + 1, 0x40},
        {"layers past the data", 26 + 4 + 768 + 4 + 2, 0x40},
        {"compression 2", 26 + 4 + 768 + 8 + 1, 2},
        {"zero height", 17, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        f[c.at] = c.value;
        EXPECT_FALSE(ReadPsd(f).ok) << c.what;
    }
    // Planes shorter than they claim; a header alone.
    EXPECT_FALSE(ReadPsd(std::vector<uint8_t>(good.begin(), good.end() - 1)).ok);
    // The data end where the first section length should start.
    EXPECT_FALSE(ReadPsd(std::vector<uint8_t>(good.begin(), good.begin() + 26)).ok);
}

TEST(ImgPsd, WriterKeepsAlphaAndPalette) {
    const Coord2u dims{3, 2};
    std::vector<uint8_t> pixels(4 * 6);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 11 + 1);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ASSERT_EQ(ImgPsdWrite(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out), 1u);
    // 40 fixed bytes and four planes of 6.
    EXPECT_EQ(out.Count(), 40u + 4 * 6);
    std::vector<uint8_t> f(out.Ptr(), out.Ptr() + out.Count());
    Read r = ReadPsd(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(r.level, pixels);

    std::vector<uint32_t> palette(256);
    // Red, green and blue follow different sequences, so swapped tables would show. Alpha is 0xFF
    // because the file does not store it and the reader fills that in.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i << 16 | (255 - i) << 8 | (i * 3 & 0xFF);
    // The first 6 bytes of pixels now serve as indices, and the same array is written again with a
    // new size.
    ASSERT_EQ(ImgPsdWrite(bits, palette.data(), GR_FORMAT_P8, dims, 1, &out), 1u);
    EXPECT_EQ(out.Count(), 808u + 6);
    f.assign(out.Ptr(), out.Ptr() + out.Count());
    // The colour table's length, 0x300, high byte first.
    EXPECT_EQ(f[26], 0);
    EXPECT_EQ(f[28], 3);
    EXPECT_EQ(f[29], 0);
    r = ReadPsd(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.palette, palette);
    EXPECT_EQ(r.level, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 6));

    // A format the writer has no mode for, then a second level.
    EXPECT_EQ(ImgPsdWrite(bits, nullptr, GR_FORMAT_RGB565, dims, 1, &out), 0u);
    EXPECT_EQ(ImgPsdWrite(bits, nullptr, GR_FORMAT_L8, dims, 2, &out), 0u);
}

TEST(ImgPsd, FilesThroughTheFrontEnd) {
    // Fills the converter registries; calling it again in the same program does nothing.
    ImgRegisterAll();
    const Coord2u dims{5, 3};
    std::vector<uint8_t> pixels = Plane(5 * 3 * 3, 7);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ASSERT_EQ(GrImageWrite(&out, u"x.psd", bits, nullptr, GR_FORMAT_RGB888, dims, 1), 1u);
    void** read = nullptr;
    uint32_t format;
    // The reader is given the bytes but not the name.
    ASSERT_EQ(GrImageRead(out.Count(), out.Ptr(), &read, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(format, GR_FORMAT_RGB888);
    EXPECT_EQ(std::memcmp(read[0], pixels.data(), pixels.size()), 0);
    MemFree(read);
}

}  // namespace img_psd_test
