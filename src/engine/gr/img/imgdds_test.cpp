/*
 * Builds DirectDraw Surface files in memory with ImgDdsWrite and checks what the probe and the
 * readers make of them. Written produces a good file, Put32 patches single header words by byte
 * offset, and Probe gathers the results in one struct. Cutting the vector short or appending more
 * chains then gives the truncated files and the cube maps. Offsets count from the start of the
 * file, and the level data of a written file starts at 128. The cube test also goes through the
 * front end, after calling ImgRegisterAll.
 */
#include "engine/gr/img/imgdds.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_dds_test {

// Copies the word in the host's byte order, so the expected values hold on a little-endian
// machine. The memcpy puts no alignment demand on the offset.
uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}
void Put32(std::vector<uint8_t>* f, size_t at, uint32_t v) { std::memcpy(f->data() + at, &v, 4); }

// Our writer's file of an image whose level bytes count up.
std::vector<uint8_t> Written(uint32_t format, Coord2u dims, uint32_t levels) {
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        auto* p = static_cast<uint8_t*>(bits[l]);
        // Adding the level number makes bytes at the same index differ between levels, so a
        // mixed-up level shows in a comparison: byte 3 is 21 in level 0 and 23 in level 2.
        for (uint32_t i = 0; i < ImgCalcFormatLevelSize(format, dims, l); ++i)
            p[i] = uint8_t(i * 7 + l);
    }
    TArray<uint8_t> out;
    EXPECT_EQ(ImgDdsWrite(bits, nullptr, format, dims, levels, &out), 1u);
    MemFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

struct Probed {
    bool ok;
    uint32_t format, levels, kind;
    Coord2u dims;
};
Probed Probe(const std::vector<uint8_t>& f) {
    Probed p{};
    p.ok = ImgDdsProbe(f.data(), uint32_t(f.size()), &p.format, &p.dims, &p.levels, &p.kind);
    return p;
}

