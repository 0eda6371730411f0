/*
 * Checks, decodes and encodes Truevision TGA images, uncompressed or run-length packed.
 * ImgTgaProbe validates the header, the sizes and the footer offsets, then reports the pixel
 * format and dims; ImgTgaRead takes those back with a level block to fill. The probe has to pass
 * first, because the reader rechecks sizes but leaves the colour map's range and entry size to it.
 * ImgTgaWrite builds a whole file in one array, trying run-length packets first and falling back
 * to plain rows. Memory rows run top to bottom, while the writer stores them bottom up.
 */
#include "engine/gr/img/imgtga.h"

#include "core/error/error.h"
#include "engine/gr/img/imgfilebytes.h"
#include "engine/gr/img/imgpal.h"

#include <cstring>

namespace {

constexpr char FOOTER_SIGNATURE[] = "TRUEVISION-XFILE.";   // with its 0, 18 bytes
constexpr uint32_t SIGNATURE_BYTES = 18;
constexpr uint32_t TYPE_COLOR_MAPPED = 1, TYPE_TRUE_COLOR = 2, TYPE_GREY = 3, TYPE_RLE = 8;
constexpr uint8_t DESC_RIGHT_TO_LEFT = 0x10, DESC_TOP_TO_BOTTOM = 0x20;
constexpr uint32_t MAX_PACKET = 128;

struct Header {
    uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapEntrySize, width, height, depth, descriptor;
};

// Needs at least 18 readable bytes at p, since the descriptor is byte 17; callers compare the size
// with IMG_TGA_HEADER_BYTES first. Bytes 8 to 11 are not read.
Header ParseHeader(const uint8_t* p) {
    return {p[0], p[1], p[2], ImgFileRead16(p + 3), ImgFileRead16(p + 5), p[7], ImgFileRead16(p + 12),
            ImgFileRead16(p + 14), p[16], p[17]};
}

// Entry sizes round up to whole bytes, so 15-bit entries take 2 bytes each. A map counts whenever
// its flag is set, even in a true-colour file, because the pixel data starts after it.
uint32_t MapBytes(const Header& h) { return (h.mapType & 1) ? h.mapLength * ((h.mapEntrySize + 7) / 8) : 0; }

// The 17 visible characters are compared without regard to case; the byte after them must be
// exactly 0.
bool HasFooter(const uint8_t* p, uint32_t bytes) {
    if (bytes <= IMG_TGA_FOOTER_BYTES)
        return false;
    const uint8_t* sig = p + bytes - SIGNATURE_BYTES;
    for (uint32_t i = 0; i + 1 < SIGNATURE_BYTES; ++i) {
        uint8_t c = sig[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(FOOTER_SIGNATURE[i]))
            return false;
    }
    return sig[SIGNATURE_BYTES - 1] == 0;
}

// Where the pixel data must end: the footer and the areas it points at
// follow them.
uint32_t TermOffset(const uint8_t* p, uint32_t bytes) {
    if (!HasFooter(p, bytes))
        return bytes;
    // Takes the lowest of the footer and the two offsets. An offset of 0 means the area is absent,
    // and one at or beyond the footer does not move the end.
    uint32_t term = bytes - IMG_TGA_FOOTER_BYTES;
    const uint32_t extension = ImgFileRead32(p + term), developer = ImgFileRead32(p + term + 4);
    if (extension && extension < term)
        term = extension;
    if (developer && developer < term)
        term = developer;
    return term;
}

// Spreads 0..31 over 0..255 by repeating the top bits at the bottom: 31 gives 248 + 7 = 255, and
// 16 gives 128 + 4 = 132.
uint32_t Widen5(uint32_t v) { return v * 8 + v / 4; }

// The stored pixel sequence (rows from the file's first, run-length packets
// running on across rows) in destination order.
struct PixelWriter {
    uint8_t* level;
    // storedRow counts rows in file order, and x counts pixels in file order within that row; the
    // two flags turn them into memory positions.
    uint32_t width, height, bpp, storedRow, x;
    bool topToBottom, rightToLeft;
    uint8_t* rowStart;

