// The mip filters of the block formats "DXT1" to "DXT5", "DXTA" and "DXTL":
// each destination block is made from the source blocks under it, decoded
// one at a time into a 16-pixel buffer, halved by the format's pixel rule
// and encoded again, so that no level is ever converted whole. "DXTN" has
// no filter.
//
// A part of a destination block that lies outside the level (a level
// narrower or shorter than a block) decodes nothing and repeats the block
// decoded last: its pixels are only padding, which steers the encoder's
// choice of ends towards the real pixels.
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpixel.h"

#include <cstring>

using namespace IImg;

namespace {

enum BlockRule { RULE_ONE_BIT, RULE_WEIGHTED, RULE_ALPHA_ONLY, RULE_PLAIN };

// Plain mean of every channel, halves up.
uint32_t PlainMean(const uint32_t* s, uint32_t n) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t sum = n / 2;
        for (uint32_t i = 0; i < n; ++i)
            sum += (s[i] >> shift) & 0xFF;
        out |= (sum / n) << shift;
    }
    return out;
}

// The one-bit-alpha rule with alpha 0 or 255: a sample counts as opaque
// when its alpha is not 0.
uint32_t OneBitMean(const uint32_t* s, uint32_t n) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
        k += A(s[i]) != 0;
    if (k == 0 || k == n)
        return (PlainMean(s, n) & 0xFFFFFF) | (k ? 0xFF000000u : 0);
    if (n == 2)
        return A(s[0]) ? s[0] : s[1];
    uint32_t out = k >= 2 ? 0xFF000000u : 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += A(s[i]) ? (s[i] >> shift) & 0xFF : 0;
        out |= (sum / k) << shift;
    }
    return out;
}

class BlockShrink final : public ImgMipShrink {
public:
    BlockShrink(uint32_t format, BlockRule rule, bool premultiplied)
        : ImgMipShrink(format), m_modes(ImgDxtGetModes(format)), m_bytes(ImgFmtGetBlockBytes(format)), m_rule(rule),
          m_premultiplied(premultiplied) {}

    void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                  uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 2, 2);
    }
    void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 2, 1);
    }
    void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 1, 2);
    }

