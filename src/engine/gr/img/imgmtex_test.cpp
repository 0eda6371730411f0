/*
 * Exercises the MTEX and MTTX writer, probe, reader and stepwise bloat. A round trip builds block
 * levels from a fixed seed, overwrites chosen blocks so that a pass pays, writes the file, checks
 * record fields at known offsets, then reads it back and compares words or decoded texels. Damaged
 * files are put together byte by byte, so that a record can declare a size its data does not have.
 * Reading goes from the probe to the allocation to the reader, and the test frees each image with
 * one MemFree. Cases that reach the GrImage front end call ImgRegisterAll first.
 */
#include "engine/gr/img/imgmtex.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_mtex_test {

// The copy allows any byte offset, and the value is in the machine's byte order, so the expected
// numbers assume little endian. For the first level, 12 is the record's byte count, 16 its flags
// and 20 the first word of its data.
uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

// Level blocks of random bits, in which no pass pays.
void** RandomImage(uint32_t format, Coord2u dims, uint32_t levels, uint32_t seed) {
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    uint32_t x = seed;
    for (uint32_t l = 0; l < levels; ++l) {
        auto* p = static_cast<uint8_t*>(bits[l]);
        for (uint32_t i = 0; i < ImgCalcFormatLevelSize(format, dims, l); ++i) {
            // The same seed gives the same bytes on each run, the arithmetic wrapping at 32 bits.
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            x = x * 1664525u + 1013904223u;
            p[i] = uint8_t(x >> 24);
        }
    }
    return bits;
}

// The result is a copy, since the array goes at the return. A failed write is reported but does
// not stop the test, which goes on with whatever the array holds.
std::vector<uint8_t> Write(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, bool terrain = false) {
    TArray<uint8_t> out;
    EXPECT_EQ((terrain ? ImgMttxWrite : ImgMtexWrite)(bits, nullptr, format, dims, levels, &out), 1u);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The file's levels as the reader gives them; null when it is refused.
void** Read(const std::vector<uint8_t>& f, uint32_t* levels = nullptr) {
    uint32_t format, count;
    Coord2u dims;
    if (!ImgMtexProbe(f.data(), uint32_t(f.size()), &format, &dims, &count))
        return nullptr;
    // A level count of 0 stands for the full chain, so there is room for as many levels as the
    // probe can count. Levels past count are allocated but not filled.
    void** bits = ImgMemAlloc(format, dims, 0, nullptr);
    if (!ImgMtexRead(f.data(), uint32_t(f.size()), format, dims, count, bits, nullptr)) {
        MemFree(bits);
        return nullptr;
    }
    if (levels)
        *levels = count;
    return bits;
}

// The words must fit one block: two for the 8 bytes of "DXT1", four for a block of 16 bytes. Fewer
// words leave the rest of the block as it was.
void SetBlock(void* level, uint32_t format, uint32_t i, std::initializer_list<uint32_t> words) {
    std::memcpy(static_cast<uint8_t*>(level) + i * ImgFmtGetBlockBytes(format), words.begin(), words.size() * 4);
}
const uint32_t* Block(void* const* bits, uint32_t level, uint32_t format, uint32_t i) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits[level]) +
                                             i * ImgFmtGetBlockBytes(format));
}

