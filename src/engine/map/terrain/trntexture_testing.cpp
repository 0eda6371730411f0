/*
 * Paints terrain tile images from a seed and encodes them as image files in memory. For a tile, a
 * wrapping lattice noise blends each texel between the two colours of a ground's palette, while a
 * second noise bends the border of the alpha shape in its quadrant. A second entry point fills a
 * whole mip chain with random opaque texels instead. Both paint into an ARGB image that they own
 * and free themselves, and both hand it to one shared encoder, which converts the format when
 * needed and returns the bytes.
 */
#include "engine/map/terrain/trntexture_testing.h"

#include "engine/gr/gr.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <random>

const char* const g_trnTestGroundNames[TRN_TEST_GROUNDS] = {"grass", "dirt", "rock", "sand", "snow"};

namespace {

constexpr uint32_t SIZE = 256;

// Value noise on a lattice of period cells that wraps, so the texture tiles
// without seams.
struct TileNoise {
    std::vector<float> lattice[5];
    uint32_t period[5];

    // The five lattices have 4, 8, 16, 32 and 64 cells a side and are drawn one after another from
    // a single generator, so changing the loop order or the sizes changes every picture a seed
    // gives.
    explicit TileNoise(uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t o = 0; o < 5; ++o) {
            period[o] = 4u << o;
            lattice[o].resize(size_t(period[o]) * period[o]);
            for (float& v : lattice[o])
                v = unit(rng);
        }
    }
    // Blends the four lattice values around the point. The upper neighbour is taken modulo the
    // period, which closes the seam: at x = 255 with period 4, fx is about 3.98, so x0 is 3 and x1
    // wraps to 0.
    float Octave(uint32_t o, float x, float y) const {
        const uint32_t p = period[o];
        const float fx = x * float(p) / SIZE, fy = y * float(p) / SIZE;
        const uint32_t x0 = uint32_t(fx) % p, y0 = uint32_t(fy) % p, x1 = (x0 + 1) % p, y1 = (y0 + 1) % p;
        float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
        // The cubic has zero slope at 0 and 1, so the lattice lines do not show as creases.
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const auto at = [&](uint32_t a, uint32_t b) { return lattice[o][size_t(b) * p + a]; };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        return top + (bottom - top) * ty;
    }
    // 0..1, the octaves weighted by persistence.
    float Sample(float x, float y, float persistence) const {
        // Dividing by the summed weights keeps the result within 0..1 whatever the persistence.
        float sum = 0, weight = 0, w = 1;
        for (uint32_t o = 0; o < 5; ++o, w *= persistence) {
            sum += w * Octave(o, x, y);
            weight += w;
        }
        return sum / weight;
    }
};

struct Palette {
    float low[3], high[3];
    float persistence;
    float speckle;
};

const Palette PALETTES[TRN_TEST_GROUNDS] = {
    {{40, 82, 24}, {104, 150, 52}, 0.55f, 0.08f},     // grass
    {{86, 60, 36}, {140, 104, 66}, 0.6f, 0.1f},       // dirt
    {{88, 86, 84}, {160, 156, 150}, 0.75f, 0.15f},    // rock
    {{176, 152, 104}, {226, 206, 152}, 0.45f, 0.05f}, // sand
    {{200, 206, 218}, {250, 252, 255}, 0.5f, 0.03f},  // snow
};

// Needs e0 below e1, as their difference is the divisor. Gives 0 up to e0, 1 from e1 on and an
// S-curve between.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The alpha of a quadrant's blend shape at (u, v) in 0..1 of the quadrant.
float ShapeAlpha(uint32_t quadrant, float u, float v, float wobble) {
    // Without wobble the southern shape is 0 up to v = 0.38, one half at v = 0.5 and 1 from v =
    // 0.62.
    switch (quadrant) {
    case 0:   // the southern half
        return Smooth(0.38f, 0.62f, v + wobble);
    case 1: {   // the north-east corner
        const float d = std::sqrt((1 - u) * (1 - u) + v * v);
        return 1 - Smooth(0.42f, 0.66f, d + wobble);
    }
    case 2:   // the western half
        return 1 - Smooth(0.38f, 0.62f, u + wobble);
    default: {   // the south-east corner
        const float d = std::sqrt((1 - u) * (1 - u) + (1 - v) * (1 - v));
        return 1 - Smooth(0.42f, 0.66f, d + wobble);
    }
    }
}

