/*
 * Supplies the reference side of the JPEG tests: libjpeg-turbo decodes a file or encodes pixels, a
 * picture is generated by formula, and two pixel buffers are compared as PSNR. Pixels are four
 * bytes each throughout, with rows packed without gaps. Decoding errors come back as false by way
 * of a long jump, while encoding keeps the library's standard error handling.
 */
#include "sys/gdiplus/gdiplus_testing.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The base must stay the first member: the library hands back only a pointer to it, and OnError
// casts that to the whole structure.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// The library does not expect this handler to return, and its standard one ends the process; the
// jump lands in the decoder's setjmp branch instead.
void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void OnMessage(j_common_ptr) {}

}  // namespace

bool SysGpTestDecodeJpeg(const uint8_t* file, size_t bytes, std::vector<uint8_t>* pixels, uint32_t* width,
                         uint32_t* height) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    // Armed before the first library call that can fail. A later error comes back here with a
    // non-zero value, and the decoder's memory is released on that path too.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file, (unsigned long)bytes);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to be set after the header is read, which picks a default, and before decompression
    // starts.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    pixels->assign(size_t(*width) * *height * 4, 0);
    while (info.output_scanline < info.output_height) {
        // Each read advances output_scanline, so the row address is worked out afresh every time.
        JSAMPROW row = pixels->data() + size_t(info.output_scanline) * *width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::vector<uint8_t> SysGpTestEncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size zero makes the library allocate and grow its own, which is why it is
    // released with free below.
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    jpeg_mem_dest(&info, &out, &outBytes);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space, so that is set first; the quality then
    // rescales the tables chosen here.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, int(quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t(info.next_scanline) * width * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Only after finishing are the last bytes flushed and the pointer and size final.
    std::vector<uint8_t> file(out, out + outBytes);
    jpeg_destroy_compress(&info);
    free(out);
    return file;
}

double SysGpTestPsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height) {
    double sum = 0;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const double d = double(a[4 * i + k]) - double(b[4 * i + k]);
            sum += d * d;
        }
    // Three channels per pixel are counted, the fourth byte being ignored. A mean squared error of
    // 6.5025 gives 65025 / 6.5025 = 10000, or 40 dB; identical images would divide by zero, so
    // they count as 99.
    const double mse = sum / (3.0 * double(n));
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> SysGpTestPicture(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // A fixed, non-zero seed: the picture is the same on every run, and the shifts and XORs below
    // would never leave zero.
    uint32_t noise = 2463534242u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double dx = double(x) - width * 0.4, dy = double(y) - height * 0.6;
            // The radius is a quarter of the width, 64 pixels for a width of 256, around a point
            // 40% across and 60% down.
            const bool disc = dx * dx + dy * dy < double(width) * width / 16;
            const int grain = int(noise % 5) - 2;
            const double r = 128 + 90 * std::sin(x * 0.045) * std::cos(y * 0.03);
            const double g = disc ? 200 - y * 60.0 / height : 40 + x * 150.0 / width;
            const double b = 60 + 120 * (0.5 + 0.5 * std::sin((x + 2.0 * y) * 0.02));
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Limits the value before the cast, since converting a double outside the byte's range
            // is undefined; fractions are cut off.
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[0] = clamp(b + grain);
            p[1] = clamp(g + grain);
            p[2] = clamp(r + grain);
            p[3] = 0;
        }
    return pixels;
}
