// Font converters (see fontconv.h).
#include "engine/gr/fnt/fontconv.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/fnt/fontcolor.h"
#include "engine/gr/fnt/fontrle.h"
#include "engine/gr/fnt/grfont.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Turns coverage into page pixels: the effect picks a ramp index for each coverage byte, and the
// entry found there is written to the page. The converter objects below enter themselves in this
// registry as they are constructed; a static inside the function is built on the first call, so no
// constructor can come too early for it. FontConvert masks the flags, looks up a converter by
// pixel size and effects, and calls Convert once for each level. Convert only reads the band, so
// effects see their neighbours' original coverage, not results.
std::vector<const FontConverter*>& Registry() {
    static std::vector<const FontConverter*> s_registry;
    return s_registry;
}

// Coverage at (row, column), 0 outside the band.
struct BandView {
    const uint8_t* band;
    int32_t w, h;

    // Signed indices let a neighbour at -1 fail the test instead of wrapping round.
    uint32_t At(int32_t i, int32_t j) const {
        return i < 0 || j < 0 || i >= h || j >= w ? 0 : band[i * w + j];
    }
    // The window is cut at the band's edges and includes the pixel itself. The largest sum, at
    // radius 2, is 25 x 255 = 6375.
    uint32_t Sum(int32_t i, int32_t j, int32_t radius) const {
        uint32_t s = 0;
        for (int32_t y = std::max(0, i - radius); y <= std::min(h - 1, i + radius); ++y)
            for (int32_t x = std::max(0, j - radius); x <= std::min(w - 1, j + radius); ++x)
                s += band[y * w + x];
        return s;
    }
};

// Each strength from 0 to 15 has a block of 256 entries indexed by coverage: strength 12 and
// coverage 200 give 12 x 256 + 200 = 3272 past the start. Callers must keep the strength at 15 or
// less.
uint32_t Shadowed(uint32_t strength, uint32_t c) { return FONT_RAMP_BLENDED_BLACK + 256 * strength + c; }

// The ramp entry of each effect for the pixel at (i, j) of coverage c.
struct PlainEntry {
    static uint32_t Entry(const BandView&, int32_t, int32_t, uint32_t c) { return c; }
};
struct InvertEntry {
    static uint32_t Entry(const BandView&, int32_t, int32_t, uint32_t c) { return 255 - c; }
};
struct BoldEntry {
    // Looking left widens the ink by one column to the right. Taking the larger value keeps a weak
    // neighbour from thinning a strong pixel.
    static uint32_t Entry(const BandView& v, int32_t i, int32_t j, uint32_t c) { return std::max(c, v.At(i, j - 1)); }
};
struct ShadowEntry {
    static uint32_t Entry(const BandView& v, int32_t i, int32_t j, uint32_t c) {
        // Looking up and left makes the shadow fall down and right. Since b is at most 255, b / 16
        // stays within 15.
        const uint32_t b = v.At(i - 1, j - 1);
        return b ? Shadowed(b / 16, c) : c;
    }
};
struct ShadowUpEntry {
    static uint32_t Entry(const BandView& v, int32_t i, int32_t j, uint32_t c) {
        const uint32_t b = v.At(i + 1, j + 1);
        return b ? Shadowed(b / 16, c) : c;
    }
};
struct OutlineEntry {
    static uint32_t Entry(const BandView& v, int32_t i, int32_t j, uint32_t c) {
        // The pixel counts in its own sum, so inked pixels are laid over black as well. Without
        // the cap, a full window of 9 x 255 = 2295 would give strength 71.
        const uint32_t s = v.Sum(i, j, 1);
        return s <= 1 ? c : Shadowed(s >= 512 ? 15 : s / 32, c);
    }
};
struct GlowEntry {
    static uint32_t Entry(const BandView& v, int32_t i, int32_t j, uint32_t c) {
        // Same scheme over 5 x 5 pixels: a lone 200 gives 200 / 192 = 1, and a sum of 3071 already
        // reaches 15.
        const uint32_t s = v.Sum(i, j, 2);
        return s < 12 ? c : Shadowed(s >= 3072 ? 15 : s / 192, c);
    }
};

template <class Pixel, class Effect>
class FontConvEffect final : public FontConverter {
public:
    explicit FontConvEffect(uint32_t effects) : FontConverter(sizeof(Pixel), effects) {}

    void Convert(void* dest, uint32_t destPitch, const uint8_t* band, GrDims dims,
                 const uint32_t* ramp) const override {
        const BandView view{band, int32_t(dims.x), int32_t(dims.y)};
        auto* row = static_cast<Pixel*>(dest);
        for (int32_t i = 0; i < view.h; ++i, row += destPitch) {
            const uint8_t* in = band + size_t(i) * dims.x;
            for (int32_t j = 0; j < view.w; ++j)
                row[j] = Pixel(ramp[Effect::Entry(view, i, j, in[j])]);
        }
    }
};

