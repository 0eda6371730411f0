// Reading the frame back and writing it: JPEG, or BMP when JPEG cannot be
// written.
#include "ui/screenshot/uiscreenshot.h"

#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "client/param/param.h"
#include "core/error/error.h"
#include "engine/gr/device/grcapture.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/grimage.h"

namespace {

// Reads the finished frame into a 32-bit buffer and saves it under the given path, turning to
// WriteBmp when the JPEG is unwanted or fails. Both routes use the same buffer, which
// UiScreenshotWrite allocates and frees, while WriteBmp owns only its 24-bit copy. The caller's
// path is rewritten along the way, so it has to be read after the call.
bool WriteBmp(uint32_t chars, char16_t* path, void** argb, const GrDims& dims) {
    char16_t bmp[SYS_MAX_PATH];
    PathSetExt(bmp, path, u".bmp", SYS_MAX_PATH);
    // The path changes before the write, so it holds the ".bmp" name even when false is returned.
    StrCopy(path, bmp, chars);
    void** rgb = static_cast<void**>(GrImageAlloc(GR_FORMAT_RGB888, &dims, 1, nullptr));
    ASSERT_MSG(rgb, "dstBits");
    ASSERT_MSG(rgb[0], "dstBits[0]");
    // Reading the source as XRGB ignores the alpha byte the capture left.
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, argb, nullptr, GR_FORMAT_XRGB8888, Coord2u{dims.x, dims.y}, 1, 0);
    const bool written = GrImageWriteFile(path, rgb, nullptr, GR_FORMAT_RGB888, Coord2u{dims.x, dims.y}, 1) != 0;
    GrImageFree(rgb);
    return written;
}

}  // namespace

bool UiScreenshotWrite(uint32_t chars, char16_t* path) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const GrDims dims{GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BACK_BUFFER_X),
                      GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BACK_BUFFER_Y)};
    // Without a size there is nothing to allocate or capture.
    if (!dims.x || !dims.y)
        return false;
    void** argb = static_cast<void**>(GrImageAlloc(GR_FORMAT_ARGB8888, &dims, 1, nullptr));
    ASSERT_MSG(argb, "srcBits");
    ASSERT_MSG(argb[0], "srcBits[0]");
    // What the device could not read back is no picture: better no file
    // than a black one that looks like a shot.
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB8888, &dims, argb[0]);
    if (!GrDeviceCaptureWasRead(argb[0])) {
        LogMsg(LOG_SEVERITY_ERROR, "Screenshot: the device could not read the frame back (%u x %u); nothing written",
               dims.x, dims.y);
        GrImageFree(argb);
        return false;
    }
    // Staying false sends both cases, the BMP switch and a failed JPEG write, into the fallback
    // below.
    bool written = false;
    if (!ParamGetFlag(PARAM_FLAG_BMP))
        written = GrImageWriteFile(path, argb, nullptr, GR_FORMAT_XRGB8888, Coord2u{dims.x, dims.y}, 1) != 0;
    if (!written)
        written = WriteBmp(chars, path, argb, dims);
    GrImageFree(argb);
    return written;
}
