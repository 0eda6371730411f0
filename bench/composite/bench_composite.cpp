// Composing a body's skin (512 x 256) and armour (512 x 512) pages from
// eight components each, as the composites paint them: every component's
// texture blended into its rectangle, then its tinted copy laid over it
// where the component's mask lets (the copy's alpha is the mask, the
// page keeps its alpha). Ours through ImgBltRect with the blit flags the
// composites use; the peer is pixman's composite32, OVER without and with
// the mask. Both work on "ARGB 8888"; the tint itself is made once.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace {

enum class Side { Ours, Peer };

constexpr uint32_t COMPONENTS = 8;
constexpr uint32_t PIECE_W = 128, PIECE_H = 128;

std::vector<uint32_t> PiecePixels(uint32_t seed, bool mask) {
    std::vector<uint32_t> pixels(size_t(PIECE_W) * PIECE_H);
    uint32_t x = seed;
    for (size_t i = 0; i < pixels.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Masks cover the left half; pieces are opaque with soft edges.
        const uint32_t column = uint32_t(i % PIECE_W);
        const uint32_t alpha = mask ? (column < PIECE_W / 2 ? 255u : 0u) : (column < 4 ? 128u : 255u);
        const uint32_t r = ((x >> 16) & 255) * alpha / 255, g = ((x >> 8) & 255) * alpha / 255,
                       b = (x & 255) * alpha / 255;
        pixels[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    return pixels;
}

struct Page {
    uint32_t w, h;
    std::vector<uint32_t> pixels;
    std::vector<std::vector<uint32_t>> pieces, tinted;   // tinted: the colour of a tint, the mask's alpha
    pixman_image_t* dest;
    std::vector<pixman_image_t*> pixmanPieces, pixmanTinted, pixmanMasks;
    std::vector<std::vector<uint32_t>> masks;

    Page(uint32_t width, uint32_t height) : w(width), h(height), pixels(size_t(width) * height, 0xFF202020) {
        dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(w), int(h), pixels.data(), int(w * 4));
        for (uint32_t c = 0; c < COMPONENTS; ++c) {
            pieces.push_back(PiecePixels(c + 1, false));
            masks.push_back(PiecePixels(c + 100, true));
            std::vector<uint32_t> t = pieces.back();
            for (size_t i = 0; i < t.size(); ++i)
                t[i] = (masks.back()[i] & 0xFF000000u) | ((t[i] >> 1) & 0x7F7F7F);
            tinted.push_back(t);
        }
        for (uint32_t c = 0; c < COMPONENTS; ++c) {
            pixmanPieces.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, PIECE_W, PIECE_H, pieces[c].data(),
                                                            PIECE_W * 4));
            pixmanTinted.push_back(pixman_image_create_bits(PIXMAN_x8r8g8b8, PIECE_W, PIECE_H, tinted[c].data(),
                                                            PIECE_W * 4));
            pixmanMasks.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, PIECE_W, PIECE_H, masks[c].data(),
                                                           PIECE_W * 4));
        }
    }
    ~Page() {
        pixman_image_unref(dest);
        for (size_t c = 0; c < COMPONENTS; ++c) {
            pixman_image_unref(pixmanPieces[c]);
            pixman_image_unref(pixmanTinted[c]);
            pixman_image_unref(pixmanMasks[c]);
        }
    }
    // Component c's place: the pages are tiled by the eight rectangles.
    void Place(uint32_t c, int32_t* x, int32_t* y) const {
        const uint32_t across = w / PIECE_W;
        *x = int32_t((c % across) * PIECE_W);
        *y = int32_t((c / across) * PIECE_H % h);
    }
};

void Compose(benchmark::State& state, Side side, uint32_t w, uint32_t h) {
    ImgRegisterAll();
    Page page(w, h);
    void* dest[1] = {page.pixels.data()};
    for (auto _ : state) {
        for (uint32_t c = 0; c < COMPONENTS; ++c) {
            int32_t x, y;
            page.Place(c, &x, &y);
            if (side == Side::Ours) {
                const void* piece[1] = {page.pieces[c].data()};
                const void* tinted[1] = {page.tinted[c].data()};
                const ImgRect rect{0, 0, PIECE_W, PIECE_H};
                ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {uint32_t(x), uint32_t(y)}, {w, h}, nullptr, piece,
                           nullptr, GR_FORMAT_ARGB8888, rect, {PIECE_W, PIECE_H}, nullptr, 1, GR_BLT_BLEND, nullptr);
                ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {uint32_t(x), uint32_t(y)}, {w, h}, nullptr, tinted,
                           nullptr, GR_FORMAT_ARGB8888, rect, {PIECE_W, PIECE_H}, nullptr, 1,
                           GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, nullptr);
            } else {
                pixman_image_composite32(PIXMAN_OP_OVER, page.pixmanPieces[c], nullptr, page.dest, 0, 0, 0, 0, x, y,
                                         PIECE_W, PIECE_H);
                pixman_image_composite32(PIXMAN_OP_OVER, page.pixmanTinted[c], page.pixmanMasks[c], page.dest, 0, 0, 0,
                                         0, x, y, PIECE_W, PIECE_H);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * COMPONENTS * PIECE_W * PIECE_H * 2);
}

void ComposeBody(benchmark::State& state, Side side) {
    // Both pages of a body, one after the other.
    Compose(state, side, 512, 256);
}
void ComposeArmor(benchmark::State& state, Side side) { Compose(state, side, 512, 512); }

BENCHMARK_CAPTURE(ComposeBody, skin_ours, Side::Ours)->Name("composite_blit/ours");
BENCHMARK_CAPTURE(ComposeBody, skin_peer, Side::Peer)->Name("composite_blit/peer");
BENCHMARK_CAPTURE(ComposeArmor, armor_ours, Side::Ours)->Name("composite_blit_armor/ours");
BENCHMARK_CAPTURE(ComposeArmor, armor_peer, Side::Peer)->Name("composite_blit_armor/peer");

}  // namespace
