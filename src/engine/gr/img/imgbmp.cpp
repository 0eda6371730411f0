/*
 * Reads and writes uncompressed and RLE8 BMP images of a single level. ImgBmpProbe checks the
 * header and names the format and size; ImgBmpRead then takes buffers of that size, parses the
 * header again and fills them. BMP files store the bottom row first and pad rows to four bytes,
 * while levels in memory start at the top without padding, so reading and writing both flip the
 * rows and handle the padding. Write serves both public writers, and keeps RLE8 just when it makes
 * the file shorter.
 */
#include "engine/gr/img/imgbmp.h"

#include "core/error/error.h"
#include "engine/gr/img/imgfilebytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t MASK_BYTES = 12;
constexpr uint32_t COMPRESSION_NONE = 0, COMPRESSION_RLE8 = 1, COMPRESSION_BITFIELDS = 3;
constexpr uint32_t RGB_ALIGNMENT = 4;
constexpr uint32_t PALETTE_QUADS_BYTES = 1024;
// The height field is signed in the format, and a negative one means rows stored from the top;
// values with the top bit set are refused.
constexpr uint32_t HEIGHT_LIMIT = 0x80000000u;

struct Header {
    uint32_t fileSize, reserved, offsetBits, headerSize, width, height, planes, bitCount, compression, imageSize,
        colorsUsed;
};

// Needs at least 30 bytes: 14 for the file header plus the shortest accepted info header of 16.
// The last three fields stay 0 unless the info header has 40 bytes and the file 54.
Header ParseHeader(const uint8_t* p, uint32_t bytes) {
    Header h{ImgFileRead32(p + 2), ImgFileRead32(p + 6), ImgFileRead32(p + 10), ImgFileRead32(p + 14),
             ImgFileRead32(p + 18), ImgFileRead32(p + 22), ImgFileRead16(p + 26), ImgFileRead16(p + 28), 0, 0, 0};
    if (h.headerSize >= INFO_HEADER_BYTES && bytes >= FILE_HEADER_BYTES + INFO_HEADER_BYTES) {
        h.compression = ImgFileRead32(p + 30);
        h.imageSize = ImgFileRead32(p + 34);
        h.colorsUsed = ImgFileRead32(p + 46);
    }
    return h;
}

bool HasBitFields(const Header& h) { return h.headerSize >= INFO_HEADER_BYTES && h.compression == COMPRESSION_BITFIELDS; }
bool IsRle8(const Header& h) { return h.headerSize >= INFO_HEADER_BYTES && h.compression == COMPRESSION_RLE8; }
// A 40-byte header has the three masks behind it, which pushes the palette back by 12 bytes;
// longer headers contain the masks, so nothing is added.
uint32_t MaskBytes(const Header& h) {
    return h.headerSize == INFO_HEADER_BYTES && h.compression == COMPRESSION_BITFIELDS ? MASK_BYTES : 0;
}
// Rounds up to a multiple of four: 5 pixels of 24 bits take 15 bytes and are stored in 16. The
// product of bit count and width can exceed 32 bits.
uint64_t RowBytes(uint32_t bitCount, uint32_t width) {
    return (uint64_t(bitCount) * width / 8 + RGB_ALIGNMENT - 1) & ~uint64_t(RGB_ALIGNMENT - 1);
}

// The 8-bit run-length decoder. Position (x, y) counts file rows from the
// bottom; once a row fills up without its end-of-line code, pixels land on
// the same place until that code comes.
class Rle8Decoder {
public:
    Rle8Decoder(uint8_t* level, Coord2u dims, const uint8_t* data, const uint8_t* end)
        : m_level(level), m_dims(dims), m_p(data), m_end(end) {}

    void Run() {
        while (m_y < m_dims.y) {
            // The count is read before the value because declarators are evaluated in order. Once
            // the data runs out both read as 0, which acts as end of line, so the loop still
            // finishes and fills the remaining rows.
            const uint32_t n = Byte(), v = Byte();
            if (n) {
                for (uint32_t i = 0; i < n && m_y < m_dims.y; ++i)
                    Put(uint8_t(v));
            } else if (v == 0) {
                EndOfLine();
            } else if (v == 1) {
                Fill(uint64_t(m_dims.x) * m_dims.y, 0xFF);
                return;
            } else if (v == 2) {
                // A jump may cross rows, and the skipped pixels become 0. The row it lands on then
                // counts as open, so pixels advance there without an end-of-line code.
                const uint32_t dx = Byte(), dy = Byte();
                Fill(Position() + dx + uint64_t(dy) * m_dims.x, 0);
                m_eolRow = m_y;
            } else {
                for (uint32_t i = 0; i < v && m_y < m_dims.y; ++i)
                    Put(uint8_t(Byte()));
                if (v & 1)
                    Byte();
            }
        }
    }

private:
    uint32_t Byte() { return m_p < m_end ? *m_p++ : 0; }
    uint64_t Position() const { return uint64_t(m_y) * m_dims.x + m_x; }
    // Flips the row: in an image 5 high, file row 0 is memory row 4. y must be below the height,
    // or the unsigned subtraction wraps.
    uint8_t* At(uint32_t x, uint32_t y) const { return m_level + size_t(m_dims.y - 1 - y) * m_dims.x + x; }