#if defined(__x86_64__)
// Glyphs draw only the sixteen coverage levels of their encoding (and the
// larger of two levels is a level), so a band is made of at most sixteen
// values: 32 bytes at a time, each byte's level number comes from its high
// nibble and one bit of its low one, and its pixel from a 16-entry table.
// Blocks holding any other byte take the table walk. Chosen when the
// program starts, where the processor has AVX2 (the build targets plain
// x86-64).
#define ZV_AVX2 __attribute__((target("avx2")))
namespace avx2 {

bool Available() {
    static const bool s_avx2 = __builtin_cpu_supports("avx2");
    return s_avx2;
}

// The first level number of each high nibble, and 1 where two levels share
// it (bit 3 of the low nibble then tells them apart).
constexpr uint8_t LEVEL_BASE[16] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 7, 8, 10, 12, 14};
// High nibble 0xA holds levels 165 (0xA5) and 175 (0xAF): base 5, plus bit 3, gives 5 and 6.
// Nibble 0xB holds only 189 (0xBD), whose bit 3 is set too, so the 0 here must mask it out to
// leave level 7.
constexpr uint8_t LEVEL_PAIR[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};

// The byte shuffle looks up each 128-bit half in that half of the table, so the sixteen entries
// have to stand in both.
ZV_AVX2 inline __m256i Table(const uint8_t* bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Converts the blocks of 32 of each row; returns the columns done.
ZV_AVX2 uint32_t ConvertPlain16(uint16_t* row, uint32_t destPitch, const uint8_t* band, GrDims dims,
                                const uint32_t* ramp) {
    const uint32_t blocks = dims.x / 32 * 32;
    if (!blocks)
        return 0;
    // A shuffle yields one byte per index, so each 16-bit pixel is split over two tables.
    uint8_t lo[16], hi[16];
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t pixel = ramp[FONT_RLE_LEVELS[k]];
        lo[k] = uint8_t(pixel);
        hi[k] = uint8_t(pixel >> 8);
    }
    const __m256i base = Table(LEVEL_BASE), pair = Table(LEVEL_PAIR), levels = Table(FONT_RLE_LEVELS);
    const __m256i tableLo = Table(lo), tableHi = Table(hi);
    const __m256i nibble = _mm256_set1_epi8(15), one = _mm256_set1_epi8(1);
    for (uint32_t i = 0; i < dims.y; ++i, row += destPitch, band += dims.x) {
        for (uint32_t j = 0; j < blocks; j += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(band + j));
            // The shift works on 16-bit units and drags in bits of the neighbouring byte; the mask
            // removes them.
            const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            const __m256i bit3 = _mm256_and_si256(_mm256_srli_epi16(v, 3), one);
            const __m256i level = _mm256_add_epi8(_mm256_shuffle_epi8(base, high),
                                                  _mm256_and_si256(bit3, _mm256_shuffle_epi8(pair, high)));
            // Any byte yields some level number, so the level is looked up again and compared with
            // the byte. 200 (0xC8) yields 8 + 1 = 9, whose level is 206, and its block goes to the
            // table walk.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(levels, level), v)) != -1) {
                for (uint32_t k = j; k < j + 32; ++k)
                    row[k] = uint16_t(ramp[band[k]]);
                continue;
            }
            const __m256i l = _mm256_shuffle_epi8(tableLo, level), h = _mm256_shuffle_epi8(tableHi, level);
            // Unpacking also works per half: a holds pixels 0 to 7 and 16 to 23, b holds 8 to 15
            // and 24 to 31. The permutes below join the low halves, then the high ones, to restore
            // column order. Putting l first stores the low byte first.
            const __m256i a = _mm256_unpacklo_epi8(l, h), b = _mm256_unpackhi_epi8(l, h);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j + 16), _mm256_permute2x128_si256(a, b, 0x31));
        }
    }
    return blocks;
}

}  // namespace avx2
#undef ZV_AVX2
#endif

// The plain converters: one table lookup per pixel. Most of a band is clear
// (the rows under the text, the columns past its end, the gaps between
// glyphs): sixteen clear bytes at a time are a fill.
template <class Pixel>
class FontConvPlainOf final : public FontConverter {
public:
    FontConvPlainOf() : FontConverter(sizeof(Pixel), 0) {}

