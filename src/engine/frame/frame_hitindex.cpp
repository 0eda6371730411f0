// The hit index: which hit-list positions can hold a screen point, so that
// a mouse move asks the few frames under the mouse instead of every
// visible one.
//
// The screen is cut into a grid of cells. A frame can answer the hit test
// only where its clip holds the point and (unless its mouse mask says its
// class answers outside itself) where its outer rect does, so it is listed
// in every cell that region touches. A modal frame stops the walk even where
// it is not hit, and a frame whose region covers much of the screen would
// fill most cells: both go on one list that every query reads too. Lists
// hold positions in ascending order, so a walk down the hit list is a walk
// down the two lists, and each entry keeps the frame's region, so that the
// frames beside the point are passed over without a look at the frame.
//
// The index is rebuilt on the first query after anything it depends on
// changed: the hit list, any frame's outer or clip rect, the screen size,
// the pixel scale, or a frame's hit-outside bit.
#include "engine/frame/frame_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t GRID = 64;
constexpr uint32_t CELLS = GRID * GRID;
// More cells than this and the frame goes on the everywhere list.
constexpr uint32_t WIDE_CELLS = CELLS / 8;
// The region of a modal frame, and of one whose rects are not finite: it
// is a candidate wherever the point is.
constexpr FrameRect EVERYWHERE{-INFINITY, -INFINITY, INFINITY, INFINITY};

// Positions ascending with their regions beside them.
struct Run {
    std::vector<uint32_t> positions;
    std::vector<FrameRect> regions;
    void Clear() {
        positions.clear();
        regions.clear();
    }
};

struct Span {
    uint32_t position;
    FrameRect region;
    uint32_t x0, y0, x1, y1;
};

struct HitIndex {
    bool valid = false;
    bool linear = false;   // no usable screen: every position is a candidate
    float width = 0, height = 0, scale = 0;
    float cellW = 1, cellH = 1;
    std::vector<uint32_t> offsets;   // CELLS + 1 starts into cells
    Run cells;
    Run wide;
    std::vector<Span> spans;         // scratch for the build
};

HitIndex s_index;

// The cell column (row) of a coordinate, clamped to the grid: a point off
// the screen falls in the edge cell, as does any region reaching past it.
uint32_t CellOf(float v, float cell) {
    float f = v / cell;
    if (!(f >= 1))
        return 0;
    if (f >= float(GRID - 1))
        return GRID - 1;
    return uint32_t(f);
}

bool Finite(const FrameRect& r) {
    return std::isfinite(r.left) && std::isfinite(r.bottom) && std::isfinite(r.right) && std::isfinite(r.top);
}

// Left and bottom inclusive, right and top exclusive, as the hit test
// takes a clip.
bool Holds(const FrameRect& r, FramePoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.bottom && p.y < r.top;
}

void AddWide(uint32_t position, const FrameRect& region) {
    s_index.wide.positions.push_back(position);
    s_index.wide.regions.push_back(region);
}

void Build() {
    HitIndex& ix = s_index;
    FrameRectScreen(&ix.width, &ix.height);
    ix.scale = FrameGetPixelScale();
    ix.cells.Clear();
    ix.wide.Clear();
    ix.spans.clear();
    ix.offsets.assign(CELLS + 1, 0);
    ix.valid = true;
    ix.linear = !(ix.width > 0 && ix.height > 0 && std::isfinite(ix.width) && std::isfinite(ix.height));
    if (ix.linear)
        return;
    ix.cellW = ix.width / GRID;
    ix.cellH = ix.height / GRID;
    uint32_t count;
    Frame* const* list = FrameRenderGetHitList(&count);
    for (uint32_t position = 0; position < count; ++position) {
        const Frame* frame = list[position];
        if (frame->styles & FRAME_STYLE_MODAL) {
            AddWide(position, EVERYWHERE);
            continue;
        }
        FrameRect r = FrameRenderFrameClip(frame);
        if (!(frame->mouse.mask & FRAME_MOUSE_MASK_HIT_OUTSIDE)) {
            const FrameRect& outer = frame->rect.outer;
            r = {std::max(r.left, outer.left), std::max(r.bottom, outer.bottom), std::min(r.right, outer.right),
                 std::min(r.top, outer.top)};
        }
        if (!Finite(r)) {
            AddWide(position, EVERYWHERE);
            continue;
        }
        if (!(r.left < r.right && r.bottom < r.top))
            continue;   // no point lies in it
        Span s{position, r, CellOf(r.left, ix.cellW), CellOf(r.bottom, ix.cellH), CellOf(r.right, ix.cellW),
               CellOf(r.top, ix.cellH)};
        if ((s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > WIDE_CELLS) {
            AddWide(position, r);
            continue;
        }
        ix.spans.push_back(s);
        for (uint32_t y = s.y0; y <= s.y1; ++y)
            for (uint32_t x = s.x0; x <= s.x1; ++x)
                ++ix.offsets[y * GRID + x + 1];
    }
    for (uint32_t cell = 0; cell < CELLS; ++cell)
        ix.offsets[cell + 1] += ix.offsets[cell];
    ix.cells.positions.resize(ix.offsets[CELLS]);
    ix.cells.regions.resize(ix.offsets[CELLS]);
    std::vector<uint32_t> fill(ix.offsets.begin(), ix.offsets.end() - 1);
    for (const Span& s : ix.spans)
        for (uint32_t y = s.y0; y <= s.y1; ++y)
            for (uint32_t x = s.x0; x <= s.x1; ++x) {
                uint32_t at = fill[y * GRID + x]++;
                ix.cells.positions[at] = s.position;
                ix.cells.regions[at] = s.region;
            }
}

// Of entries first..end - 1 of the run, the one with the highest position
// below `below` and above `floor` whose region holds p; -1 when none.
int64_t Below(const Run& run, uint32_t first, uint32_t end, uint32_t below, int64_t floor, FramePoint p) {
    const uint32_t* positions = run.positions.data();
    uint32_t i = uint32_t(std::lower_bound(positions + first, positions + end, below) - positions);
    while (i-- > first && int64_t(positions[i]) > floor)
        if (Holds(run.regions[i], p))
            return i;
    return -1;
}

}  // namespace

void FrameHitIndexInvalidate() { s_index.valid = false; }

void FrameHitIndexFree() { s_index = HitIndex{}; }

bool FrameHitIndexNext(FramePoint p, uint32_t below, uint32_t* position, bool* checked) {
    HitIndex& ix = s_index;
    if (ix.valid) {
        float width, height;
        FrameRectScreen(&width, &height);
        if (width != ix.width || height != ix.height || FrameGetPixelScale() != ix.scale)
            ix.valid = false;
    }
    if (!ix.valid)
        Build();
    if (ix.linear || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        if (!below)
            return false;
        *position = below - 1;
        *checked = false;
        return true;
    }
    uint32_t cell = CellOf(p.y, ix.cellH) * GRID + CellOf(p.x, ix.cellW);
    int64_t a = Below(ix.cells, ix.offsets[cell], ix.offsets[cell + 1], below, -1, p);
    int64_t floor = a < 0 ? -1 : int64_t(ix.cells.positions[a]);
    int64_t b = Below(ix.wide, 0, uint32_t(ix.wide.positions.size()), below, floor, p);
    if (b >= 0) {
        *position = ix.wide.positions[b];
        *checked = std::isfinite(ix.wide.regions[b].left);   // not one of everywhere's
        return true;
    }
    if (a < 0)
        return false;
    *position = ix.cells.positions[a];
    *checked = true;
    return true;
}
