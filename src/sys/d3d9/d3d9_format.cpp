// Sizes of formats, vertices and primitives; level memory and its padding;
// the colour packing clears and copies use.
#include "sys/d3d9/d3d9_internal.h"

#include <algorithm>
#include <cstring>

// Turns format codes, vertex layouts and primitive types into byte and element counts, and builds
// on them the memory of a level and the packing of colours into texels. The bits per texel found
// here drive Image::Make, which fixes the row length, row count and pitch the other Image methods
// rely on, so Make has to come first. RowSpan turns a texel rectangle into bytes for CopyRect
// without checking it; RectValid is the test for that. EncodeColor and DecodeColor work from one
// shared layout table. Codes that are not known give 0 or false.
uint32_t SysD3d9FormatBits(uint32_t format) {
    switch (format) {
    case SYS_D3DFMT_R8G8B8:
        return 24;
    case SYS_D3DFMT_A8R8G8B8:
    case SYS_D3DFMT_X8R8G8B8:
    case SYS_D3DFMT_G16R16:
    case SYS_D3DFMT_V16U16:
    case SYS_D3DFMT_R32F:
    case SYS_D3DFMT_D24S8:
    case SYS_D3DFMT_D24X8:
    case SYS_D3DFMT_D32:
    case SYS_D3DFMT_INDEX32:
        return 32;
    case SYS_D3DFMT_R5G6B5:
    case SYS_D3DFMT_X1R5G5B5:
    case SYS_D3DFMT_A1R5G5B5:
    case SYS_D3DFMT_A4R4G4B4:
    case SYS_D3DFMT_A8R3G3B2:
    case SYS_D3DFMT_X4R4G4B4:
    case SYS_D3DFMT_A8P8:
    case SYS_D3DFMT_A8L8:
    case SYS_D3DFMT_V8U8:
    case SYS_D3DFMT_D16:
    case SYS_D3DFMT_D16_LOCKABLE:
    case SYS_D3DFMT_INDEX16:
        return 16;
    case SYS_D3DFMT_R3G3B2:
    case SYS_D3DFMT_A8:
    case SYS_D3DFMT_P8:
    case SYS_D3DFMT_L8:
    case SYS_D3DFMT_A4L4:
    // A 4x4 block of these takes 16 bytes, so a texel averages 8 bits; DXT1 below has 8-byte
    // blocks and averages 4. Make and RowSpan multiply the figure by 2 to get the bytes of a
    // block.
    case SYS_D3DFMT_DXT2:
    case SYS_D3DFMT_DXT3:
    case SYS_D3DFMT_DXT4:
    case SYS_D3DFMT_DXT5:
        return 8;
    case SYS_D3DFMT_DXT1:
        return 4;
    default:
        return 0;
    }
}

bool SysD3d9FormatIsBlock(uint32_t format) {
    return format == SYS_D3DFMT_DXT1 || format == SYS_D3DFMT_DXT2 || format == SYS_D3DFMT_DXT3 ||
           format == SYS_D3DFMT_DXT4 || format == SYS_D3DFMT_DXT5;
}

bool SysD3d9FormatIsDepth(uint32_t format) {
    return format == SYS_D3DFMT_D16 || format == SYS_D3DFMT_D16_LOCKABLE || format == SYS_D3DFMT_D24S8 ||
           format == SYS_D3DFMT_D24X8 || format == SYS_D3DFMT_D32;
}

