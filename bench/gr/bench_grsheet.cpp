// The texture sheets' packer against stb_rect_pack, placing the same 10,000
// rectangles (glyph and impostor sizes, 4 to 48 texels a side) on a
// 2048 x 2048 sheet: more than fit, so both fill the sheet as far as they
// can. Ours places them one by one as they come, as glyphs arrive; stb
// packs the whole batch at once (sorted by height, skyline). Throughput is
// rectangles offered per second; the occupancy (share of the sheet covered)
// of both is printed at the end.
#include "engine/gr/textures/grtexsheet.h"
#include "testing/zv_bench.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr uint32_t SHEET = 2048;
constexpr uint32_t RECTS = 10000;

struct Size {
    uint32_t w, h;
};

const std::vector<Size>& Sizes() {
    static const std::vector<Size> s_sizes = [] {
        std::mt19937 rng(11);
        std::vector<Size> sizes(RECTS);
        for (Size& s : sizes)
            s = {uint32_t(4 + rng() % 45), uint32_t(4 + rng() % 45)};
        return sizes;
    }();
    return s_sizes;
}

double s_occupancy[2];

void PrintOccupancy() {
    std::printf("occupancy sheet_pack ours %.1f%% peer %.1f%%\n", 100 * s_occupancy[0], 100 * s_occupancy[1]);
}

void RegisterPrint() {
    static bool s_done = [] {
        ZvBenchAtEnd(PrintOccupancy);
        return true;
    }();
    (void)s_done;
}

struct Ours {};
struct Peer {};

void Pack(benchmark::State& state, Ours) {
    RegisterPrint();
    const std::vector<Size>& sizes = Sizes();
    uint64_t covered = 0;
    for (auto _ : state) {
        CIGrRectPacker packer({SHEET, SHEET});
        for (const Size& s : sizes)
            benchmark::DoNotOptimize(packer.Alloc(s.w, s.h));
        covered = packer.TotalTexels() - packer.FreeTexels();
    }
    s_occupancy[0] = double(covered) / (double(SHEET) * SHEET);
    state.counters["occupancy"] = s_occupancy[0];
    state.SetItemsProcessed(int64_t(state.iterations() * RECTS));
}

void Pack(benchmark::State& state, Peer) {
    RegisterPrint();
    const std::vector<Size>& sizes = Sizes();
    std::vector<stbrp_node> nodes(SHEET);
    std::vector<stbrp_rect> rects(RECTS);
    uint64_t covered = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RECTS; ++i)
            rects[i] = {int(i), int(sizes[i].w), int(sizes[i].h), 0, 0, 0};
        stbrp_context context;
        stbrp_init_target(&context, SHEET, SHEET, nodes.data(), int(nodes.size()));
        stbrp_pack_rects(&context, rects.data(), int(rects.size()));
        covered = 0;
        for (const stbrp_rect& r : rects)
            if (r.was_packed)
                covered += uint64_t(r.w) * r.h;
        benchmark::DoNotOptimize(rects.data());
    }
    s_occupancy[1] = double(covered) / (double(SHEET) * SHEET);
    state.counters["occupancy"] = s_occupancy[1];
    state.SetItemsProcessed(int64_t(state.iterations() * RECTS));
}

void sheet_pack(benchmark::State& state, auto side) { Pack(state, side); }

BENCHMARK_CAPTURE(sheet_pack, ours, Ours{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sheet_pack, peer, Peer{})->Unit(benchmark::kMillisecond);

}  // namespace