TEST(ImgDds, WrittenHeadersAndRoundTrips) {
    struct Case {
        uint32_t format, pfFlags, bitCount, r, g, b, a;
    };
    // The columns are the header words at 80, 88, 92, 96, 100 and 104. The first two rows differ
    // only in flag bit 0x1 and the alpha mask, which is all that tells the two formats apart in a
    // file.
    const Case cases[] = {
        {GR_FORMAT_XRGB8888, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {GR_FORMAT_ARGB8888, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {GR_FORMAT_L8, 0x20000, 8, 0xFF, 0, 0, 0},
        {GR_FORMAT_A8, 0x2, 8, 0, 0, 0, 0xFF},
        {GR_FORMAT_VU88, 0x80000, 16, 0xFF, 0xFF00, 0, 0},
        {GR_FORMAT_RGB565, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
    };
    for (const Case& c : cases) {
        // Four levels are the full chain for this size: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
        const Coord2u dims{8, 4};
        const auto f = Written(c.format, dims, 4);
        EXPECT_EQ(Get32(f, 80), c.pfFlags) << c.format;
        EXPECT_EQ(Get32(f, 88), c.bitCount);
        EXPECT_EQ(Get32(f, 92), c.r);
        EXPECT_EQ(Get32(f, 96), c.g);
        EXPECT_EQ(Get32(f, 100), c.b);
        EXPECT_EQ(Get32(f, 104), c.a);
        // In the DDS header 0x8 announces a row pitch and 0x20000 a level count. The one-level
        // "DXT5" file below has neither, but 0x80000 for a total data size.
        EXPECT_EQ(Get32(f, 8), 0x1007u | 0x8 | 0x20000);
        EXPECT_EQ(Get32(f, 108), 0x401008u);
        const Probed p = Probe(f);
        ASSERT_TRUE(p.ok) << c.format;
        EXPECT_EQ(p.format, c.format);
        EXPECT_EQ(p.levels, 4u);
        // A level count of 0 must give room for the full chain, since four levels are read into
        // it.
        void** bits = ImgMemAlloc(p.format, dims, 0, nullptr);
        ASSERT_TRUE(ImgDdsRead(f.data(), uint32_t(f.size()), p.format, dims, p.levels, bits, nullptr));
        // The levels follow the 4-byte magic and the 124-byte header, largest first and without
        // padding.
        size_t offset = 128;
        for (uint32_t l = 0; l < 4; ++l) {
            const uint32_t size = ImgCalcFormatLevelSize(c.format, dims, l);
            EXPECT_EQ(std::memcmp(bits[l], f.data() + offset, size), 0);
            offset += size;
        }
        MemFree(bits);
    }
    // One level of "DXT5", 64 x 64.
    const auto dxt = Written(GR_FORMAT_DXT5, {64, 64}, 1);
    // 64 x 64 texels are 16 x 16 blocks of 16 bytes, 4096 in all.
    EXPECT_EQ(dxt.size(), 128u + 4096);
    EXPECT_EQ(Get32(dxt, 8), 0x81007u);
    EXPECT_EQ(Get32(dxt, 20), 4096u);
    EXPECT_EQ(std::memcmp(dxt.data() + 84, "DXT5", 4), 0);
    EXPECT_EQ(Probe(dxt).format, GR_FORMAT_DXT5);
    // "R 32F" is written with four zero masks, which no format reads.
    const auto r32 = Written(GR_FORMAT_R32F, {2, 2}, 1);
    EXPECT_EQ(Get32(r32, 80), 0x20000u);
    EXPECT_FALSE(Probe(r32).ok);
    // No paletted images.
    TArray<uint8_t> out;
    uint8_t pixels[4];
    void* bits[1] = {pixels};
    uint32_t palette[256] = {};
    EXPECT_EQ(ImgDdsWrite(bits, palette, GR_FORMAT_P8, {2, 2}, 1, &out), 0u);
}

TEST(ImgDds, LevelsFollowTheData) {
    auto f = Written(GR_FORMAT_ARGB8888, {64, 64}, 7);
    // A 64-texel side allows only seven levels, so the count must come from the data rather than
    // from this word.
    Put32(&f, 28, 10);   // claims 10 levels, holds 7
    EXPECT_EQ(Probe(f).levels, 7u);
    f.resize(128 + 16384 + 4096 + 1024 + 256 + 64 + 16);   // six levels
    EXPECT_EQ(Probe(f).levels, 6u);
    f.resize(128 + 100);   // not even level 0
    EXPECT_FALSE(Probe(f).ok);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each row spoils one word of a good file, so that word alone explains the refusal. 0xFFFFFFFC
    // plus the 4 bytes of magic would wrap to 0 in 32 bits.
    const Case refused[] = {
        {"a header size that wraps", 4, 0xFFFFFFFC},
        {"a header size of 121", 4, 121},
        {"zero width", 16, 0},
        {"zero height", 12, 0},
        {"a width beyond the limit", 16, 0x10000},
        {"mip flag with no count", 28, 0},
        {"pixel format size", 76, 31},
        {"a four-character code without its flag", 84, 0x31545844},
        {"part of a cube", 112, 0x200 | 0x400},
    };
    for (const Case& c : refused) {
        // Three levels make the writer set the mip flag, which the row with a zero count depends
        // on.
        auto g = Written(GR_FORMAT_ARGB8888, {4, 4}, 3);
        Put32(&g, c.at, c.value);
        EXPECT_FALSE(Probe(g).ok) << c.what;
    }
    // 24-bit pixels under the masks of "XRGB 8888" are no format read here,
    // whether the data end with the 24-bit image or run on.
    for (size_t dataBytes : {size_t(8 * 4 * 3), size_t(8 * 4 * 4)}) {
        // The image takes 96 bytes at 24 bits and 128 at 32. The second size therefore rules out a
        // refusal merely for lack of data.
        auto rgb = Written(GR_FORMAT_XRGB8888, {8, 4}, 1);
        Put32(&rgb, 88, 24);
        rgb.resize(128 + dataBytes);
        EXPECT_FALSE(Probe(rgb).ok) << dataBytes;
    }
    // An old header size of 120 starts the data 4 bytes earlier.
    auto old = Written(GR_FORMAT_ARGB8888, {4, 4}, 1);
    // The data now starts at 124, so level 0 still fits and 4 bytes are left over at the end.
    Put32(&old, 4, 120);
    EXPECT_TRUE(Probe(old).ok);
}

TEST(ImgDds, CubeMaps) {
    const Coord2u dims{4, 4};
    auto f = Written(GR_FORMAT_DXT1, dims, 3);
    // Each of the three levels takes one whole 8-byte block, even 2 x 2 and 1 x 1, so a chain is
    // 24 bytes.
    const size_t chain = f.size() - 128;
    for (uint32_t face = 1; face < 6; ++face)
        for (size_t i = 0; i < chain; ++i)
            f.push_back(uint8_t(face * 16 + i));
    // 0x200 marks a cube and 0xFC00 holds its six face bits; with any face bit missing the file
    // would be only part of a cube.
    Put32(&f, 112, 0xFE00);
    const Probed p = Probe(f);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.kind, uint32_t(IMG_DDS_KIND_CUBE));
    ImgRegisterAll();
    void*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    ASSERT_EQ(GrImageReadCube(uint32_t(f.size()), f.data(), &faces, &format, nullptr, &levels), 1u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(std::memcmp(faces[5][0], f.data() + 128 + 5 * chain, 8), 0);
    EXPECT_EQ(std::memcmp(faces[5][2], f.data() + 128 + 6 * chain - 8, 8), 0);
    MemFree(faces);
    // The ordinary read gives face 0.
    void** bits = nullptr;
    ASSERT_EQ(GrImageRead(uint32_t(f.size()), f.data(), &bits, nullptr, &format, nullptr, nullptr), 1u);
    EXPECT_EQ(std::memcmp(bits[0], f.data() + 128, 8), 0);
    MemFree(bits);
    // Five and a half chains: the first chain is there, the cube is not.
    f.resize(128 + 5 * chain + chain / 2);
    EXPECT_TRUE(Probe(f).ok);
    EXPECT_EQ(GrImageReadCube(uint32_t(f.size()), f.data(), &faces, &format, nullptr, &levels), 0u);
    // The pointer still held the address freed above, so null here shows that the failed call
    // cleared it.
    EXPECT_EQ(faces, nullptr);
    // The face entries are null, so a reader that copied anything before checking the size would
    // write through a null pointer.
    void* oneFace[6] = {};
    EXPECT_FALSE(ImgDdsReadCube(f.data(), uint32_t(f.size()), GR_FORMAT_DXT1, dims, 3, reinterpret_cast<void* const* const*>(oneFace)));
}

}  // namespace
