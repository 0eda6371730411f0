/*
 * Answers a small set of GDI+ calls with one built-in JPEG encoder. A caller starts the library,
 * asks for the size of the encoder list, fetches the list, wraps its pixels in a bitmap and saves
 * that with the class id it found. Saving picks the quality out of the parameters and runs
 * SysGpJpegEncode, whose output comes back through Sink into the caller's stream. The shared state
 * is a count of start-ups: listing, creating and saving are refused while it is 0, but disposing
 * of an image is not.
 */
#include "sys/gdiplus/gdiplus.h"

#include "sys/dl/dl.h"
#include "sys/gdiplus/gdiplus_jpeg.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

// A bitmap over rows of 32-bit pixels: the caller's, or its own.
struct SysGpImage {
    int32_t width, height;
    int64_t stride;
    // Row 0 of the picture; row y lies y * stride bytes on, which is backwards when the stride is
    // negative. It points into own when that holds the pixels, otherwise into memory that must
    // outlive the image.
    uint8_t* scan0;
    std::vector<uint8_t> own;
};

namespace {

// {557CF401-1A04-11D3-9A73-0000F81EF32E} and the JPEG file format's id.
constexpr SysGpGuid JPEG_ENCODER = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr SysGpGuid JPEG_FORMAT = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr uint32_t DEFAULT_QUALITY = 75;
// Encoder flags: an encoder, built in, supporting bitmaps.
constexpr uint32_t CODEC_FLAGS = 0x1 | 0x4 | 0x10 | 0x20;

constexpr char16_t CODEC_NAME[] = u"Built-in JPEG Codec";
constexpr char16_t FORMAT_DESCRIPTION[] = u"JPEG";
constexpr char16_t EXTENSIONS[] = u"*.JPG;*.JPEG;*.JPE;*.JFIF";
constexpr char16_t MIME_TYPE[] = u"image/jpeg";
constexpr uint8_t SIGNATURE[2] = {0xFF, 0xD8};
constexpr uint8_t SIGNATURE_MASK[2] = {0xFF, 0xFF};
// sizeof counts the closing zero of each text, so the copies stay terminated: 40 + 10 + 52 + 22 =
// 124 bytes.
constexpr uint32_t TEXT_BYTES = sizeof(CODEC_NAME) + sizeof(FORMAT_DESCRIPTION) + sizeof(EXTENSIONS) + sizeof(MIME_TYPE);
constexpr uint32_t ENCODERS_BYTES = sizeof(SysGpImageCodecInfo) + TEXT_BYTES + 2 * sizeof(SIGNATURE);

std::atomic<uint32_t> s_starts{0};
// Starts at 1 because SysGdiplusShutdown ignores a token of 0.
std::atomic<uintptr_t> s_nextToken{1};

bool Started() { return s_starts.load() != 0; }

// The encoder's way out to the stream. A short write counts as a failure even when the stream
// reports success, since the file would have a hole in it.
bool Sink(void* context, const uint8_t* data, uint32_t bytes) {
    auto* stream = static_cast<SysGpStream*>(context);
    uint32_t written = 0;
    return stream->Write(data, bytes, &written) >= 0 && written == bytes;
}

// The quality among the parameters, the default when none is given; false
// for a quality parameter that is not one 32-bit value.
bool FindQuality(const SysGpEncoderParameters* parameters, uint32_t* quality) {
    *quality = DEFAULT_QUALITY;
    if (!parameters)
        return true;
    // Parameters with other ids are skipped. If the quality is given more than once, the last one
    // counts.
    for (uint32_t i = 0; i < parameters->count; ++i) {
        const SysGpEncoderParameter& p = parameters->parameter[i];
        if (!SysGpGuidEqual(p.guid, SYS_GP_ENCODER_QUALITY))
            continue;
        if (p.numberOfValues != 1 || p.type != SYS_GP_ENCODER_VALUE_TYPE_LONG || !p.value)
            return false;
        uint32_t value;
        // Copied bytewise, because a void pointer promises no alignment for a 32-bit read.
        std::memcpy(&value, p.value, 4);
        if (value > 100)
            return false;
        *quality = value;
    }
    return true;
}

}  // namespace

