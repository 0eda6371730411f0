// The blitters between the block formats and the uncompressed ones: a
// decoder from every block format to "ARGB 8888" (and a few narrower
// targets), an encoder into every block format, the encoders that replace
// only the alpha or only the colour of the destination's blocks, and the
// moves between "DXTA" and the alpha half of "DXT3" and "DXT5".
//
// Decoders write only the pixels of a block that lie inside the region;
// encoders always write whole blocks, repeating the last pixel gathered
// for the places outside the region.
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtpal.h"
#include "engine/gr/img/imgpixel.h"
#include "engine/gr/img/imgreg.h"

#include "core/endian/endian.h"
#include "core/error/error.h"

#include <cstring>

using namespace IImg;

namespace {

#define BLT_ARGS                                                                                      \
    void *dest, const uint32_t * /*destPalette*/, const uint8_t * /*destInverse*/, uint32_t destPitch, \
        const void *source, const uint32_t * /*sourcePalette*/, uint32_t sourcePitch, Coord2u dims

// Calls fn(destBlock, sourceBlock, bx, by) for every block of the region.
template <class Fn>
void BlockWalk(void* dest, uint32_t destPitch, uint32_t destStep, const void* source, uint32_t sourcePitch,
               uint32_t sourceStep, Coord2u dims, Fn fn) {
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t by = 0; by * 4 < dims.y; ++by)
        for (uint32_t bx = 0; bx * 4 < dims.x; ++bx)
            fn(d + size_t(by) * destPitch + size_t(bx) * destStep, s + size_t(by) * sourcePitch + size_t(bx) * sourceStep,
               bx, by);
}

// A block as the library reads it: the codec's pixels, with "DXTN" moved
// back from its alpha into red and "DXTA" white.
void DecodeFormat(uint32_t pixels[16], const uint8_t* block, uint32_t format) {
    const ImgDxtModes modes = ImgDxtGetModes(format);
    ImgDxtDecodeBlock(pixels, block, modes.alphaEnc, modes.colorEnc);
    if (format == GR_FORMAT_DXTN) {
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = 0xFF000000u | (A(pixels[i]) << 16) | (pixels[i] & 0xFFFF);
    } else if (format == GR_FORMAT_DXTA) {
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] |= 0xFFFFFF;
    }
}

// The 16 pixels of the block at (bx, by) of an uncompressed region, in raster
// order; places outside the region repeat the pixel gathered before them.
template <class S, class Fn>
void Gather(uint32_t pixels[16], const uint8_t* source, uint32_t sourcePitch, Coord2u dims, uint32_t bx, uint32_t by,
            Fn pixelAt) {
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t py = by * 4 + y;
        const uint8_t* row = source + size_t(py) * sourcePitch;
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t i = 4 * y + x, px = bx * 4 + x;
            pixels[i] = (py < dims.y && px < dims.x) ? pixelAt(PxGet<S>(row, px), i) : pixels[i - 1];
        }
    }
}

uint32_t Same(uint32_t c) { return c; }

template <uint32_t FORMAT, class D, uint32_t (*NARROW)(uint32_t)>
void Decode(BLT_ARGS) {
    const uint32_t blockBytes = ImgFmtGetBlockBytes(FORMAT);
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t by = 0; by * 4 < dims.y; ++by) {
        for (uint32_t bx = 0; bx * 4 < dims.x; ++bx) {
            uint32_t pixels[16];
            DecodeFormat(pixels, s + size_t(by) * sourcePitch + size_t(bx) * blockBytes, FORMAT);
            for (uint32_t y = 0; y < 4 && by * 4 + y < dims.y; ++y) {
                uint8_t* row = d + size_t(by * 4 + y) * destPitch;
                for (uint32_t x = 0; x < 4 && bx * 4 + x < dims.x; ++x)
                    PxPut<D>(row, bx * 4 + x, NARROW(pixels[4 * y + x]));
            }
        }
    }
}

