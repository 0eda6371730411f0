/*
 * Reads and writes run-length encoded 8-bit images, singly or as a table of pages that forms a mip
 * chain. The probes report format, dims and levels, from which a caller sizes the buffers for the
 * readers; these parse each header again and refuse a mismatch before that level is written.
 * ReadPage serves both readers, and ImgDcxWrite has ImgPcxWrite make each page. Pixels in memory
 * are packed without row padding, with blue first where there are three planes.
 */
#include "engine/gr/img/imgpcx.h"

#include "core/error/error.h"
#include "engine/gr/img/imgfilebytes.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr uint8_t MANUFACTURER = 10;
constexpr uint8_t VERSION = 5;
constexpr uint8_t ENCODING_RLE = 1;
constexpr uint8_t SIGNATURE2 = 12;
constexpr uint32_t PALETTE_INFO_COLOR = 1, PALETTE_INFO_GREY = 2;
// The top two bits mark a count and the low six hold it, so MAX_RUN is both the longest run and
// the mask that extracts it.
constexpr uint8_t COUNT_FLAG = 0xC0;
constexpr uint32_t MAX_RUN = 63;
constexpr uint32_t RESOLUTION = 72;
constexpr uint32_t EGA_PALETTE_OFFSET = 16;
// Entries 240 to 255 of the 256-colour palette go into the header's
// 16-colour palette.
constexpr uint32_t EGA_PALETTE_FIRST = 240;

struct Header {
    uint32_t planes, width, height, paletteInfo;
};

// The header as the probe accepts it; false for anything else.
bool ParseHeader(const uint8_t* p, uint32_t bytes, Header* h) {
    if (bytes < IMG_PCX_HEADER_BYTES)
        return false;
    if (p[0] != MANUFACTURER || p[1] <= 4 || p[2] != ENCODING_RLE || p[3] != 8 || p[64] != 0)
        return false;
    const uint32_t xmin = ImgFileRead16(p + 4), ymin = ImgFileRead16(p + 6);
    const uint32_t xmax = ImgFileRead16(p + 8), ymax = ImgFileRead16(p + 10);
    // Refused before the subtractions below, which would wrap.
    if (xmax < xmin || ymax < ymin)
        return false;
    h->planes = p[65];
    h->width = xmax - xmin + 1;
    h->height = ymax - ymin + 1;
    h->paletteInfo = ImgFileRead16(p + 68);
    if (h->planes != 1 && h->planes != 3)
        return false;
    // Rows with a padding byte are refused, so the decoder can take each plane as exactly width
    // bytes. The 16-bit field also limits the width to 65,535, while the height can reach 65,536.
    if (ImgFileRead16(p + 66) != h->width)
        return false;
    return h->paletteInfo == PALETTE_INFO_COLOR || h->paletteInfo == PALETTE_INFO_GREY;
}

uint32_t FormatOf(const Header& h) {
    if (h.planes == 3)
        return GR_FORMAT_RGB888;
    return h.paletteInfo == PALETTE_INFO_COLOR ? GR_FORMAT_P8 : GR_FORMAT_L8;
}

uint32_t PlanesOf(uint32_t format) { return format == GR_FORMAT_RGB888 ? 3 : 1; }

// The compressed rows: a byte of 0xC0 or more counts the byte after it.
// Each plane of each row starts afresh, a count is cut at the plane's end,
// and bytes past the data read as 0.
struct RowDecoder {
    const uint8_t* data;
    size_t pos, end;

    uint8_t Next() { return pos < end ? data[pos++] : (++pos, uint8_t(0)); }

    void DecodePlane(uint8_t* dest, uint32_t width, uint32_t step) {
        for (uint32_t x = 0; x < width;) {
            uint8_t value = Next();
            uint32_t count = 1;
            // 0xC0 is a count of 0: it uses up two bytes and leaves x where it was. The loop still
            // ends, because past the data Next() gives 0, which stores one pixel at a time.
            if (value >= COUNT_FLAG) {
                count = value & MAX_RUN;
                value = Next();
                if (count > width - x)
                    count = width - x;
            }
            for (uint8_t* d = dest + size_t(x) * step; count; --count, d += step, ++x)
                *d = value;
        }
    }
};

bool ReadPage(const uint8_t* p, uint32_t bytes, uint32_t format, Coord2u dims, void* level, uint32_t* palette) {
    Header h;
    // The caller sized level from format and dims, so a page that parses to anything else could be
    // written past its end.
    if (!ParseHeader(p, bytes, &h) || FormatOf(h) != format || h.width != dims.x || h.height != dims.y)
        return false;
    size_t end = bytes;
    if (format == GR_FORMAT_P8) {
        if (bytes < IMG_PCX_HEADER_BYTES + IMG_PCX_FOOTER_BYTES)
            return false;
        // The footer is found from the end of the page, and end stops the decoder there so that
        // rows never read into it.
        end = bytes - IMG_PCX_FOOTER_BYTES;
        const uint8_t* footer = p + end;
        if (footer[0] != SIGNATURE2)
            return false;
        if (palette)
            for (uint32_t i = 0; i < 256; ++i) {
                const uint8_t* rgb = footer + 1 + 3 * i;
                palette[i] = 0xFF000000 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            }
    }
    RowDecoder decoder{p, IMG_PCX_HEADER_BYTES, end};
    const uint32_t planes = h.planes;
    auto* out = static_cast<uint8_t*>(level);
    const size_t rowBytes = size_t(dims.x) * planes;
    // The first plane on disk is red, the highest byte of a pixel in memory: with 3 planes, j = 0
    // writes at offset 2 and j = 2 at offset 0.
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t j = 0; j < planes; ++j)
            decoder.DecodePlane(out + y * rowBytes + (planes - 1 - j), dims.x, planes);
    return true;
}

