// Image bits for the front end's callers, counted while they live so that a
// test can tell they were given back.
#include "base/rtl/mem/mem.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

namespace {

uint32_t s_liveImages;

}  // namespace

void* GrImageAlloc(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t** palette) {
    if (palette)
        *palette = nullptr;
    if (format >= GR_FORMATS || !dims || !dims->x || !dims->y)
        return nullptr;
    void* bits = ImgMemAlloc(format, Coord2u{dims->x, dims->y}, levels, palette);
    if (bits)
        ++s_liveImages;
    return bits;
}

void GrImageFree(void* bits) {
    if (!bits)
        return;
    if (s_liveImages)
        --s_liveImages;
    MemFree(bits);
}

uint32_t IGrImageLiveCount() { return s_liveImages; }
