/*
 * Reads and writes DirectDraw Surface files held whole in memory. A probe checks the header and
 * derives format, dims and level count; the read functions take those values from the caller and
 * check again only that the data fits, so a probe has to come first. Pixel data follows the header
 * as mip levels from the largest down, packed without gaps, and a cube holds six such chains in a
 * row. The writer lays out plain images in the same way.
 */
#include "engine/gr/img/imgdds.h"

#include "core/error/error.h"
#include "engine/gr/img/imgfilebytes.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr uint32_t FILE_HEADER_BYTES = 128;
constexpr uint32_t HEADER_SIZE = 124, HEADER_SIZE_OLD = 120;
constexpr uint32_t FLAGS_REQUIRED = 0x1006, FLAGS_WRITTEN = 0x1007, FLAG_PITCH = 0x8, FLAG_MIPS = 0x20000,
                   FLAG_LINEAR_SIZE = 0x80000;
constexpr uint32_t PF_ALPHA_PIXELS = 0x1, PF_ALPHA = 0x2, PF_FOURCC = 0x4, PF_RGB = 0x40, PF_LUMINANCE = 0x20000,
                   PF_BUMP = 0x80000;
constexpr uint32_t CAPS_TEXTURE = 0x1000, CAPS_MIPS = 0x400008;
constexpr uint32_t CAPS2_CUBE = 0x200, CAPS2_ALL_FACES = 0xFC00, CAPS2_VOLUME = 0x200000;
// Order matters: the probe adds an index here to GR_FORMAT_DXT1 and the writer subtracts it again,
// so entries must follow the format constants.
constexpr char FOURCCS[][5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "DXTA", "DXTL", "DXTN"};

uint64_t ChainSize(uint32_t format, Coord2u dims, uint32_t levels) {
    Coord2u block;
    ImgFmtGetBlockDims(&block, format);
    return ImgCalcChainSize(ImgFmtGetBitCount(format), block, dims, levels);
}

// Follows the size the header states: 124 puts the data at 128, the old 120 at 124. The sum is
// 64-bit, as 0xFFFFFFFF + 4 would otherwise wrap to 3.
uint64_t DataOffset(const uint8_t* p) { return uint64_t(ImgFileRead32(p + 4)) + 4; }

// Bounds are the caller's duty: offset plus the whole chain must have been checked against the
// file length. That check also keeps each level's size within 32 bits.
bool CopyChain(const uint8_t* p, uint64_t offset, uint32_t format, Coord2u dims, uint32_t levels,
               void* const* bits) {
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        std::memcpy(bits[level], p + offset, size);
        offset += size;
    }
    return true;
}

}  // namespace

uint64_t ImgCalcChainSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels) {
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        bytes += ImgCalcLevelSize64(bitCount, blockDims, dims, level);
    return bytes;
}