    // Must run before the first Next, which relies on rowStart. In a bottom-up image 4 rows high,
    // stored row 0 lands in memory row 3.
    void StartRow() {
        const uint32_t row = topToBottom ? storedRow : height - 1 - storedRow;
        rowStart = level + size_t(row) * width * bpp;
        x = 0;
    }
    // Returns the slot for the current pixel and moves on, so it must be called exactly once per
    // pixel and not after Done.
    uint8_t* Next() {
        uint8_t* p = rowStart + size_t(rightToLeft ? width - 1 - x : x) * bpp;
        if (++x == width) {
            // After the last row no new one is started: height - 1 - storedRow would wrap below
            // zero. storedRow == height is what Done reports.
            if (++storedRow < height)
                StartRow();
        }
        return p;
    }
    bool Done() const { return storedRow >= height; }
};

// Run-length packets over the image as one pixel sequence, into out up to
// limit bytes; false when they do not fit.
bool EncodeRle(const uint8_t* level, Coord2u dims, uint32_t bpp, uint8_t* out, size_t limit, size_t* written) {
    const size_t rowBytes = size_t(dims.x) * bpp;
    const uint64_t count = uint64_t(dims.x) * dims.y;
    // Maps a position in the file's sequence to memory, bottom row first. With dims 4 x 3, i = 5
    // is stored row 1, which is memory row 1, column 1.
    auto pixel = [&](uint64_t i) {
        const uint32_t storedRow = uint32_t(i / dims.x);
        return level + size_t(dims.y - 1 - storedRow) * rowBytes + size_t(i % dims.x) * bpp;
    };
    size_t pos = 0;
    size_t rawHeader = SIZE_MAX;   // where the open raw packet's header is
    for (uint64_t i = 0; i < count;) {
        const uint8_t* current = pixel(i);
        // Counts the repeats after the first pixel. The limit of 127 is what the header's low
        // seven bits can hold, as they store the count minus one.
        uint32_t same = 0;
        while (same < MAX_PACKET - 1 && i + 1 + same < count && !std::memcmp(pixel(i + 1 + same), current, bpp))
            ++same;
        if (same) {
            if (pos + 1 + bpp > limit)
                return false;
            out[pos++] = uint8_t(0x80 | same);
            std::memcpy(out + pos, current, bpp);
            pos += bpp;
            // A run ends the open raw packet: its count covers only pixels that directly follow
            // its header, so later single pixels need a new one.
            rawHeader = SIZE_MAX;
            i += same + 1;
            continue;
        }
        // Extends the open raw packet in place while its stored count is below 127, that is, below
        // 128 pixels.
        if (rawHeader != SIZE_MAX && out[rawHeader] < MAX_PACKET - 1) {
            ++out[rawHeader];
        } else {
            if (pos + 1 > limit)
                return false;
            rawHeader = pos;
            out[pos++] = 0;
        }
        if (pos + bpp > limit)
            return false;
        std::memcpy(out + pos, current, bpp);
        pos += bpp;
        ++i;
    }
    *written = pos;
    return true;
}

}  // namespace

