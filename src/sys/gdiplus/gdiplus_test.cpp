/*
 * Checks the GDI+ calls from start-up to saved file. The fixture starts the library and fetches
 * the encoder list; its Save helper wraps raw pixels in a bitmap and writes them through the first
 * encoder into a stream held in memory. Picture tests decode that file with libjpeg-turbo and
 * judge it against a file libjpeg-turbo makes from the same pixels. The last test does without the
 * fixture, because it also checks what the calls answer before start-up.
 */
#include "sys/gdiplus/gdiplus.h"

#include "sys/dl/dl.h"
#include "sys/gdiplus/gdiplus_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sys_gdiplus_test {

// Collects what the encoder writes, and can be told to fail after a given number of writes, so a
// test can break a save at a chosen point.
class VectorStream final : public SysGpWriteOnlyStream {
public:
    std::vector<uint8_t> bytes;
    size_t failAfter = SIZE_MAX;   // writes that succeed before one fails

    SysGpHResult Write(const void* data, uint32_t n, uint32_t* written) override {
        // The count stays at zero once it is spent, so later writes fail too; a failed write
        // leaves bytes and *written untouched.
        if (!failAfter)
            return SysGpHResult(0x80070070);
        --failAfter;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        *written = n;
        return SYS_GP_S_OK;
    }
};

// Started for the test's length.
class Gdiplus : public ::testing::Test {
protected:
    void SetUp() override {
        const SysGdiplusStartupInput input{SYS_GP_VERSION, nullptr, 0, 1};
        ASSERT_EQ(SysGdiplusStartup(&m_token, &input, nullptr), SYS_GP_OK);
        uint32_t count = 0, size = 0;
        ASSERT_EQ(SysGdipGetImageEncodersSize(&count, &size), SYS_GP_OK);
        // The size is in bytes and need not be a multiple of the structure, so the division may
        // round down; the extra element makes room for the remainder.
        m_encoders.resize(size / sizeof(SysGpImageCodecInfo) + 1);
        ASSERT_EQ(SysGdipGetImageEncoders(count, size, m_encoders.data()), SYS_GP_OK);
    }
    void TearDown() override { SysGdiplusShutdown(m_token); }

    // The file, or empty when saving failed.
    std::vector<uint8_t> Save(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                              uint32_t quality) {
        SysGpImage* bitmap = nullptr;
        // ASSERT macros need a function returning void, so a failure here is recorded with EXPECT
        // and the helper carries on.
        EXPECT_EQ(SysGdipCreateBitmapFromScan0(width, height, stride, SYS_GP_PIXEL_FORMAT_32BPP_RGB,
                                               const_cast<uint8_t*>(pixels), &bitmap),
                  SYS_GP_OK);
        VectorStream stream;
        // The one parameter points at the local quality value, which must stay alive until the
        // save returns.
        const SysGpEncoderParameters parameters{
            1, {{SYS_GP_ENCODER_QUALITY, 1, SYS_GP_ENCODER_VALUE_TYPE_LONG, &quality}}};
        const SysGpStatus status = SysGdipSaveImageToStream(bitmap, &stream, &m_encoders[0].clsid, &parameters);
        EXPECT_EQ(SysGdipDisposeImage(bitmap), SYS_GP_OK);
        return status == SYS_GP_OK ? stream.bytes : std::vector<uint8_t>();
    }

    uintptr_t m_token = 0;
    std::vector<SysGpImageCodecInfo> m_encoders;
};

TEST_F(Gdiplus, TheOneEncoderIsJpeg) {
    const SysGpImageCodecInfo& info = m_encoders[0];
    // The comparison covers the terminating zero as well, 11 units or 22 bytes, so a longer type
    // that merely begins the same way would fail.
    const char16_t mime[] = u"image/jpeg";
    EXPECT_EQ(std::memcmp(info.mimeType, mime, sizeof(mime)), 0);
    EXPECT_EQ(info.sigSize, 2u);
    EXPECT_EQ(info.sigPattern[0], 0xFF);
    uint32_t count = 0, size = 0;
    ASSERT_EQ(SysGdipGetImageEncodersSize(&count, &size), SYS_GP_OK);
    // One byte less than the reported size must be refused rather than filled in part.
    EXPECT_EQ(SysGdipGetImageEncoders(count, size - 1, m_encoders.data()), SYS_GP_INVALID_PARAMETER);
}

