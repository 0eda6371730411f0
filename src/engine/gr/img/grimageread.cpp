// Reading images by content.
#include "engine/gr/img/grimage.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmtex.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"

namespace {

// The file formats in the order they are tried: the first whose probe
// accepts the bytes decides. The readers come with the file formats.
const ImgFileReader s_builtInReaders[] = {
    {"MTEX", ImgMtexProbe, ImgMtexRead},
    {"DDS", ImgDdsProbeImage, ImgDdsRead},
    {"BMP", ImgBmpProbe, ImgBmpRead},
    {"DCX", ImgDcxProbe, ImgDcxRead},
    {"PCX", ImgPcxProbe, ImgPcxRead},
    {"PSD", ImgPsdProbe, ImgPsdRead},
    {"TGA", ImgTgaProbe, ImgTgaRead},
};

// The current tables, which the set calls below replace. They are plain globals without a lock, so
// they must not be swapped while another thread is reading an image.
const ImgFileReader* s_readers = s_builtInReaders;
uint32_t s_readerCount = sizeof(s_builtInReaders) / sizeof(s_builtInReaders[0]);
ImgCubeReader s_cubeReader = {ImgDdsProbeCube, ImgDdsReadCube};

// What a probe claims, held to the limits every image from outside data
// must keep before anything is allocated for it.
bool Probe(bool (*probe)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*), const char* name,
           const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    // A null probe marks a format without a reader; it counts as not recognised.
    if (!probe)
        return false;
    *format = GR_FORMAT_NONE;
    *dims = {0, 0};
    *levels = 0;
    // The outputs were cleared above, so a probe that accepts without setting one leaves a zero
    // and not a stale claim from the format tried before.
    if (!probe(data, bytes, format, dims, levels))
        return false;
    if (ImgCheckGeometry(*format, *dims, *levels))
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "Image: %s file of format %u, %u x %u, %u levels refused", name, *format, dims->x,
           dims->y, *levels);
    // The answer is the same as for bytes not recognised, so GrImageRead goes on to the next
    // format.
    return false;
}

// "P 8" levels into a block of another format, level by level so that no
// level count limits the conversion.
void** Depalettize(void** bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels) {
    // The block is allocated for the full chain, but only the levels the file held are converted.
    // The caller still owns the old block and frees it.
    void** converted = ImgMemAlloc(format, dims, 0, nullptr);
    for (uint32_t level = 0; level < levels; ++level)
        ImgBltLevels(&converted[level], nullptr, format, nullptr, &bits[level], palette, GR_FORMAT_P8, nullptr,
                     ImgLevelDims(dims, level), 1, 0, nullptr);
    return converted;
}

}  // namespace

uint32_t GrImageGetLevelCount(Coord2u dims) { return ImgCalcLevelCount(dims); }

