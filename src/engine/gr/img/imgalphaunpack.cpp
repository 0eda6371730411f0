/*
 * Reads and rewrites the alpha of images in memory. Unpackers are registered in a hash under a key
 * made of format and half, and ImgUnpack looks one up once, then runs it on each level in place.
 * Both unpackers pass alpha through ImgUnpackAlpha and differ in how they reach it: straight from
 * the pixel, or by decoding and encoding a block's alpha half. Registration has to come before the
 * first ImgUnpack. The "DXT5" sampler stands apart and needs no registration.
 */
#include "engine/gr/img/imgalphaunpack.h"

#include "core/error/error.h"
#include "engine/gr/img/imgdxt.h"

#include <cstddef>

namespace {

THash<ImgUnpacker, THashKeyVal<uint32_t>>& UnpackHash() {
    static THash<ImgUnpacker, THashKeyVal<uint32_t>> s_unpackHash(&ImgUnpacker::m_hashLink);
    return s_unpackHash;
}

// The half sits in the lowest bit, so a key of 2 would look like 0 here; ImgUnpackFind turns away
// keys above 1 before it gets this far.
uint32_t UnpackKey(uint32_t format, uint32_t key) { return (format << 1) | (key & 1); }

class ArgbUnpacker final : public ImgUnpacker {
public:
    ArgbUnpacker(uint32_t key) : ImgUnpacker(GR_FORMAT_ARGB8888, key), m_unpackKey(key) {}

    void Unpack(void* bits, Coord2u dims) const override {
        auto* p = static_cast<uint32_t*>(bits);
        const size_t count = size_t(dims.x) * dims.y;
        for (size_t i = 0; i < count; ++i)
            p[i] = (p[i] & 0x00FFFFFFu) | (ImgUnpackAlpha(p[i] >> 24, m_unpackKey) << 24);
    }

private:
    uint32_t m_unpackKey;
};

class Dxt5Unpacker final : public ImgUnpacker {
public:
    Dxt5Unpacker(uint32_t key) : ImgUnpacker(GR_FORMAT_DXT5, key), m_unpackKey(key) {}

    // Blocks whose first end value is 0 are left as they are.
    void Unpack(void* bits, Coord2u dims) const override {
        auto* block = static_cast<uint8_t*>(bits);
        // Partly filled blocks count as whole ones: 5 x 4 texels take two blocks.
        const size_t blocks = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t b = 0; b < blocks; ++b, block += 16) {
            if (!block[0])
                continue;
            uint32_t pixels[IMG_DXT_TEXELS] = {};
            ImgDxtDecodeAlpha(pixels, block);
            for (uint32_t& p : pixels)
                p = ImgUnpackAlpha(p >> 24, m_unpackKey) << 24;
            uint32_t words[2];
            ImgDxtEncodeAlpha(words, pixels);
            // Two words cover the first 8 bytes, the alpha half, so the colour half in bytes 8 to
            // 15 keeps its bits.
            ImgDxtStoreWords(block, words, 2);
        }
    }

private:
    uint32_t m_unpackKey;
};

}  // namespace

uint32_t ImgSampleDxt5Alpha(const void* bits, uint32_t format, Coord2u dims, CVector2 uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    if (!bits || format != GR_FORMAT_DXT5 || !dims.x || !dims.y)
        return 255;
    // Written as a negated range test because a comparison with NaN is false, which sends NaN down
    // this path too.
    if (!(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1))
        return 255;
    // The scale is dims - 1, so uv 1 lands on the last texel: with 4 texels, 0.5 gives floor(1.5)
    // = 1.
    const uint32_t x = uint32_t(MathFloorToInt(uv.x * float(dims.x - 1)));
    const uint32_t y = uint32_t(MathFloorToInt(uv.y * float(dims.y - 1)));
    const size_t blockIndex = size_t(y / 4) * ((dims.x + 3) / 4) + x / 4;
    const auto* block = static_cast<const uint8_t*>(bits) + blockIndex * 16;
    const uint32_t texel = 4 * (y % 4) + (x % 4);
    // Bytes 2 to 7 form a 48-bit little-endian number with three bits per texel; texel 5 starts at
    // bit 15.
    uint64_t indices = 0;
    for (uint32_t i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    const uint32_t index = uint32_t(indices >> (3 * texel)) & 7;
    const uint32_t a0 = block[0], a1 = block[1];
    if (index == 0)
        return a0;
    if (index == 1)
        return a1;
    // Eight-value mode, rounded to nearest: ends 210 and 70 with index 2 give (70 + 6 * 210 + 3) /
    // 7 = 190.
    if (a0 > a1)
        return ((index - 1) * a1 + (8 - index) * a0 + 3) / 7;
    if (index == 6)
        return 0;
    if (index == 7)
        return 255;
    return ((index - 1) * a1 + (6 - index) * a0 + 3) / 5;
}

ImgUnpacker::ImgUnpacker(uint32_t format, uint32_t key) { m_key = UnpackKey(format, key); }

void ImgUnpackRegister(ImgUnpacker* unpacker) {
    ASSERT(unpacker);
    UnpackHash().Add(unpacker, unpacker->m_key);
}

const ImgUnpacker* ImgUnpackFind(uint32_t format, uint32_t key) {
    if (key > 1)
        return nullptr;
    const uint32_t k = UnpackKey(format, key);
    const auto& hash = UnpackHash();
    for (ImgUnpacker* node = hash.SlotHead(k); node; node = hash.SlotNext(node))
        if (hash.NodeHash(node) == k && node->m_key == k)
            return node;
    return nullptr;
}

uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t key) {
    if (key == IMG_UNPACK_KEY_LOW)
        return alpha >= 128 ? 255 : 2 * alpha;
    return alpha >= 128 ? 2 * alpha - 256 : 0;
}

void ImgUnpack(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t key) {
    const ImgUnpacker* unpack = ImgUnpackFind(format, key);
    ASSERT(unpack);
    if (!unpack)
        return;
    for (uint32_t level = 0; level < levels; ++level) {
        unpack->Unpack(bits[level], dims);
        dims = {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
    }
}

void ImgUnpackRegisterAll() {
    // Static, since the hash links the objects themselves and hands out pointers to them.
    static ArgbUnpacker s_argbHigh(IMG_UNPACK_KEY_HIGH), s_argbLow(IMG_UNPACK_KEY_LOW);
    static Dxt5Unpacker s_dxt5High(IMG_UNPACK_KEY_HIGH), s_dxt5Low(IMG_UNPACK_KEY_LOW);
    ImgUnpackRegister(&s_argbHigh);
    ImgUnpackRegister(&s_argbLow);
    ImgUnpackRegister(&s_dxt5High);
    ImgUnpackRegister(&s_dxt5Low);
}
