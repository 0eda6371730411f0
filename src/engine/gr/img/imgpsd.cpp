/*
 * Turns the planar, big-endian image data of a PSD file into one interleaved level, and such a
 * level back into a file. Probing and reading both start with ParseFile, so the reader works out
 * the layout from the bytes again and compares it with the format and size its caller made room
 * for. The image is then moved one channel at a time, each to its own byte of the pixel, from raw
 * planes or PackBits rows. The writer lays the same sections out with raw planes.
 */
#include "engine/gr/img/imgpsd.h"

#include "core/error/error.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr uint8_t SIGNATURE[4] = {'8', 'B', 'P', 'S'};
constexpr uint32_t VERSION = 1;
constexpr uint32_t DEPTH = 8;
constexpr uint32_t MODE_GREYSCALE = 1, MODE_INDEXED = 2, MODE_RGB = 3;
constexpr uint32_t COLOR_MODE_LENGTH_OFFSET = 26;
// 256 reds, then 256 greens, then 256 blues.
constexpr uint32_t PALETTE_BYTES = 0x300;
// The 26 header bytes, three 4-byte section lengths and the 2-byte compression: 26 + 12 + 2.
constexpr uint32_t WRITE_FIXED_BYTES = 40;
// A PackBits packet gives at most 128 bytes for 2.
constexpr uint32_t MAX_PACKET = 128;

// Numbers in the file are big-endian. The casts come before the shifts, so a top byte of 0x80 or
// more does not reach the sign bit of an int.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Write16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Write32(uint8_t* p, uint32_t v) {
    Write16(p, v >> 16);
    Write16(p + 2, v);
}

// Filled in by ParseFile, and complete only when that returns true.
struct Layout {
    uint32_t format, channels, width, height, colorModeLength, compression;
    uint32_t used;         // channels stored: no more than the format has bytes
    uint32_t dataOffset;   // where the image data start, after the compression
};

uint32_t BytesPerPixel(uint32_t format) { return ImgFmtGetBitCount(format) / 8; }

// The pixel byte channel `channel` lands in: memory order, blue first.
uint32_t ChannelByte(uint32_t channel, uint32_t bpp) {
    if (bpp == 1)
        return 0;
    // Channels 0, 1, 2 (red, green, blue) go to bytes 2, 1, 0; channel 3, alpha, stays at byte 3.
    return channel < 3 ? 2 - channel : channel;
}

// The header, the sections the reader skips by their lengths and the
// compression, each within the data; false for anything the reader could
// not read.
bool ParseFile(const uint8_t* p, uint32_t bytes, Layout* l) {
    // The length test comes first: the fixed offsets read below all lie within these 26 bytes.
    if (bytes < IMG_PSD_HEADER_BYTES || std::memcmp(p, SIGNATURE, 4) || Read16(p + 4) != VERSION ||
        Read16(p + 22) != DEPTH)
        return false;
    l->channels = Read16(p + 12);
    l->height = Read32(p + 14);
    l->width = Read32(p + 18);
    switch (Read16(p + 24)) {
    case MODE_GREYSCALE:
        if (!l->channels)
            return false;
        l->format = GR_FORMAT_L8;
        break;
    case MODE_INDEXED:
        if (l->channels != 1)
            return false;
        l->format = GR_FORMAT_P8;
        break;
    case MODE_RGB:
        if (l->channels < 3)
            return false;
        // A fourth channel is taken as alpha; further ones are counted in channels but not in
        // used.
        l->format = l->channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
        break;
    default:
        return false;
    }
    if (!l->width || !l->height)
        return false;
    // Five RGB channels give 4, greyscale with an extra channel gives 1.
    l->used = l->channels < BytesPerPixel(l->format) ? l->channels : BytesPerPixel(l->format);

    // The colour mode data, the image resources and the layer and mask
    // section, each a length and its bytes.
    uint64_t offset = COLOR_MODE_LENGTH_OFFSET;
    // The 64-bit offset cannot wrap, however large the three lengths are. Each length is checked
    // to be within the data before it is read; the end of the last section is checked with the
    // compression field after the loop.
    for (uint32_t section = 0; section < 3; ++section) {
        if (offset + 4 > bytes)
            return false;
        const uint32_t length = Read32(p + offset);
        if (!section)
            l->colorModeLength = length;
        offset += 4 + uint64_t(length);
    }
    // An indexed image without its colour table has no colours.
    if (l->format == GR_FORMAT_P8 && l->colorModeLength != PALETTE_BYTES)
        return false;
    if (offset + 2 > bytes)
        return false;
    l->compression = Read16(p + offset);
    if (l->compression != PSD_COMP_RAW && l->compression != PSD_COMP_RLE)
        return false;
    l->dataOffset = uint32_t(offset + 2);

    // The least image data the planes can be stored in, so that a few bytes
    // cannot ask for a level block of a gigabyte.
    const uint64_t remaining = bytes - l->dataOffset;
    const uint64_t rows = uint64_t(l->used) * l->height;
    uint64_t needed;
    // Raw planes take one byte per pixel. PackBits data start with a 2-byte count for each row of
    // every channel, stored or not, and a row needs at least one 2-byte packet per 128 pixels: a
    // width of 300 needs 3 packets, so 6 bytes.
    if (l->compression == PSD_COMP_RAW)
        needed = rows * l->width;
    else
        needed = uint64_t(l->channels) * l->height * 2 + rows * 2 * ((uint64_t(l->width) + MAX_PACKET - 1) / MAX_PACKET);
    return needed <= remaining;
}

}  // namespace