bool ImgDdsProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels,
                 uint32_t* kind) {
    if (!data || bytes < FILE_HEADER_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint32_t headerSize = ImgFileRead32(p + 4), flags = ImgFileRead32(p + 8);
    if (std::memcmp(p, "DDS ", 4) || (headerSize < HEADER_SIZE && headerSize != HEADER_SIZE_OLD))
        return false;
    const uint32_t height = ImgFileRead32(p + 12), width = ImgFileRead32(p + 16), mipCount = ImgFileRead32(p + 28);
    const uint32_t pfSize = ImgFileRead32(p + 76), pfFlags = ImgFileRead32(p + 80), fourCC = ImgFileRead32(p + 84);
    const uint32_t bitCount = ImgFileRead32(p + 88), caps2 = ImgFileRead32(p + 112);
    // The FOURCC flag and a non-zero code must come together; either one alone is refused, as is a
    // mip flag with a count of zero.
    if ((flags & FLAGS_REQUIRED) != FLAGS_REQUIRED || ((flags & FLAG_MIPS) && !mipCount) || pfSize != 32 ||
        bool(pfFlags & PF_FOURCC) != (fourCC != 0))
        return false;
    uint32_t fileKind = IMG_DDS_KIND_PLAIN;
    // The cube functions count on six faces, so a file with some left out is refused here.
    if (caps2 & CAPS2_CUBE) {
        if ((caps2 & CAPS2_ALL_FACES) != CAPS2_ALL_FACES)
            return false;
        fileKind = IMG_DDS_KIND_CUBE;
    } else if (caps2 & CAPS2_VOLUME) {
        fileKind = IMG_DDS_KIND_VOLUME;
    }

    uint32_t fileFormat = GR_FORMAT_NONE;
    if (pfFlags & PF_FOURCC) {
        for (uint32_t i = 0; i < 8; ++i)
            if (!std::memcmp(p + 84, FOURCCS[i], 4))
                fileFormat = GR_FORMAT_DXT1 + i;
    } else if (pfFlags & PF_BUMP) {
        if (bitCount == 16 && ImgFileRead32(p + 92) == 0xFF && ImgFileRead32(p + 96) == 0xFF00)
            fileFormat = GR_FORMAT_VU88;
    } else {
        // Bytes 92, 96 and 100 hold red, green and blue. Luminance keeps only the red mask and
        // alpha-only keeps none, so leftover values in unused fields cannot spoil the match; alpha
        // counts only when a flag announces it.
        ImgFmtMasks masks{ImgFileRead32(p + 100), ImgFileRead32(p + 96), ImgFileRead32(p + 92), 0};
        if (pfFlags & PF_LUMINANCE)
            masks.b = masks.g = 0;
        else if (pfFlags & PF_ALPHA)
            masks.b = masks.g = masks.r = 0;
        if (pfFlags & (PF_ALPHA_PIXELS | PF_ALPHA))
            masks.a = ImgFileRead32(p + 104);
        fileFormat = ImgFmtFromMasks(&masks, pfFlags & PF_LUMINANCE);
        // Masks alone do not tell 24-bit pixels from 32-bit ones: a file
        // whose pixel size is not the format's would be misread.
        if (fileFormat != GR_FORMAT_NONE && ImgFmtGetBitCount(fileFormat) != bitCount)
            fileFormat = GR_FORMAT_NONE;
    }
    if (fileFormat == GR_FORMAT_NONE)
        return false;

    // The dims bound every size below; a chain is never longer than the
    // dims allow, so the level walk is bounded too.
    if (!width || !height || width > IMG_MAX_DIM || height > IMG_MAX_DIM)
        return false;
    const Coord2u fileDims{width, height};
    uint32_t count = (flags & FLAG_MIPS) ? mipCount : 1;
    const uint32_t full = ImgCalcLevelCount(fileDims);
    if (count > full)
        count = full;
    const uint64_t offset = DataOffset(p);
    // A file cut short loses its smallest levels instead of being refused. If not even level 0
    // fits, or the data offset lies past the end, the count reaches 0.
    while (count && offset + ChainSize(fileFormat, fileDims, count) > bytes)
        --count;
    // Nothing is stored before this point, so a refused file leaves the caller's variables as they
    // were.
    if (!count)
        return false;
    *format = fileFormat;
    *dims = fileDims;
    *levels = count;
    if (kind)
        *kind = fileKind;
    return true;
}

// No kind is asked for, so cubes and volumes pass too and give the first chain in the file.
bool ImgDdsProbeImage(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    return ImgDdsProbe(data, bytes, format, dims, levels, nullptr);
}

bool ImgDdsProbeCube(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    uint32_t kind = IMG_DDS_KIND_PLAIN;
    if (!ImgDdsProbe(data, bytes, format, dims, levels, &kind) || kind != IMG_DDS_KIND_CUBE)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    // The probe measured one chain; here all six must fit. A cube whose levels were trimmed fails,
    // because six shortened chains take more room than the single longer one that did not fit. The
    // outputs are already set even when this returns false.
    return DataOffset(p) + IMG_CUBE_FACES * ChainSize(*format, *dims, *levels) <= bytes;
}

bool ImgDdsRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    ASSERT_MSG(!palette, "!palette");
    if (bytes < FILE_HEADER_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t offset = DataOffset(p);
    if (offset + ChainSize(format, dims, levels) > bytes)
        return false;
    return CopyChain(p, offset, format, dims, levels, bits);
}

bool ImgDdsReadCube(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                    void* const* const* faces) {
    if (bytes < FILE_HEADER_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t offset = DataOffset(p), chain = ChainSize(format, dims, levels);
    // Checked for six faces before the first copy, so a failure leaves no face half filled.
    if (offset + IMG_CUBE_FACES * chain > bytes)
        return false;
    for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
        CopyChain(p, offset + face * chain, format, dims, levels, faces[face]);
    return true;
}

uint32_t ImgDdsWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    (void)palette;
    const uint32_t kind = ImgFmtClassify(format);
    if (kind & IMG_FMT_PALETTED)
        return 0;
    const uint64_t chain = ChainSize(format, dims, levels);
    if (FILE_HEADER_BYTES + chain > 0xFFFFFFFFu)
        return 0;
    out->SetCountAlloc(uint32_t(FILE_HEADER_BYTES + chain), uint32_t(FILE_HEADER_BYTES + chain));
    uint8_t* o = out->Ptr();
    // Zero matters in the fields left unwritten: a stray fourCC without its flag makes the probe
    // refuse the file, and caps2 at 0 marks a plain image.
    std::memset(o, 0, FILE_HEADER_BYTES);
    std::memcpy(o, "DDS ", 4);
    const bool compressed = kind & IMG_FMT_COMPRESSED;
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    uint32_t flags = FLAGS_WRITTEN | (compressed ? FLAG_LINEAR_SIZE : FLAG_PITCH);
    uint32_t caps = CAPS_TEXTURE;
    if (levels > 1) {
        flags |= FLAG_MIPS;
        caps |= CAPS_MIPS;
        ImgFileWrite32(o + 28, levels);
    }
    ImgFileWrite32(o + 4, HEADER_SIZE);
    ImgFileWrite32(o + 8, flags);
    ImgFileWrite32(o + 12, dims.y);
    ImgFileWrite32(o + 16, dims.x);
    // Whole size of level 0 for compressed formats, row bytes otherwise: 5 pixels of 24 bits give
    // 15. The probe does not read it.
    ImgFileWrite32(o + 20, compressed ? ImgCalcFormatLevelSize(format, dims, 0) : dims.x * bitCount / 8);
    ImgFileWrite32(o + 76, 32);
    ImgFileWrite32(o + 108, caps);
    if (compressed) {
        ImgFileWrite32(o + 80, PF_FOURCC);
        std::memcpy(o + 84, FOURCCS[format - GR_FORMAT_DXT1], 4);
    } else {
        // Alpha alone has its own flag, on which the probe ignores the colour masks;
        // PF_ALPHA_PIXELS is for alpha beside colour or luminance.
        uint32_t pfFlags;
        if (format == GR_FORMAT_VU88)
            pfFlags = PF_BUMP;
        else if ((kind & IMG_FMT_ALPHA) && !(kind & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
            pfFlags = PF_ALPHA;
        else
            pfFlags = (kind & IMG_FMT_COLOR ? PF_RGB : 0) | (kind & IMG_FMT_ALPHA ? PF_ALPHA_PIXELS : 0) |
                      (kind & IMG_FMT_LUMINANCE ? PF_LUMINANCE : 0);
        ImgFmtMasks masks;
        ImgFmtGetMasks(&masks, format);
        ImgFileWrite32(o + 80, pfFlags);
        ImgFileWrite32(o + 88, bitCount);
        ImgFileWrite32(o + 92, masks.r);
        ImgFileWrite32(o + 96, masks.g);
        ImgFileWrite32(o + 100, masks.b);
        ImgFileWrite32(o + 104, masks.a);
    }
    // Same packing as CopyChain reads, with the data at 128 because the header size is written as
    // 124.
    uint8_t* dest = o + FILE_HEADER_BYTES;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t size = ImgCalcFormatLevelSize(format, dims, level);
        std::memcpy(dest, bits[level], size);
        dest += size;
    }
    return 1;
}
