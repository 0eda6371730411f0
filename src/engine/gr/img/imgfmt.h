// Pixel formats: the 23 format ids, their names, channel layout, bits per
// pixel, block size and the classification bits every image routine tests
// instead of listing formats; the conversion of one pixel between two packed
// formats; and the precision table through which pixel code widens and
// narrows channels.
//
// Everything here is a pure function over constant tables.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t GR_FORMATS = 23;
constexpr uint32_t GR_FORMAT_NONE = GR_FORMATS;

constexpr uint32_t GR_FORMAT_ARGB8888 = 0;
constexpr uint32_t GR_FORMAT_XRGB8888 = 1;
constexpr uint32_t GR_FORMAT_ARGB4444 = 2;
constexpr uint32_t GR_FORMAT_ARGB1555 = 3;
constexpr uint32_t GR_FORMAT_RGB888 = 4;
constexpr uint32_t GR_FORMAT_RGB565 = 5;
constexpr uint32_t GR_FORMAT_RGB555 = 6;
constexpr uint32_t GR_FORMAT_R32F = 7;
constexpr uint32_t GR_FORMAT_AL88 = 8;
constexpr uint32_t GR_FORMAT_AL44 = 9;
constexpr uint32_t GR_FORMAT_AL8 = 10;
constexpr uint32_t GR_FORMAT_L8 = 11;
constexpr uint32_t GR_FORMAT_A8 = 12;
constexpr uint32_t GR_FORMAT_P8 = 13;
constexpr uint32_t GR_FORMAT_VU88 = 14;
constexpr uint32_t GR_FORMAT_DXT1 = 15;
constexpr uint32_t GR_FORMAT_DXT2 = 16;
constexpr uint32_t GR_FORMAT_DXT3 = 17;
constexpr uint32_t GR_FORMAT_DXT4 = 18;
constexpr uint32_t GR_FORMAT_DXT5 = 19;
constexpr uint32_t GR_FORMAT_DXTA = 20;
constexpr uint32_t GR_FORMAT_DXTL = 21;
constexpr uint32_t GR_FORMAT_DXTN = 22;

// Classification bits.
constexpr uint32_t IMG_FMT_COMPRESSED = 0x1;         // 4 x 4 block-compressed
constexpr uint32_t IMG_FMT_PACKED_COLOR = 0x2;       // channels by the width table, colour family
constexpr uint32_t IMG_FMT_PACKED_LUMINANCE = 0x4;   // channels by the width table, luminance family
constexpr uint32_t IMG_FMT_PALETTED = 0x8;           // 8-bit indices into 256 ARGB entries
constexpr uint32_t IMG_FMT_COLOR = 0x10;
constexpr uint32_t IMG_FMT_ALPHA = 0x20;
constexpr uint32_t IMG_FMT_ALPHA_1BIT = 0x40;
constexpr uint32_t IMG_FMT_ALPHA_MULTIBIT = 0x80;
constexpr uint32_t IMG_FMT_LUMINANCE = 0x100;
constexpr uint32_t IMG_FMT_NORMAL = 0x200;           // compressed normal map
constexpr uint32_t IMG_FMT_BUMP = 0x400;             // signed two-channel bump data

// Dims and block sizes, x then y.
struct Coord2u {
    uint32_t x, y;
};

// Channel masks, blue, green, red, alpha.
struct ImgFmtMasks {
    uint32_t b, g, r, a;
};

// Each asserts "format < GR_FORMATS".
uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtGetBitCount(uint32_t format);
uint32_t ImgFmtGetAlphaBits(uint32_t format);
Coord2u* ImgFmtGetBlockDims(Coord2u* out, uint32_t format);
const char16_t* ImgFmtGetName(uint32_t format);
ImgFmtMasks* ImgFmtGetMasks(ImgFmtMasks* out, uint32_t format);
// The lowest packed format (luminance family when luminance is non-zero,
// colour family otherwise) whose masks equal all four; GR_FORMAT_NONE when
// none does. File readers call it with masks from outside data.
uint32_t ImgFmtFromMasks(const ImgFmtMasks* masks, uint32_t luminance);
// Both formats must be packed (colour or luminance family).
uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t pixel);

// Bytes of one block (one pixel for formats that are not compressed).
uint32_t ImgFmtGetBlockBytes(uint32_t format);

// ---------------------------------------------------------------------------
// Precision table: twelve sections, each indexed by the source value.
// EQ_UP(m, n, a) widens an n-bit value to m bits by bit replication;
// EQ_DN(m, n, a) narrows an n-bit value to m bits so that narrowing a widened
// value gives back the value that was widened.

constexpr uint32_t IMG_PREC_UP_5_4 = 0;
constexpr uint32_t IMG_PREC_UP_6_4 = 16;
constexpr uint32_t IMG_PREC_UP_8_4 = 32;
constexpr uint32_t IMG_PREC_DN_4_5 = 48;
constexpr uint32_t IMG_PREC_UP_6_5 = 80;
constexpr uint32_t IMG_PREC_UP_8_5 = 112;
constexpr uint32_t IMG_PREC_DN_4_6 = 144;
constexpr uint32_t IMG_PREC_DN_5_6 = 208;
constexpr uint32_t IMG_PREC_UP_8_6 = 272;
constexpr uint32_t IMG_PREC_DN_4_8 = 336;
constexpr uint32_t IMG_PREC_DN_5_8 = 592;
constexpr uint32_t IMG_PREC_DN_6_8 = 848;
constexpr uint32_t IMG_PREC_ENTRIES = 1104;

namespace IImg {
constexpr uint32_t EqUp(uint32_t m, uint32_t n, uint32_t a) { return (a << (m - n)) | (a >> (2 * n - m)); }
constexpr uint32_t EqDn(uint32_t m, uint32_t n, uint32_t a) {
    return (a - (a >> m) + (1u << (n - m - 1))) >> (n - m);
}
constexpr std::array<uint32_t, IMG_PREC_ENTRIES> BuildPrecTable() {
    struct Section {
        uint32_t offset, m, n;
    };
    constexpr Section sections[] = {{IMG_PREC_UP_5_4, 5, 4}, {IMG_PREC_UP_6_4, 6, 4}, {IMG_PREC_UP_8_4, 8, 4},
                                    {IMG_PREC_DN_4_5, 4, 5}, {IMG_PREC_UP_6_5, 6, 5}, {IMG_PREC_UP_8_5, 8, 5},
                                    {IMG_PREC_DN_4_6, 4, 6}, {IMG_PREC_DN_5_6, 5, 6}, {IMG_PREC_UP_8_6, 8, 6},
                                    {IMG_PREC_DN_4_8, 4, 8}, {IMG_PREC_DN_5_8, 5, 8}, {IMG_PREC_DN_6_8, 6, 8}};
    std::array<uint32_t, IMG_PREC_ENTRIES> table{};
    for (const Section& s : sections)
        for (uint32_t a = 0; a < (1u << s.n); ++a)
            table[s.offset + a] = s.m > s.n ? EqUp(s.m, s.n, a) : EqDn(s.m, s.n, a);
    return table;
}
}  // namespace IImg

// Constant data built from the formulas when the program is compiled.
inline constexpr std::array<uint32_t, IMG_PREC_ENTRIES> g_imgPrecTable = IImg::BuildPrecTable();

// The start-up check of the table against its formulas (fatal on a mismatch).
void ImgPrecCheck();