TEST(ImgMtex, EveryBlockFormatReadsBack) {
    // The loop relies on the block formats having consecutive values.
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        // The levels are 5 x 3, 3 x 2, 2 x 1 and 1 x 1 blocks, so sizes that are no multiple of 4
        // round up. For "DXT1" the first record is 8 + 15 * 8 = 128 bytes.
        const Coord2u dims{20, 12};
        void** bits = RandomImage(format, dims, 4, format);
        const auto f = Write(bits, format, dims, 4);
        // No pass pays: each level is its header and the raw words.
        EXPECT_EQ(Get32(f, 12), 8 + ImgCalcFormatLevelSize(format, dims, 0)) << format;
        EXPECT_EQ(Get32(f, 16), 0u);
        uint32_t levels = 0;
        void** back = Read(f, &levels);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(levels, 4u);
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_EQ(std::memcmp(back[l], bits[l], ImgCalcFormatLevelSize(format, dims, l)), 0) << format << " " << l;
        MemFree(back);
        MemFree(bits);
    }
    // Width 8, height 2: four levels, each of one block or two.
    void** bits = RandomImage(GR_FORMAT_DXT1, {8, 2}, 4, 9);
    // A side stays at 1 once it gets there: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    uint32_t levels = 0;
    void** back = Read(Write(bits, GR_FORMAT_DXT1, {8, 2}, 4), &levels);
    EXPECT_EQ(levels, 4u);
    MemFree(back);
    TArray<uint8_t> out;
    EXPECT_EQ(ImgMtexWrite(bits, nullptr, GR_FORMAT_ARGB8888, {8, 2}, 1, &out), 0u);
    // A width of 65536 does not fit the header's two bytes. The image holds only 8 x 2 texels, so
    // the refusal must come before the blocks are read.
    EXPECT_EQ(ImgMtexWrite(bits, nullptr, GR_FORMAT_DXT1, {65536, 4}, 1, &out), 0u);
    EXPECT_EQ(ImgMtexWrite(bits, nullptr, GR_FORMAT_DXT1, {8, 2}, 0, &out), 0u);
    MemFree(bits);
}

TEST(ImgMtex, TransparentBlocksAndRuns) {
    // 19 transparent "DXT1" blocks: one run of 18 (01) and one of 1 (1),
    // each with the value 1.
    const Coord2u dims{76, 4};
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    // The low half of the first word is colour 0, 0x1234. It is below colour 1, 0x5678, which
    // selects the three-colour mode where index 3 is transparent, and the second word gives all 16
    // texels that index.
    for (uint32_t i = 0; i < 19; ++i)
        SetBlock(bits[0], GR_FORMAT_DXT1, i, {0x1234 | 0x5678u << 16, 0xFFFFFFFF});
    const auto f = Write(bits, GR_FORMAT_DXT1, dims, 1);
    // The record is its 8-byte header and one stream word; no raw words follow, as every block is
    // flagged.
    EXPECT_EQ(Get32(f, 12), 12u);
    EXPECT_EQ(Get32(f, 16), uint32_t(IMG_MTEX_PASS_TRANSPARENT));
    // From the top bit: 01 for 18 blocks, 1 for their value, 1 for a single block, 1 for its
    // value, then zeros. 01111 at the top of a word is 0x78000000.
    EXPECT_EQ(Get32(f, 20), 0x78000000u);
    void** back = Read(f);
    ASSERT_NE(back, nullptr);
    for (uint32_t i = 0; i < 19; ++i) {
        // The colours 0x1234 and 0x5678 are not kept. The reader puts in one fixed block, colour 0
        // of 0xFFFE below colour 1 of 0xFFFF with all indices 3, which is just as transparent.
        EXPECT_EQ(Block(back, 0, GR_FORMAT_DXT1, i)[0], 0xFFFFFFFEu);
        EXPECT_EQ(Block(back, 0, GR_FORMAT_DXT1, i)[1], 0xFFFFFFFFu);
    }
    MemFree(back);
    MemFree(bits);

    // One block of two indices: flags 0, back unchanged.
    bits = ImgMemAlloc(GR_FORMAT_DXT1, {1, 1}, 1, nullptr);
    // The index word 4 gives texel 1 index 1 and the others index 0. A 1 x 1 image shows only
    // texel 0, yet the block must be stored raw.
    SetBlock(bits[0], GR_FORMAT_DXT1, 0, {0x00001234, 0x00000004});
    const auto one = Write(bits, GR_FORMAT_DXT1, {1, 1}, 1);
    EXPECT_EQ(Get32(one, 16), 0u);
    back = Read(one);
    EXPECT_EQ(std::memcmp(back[0], bits[0], 8), 0);
    MemFree(back);
    MemFree(bits);
}