// As close to the pixels as libjpeg-turbo's own file of the same quality,
// and above 40 dB at quality 95 on a picture of some size.
TEST_F(Gdiplus, FilesDecodeCloseToTheirPixels) {
    // Sizes such as 17x9 and 100x37 are not multiples of the 16-pixel blocks that 4:2:0 coding
    // works in, so they exercise the padding at the right and bottom edges; 1x1 is nearly all
    // padding.
    struct Case {
        uint32_t width, height, quality;
    } cases[] = {
        {256, 192, 95}, {1, 1, 95}, {17, 9, 95}, {100, 37, 50}, {64, 64, 100}, {40, 24, 5},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixels = SysGpTestPicture(c.width, c.height);
        const std::vector<uint8_t> file = Save(pixels.data(), int32_t(c.width), int32_t(c.height),
                                               int32_t(c.width * 4), c.quality);
        std::vector<uint8_t> decoded;
        uint32_t w = 0, h = 0;
        // A failed save gives an empty file, which the decoder refuses, so it is caught here
        // before any pixels are compared.
        ASSERT_TRUE(SysGpTestDecodeJpeg(file.data(), file.size(), &decoded, &w, &h)) << c.width << "x" << c.height;
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
        const double psnr = SysGpTestPsnr(pixels.data(), decoded.data(), w, h);
        // The peer gets the same pixels and quality and is decoded the same way, so both figures
        // carry the same decoder's rounding. The size limit below adds 64 bytes to the ten per
        // cent for tiny files: a peer of 600 bytes allows anything under 724.
        const std::vector<uint8_t> peerFile = SysGpTestEncodeJpeg(pixels.data(), c.width, c.height, c.quality);
        std::vector<uint8_t> peer;
        ASSERT_TRUE(SysGpTestDecodeJpeg(peerFile.data(), peerFile.size(), &peer, &w, &h));
        const double peerPsnr = SysGpTestPsnr(pixels.data(), peer.data(), w, h);
        EXPECT_GT(psnr, peerPsnr - 0.5) << c.width << "x" << c.height << " q" << c.quality;
        // Not bought with a bigger file.
        EXPECT_LT(double(file.size()), double(peerFile.size()) * 1.1 + 64) << c.width << "x" << c.height;
        // Only the 256x192 case gets here; the other two at quality 95 are too small for a fixed
        // bound to mean much.
        if (c.quality == 95 && c.width >= 64) {
            EXPECT_GT(psnr, 40.0);
        }
    }
}

TEST_F(Gdiplus, QualityAndStrideAreHonoured) {
    const uint32_t w = 96, h = 64;
    const std::vector<uint8_t> pixels = SysGpTestPicture(w, h);
    const std::vector<uint8_t> low = Save(pixels.data(), w, h, w * 4, 30);
    const std::vector<uint8_t> high = Save(pixels.data(), w, h, w * 4, 95);
    EXPECT_LT(low.size(), high.size());
    // Rows run bottom-up with a negative stride: the picture upside down.
    std::vector<uint8_t> flipped(pixels.size());
    // Row 0 lands in row 63, row 1 in row 62, and so on.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&flipped[size_t(h - 1 - y) * w * 4], &pixels[size_t(y) * w * 4], w * 4);
    // The start address is the last row in memory, which holds the picture's top row, and the
    // stride of -384 steps back from there. The encoder then sees the same rows as before, so the
    // files must match byte for byte.
    const std::vector<uint8_t> fromBottom =
        Save(flipped.data() + size_t(h - 1) * w * 4, w, h, -int32_t(w * 4), 95);
    EXPECT_EQ(fromBottom, high);
}