bool ImgTgaProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data || bytes < IMG_TGA_HEADER_BYTES)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const Header h = ParseHeader(p);
    const uint32_t type = h.imageType & 7, alphaBits = h.descriptor & 15;
    switch (type) {
    case TYPE_COLOR_MAPPED:
        if (!(h.mapType & 1) || h.depth != 8)
            return false;
        break;
    case TYPE_TRUE_COLOR:
        if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return false;
        break;
    case TYPE_GREY:
        if (h.depth != 8)
            return false;
        break;
    default:
        return false;
    }
    // The descriptor's low four bits give the alpha depth. Formats of 15, 16 and 24 bits may claim
    // at most one bit.
    if (alphaBits > h.depth || alphaBits > 8 || ((h.depth == 15 || h.depth == 16 || h.depth == 24) && alphaBits > 1))
        return false;
    // Checked for every image type that carries a map, since MapBytes skips over it in all of
    // them. The range limit is also what ImgTgaReadColorMap asserts for its 256-entry palette.
    if (h.mapType & 1) {
        if (!h.mapLength || h.mapFirst + h.mapLength > 256)
            return false;
        if (h.mapEntrySize != 15 && h.mapEntrySize != 16 && h.mapEntrySize != 24 && h.mapEntrySize != 32)
            return false;
    }
    if (!h.width || !h.height)
        return false;
    const uint64_t bpp = (h.depth + 7) / 8;
    // For run-length files this covers only the header, id and map, as the packed size is not
    // known in advance.
    uint64_t needed = IMG_TGA_HEADER_BYTES + uint64_t(h.idLength) + MapBytes(h);
    if (!(h.imageType & TYPE_RLE))
        needed += uint64_t(h.width) * h.height * bpp;
    // Also keeps bytes - needed from wrapping in the test below.
    if (needed > bytes)
        return false;
    // A packet stands for at most 128 pixels, so run-length data shorter
    // than a 128th of the image cannot be it: this keeps a file of a few
    // bytes from asking for a level block of a gigabyte.
    if ((h.imageType & TYPE_RLE) && uint64_t(h.width) * h.height > MAX_PACKET * (bytes - needed))
        return false;
    if (HasFooter(p, bytes)) {
        if (needed + IMG_TGA_FOOTER_BYTES > bytes)
            return false;
        const uint32_t footer = bytes - IMG_TGA_FOOTER_BYTES;
        const uint32_t extension = ImgFileRead32(p + footer), developer = ImgFileRead32(p + footer + 4);
        if (extension > bytes || developer > bytes)
            return false;
        // Both areas must lie behind the data counted so far; otherwise TermOffset would cut into
        // the map or the plain pixel rows.
        if ((extension && extension < needed) || (developer && developer < needed))
            return false;
    }
    // An 8-bit image is alpha only if all eight bits are declared as alpha, otherwise grey. A
    // 16-bit one without alpha bits becomes RGB555, as does a 15-bit one.
    if (type == TYPE_COLOR_MAPPED)
        *format = GR_FORMAT_P8;
    else if (h.depth == 8)
        *format = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
    else if (h.depth == 16 && alphaBits)
        *format = GR_FORMAT_ARGB1555;
    else if (h.depth <= 16)
        *format = GR_FORMAT_RGB555;
    else
        *format = h.depth == 24 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
    *dims = {h.width, h.height};
    *levels = 1;
    return true;
}

void ImgTgaReadColorMap(uint32_t* palette, const uint8_t* mapData, uint32_t first, uint32_t length,
                        uint32_t entrySize) {
    ASSERT(first + length <= 256);
    uint32_t i = 0;
    // Entries outside the stored range become opaque black, so all 256 are written whatever the
    // file holds.
    for (; i < first; ++i)
        palette[i] = 0xFF000000;
    for (uint32_t n = 0; n < length; ++n, ++i) {
        uint32_t entry;
        switch (entrySize) {
        case 15:
        case 16: {
            const uint32_t v = ImgFileRead16(mapData);
            mapData += 2;
            // A 15-bit entry has no alpha bit and is opaque; in a 16-bit one the top bit decides.
            // 0x7C00 gives 0xFFFF0000 as 15 bits but 0x00FF0000 as 16.
            const uint32_t alpha = entrySize == 15 || (v & 0x8000) ? 0xFF000000 : 0;
            entry = alpha | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
            break;
        }
        case 24:
            entry = 0xFF000000 | uint32_t(mapData[2]) << 16 | uint32_t(mapData[1]) << 8 | mapData[0];
            mapData += 3;
            break;
        case 32:
            entry = ImgFileRead32(mapData);
            mapData += 4;
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'depth'");
            entry = 0xFF000000;
            break;
        }
        palette[i] = entry;
    }
    for (; i < 256; ++i)
        palette[i] = 0xFF000000;
}