TEST(ImgMtex, AlphaAndSolidColourPasses) {
    // "DXT3": half the blocks of alpha 0, some of 9; one of bytes 0x12
    // (two nibbles) stays raw. "DXT5": the same with interpolated alpha.
    const Coord2u dims{32, 32};
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        void** bits = RandomImage(format, dims, 1, 3);
        for (uint32_t i = 0; i < 64; ++i) {
            // Only the two alpha words are changed below. The colour words b[2] and b[3] stay
            // random, so the solid colour pass does not pay.
            uint32_t* b = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits[0]) + 16 * i);
            // Of the 64 blocks 32 get alpha 0 and 16 get alpha 9. Block 3 gets the pattern and the
            // other 15 keep random alpha, so flagged and raw alpha mix in one level.
            if (i % 2 == 0)
                b[0] = b[1] = 0;
            else if (i % 4 == 1)
                format == GR_FORMAT_DXT3 ? (void)(b[0] = b[1] = 0x99999999) : ImgDxtEncodeSolidAlpha(b, 9);
            else if (i == 3)
                b[0] = b[1] = 0x12121212;
        }
        const auto f = Write(bits, format, dims, 1);
        const uint32_t pass = format == GR_FORMAT_DXT3 ? IMG_MTEX_PASS_EXPLICIT_ALPHA : IMG_MTEX_PASS_INTERPOLATED_ALPHA;
        EXPECT_EQ(Get32(f, 16), pass);
        // The level alpha is the first field of the stream.
        EXPECT_EQ(Get32(f, 20) >> (format == GR_FORMAT_DXT3 ? 28 : 24), 9u);
        void** back = Read(f);
        ASSERT_NE(back, nullptr);
        // Words are compared here, so a flagged block must come back exactly as set above: zeros
        // for alpha 0, and for "DXT5" with alpha 9 the words of ImgDxtEncodeSolidAlpha.
        EXPECT_EQ(std::memcmp(back[0], bits[0], 64 * 16), 0) << format;
        MemFree(back);
        MemFree(bits);
    }

    // "DXT1" blocks of one colour (any of the uniform index words) come
    // back as the solid block of that colour.
    void** bits = RandomImage(GR_FORMAT_DXT1, dims, 1, 4);
    uint32_t solid[2];
    ImgDxtEncodeSolidBlock(solid, 0xFF4080C0, true);
    for (uint32_t i = 0; i < 40; ++i)
        SetBlock(bits[0], GR_FORMAT_DXT1, i, {solid[0], solid[1]});
    // Colour 0 is i, below colour 1 at 0xFFFF. Where i % 3 is 0, as for 42, the index word is 0
    // and the block has one colour that is not the level's; the others mix their indices.
    for (uint32_t i = 40; i < 64; ++i)   // no transparent blocks among the rest
        SetBlock(bits[0], GR_FORMAT_DXT1, i, {0xFFFF0000u | i, 0x1B1B1B1Bu * (i % 3)});
    const auto f = Write(bits, GR_FORMAT_DXT1, dims, 1);
    EXPECT_EQ(Get32(f, 16), uint32_t(IMG_MTEX_PASS_SOLID_COLOR));
    void** back = Read(f);
    ASSERT_NE(back, nullptr);
    uint32_t a[16], b[16];
    for (uint32_t i = 0; i < 64; ++i) {
        // Texels are compared instead of words, because different words can stand for the same
        // solid colour.
        ImgDxtDecodeBlock(a, static_cast<uint8_t*>(bits[0]) + 8 * i, 1, 0);
        ImgDxtDecodeBlock(b, static_cast<uint8_t*>(back[0]) + 8 * i, 1, 0);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << i;
    }
    MemFree(back);
    MemFree(bits);

    // "DXT5" blocks whose only colour has alpha 0 (c0 = c1 = 0, indices
    // all 3): nothing is collected, the level colour is 0, and they come
    // back as the solid black block.
    bits = RandomImage(GR_FORMAT_DXT5, {8, 8}, 1, 5);
    // The first two words hold no single alpha and stay raw, so only the colour half of each block
    // is flagged.
    for (uint32_t i = 0; i < 4; ++i)
        SetBlock(bits[0], GR_FORMAT_DXT5, i, {0x01020304, 0x05060708, 0, 0xFFFFFFFF});
    const auto g = Write(bits, GR_FORMAT_DXT5, {8, 8}, 1);
    EXPECT_EQ(Get32(g, 16), uint32_t(IMG_MTEX_PASS_SOLID_COLOR));
    back = Read(g);
    ImgDxtEncodeSolidBlock(solid, 0, false);
    // Words 2 and 3 are the colour half and must be the encoder's solid black, whatever words
    // stood for black before. Word 0 is alpha and must come back as written.
    EXPECT_EQ(Block(back, 0, GR_FORMAT_DXT5, 2)[2], solid[0]);
    EXPECT_EQ(Block(back, 0, GR_FORMAT_DXT5, 2)[3], solid[1]);
    EXPECT_EQ(Block(back, 0, GR_FORMAT_DXT5, 2)[0], 0x01020304u);
    MemFree(back);
    MemFree(bits);
}

