#include "engine/gr/img/imgjpeg.h"

#include <cstring>

uint32_t ImgRawWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    (void)palette;
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return 0;
    // Block formats count their bits per pixel too: 8 x 8 of "DXT1" is 32
    // bytes.
    const uint64_t bytes = uint64_t(dims.x) * dims.y * ImgFmtGetBitCount(format) / 8;
    if (bytes > 0xFFFFFFFFu)
        return 0;
    out->SetCountAlloc(uint32_t(bytes), uint32_t(bytes));
    if (bytes)
        std::memcpy(out->Ptr(), bits[0], size_t(bytes));
    return 1;
}