bool ImgTgaRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    ASSERT_MSG(levels == 1, "levels == 1");
    const auto* p = static_cast<const uint8_t*>(data);
    if (bytes < IMG_TGA_HEADER_BYTES)
        return false;
    const Header h = ParseHeader(p);
    if (h.width != dims.x || h.height != dims.y)
        return false;
    const uint32_t mapOffset = IMG_TGA_HEADER_BYTES + h.idLength;
    const uint64_t pixelOffset = uint64_t(mapOffset) + MapBytes(h);
    const uint32_t term = TermOffset(p, bytes);
    // Puts the whole map before the end of the data, and keeps end - source from going negative
    // further down.
    if (pixelOffset > term)
        return false;
    if (palette) {
        if (!(h.mapType & 1))
            return false;
        ImgTgaReadColorMap(palette, p + mapOffset, h.mapFirst, h.mapLength, h.mapEntrySize);
    }
    const uint32_t bpp = ImgFmtGetBitCount(format) / 8;
    // The caller's format must take as many bytes per pixel as the file, because pixels are copied
    // without conversion.
    if (bpp != (h.depth + 7) / 8)
        return false;
    auto* level = static_cast<uint8_t*>(bits[0]);
    PixelWriter out{level, dims.x, dims.y, bpp, 0, 0, (h.descriptor & DESC_TOP_TO_BOTTOM) != 0,
                    (h.descriptor & DESC_RIGHT_TO_LEFT) != 0, nullptr};
    const uint8_t* source = p + pixelOffset;
    const uint8_t* end = p + term;
    const size_t rowBytes = size_t(dims.x) * bpp;

    if (!(h.imageType & TYPE_RLE)) {
        if (uint64_t(end - source) < uint64_t(rowBytes) * dims.y)
            return false;
        for (uint32_t row = 0; row < dims.y; ++row, source += rowBytes) {
            // Sets the stored row by hand and uses StartRow only for the vertical order; Next is
            // not needed when whole rows are available.
            out.storedRow = row;
            out.StartRow();
            if (!out.rightToLeft) {
                std::memcpy(out.rowStart, source, rowBytes);
            } else {
                for (uint32_t x = 0; x < dims.x; ++x)
                    std::memcpy(out.rowStart + size_t(dims.x - 1 - x) * bpp, source + size_t(x) * bpp, bpp);
            }
        }
        return true;
    }

    // Bytes past the end of the pixel data read as 0: a packet header there
    // is a raw packet of one pixel, and the image ends in black.
    out.StartRow();
    uint8_t zero[4] = {};
    while (!out.Done()) {
        const uint32_t header = source < end ? *source++ : 0;
        const uint32_t count = (header & 0x7F) + 1;
        if (header & 0x80) {
            uint8_t pixel[4] = {};
            const size_t have = size_t(end - source) < bpp ? size_t(end - source) : bpp;
            std::memcpy(pixel, source, have);
            source += have;
            // The Done test cuts off a packet that claims more pixels than the image has left.
            for (uint32_t i = 0; i < count && !out.Done(); ++i)
                std::memcpy(out.Next(), pixel, bpp);
        } else {
            for (uint32_t i = 0; i < count && !out.Done(); ++i) {
                if (size_t(end - source) >= bpp) {
                    std::memcpy(out.Next(), source, bpp);
                    source += bpp;
                } else {
                    // The slot is kept in a variable because a second call to Next would skip a
                    // pixel. A pixel cut short keeps the bytes it has, and the rest are 0.
                    uint8_t* dest = out.Next();
                    std::memcpy(dest, zero, bpp);
                    std::memcpy(dest, source, size_t(end - source));
                    source = end;
                }
            }
        }
    }
    return true;
}

