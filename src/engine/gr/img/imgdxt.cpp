// The codec's decoding side and its shared bits: the selectors of each
// format, the alpha parts and whole blocks.
#include "engine/gr/img/imgdxt.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/img/imgdxtpal.h"
#include "engine/gr/img/imgfmt.h"

using namespace IImg;

namespace {

// Indexed by format - GR_FORMAT_DXT1, so the rows must stay in the order of the format constants.
constexpr ImgDxtModes s_modes[] = {
    {IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN},                // DXT1
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED},       // DXT2
    {IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN},               // DXT3
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED},   // DXT4
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},           // DXT5
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE},            // DXTA
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED},      // DXTL
    {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN},           // DXTN
};
// Stops the build when a block format is added without a row; it checks the count, not the order.
static_assert(sizeof(s_modes) / sizeof(s_modes[0]) == GR_FORMATS - GR_FORMAT_DXT1);

// The 16 texels of a colour part, each palette entry or'd with alpha.
void DecodeColor(uint32_t pixels[16], const uint8_t* part, uint32_t alpha, bool oneBitAlpha) {
    // The order of the two ends as 16-bit numbers also selects the palette mode, so they are
    // compared raw, before expansion to 8-bit channels.
    const uint32_t c0 = EndianLoad16(part), c1 = EndianLoad16(part + 2);
    uint32_t pal[4];
    DxtColorPalette(pal, c0, c1);
    for (uint32_t& entry : pal)
        entry |= alpha;
    // Only entry 3 turns transparent, and it keeps its colour: ends 0x001F and 0xF800 give
    // 0x00800080.
    if (oneBitAlpha && c0 <= c1)
        pal[3] &= 0xFFFFFF;
    // Texel 0 sits in the lowest two bits: an index word of 0xE4 gives texels 0 to 3 the indices
    // 0, 1, 2, 3.
    const uint32_t indices = EndianLoad32(part + 4);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = pal[(indices >> (2 * i)) & 3];
}

uint32_t Channel(uint32_t pixel, uint32_t shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

ImgDxtModes ImgDxtGetModes(uint32_t format) {
    // A format below GR_FORMAT_DXT1 would wrap the unsigned subtraction to a huge index.
    ASSERT(ImgFmtClassify(format) & IMG_FMT_COMPRESSED);
    return s_modes[format - GR_FORMAT_DXT1];
}

void ImgDxtStoreWords(uint8_t* block, const uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        EndianStore32(block + 4 * i, words[i]);
}

void ImgDxtDecodeAlpha(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block) {
    uint32_t alphas[16];
    DxtAlphas(alphas, block);
    // Keeps the colour bytes, so the colour must already be in pixels when this runs.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | (alphas[i] << 24);
}

void ImgDxtDecodeExplicitAlpha(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block) {
    const uint64_t bits = EndianLoad64(block);
    // Multiplying by 17 spreads 0 to 15 exactly over 0 to 255: nibble 8 becomes 136 and 15 becomes
    // 255.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0xFFFFFF) | (uint32_t((bits >> (4 * i)) & 15) * 17 << 24);
}

void ImgDxtDecodeBlock(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block, uint32_t alphaEnc, uint32_t colorEnc) {
    switch (alphaEnc) {
    case IMG_DXT_ALPHA_ONE_BIT:
        DecodeColor(pixels, block, 0xFF000000u, true);
        break;
    case IMG_DXT_ALPHA_EXPLICIT:
    case IMG_DXT_ALPHA_INTERPOLATED:
        // Such a block is its 8-byte alpha part alone, so there is nothing to read after it. The
        // pixels are zeroed because the alpha decoders keep whatever colour they find.
        if (colorEnc == IMG_DXT_COLOR_NONE) {
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = 0;
        } else {
            // Alpha stays 0 until the alpha part fills it in, and one-bit transparency is off even
            // when c0 <= c1.
            DecodeColor(pixels, block + IMG_DXT_PART_BYTES, 0, false);
        }
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, block);
        else
            ImgDxtDecodeAlpha(pixels, block);
        break;
    default:
        ASSERT_NO_DEFAULT(alphaEnc);
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = 0;
        // Skips the colour finishing below, so the tile stays all zero.
        return;
    }
    if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            // Nothing can be divided by an alpha of 0; such a texel keeps its palette colour.
            if (!a)
                continue;
            uint32_t out = a << 24;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                // Divides by alpha, rounding to nearest: a stored 66 under alpha 136 gives (16830
                // + 68) / 136 = 124. A channel above its alpha would pass 255, as 200 under 100
                // gives 510, hence the clamp.
                const uint32_t c = (Channel(pixels[i], shift) * 255 + a / 2) / a;
                out |= (c < 255 ? c : 255) << shift;
            }
            pixels[i] = out;
        }
    } else if (colorEnc == IMG_DXT_COLOR_NORMALISED) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            // Alpha served as the brightness, so the result is opaque. A channel of 255 under
            // alpha 128 becomes (32640 + 128) / 255 = 128.
            uint32_t out = 0xFF000000u;
            for (uint32_t shift = 0; shift < 24; shift += 8)
                out |= ((Channel(pixels[i], shift) * a + 128) / 255) << shift;
            pixels[i] = out;
        }
    }
}

size_t ImgDxt1Bytes(uint32_t width, uint32_t height) {
    // Partial blocks count as whole ones: 5 x 4 texels take two blocks, 16 bytes.
    return size_t((width + 3) / 4) * ((height + 3) / 4) * IMG_DXT1_BLOCK_BYTES;
}

bool ImgDxt1Decode(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height, uint32_t* pixels) {
    // The side limit comes before the size calculation and keeps it small: at most 1024 x 1024
    // blocks, 8 MiB.
    if (!width || !height || (width & 3) || (height & 3) || width > IMG_DXT1_MAX_SIDE || height > IMG_DXT1_MAX_SIDE)
        return false;
    // Data longer than the image is accepted and the rest ignored.
    if (!data || bytes < ImgDxt1Bytes(width, height))
        return false;
    const uint32_t blocksX = width / 4;
    uint32_t texels[16];
    for (uint32_t by = 0; by < height / 4; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            // Blocks are stored row by row: in an 8-texel-wide image, block (1, 1) is number 3 and
            // starts at byte 24.
            ImgDxtDecodeBlock(texels, data + (size_t(by) * blocksX + bx) * IMG_DXT1_BLOCK_BYTES,
                              IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
            // Spreads the tile over four picture rows: at width 8, texel (2, 1) of block (1, 1)
            // goes to 5 * 8 + 4 + 2 = 46.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    pixels[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
        }
    }
    return true;
}
