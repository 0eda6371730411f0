/*
 * Encodes one level of 32-bit XRGB pixels as a JPEG by calling GDI+ functions looked up by name.
 * The first ImgJpegWrite call that passes its opening checks runs SetUp, which loads the library,
 * starts it and finds the JPEG encoder; a null s_jpeg.library tells later calls that this failed.
 * A write then wraps the caller's pixels in a bitmap and has GDI+ save it into a ByteStream, which
 * appends to the caller's array. ShutDown undoes the set-up, at process exit or when no encoder is
 * found.
 */
#include "engine/gr/img/imgjpeg.h"

#include "core/error/error.h"
#include "sys/dl/dl.h"
#include "sys/gdiplus/gdiplus.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr uint32_t MAX_ENCODERS_BYTES = 8192;
constexpr uint32_t JPEG_QUALITY = 95;

// Set up once per process; a failed set-up is not tried again.
struct JpegState {
    SysModule library;   // null when the library is not usable
    uintptr_t token;
    SysGpGuid encoder;
};

JpegState s_jpeg;

// s_jpeg.library must be set first. The cast checks nothing, so Proc has to match the signature of
// the named export.
template <class Proc>
Proc Lookup(const char* name) {
    return reinterpret_cast<Proc>(SysGetProcAddress(s_jpeg.library, name));
}

bool SameIgnoringCase(const char16_t* a, const char16_t* b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // Both texts must end together: "image/jpe" against "image/jpeg" leaves a letter over and is
    // no match.
    return !*a && !*b;
}

bool FindJpegEncoder(SysGpGuid* clsid) {
    auto getSize = Lookup<SysGdipGetImageEncodersSizeProc>("GdipGetImageEncodersSize");
    auto getEncoders = Lookup<SysGdipGetImageEncodersProc>("GdipGetImageEncoders");
    ASSERT_MSG(getSize && getEncoders, "getImageEncodersSize && getImageEncoders");
    uint32_t count = 0, size = 0;
    // The buffer below is fixed, so a list of more than 8192 bytes is refused and the library then
    // counts as unusable.
    if (getSize(&count, &size) != SYS_GP_OK || !size || size > MAX_ENCODERS_BYTES)
        return false;
    // The records come first, their texts after them.
    alignas(SysGpImageCodecInfo) uint8_t buffer[MAX_ENCODERS_BYTES];
    auto* encoders = reinterpret_cast<SysGpImageCodecInfo*>(buffer);
    if (getEncoders(count, size, encoders) != SYS_GP_OK)
        return false;
    // Only as many records as fit in size are scanned, so a larger count cannot lead the loop past
    // the bytes that were filled.
    const uint32_t fit = uint32_t(size / sizeof(SysGpImageCodecInfo));
    for (uint32_t i = 0; i < count && i < fit; ++i)
        if (encoders[i].mimeType && SameIgnoringCase(encoders[i].mimeType, u"image/jpeg")) {
            *clsid = encoders[i].clsid;
            return true;
        }
    return false;
}

void ShutDown() {
    if (!s_jpeg.library)
        return;
    // The library is freed last because the shutdown code lives inside it.
    if (auto shutdown = Lookup<SysGdiplusShutdownProc>("GdiplusShutdown"))
        shutdown(s_jpeg.token);
    SysFreeLibrary(s_jpeg.library);
    s_jpeg.library = nullptr;
}

void SetUp() {
    s_jpeg.library = SysLoadLibrary("gdiplus.dll");
    if (!s_jpeg.library)
        return;
    auto startup = Lookup<SysGdiplusStartupProc>("GdiplusStartup");
    auto shutdown = Lookup<SysGdiplusShutdownProc>("GdiplusShutdown");
    const SysGdiplusStartupInput input{SYS_GP_VERSION, nullptr, 0, 1};
    // A library without the shutdown export is not even started, since it could not be stopped
    // again.
    if (!startup || !shutdown || startup(&s_jpeg.token, &input, nullptr) != SYS_GP_OK) {
        SysFreeLibrary(s_jpeg.library);
        s_jpeg.library = nullptr;
        return;
    }
    if (!FindJpegEncoder(&s_jpeg.encoder)) {
        ShutDown();
        return;
    }
    std::atexit(ShutDown);
}

// The output stream: Write appends to the byte array; nothing else is
// offered.
class ByteStream final : public SysGpWriteOnlyStream {
public:
    explicit ByteStream(TArray<uint8_t>* out) : m_out(out) {}

    SysGpHResult Write(const void* data, uint32_t bytes, uint32_t* written) override {
        m_out->Append(static_cast<const uint8_t*>(data), bytes);
        if (written)
            *written = bytes;
        return SYS_GP_S_OK;
    }

private:
    TArray<uint8_t>* m_out;
};

}  // namespace

uint32_t ImgJpegWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                      TArray<uint8_t>* out) {
    (void)palette;
    if (format != GR_FORMAT_XRGB8888 || (!dims.x && !dims.y) || levels != 1)
        return 0;
    // Concurrent first writers wait here until SetUp has finished, so s_jpeg can be read
    // afterwards without a lock.
    static std::once_flag s_once;
    std::call_once(s_once, SetUp);
    if (!s_jpeg.library)
        return 0;
    auto createBitmap = Lookup<SysGdipCreateBitmapFromScan0Proc>("GdipCreateBitmapFromScan0");
    auto saveImage = Lookup<SysGdipSaveImageToStreamProc>("GdipSaveImageToStream");
    auto disposeImage = Lookup<SysGdipDisposeImageProc>("GdipDisposeImage");
    ASSERT_MSG(createBitmap && saveImage && disposeImage, "createBitmap && saveImage && disposeImage");
    // The bitmap's dims and stride are 32-bit signed.
    if (dims.x > 0x1FFFFFFF || dims.y > 0x7FFFFFFF)
        return 0;
    SysGpImage* bitmap = nullptr;
    // The cap on dims.x keeps the stride in range: 0x1FFFFFFF * 4 is 0x7FFFFFFC. The bitmap uses
    // the caller's pixels in place, so bits[0] must stay valid until it is disposed.
    if (createBitmap(int32_t(dims.x), int32_t(dims.y), int32_t(dims.x * 4), SYS_GP_PIXEL_FORMAT_32BPP_RGB,
                     static_cast<uint8_t*>(bits[0]), &bitmap) != SYS_GP_OK)
        return 0;
    // The array is not cleared here, so the file goes after whatever it already holds.
    ByteStream stream(out);
    uint32_t quality = JPEG_QUALITY;
    const SysGpEncoderParameters parameters{1, {{SYS_GP_ENCODER_QUALITY, 1, SYS_GP_ENCODER_VALUE_TYPE_LONG, &quality}}};
    const SysGpStatus saved = saveImage(bitmap, &stream, &s_jpeg.encoder, &parameters);
    // Disposed before the status is looked at, so a failed save releases the bitmap too.
    disposeImage(bitmap);
    return saved == SYS_GP_OK ? 1 : 0;
}