    void Put(uint8_t v) {
        *At(m_x, m_y) = v;
        if (m_y != m_eolRow)
            return;
        if (++m_x == m_dims.x) {
            m_x = 0;
            ++m_y;
        }
    }
    // With a width of 4, the codes 04 07 00 00 fill a row, and the end of line merely opens the
    // next one, which Put already reached. 02 07 00 00 leaves the row short, so its last two
    // pixels become 0xFF and the position moves on.
    void EndOfLine() {
        if (m_x == 0 && m_y != m_eolRow) {
            m_eolRow = m_y;
            return;
        }
        std::memset(At(m_x, m_y), 0xFF, m_dims.x - m_x);
        m_x = 0;
        m_eolRow = ++m_y;
    }
    // Fills from the position up to the pixel `target` in raster order (at
    // most the end of the image) and moves there.
    void Fill(uint64_t target, uint8_t value) {
        const uint64_t total = uint64_t(m_dims.x) * m_dims.y;
        if (target > total)
            target = total;
        while (Position() < target) {
            const uint32_t run = uint32_t(std::min<uint64_t>(m_dims.x - m_x, target - Position()));
            std::memset(At(m_x, m_y), value, run);
            m_x += run;
            if (m_x == m_dims.x) {
                m_x = 0;
                ++m_y;
            }
        }
    }

    uint8_t* m_level;
    Coord2u m_dims;
    const uint8_t* m_p;
    const uint8_t* m_end;
    // m_eolRow is the row open for writing; while it differs from m_y, Put does not advance.
    uint32_t m_x = 0, m_y = 0, m_eolRow = 0;
};

// A zero byte followed by 0, 1 or 2 is a control code, so literal blocks need at least three
// bytes; shorter ones become runs of one. Three bytes A B C give 00 03 A B C 00, the last one
// being padding.
void FlushLiterals(std::vector<uint8_t>* out, std::vector<uint8_t>* literals) {
    const size_t n = literals->size();
    if (n >= 3) {
        out->push_back(0);
        out->push_back(uint8_t(n));
        out->insert(out->end(), literals->begin(), literals->end());
        if (n & 1)
            out->push_back(0);
    } else {
        for (uint8_t b : *literals) {
            out->push_back(1);
            out->push_back(b);
        }
    }
    literals->clear();
}

// The rows from the bottom as RLE8; false once the codes reach limit bytes.
bool EncodeRle8(const uint8_t* level, Coord2u dims, size_t limit, std::vector<uint8_t>* out) {
    std::vector<uint8_t> literals;
    literals.reserve(254);
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = level + size_t(dims.y - 1 - y) * dims.x;
        for (uint32_t x = 0; x < dims.x;) {
            uint32_t run = 1;
            while (run < 255 && x + run < dims.x && row[x + run] == row[x])
                ++run;
            // Runs under four join the literals one pixel at a time, so 9 9 9 1 becomes 00 04 09
            // 09 09 01. The flush at the end of the row keeps literals from crossing into the
            // next.
            if (run < 4) {
                literals.push_back(row[x]);
                if (literals.size() == 254 || x + 1 == dims.x)
                    FlushLiterals(out, &literals);
                ++x;
            } else {
                if (!literals.empty())
                    FlushLiterals(out, &literals);
                out->push_back(uint8_t(run));
                out->push_back(row[x]);
                x += run;
            }
            if (out->size() >= limit)
                return false;
        }
        out->push_back(0);
        out->push_back(y + 1 == dims.y ? 1 : 0);
        if (out->size() >= limit)
            return false;
    }
    return true;
}

