// DXT1 (BC1) block decoding: 4 x 4 texels in 8 bytes, two RGB565 end
// colours and sixteen 2-bit indices. The image library and the program's
// own dialog pictures share it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t IMG_DXT1_BLOCK_BYTES = 8;

// Decodes one block into 16 texels, row by row, each as ARGB (alpha 0 for
// the transparent texel of a three-colour block, else 0xFF).
void ImgDxt1DecodeBlock(const uint8_t block[IMG_DXT1_BLOCK_BYTES], uint32_t texels[16]);

// The bytes of a width x height image: whole blocks, sizes rounded up to 4.
size_t ImgDxt1Bytes(uint32_t width, uint32_t height);

// Decodes a whole image of width x height texels (multiples of 4) into
// pixels (width * height ARGB values, rows without padding). False, with
// nothing written, when the sizes are not multiples of 4, are 0 or too
// large (over IMG_DXT1_MAX_SIDE), or the data is shorter than the image.
constexpr uint32_t IMG_DXT1_MAX_SIDE = 4096;
bool ImgDxt1Decode(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height, uint32_t* pixels);
