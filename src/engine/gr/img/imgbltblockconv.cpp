// The blitters from one block format to another that never leave the block
// domain: the alpha half of each block is moved, rebuilt or re-quantised,
// and the colour half is kept wherever the target reads it the same way.
// Only blocks whose alpha is mixed are decoded and encoded again.
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtpal.h"
#include "engine/gr/img/imgpixel.h"
#include "engine/gr/img/imgreg.h"

#include "core/endian/endian.h"
#include "core/error/error.h"

#include <cstring>

using namespace IImg;

namespace {

// Parameter list shared by the blitters below, so that each matches ImgBltFn. The palette and
// inverse-table parameters stay unnamed because block data is converted without them.
#define BLT_ARGS                                                                                      \
    void *dest, const uint32_t * /*destPalette*/, const uint8_t * /*destInverse*/, uint32_t destPitch, \
        const void *source, const uint32_t * /*sourcePalette*/, uint32_t sourcePitch, Coord2u dims

// Calls fn(destBlock, sourceBlock) for every block of the region.
template <uint32_t DEST_BYTES, uint32_t SOURCE_BYTES, class Fn>
void ForBlocks(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, Coord2u dims, Fn fn) {
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    // The region is in pixels and rounds up to whole blocks: 2 x 2 gives one block, 4 x 6 one
    // column of two rows. A zero dimension calls fn for nothing. Each pitch is the byte step
    // between rows of blocks, and bytes between the last block and the next row stay untouched.
    const uint32_t columns = (dims.x + 3) / 4, rows = (dims.y + 3) / 4;
    for (uint32_t by = 0; by < rows; ++by, d += destPitch, s += sourcePitch)
        for (uint32_t bx = 0; bx < columns; ++bx)
            fn(d + size_t(bx) * DEST_BYTES, s + size_t(bx) * SOURCE_BYTES);
}

// A copy of the 8-byte colour half, so it stays valid after the block it was read from is
// overwritten. Pixel i has its index in bits 2i and 2i + 1. ReadsOpaque ANDs the high bit of each
// pair onto its low bit; the mask drops hits that straddle two pairs, so indices 0xE (pixel 0 is
// 2, pixel 1 is 3) leave only bit 2.
struct ColorPart {
    uint32_t c0, c1, indices;
    explicit ColorPart(const uint8_t* part)
        : c0(EndianLoad16(part)), c1(EndianLoad16(part + 2)), indices(EndianLoad32(part + 4)) {}
    // Equal ends count as three-colour, where index 3 is transparent in "DXT1".
    bool FourColor() const { return c0 > c1; }
    bool IndexIs3(uint32_t i) const { return ((indices >> (2 * i)) & 3) == 3; }
    // Whether "DXT1" reads the part as the formats with an alpha part do:
    // only its three-colour index 3 differs (transparent there).
    bool ReadsOpaque() const { return FourColor() || !(indices & (indices >> 1) & 0x55555555u); }
};

// The order of c0 and c1 selects the four- or three-colour reading, so callers must pass the ends
// already ordered.
void StoreColor(uint8_t* part, uint32_t c0, uint32_t c1, uint32_t indices) {
    EndianStore16(part, uint16_t(c0));
    EndianStore16(part + 2, uint16_t(c1));
    EndianStore32(part + 4, indices);
}

// An opaque "DXT1" block for 16 decoded pixels.
void EncodeDxt1(uint8_t* block, uint32_t pixels[16], uint32_t alphaEnc, uint32_t colorEnc) {
    // Four words leave room for an encoding with an alpha part; a "DXT1" target holds just two,
    // hence the check before storing.
    uint32_t words[4], resultCount;
    ImgDxtEncodeBlock(words, &resultCount, pixels, alphaEnc, colorEnc);
    ASSERT_MSG(resultCount == 2, "resultCount == 2");
    ImgDxtStoreWords(block, words, 2);
}

void ImgBltDxt1ToDxt3(BLT_ARGS) {
    ForBlocks<16, 8>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        const ColorPart colour(s);
        // Starts with every nibble at 15 and clears those of transparent pixels: index 3 at pixel
        // 0 alone makes the first byte 0xF0.
        uint64_t alpha = ~uint64_t(0);
        if (!colour.FourColor())
            for (uint32_t i = 0; i < 16; ++i)
                if (colour.IndexIs3(i))
                    alpha &= ~(uint64_t(15) << (4 * i));
        EndianStore64(d, alpha);
        std::memcpy(d + 8, s, 8);
    });
}

void ImgBltDxt1ToDxt5(BLT_ARGS) {
    ForBlocks<16, 8>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        const ColorPart colour(s);
        if (colour.FourColor()) {
            // Both ends 255 and every index 7, which reads as 255 when the first end is not the
            // larger.
            std::memset(d, 0xFF, 8);
        } else {
            uint32_t pixels[16], words[2];
            // Only the alpha is encoded from these pixels, so their colour can be left at zero.
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = colour.IndexIs3(i) ? 0 : 0xFF000000u;
            ImgDxtEncodeAlpha(words, pixels);
            ImgDxtStoreWords(d, words, 2);
        }
        std::memcpy(d + 8, s, 8);
    });
}