    void Convert(void* dest, uint32_t destPitch, const uint8_t* band, GrDims dims,
                 const uint32_t* ramp) const override {
        auto* row = static_cast<Pixel*>(dest);
        // Clear pixels are written too, and entry 0 may carry colour bits under zero alpha, so the
        // fill uses it rather than 0.
        const Pixel clear = Pixel(ramp[0]);
        uint32_t done = 0;
#if defined(__x86_64__)
        // ConvertPlain16 takes uint16_t rows, so the call must not be compiled for other pixel
        // sizes. The loops below go on from the column it returns: of 120 columns it does 96, then
        // one block of 16 and a tail of 8 remain.
        if constexpr (sizeof(Pixel) == 2)
            if (avx2::Available())
                done = avx2::ConvertPlain16(row, destPitch, band, dims, ramp);
#endif
        for (uint32_t i = 0; i < dims.y; ++i, row += destPitch, band += dims.x) {
            uint32_t j = done;
            for (; j + 16 <= dims.x; j += 16) {
                uint64_t lo, hi;
                std::memcpy(&lo, band + j, 8);
                std::memcpy(&hi, band + j + 8, 8);
                if (!(lo | hi)) {
                    Fill16(row + j, clear);
                    continue;
                }
                for (uint32_t k = j; k < j + 16; ++k)
                    row[k] = Pixel(ramp[band[k]]);
            }
            for (; j < dims.x; ++j)
                row[j] = Pixel(ramp[band[j]]);
        }
    }

private:
    static void Fill16(Pixel* out, Pixel value) {
        Pixel block[16];
        for (Pixel& p : block)
            p = value;
        std::memcpy(out, block, sizeof(block));
    }
};

using FontConvPlain8 = FontConvPlainOf<uint8_t>;
using FontConvPlain16 = FontConvPlainOf<uint16_t>;
using FontConvPlain32 = FontConvPlainOf<uint32_t>;
using FontConvBold16 = FontConvEffect<uint16_t, BoldEntry>;
using FontConvInvert8 = FontConvEffect<uint8_t, InvertEntry>;
using FontConvInvert16 = FontConvEffect<uint16_t, InvertEntry>;
using FontConvInvert32 = FontConvEffect<uint32_t, InvertEntry>;
using FontConvOutline16 = FontConvEffect<uint16_t, OutlineEntry>;
using FontConvShadow8 = FontConvEffect<uint8_t, ShadowEntry>;
using FontConvShadow16 = FontConvEffect<uint16_t, ShadowEntry>;
using FontConvShadow32 = FontConvEffect<uint32_t, ShadowEntry>;
using FontConvShadowUp16 = FontConvEffect<uint16_t, ShadowUpEntry>;
using FontConvGlow16 = FontConvEffect<uint16_t, GlowEntry>;

// Constructing these objects is what registers them. The registry keeps their addresses, so they
// have to live as long as it is used.
const FontConvPlain8 s_plain8;
const FontConvPlain16 s_plain16;
const FontConvPlain32 s_plain32;
const FontConvBold16 s_bold16(GR_FONT_BOLD);
const FontConvInvert8 s_invert8(GR_FONT_INVERT);
const FontConvInvert16 s_invert16(GR_FONT_INVERT);
const FontConvInvert32 s_invert32(GR_FONT_INVERT);
const FontConvOutline16 s_outline16(GR_FONT_OUTLINE);
const FontConvShadow8 s_shadow8(GR_FONT_SHADOW);
const FontConvShadow16 s_shadow16(GR_FONT_SHADOW);
const FontConvShadow32 s_shadow32(GR_FONT_SHADOW);
const FontConvShadowUp16 s_shadowUp16(GR_FONT_SHADOW_UP);
const FontConvGlow16 s_glow16(GR_FONT_GLOW);

}  // namespace

FontConverter::FontConverter(uint32_t bytesPerPixel, uint32_t effects)
    : m_bytesPerPixel(bytesPerPixel), m_effects(effects) {
    // Only the address is stored here; the derived part is not built yet, so Convert must not be
    // called from this constructor.
    Registry().push_back(this);
}

const FontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
    for (const FontConverter* conv : Registry())
        if (conv->m_bytesPerPixel == bytesPerPixel && conv->m_effects == effects)
            return conv;
    return nullptr;
}

void FontConvert(void* const* pageLevels, GrDims pos, uint32_t destWidth, const uint8_t* const* bandLevels,
                 GrDims bandDims, uint32_t levels, uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel) {
    ASSERT_MSG(destWidth >= bandDims.x, "destWidth >= bandDims.x");
    // The lookup wants an exact match, so flags that choose no converter have to go first.
    effects &= FONT_CONVERTER_EFFECTS;
    const FontConverter* conv = FontConverterFind(bytesPerPixel, effects);
    if (!conv) {
        LogMsg(LOG_SEVERITY_ERROR, "FontConvert(): No converter available for effects 0x%x", effects);
        conv = FontConverterFind(bytesPerPixel, 0);
    }
    ASSERT_MSG(conv, "conv");
    if (!conv)
        return;
    for (uint32_t level = 0; level < levels; ++level) {
        // Each level halves the width but never below one pixel: 6, 3, 1. The same w serves as row
        // pitch.
        const uint32_t w = std::max(1u, destWidth >> level);
        // The offset is in bytes: position (3, 1) in a page 6 wide with 2-byte pixels gives 2 x (1
        // x 6 + 3) = 18.
        auto* dest = static_cast<uint8_t*>(pageLevels[level]) +
                     size_t(bytesPerPixel) * ((size_t(pos.y >> level)) * w + (pos.x >> level));
        const GrDims dims{std::max(1u, bandDims.x >> level), std::max(1u, bandDims.y >> level)};
        conv->Convert(dest, w, bandLevels[level], dims, ramp);
    }
}