TEST(ImgMtex, TerrainBordersMirrorTheirNeighbours) {
    const Coord2u dims{256, 256};
    void** bits = RandomImage(GR_FORMAT_DXT3, dims, 3, 11);
    const auto terrain = Write(bits, GR_FORMAT_DXT3, dims, 3, true);
    const auto plain = Write(bits, GR_FORMAT_DXT3, dims, 3);
    EXPECT_EQ(std::memcmp(terrain.data(), "MTTX", 4), 0);
    // A side of 64 blocks is two quarters of 32, each losing columns 0, 1, 30 and 31, which leaves
    // 2 * 28 = 56. So 56 * 56 = 3136 blocks are stored instead of 4096.
    EXPECT_EQ(Get32(terrain, 12), 8u + 3136 * 16);
    EXPECT_EQ(Get32(terrain, 16), uint32_t(IMG_MTEX_TERRAIN_BORDERS));
    EXPECT_EQ(Get32(plain, 12), 8u + 4096 * 16);
    // The smaller levels are stored in full in both.
    EXPECT_EQ(Get32(terrain, 12 + Get32(terrain, 12)), 8u + 1024 * 16);
    EXPECT_EQ(Get32(plain, 12 + Get32(plain, 12)), 8u + 1024 * 16);

    void** back = Read(terrain);
    ASSERT_NE(back, nullptr);
    // v & 31 is the place within the quarter: block 33 is at place 1, a border, and block 35 at
    // place 3, which is not.
    auto border = [](uint32_t v) { return (IMG_MTEX_TERRAIN_BORDER_MASK >> (v & 31)) & 1; };
    const ImgDxtModes modes = ImgDxtGetModes(GR_FORMAT_DXT3);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t* read = static_cast<uint8_t*>(back[0]) + 16 * (y * 64 + x);
            if (!border(x) && !border(y)) {
                EXPECT_EQ(std::memcmp(read, static_cast<uint8_t*>(bits[0]) + 16 * (y * 64 + x), 16), 0);
                continue;
            }
            // Texel (c, r) is the source's texel mirrored along each
            // border direction.
            const uint32_t xs = border(x) ? x ^ 3 : x, ys = border(y) ? y ^ 3 : y;
            // v ^ 3 swaps 0 with 3 and 1 with 2 within a group of four, so column 31 mirrors 28
            // and column 30 mirrors 29, both stored. A block on two borders, such as (0, 31),
            // mirrors (3, 28).
            uint32_t got[16], source[16];
            ImgDxtDecodeBlock(got, read, modes.alphaEnc, modes.colorEnc);
            ImgDxtDecodeBlock(source, static_cast<uint8_t*>(back[0]) + 16 * (ys * 64 + xs), modes.alphaEnc,
                              modes.colorEnc);
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c) {
                    // Block (0, 5) is a border in x only, so its texel (0, 2) must equal texel (3,
                    // 2) of block (3, 5).
                    const uint32_t sc = border(x) ? 3 - c : c, sr = border(y) ? 3 - r : r;
                    ASSERT_EQ(got[4 * r + c], source[4 * sr + sc]) << x << "," << y;
                }
        }
    for (uint32_t l = 1; l < 3; ++l)
        EXPECT_EQ(std::memcmp(back[l], bits[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, l)), 0);
    MemFree(back);
    MemFree(bits);
}

