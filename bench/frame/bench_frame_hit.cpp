// hit_test_2k: the hit test a mouse move runs, over 2,000 visible frames
// in a 50 x 40 grid of equal cells covering the screen, against a
// Boost.Geometry R-tree (quadratic, 16 per node) holding the same
// rectangles, queried for the rectangles that contain the point, of which
// the one last in draw order is taken. Both are counted per point; the
// points are the same pseudo-random sequence on both sides.
//
// The frame system does more than the tree: it walks the frames that can
// hold the point (its hit index) from the top of the draw order, tests each
// one's mouse mask, would stop at a modal frame, and asks the frame it found
// (two messages) whether the point really hits it.
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_record.h"
#include "bench_frame.h"

#include <benchmark/benchmark.h>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Box, uint32_t>;

constexpr uint32_t COLUMNS = 50;
constexpr uint32_t ROWS = 40;
constexpr float SCREEN_W = 1024;
constexpr float SCREEN_H = 768;
constexpr uint32_t POINTS = 1024;

int32_t Cell(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

struct Grid {
    std::vector<FrameId> frames;
    std::vector<Entry> boxes;
    std::vector<Point> points;   // fractions of the window
};

const Grid& MakeGrid() {
    static Grid* s_grid = [] {
        BenchStartFrames();
        auto* grid = new Grid;
        float w = SCREEN_W / COLUMNS;
        float h = SCREEN_H / ROWS;
        for (uint32_t row = 0; row < ROWS; ++row)
            for (uint32_t col = 0; col < COLUMNS; ++col) {
                FrameId id = FrameCreate(0, 0, 0, Cell, 0, nullptr);
                float x = float(col) * w;
                float y = float(row) * h;
                FrameSetRect(id, {x, y}, {w, h});
                grid->frames.push_back(id);
                grid->boxes.push_back({Box(Point(x, y), Point(x + w, y + h)), uint32_t(grid->boxes.size())});
            }
        // A screen, then turns until the layout placed every frame.
        const uint32_t screen[2] = {uint32_t(SCREEN_W), uint32_t(SCREEN_H)};
        EventTestPost(EVENT_WINDOW_SIZE, sizeof(screen), screen);
        for (int turn = 0; turn < 3; ++turn)
            EventTestRunTurn();
        uint32_t seed = 7;
        for (uint32_t i = 0; i < POINTS; ++i) {
            seed = seed * 1103515245u + 12345u;
            float fx = float(seed >> 8 & 0xFFFF) / 65536.0f;
            seed = seed * 1103515245u + 12345u;
            float fy = float(seed >> 8 & 0xFFFF) / 65536.0f;
            grid->points.push_back(Point(fx, fy));
        }
        return grid;
    }();
    return *s_grid;
}

void Ours(benchmark::State& state) {
    const Grid& grid = MakeGrid();
    uint32_t i = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        const Point& p = grid.points[i++ % POINTS];
        found += FrameMouseHitTest(bg::get<0>(p), bg::get<1>(p), FRAME_MOUSE_MASK_HOVER);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    if (!found)
        state.SkipWithError("nothing was hit: the frames were not laid out");
}

void Peer(benchmark::State& state) {
    const Grid& grid = MakeGrid();
    bgi::rtree<Entry, bgi::quadratic<16>> tree(grid.boxes.begin(), grid.boxes.end());
    std::vector<Entry> hits;
    uint32_t i = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        const Point& f = grid.points[i++ % POINTS];
        Point p(bg::get<0>(f) * SCREEN_W, bg::get<1>(f) * SCREEN_H);
        hits.clear();
        tree.query(bgi::contains(p), std::back_inserter(hits));
        uint32_t top = 0;
        for (const Entry& e : hits)
            top = e.second + 1 > top ? e.second + 1 : top;
        found += top;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

const bool s_registered = [] {
    benchmark::RegisterBenchmark("hit_test_2k/ours", Ours);
    benchmark::RegisterBenchmark("hit_test_2k/peer", Peer);
    return true;
}();

}  // namespace
