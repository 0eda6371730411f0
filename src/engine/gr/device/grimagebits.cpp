// Image bits for the front end's callers. Kept apart from the texture entry
// points so that a program linking the recording fake, which has its own
// image bits, never pulls these in beside it.
#include "base/rtl/mem/mem.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

void* GrImageAlloc(uint32_t format, const GrDims* dims, uint32_t levels, uint32_t** palette) {
    if (palette)
        *palette = nullptr;
    if (format >= GR_FORMATS || !dims || !dims->x || !dims->y)
        return nullptr;
    return ImgMemAlloc(format, Coord2u{dims->x, dims->y}, levels, palette);
}

void GrImageFree(void* bits) {
    MemFree(bits);
}