private:
    uint32_t Reduce(const uint32_t* s, uint32_t n) const {
        switch (m_rule) {
        case RULE_ONE_BIT:
            return OneBitMean(s, n);
        case RULE_WEIGHTED:
            return n == 4 ? ImgMipAverage4(s[0], s[1], s[2], s[3]) : ImgMipAverage2(s[0], s[1]);
        case RULE_ALPHA_ONLY:
            return PlainMean(s, n) & 0xFF000000u;
        default:
            return PlainMean(s, n);
        }
    }

    void DecodeSource(uint32_t pixels[16], const uint8_t* block) const {
        // The stored form: no colour finishing, "DXTA" without a colour part.
        const uint32_t colorEnc = m_modes.colorEnc == IMG_DXT_COLOR_NONE ? IMG_DXT_COLOR_NONE : IMG_DXT_COLOR_PLAIN;
        ImgDxtDecodeBlock(pixels, block, m_modes.alphaEnc, colorEnc);
        if (m_premultiplied)
            for (uint32_t i = 0; i < 16; ++i)
                pixels[i] = ImgMipUnpremultiply(pixels[i]);
    }

    void Run(void* dest, uint32_t destPitch, Coord2u destDims, const void* source, uint32_t sourcePitch, uint32_t fx,
             uint32_t fy) const {
        // Levels whose side is not a multiple of 4 still hold whole blocks:
        // the last block of a row or column is made like the others.
        const uint32_t destColumns = (destDims.x + 3) / 4, destRows = (destDims.y + 3) / 4;
        if (!destPitch)
            destPitch = destColumns * m_bytes;
        if (!sourcePitch)
            sourcePitch = (destDims.x * fx + 3) / 4 * m_bytes;
        // The stored form of "DXTL" passes through: its colour is encoded
        // plain, as it was decoded.
        const uint32_t colorEnc = m_modes.colorEnc == IMG_DXT_COLOR_NORMALISED ? IMG_DXT_COLOR_PLAIN : m_modes.colorEnc;
        auto* d = static_cast<uint8_t*>(dest);
        const auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t by = 0; by < destRows; ++by) {
            for (uint32_t bx = 0; bx < destColumns; ++bx) {
                const uint32_t x = 4 * bx, y = 4 * by;
                uint32_t decoded[16] = {}, out[16];
                for (uint32_t r = 0; r < fy; ++r) {
                    for (uint32_t k = 0; k < fx; ++k) {
                        if (y + 2 * r < destDims.y && x + 2 * k < destDims.x)
                            DecodeSource(decoded, s + size_t(by * fy + r) * sourcePitch + size_t(bx * fx + k) * m_bytes);
                        Halve(out, decoded, fx, fy, r, k);
                    }
                }
                uint32_t words[4], count;
                ImgDxtEncodeBlock(words, &count, out, m_modes.alphaEnc, colorEnc);
                ImgDxtStoreWords(d + size_t(by) * destPitch + size_t(bx) * m_bytes, words, count);
            }
        }
    }

    // The destination pixels of part (r, k) from one decoded source block.
    void Halve(uint32_t out[16], const uint32_t decoded[16], uint32_t fx, uint32_t fy, uint32_t r, uint32_t k) const {
        uint32_t samples[4];
        if (fx == 2 && fy == 2) {
            for (uint32_t i = 0; i < 2; ++i) {
                for (uint32_t j = 0; j < 2; ++j) {
                    samples[0] = decoded[8 * i + 2 * j];
                    samples[1] = decoded[8 * i + 2 * j + 1];
                    samples[2] = decoded[8 * i + 4 + 2 * j];
                    samples[3] = decoded[8 * i + 4 + 2 * j + 1];
                    out[4 * (2 * r + i) + 2 * k + j] = Reduce(samples, 4);
                }
            }
        } else if (fx == 2) {
            for (uint32_t i = 0; i < 4; ++i) {
                for (uint32_t j = 0; j < 2; ++j) {
                    samples[0] = decoded[4 * i + 2 * j];
                    samples[1] = decoded[4 * i + 2 * j + 1];
                    out[4 * i + 2 * k + j] = Reduce(samples, 2);
                }
            }
        } else {
            for (uint32_t i = 0; i < 2; ++i) {
                for (uint32_t j = 0; j < 4; ++j) {
                    samples[0] = decoded[8 * i + j];
                    samples[1] = decoded[8 * i + 4 + j];
                    out[4 * (2 * r + i) + j] = Reduce(samples, 2);
                }
            }
        }
    }

    ImgDxtModes m_modes;
    uint32_t m_bytes;
    BlockRule m_rule;
    bool m_premultiplied;
};

}  // namespace

void ImgMipRegisterBlock() {
    static BlockShrink s_dxt1(GR_FORMAT_DXT1, RULE_ONE_BIT, false), s_dxt2(GR_FORMAT_DXT2, RULE_WEIGHTED, true),
        s_dxt3(GR_FORMAT_DXT3, RULE_WEIGHTED, false), s_dxt4(GR_FORMAT_DXT4, RULE_WEIGHTED, true),
        s_dxt5(GR_FORMAT_DXT5, RULE_WEIGHTED, false), s_dxta(GR_FORMAT_DXTA, RULE_ALPHA_ONLY, false),
        s_dxtl(GR_FORMAT_DXTL, RULE_PLAIN, false);
    for (ImgMipShrink* shrink : {&s_dxt1, &s_dxt2, &s_dxt3, &s_dxt4, &s_dxt5, &s_dxta, &s_dxtl})
        ImgMipRegister(shrink);
}
