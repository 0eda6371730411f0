// Mip levels, rescaling and the inverse palette side by side with
// stb_image_resize: "ARGB 8888" 2:1 mip levels with its box filter, opaque
// (mip_box) and with alpha weighting (mip_alpha); the bicubic scaler at
// Catmull-Rom sharpness with wrapping edges against its Catmull-Rom filter
// (scale_bicubic, an enlargement, where both use the same kernel); and the
// inverse palette's grid search against the nearest colour by brute force.
// Each case reports the largest channel difference from the peer (or the
// share of exact nearest colours).
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/img/imgscale.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Times three jobs of the image library against a peer on the same generated input: halving an
// image, enlarging one with a bicubic filter, and building a table from 16-bit colour codes to
// palette entries. The Side argument picks which of the two runs in the timed loop. After the loop
// both run once more, whichever was timed, so that both results exist and a quality counter can
// compare them. Inputs come from fixed seeds, so the two runs of a case see equal data.
enum class Side { Ours, Peer };

constexpr uint32_t MIP_SIDE = 1024;
// Both directions grow, by about 1.71 (300 to 512) and 2.56 (200 to 512). Shrinking either one
// would make the peer widen its filter, and the difference counter would then compare two kernels.
constexpr Coord2u SCALE_FROM{300, 200};
constexpr Coord2u SCALE_TO{512, 512};

// Sprite-like pixels: 16 x 16 tiles that are opaque, clear or of varying
// alpha; every pixel opaque when opaque is set.
std::vector<uint32_t> Pixels(Coord2u dims, bool opaque, uint32_t seed) {
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    uint32_t x = seed;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t i = 0; i < dims.x; ++i) {
            x = x * 1664525u + 1013904223u;
            // No row here has more than 64 tiles (1024 / 16), so a step of 977 gives each tile its
            // own number.
            const uint32_t tile = (y / 16) * 977 + i / 16 + seed;
            // The product is taken first and wraps at 32 bits; the shift keeps its top two bits, 0
            // to 3. Kinds 2 and 3 both take alpha from the noise. With seed 5 the first three
            // tiles are numbers 5, 6 and 7 and get kinds 0, 2 and 1: opaque, varying, clear.
            const uint32_t kind = opaque ? 0 : tile * 2654435761u >> 30;
            const uint32_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : (x >> 24);
            // Smooth colour across a tile with a little noise, as art has.
            const uint32_t r = (i * 3 + (x & 15)) & 255, g = (y * 5 + ((x >> 4) & 15)) & 255,
                           b = ((i + y) * 2 + ((x >> 8) & 15)) & 255;
            // Colour is not multiplied by alpha, so a clear pixel still carries one. Only a filter
            // that weights by alpha keeps it out of its neighbours.
            pixels[size_t(y) * dims.x + i] = (alpha << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

// Returns the worst gap of any compared byte, 0 to 255: 0x80102030 against 0x80102233 gives 3,
// from blue. Alpha always counts, even where colour is skipped. The loop follows a, so b must be
// at least as long.
uint32_t LargestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool colourOfClear) {
    uint32_t largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (uint32_t k = 0; k < 4; ++k) {
            // A fully transparent pixel's colour is nobody's business.
            if (!colourOfClear && k < 3 && (!(a[i] >> 24) || !(b[i] >> 24)))
                continue;
            const int d = int((a[i] >> (8 * k)) & 255) - int((b[i] >> (8 * k)) & 255);
            largest = std::max(largest, uint32_t(std::abs(d)));
        }
    }
    return largest;
}

void Mip(benchmark::State& state, Side side, bool opaque) {
    ImgRegisterAll();
    const std::vector<uint32_t> source = Pixels({MIP_SIDE, MIP_SIDE}, opaque, 5);
    const uint32_t half = MIP_SIDE / 2;
    std::vector<uint32_t> ours(size_t(half) * half), peer(size_t(half) * half);
    auto runOurs = [&] {
        // Level 0 is the source itself and level 1 the half-size result, hence the count of 2 in
        // the call.
        void* levels[2] = {const_cast<uint32_t*>(source.data()), ours.data()};
        ImgBuildMips(levels, GR_FORMAT_ARGB8888, {MIP_SIDE, MIP_SIDE}, nullptr, 1, 2);
    };
    auto runPeer = [&] {
        // Strides of 0 mean tightly packed rows. Naming channel 3 as alpha turns on the peer's
        // weighting; it is the top byte of a pixel on a little-endian machine.
        stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(source.data()), int(MIP_SIDE), int(MIP_SIDE),
                                   0, reinterpret_cast<unsigned char*>(peer.data()), int(half), int(half), 0, 4,
                                   opaque ? STBIR_ALPHA_CHANNEL_NONE : 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
    };
    for (auto _ : state) {
        if (side == Side::Ours)
            runOurs();
        else
            runPeer();
        benchmark::ClobberMemory();
    }
    // Only one buffer was filled in the loop, so both are filled here, outside the timing.
    runOurs();
    runPeer();
    // Opaque input has no clear pixels, so all colours are compared; with varying alpha the
    // colours of clear pixels are left out.
    state.counters["largest diff"] = LargestDifference(ours, peer, opaque);
    state.SetItemsProcessed(int64_t(state.iterations()) * MIP_SIDE * MIP_SIDE);
}

