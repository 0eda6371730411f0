/*
 * Tests alpha unpacking and "DXT5" alpha sampling on small images built by hand. Block packs two
 * end values and sixteen indices into one block, which the tests unpack or sample. Unpacked blocks
 * are compared by decoding them again, while sampled values are compared with the interpolation
 * formulas written out. Further cases cover a format with no unpacker, blocks that must stay as
 * they are, images of more than one block and coordinates out of range.
 */
#include "engine/gr/img/imgalphaunpack.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class ImgAlphaUnpack : public ::testing::Test {
protected:
    // ImgUnpack finds its unpacker in the registry, so registration has to run before the test
    // body.
    void SetUp() override { ImgRegisterAll(); }
};

// One "DXT5" block: the two end values and a 3-bit index per texel.
std::vector<uint8_t> Block(uint8_t a0, uint8_t a1, const uint32_t (&indices)[16]) {
    std::vector<uint8_t> block(16, 0);
    block[0] = a0;
    block[1] = a1;
    uint64_t bits = 0;
    // Texel i takes bits 3i to 3i + 2 of a 48-bit number, stored low byte first in bytes 2 to 7.
    for (uint32_t i = 0; i < 16; ++i)
        bits |= uint64_t(indices[i]) << (3 * i);
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
    block[8] = 0x34, block[9] = 0x12, block[10] = 0x78, block[11] = 0x56;   // a colour half to keep
    return block;
}

TEST_F(ImgAlphaUnpack, UnpackTables) {
    struct Case {
        uint32_t key, in, out;
    };
    const Case cases[] = {
        {1, 0, 0}, {1, 127, 254}, {1, 128, 255}, {1, 255, 255}, {1, 64, 128},
        {0, 127, 0}, {0, 128, 0}, {0, 129, 2}, {0, 255, 254}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgUnpackAlpha(c.in, c.key), c.out) << c.key << " " << c.in;
        // The low 24 bits hold a pattern, so the comparison below also shows that colour is kept.
        uint32_t pixel = (c.in << 24) | 0x123456u;
        void* bits[1] = {&pixel};
        ImgUnpack(bits, GR_FORMAT_ARGB8888, {1, 1}, 1, c.key);
        EXPECT_EQ(pixel, (c.out << 24) | 0x123456u);
    }
    // The lookup fails before the bits are touched, which is why a null pointer will do here.
    EXPECT_ASSERT(ImgUnpack(nullptr, GR_FORMAT_RGB565, {1, 1}, 1, 0), "unpack");
}

TEST_F(ImgAlphaUnpack, Dxt5BlocksAreReencodedUnlessTheirFirstEndIsZero) {
    uint32_t ramp[16];
    // Each of the eight indices occurs twice, so the blocks use both ends and the values between
    // them.
    for (uint32_t i = 0; i < 16; ++i)
        ramp[i] = i % 8;
    for (uint32_t key : {0u, 1u}) {
        std::vector<uint8_t> zero = Block(0, 200, ramp);
        const std::vector<uint8_t> before = zero;
        void* bits[1] = {zero.data()};
        ImgUnpack(bits, GR_FORMAT_DXT5, {4, 4}, 1, key);
        EXPECT_EQ(zero, before);

        std::vector<uint8_t> block = Block(40, 220, ramp);
        uint32_t expected[16] = {};
        // Decoded before the unpacking, which overwrites the block in place.
        ImgDxtDecodeAlpha(expected, block.data());
        bits[0] = block.data();
        ImgUnpack(bits, GR_FORMAT_DXT5, {4, 4}, 1, key);
        uint32_t got[16] = {};
        ImgDxtDecodeAlpha(got, block.data());
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(double(got[i] >> 24), double(ImgUnpackAlpha(expected[i] >> 24, key)), 18.0) << i;   // half a step of 8 values over 0..255
        // Block writes the same colour bytes each time, so the first block's copy serves as the
        // reference for this one.
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.end()), std::vector<uint8_t>(before.begin() + 8, before.end()));
    }
}

TEST_F(ImgAlphaUnpack, Sampling) {
    uint32_t indices[16];
    for (uint32_t i = 0; i < 16; ++i)
        indices[i] = i % 8;
    // Eight-value mode (a0 > a1) and six-value mode with its 0 and 255.
    std::vector<uint8_t> eight = Block(210, 70, indices);
    const uint32_t expectEight[8] = {210, 70, (70 + 6 * 210 + 3) / 7, (2 * 70 + 5 * 210 + 3) / 7,
                                     (3 * 70 + 4 * 210 + 3) / 7, (4 * 70 + 3 * 210 + 3) / 7,
                                     (5 * 70 + 2 * 210 + 3) / 7, (6 * 70 + 210 + 3) / 7};
    std::vector<uint8_t> six = Block(70, 210, indices);
    const uint32_t expectSix[8] = {70, 210, (210 + 4 * 70 + 3) / 5, (2 * 210 + 3 * 70 + 3) / 5,
                                   (3 * 210 + 2 * 70 + 3) / 5, (4 * 210 + 70 + 3) / 5, 0, 255};
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Undoes the sampler's scale of dims - 1: x = 2 gives 2/3, and 2/3 * 3 is texel 2
            // again.
            const CVector2 uv{float(x) / 3, float(y) / 3};
            EXPECT_EQ(ImgSampleDxt5Alpha(eight.data(), GR_FORMAT_DXT5, {4, 4}, uv), expectEight[(4 * y + x) % 8]);
            EXPECT_EQ(ImgSampleDxt5Alpha(six.data(), GR_FORMAT_DXT5, {4, 4}, uv), expectSix[(4 * y + x) % 8]);
        }
    }
    uint32_t sevens[16];
    for (uint32_t& i : sevens)
        i = 7;
    // 10 is not above 20, so this is six-value mode, where index 7 reads 255 whatever the ends
    // are.
    EXPECT_EQ(ImgSampleDxt5Alpha(Block(10, 20, sevens).data(), GR_FORMAT_DXT5, {4, 4}, {0.5f, 0.5f}), 255u);

    // Two texels wide, eight high: rows 4 and below come from the second block.
    std::vector<uint8_t> tall = Block(11, 11, indices);
    const std::vector<uint8_t> lower = Block(99, 99, indices);
    // A width of 2 still takes one whole block per row of blocks, so the second block follows at
    // byte 16.
    tall.insert(tall.end(), lower.begin(), lower.end());
    EXPECT_EQ(ImgSampleDxt5Alpha(tall.data(), GR_FORMAT_DXT5, {2, 8}, {0, 0}), 11u);
    EXPECT_EQ(ImgSampleDxt5Alpha(tall.data(), GR_FORMAT_DXT5, {2, 8}, {1, 1}), 99u);   // texel (1, 7)
    // 4/7 of the way down 8 rows is row 4, the first row of the second block.
    EXPECT_EQ(ImgSampleDxt5Alpha(tall.data(), GR_FORMAT_DXT5, {2, 8}, {0, 4.0f / 7}), 99u);

    // A hit test's coordinate a hair outside 0..1 answers 255 and goes on.
    for (CVector2 uv : {CVector2{1.0000001f, 0.5f}, CVector2{0.5f, -0.0000001f}, CVector2{NAN, 0}})
        EXPECT_EQ(ImgSampleDxt5Alpha(eight.data(), GR_FORMAT_DXT5, {4, 4}, uv), 255u);
}

}  // namespace
