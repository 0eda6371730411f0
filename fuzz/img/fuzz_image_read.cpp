// Image files read by content: every file format's probe in its order, the
// reader of the one that accepts, and the cube-map reader. The first byte
// chooses which outputs are asked for; the rest is the file.
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>

namespace {

// Runs one input through two readers in turn, first the plain image reader and then the cube-map
// reader, on the same bytes. Bits of the first byte decide which output pointers are null. An
// accepted image must pass the geometry limits and, where checked, the block layout; a refused one
// must leave its outputs cleared. Either breach ends in FuzzFail.
constexpr const char* TARGET = "fuzz_image_read";

void CheckGeometry(uint32_t format, Coord2u dims, uint32_t levels) {
    if (!ImgCheckGeometry(format, dims, levels))
        FuzzFail(TARGET, "an accepted image beyond the limits", dims.x, dims.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so the assert handler and the formats are in
    // place before the first read.
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        ImgRegisterAll();
        return true;
    }();
    (void)s_ready;
    if (size < 1 || size > 0x7FFFFFFF)
        return 0;
    const uint8_t wanted = data[0];
    const uint8_t* file = data + 1;
    const uint32_t bytes = uint32_t(size - 1);

    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    // Starts nonzero so that a refusal which leaves dims untouched is caught below.
    Coord2u dims{1, 1};
    // The palette is asked for only along with the bits: a first byte of 2 asks for neither, 3 for
    // both.
    const bool wantBits = wanted & 1, wantPalette = wantBits && (wanted & 2), wantFormat = wanted & 4;
    const uint32_t read = GrImageRead(bytes, file, wantBits ? &bits : nullptr, wantPalette ? &palette : nullptr,
                                      wantFormat ? &format : nullptr, &dims, &levels);
    if (read) {
        CheckGeometry(wantFormat ? format : GR_FORMAT_ARGB8888, dims, levels);
        if (wantBits) {
            const uint32_t blockFormat = wantFormat ? format : GR_FORMAT_ARGB8888;
            if (wantFormat && !ImgMemIsValid(bits, blockFormat, dims, 0, palette != nullptr))
                FuzzFail(TARGET, "a block of another layout", format, levels);
            // The palette gets no free of its own; the layout check counts it with this block.
            MemFree(bits);
        }
    } else if (bits || palette || (wantFormat && format != GR_FORMAT_NONE) || dims.x || dims.y || levels) {
        FuzzFail(TARGET, "outputs left after a refusal", dims.x, levels);
    }

    void*** faces = nullptr;
    format = 0;
    if (GrImageReadCube(bytes, file, (wanted & 8) ? &faces : nullptr, &format, &dims, &levels)) {
        CheckGeometry(format, dims, levels);
        if (faces && !ImgMemIsValidCube(faces, format, dims, 0))
            FuzzFail(TARGET, "a cube block of another layout", format, levels);
        MemFree(faces);
    } else if (faces || format != GR_FORMAT_NONE) {
        FuzzFail(TARGET, "cube outputs left after a refusal", format, levels);
    }
    return 0;
}