template <uint32_t FORMAT, class S, uint32_t (*WIDEN)(uint32_t)>
void Encode(BLT_ARGS) {
    const ImgDxtModes modes = ImgDxtGetModes(FORMAT);
    const auto* s = static_cast<const uint8_t*>(source);
    BlockWalk(dest, destPitch, ImgFmtGetBlockBytes(FORMAT), source, 0, 0, dims,
              [&](uint8_t* block, const uint8_t*, uint32_t bx, uint32_t by) {
                  uint32_t pixels[16];
                  Gather<S>(pixels, s, sourcePitch, dims, bx, by, [](uint32_t p, uint32_t) {
                      const uint32_t c = WIDEN(p);
                      // "DXTN" keeps red in its alpha part and a neutral red.
                      return FORMAT == GR_FORMAT_DXTN ? (R(c) << 24) | (128u << 16) | (c & 0xFFFF) : c;
                  });
                  uint32_t words[4], count;
                  ImgDxtEncodeBlock(words, &count, pixels, modes.alphaEnc, modes.colorEnc);
                  ImgDxtStoreWords(block, words, count);
              });
}

// "DXT3" and "DXT5" from "ARGB 8888", destination colour kept: only the
// alpha part is written.
template <uint32_t FORMAT>
void EncodeAlphaHalf(BLT_ARGS) {
    const ImgDxtModes modes = ImgDxtGetModes(FORMAT);
    const auto* s = static_cast<const uint8_t*>(source);
    BlockWalk(dest, destPitch, 16, source, 0, 0, dims, [&](uint8_t* block, const uint8_t*, uint32_t bx, uint32_t by) {
        uint32_t pixels[16];
        Gather<Px32>(pixels, s, sourcePitch, dims, bx, by, [](uint32_t p, uint32_t) { return p; });
        uint32_t words[4], resultCount;
        ImgDxtEncodeBlock(words, &resultCount, pixels, modes.alphaEnc, modes.colorEnc);
        ASSERT_MSG(resultCount == 4, "resultCount == 4");
        ImgDxtStoreWords(block, words, 2);
    });
}