// A header below 0x80 is followed by header + 1 literal bytes; one above 0x80 repeats the next
// byte 257 - header times, so 0xFE gives 3 copies; 0x80 itself is skipped. On false, dest may
// already hold part of the row.
bool ImgPsdUnpackRow(const uint8_t* source, uint32_t sourceBytes, uint8_t* dest, uint32_t count, uint32_t step) {
    uint32_t in = 0, out = 0;
    while (in < sourceBytes) {
        const uint32_t header = source[in++];
        if (header < 0x80) {
            const uint32_t length = header + 1;
            // in and out stay within sourceBytes and count, so these differences cannot wrap below
            // zero.
            if (length > sourceBytes - in || length > count - out)
                return false;
            for (uint32_t i = 0; i < length; ++i, ++out)
                dest[size_t(out) * step] = source[in + i];
            in += length;
        } else if (header > 0x80) {
            const uint32_t length = 257 - header;
            if (in >= sourceBytes || length > count - out)
                return false;
            const uint8_t value = source[in++];
            for (uint32_t i = 0; i < length; ++i, ++out)
                dest[size_t(out) * step] = value;
        }
    }
    return out == count;
}

// The results are written only on success.
bool ImgPsdProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels) {
    Layout l;
    if (!data || !ParseFile(static_cast<const uint8_t*>(data), bytes, &l))
        return false;
    *format = l.format;
    *dims = {l.width, l.height};
    *levels = 1;
    return true;
}

// Writes rows without padding into bits[0], which must hold dims.x * dims.y pixels of the format.
// palette may be null; otherwise it receives 256 entries, and a file without a 768-byte table is
// refused. On false the level may be partly written.
bool ImgPsdRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void* const* bits, uint32_t* palette) {
    ASSERT_MSG(levels == 1, "levels == 1");
    const auto* p = static_cast<const uint8_t*>(data);
    Layout l;
    if (!p || !ParseFile(p, bytes, &l) || l.format != format || l.width != dims.x || l.height != dims.y)
        return false;
    if (palette) {
        if (l.colorModeLength != PALETTE_BYTES)
            return false;
        // ParseFile has found the whole section within the data. The table has no alpha, so every
        // entry is made opaque.
        const uint8_t* table = p + COLOR_MODE_LENGTH_OFFSET + 4;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | uint32_t(table[i]) << 16 | uint32_t(table[256 + i]) << 8 | table[512 + i];
    }
    const uint32_t bpp = BytesPerPixel(format);
    auto* level = static_cast<uint8_t*>(bits[0]);
    const size_t rowBytes = size_t(dims.x) * bpp;
    const uint8_t* image = p + l.dataOffset;
    const uint64_t imageBytes = bytes - l.dataOffset;

    if (l.compression == PSD_COMP_RAW) {
        const size_t plane = size_t(dims.x) * dims.y;
        if (uint64_t(plane) * l.used > imageBytes)
            return false;
        for (uint32_t c = 0; c < l.used; ++c) {
            const uint8_t* source = image + plane * c;
            uint8_t* dest = level + ChannelByte(c, bpp);
            // A one-byte pixel has no other channels in between, so the plane is copied whole.
            if (bpp == 1) {
                std::memcpy(dest, source, plane);
                continue;
            }
            for (size_t i = 0; i < plane; ++i)
                dest[i * bpp] = source[i];
        }
        return true;
    }

    // Row byte counts for every channel of the file, then the rows.
    const uint64_t tableBytes = uint64_t(l.channels) * dims.y * 2;
    // Rows follow the count table without gaps, so each position is the sum of the counts before
    // it. Rows of unused channels come last and are not reached.
    uint64_t at = tableBytes;
    for (uint32_t c = 0; c < l.used; ++c)
        for (uint32_t y = 0; y < dims.y; ++y) {
            // Counts are ordered by channel, then row: channel 1, row 2 of an image 5 high is
            // entry 7, at byte 14. ParseFile has made sure that the table is there.
            const uint32_t count = Read16(image + 2 * (uint64_t(c) * dims.y + y));
            if (at + count > imageBytes)
                return false;
            if (!ImgPsdUnpackRow(image + at, count, level + y * rowBytes + ChannelByte(c, bpp), dims.x, bpp))
                return false;
            at += count;
        }
    return true;
}