// One plane of one row: runs of equal bytes up to 63 long.
uint8_t* EncodePlane(uint8_t* o, const uint8_t* source, uint32_t width, uint32_t step) {
    for (uint32_t x = 0; x < width;) {
        const uint8_t value = source[size_t(x) * step];
        uint32_t run = 1;
        while (run < MAX_RUN && x + run < width && source[size_t(x + run) * step] == value)
            ++run;
        // A single byte below 0xC0 is stored bare. From 0xC0 up it would read as a count, so 0xC5
        // becomes 0xC1 0xC5; this is the worst case, two bytes a pixel.
        if (run > 1 || value >= COUNT_FLAG)
            *o++ = uint8_t(COUNT_FLAG | run);
        *o++ = value;
        x += run;
    }
    return o;
}

// Where each page starts and ends: false when the table is not one the
// probe takes. pages[] holds count + 1 entries, the last the data's end.
bool ReadPageTable(const uint8_t* p, uint32_t bytes, uint32_t* pages, uint32_t* count) {
    // The shortest table is 12 bytes: the magic, one offset and the closing 0.
    if (bytes <= 11 || ImgFileRead32(p) != IMG_DCX_MAGIC)
        return false;
    uint32_t n = 0;
    // A 0 ends the table early; with all IMG_DCX_MAX_PAGES entries in use no 0 follows, and the
    // loop just runs out.
    for (; n < IMG_DCX_MAX_PAGES; ++n) {
        const uint64_t at = 4 + 4 * uint64_t(n);
        // A table that runs past the data has no end to trust.
        if (at + 4 > bytes)
            return false;
        const uint32_t offset = ImgFileRead32(p + at);
        if (!offset)
            break;
        if (n && offset <= pages[n - 1])
            return false;
        pages[n] = offset;
    }
    if (!n)
        return false;
    // The extra entry bounds the last page like the others: each must start behind the table's
    // entries and hold at least one byte. With two pages tableEnd is 12.
    pages[n] = bytes;
    const uint32_t tableEnd = 4 + 4 * n;
    for (uint32_t i = 0; i < n; ++i)
        if (pages[i] < tableEnd || pages[i] >= pages[i + 1])
            return false;
    *count = n;
    return true;
}

}  // namespace

// The results are set only after the last check, so a refused file leaves them as they were.
bool ImgPcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    Header h;
    if (!ParseHeader(p, bytes, &h))
        return false;
    const uint32_t fileFormat = FormatOf(h);
    uint64_t available = bytes - IMG_PCX_HEADER_BYTES;
    if (fileFormat == GR_FORMAT_P8) {
        if (bytes < IMG_PCX_HEADER_BYTES + IMG_PCX_FOOTER_BYTES || p[bytes - IMG_PCX_FOOTER_BYTES] != SIGNATURE2)
            return false;
        available -= IMG_PCX_FOOTER_BYTES;
    }
    // Each plane of each row begins with a byte of its own, so 3 planes of 4 rows need at least
    // 12. A file that passes may still run out in the decoder.
    if (available < uint64_t(h.planes) * h.height)
        return false;
    *format = fileFormat;
    *dims = {h.width, h.height};
    *levels = 1;
    return true;
}

bool ImgPcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    ASSERT_MSG(levels == 1, "levels == 1");
    if (!data)
        return false;
    return ReadPage(static_cast<const uint8_t*>(data), bytes, format, dims, bits[0], palette);
}

bool ImgDcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    if (!data)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t pages[IMG_DCX_MAX_PAGES + 1];
    uint32_t count = 0;
    if (!ReadPageTable(p, bytes, pages, &count))
        return false;
    uint32_t firstFormat = GR_FORMAT_NONE;
    Coord2u firstDims{0, 0}, previous{0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t pageFormat, pageLevels;
        Coord2u pageDims;
        if (!ImgPcxProbe(p + pages[i], pages[i + 1] - pages[i], &pageFormat, &pageDims, &pageLevels) ||
            pageLevels != 1)
            return false;
        if (!i) {
            firstFormat = pageFormat;
            firstDims = pageDims;
            // Halving stops at 1 x 1, so a chain of 1 x 1 pages would go on
            // past the levels a block of these dims has room for.
            if (count > ImgCalcLevelCount(firstDims))
                return false;
        } else {
            // Each side halves rounding down but not below 1, so 5 x 1 is followed by 2 x 1 and
            // then 1 x 1.
            const Coord2u half{previous.x > 1 ? previous.x / 2 : 1, previous.y > 1 ? previous.y / 2 : 1};
            if (pageFormat != firstFormat || pageDims.x != half.x || pageDims.y != half.y)
                return false;
        }
        previous = pageDims;
    }
    *format = firstFormat;
    *dims = firstDims;
    *levels = count;
    return true;
}