void Scale(benchmark::State& state, Side side) {
    const std::vector<uint32_t> source = Pixels(SCALE_FROM, false, 9);
    std::vector<uint32_t> ours(size_t(SCALE_TO.x) * SCALE_TO.y), peer(ours.size());
    auto runOurs = [&] { ImgScale(ours.data(), SCALE_TO, source.data(), SCALE_FROM, 0.5f); };
    auto runPeer = [&] {
        stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(source.data()), int(SCALE_FROM.x),
                                   int(SCALE_FROM.y), 0, reinterpret_cast<unsigned char*>(peer.data()),
                                   int(SCALE_TO.x), int(SCALE_TO.y), 0, 4, 3, 0, STBIR_EDGE_WRAP,
                                   STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    };
    for (auto _ : state) {
        if (side == Side::Ours)
            runOurs();
        else
            runPeer();
        benchmark::ClobberMemory();
    }
    runOurs();
    runPeer();
    state.counters["largest diff"] = LargestDifference(ours, peer, false);
    // Counts the pixels written, where Mip counts the pixels read.
    state.SetItemsProcessed(int64_t(state.iterations()) * SCALE_TO.x * SCALE_TO.y);
}

std::vector<uint32_t> Palette() {
    std::vector<uint32_t> palette(256);
    uint32_t x = 77;
    for (uint32_t& c : palette) {
        x = x * 1664525u + 1013904223u;
        // Every entry is made opaque, because Distance ignores alpha and BruteForce would not pass
        // over a transparent one.
        c = x | 0xFF000000u;
    }
    return palette;
}

uint32_t Expand565(uint32_t code) {
    return ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, code);
}

// Squared distance over red, green and blue. The largest value is 3 * 255 * 255 = 195075, which
// fits an int and stays below the starting best in BruteForce, so entry 0 is always taken first
// and each code gets an answer.
int Distance(uint32_t p, uint32_t c) {
    const int dr = int((p >> 16) & 255) - int((c >> 16) & 255), dg = int((p >> 8) & 255) - int((c >> 8) & 255),
              db = int(p & 255) - int(c & 255);
    return dr * dr + dg * dg + db * db;
}

// The nearest opaque entry of every code, the way one would without a grid.
void BruteForce(const std::vector<uint32_t>& palette, uint8_t* out) {
    for (uint32_t code = 0; code < 65536; ++code) {
        const uint32_t c = Expand565(code);
        int best = 1 << 30;
        for (uint32_t i = 0; i < 256; ++i) {
            const int d = Distance(palette[i], c);
            // The strict comparison keeps the lowest index when two entries are equally near.
            if (d < best) {
                best = d;
                out[code] = uint8_t(i);
            }
        }
    }
}

void InversePalette(benchmark::State& state, Side side) {
    ImgRegisterAll();
    const std::vector<uint32_t> palette = Palette();
    std::vector<uint8_t> brute(65536);
    for (auto _ : state) {
        if (side == Side::Ours) {
            // The table is built and freed in each pass, so the time includes its allocation.
            uint8_t* inverse = ImgPalBuildInverse(palette.data());
            benchmark::DoNotOptimize(inverse);
            ImgPalFreeInverse(inverse);
        } else {
            BruteForce(palette, brute.data());
            benchmark::DoNotOptimize(brute.data());
        }
    }
    BruteForce(palette, brute.data());
    uint8_t* inverse = ImgPalBuildInverse(palette.data());
    uint32_t exact = 0;
    // Compares distances, not indices, so a different entry that is just as near counts as exact.
    // A share of 1.0 means no code got a worse colour than the full search finds.
    for (uint32_t code = 0; code < 65536; ++code)
        exact += Distance(palette[inverse[code]], Expand565(code)) == Distance(palette[brute[code]], Expand565(code));
    ImgPalFreeInverse(inverse);
    state.counters["exact share"] = double(exact) / 65536;
    state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}

}  // namespace

BENCHMARK_CAPTURE(Mip, box_ours, Side::Ours, true)->Name("mip_box/ours");
BENCHMARK_CAPTURE(Mip, box_peer, Side::Peer, true)->Name("mip_box/peer");
BENCHMARK_CAPTURE(Mip, alpha_ours, Side::Ours, false)->Name("mip_alpha/ours");
BENCHMARK_CAPTURE(Mip, alpha_peer, Side::Peer, false)->Name("mip_alpha/peer");
BENCHMARK_CAPTURE(Scale, ours, Side::Ours)->Name("scale_bicubic/ours");
BENCHMARK_CAPTURE(Scale, peer, Side::Peer)->Name("scale_bicubic/peer");
BENCHMARK_CAPTURE(InversePalette, ours, Side::Ours)->Name("inverse_palette/ours");
BENCHMARK_CAPTURE(InversePalette, peer, Side::Peer)->Name("inverse_palette/peer");
