/*
 * Checks the JPEG and raw writers by comparing what they produce with known pixels, and checks the
 * inputs they refuse. Good writes go through GrImageWrite with a matching file name, JPEG refusals
 * call ImgJpegWrite directly. Because the JPEG set-up lasts for the whole process, the cases with
 * a missing or incomplete library run in child processes that report through their exit code.
 */
#include "engine/gr/img/imgjpeg.h"

#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgreg.h"
#include "sys/dl/dl.h"
#include "sys/gdiplus/gdiplus.h"
#include "sys/gdiplus/gdiplus_testing.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <vector>

namespace img_jpeg_test {

TEST(ImgJpeg, WritesFilesOfQuality95) {
    // Must come before the first write: a set-up that found no library would not be tried again.
    SysGdiplusRegisterLibrary();
    const Coord2u dims{320, 200};
    std::vector<uint8_t> pixels = SysGpTestPicture(dims.x, dims.y);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ASSERT_EQ(GrImageWrite(&out, u"shot.JPG", bits, nullptr, GR_FORMAT_XRGB8888, dims, 1), 1u);
    std::vector<uint8_t> decoded;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(SysGpTestDecodeJpeg(out.Ptr(), out.Count(), &decoded, &w, &h));
    ASSERT_EQ(w, dims.x);
    ASSERT_EQ(h, dims.y);
    // JPEG is lossy, so the pixels are compared by signal-to-noise ratio and not byte for byte.
    EXPECT_GT(SysGpTestPsnr(pixels.data(), decoded.data(), w, h), 40.0);
    // The quality table is the one quality 95 gives: luma's first entry 16
    // scaled by 10 %, rounded.
    const uint8_t* f = out.Ptr();
    // Starts behind the two-byte start marker and steps from segment to segment. The big-endian
    // length counts its own two bytes but not the marker, so length bytes 00 10 mean a step of 2 +
    // 16 = 18.
    uint32_t at = 2;
    while (at + 4 < out.Count() && !(f[at] == 0xFF && f[at + 1] == 0xDB))
        at += 2 + (uint32_t(f[at + 2]) << 8 | f[at + 3]);
    // Also fails when no quantisation table was found, as the loop then ends with at + 4 at or
    // past the end.
    ASSERT_LT(at + 5, out.Count());
    // The first entry follows two marker bytes, two length bytes and one byte for precision and
    // table number.
    EXPECT_EQ(f[at + 5], 2);

    // Only one level of "XRGB 8888" is written.
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out), 0u);
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, dims, 2, &out), 0u);
    EXPECT_EQ(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, {0, 0}, 1, &out), 0u);
}

// Set-up happens once per process, so each case runs in a fresh one.
TEST(ImgJpeg, WithoutTheLibraryNothingIsWritten) {
    // This style runs the test binary anew for each child, so set-up has not happened there
    // whatever earlier tests did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto writeOnce = [] {
        uint8_t pixel[4] = {1, 2, 3, 0};
        void* bits[1] = {pixel};
        TArray<uint8_t> out;
        std::exit(int(ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, {1, 1}, 1, &out)));
    };
    EXPECT_EXIT(writeOnce(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            SysGdiplusRegisterLibrary();
            SysDlSetPresent("gdiplus.dll", false);
            writeOnce();
        },
        ::testing::ExitedWithCode(0), "");
    // A library without the encoder list's MIME type, or whose start-up
    // fails, is let go again.
    static const SysDlExport s_noStartup[] = {
        {"GdiplusShutdown", reinterpret_cast<SysFarProc>(&SysGdiplusShutdown)},
    };
    // The only export is GdiplusShutdown, so SetUp finds no start-up function. Exit code 0 needs
    // both a refused write and a load count back at 0.
    EXPECT_EXIT(
        {
            SysDlRegister("gdiplus.dll", s_noStartup, 1);
            uint8_t pixel[4] = {};
            void* bits[1] = {pixel};
            TArray<uint8_t> out;
            const uint32_t written = ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, {1, 1}, 1, &out);
            std::exit(written == 0 && SysDlLoadCount("gdiplus.dll") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ImgRaw, WritesLevelZeroAsItIs) {
    // The byte counts are width * height * bits / 8: 3 * 2 * 16 / 8 = 12 and 8 * 8 * 4 / 8 = 32.
    // P8 is refused for its palette, L8 for its second level.
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels, result, bytes;
    } cases[] = {
        {GR_FORMAT_RGB565, {3, 2}, 1, 1, 12},
        {GR_FORMAT_DXT1, {8, 8}, 1, 1, 32},
        {GR_FORMAT_ARGB8888, {2, 2}, 1, 1, 16},
        {GR_FORMAT_P8, {2, 2}, 1, 0, 0},
        {GR_FORMAT_L8, {2, 2}, 2, 0, 0},
    };
    // 64 bytes cover the largest case, 32, and the values 1, 4, 7 up to 190 are all different, so
    // shifted output would show.
    std::vector<uint8_t> level(64);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = uint8_t(i * 3 + 1);
    void* bits[2] = {level.data(), level.data()};
    const uint32_t palette[256] = {};
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        EXPECT_EQ(GrImageWrite(&out, u"dump.raw", bits, palette, c.format, c.dims, c.levels), c.result) << c.format;
        if (!c.result)
            continue;
        ASSERT_EQ(out.Count(), c.bytes) << c.format;
        EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()),
                  std::vector<uint8_t>(level.begin(), level.begin() + c.bytes));
    }
}

}  // namespace img_jpeg_test