bool ImgDcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    if (!data || !dims.x || !dims.y)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t pages[IMG_DCX_MAX_PAGES + 1];
    uint32_t count = 0;
    // bits has one pointer per level, so the page count must match before any is used.
    if (!ReadPageTable(p, bytes, pages, &count) || count != levels || levels > ImgCalcLevelCount(dims))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadPage(p + pages[i], pages[i + 1] - pages[i], format, ImgLevelDims(dims, i), bits[i], palette))
            return false;
    return true;
}

// Returns 1 when written, 0 when refused; every refusal comes before out is changed. palette is
// read for "P 8" alone.
uint32_t ImgPcxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    if (levels != 1 || (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
        return 0;
    // The header holds width - 1, height - 1 and the bytes per line in 16
    // bits each.
    if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return 0;
    const uint32_t planes = PlanesOf(format);
    const bool eightBit = planes == 1;
    // The most that EncodePlane can produce, plus header and footer: a 1 x 1 "L 8" image gives 2 +
    // 128 + 769 = 899. The sum is 64-bit so that the test against 32 bits below can see an
    // overflow.
    const uint64_t size =
        uint64_t(dims.x) * dims.y * planes * 2 + IMG_PCX_HEADER_BYTES + (eightBit ? IMG_PCX_FOOTER_BYTES : 0);
    if (size > 0xFFFFFFFFu)
        return 0;
    // The whole worst case is allocated first because EncodePlane does not check for room;
    // SetCount at the end cuts the array to what was used.
    out->SetCountAlloc(uint32_t(size), uint32_t(size));
    uint8_t* const start = out->Ptr();
    std::memset(start, 0, IMG_PCX_HEADER_BYTES);
    start[0] = MANUFACTURER;
    start[1] = VERSION;
    start[2] = ENCODING_RLE;
    start[3] = 8;
    ImgFileWrite16(start + 8, dims.x - 1);
    ImgFileWrite16(start + 10, dims.y - 1);
    ImgFileWrite16(start + 12, RESOLUTION);
    ImgFileWrite16(start + 14, RESOLUTION);
    start[65] = uint8_t(planes);
    ImgFileWrite16(start + 66, dims.x);
    ImgFileWrite16(start + 68, format == GR_FORMAT_L8 ? PALETTE_INFO_GREY : PALETTE_INFO_COLOR);

    const auto* level = static_cast<const uint8_t*>(bits[0]);
    const size_t rowBytes = size_t(dims.x) * planes;
    uint8_t* o = start + IMG_PCX_HEADER_BYTES;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t j = 0; j < planes; ++j)
            o = EncodePlane(o, level + y * rowBytes + (planes - 1 - j), dims.x, planes);

    if (eightBit) {
        *o++ = SIGNATURE2;
        uint8_t* const rgb = o;
        for (uint32_t i = 0; i < 256; ++i, o += 3) {
            const uint32_t entry = format == GR_FORMAT_P8 ? palette[i] : i << 16 | i << 8 | i;
            o[0] = uint8_t(entry >> 16);
            o[1] = uint8_t(entry >> 8);
            o[2] = uint8_t(entry);
        }
        // 16 triples are 48 bytes, 16 to 63, and so end just before byte 64, which has to stay 0
        // for ParseHeader.
        std::memcpy(start + EGA_PALETTE_OFFSET, rgb + 3 * EGA_PALETTE_FIRST, 3 * (256 - EGA_PALETTE_FIRST));
    }
    out->SetCount(uint32_t(o - start));
    return 1;
}

uint32_t ImgDcxWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    if (!levels || levels > IMG_DCX_MAX_PAGES)
        return 0;
    // The closing 0 is left out when the table is full: 1 level takes 12 bytes, 1,024 levels take
    // 4,100.
    const uint32_t tableBytes = 4 + 4 * levels + (levels < IMG_DCX_MAX_PAGES ? 4 : 0);
    out->SetCountAlloc(tableBytes, tableBytes);
    std::memset(out->Ptr(), 0, tableBytes);
    ImgFileWrite32(out->Ptr(), IMG_DCX_MAGIC);
    TArray<uint8_t> page;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t offset = out->Count();
        ImgFileWrite32(out->Ptr() + 4 + 4 * i, offset);
        page.SetCount(0);
        // On failure out keeps the table and the pages appended so far, so only a result of 1
        // means a whole file.
        if (!ImgPcxWrite(&bits[i], palette, format, ImgLevelDims(dims, i), 1, &page))
            return 0;
        if (uint64_t(offset) + page.Count() > 0xFFFFFFFFu)
            return 0;
        out->Append(page.Ptr(), page.Count());
    }
    return 1;
}
