/*
 * Checks mip building and rescaling on small images made in memory, both for ARGB 8888 pixels and
 * for formats that pass through a temporary copy. The fixture registers the image code before each
 * test body, because the conversions between formats are looked up there. Expected values are
 * exact where the colours are uniform or evenly mixed; for the lossy DXT5 level only the fact that
 * it was written is checked.
 */
#include "engine/gr/img/grimage.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

class GrImageScaling : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

TEST_F(GrImageScaling, MipsOfArgbAreWrittenInPlace) {
    // A level count of 0 allocates the full chain, here 4 x 2, 2 x 1 and 1 x 1.
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 2}, 0, nullptr);
    auto* top = static_cast<uint32_t*>(bits[0]);
    // Columns alternate red and blue, so each 2 x 2 box holds two of each: 2 * 255 / 4 = 127.5,
    // rounded to 0x80.
    for (uint32_t i = 0; i < 8; ++i)
        top[i] = (i & 1) ? 0xFF0000FFu : 0xFFFF0000u;
    GrImageBuildMips(bits, nullptr, GR_FORMAT_ARGB8888, {4, 2}, 1, 0, 0);
    // Sharpness 0 halves with a 2 x 2 box: red and blue meet half way.
    EXPECT_EQ(static_cast<uint32_t*>(bits[1])[0], 0xFF800080u);
    EXPECT_EQ(static_cast<uint32_t*>(bits[1])[1], 0xFF800080u);
    EXPECT_EQ(static_cast<uint32_t*>(bits[2])[0], 0xFF800080u);
    MemFree(bits);

    // The null bits do no harm in these calls, as each returns before touching a level.
    EXPECT_ASSERT(GrImageBuildMips(nullptr, nullptr, GR_FORMATS, {4, 4}, 1, 0, 0), "format < GR_FORMATS");
    EXPECT_ASSERT(GrImageBuildMips(nullptr, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 0, 0, 0), "levelsProvided");
    GrImageBuildMips(nullptr, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 3, 3, 0);   // nothing to do
}

// Other formats go through an "ARGB 8888" copy; the levels given stay as
// they were, bit for bit, and only the new ones are encoded.
TEST_F(GrImageScaling, MipsOfOtherFormatsLeaveTheGivenLevels) {
    void** bits = ImgMemAlloc(GR_FORMAT_DXT5, {8, 8}, 0, nullptr);
    auto* top = static_cast<uint8_t*>(bits[0]);
    // An 8 x 8 DXT5 level is four blocks of 16 bytes; the uneven pattern makes a re-encoded block
    // likely to differ.
    for (uint32_t i = 0; i < 4 * 16; ++i)
        top[i] = uint8_t(i * 37 + 11);
    const std::vector<uint8_t> before(top, top + 4 * 16);
    // The 4 x 4 level is a single block, filled with a marker that the new encoding has to
    // replace.
    std::memset(bits[1], 0xEE, 16);
    GrImageBuildMips(bits, nullptr, GR_FORMAT_DXT5, {8, 8}, 1, 2, 0);
    EXPECT_EQ(std::vector<uint8_t>(top, top + 4 * 16), before);
    EXPECT_NE(std::vector<uint8_t>(static_cast<uint8_t*>(bits[1]), static_cast<uint8_t*>(bits[1]) + 16),
              std::vector<uint8_t>(16, 0xEE));
    MemFree(bits);
}

TEST_F(GrImageScaling, ScaleConvertsThroughArgb) {
    // With one colour throughout, filter weights cannot alter the result, even when width shrinks
    // from 4 to 3 and height grows from 4 to 5.
    std::vector<uint16_t> source(4 * 4, 0xF800);   // "RGB 565" red
    std::vector<uint16_t> dest(3 * 5, 0);
    GrImageScale(dest.data(), nullptr, GR_FORMAT_RGB565, {3, 5}, source.data(), nullptr, GR_FORMAT_RGB565, {4, 4}, 1);
    EXPECT_EQ(dest, std::vector<uint16_t>(3 * 5, 0xF800));
    std::vector<uint32_t> argb(2 * 2, 0);
    GrImageScale(argb.data(), nullptr, GR_FORMAT_ARGB8888, {2, 2}, source.data(), nullptr, GR_FORMAT_RGB565, {4, 4},
                 0);
    EXPECT_EQ(argb, std::vector<uint32_t>(4, 0xFFFF0000u));
    EXPECT_ASSERT(GrImageScale(argb.data(), nullptr, GR_FORMAT_ARGB8888, {0, 2}, source.data(), nullptr,
                               GR_FORMAT_RGB565, {4, 4}, 0),
                  "destDims.x");
}

}  // namespace
