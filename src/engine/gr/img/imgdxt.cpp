#include "engine/gr/img/imgdxt.h"

namespace {

uint32_t Expand565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// (a * wa + b * wb) / (wa + wb) on every colour channel, alpha opaque.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((Channel(a, shift) * wa + Channel(b, shift) * wb) / (wa + wb)) << shift;
    return out;
}

}  // namespace

void ImgDxt1DecodeBlock(const uint8_t block[IMG_DXT1_BLOCK_BYTES], uint32_t texels[16]) {
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    const uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    uint32_t palette[4];
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    if (c0 > c1) {
        palette[2] = Mix(palette[0], palette[1], 2, 1);
        palette[3] = Mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;   // transparent black
    }
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                             (uint32_t(block[7]) << 24);
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = palette[(indices >> (2 * i)) & 3];
}

size_t ImgDxt1Bytes(uint32_t width, uint32_t height) {
    return size_t((width + 3) / 4) * ((height + 3) / 4) * IMG_DXT1_BLOCK_BYTES;
}

bool ImgDxt1Decode(const uint8_t* data, size_t bytes, uint32_t width, uint32_t height, uint32_t* pixels) {
    if (!width || !height || (width & 3) || (height & 3) || width > IMG_DXT1_MAX_SIDE || height > IMG_DXT1_MAX_SIDE)
        return false;
    if (!data || bytes < ImgDxt1Bytes(width, height))
        return false;
    const uint32_t blocksX = width / 4;
    uint32_t texels[16];
    for (uint32_t by = 0; by < height / 4; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            ImgDxt1DecodeBlock(data + (size_t(by) * blocksX + bx) * IMG_DXT1_BLOCK_BYTES, texels);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    pixels[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
        }
    }
    return true;
}