// "DXT1" from "ARGB 8888" with one half of every pixel taken from the
// destination block as it decodes: its colour (keepRgb) or its alpha.
template <bool KEEP_RGB>
void EncodeDxt1Half(BLT_ARGS) {
    const auto* s = static_cast<const uint8_t*>(source);
    BlockWalk(dest, destPitch, 8, source, 0, 0, dims, [&](uint8_t* block, const uint8_t*, uint32_t bx, uint32_t by) {
        uint32_t old[16], pixels[16];
        ImgDxtDecodeBlock(old, block, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        Gather<Px32>(pixels, s, sourcePitch, dims, bx, by, [&](uint32_t p, uint32_t i) {
            return KEEP_RGB ? (p & 0xFF000000u) | (old[i] & 0xFFFFFF) : (old[i] & 0xFF000000u) | (p & 0xFFFFFF);
        });
        uint32_t words[4], resultCount;
        ImgDxtEncodeBlock(words, &resultCount, pixels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        ASSERT_MSG(resultCount == 2, "resultCount == 2");
        ImgDxtStoreWords(block, words, 2);
    });
}

// "DXT3" from "DXTA", colour kept: each alpha as the nibble
// (15 a + 128) / 255.
void Dxt3AlphaFromDxta(BLT_ARGS) {
    BlockWalk(dest, destPitch, 16, source, sourcePitch, 8, dims, [](uint8_t* block, const uint8_t* from, uint32_t,
                                                                    uint32_t) {
        uint32_t alphas[16];
        DxtAlphas(alphas, from);
        uint64_t bits = 0;
        for (uint32_t i = 0; i < 16; ++i)
            bits |= uint64_t((alphas[i] * 15 + 128) / 255) << (4 * i);
        EndianStore64(block, bits);
    });
}

// "DXT5" from "DXTA": the block becomes the alpha part; without flags the
// colour part decodes to white.
template <bool KEEP_COLOR>
void Dxt5FromDxta(BLT_ARGS) {
    BlockWalk(dest, destPitch, 16, source, sourcePitch, 8, dims, [](uint8_t* block, const uint8_t* from, uint32_t,
                                                                    uint32_t) {
        std::memcpy(block, from, 8);
        if (!KEEP_COLOR) {
            EndianStore32(block + 8, 0xFFFEFFFFu);
            EndianStore32(block + 12, 0);
        }
    });
}

// Blends onto a block format (with the halves the flags keep): the
// destination's block decoded, the region's pixels blended over it, the
// block encoded again; pixels outside the region stay as they decode.
template <uint32_t FORMAT, uint32_t FLAGS>
void BlendIntoBlock(BLT_ARGS) {
    const ImgDxtModes modes = ImgDxtGetModes(FORMAT);
    const auto* s = static_cast<const uint8_t*>(source);
    BlockWalk(dest, destPitch, ImgFmtGetBlockBytes(FORMAT), source, 0, 0, dims,
              [&](uint8_t* block, const uint8_t*, uint32_t bx, uint32_t by) {
                  uint32_t pixels[16];
                  DecodeFormat(pixels, block, FORMAT);
                  for (uint32_t y = 0; y < 4 && by * 4 + y < dims.y; ++y) {
                      const uint8_t* row = s + size_t(by * 4 + y) * sourcePitch;
                      for (uint32_t x = 0; x < 4 && bx * 4 + x < dims.x; ++x)
                          pixels[4 * y + x] = ImgBltMergePixel(PxGet<Px32>(row, bx * 4 + x), pixels[4 * y + x], FLAGS);
                  }
                  uint32_t words[4], count;
                  ImgDxtEncodeBlock(words, &count, pixels, modes.alphaEnc, modes.colorEnc);
                  ImgDxtStoreWords(block, words, count);
              });
}

struct Entry {
    uint32_t dest, source, flags;
    ImgBltFn fn;
};

constexpr uint32_t F_ARGB8888 = GR_FORMAT_ARGB8888;
constexpr uint32_t BLEND = GR_BLT_BLEND;
constexpr uint32_t BLEND_COLOR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t BLEND_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

const Entry s_blockBlitters[] = {
    // Decoders.
    {F_ARGB8888, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_DXT1, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXT2, 0, Decode<GR_FORMAT_DXT2, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXT3, 0, Decode<GR_FORMAT_DXT3, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXT4, 0, Decode<GR_FORMAT_DXT4, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXT5, 0, Decode<GR_FORMAT_DXT5, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXTA, 0, Decode<GR_FORMAT_DXTA, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXTL, 0, Decode<GR_FORMAT_DXTL, Px32, Same>},
    {F_ARGB8888, GR_FORMAT_DXTN, 0, Decode<GR_FORMAT_DXTN, Px32, Same>},
    {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_DXT1, Px16, ToRgb565>},
    {GR_FORMAT_L8, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_DXT1, Px8, ToL8>},
    {GR_FORMAT_A8, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_DXT1, Px8, ToA8>},
    {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0, Decode<GR_FORMAT_DXT1, Px16, ToArgb1555>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0, Decode<GR_FORMAT_DXT2, Px16, ToArgb4444>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0, Decode<GR_FORMAT_DXT3, Px16, ToArgb4444>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0, Decode<GR_FORMAT_DXT4, Px16, ToArgb4444>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0, Decode<GR_FORMAT_DXT5, Px16, ToArgb4444>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0, Decode<GR_FORMAT_DXTA, Px16, ToArgb4444>},
    {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0, Decode<GR_FORMAT_DXTL, Px16, ToRgb565>},
    // Encoders.
    {GR_FORMAT_DXT1, F_ARGB8888, 0, Encode<GR_FORMAT_DXT1, Px32, Same>},
    {GR_FORMAT_DXT2, F_ARGB8888, 0, Encode<GR_FORMAT_DXT2, Px32, Same>},
    {GR_FORMAT_DXT3, F_ARGB8888, 0, Encode<GR_FORMAT_DXT3, Px32, Same>},
    {GR_FORMAT_DXT4, F_ARGB8888, 0, Encode<GR_FORMAT_DXT4, Px32, Same>},
    {GR_FORMAT_DXT5, F_ARGB8888, 0, Encode<GR_FORMAT_DXT5, Px32, Same>},
    {GR_FORMAT_DXTA, F_ARGB8888, 0, Encode<GR_FORMAT_DXTA, Px32, Same>},
    {GR_FORMAT_DXTL, F_ARGB8888, 0, Encode<GR_FORMAT_DXTL, Px32, Same>},
    {GR_FORMAT_DXTN, F_ARGB8888, 0, Encode<GR_FORMAT_DXTN, Px32, Same>},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0, Encode<GR_FORMAT_DXT5, Px16, FromArgb4444>},
    // Half of the destination kept.
    {GR_FORMAT_DXT3, F_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, EncodeAlphaHalf<GR_FORMAT_DXT3>},
    {GR_FORMAT_DXT5, F_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, EncodeAlphaHalf<GR_FORMAT_DXT5>},
    {GR_FORMAT_DXT1, F_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, EncodeDxt1Half<true>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt3AlphaFromDxta},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, Dxt5FromDxta<true>},
    {GR_FORMAT_DXT1, F_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA, EncodeDxt1Half<false>},
    // Alpha into a white block.
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, Dxt5FromDxta<false>},
    // Blends.
    {GR_FORMAT_DXT1, F_ARGB8888, BLEND, BlendIntoBlock<GR_FORMAT_DXT1, BLEND>},
    {GR_FORMAT_DXT3, F_ARGB8888, BLEND, BlendIntoBlock<GR_FORMAT_DXT3, BLEND>},
    {GR_FORMAT_DXT5, F_ARGB8888, BLEND, BlendIntoBlock<GR_FORMAT_DXT5, BLEND>},
    {GR_FORMAT_DXT1, F_ARGB8888, BLEND_COLOR, BlendIntoBlock<GR_FORMAT_DXT1, BLEND_COLOR>},
    {GR_FORMAT_DXT3, F_ARGB8888, BLEND_COLOR, BlendIntoBlock<GR_FORMAT_DXT3, BLEND_COLOR>},
    {GR_FORMAT_DXT5, F_ARGB8888, BLEND_COLOR, BlendIntoBlock<GR_FORMAT_DXT5, BLEND_COLOR>},
    {GR_FORMAT_DXT1, F_ARGB8888, BLEND_ALPHA, BlendIntoBlock<GR_FORMAT_DXT1, BLEND_ALPHA>},
    {GR_FORMAT_DXT3, F_ARGB8888, BLEND_ALPHA, BlendIntoBlock<GR_FORMAT_DXT3, BLEND_ALPHA>},
    {GR_FORMAT_DXT5, F_ARGB8888, BLEND_ALPHA, BlendIntoBlock<GR_FORMAT_DXT5, BLEND_ALPHA>},
};

#undef BLT_ARGS

}  // namespace

void ImgBltRegisterBlock() {
    constexpr uint32_t count = sizeof(s_blockBlitters) / sizeof(s_blockBlitters[0]);
    static_assert(count == 43);
    static ImgBlitterFn* s_blitters[count];
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = s_blockBlitters[i];
        if (!s_blitters[i])
            s_blitters[i] = new ImgBlitterFn(e.dest, e.source, e.flags, e.fn);
        ImgBltRegister(s_blitters[i]);
    }
}
