// One file format's probe and reader on arbitrary bytes: whatever the probe
// accepts and the geometry guard lets through, the reader must read within
// the level block it is given (the sanitizers watch that); and what it read,
// written again by the format's writer, must read back the same.
#pragma once

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using FuzzProbeFn = bool (*)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*);
using FuzzReadFn = bool (*)(const void*, uint32_t, uint32_t, Coord2u, uint32_t, void* const*, uint32_t*);

struct FuzzImageFormat {
    const char* target;
    FuzzProbeFn probe;
    FuzzReadFn read;
    ImgFileWriteFn write;
    // Whether the writer keeps every bit; one that rebuilds blocks in a
    // canonical form need only write a file that reads.
    bool exact;
};

constexpr uint32_t FUZZ_IMAGE_LEVEL_BYTES = 4u << 20;

struct FuzzImage {
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = GR_FORMAT_NONE, levels = 0;
    Coord2u dims{0, 0};
};

// False when the probe or the guard refuses or the reader finds the bytes
// short; image->bits then stays null.
inline bool FuzzReadImageFile(const FuzzImageFormat& f, const uint8_t* data, size_t size, FuzzImage* image) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        ImgRegisterAll();
        return true;
    }();
    (void)s_ready;
    if (size > 0x7FFFFFFF)
        return false;
    const uint32_t bytes = uint32_t(size);
    if (!f.probe(data, bytes, &image->format, &image->dims, &image->levels))
        return false;
    if (!ImgCheckGeometry(image->format, image->dims, image->levels))
        return false;   // the front end refuses these before reading
    // The readers take a large level as they take a small one, and an MTEX
    // file of 48 bytes may claim 12552 x 12292 texels whose missing words
    // read as zeros: reading and writing such a level again only spends
    // tens of seconds of the run.
    if (ImgCalcFormatLevelSize(image->format, image->dims, 0) > FUZZ_IMAGE_LEVEL_BYTES)
        return false;
    const bool paletted = ImgFmtClassify(image->format) & IMG_FMT_PALETTED;
    image->bits = ImgMemAlloc(image->format, image->dims, 0, paletted ? &image->palette : nullptr);
    if (!f.read(data, bytes, image->format, image->dims, image->levels, image->bits, image->palette)) {
        MemFree(image->bits);
        image->bits = nullptr;
        return false;
    }
    if (!ImgMemIsValid(image->bits, image->format, image->dims, 0, paletted))
        FuzzFail(f.target, "the reader broke its level block", image->dims.x, image->dims.y);
    return true;
}

inline void FuzzRoundTrip(const FuzzImageFormat& f, const FuzzImage& image) {
    TArray<uint8_t> file;
    if (!f.write(image.bits, image.palette, image.format, image.dims, image.levels, &file))
        return;
    FuzzImage again;
    if (!FuzzReadImageFile(f, file.Ptr(), file.Count(), &again))
        FuzzFail(f.target, "a written file that does not read", image.format, image.levels);
    if (!f.exact) {
        MemFree(again.bits);
        return;
    }
    if (again.format != image.format || again.dims.x != image.dims.x || again.dims.y != image.dims.y ||
        again.levels != image.levels)
        FuzzFail(f.target, "a written file that reads as another image", again.format, again.levels);
    for (uint32_t level = 0; level < image.levels; ++level)
        if (std::memcmp(again.bits[level], image.bits[level],
                        ImgCalcFormatLevelSize(image.format, image.dims, level)))
            FuzzFail(f.target, "a level that does not read back", image.format, level);
    if (image.palette && std::memcmp(again.palette, image.palette, IMG_PALETTE_BYTES))
        FuzzFail(f.target, "a palette that does not read back", image.format, 0);
    MemFree(again.bits);
}

inline int FuzzImageFile(const FuzzImageFormat& f, const uint8_t* data, size_t size) {
    FuzzImage image;
    if (!FuzzReadImageFile(f, data, size, &image))
        return 0;
    FuzzRoundTrip(f, image);
    MemFree(image.bits);
    return 0;
}