void ImgBltDxt3ToDxt1(BLT_ARGS) {
    ForBlocks<8, 16>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        const uint32_t w0 = EndianLoad32(s), w1 = EndianLoad32(s + 4);
        const ColorPart colour(s + 8);
        // Opaque alpha alone does not allow the copy: a three-colour part using index 3 would turn
        // transparent in "DXT1".
        if (w0 == 0xFFFFFFFF && w1 == 0xFFFFFFFF && colour.ReadsOpaque()) {
            std::memcpy(d, s + 8, 8);
        } else if (w0 == 0 && w1 == 0) {
            // Equal ends force the three-colour reading, which makes index 3 transparent for all
            // 16 pixels.
            StoreColor(d, colour.c0, colour.c0, 0xFFFFFFFF);
        } else {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            EncodeDxt1(d, pixels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        }
    });
}

void ImgBltDxt5ToDxt3(BLT_ARGS) {
    ForBlocks<16, 16>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        uint32_t alphas[16];
        DxtAlphas(alphas, s);
        uint64_t bits = 0;
        // Rounds 0..255 to the nearest nibble: 219 gives (3285 + 128) / 255 = 13. The widening to
        // 64 bits comes before the shift, which reaches 60.
        for (uint32_t i = 0; i < 16; ++i)
            bits |= uint64_t((alphas[i] * 15 + 128) / 255) << (4 * i);
        EndianStore64(d, bits);
        std::memcpy(d + 8, s + 8, 8);
    });
}

void ImgBltDxtlToDxt1(BLT_ARGS) {
    ForBlocks<8, 16>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        const uint32_t i0 = s[0], i1 = s[1];
        const uint64_t bits = DxtAlphaBits(s);
        // Index 0 reads the first end, and index 7 reads 255 when i0 <= i1. Other uniformly bright
        // blocks miss this test and take the decoding path.
        const bool full = (i0 == 255 && bits == 0) || (i0 <= i1 && bits == 0xFFFFFFFFFFFFull);
        // The first pattern is index 1 in all sixteen 3-bit fields, which reads the second end.
        const bool none = (i1 == 0 && bits == 0x249249249249ull) || (i0 == 0 && bits == 0);
        if (full && ColorPart(s + 8).ReadsOpaque()) {
            std::memcpy(d, s + 8, 8);
        } else if (none) {
            // 1 > 0 selects the four-colour reading, so the block is opaque, and index 1
            // everywhere picks the black end.
            StoreColor(d, 0x0001, 0x0000, 0x55555555);
        } else {
            // Decoding applies the intensity; the block encodes opaque.
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, s, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED);
            EncodeDxt1(d, pixels, IMG_DXT_ALPHA_OPAQUE, IMG_DXT_COLOR_PREMULTIPLIED);
        }
    });
}

// The destination keeps its colours and takes the source's transparency.
void ImgBltDxt1TakeAlpha(BLT_ARGS) {
    ForBlocks<8, 8>(dest, destPitch, source, sourcePitch, dims, [](uint8_t* d, const uint8_t* s) {
        const ColorPart from(s), to(d);
        // Neither block has a transparent pixel, so the destination already matches and keeps its
        // indices.
        if (from.FourColor() && to.FourColor())
            return;
        // Both blocks are wholly transparent already.
        if (!from.FourColor() && !to.FourColor() && from.c0 < from.c1 && to.c0 < to.c1 &&
            from.indices == 0xFFFFFFFF && to.indices == 0xFFFFFFFF)
            return;
        uint32_t indices = 0;
        if (!from.FourColor())
            for (uint32_t i = 0; i < 16; ++i)
                if (from.IndexIs3(i))
                    indices |= 3u << (2 * i);
        // Smaller end first gives the three-colour reading that index 3 needs. Pixels that are not
        // holes get index 0, the smaller end: ends 0x8000, 0x0010 with holes at pixels 0 and 3
        // become 0x0010, 0x8000, 0xC3.
        StoreColor(d, to.c0 < to.c1 ? to.c0 : to.c1, to.c0 < to.c1 ? to.c1 : to.c0, indices);
    });
}

// Serves "DXT3" and "DXT5" alike, since both keep alpha in the first 8 bytes; source and
// destination must share the format.
void ImgBltDxtTakeAlphaBlock(BLT_ARGS) {
    ForBlocks<16, 16>(dest, destPitch, source, sourcePitch, dims,
                      [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); });
}

#undef BLT_ARGS

}  // namespace

void ImgBltRegisterBlockConv() {
    struct Entry {
        uint32_t dest, source, flags;
        ImgBltFn fn;
    };
    // Keys list the destination before the source, the reverse of the function names.
    static const Entry s_entries[] = {
        {GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, ImgBltDxt1ToDxt3},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, ImgBltDxt1ToDxt5},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, ImgBltDxt3ToDxt1},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, ImgBltDxt5ToDxt3},
        {GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, ImgBltDxtlToDxt1},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, ImgBltDxt1TakeAlpha},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, ImgBltDxtTakeAlphaBlock},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, ImgBltDxtTakeAlphaBlock},
    };
    constexpr uint32_t count = sizeof(s_entries) / sizeof(s_entries[0]);
    // Static, so the pointers start null and a repeated call registers the same objects again
    // instead of allocating new ones.
    static ImgBlitterFn* s_blitters[count];
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = s_entries[i];
        if (!s_blitters[i])
            s_blitters[i] = new ImgBlitterFn(e.dest, e.source, e.flags, e.fn);
        ImgBltRegister(s_blitters[i]);
    }
}