bool SysGpGuidEqual(const SysGpGuid& a, const SysGpGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && !std::memcmp(a.data4, b.data4, 8);
}

SysGpStatus SysGdiplusStartup(uintptr_t* token, const SysGdiplusStartupInput* input, void* output) {
    if (!token || !input)
        return SYS_GP_INVALID_PARAMETER;
    if (input->gdiplusVersion != SYS_GP_VERSION)
        return SYS_GP_UNSUPPORTED_GDIPLUS_VERSION;
    // Without the background thread the caller must take the hooks through
    // the output record.
    if (input->suppressBackgroundThread && !output)
        return SYS_GP_INVALID_PARAMETER;
    *token = s_nextToken.fetch_add(1);
    s_starts.fetch_add(1);
    return SYS_GP_OK;
}

void SysGdiplusShutdown(uintptr_t token) {
    if (!token)
        return;
    // A failed exchange reloads starts, so the loop tests the fresh count before it tries again.
    // An extra shut-down thus leaves the count at 0 instead of wrapping it to the largest value.
    uint32_t starts = s_starts.load();
    while (starts && !s_starts.compare_exchange_weak(starts, starts - 1)) {
    }
}

SysGpStatus SysGdipGetImageEncodersSize(uint32_t* count, uint32_t* size) {
    if (!count || !size)
        return SYS_GP_INVALID_PARAMETER;
    if (!Started())
        return SYS_GP_NOT_INITIALIZED;
    *count = 1;
    *size = ENCODERS_BYTES;
    return SYS_GP_OK;
}

SysGpStatus SysGdipGetImageEncoders(uint32_t count, uint32_t size, SysGpImageCodecInfo* encoders) {
    // The size must match exactly, as the code below fills ENCODERS_BYTES whatever the caller
    // allocated.
    if (!encoders || count != 1 || size != ENCODERS_BYTES)
        return SYS_GP_INVALID_PARAMETER;
    if (!Started())
        return SYS_GP_NOT_INITIALIZED;
    // The texts and signatures follow the records in the caller's buffer.
    auto* extra = reinterpret_cast<uint8_t*>(encoders + 1);
    // Copies one item to the next free spot and returns its new address. The order of the calls is
    // the layout: the 16-bit texts go first, straight after the record, so that they stay aligned,
    // and the single-byte signatures last.
    auto place = [&](const void* data, size_t bytes) {
        std::memcpy(extra, data, bytes);
        const uint8_t* at = extra;
        extra += bytes;
        return at;
    };
    SysGpImageCodecInfo& info = encoders[0];
    info.clsid = JPEG_ENCODER;
    info.formatId = JPEG_FORMAT;
    info.codecName = reinterpret_cast<const char16_t*>(place(CODEC_NAME, sizeof(CODEC_NAME)));
    info.dllName = nullptr;
    info.formatDescription = reinterpret_cast<const char16_t*>(place(FORMAT_DESCRIPTION, sizeof(FORMAT_DESCRIPTION)));
    info.filenameExtension = reinterpret_cast<const char16_t*>(place(EXTENSIONS, sizeof(EXTENSIONS)));
    info.mimeType = reinterpret_cast<const char16_t*>(place(MIME_TYPE, sizeof(MIME_TYPE)));
    info.flags = CODEC_FLAGS;
    info.version = 1;
    info.sigCount = 1;
    info.sigSize = sizeof(SIGNATURE);
    // A file matches when its first two bytes are FF D8; the mask of FF FF makes every bit count.
    info.sigPattern = place(SIGNATURE, sizeof(SIGNATURE));
    info.sigMask = place(SIGNATURE_MASK, sizeof(SIGNATURE_MASK));
    return SYS_GP_OK;
}