uint32_t Write(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
               TArray<uint8_t>* out, bool tryRle) {
    const uint32_t kind = ImgFmtClassify(format);
    if (levels != 1 || !((kind & IMG_FMT_PACKED_COLOR && !(kind & IMG_FMT_ALPHA)) || kind & IMG_FMT_PALETTED))
        return 0;
    if (!dims.x || !dims.y || dims.x >= HEIGHT_LIMIT || dims.y >= HEIGHT_LIMIT)
        return 0;
    const bool paletted = kind & IMG_FMT_PALETTED;
    // Without masks, 16 bits mean RGB 555 and 32 bits are read back as RGB 888, so these two
    // formats need masks to keep their identity.
    const bool masks = format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB565;
    const uint32_t bitCount = ImgFmtGetBitCount(format), bpp = bitCount / 8;
    const uint32_t headerSize = FILE_HEADER_BYTES + INFO_HEADER_BYTES + (masks ? MASK_BYTES : 0) +
                                (paletted ? PALETTE_QUADS_BYTES : 0);
    const uint32_t dataOffset = (headerSize + RGB_ALIGNMENT - 1) & ~(RGB_ALIGNMENT - 1);
    const uint64_t rowBytes = RowBytes(bitCount, dims.x);
    const uint64_t total = dataOffset + rowBytes * dims.y;
    if (total > 0xFFFFFFFFu)
        return 0;
    const auto* level = static_cast<const uint8_t*>(bits[0]);

    std::vector<uint8_t> rle;
    bool keepRle = false;
    if (tryRle && paletted) {
        // The limit makes the RLE file strictly shorter: an 8 x 8 image has 1080 + 64 - 1078 = 66
        // bytes of room, so 65 bytes of codes are kept and 66 are not.
        const size_t room = size_t(total - headerSize);
        keepRle = EncodeRle8(level, dims, room, &rle);
    }
    const uint32_t pixelOffset = keepRle ? headerSize : dataOffset;
    const uint32_t fileSize = keepRle ? uint32_t(headerSize + rle.size()) : uint32_t(total);
    out->SetCountAlloc(fileSize, fileSize);
    uint8_t* o = out->Ptr();
    // Zeroes the fields not written below, such as the reserved ones and the resolution, and the
    // alignment bytes before the pixels.
    std::memset(o, 0, pixelOffset);
    o[0] = 'B';
    o[1] = 'M';
    ImgFileWrite32(o + 2, fileSize);
    ImgFileWrite32(o + 10, pixelOffset);
    ImgFileWrite32(o + 14, INFO_HEADER_BYTES);
    ImgFileWrite32(o + 18, dims.x);
    ImgFileWrite32(o + 22, dims.y);
    ImgFileWrite16(o + 26, 1);
    ImgFileWrite16(o + 28, bitCount);
    ImgFileWrite32(o + 30, masks ? COMPRESSION_BITFIELDS : keepRle ? COMPRESSION_RLE8 : COMPRESSION_NONE);
    ImgFileWrite32(o + 34, fileSize - pixelOffset);
    if (paletted) {
        ImgFileWrite32(o + 46, 256);
        ImgFileWrite32(o + 50, 256);
        for (uint32_t i = 0; i < 256; ++i)
            ImgFileWrite32(o + FILE_HEADER_BYTES + INFO_HEADER_BYTES + 4 * i, palette[i] & 0xFFFFFF);
    }
    if (masks) {
        ImgFmtMasks m;
        ImgFmtGetMasks(&m, format);
        ImgFileWrite32(o + 54, m.r);
        ImgFileWrite32(o + 58, m.g);
        ImgFileWrite32(o + 62, m.b);
    }
    if (keepRle) {
        std::memcpy(o + pixelOffset, rle.data(), rle.size());
        return 1;
    }
    const size_t copyBytes = size_t(dims.x) * bpp;
    for (uint32_t y = 0; y < dims.y; ++y) {
        uint8_t* row = o + pixelOffset + y * rowBytes;
        std::memcpy(row, level + size_t(dims.y - 1 - y) * copyBytes, copyBytes);
        std::memset(row + copyBytes, 0, size_t(rowBytes - copyBytes));
    }
    return 1;
}

}  // namespace

