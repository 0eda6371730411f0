// The DXT block codec: one 4 x 4 tile of "ARGB 8888" pixels to a block of
// any of the eight block formats ("DXT1" to "DXT5", "DXTA", "DXTL", "DXTN")
// and back. Tiles are 16 pixels in row order (texel i = 4 * row + column);
// blocks are little-endian: an 8-byte alpha part (explicit 4-bit alphas, or
// two 8-bit ends and 3-bit indices) first where the format has one, then the
// 8-byte colour part (two "RGB 565" ends, 2-bit indices).
//
// Two selectors say how a block is made and read:
//   alphaEnc 1  the colour part alone, alpha on/off through its
//               three-colour mode; 2 an explicit alpha part; 3 an
//               interpolated one. The encoder also takes 0: a colour part
//               alone, every pixel opaque.
//   colorEnc 0  plain colour; 1 premultiplied by alpha; 2 normalised (the
//               alpha part holds the brightest channel, the colour part the
//               colour divided by it); 3 no colour part.
// The blitters, the mip filters and the dialog pictures all decode through
// ImgDxtDecodeBlock. The codec reads "DXTN" as it reads "DXT5"; moving its
// alpha back into red is the blitters' business.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t IMG_DXT_TEXELS = 16;
constexpr uint32_t IMG_DXT_PART_BYTES = 8;   // one colour or alpha part

constexpr uint32_t IMG_DXT_ALPHA_OPAQUE = 0;
constexpr uint32_t IMG_DXT_ALPHA_ONE_BIT = 1;
constexpr uint32_t IMG_DXT_ALPHA_EXPLICIT = 2;
constexpr uint32_t IMG_DXT_ALPHA_INTERPOLATED = 3;

constexpr uint32_t IMG_DXT_COLOR_PLAIN = 0;
constexpr uint32_t IMG_DXT_COLOR_PREMULTIPLIED = 1;
constexpr uint32_t IMG_DXT_COLOR_NORMALISED = 2;
constexpr uint32_t IMG_DXT_COLOR_NONE = 3;

struct ImgDxtModes {
    uint32_t alphaEnc, colorEnc;
};
// The selectors for converting between true colour and a block of a block
// format (asserts that the format is one).
ImgDxtModes ImgDxtGetModes(uint32_t format);

// Encodes one tile, whose pixels it may change, into out: the alpha part's
// two words first (alphaEnc 2 or 3), then the colour part's (c0 | c1 << 16,
// indices) unless colorEnc is 3. *count is the number of words written.
void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* count, uint32_t pixels[IMG_DXT_TEXELS], uint32_t alphaEnc,
                       uint32_t colorEnc);
// Decodes one block of any of the eight formats. alphaEnc is 1, 2 or 3
// (other values assert "No valid case for switch variable 'alphaEnc'").
// Every bit pattern decodes.
void ImgDxtDecodeBlock(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block, uint32_t alphaEnc, uint32_t colorEnc);

// The colour encoder: pixels whose alpha is at least alphaThreshold take
// part; with all 16 of them the block is in four-colour order (c0 > c1),
// otherwise in three-colour order with index 3 for the others.
void ImgDxtEncodeColor(uint16_t endpoints[2], uint32_t* indices, const uint32_t pixels[IMG_DXT_TEXELS],
                       uint32_t alphaThreshold);

// The alpha parts alone, as two words; decoding replaces only the alpha
// bytes of the pixels.
void ImgDxtEncodeAlpha(uint32_t block[2], const uint32_t pixels[IMG_DXT_TEXELS]);
void ImgDxtDecodeAlpha(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block);
void ImgDxtEncodeExplicitAlpha(uint32_t block[2], const uint32_t pixels[IMG_DXT_TEXELS]);
void ImgDxtDecodeExplicitAlpha(uint32_t pixels[IMG_DXT_TEXELS], const uint8_t* block);

// A colour part whose 16 texels come as close to one "ARGB 8888" colour as
// the 565 palette permits, in three-colour mode only where allowed.
void ImgDxtEncodeSolidBlock(uint32_t block[2], uint32_t color, bool allowThreeColor);
// a0 = a1 = alpha, every index 0; asserts "alpha <= 0xff".
void ImgDxtEncodeSolidAlpha(uint32_t block[2], uint32_t alpha);

// Writes count words little-endian.
void ImgDxtStoreWords(uint8_t* block, const uint32_t* words, uint32_t count);

// ---------------------------------------------------------------------------
// Whole "DXT1" pictures (the program's own dialog art).

constexpr uint32_t IMG_DXT1_BLOCK_BYTES = 8;

// The bytes of a width x height image: whole blocks, sizes rounded up to 4.
size_t ImgDxt1Bytes(uint32_t width, uint32_t height);

// Decodes a whole image of width x height texels (multiples of 4) into
// pixels (width * height ARGB values, rows without padding). False, with
// nothing written, when the sizes are not multiples of 4, are 0 or too
// large (over IMG_DXT1_MAX_SIDE), or the data is shorter than the image.
constexpr uint32_t IMG_DXT1_MAX_SIDE = 4096;
bool ImgDxt1Decode(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height, uint32_t* pixels);
