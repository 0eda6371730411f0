// Blits side by side with pixman's composite: SRC (copies and conversions)
// through ImgBltLevels and OVER (blending) through ImgBltRect, on pairs of
// "ARGB 8888", "RGB 565" and "ARGB 4444" images. Pixman works on
// premultiplied alpha and truncates where we round; the job is the same.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace {

enum class Side { Ours, Peer };

constexpr uint32_t SIDE = 512;
constexpr uint32_t RECT_SIDE = 384;   // the rectangle of the OVER cases

pixman_format_code_t PixmanFormat(uint32_t format) {
    switch (format) {
    case GR_FORMAT_RGB565:
        return PIXMAN_r5g6b5;
    case GR_FORMAT_ARGB4444:
        return PIXMAN_a4r4g4b4;
    default:
        return PIXMAN_a8r8g8b8;
    }
}

// Pixels as sprites have them: 16 x 16 tiles that are opaque, clear or of
// varying alpha, a third of each; premultiplied where pixman reads them, so
// both sides see colours that exist.
std::vector<uint8_t> Pixels(uint32_t format, uint32_t seed) {
    const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
    std::vector<uint8_t> pixels(size_t(SIDE) * SIDE * bytes);
    uint32_t x = seed;
    for (size_t i = 0; i < size_t(SIDE) * SIDE; ++i) {
        x = x * 1664525u + 1013904223u;
        const uint32_t tile = uint32_t((i / SIDE / 16) * (SIDE / 16) + i % SIDE / 16) + seed;
        const uint32_t kind = tile * 2654435761u >> 30;
        const uint32_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : (x >> 24);
        const uint32_t r = ((x >> 16) & 255) * alpha / 255, g = ((x >> 8) & 255) * alpha / 255, b = (x & 255) * alpha / 255;
        uint32_t value = (alpha << 24) | (r << 16) | (g << 8) | b;
        if (format == GR_FORMAT_RGB565)
            value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        else if (format == GR_FORMAT_ARGB4444)
            value = ((alpha >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
        for (uint32_t k = 0; k < bytes; ++k)
            pixels[i * bytes + k] = uint8_t(value >> (8 * k));
    }
    return pixels;
}

struct Pair {
    std::vector<uint8_t> dest, source;
    pixman_image_t* pixmanDest;
    pixman_image_t* pixmanSource;

    Pair(uint32_t destFormat, uint32_t sourceFormat) : dest(Pixels(destFormat, 1)), source(Pixels(sourceFormat, 2)) {
        const uint32_t destBytes = ImgFmtGetBitCount(destFormat) / 8, sourceBytes = ImgFmtGetBitCount(sourceFormat) / 8;
        pixmanDest = pixman_image_create_bits(PixmanFormat(destFormat), SIDE, SIDE,
                                              reinterpret_cast<uint32_t*>(dest.data()), int(SIDE * destBytes));
        pixmanSource = pixman_image_create_bits(PixmanFormat(sourceFormat), SIDE, SIDE,
                                                reinterpret_cast<uint32_t*>(source.data()), int(SIDE * sourceBytes));
    }
    ~Pair() {
        pixman_image_unref(pixmanDest);
        pixman_image_unref(pixmanSource);
    }
};

// Each side blits into a pair of its own; the two take turns (see
// ZvTakeTurns), timed on the thread's clock.
template <class Ours, class Peer>
void Turns(benchmark::State& state, const char* key, Side side, uint32_t destFormat, uint32_t sourceFormat,
           uint32_t pixels, Ours ours, Peer peer) {
    ImgRegisterAll();
    Pair oursPair(destFormat, sourceFormat), peerPair(destFormat, sourceFormat);
    ZvTakeTurns(
        state, key, side == Side::Ours, double(pixels), ZvClock::Thread, [&] { ours(oursPair); },
        [&] { peer(peerPair); });
}

// SRC: whole images.
void Copy(benchmark::State& state, const char* key, Side side, uint32_t destFormat, uint32_t sourceFormat) {
    Turns(
        state, key, side, destFormat, sourceFormat, SIDE * SIDE,
        [&](Pair& pair) {
            void* dest[1] = {pair.dest.data()};
            const void* source[1] = {pair.source.data()};
            ImgBltLevels(dest, nullptr, destFormat, nullptr, source, nullptr, sourceFormat, nullptr, {SIDE, SIDE}, 1, 0,
                         nullptr);
        },
        [&](Pair& pair) {
            pixman_image_composite32(PIXMAN_OP_SRC, pair.pixmanSource, nullptr, pair.pixmanDest, 0, 0, 0, 0, 0, 0,
                                     SIDE, SIDE);
        });
}

// OVER: a rectangle of the source blended onto another place of the
// destination.
void Over(benchmark::State& state, const char* key, Side side, uint32_t destFormat) {
    Turns(
        state, key, side, destFormat, GR_FORMAT_ARGB8888, RECT_SIDE * RECT_SIDE,
        [&](Pair& pair) {
            void* dest[1] = {pair.dest.data()};
            const void* source[1] = {pair.source.data()};
            ImgBltRect(dest, nullptr, destFormat, {64, 64}, {SIDE, SIDE}, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
                       {32, 32, 32 + RECT_SIDE, 32 + RECT_SIDE}, {SIDE, SIDE}, nullptr, 1, GR_BLT_BLEND, nullptr);
        },
        [&](Pair& pair) {
            pixman_image_composite32(PIXMAN_OP_OVER, pair.pixmanSource, nullptr, pair.pixmanDest, 32, 32, 0, 0, 64, 64,
                                     RECT_SIDE, RECT_SIDE);
        });
}

#define ZV_COPY(name, dest, source)                                                      \
    BENCHMARK_CAPTURE(Copy, name##_ours, #name, Side::Ours, dest, source)->Name("blit_" #name "/ours")->UseManualTime(); \
    BENCHMARK_CAPTURE(Copy, name##_peer, #name, Side::Peer, dest, source)->Name("blit_" #name "/peer")->UseManualTime()
#define ZV_OVER(name, dest)                                                               \
    BENCHMARK_CAPTURE(Over, name##_ours, #name, Side::Ours, dest)->Name("blit_" #name "/ours")->UseManualTime(); \
    BENCHMARK_CAPTURE(Over, name##_peer, #name, Side::Peer, dest)->Name("blit_" #name "/peer")->UseManualTime()

ZV_COPY(8888_8888, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888);
ZV_COPY(565_565, GR_FORMAT_RGB565, GR_FORMAT_RGB565);
ZV_COPY(4444_4444, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444);
ZV_COPY(565_8888, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888);
ZV_COPY(8888_565, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565);
ZV_COPY(4444_8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888);
ZV_COPY(8888_4444, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444);
ZV_OVER(over_8888_8888, GR_FORMAT_ARGB8888);
ZV_OVER(over_565_8888, GR_FORMAT_RGB565);
ZV_OVER(over_4444_8888, GR_FORMAT_ARGB4444);

}  // namespace