bool ImgBmpProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data || bytes < 30)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const Header h = ParseHeader(p, bytes);
    if (h.headerSize < 16 || h.headerSize > bytes || p[0] != 'B' || p[1] != 'M' || h.fileSize != bytes ||
        h.reserved || uint64_t(h.offsetBits) < uint64_t(h.headerSize) + FILE_HEADER_BYTES || h.planes != 1)
        return false;
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32)
        return false;
    if (!h.width || !h.height || h.width >= HEIGHT_LIMIT || h.height >= HEIGHT_LIMIT)
        return false;
    if (h.headerSize >= INFO_HEADER_BYTES && h.compression != COMPRESSION_NONE &&
        h.compression != COMPRESSION_BITFIELDS && !(h.compression == COMPRESSION_RLE8 && h.bitCount == 8))
        return false;

    uint32_t fileFormat;
    if (HasBitFields(h) && bytes >= 66) {
        // ImgFmtMasks lists blue first while the file stores red first, hence the falling offsets.
        // The masks sit at bytes 54 to 65 whether they belong to the header or follow it.
        ImgFmtMasks masks{ImgFileRead32(p + 62), ImgFileRead32(p + 58), ImgFileRead32(p + 54), 0};
        if (h.headerSize >= 56)
            masks.a = bytes >= 70 ? ImgFileRead32(p + 66) : 0;
        if (h.bitCount == 8 && h.colorsUsed && !masks.r && !masks.g && !masks.b && !masks.a) {
            fileFormat = GR_FORMAT_P8;
        } else {
            // The pixel may be wider than its format, as ImgBmpRead drops the surplus bytes, but
            // not narrower.
            fileFormat = ImgFmtFromMasks(&masks, 0);
            if (fileFormat == GR_FORMAT_NONE || h.bitCount < ImgFmtGetBitCount(fileFormat))
                return false;
        }
    } else {
        // 32-bit pixels without masks are taken as RGB 888, their fourth byte being ignored.
        fileFormat = h.bitCount == 8 ? GR_FORMAT_P8 : h.bitCount == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
    }
    if (fileFormat == GR_FORMAT_P8) {
        // The palette lies between the headers and the pixels, and that gap must hold all the
        // colours the header claims, at four bytes each.
        const uint64_t paletteStart = uint64_t(h.headerSize) + FILE_HEADER_BYTES + MaskBytes(h);
        if (h.headerSize < INFO_HEADER_BYTES || h.offsetBits < paletteStart ||
            h.offsetBits - paletteStart < 4 * uint64_t(h.colorsUsed))
            return false;
    }
    if (uint64_t(h.offsetBits) + h.imageSize > bytes)
        return false;
    // Uncompressed rows must lie within the image size, or within the file
    // when the image size is left 0.
    if (!IsRle8(h)) {
        const uint64_t rows = RowBytes(h.bitCount, h.width) * h.height;
        if (rows > (h.imageSize ? h.imageSize : bytes - h.offsetBits))
            return false;
    }
    *format = fileFormat;
    *dims = {h.width, h.height};
    *levels = 1;
    return true;
}

bool ImgBmpRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    ASSERT_MSG(levels == 1, "levels == 1");
    if (bytes < 30)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    const Header h = ParseHeader(p, bytes);
    if (h.width != dims.x || h.height != dims.y || h.offsetBits > bytes ||
        uint64_t(h.offsetBits) + h.imageSize > bytes)
        return false;
    if (palette) {
        const uint64_t start = uint64_t(h.headerSize) + FILE_HEADER_BYTES + MaskBytes(h);
        // The count comes from the gap before the pixels and not from colorsUsed: an uncompressed
        // file from Write has 1080 - 54 = 1026 bytes there, which gives 256 entries and ignores
        // the two alignment bytes. Entries the file lacks become opaque black.
        const uint64_t gap = h.offsetBits > start ? h.offsetBits - start : 0;
        const uint32_t count = gap / 4 > 256 ? 256 : uint32_t(gap / 4);
        for (uint32_t i = 0; i < count; ++i)
            palette[i] = 0xFF000000 | (ImgFileRead32(p + start + 4 * i) & 0xFFFFFF);
        for (uint32_t i = count; i < 256; ++i)
            palette[i] = 0xFF000000;
    }
    auto* level = static_cast<uint8_t*>(bits[0]);
    const uint32_t destBpp = ImgFmtGetBitCount(format) / 8, sourceBpp = h.bitCount / 8;
    const uint8_t* source = p + h.offsetBits;
    const uint8_t* end = h.imageSize ? source + h.imageSize : p + bytes;
    if (IsRle8(h)) {
        if (sourceBpp != 1 || destBpp != 1)
            return false;
        Rle8Decoder(level, dims, source, end).Run();
        return true;
    }
    const uint64_t rowBytes = RowBytes(h.bitCount, dims.x);
    if (sourceBpp < destBpp || rowBytes * dims.y > uint64_t(end - source))
        return false;
    const size_t destRow = size_t(dims.x) * destBpp;
    for (uint32_t y = 0; y < dims.y; ++y, source += rowBytes) {
        uint8_t* dest = level + size_t(dims.y - 1 - y) * destRow;
        if (sourceBpp == destBpp) {
            std::memcpy(dest, source, destRow);
        } else {
            // Copies the low bytes of each wider pixel: of B G R X, an RGB 888 destination gets B
            // G R.
            for (uint32_t x = 0; x < dims.x; ++x)
                std::memcpy(dest + size_t(x) * destBpp, source + size_t(x) * sourceBpp, destBpp);
        }
    }
    return true;
}

uint32_t ImgBmpWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    return Write(bits, palette, format, dims, levels, out, false);
}

// Falls back to uncompressed rows when the format is not paletted or the codes save nothing.
uint32_t ImgBmpWriteRle(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                        uint32_t levels, TArray<uint8_t>* out) {
    return Write(bits, palette, format, dims, levels, out, true);
}