// Returns 1 on success and 0 when refused, in which case out is left untouched. palette is read
// for "P 8" only and must then have 256 entries.
uint32_t ImgPsdWrite(void* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels,
                     TArray<uint8_t>* out) {
    if (levels != 1)
        return 0;
    uint32_t channels, mode;
    switch (format) {
    case GR_FORMAT_ARGB8888:
        channels = 4;
        mode = MODE_RGB;
        break;
    case GR_FORMAT_RGB888:
        channels = 3;
        mode = MODE_RGB;
        break;
    case GR_FORMAT_L8:
        channels = 1;
        mode = MODE_GREYSCALE;
        break;
    case GR_FORMAT_P8:
        channels = 1;
        mode = MODE_INDEXED;
        break;
    default:
        return 0;
    }
    if (!dims.x || !dims.y)
        return 0;
    const uint32_t colorModeLength = format == GR_FORMAT_P8 ? PALETTE_BYTES : 0;
    const size_t plane = size_t(dims.x) * dims.y;
    const uint64_t size = WRITE_FIXED_BYTES + colorModeLength + uint64_t(channels) * plane;
    if (size > 0xFFFFFFFFu)
        return 0;
    out->SetCountAlloc(uint32_t(size), uint32_t(size));
    uint8_t* o = out->Ptr();
    // Bytes 6 to 11, between version and channel count, get no other value than this 0.
    std::memset(o, 0, WRITE_FIXED_BYTES + colorModeLength);
    std::memcpy(o, SIGNATURE, 4);
    Write16(o + 4, VERSION);
    Write16(o + 12, channels);
    Write32(o + 14, dims.y);
    Write32(o + 18, dims.x);
    Write16(o + 22, DEPTH);
    Write16(o + 24, mode);
    Write32(o + COLOR_MODE_LENGTH_OFFSET, colorModeLength);
    // The table starts at byte 30. The planes begin 10 bytes after its end, past two 4-byte
    // lengths and the compression: at byte 40 without a table, 808 with one.
    uint8_t* table = o + COLOR_MODE_LENGTH_OFFSET + 4;
    if (colorModeLength)
        for (uint32_t i = 0; i < 256; ++i) {
            table[i] = uint8_t(palette[i] >> 16);
            table[256 + i] = uint8_t(palette[i] >> 8);
            table[512 + i] = uint8_t(palette[i]);
        }
    // The resources and layer lengths and the compression stay 0.
    uint8_t* image = table + colorModeLength + 10;
    const auto* level = static_cast<const uint8_t*>(bits[0]);
    // Each format accepted above has one byte per channel.
    const uint32_t bpp = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        uint8_t* dest = image + plane * c;
        const uint8_t* source = level + ChannelByte(c, bpp);
        if (bpp == 1) {
            std::memcpy(dest, source, plane);
            continue;
        }
        for (size_t i = 0; i < plane; ++i)
            dest[i] = source[i * bpp];
    }
    return 1;
}