// The caller keeps ownership of argb. For ARGB8888 the pixels are written directly; otherwise a
// converted copy is made, and only that copy is freed here.
std::vector<uint8_t> Encode(void** argb, uint32_t format, Coord2u dims, uint32_t levels, const char16_t* kind) {
    ImgRegisterAll();
    void** bits = argb;
    if (format != GR_FORMAT_ARGB8888) {
        bits = ImgMemAlloc(format, dims, 0, nullptr);
        GrImageBlt(bits, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    }
    TArray<uint8_t> out;
    const uint32_t written = GrImageWrite(&out, kind, bits, nullptr, format, dims, levels);
    ASSERT(written);
    if (bits != argb)
        GrImageFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

}  // namespace

std::vector<uint8_t> TrnTestTileTexture(TrnTestGround ground, uint32_t seed) {
    ASSERT(ground < TRN_TEST_GROUNDS);
    const Palette& pal = PALETTES[ground];
    // Different multipliers and an offset give the two noises separate seeds; the products may
    // wrap, which is well defined for unsigned values.
    const TileNoise colour(seed * 7919u + ground), edge(seed * 104729u + ground + 17);
    std::mt19937 rng(seed + ground);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Coord2u dims = {SIZE, SIZE};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    uint32_t* px = static_cast<uint32_t*>(argb[0]);
    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            float t = colour.Sample(float(x), float(y), pal.persistence);
            t = std::clamp(t + pal.speckle * unit(rng), 0.0f, 1.0f);
            uint32_t c = 0;
            // The first channel ends up highest: grass at t = 0 packs 40, 82, 24 into 0x285218.
            for (uint32_t ch = 0; ch < 3; ++ch)
                c = c << 8 | uint32_t(pal.low[ch] + (pal.high[ch] - pal.low[ch]) * t);
            const uint32_t quadrant = (y >= SIZE / 2) * 2 + (x >= SIZE / 2);
            // Dividing by 127 rather than 128 lets u and v reach exactly 1 on a quadrant's last
            // texel.
            const float u = float(x % (SIZE / 2)) / float(SIZE / 2 - 1), v = float(y % (SIZE / 2)) / float(SIZE / 2 - 1);
            // The noise is centred on zero, so the border moves by at most 0.11 of a quadrant
            // either way.
            const float wobble = 0.22f * (edge.Sample(float(x), float(y), 0.6f) - 0.5f);
            const uint32_t a = uint32_t(std::lround(255.0f * ShapeAlpha(quadrant, u, v, wobble)));
            px[y * SIZE + x] = a << 24 | c;
        }
    }
    std::vector<uint8_t> file = Encode(argb, GR_FORMAT_DXT3, dims, 1, u"mttx");
    GrImageFree(argb);
    return file;
}

std::vector<uint8_t> TrnTestImageFile(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t seed,
                                      const char16_t* kind) {
    const Coord2u dims = {width, height};
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    std::mt19937 rng(seed);
    // The full chain is painted even when fewer levels are encoded; levels of 0 selects this
    // count.
    const uint32_t count = ImgCalcLevelCount(dims);
    for (uint32_t l = 0; l < count; ++l) {
        const Coord2u d = ImgLevelDims(dims, l);
        uint32_t* px = static_cast<uint32_t*>(argb[l]);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            px[i] = uint32_t(rng()) | 0xFF000000u;
    }
    std::vector<uint8_t> file = Encode(argb, format, dims, levels ? levels : count, kind);
    GrImageFree(argb);
    return file;
}