// The outputs are cleared first and set again only at the very end, so each failure in between can
// simply return 0. The work goes through locals because any output may be null.
uint32_t GrImageRead(uint32_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                     Coord2u* dims, uint32_t* levels) {
    ASSERT_MSG(bits || !palette, "bits || !palette");
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMAT_NONE;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return 0;

    const ImgFileReader* reader = nullptr;
    uint32_t fileFormat = GR_FORMAT_NONE, fileLevels = 0;
    Coord2u fileDims{0, 0};
    // The loop stops as soon as a reader is set, so table order settles which format wins when
    // several would accept the same bytes.
    for (uint32_t i = 0; i < s_readerCount && !reader; ++i)
        if (Probe(s_readers[i].probe, s_readers[i].name, data, bytes, &fileFormat, &fileDims, &fileLevels))
            reader = &s_readers[i];
    if (!reader)
        return 0;

    const bool paletted = fileFormat == GR_FORMAT_P8;
    void** block = nullptr;
    uint32_t* blockPalette = nullptr;
    uint32_t resultFormat = fileFormat;
    // The levels are read only when needed: for the bits, or for the format of a "P 8" image,
    // whose answer depends on the palette's alpha. Otherwise the probe's claims are enough, and a
    // file cut short still reports its format.
    if (bits || (format && paletted)) {
        block = ImgMemAlloc(fileFormat, fileDims, 0, paletted ? &blockPalette : nullptr);
        // A failed read ends the search; formats further down the table are not tried.
        if (!reader->read || !reader->read(data, bytes, fileFormat, fileDims, fileLevels, block, blockPalette)) {
            LogMsg(LOG_SEVERITY_WARNING, "Image: %s file could not be read", reader->name);
            MemFree(block);
            return 0;
        }
        if (paletted && !palette) {
            resultFormat = ImgPalHasAlpha(blockPalette) ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;
            // When only the format is wanted, the palette has already given the answer and
            // converting the pixels would be wasted.
            if (bits) {
                void** converted = Depalettize(block, blockPalette, resultFormat, fileDims, fileLevels);
                MemFree(block);
                block = converted;
                // The palette went with the block just freed, so the pointer must not be kept.
                blockPalette = nullptr;
            }
        }
        if (!bits) {
            MemFree(block);
            block = nullptr;
        }
    }

    if (bits)
        *bits = block;
    // For other formats the palette output stays null, as cleared above.
    if (palette && paletted)
        *palette = blockPalette;
    if (format)
        *format = resultFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

uint32_t GrImageReadFile(const char16_t* fileName, void*** bits, uint32_t** palette, uint32_t* format,
                         Coord2u* dims, uint32_t* levels) {
    HFile file = FileOpen(fileName, FILE_OPEN_READ, nullptr);
    // Passing no bytes lets GrImageRead clear the outputs in its usual way.
    if (!file)
        return GrImageRead(0, nullptr, bits, palette, format, dims, levels);
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    // The file's bytes are used in place, so the lock has to be held until the read is finished.
    const uint32_t result = GrImageRead(bytes, data, bits, palette, format, dims, levels);
    FileUnlock(file, data);
    HandleClose(file);
    return result;
}

uint32_t GrImageReadCube(uint32_t bytes, const void* data, void**** faces, uint32_t* format, Coord2u* dims,
                         uint32_t* levels) {
    if (faces)
        *faces = nullptr;
    if (format)
        *format = GR_FORMAT_NONE;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
    if (!bytes || !data)
        return 0;
    uint32_t fileFormat, fileLevels;
    Coord2u fileDims;
    // The locals need no starting values: Probe clears them before calling the probe, and they are
    // not looked at when it answers false.
    if (!Probe(s_cubeReader.probe, "cube", data, bytes, &fileFormat, &fileDims, &fileLevels))
        return 0;
    // Cube blocks carry no palette.
    if (ImgFmtClassify(fileFormat) & IMG_FMT_PALETTED)
        return 0;
    // Without faces only the probe runs, so a success then says nothing about whether the levels
    // can be read.
    if (faces) {
        void*** block = ImgMemAllocCube(fileFormat, fileDims, 0);
        if (!s_cubeReader.read || !s_cubeReader.read(data, bytes, fileFormat, fileDims, fileLevels, block)) {
            LogMsg(LOG_SEVERITY_WARNING, "Image: cube map could not be read");
            MemFree(block);
            return 0;
        }
        *faces = block;
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return 1;
}

// Only the pointer is kept, so the new table must outlive its use. The old count has to be kept
// along with the old pointer to put that table back.
const ImgFileReader* GrImageSetReaders(const ImgFileReader* readers, uint32_t count, uint32_t* oldCount) {
    const ImgFileReader* old = s_readers;
    if (oldCount)
        *oldCount = s_readerCount;
    s_readers = readers;
    s_readerCount = count;
    return old;
}

// The reader is copied, so unlike a table it need not stay alive. One with a null probe makes
// GrImageReadCube answer 0.
ImgCubeReader GrImageSetCubeReader(ImgCubeReader reader) {
    const ImgCubeReader old = s_cubeReader;
    s_cubeReader = reader;
    return old;
}