uint32_t SysD3d9PrimitiveVertices(uint32_t type, uint32_t count) {
    // Strips and fans add a fixed number to count, so without this an empty line strip would ask
    // for 1 vertex and an empty triangle strip for 2.
    if (!count)
        return 0;
    switch (type) {
    case SYS_D3DPT_POINTLIST:
        return count;
    case SYS_D3DPT_LINELIST:
        return count * 2;
    case SYS_D3DPT_LINESTRIP:
        return count + 1;
    case SYS_D3DPT_TRIANGLELIST:
        return count * 3;
    case SYS_D3DPT_TRIANGLESTRIP:
    case SYS_D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}

// Adds up the parts the format selects and gives 0 for a format it cannot size. Position, normal
// and one two-float texture set make 12 + 12 + 8 = 32 bytes.
uint32_t SysD3d9FvfSize(uint32_t fvf) {
    uint32_t size = 0;
    const uint32_t position = fvf & SYS_D3DFVF_POSITION_MASK;
    switch (position) {
    case SYS_D3DFVF_XYZ:
        size = 12;
        break;
    case SYS_D3DFVF_XYZRHW:
    case SYS_D3DFVF_XYZW:
        size = 16;
        break;
    // (position - 4) / 2 is the number of blend values: 0x6 gives 12 + 4 * 1 = 16 bytes, 0xE gives
    // 12 + 4 * 5 = 32.
    case 0x6:
    case 0x8:
    case 0xA:
    case 0xC:
    case 0xE:
        size = 12 + 4 * ((position - 4) / 2);   // XYZB1..XYZB5: one float (or packed word) per blend value
        break;
    default:
        return 0;
    }
    // The upper 16 bits count as known because they hold the size codes of the texture sets, two
    // bits each; codes for sets past the count are ignored.
    const uint32_t known = SYS_D3DFVF_POSITION_MASK | SYS_D3DFVF_NORMAL | SYS_D3DFVF_PSIZE | SYS_D3DFVF_DIFFUSE |
                           SYS_D3DFVF_SPECULAR | SYS_D3DFVF_TEXCOUNT_MASK | SYS_D3DFVF_LASTBETA_UBYTE4 |
                           SYS_D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    if (fvf & ~known)
        return 0;
    if (fvf & SYS_D3DFVF_NORMAL)
        size += 12;
    if (fvf & SYS_D3DFVF_PSIZE)
        size += 4;
    if (fvf & SYS_D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & SYS_D3DFVF_SPECULAR)
        size += 4;
    const uint32_t sets = (fvf & SYS_D3DFVF_TEXCOUNT_MASK) >> SYS_D3DFVF_TEXCOUNT_SHIFT;
    // Eight sets use up the codes in bits 16 to 31. A ninth would shift by 32, which is undefined
    // for a 32-bit value.
    if (sets > 8)
        return 0;
    for (uint32_t i = 0; i < sets; ++i) {
        static const uint32_t s_setBytes[4] = {8, 12, 16, 4};
        size += s_setBytes[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

uint32_t SysD3d9DeclTypeSize(uint8_t type) {
    static const uint8_t s_sizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < 17 ? s_sizes[type] : 0;
}

namespace d3d9 {

// ---------------------------------------------------------------------------
// Level memory

void Image::Make(uint32_t fmt, uint32_t w, uint32_t h, uint32_t padding) {
    format = fmt;
    width = w;
    height = h;
    const uint32_t texelBits = SysD3d9FormatBits(fmt);
    if (SysD3d9FormatIsBlock(fmt)) {
        // A partial block at the edge is stored whole: 10 texels of DXT1 take 3 blocks, 3 * 4 * 2
        // = 24 bytes.
        rowBytes = (w + 3) / 4 * texelBits * 2;   // 16 texels of texelBits per block, in bytes
        rows = (h + 3) / 4;
    } else {
        // Five R8G8B8 texels take 15 bytes, which the pitch rounds up to 16 even when no padding
        // is asked for, leaving one pattern byte per row.
        rowBytes = (w * texelBits + 7) / 8;
        rows = h;
    }
    // The pitch keeps rows 4-byte aligned, as the platform's does.
    pitch = (rowBytes + padding + 3) & ~3u;
    bits.assign(size_t(pitch) * rows, 0);
    RestorePadding();
}

void Image::RestorePadding() {
    if (pitch == rowBytes)
        return;
    for (uint32_t y = 0; y < rows; ++y)
        std::memset(bits.data() + size_t(y) * pitch + rowBytes, PADDING_BYTE, pitch - rowBytes);
}

bool Image::PaddingIntact() const {
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = rowBytes; x < pitch; ++x)
            if (bits[size_t(y) * pitch + x] != PADDING_BYTE)
                return false;
    return true;
}

// The view borrows the storage of bits, so a later Make can leave it pointing at freed memory.
SysD3d9Image Image::View() {
    return {format, width, height, pitch, bits.data()};
}

void Image::RowSpan(const SysD3d9Rect& rect, uint32_t* firstRow, uint32_t* rowCount, uint32_t* offset,
                    uint32_t* bytes) const {
    const uint32_t texelBits = SysD3d9FormatBits(format);
    // Edges round outwards to whole blocks. On a DXT1 level 10 wide, the rectangle (4,4)-(10,8)
    // gives row 1, one row, offset 8 and (3 - 1) * 8 = 16 bytes.
    if (SysD3d9FormatIsBlock(format)) {
        const uint32_t blockBytes = texelBits * 2;
        *firstRow = uint32_t(rect.top) / 4;
        *rowCount = (uint32_t(rect.bottom) + 3) / 4 - *firstRow;
        *offset = uint32_t(rect.left) / 4 * blockBytes;
        *bytes = ((uint32_t(rect.right) + 3) / 4 - uint32_t(rect.left) / 4) * blockBytes;
    } else {
        *firstRow = uint32_t(rect.top);
        *rowCount = uint32_t(rect.bottom - rect.top);
        *offset = uint32_t(rect.left) * texelBits / 8;
        *bytes = uint32_t(rect.right - rect.left) * texelBits / 8;
    }
}

void Image::CopyRect(const Image& from, const SysD3d9Rect& rect) {
    // Equal format and size make one offset and byte count fit both images. The pitches may still
    // differ, so each side steps by its own.
    if (from.format != format || from.width != width || from.height != height)
        return;
    uint32_t first, count, offset, bytes;
    RowSpan(rect, &first, &count, &offset, &bytes);
    for (uint32_t y = first; y < first + count && y < rows; ++y)
        std::memcpy(bits.data() + size_t(y) * pitch + offset, from.bits.data() + size_t(y) * from.pitch + offset,
                    bytes);
}

bool RectValid(const SysD3d9Rect& r, uint32_t width, uint32_t height, uint32_t format) {
    // The sign and order tests come first: once they pass, right and bottom are positive and their
    // casts to unsigned keep the value.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || uint32_t(r.right) > width ||
        uint32_t(r.bottom) > height)
        return false;
    if (SysD3d9FormatIsBlock(format)) {
        if ((r.left & 3) || (r.top & 3))
            return false;
        // A right edge inside a block is allowed only where the level itself ends: on a level 10
        // wide, 10 passes and 6 fails.
        if ((r.right & 3) && uint32_t(r.right) != width)
            return false;
        if ((r.bottom & 3) && uint32_t(r.bottom) != height)
            return false;
    }
    return true;
}

SysD3d9Rect WholeRect(uint32_t width, uint32_t height) {
    return {0, 0, int32_t(width), int32_t(height)};
}

SysD3d9Rect ScaleRect(const SysD3d9Rect& r, uint32_t level, uint32_t width, uint32_t height) {
    // Left and top round down, right and bottom round up. At level 2, left 5 and right 9 become 5
    // / 4 = 1 and (9 + 3) / 4 = 3.
    const int32_t scale = 1 << level;
    SysD3d9Rect out = {r.left / scale, r.top / scale, (r.right + scale - 1) / scale, (r.bottom + scale - 1) / scale};
    // Right and bottom are clamped first because they bound left and top, so the result can be
    // empty but never inverted.
    out.right = std::clamp<int32_t>(out.right, 0, int32_t(width));
    out.bottom = std::clamp<int32_t>(out.bottom, 0, int32_t(height));
    out.left = std::clamp<int32_t>(out.left, 0, out.right);
    out.top = std::clamp<int32_t>(out.top, 0, out.bottom);
    return out;
}

// ---------------------------------------------------------------------------
// Colour packing

namespace {

// Rescales between bit depths, rounding to nearest: 128 from 8 to 5 bits is (128 * 31 + 127) / 255
// = 16. fromBits must not be 0, or the division is by zero.
uint32_t Scale(uint32_t value, uint32_t fromBits, uint32_t toBits) {
    const uint32_t fromMax = (1u << fromBits) - 1, toMax = (1u << toBits) - 1;
    return (value * toMax + fromMax / 2) / fromMax;
}

struct Layout {
    uint32_t format;
    uint8_t bytes;
    uint8_t aBits, rBits, gBits, bBits;   // packed from the high bit down: A R G B
};

const Layout s_layouts[] = {
    {SYS_D3DFMT_A8R8G8B8, 4, 8, 8, 8, 8}, {SYS_D3DFMT_X8R8G8B8, 4, 0, 8, 8, 8},
    {SYS_D3DFMT_R5G6B5, 2, 0, 5, 6, 5},   {SYS_D3DFMT_X1R5G5B5, 2, 0, 5, 5, 5},
    {SYS_D3DFMT_A1R5G5B5, 2, 1, 5, 5, 5}, {SYS_D3DFMT_A4R4G4B4, 2, 4, 4, 4, 4},
    {SYS_D3DFMT_X4R4G4B4, 2, 0, 4, 4, 4}, {SYS_D3DFMT_R8G8B8, 3, 0, 8, 8, 8},
};

const Layout* LayoutOf(uint32_t format) {
    for (const Layout& l : s_layouts)
        if (l.format == format)
            return &l;
    return nullptr;
}

}   // namespace

bool EncodeColor(uint32_t format, uint32_t argb, uint8_t* texel) {
    const Layout* l = LayoutOf(format);
    if (!l)
        return false;
    const uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    // Fields go in from the low bit up, blue first. For R5G6B5, 0xFFFF8000 gives green 32 << 5 and
    // red 31 << 11, together 0xFC00, stored as bytes 00 FC.
    uint32_t word = Scale(b, 8, l->bBits);
    uint32_t shift = l->bBits;
    word |= Scale(g, 8, l->gBits) << shift;
    shift += l->gBits;
    word |= Scale(r, 8, l->rBits) << shift;
    shift += l->rBits;
    if (l->aBits)
        word |= Scale(a, 8, l->aBits) << shift;
    for (uint32_t i = 0; i < l->bytes; ++i)
        texel[i] = uint8_t(word >> (8 * i));
    return true;
}

bool DecodeColor(uint32_t format, const uint8_t* texel, uint32_t* argb) {
    const Layout* l = LayoutOf(format);
    if (!l)
        return false;
    uint32_t word = 0;
    for (uint32_t i = 0; i < l->bytes; ++i)
        word |= uint32_t(texel[i]) << (8 * i);
    // Takes the lowest field off word, so the calls must follow the packing order: blue, green,
    // red, alpha.
    auto take = [&](uint32_t bits) {
        const uint32_t v = word & ((1u << bits) - 1);
        word >>= bits;
        return Scale(v, bits, 8);
    };
    const uint32_t b = take(l->bBits), g = take(l->gBits), r = take(l->rBits);
    // A format without alpha decodes as opaque; the test also keeps a width of 0 away from Scale.
    const uint32_t a = l->aBits ? take(l->aBits) : 0xFF;
    *argb = a << 24 | r << 16 | g << 8 | b;
    return true;
}

}   // namespace d3d9