uint32_t ImgTgaWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    if (levels != 1 || dims.x > 0xFFFF || dims.y > 0xFFFF || !dims.x || !dims.y)
        return 0;
    uint32_t type;
    switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ARGB1555:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_RGB555:
        type = TYPE_TRUE_COLOR;
        break;
    case GR_FORMAT_L8:
    case GR_FORMAT_A8:
        type = TYPE_GREY;
        break;
    case GR_FORMAT_P8:
        type = TYPE_COLOR_MAPPED;
        break;
    default:
        return 0;
    }
    const bool paletted = format == GR_FORMAT_P8;
    // Alpha is stored only if the palette uses it; 24-bit entries read back as opaque. The map
    // takes 1024 or 768 bytes.
    const uint32_t mapEntrySize = paletted ? (ImgPalHasAlpha(palette) ? 32 : 24) : 0;
    const uint32_t mapBytes = paletted ? 256 * mapEntrySize / 8 : 0;
    const uint32_t bitCount = ImgFmtGetBitCount(format), bpp = bitCount / 8;
    const size_t rowBytes = size_t(dims.x) * bpp, imageBytes = rowBytes * dims.y;
    const size_t dataOffset = IMG_TGA_HEADER_BYTES + mapBytes;
    out->SetCountAlloc(uint32_t(dataOffset + imageBytes + IMG_TGA_FOOTER_BYTES),
                       uint32_t(dataOffset + imageBytes + IMG_TGA_FOOTER_BYTES));
    uint8_t* o = out->Ptr();
    std::memset(o, 0, IMG_TGA_HEADER_BYTES);
    o[1] = paletted ? 1 : 0;
    if (paletted) {
        ImgFileWrite16(o + 5, 256);
        o[7] = uint8_t(mapEntrySize);
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* e = o + IMG_TGA_HEADER_BYTES + i * (mapEntrySize / 8);
            if (mapEntrySize == 32) {
                ImgFileWrite32(e, palette[i]);
            } else {
                e[0] = uint8_t(palette[i]);
                e[1] = uint8_t(palette[i] >> 8);
                e[2] = uint8_t(palette[i] >> 16);
            }
        }
    }
    ImgFileWrite16(o + 12, dims.x);
    ImgFileWrite16(o + 14, dims.y);
    o[16] = uint8_t(bitCount);
    // The probe relies on this count to tell A8 from L8 and ARGB1555 from a 16-bit format without
    // alpha.
    o[17] = uint8_t(paletted ? 8 : ImgFmtGetAlphaBits(format));
    const auto* level = static_cast<const uint8_t*>(bits[0]);
    size_t dataBytes = 0;
    // The limit of imageBytes - 1 accepts packets only if they save at least one byte. Five 8-bit
    // pixels A A A B C would need 0x82 A 0x01 B C, five bytes against a limit of four, so they are
    // stored plain, over whatever the attempt left behind.
    if (EncodeRle(level, dims, bpp, o + dataOffset, imageBytes - 1, &dataBytes)) {
        type |= TYPE_RLE;
    } else {
        for (uint32_t row = 0; row < dims.y; ++row)
            std::memcpy(o + dataOffset + row * rowBytes, level + size_t(dims.y - 1 - row) * rowBytes, rowBytes);
        dataBytes = imageBytes;
    }
    // Written only now because the run-length flag depends on how the encoding went.
    o[2] = uint8_t(type);
    uint8_t* footer = o + dataOffset + dataBytes;
    // Zero offsets declare no extension or developer area, so for TermOffset the pixel data ends
    // at the footer.
    std::memset(footer, 0, 8);
    std::memcpy(footer + 8, FOOTER_SIGNATURE, SIGNATURE_BYTES);
    out->SetCount(uint32_t(dataOffset + dataBytes + IMG_TGA_FOOTER_BYTES));
    return 1;
}
