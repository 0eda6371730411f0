// The grid walk over 100,000 segments on a 256 x 256 grid of map tiles,
// against the plain way: scanning every cell of a segment's bounding box
// with a segment-box test. Both collect the cells a segment crosses.
//   grid_walk       segments reaching up to 5 cells each way (about 6 cells
//                   crossed), where the box is small;
//   grid_walk_long  up to 30 cells each way, as for lines of sight.
#include "engine/services/gridray.h"
#include "engine/services/gridray_test_util.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t CELLS = 256;
constexpr float CELL = 96.0f;
const PartitionRect kGrid = {0, 0, CELLS * CELL, CELLS * CELL};

struct Segment {
    CVector2 a, b;
};

std::vector<Segment> MakeSegments(float reach) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> coord(0, CELLS * CELL), offset(-reach, reach);
    std::vector<Segment> s(100000);
    for (Segment& seg : s) {
        seg.a = {coord(rng), coord(rng)};
        seg.b = {std::clamp(seg.a.x + offset(rng), 0.0f, CELLS * CELL - 1),
                 std::clamp(seg.a.y + offset(rng), 0.0f, CELLS * CELL - 1)};
    }
    return s;
}

const std::vector<Segment>& Segments(bool longer) {
    static const std::vector<Segment> shortOnes = MakeSegments(5 * CELL);
    static const std::vector<Segment> longOnes = MakeSegments(30 * CELL);
    return longer ? longOnes : shortOnes;
}

void Walk(benchmark::State& state, bool ours, bool longer) {
    const std::vector<Segment>& segments = Segments(longer);
    std::vector<uint32_t> cells;
    cells.reserve(64);
    uint64_t total = 0;
    for (auto _ : state) {
        for (const Segment& s : segments) {
            cells.clear();
            if (ours) {
                GridRay walk;
                GridRayInit(&walk, kGrid, CELLS, CELLS);
                if (GridRayBegin(&walk, s.a, s.b))
                    do
                        cells.push_back(uint32_t(walk.row) * CELLS + uint32_t(walk.col));
                    while (GridRayNext(&walk));
            } else {
                uint32_t c0 = uint32_t(std::min(s.a.x, s.b.x) / CELL), c1 = uint32_t(std::max(s.a.x, s.b.x) / CELL);
                uint32_t r0 = uint32_t(std::min(s.a.y, s.b.y) / CELL), r1 = uint32_t(std::max(s.a.y, s.b.y) / CELL);
                for (uint32_t r = r0; r <= r1; ++r)
                    for (uint32_t c = c0; c <= c1; ++c)
                        if (SegmentMeetsBox(s.a.x, s.a.y, s.b.x, s.b.y, c * CELL, r * CELL, (c + 1) * CELL,
                                            (r + 1) * CELL))
                            cells.push_back((CELLS - 1 - r) * CELLS + c);
            }
            total += cells.size();
            benchmark::DoNotOptimize(cells.data());
        }
    }
    state.counters["cells_per_segment"] = double(total) / double(state.iterations()) / double(segments.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(segments.size()));
}

void grid_walk(benchmark::State& state, bool ours) { Walk(state, ours, false); }
void grid_walk_long(benchmark::State& state, bool ours) { Walk(state, ours, true); }

BENCHMARK_CAPTURE(grid_walk, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grid_walk, peer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grid_walk_long, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(grid_walk_long, peer, false)->Unit(benchmark::kMillisecond);

}  // namespace
