#include "engine/gr/img/imgreg.h"

#include "engine/gr/img/imgadjust.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgalphaunpack.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmip.h"

#include <mutex>

void ImgRegisterAll() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The order of the start-up sequence: font converters, blitters,
        // colour adjusters, flips, mip filters, alpha unpackers, then the
        // checks of the alpha and precision tables. Each registry holds
        // only what has been written of it so far.
        ImgBltRegisterPixel();
        ImgBltRegisterBlend();
        ImgMipRegisterPixel();
        // The block formats: their blitters and mip filters.
        ImgBltRegisterBlock();
        ImgBltRegisterBlockConv();
        ImgMipRegisterBlock();
        // Flips, colour adjusters and alpha unpackers.
        ImgFlipRegisterAll();
        ImgAdjustRegisterAll();
        ImgUnpackRegisterAll();
        ImgAlphaCheck();
        ImgPrecCheck();
    });
}
