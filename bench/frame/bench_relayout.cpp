// A full re-layout of 5,000 frames after every rectangle was invalidated, as
// a window resize does. No packaged library lays out this tree, so the peer
// is the simplest layout that gives the same rectangles: one pass over an
// array in parent-first order, each rectangle placed by its anchors inside
// its parent's. Our side pays for the queue, the tree walk, the
// size and move messages and the clip rectangles on top of that.
#include "engine/frame/frame.h"
#include "bench_frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// 10 windows of 10 panels of 49 controls: 5,010 frames below the root.
constexpr uint32_t WINDOWS = 10;
constexpr uint32_t PANELS = 10;
constexpr uint32_t CONTROLS = 49;

constexpr uint32_t ANCHOR_MIX[] = {
    FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM,
    FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP,
    FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP,
    FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP,
    0,   // centred
};

struct Node {
    int32_t parent;   // index, -1 for a window (placed in the screen)
    uint32_t anchors;
    FramePoint pos;
    FrameSize size;
};

// The tree both sides lay out, parents before their children.
std::vector<Node> MakeTree() {
    std::vector<Node> nodes;
    for (uint32_t w = 0; w < WINDOWS; ++w) {
        int32_t window = int32_t(nodes.size());
        nodes.push_back({-1, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, {float(20 * w), float(10 * w)}, {400, 300}});
        for (uint32_t p = 0; p < PANELS; ++p) {
            int32_t panel = int32_t(nodes.size());
            nodes.push_back({window, ANCHOR_MIX[p % 5], {float(4 + p), float(6 + p)}, {180, 120}});
            for (uint32_t c = 0; c < CONTROLS; ++c)
                nodes.push_back({panel, ANCHOR_MIX[(c + p) % 5], {float(c % 7) * 3, float(c % 5) * 4}, {24, 12}});
        }
    }
    return nodes;
}

void Relayout(benchmark::State& state) {
    BenchStartFrames();
    std::vector<Node> nodes = MakeTree();
    std::vector<FrameId> ids(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        FrameId parent = nodes[i].parent < 0 ? 0 : ids[size_t(nodes[i].parent)];
        ids[i] = FrameCreate(parent, 0, int32_t(i + 1), FrameDefProc, 0, nullptr);
        FrameSetRectAnchored(ids[i], nodes[i].pos, nodes[i].size, nodes[i].anchors);
    }
    FrameUpdateLayout();
    for (auto _ : state) {
        FrameInvalidateAllRects();
        FrameUpdateLayout();
    }
    FrameRect last{};
    FrameGetOuterRect(&last, ids.back());
    if (last.right <= last.left)
        state.SkipWithError("the layout placed nothing");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nodes.size()));
    for (uint32_t w = 0; w < WINDOWS; ++w)
        FrameDestroy(ids[size_t(w) * (1 + PANELS * (1 + CONTROLS))]);
}

// One axis placed by its anchors inside a parent extent, as an anchored
// rectangle is: stretched, held to the low or the high edge, or centred.
inline void Axis(bool low, bool high, float pos, float size, float extent, float* edge0, float* edge1) {
    if (low && high) {
        *edge0 = pos;
        *edge1 = std::max(extent - pos, pos);
    } else if (low) {
        *edge0 = pos;
        *edge1 = pos + size;
    } else if (high) {
        *edge0 = extent - pos - size;
        *edge1 = extent - pos;
    } else {
        *edge0 = extent / 2 - size / 2 + pos;
        *edge1 = *edge0 + size;
    }
}

void PlainLoop(benchmark::State& state) {
    std::vector<Node> nodes = MakeTree();
    std::vector<FrameRect> rects(nodes.size());
    const FrameRect screen{0, 0, 1024, 768};
    for (auto _ : state) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            const FrameRect& parent = n.parent < 0 ? screen : rects[size_t(n.parent)];
            FrameRect r;
            Axis(n.anchors & FRAME_ANCHOR_LEFT, n.anchors & FRAME_ANCHOR_RIGHT, n.pos.x, n.size.width,
                 parent.right - parent.left, &r.left, &r.right);
            Axis(n.anchors & FRAME_ANCHOR_BOTTOM, n.anchors & FRAME_ANCHOR_TOP, n.pos.y, n.size.height,
                 parent.top - parent.bottom, &r.bottom, &r.top);
            r.left += parent.left;
            r.right += parent.left;
            r.bottom += parent.bottom;
            r.top += parent.bottom;
            rects[i] = r;
        }
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nodes.size()));
}

BENCHMARK(Relayout)->Name("relayout_5k/ours");
BENCHMARK(PlainLoop)->Name("relayout_5k/peer");

}  // namespace
