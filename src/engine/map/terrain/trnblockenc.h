// The block encoders of the terrain's textures, which are built directly in
// block-compressed form: light values into BC3 ("DXT5") blocks, up to three
// BC2 ("DXT3") tile-texture blocks merged by their alpha into a BC1
// ("DXT1") block, and 2 x 2 BC1 blocks into one BC1 block of the next level.
//
// Blocks are little-endian as the formats define them; texel i of a block
// is row i / 4, column i % 4. Inside, colours stay 5-6-5 channel values
// and a BC1 palette is always the four-colour one: c0, c1,
// (2 c0 + c1 + 1) / 3 and (c0 + 2 c1 + 1) / 3 per channel. The encoders
// work on the caller's buffers and their own stack, so any thread may call
// them.
#pragma once

#include <cstdint>

constexpr uint32_t TRN_BC1_BYTES = 8;
constexpr uint32_t TRN_BC3_BYTES = 16;

// Encodes 4 rows of 4 light values (stride bytes apart) into a BC3 block:
// the alpha half holds 255 - v in the eight-value mode between 255 - min and
// 255 - max, the colour half is colorWord (both 5-6-5 endpoints) with every
// index 0. Then writes the four 2 x 2 averages (sum / 4, truncated) as a
// 2 x 2 square at half, with the same stride; half may lie in the source's
// buffer (all 16 values are read first).
void TrnEncodeLightBlock(const uint8_t* source, uint32_t stride, uint32_t colorWord, uint8_t block[TRN_BC3_BYTES],
                         uint8_t* half);

// Merges three BC2 blocks, bottom layer first, by their 4-bit alphas over
// the bottom layer's colours into one BC1 block. A fully opaque top layer is
// taken as it is, and fully transparent layers are skipped.
void TrnComposeLayers(const uint8_t* const layers[3], uint8_t block[TRN_BC1_BYTES]);

// One BC1 block of the next level from source[0], source[1] (the top row)
// and source[stride], source[stride + 1] (the bottom row), stride counted
// in blocks: each texel the average of a 2 x 2 square of theirs.
void TrnEncodeMipBlock(const uint8_t* source, uint32_t stride, uint8_t block[TRN_BC1_BYTES]);

// The BC1 encoding the compositor and the mip encoder share: the endpoints
// are the darkest and brightest of the 16 colours by 3 r + 5 g + b, every
// texel takes the nearest of four steps between them. Colours are 5-6-5
// channel values: red (0..31), green (0..63), blue (0..31) per texel.
void TrnEncodeColorBlock(const uint8_t rgb[16][3], uint8_t block[TRN_BC1_BYTES]);