TEST_F(Gdiplus, RefusalsAndFailures) {
    uint8_t pixel[4] = {};
    SysGpImage* bitmap = nullptr;
    EXPECT_EQ(SysGdipCreateBitmapFromScan0(0, 1, 4, SYS_GP_PIXEL_FORMAT_32BPP_RGB, pixel, &bitmap),
              SYS_GP_INVALID_PARAMETER);
    EXPECT_EQ(SysGdipCreateBitmapFromScan0(1, 1, 4, 0x26200A, pixel, &bitmap), SYS_GP_INVALID_PARAMETER);
    // Two pixels of four bytes need a stride of 8, so 4 is too short.
    EXPECT_EQ(SysGdipCreateBitmapFromScan0(2, 1, 4, SYS_GP_PIXEL_FORMAT_32BPP_RGB, pixel, &bitmap),
              SYS_GP_INVALID_PARAMETER);
    ASSERT_EQ(SysGdipCreateBitmapFromScan0(1, 1, 4, SYS_GP_PIXEL_FORMAT_32BPP_RGB, pixel, &bitmap), SYS_GP_OK);
    VectorStream stream;
    const SysGpGuid other{};
    EXPECT_EQ(SysGdipSaveImageToStream(bitmap, &stream, &other, nullptr), SYS_GP_UNKNOWN_IMAGE_FORMAT);
    // One above the top of the range 0 to 100.
    uint32_t quality = 101;
    const SysGpEncoderParameters bad{1, {{SYS_GP_ENCODER_QUALITY, 1, SYS_GP_ENCODER_VALUE_TYPE_LONG, &quality}}};
    EXPECT_EQ(SysGdipSaveImageToStream(bitmap, &stream, &m_encoders[0].clsid, &bad), SYS_GP_INVALID_PARAMETER);
    // A stream that stops taking bytes fails the save.
    stream.failAfter = 0;
    EXPECT_EQ(SysGdipSaveImageToStream(bitmap, &stream, &m_encoders[0].clsid, nullptr), SYS_GP_WIN32_ERROR);
    // The same bitmap and stream must work again once writes succeed, which shows that the failed
    // save did not spoil the bitmap.
    stream.failAfter = SIZE_MAX;
    EXPECT_EQ(SysGdipSaveImageToStream(bitmap, &stream, &m_encoders[0].clsid, nullptr), SYS_GP_OK);
    EXPECT_EQ(SysGdipDisposeImage(bitmap), SYS_GP_OK);
}

// Uses no fixture, and relies on the fixture's tests having shut the library down behind them;
// otherwise the check for calls before start-up would not hold.
TEST(GdiplusLibrary, LoadedByName) {
    SysGdiplusRegisterLibrary();
    SysModule module = SysLoadLibrary("GDIPLUS.DLL");
    ASSERT_NE(module, nullptr);
    for (const char* name : {"GdiplusStartup", "GdiplusShutdown", "GdipGetImageEncodersSize", "GdipGetImageEncoders",
                             "GdipCreateBitmapFromScan0", "GdipSaveImageToStream", "GdipDisposeImage"})
        EXPECT_NE(SysGetProcAddress(module, name), nullptr) << name;
    EXPECT_TRUE(SysFreeLibrary(module));
    // Calls before start-up are refused.
    uint32_t count, size;
    EXPECT_EQ(SysGdipGetImageEncodersSize(&count, &size), SYS_GP_NOT_INITIALIZED);
    // The start-up is refused for its version, so there is no token to shut down afterwards.
    const SysGdiplusStartupInput wrong{2, nullptr, 0, 1};
    uintptr_t token = 0;
    EXPECT_EQ(SysGdiplusStartup(&token, &wrong, nullptr), SYS_GP_UNSUPPORTED_GDIPLUS_VERSION);
}

}  // namespace sys_gdiplus_test