SysGpStatus SysGdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, int32_t format,
                                         uint8_t* scan0, SysGpImage** bitmap) {
    if (!bitmap)
        return SYS_GP_INVALID_PARAMETER;
    *bitmap = nullptr;
    if (!Started())
        return SYS_GP_NOT_INITIALIZED;
    if (width <= 0 || height <= 0 || format != SYS_GP_PIXEL_FORMAT_32BPP_RGB)
        return SYS_GP_INVALID_PARAMETER;
    // In 64 bits, since four times a large width does not fit in 32.
    const int64_t rowBytes = int64_t(width) * 4;
    auto* image = new (std::nothrow) SysGpImage{width, height, stride, scan0, {}};
    if (!image)
        return SYS_GP_OUT_OF_MEMORY;
    if (scan0) {
        // The stride is widened before it is negated, because the lowest 32-bit value has no
        // positive counterpart. A width of 10 needs a stride of at least 40 or at most -40.
        if ((stride < 0 ? -int64_t(stride) : int64_t(stride)) < rowBytes) {
            delete image;
            return SYS_GP_INVALID_PARAMETER;
        }
    } else {
        // The stride argument is ignored for a bitmap with its own pixels: its rows are packed,
        // top row first.
        image->own.assign(size_t(rowBytes) * size_t(height), 0);
        image->stride = rowBytes;
        // Valid only while own keeps its storage, so the vector must not be resized after this.
        image->scan0 = image->own.data();
    }
    *bitmap = image;
    return SYS_GP_OK;
}

SysGpStatus SysGdipSaveImageToStream(SysGpImage* image, SysGpStream* stream, const SysGpGuid* clsid,
                                     const SysGpEncoderParameters* parameters) {
    if (!image || !stream || !clsid)
        return SYS_GP_INVALID_PARAMETER;
    if (!Started())
        return SYS_GP_NOT_INITIALIZED;
    if (!SysGpGuidEqual(*clsid, JPEG_ENCODER))
        return SYS_GP_UNKNOWN_IMAGE_FORMAT;
    uint32_t quality;
    if (!FindQuality(parameters, &quality))
        return SYS_GP_INVALID_PARAMETER;
    // A JPEG frame holds its dims in 16 bits.
    if (image->width > 0xFFFF || image->height > 0xFFFF)
        return SYS_GP_INVALID_PARAMETER;
    // The dimensions have been checked by now, so false means that Sink reported a failed or short
    // write. The stream may already hold part of the file.
    if (!SysGpJpegEncode(image->scan0, image->stride, uint32_t(image->width), uint32_t(image->height), quality,
                         Sink, stream))
        return SYS_GP_WIN32_ERROR;
    return SYS_GP_OK;
}

SysGpStatus SysGdipDisposeImage(SysGpImage* image) {
    if (!image)
        return SYS_GP_INVALID_PARAMETER;
    // Frees the pixels only if they are in own; the caller's rows are left alone.
    delete image;
    return SYS_GP_OK;
}

void SysGdiplusRegisterLibrary() {
    // The casts drop the signatures, so whoever looks up a name must cast back to the matching
    // Proc type from the header. A change to a function here has to be made to that type as well.
    static const SysDlExport s_exports[] = {
        {"GdiplusStartup", reinterpret_cast<SysFarProc>(&SysGdiplusStartup)},
        {"GdiplusShutdown", reinterpret_cast<SysFarProc>(&SysGdiplusShutdown)},
        {"GdipGetImageEncodersSize", reinterpret_cast<SysFarProc>(&SysGdipGetImageEncodersSize)},
        {"GdipGetImageEncoders", reinterpret_cast<SysFarProc>(&SysGdipGetImageEncoders)},
        {"GdipCreateBitmapFromScan0", reinterpret_cast<SysFarProc>(&SysGdipCreateBitmapFromScan0)},
        {"GdipSaveImageToStream", reinterpret_cast<SysFarProc>(&SysGdipSaveImageToStream)},
        {"GdipDisposeImage", reinterpret_cast<SysFarProc>(&SysGdipDisposeImage)},
    };
    SysDlRegister("gdiplus.dll", s_exports, sizeof(s_exports) / sizeof(s_exports[0]));
}