TEST(ImgMtex, FilesThatLie) {
    auto header = [](uint16_t w, uint16_t h, const char* fourCC = "DXT1") {
        return std::vector<uint8_t>{'M', 'T', 'E', 'X', uint8_t(fourCC[0]), uint8_t(fourCC[1]), uint8_t(fourCC[2]),
                                    uint8_t(fourCC[3]), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    };
    // f is taken by value, so calls nest to append further records. The size is written as given,
    // whatever data holds, which lets a record declare too much or too little.
    auto level = [](std::vector<uint8_t> f, uint32_t bytes, uint32_t flags, std::vector<uint8_t> data) {
        for (uint32_t v : {bytes, flags})
            for (int i = 0; i < 4; ++i)
                f.push_back(uint8_t(v >> (8 * i)));
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    uint32_t format, levels;
    Coord2u dims;
    auto probe = [&](const std::vector<uint8_t>& f) {
        return ImgMtexProbe(f.data(), uint32_t(f.size()), &format, &dims, &levels);
    };
    // A record's size includes its own 8 header bytes, so 9 is the least that holds any data.
    EXPECT_FALSE(probe(level(header(0, 0), 9, 0, {0})));     // no texels
    EXPECT_FALSE(probe(level(header(0, 4), 9, 0, {0})));
    EXPECT_FALSE(probe(level(header(4, 4), 8, 0, {0})));     // a level of less than 9 bytes
    EXPECT_FALSE(probe(level(header(4, 4), 30, 0, {0})));    // past the data
    EXPECT_FALSE(probe(level(header(4, 4), 9, 32, {0})));    // flags of 32
    EXPECT_FALSE(probe(level(header(4, 4, "DXT9"), 9, 0, {0})));
    const std::vector<uint8_t> raw8(8, 0), raw32(32, 0);   // one and four "DXT1" blocks
    // The full chain of 8 x 8 has four levels. A file that ends cleanly after two is accepted, and
    // the probe counts what is there.
    auto twoLevels = level(level(header(8, 8), 8 + 32, 0, raw32), 8 + 8, 0, raw8);
    EXPECT_TRUE(probe(twoLevels));
    EXPECT_EQ(levels, 2u);
    twoLevels.insert(twoLevels.end(), {1, 2, 3});             // a level header cut short
    // Two levels of the chain are still open, so the three bytes are taken as the start of a
    // record.
    EXPECT_FALSE(probe(twoLevels));
    // Level records beyond the full chain are not counted.
    EXPECT_TRUE(probe(level(level(header(1, 1), 16, 0, raw8), 4, 0, {})));
    EXPECT_EQ(levels, 1u);

    // A run of 18 on a level of one block: it stays within the level.
    const auto runs = level(header(4, 4), 12, 0x0F, {0x00, 0x00, 0x00, 0x60});
    void** bits = Read(runs);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(Block(bits, 0, GR_FORMAT_DXT1, 0)[0], 0xFFFFFFFEu);
    MemFree(bits);
    // The reader alone checks the records too.
    bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 0, nullptr);
    // The record declares 40 bytes and has 9. The reader gets dims and level count from its caller
    // here, with no probe before it.
    const auto cut = level(header(4, 4), 40, 0, {0});
    EXPECT_FALSE(ImgMtexRead(cut.data(), uint32_t(cut.size()), GR_FORMAT_DXT1, {4, 4}, 1, bits, nullptr));
    MemFree(bits);
}

// A level record holds its passes' stream and the raw words of every block
// they leave; one that holds less is refused by the probe, before the
// level's memory is allocated, whatever size it declares.
TEST(ImgMtex, LevelsWhoseRecordIsShortAreRefused) {
    // The declared size always matches the data here, so a refusal comes from what the record
    // holds and not from a size past the end of the file.
    auto file = [](uint16_t w, uint16_t h, const char* fourCC, uint32_t flags, std::vector<uint8_t> data) {
        std::vector<uint8_t> f{'M', 'T', 'E', 'X', uint8_t(fourCC[0]), uint8_t(fourCC[1]), uint8_t(fourCC[2]),
                               uint8_t(fourCC[3]), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
        const uint32_t bytes = 8 + uint32_t(data.size());
        for (uint32_t v : {bytes, flags})
            for (int i = 0; i < 4; ++i)
                f.push_back(uint8_t(v >> (8 * i)));
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool read;
    };
    // 13364 texels are 3341 blocks, so the large level needs 3341 * 3341 * 16 = 178596496 bytes
    // raw, against 57 given. The "DXT1" stream word is 0xC0000000, from the top 1 for one block
    // and 1 for its value: block 0 is flagged and block 1 needs its 8 raw bytes.
    const Case cases[] = {
        {"a 77-byte file of a 13364 x 13364 level", file(13364, 13364, "DXT4", 0x04, std::vector<uint8_t>(57, 0)),
         false},
        {"the same without passes", file(13364, 13364, "DXT4", 0, std::vector<uint8_t>(57, 0x5A)), false},
        {"a block's raw words one short", file(4, 4, "DXT5", 0, std::vector<uint8_t>(12, 0)), false},
        {"a block's raw words whole", file(4, 4, "DXT5", 0, std::vector<uint8_t>(16, 0)), true},
        {"passes on a stream of zeros that runs out", file(16, 16, "DXT5", 0x0C, {0}), false},
        {"a pass's runs that leave blocks with no raw words", file(8, 4, "DXT1", 0x01, {0, 0, 0, 0xC0}), false},
        {"the same with the second block's raw words", file(8, 4, "DXT1", 0x01, {0, 0, 0, 0xC0, 1, 2, 3, 4, 5, 6, 7, 8}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t format, levels;
        Coord2u dims;
        // The probe alone must give the verdict, since Read allocates as soon as it passes.
        EXPECT_EQ(ImgMtexProbe(c.file.data(), uint32_t(c.file.size()), &format, &dims, &levels), c.read);
        void** bits = Read(c.file);
        EXPECT_EQ(bits != nullptr, c.read);
        MemFree(bits);
    }
}

TEST(ImgMtex, ReadByContent) {
    ImgRegisterAll();
    void** bits = RandomImage(GR_FORMAT_DXT5, {16, 8}, 5, 2);
    TArray<uint8_t> out;
    // The level count 0 writes the full chain, which for 16 x 8 is five levels.
    ASSERT_EQ(GrImageWrite(&out, u"x.mtex", bits, nullptr, GR_FORMAT_DXT5, {16, 8}, 0), 1u);
    void** back = nullptr;
    uint32_t format = 0, levels = 0;
    // No name is passed, so the file must be recognised from its bytes.
    ASSERT_EQ(GrImageRead(out.Count(), out.Ptr(), &back, nullptr, &format, nullptr, &levels), 1u);
    EXPECT_EQ(format, GR_FORMAT_DXT5);
    EXPECT_EQ(levels, 5u);
    EXPECT_EQ(std::memcmp(back[4], bits[4], 16), 0);
    MemFree(back);
    MemFree(bits);
}

TEST(ImgMtex, BloatInSteps) {
    ImgRegisterAll();
    const Coord2u dims{256, 256};
    void** bits = RandomImage(GR_FORMAT_DXT1, dims, 1, 21);
    // 256 x 256 has nine levels and this file carries one, so eight are missing.
    const auto file = Write(bits, GR_FORMAT_DXT1, dims, 1);
    // 1 read, 1 conversion, 8 levels built, 8 stored, the write.
    TArray<uint8_t> out;
    ImgMtexBloatState* state = nullptr;
    uint32_t calls = 0, result = 1;
    // The file and out are passed on every call: the first step reads the one, the last writes the
    // other. The limit of 100 ends the loop should state never become null.
    do {
        result = ImgMtexBloat(uint32_t(file.size()), file.data(), &out, &state);
        ++calls;
        if (state) {
            EXPECT_EQ(result, 1u);
        }
    } while (state && calls < 100);
    EXPECT_EQ(calls, 19u);
    EXPECT_EQ(result, 1u);
    const std::vector<uint8_t> stepped(out.Ptr(), out.Ptr() + out.Count());
    uint32_t levels = 0;
    void** back = Read(stepped, &levels);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(levels, 9u);
    // The given level is converted only to scale the next one from it. Its own blocks go into the
    // new file, so they must match word for word.
    EXPECT_EQ(std::memcmp(back[0], bits[0], ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, 0)), 0);
    MemFree(back);
    MemFree(bits);
    // In one call, the same file.
    TArray<uint8_t> whole;
    EXPECT_EQ(ImgMtexBloat(uint32_t(file.size()), file.data(), &whole, nullptr), 1u);
    EXPECT_EQ(std::vector<uint8_t>(whole.Ptr(), whole.Ptr() + whole.Count()), stepped);

    // A file that does not read, and one of two levels: refused, nothing left.
    EXPECT_EQ(ImgMtexBloat(4, "MTEX", &whole, &state), 0u);
    EXPECT_EQ(state, nullptr);
    void** two = RandomImage(GR_FORMAT_DXT5, {8, 8}, 2, 4);
    const auto twoLevels = Write(two, GR_FORMAT_DXT5, {8, 8}, 2);
    // The level check lets only "DXTN" files carry more than one level, so "DXT5" with two is
    // refused.
    EXPECT_EQ(ImgMtexBloat(uint32_t(twoLevels.size()), twoLevels.data(), &whole, &state), 0u);
    EXPECT_EQ(state, nullptr);
    MemFree(two);
}

// The front end's bloat takes MTEX files only: terrain files and other
// images answer 0 before any work.
TEST(ImgMtex, TheFrontEndBloatsMtexFilesOnly) {
    ImgRegisterAll();
    const Coord2u dims{16, 16};
    void** bits = RandomImage(GR_FORMAT_DXT1, dims, 1, 7);
    const auto mtex = Write(bits, GR_FORMAT_DXT1, dims, 1);
    // The blocks are the same as in mtex, so the refusal below depends on the kind of file and not
    // on its image.
    const auto mttx = Write(bits, GR_FORMAT_DXT1, dims, 1, true);
    TArray<uint8_t> out;
    // With a null state the whole bloat runs in this call, completing 16 x 16 to five levels.
    EXPECT_EQ(GrImageBloat(uint32_t(mtex.size()), mtex.data(), &out, nullptr), 1u);
    uint32_t levels = 0;
    void** back = Read(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()), &levels);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(levels, 5u);
    MemFree(back);
    MemFree(bits);
    ImgMtexBloatState* state = nullptr;
    EXPECT_EQ(GrImageBloat(uint32_t(mttx.size()), mttx.data(), &out, &state), 0u);
    EXPECT_EQ(GrImageBloat(3, "MTE", &out, &state), 0u);
    EXPECT_EQ(GrImageBloat(8, "BM\0\0\0\0\0\0", &out, &state), 0u);
    // The size says 4 but there are no bytes, so the pointer has to be checked before the magic is
    // read.
    EXPECT_EQ(GrImageBloat(4, nullptr, &out, &state), 0u);
    EXPECT_EQ(state, nullptr);
}

}  // namespace img_mtex_test
