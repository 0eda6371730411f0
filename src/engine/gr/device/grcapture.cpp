// The capture callback: the back end hands over the pixels it read and the
// image library converts them into the caller's memory. It lives apart from
// gr.h's users, whose format names are the frame system's.
#include "engine/gr/device/grcapture.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The back end calls back on its own thread while the capture waits.
std::atomic<const void*> s_readInto{nullptr};

}  // namespace

void IGrDeviceCaptureForget() { s_readInto.store(nullptr); }

bool GrDeviceCaptureWasRead(const void* bits) { return bits && s_readInto.exchange(nullptr) == bits; }

bool IGrDeviceCaptureFormatOk(uint32_t format) {
    return format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED);
}

void IGrDeviceCaptureCallback(void* destBits, uint32_t destFormat, uint32_t destWidth, uint32_t destHeight,
                              const void* sourceBits, uint32_t sourceFormat, uint32_t sourceWidth,
                              uint32_t sourceHeight, uint32_t sourcePitch) {
    if (!destBits || !IGrDeviceCaptureFormatOk(destFormat))
        return;
    uint32_t destPitch = uint32_t(uint64_t(destWidth) * ImgFmtGetBitCount(destFormat) / 8);
    // Paletted pixels have no palette here to convert through.
    if (!sourceBits || !IGrDeviceCaptureFormatOk(sourceFormat) ||
        ((ImgFmtClassify(sourceFormat) | ImgFmtClassify(destFormat)) & IMG_FMT_PALETTED)) {
        std::memset(destBits, 0, size_t(destHeight) * destPitch);
        return;
    }
    Coord2u overlap = {std::min(destWidth, sourceWidth), std::min(destHeight, sourceHeight)};
    if (!overlap.x || !overlap.y)
        return;
    void* const dest[1] = {destBits};
    const void* const source[1] = {sourceBits};
    ImgBltLevels(dest, nullptr, destFormat, &destPitch, source, nullptr, sourceFormat, &sourcePitch, overlap, 1, 0,
                 nullptr);
    s_readInto.store(destBits);
}
