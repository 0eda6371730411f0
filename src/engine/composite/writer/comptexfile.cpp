/*
 * Encodes raw ARGB pixels as a DDS file in memory. The pixels fill level 0 of an ARGB chain, the
 * smaller levels are built from it, and the whole chain is then converted to the requested format
 * and written out.
 */
#include "engine/composite/writer/comptexfile.h"

#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"

#include <algorithm>
#include <bit>

std::vector<uint8_t> CompositeTextureFile(uint32_t format, Coord2u dims, const std::vector<uint32_t>& pixels) {
    ASSERT(pixels.size() == size_t(dims.x) * dims.y);
    ImgRegisterAll();
    // The longer side's bit width counts the levels down to one texel: 64 x 16 gives 7.
    const uint32_t levels = uint32_t(std::bit_width(std::max(dims.x, dims.y)));
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(argb[0]));
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 1.0f);
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgBltLevels(bits, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels, 0, nullptr);
    TArray<uint8_t> data;
    const uint32_t written = GrImageWrite(&data, u"dds", bits, nullptr, format, dims, 0);
    ASSERT(written);
    GrImageFree(argb);
    GrImageFree(bits);
    return std::vector<uint8_t>(data.Ptr(), data.Term());
}
