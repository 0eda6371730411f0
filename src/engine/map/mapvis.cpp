// The visibility grid's window: the height grid with its chunk cache, the
// horizon trace from the camera to every border cell, and the published
// bit pyramids.
//
// The trace is conservative so that it can be reused over many frames: the
// eye is taken 50 units above the camera, cell tops are raised by a margin,
// and the horizon rises only to cell bottoms. A second sight line per
// border cell is traced only near occluders.
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grcullgrid.h"
#include "engine/gr/transform/grview.h"
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnterrain.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// The height given to cells beyond the terrain. It is finite and so differs from the -INF of the
// window's outer ring; TestCell relies on that to tell a line that left over the map's edge from
// one that merely ran out of window.
constexpr float EDGE_WALL = -FLT_MAX;
constexpr uint32_t MAP_PITCH = 416;
constexpr uint32_t WINDOW_TILES = 2 * MAP_CX;
// A window of 400 cells spans 25 chunks and starts on a chunk boundary, so with 26 slots a side no
// two chunks of one window share a slot.
constexpr uint32_t CACHE_SIDE = 26;
constexpr uint32_t CHUNK_CELLS = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
constexpr float DEFAULT_MARGIN = 240.0f;
constexpr float EYE_RISE = 50.0f;
// A hidden cell met in fewer major steps than this makes Trace send the second line.
constexpr uint32_t NEAR_STEPS = 10;
constexpr float CELL_WORLD = 192.0f;
constexpr float TILE_WORLD = 96.0f;

// A smaller z is higher. The top decides whether a cell can show above the horizon, the bottom is
// the height up to which the whole cell blocks the view.
struct VisCell {
    float top, bottom;
};

// The slot follows from the chunk coordinates modulo CACHE_SIDE, so cx and cy must be compared as
// well as valid: chunks 3 and 29 share a slot.
struct CacheEntry {
    VisCell cells[CHUNK_CELLS];
    float top;
    bool valid;
    uint32_t cx, cy;
};

struct Span {
    int32_t start, end;
};

// The traced bits cover the window in every direction; the levels hold them clipped to the current
// view. Keeping the two apart lets the camera turn without a new trace. The origin is in tiles and
// may be negative, traceCell is in window cells of two tiles.
struct VisState {
    VisCell grid[MAP_CY * MAP_PITCH];
    CacheEntry cache[CACHE_SIDE * CACHE_SIDE];
    uint32_t traced[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
    uint32_t* level[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
    uint32_t levelWords[MAP_VIS_MIP_LEVELS];
    uint16_t pair[65536];
    Span spans[MAP_CY];
    int32_t traceCell[2];
    // INF while no trace matches the grid: any finite camera z is less than that, which makes
    // MapVisUpdate trace.
    float eyeHeight;
    float limit;
    int32_t origin[2];
    // The smallest top among the window's terrain cells. INF means that no heights are filled in,
    // and MapVisUpdate then fills them.
    float overallTop;
    float ceiling;
    float margin;
    bool useData;
};

VisState* s_vis = nullptr;

uint32_t RowWords(uint32_t level) { return ((MAP_CX >> level) + 31) / 32; }

// Column 37 is bit 5 of its row's word 1.
void SetBit(uint32_t* rows, uint32_t x, uint32_t y) { rows[y * MAP_CX_DWORDS + x / 32] |= 1u << (x % 32); }

// ---------------------------------------------------------------------------
// Heights

// The terrain's rectangle (the map's when it has none) and its tiles.
void MapArea(const MapRecord* map, CRect* rect, TrnCoord* dims) {
    // Without terrain the dimensions are zero, which leaves MapVisUpdate an empty chunk range;
    // FillCacheEntry, which reads the terrain unchecked, is then not reached.
    if (map->terrain) {
        *rect = map->terrain->mapRect;
        *dims = map->terrain->dims;
    } else {
        *rect = map->params.rect;
        *dims = {0, 0};
    }
}

// Reads 33 x 33 samples for a chunk of 32 x 32 tiles, because the cells along its far edges need
// the samples on the border with the next chunk.
void FillCacheEntry(const MapRecord* map, CacheEntry* entry, uint32_t cx, uint32_t cy) {
    VisState& v = *s_vis;
    entry->top = INF;
    entry->valid = true;
    entry->cx = cx;
    entry->cy = cy;
    const TBlockGrid<float>& heights = map->terrain->mapMgr.heights;
    float samples[33][33];
    for (uint32_t r = 0; r <= MAP_CHUNK_TILES; ++r)
        for (uint32_t c = 0; c <= MAP_CHUNK_TILES; ++c) {
            // Ground below the water's plane counts as the plane.
            const float z = heights.Cell(cx * MAP_CHUNK_TILES + c, cy * MAP_CHUNK_TILES + r);
            samples[r][c] = z > 0 ? 0.0f : z;
        }
    float tops[CHUNK_CELLS];
    for (uint32_t by = 0; by < BLOCKS_PER_CHUNK_Y; ++by)
        for (uint32_t bx = 0; bx < BLOCKS_PER_CHUNK_X; ++bx) {
            float top = INF, bottom = -INF;
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 3; ++c) {
                    // Two tiles have three samples a side, and neighbouring cells share the middle
                    // ones' outer row: cell 15 reads samples 30 to 32.
                    const float z = samples[2 * by + r][2 * bx + c];
                    top = std::fmin(top, z);
                    bottom = std::fmax(bottom, z);
                }
            tops[by * BLOCKS_PER_CHUNK_X + bx] = top - v.margin;
            entry->cells[by * BLOCKS_PER_CHUNK_X + bx].bottom = bottom;
        }
    // Runs before the tops are stored, so that whatever it changes in them reaches both the cells
    // and the chunk's own top, and through that the ceiling of the trace.
    if (map->visData && v.useData)
        VisDataApply(map->visData, cx, cy, tops);
    for (uint32_t i = 0; i < CHUNK_CELLS; ++i) {
        entry->cells[i].top = tops[i];
        entry->top = std::fmin(entry->top, tops[i]);
    }
}

// Builds the window from cached chunks. The range must be aligned to chunks and lie inside the
// window, as MapVisUpdate makes it, since whole chunks are copied without clipping.
void FillHeights(const MapRecord* map, const TrnRect& inter) {
    VisState& v = *s_vis;
    v.overallTop = INF;
    for (uint32_t cy = inter.y0 / MAP_CHUNK_TILES; cy < inter.y1 / MAP_CHUNK_TILES; ++cy)
        for (uint32_t cx = inter.x0 / MAP_CHUNK_TILES; cx < inter.x1 / MAP_CHUNK_TILES; ++cx) {
            CacheEntry* entry = &v.cache[(cx % CACHE_SIDE) + CACHE_SIDE * (cy % CACHE_SIDE)];
            if (!entry->valid || entry->cx != cx || entry->cy != cy)
                FillCacheEntry(map, entry, cx, cy);
            // The origin can be negative, so the difference is taken signed: with an origin of
            // -64, chunk 0 starts at cell 32.
            const uint32_t row0 = uint32_t(int32_t(cy * MAP_CHUNK_TILES) - v.origin[1]) / 2;
            const uint32_t col0 = uint32_t(int32_t(cx * MAP_CHUNK_TILES) - v.origin[0]) / 2;
            for (uint32_t by = 0; by < BLOCKS_PER_CHUNK_Y; ++by)
                std::memcpy(&v.grid[(row0 + by) * MAP_PITCH + col0], &entry->cells[by * BLOCKS_PER_CHUNK_X],
                            sizeof(VisCell) * BLOCKS_PER_CHUNK_X);
            v.overallTop = std::fmin(v.overallTop, entry->top);
        }
    // The world's edge is a wall; the window's outer ring stops every line.
    const int32_t c0 = (int32_t(inter.x0) - v.origin[0]) / 2, c1 = (int32_t(inter.x1) - v.origin[0]) / 2;
    const int32_t r0 = (int32_t(inter.y0) - v.origin[1]) / 2, r1 = (int32_t(inter.y1) - v.origin[1]) / 2;
    // The copy above touches only the terrain's chunks; the other cells still hold an earlier
    // window's heights and must be overwritten. The ring is tested first, so it replaces terrain
    // too.
    for (int32_t y = 0; y < int32_t(MAP_CY); ++y)
        for (int32_t x = 0; x < int32_t(MAP_CX); ++x) {
            VisCell& cell = v.grid[y * MAP_PITCH + x];
            if (y == 0 || x == 0 || y == int32_t(MAP_CY) - 1 || x == int32_t(MAP_CX) - 1)
                cell = {-INF, -INF};
            else if (y < r0 || y >= r1 || x < c0 || x >= c1)
                cell = {EDGE_WALL, EDGE_WALL};
        }
}

// ---------------------------------------------------------------------------
// The trace

struct Line {
    // The running horizon of one sight line: h is its height at the current step, slope its change
    // in z per major-axis step, and hidden the first step that met a hidden cell.
    float eye, h, slope, limit;
    uint32_t steps;
    bool water;
    uint32_t hidden;
};

// Tests one cell; false when the line ends there.
bool TestCell(Line* line, int32_t x, int32_t y) {
    VisState& v = *s_vis;
    ASSERT_MSG(uint32_t(x) < MAP_CX, "testPos.x < MAP_CX");
    ASSERT_MSG(uint32_t(y) < MAP_CY, "testPos.y < MAP_CY");
    // At or above both the eye and every top in the window the line can only keep level or rise,
    // so nothing further along it can show.
    if (line->h <= v.ceiling)
        return false;
    const VisCell& cell = v.grid[y * MAP_PITCH + x];
    ASSERT_MSG(!std::isnan(cell.bottom), "!isnan(height.max)");
    // The cell's raised top is still under the horizon. The line goes on unchanged, as higher
    // ground may show behind it.
    if (cell.top >= line->h) {
        line->hidden = std::min(line->hidden, line->steps);
        return true;
    }
    // Even the cell's lowest ground stands above the line, so the horizon rises to it. Using the
    // bottom rather than the top keeps a ridge with a gap in it from hiding what is visible
    // through the gap.
    if (cell.bottom < line->h) {
        const float slope = line->slope;
        ASSERT_MSG(line->steps, "steps");
        line->h = cell.bottom;
        if (line->h <= v.ceiling) {
            // Looking down over the map's edge: the view reaches whatever
            // lies below it, which counts as water.
            if (line->h == EDGE_WALL && slope > 0)
                SetBit(v.traced[MAP_VIS_WATER], uint32_t(x), uint32_t(y));
            return false;
        }
        // The new line runs from the eye through this cell's bottom: with the eye at -300 and a
        // bottom of -100 at step 4, z grows by 50 a step from here on.
        line->slope = (line->h - line->eye) / float(line->steps);
    }
    // Once set, this holds for the rest of the line. MapUpdate passes an infinite limit, which no
    // finite line height reaches.
    if (line->h >= line->limit)
        line->water = true;
    SetBit(v.traced[MAP_VIS_VISIBLE], uint32_t(x), uint32_t(y));
    if (line->water)
        SetBit(v.traced[MAP_VIS_WATER], uint32_t(x), uint32_t(y));
    return true;
}

// The cells tested after a major-axis step and after a minor-axis one, by
// direction (the four quadrants, half-open) and major axis.
struct Offsets {
    int32_t ox1, oy1, ox2, oy2;
};
// Lattice points are cell corners, so the cell just crossed depends on the direction. Stepping
// right from point (10, 10) gives x = 11, and the offset -1 selects cell (10, 10).
constexpr Offsets LINE_OFFSETS[4][2] = {
    {{-1, 0, -1, 0}, {0, -1, -1, 0}},     // sx > 0, sy >= 0
    {{0, 0, -1, -1}, {-1, -1, -1, -1}},   // sy > 0, sx <= 0
    {{0, -1, 0, -1}, {-1, 0, 0, -1}},     // sx < 0, sy <= 0
    {{-1, -1, 0, 0}, {0, 0, 0, 0}},       // sy < 0, sx >= 0
};

// From lattice point (x0, y0) towards (x1, y1): the first step at which a
// hidden cell was met, or UINT_MAX.
uint32_t TraceLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float eye, float limit) {
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    const bool majorX = adx >= ady;
    uint32_t dir;
    if (sx > 0 && sy >= 0)
        dir = 0;
    else if (sy > 0 && sx <= 0)
        dir = 1;
    else if (sx < 0 && sy <= 0)
        dir = 2;
    else {
        // A line of zero length also ends up here and fails the assertion; the start and end
        // points must differ.
        ASSERT(sy < 0 && sx >= 0);
        dir = 3;
    }
    const Offsets& o = LINE_OFFSETS[dir][majorX ? 0 : 1];
    const int32_t major = majorX ? adx : ady, minor = majorX ? ady : adx;
    // The infinite slope makes the first step's height INF, so the first cell sets the horizon
    // from its own bottom.
    Line line = {eye, eye, INF, limit, 0, false, UINT_MAX};
    int32_t x = x0, y = y0, e = 0;
    // The end point gives only the direction. The loop ends when TestCell refuses a cell, at the
    // latest on the window's outer ring, whose -INF heights must therefore be in place.
    for (;;) {
        if (majorX)
            x += sx;
        else
            y += sy;
        line.h += line.slope;
        ++line.steps;
        if (!TestCell(&line, x + o.ox1, y + o.oy1))
            break;
        // Integer line stepping: with major 4 and minor 2 the error reaches 4 on every second
        // step, and the line then moves one row or column sideways. That move tests another cell
        // at the same step count and height.
        e += minor;
        if (e >= major) {
            e -= major;
            if (majorX)
                y += sy;
            else
                x += sx;
            if (!TestCell(&line, x + o.ox2, y + o.oy2))
                break;
        }
    }
    return line.hidden;
}

// Traces to each border cell once, in one lap around the window, so that the near-occluder result
// passes from a cell to its neighbour. The camera's cell must lie inside the ring, and the heights
// must be filled.
void Trace(int32_t cx, int32_t cy) {
    VisState& v = *s_vis;
    std::memset(v.traced, 0, sizeof(v.traced));
    const float eye = v.eyeHeight;
    // The 1 puts the ceiling strictly above the highest top, so a line level with that top still
    // goes on.
    v.ceiling = std::fmin(eye, v.overallTop - 1);
    const int32_t last = int32_t(MAP_CX) - 1;
    bool previousNear = false;
    auto border = [&](int32_t j, int32_t i) {
        // These pick opposite corners of the two cells, so that the two possible lines cross. For
        // a border cell straight to the right a is 1 and b is 0: the first line runs from (cx + 1,
        // cy) to (j, i + 1), the second from (cx, cy + 1) to (j + 1, i).
        const int32_t a = (cx < j) || (j == cx && i < cy);
        const int32_t b = (i < cy) || (i == cy && j < cx);
        const uint32_t hidden = TraceLine(cx + (1 - b), cy + (1 - a), j + b, i + a, eye, v.limit);
        const bool nearOccluder = hidden < NEAR_STEPS;
        // A line close to an occluder may be blocked while its twin passes beside it. The
        // neighbour's result counts too, so the cell after a near occluder also gets both lines.
        if (nearOccluder || previousNear)
            TraceLine(cx + b, cy + a, j - b + 1, i - a + 1, eye, v.limit);
        previousNear = nearOccluder;
    };
    for (int32_t i = cy; i <= last; ++i)
        border(last, i);
    for (int32_t j = last - 1; j >= 0; --j)
        border(j, last);
    for (int32_t i = last - 1; i >= 0; --i)
        border(0, i);
    for (int32_t j = 1; j <= last; ++j)
        border(j, 0);
    for (int32_t i = 1; i < cy; ++i)
        border(last, i);
}

// ---------------------------------------------------------------------------
// Publishing

// One column span per window row from the current view's footprint on a
// grid of 192-unit cells whose row 0 is the window's bottom row; every
// column without a device to give a view.
void FrustumSpans(float cornerX, float cornerY) {
    VisState& v = *s_vis;
    // Full rows are the fallback for both early returns; Publish cuts the end back to the window's
    // width.
    for (Span& span : v.spans)
        span = {0, int32_t(MAP_PITCH)};
    if (!GrDeviceIsCreated())
        return;
    GrView* view = IGrViewGetCurrent();
    if (!view)
        return;
    const GrPlane* planes;
    const GrVector3* points;
    IGrViewGetPlanes(view, &planes, &points);
    const float bx = cornerX, by = cornerY - CELL_WORLD * float(MAP_CY);
    GrPlane moved[5];
    GrVector3 corners[5];
    for (int k = 0; k < 5; ++k) {
        moved[k] = planes[k];
        // Moving the coordinate origin to (bx, by) adds the normal's product with that offset to
        // the plane's distance, while the points simply have the offset subtracted.
        moved[k].d += planes[k].x * bx + planes[k].y * by;
        corners[k] = {points[k].x - bx, points[k].y - by, points[k].z};
    }
    const float step[2] = {CELL_WORLD, CELL_WORLD};
    const GrCullRange rows = {0, int32_t(MAP_CY)};
    GrCullRange data[MAP_CY];
    IGrCullGridVolume(moved, corners, step, &rows, data, nullptr);
    for (uint32_t i = 0; i < MAP_CY; ++i) {
        // Window rows count down from the top and the culling grid's rows up from the bottom,
        // hence the reversed index.
        const GrCullRange& r = data[MAP_CY - 1 - i];
        v.spans[i] = {std::max(r.min, 0), std::min(r.max, int32_t(MAP_PITCH))};
    }
}

// Rebuilds every level from the traced bits, so the traced bits stay whole for the next view. A
// bit in a coarser level is set when one of the four below it is.
void Publish() {
    VisState& v = *s_vis;
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        uint32_t* out = v.level[t][0];
        for (uint32_t y = 0; y < MAP_CY; ++y) {
            const Span& span = v.spans[y];
            // Bits [start, end) of the row survive, none from bit 400 on.
            const int32_t start = std::max(span.start, 0), end = std::min(span.end, int32_t(MAP_CX));
            for (uint32_t w = 0; w < MAP_CX_DWORDS; ++w) {
                // A span of 40 to 70 gives word 1 the bits 8 to 31 and word 2 the bits 0 to 5. The
                // mask is built in 64 bits because hi can be 32, a shift that a 32-bit value does
                // not allow.
                const int32_t lo = std::clamp(start - int32_t(w * 32), 0, 32);
                const int32_t hi = std::clamp(end - int32_t(w * 32), 0, 32);
                const uint64_t mask = lo < hi ? ((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1) : 0;
                out[y * MAP_CX_DWORDS + w] = v.traced[t][y * MAP_CX_DWORDS + w] & uint32_t(mask);
            }
        }
        for (uint32_t l = 1; l < MAP_VIS_MIP_LEVELS; ++l) {
            const uint32_t inWords = RowWords(l - 1), outRows = MAP_CY >> l;
            const uint32_t* in = v.level[t][l - 1];
            auto* target = reinterpret_cast<uint16_t*>(v.level[t][l]);
            for (uint32_t y = 0; y < outRows; ++y) {
                const uint32_t* r0 = in + (2 * y) * inWords;
                const uint32_t* r1 = r0 + inWords;
                // Each input word shrinks to 16 bits, its low half first, which relies on
                // little-endian words in the output.
                for (uint32_t w = 0; w < inWords; ++w)
                    *target++ = uint16_t((v.pair[r0[w] >> 16] | v.pair[r1[w] >> 16]) << 8 |
                                         v.pair[r0[w] & 0xffff] | v.pair[r1[w] & 0xffff]);
                // Keeps output rows on whole words: 13 input words give 13 halves, and one zero
                // half fills the row up to 7 words.
                if (inWords % 2)
                    *target++ = 0;
            }
            ASSERT_MSG(target == reinterpret_cast<uint16_t*>(v.level[t][l] + v.levelWords[l]),
                       "target == (word *)s_level[visType][level].Term()");
        }
    }
}

}  // namespace

// Allocates once; a later call keeps the buffers and only resets their state.
void MapVisInit() {
    if (!s_vis) {
        s_vis = new VisState();
        for (uint32_t l = 0; l < MAP_VIS_MIP_LEVELS; ++l) {
            const uint32_t cols = MAP_CX >> l, rows = MAP_CY >> l;
            ASSERT_MSG(cols << l == MAP_CX, "cols << level == MAP_CX");
            ASSERT_MSG(rows << l == MAP_CY, "rows << level == MAP_CY");
            s_vis->levelWords[l] = rows * RowWords(l);
            for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t)
                s_vis->level[t][l] = new uint32_t[s_vis->levelWords[l]];
        }
        // Folds 16 bits into 8, one for each neighbouring pair, set when either bit is: pair[6] is
        // 3, since both low pairs of binary 0110 hold a bit.
        for (uint32_t i = 0; i < 65536; ++i) {
            uint16_t bits = 0;
            for (uint32_t k = 0; k < 8; ++k)
                if ((i >> (2 * k)) & 3)
                    bits |= uint16_t(1u << k);
            s_vis->pair[i] = bits;
        }
    }
    MapVisResetProcessState();
}

bool MapVisIsInit() { return s_vis != nullptr; }

void MapVisResetProcessState() {
    if (!s_vis)
        return;
    VisState& v = *s_vis;
    v.useData = true;
    // No real cell or origin has this value, so the next update fills and traces; until then
    // MapVisIsChunkVisible answers true although the levels are zeroed.
    v.traceCell[0] = v.traceCell[1] = INT_MIN;
    v.origin[0] = v.origin[1] = INT_MIN;
    v.limit = INF;
    v.ceiling = INF;
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t)
        for (uint32_t l = 0; l < MAP_VIS_MIP_LEVELS; ++l)
            std::memset(v.level[t][l], 0, v.levelWords[l] * sizeof(uint32_t));
    MapVisReset();
}

// Drops cached heights and forces a refill and a trace on the next update. The published levels
// and the origin stay as they are, and a margin set earlier returns to the default.
void MapVisReset() {
    ASSERT(s_vis);
    for (CacheEntry& entry : s_vis->cache)
        entry.valid = false;
    s_vis->eyeHeight = INF;
    s_vis->overallTop = INF;
    s_vis->margin = DEFAULT_MARGIN;
}

void MapVisToggleData() {
    ASSERT(s_vis);
    s_vis->useData = !s_vis->useData;
    // The cached tops were built with the other setting and must go.
    MapVisReset();
}

// Fills the published levels only; the next MapVisUpdate replaces them from the trace.
void MapVisSetAllVisible() {
    ASSERT(s_vis);
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t)
        for (uint32_t l = 0; l < MAP_VIS_MIP_LEVELS; ++l)
            std::fill(s_vis->level[t][l], s_vis->level[t][l] + s_vis->levelWords[l], 0xFFFFFFFFu);
}

// Applies to cache entries filled after the call. MapVisReset restores the default, so set the
// margin after a reset.
void MapVisSetMargin(float margin) {
    if (s_vis)
        s_vis->margin = margin;
}

void MapVisGetOrigin(int32_t* x, int32_t* y) {
    // In tiles, and INT_MIN on both axes until the first update after a process reset.
    ASSERT(s_vis);
    *x = s_vis->origin[0];
    *y = s_vis->origin[1];
}

// The pointers refer to the live buffers, whose contents the next update rewrites; end is one past
// the last word.
const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** end) {
    ASSERT(s_vis);
    ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_MIP_LEVELS);
    const uint32_t* words = s_vis->level[visType][level];
    if (end)
        *end = words + s_vis->levelWords[level];
    return words;
}

bool MapVisIsChunkVisible(uint32_t visType, int32_t chunkX, int32_t chunkY) {
    if (!s_vis || s_vis->origin[0] == INT_MIN || s_vis->origin[1] == INT_MIN)
        return true;
    ASSERT(visType < MAP_VIS_TYPES);
    // The top level's cells are whole chunks: 16 x 16 cells of two tiles.
    constexpr uint32_t level = MAP_VIS_MIP_LEVELS - 1;
    static_assert((1u << level) * 2 == MAP_CHUNK_TILES);
    constexpr int32_t side = int32_t(MAP_CX >> level);
    // The origin is a multiple of the chunk size, so the division is exact for negative origins
    // too. The 64-bit subtraction cannot overflow for any chunk number.
    const int64_t x = int64_t(chunkX) - s_vis->origin[0] / int32_t(MAP_CHUNK_TILES);
    const int64_t y = int64_t(chunkY) - s_vis->origin[1] / int32_t(MAP_CHUNK_TILES);
    if (x < 0 || y < 0 || x >= side || y >= side)
        return false;
    const uint32_t rowWords = (uint32_t(side) + 31) / 32;
    const uint32_t* words = s_vis->level[visType][level];
    return (words[uint32_t(y) * rowWords + uint32_t(x) / 32] >> (uint32_t(x) % 32)) & 1;
}

// Heights are refilled only when the window moves or was reset, the trace is redone only when
// needed, and clipping and publishing happen on every call.
void MapVisUpdate(const MapRecord* map, float eyeX, float eyeY, float eyeZ, float limit, uint32_t* rebuilt,
                  uint32_t* waterVisible) {
    ASSERT(s_vis && map && rebuilt && waterVisible);
    VisState& v = *s_vis;
    CRect rect;
    TrnCoord dims;
    MapArea(map, &rect, &dims);
    // The camera is the program's own, but a position that is not a number
    // must not reach the grid's arithmetic.
    const float x = std::isfinite(eyeX) ? std::clamp(eyeX, rect.x0, rect.x1) : rect.x0;
    const float y = std::isfinite(eyeY) ? std::clamp(eyeY, rect.y0, rect.y1) : rect.y1;
    const int32_t tileX = int32_t(MathFloorToUnsigned((x - rect.x0) / TILE_WORLD));
    const int32_t tileY = int32_t(MathFloorToUnsigned((rect.y1 - y) / TILE_WORLD));
    const int32_t chunkSize = int32_t(MAP_CHUNK_TILES);
    // Snapping to chunks keeps the camera inside the same chunk of the window, and the window
    // moves only when the camera enters another chunk.
    const int32_t originX = (tileX / chunkSize - int32_t(CAMERA_CHUNK_X)) * chunkSize;
    const int32_t originY = (tileY / chunkSize - int32_t(CAMERA_CHUNK_Y)) * chunkSize;
    TrnRect inter = {uint32_t(std::max(originX, 0)), uint32_t(std::max(originY, 0)), 0, 0};
    // Clamped while still signed, because the rectangle is unsigned; a window that misses the
    // terrain gives an empty range rather than a reversed one.
    inter.x1 = uint32_t(std::max(std::min(int32_t(dims.x), originX + int32_t(WINDOW_TILES)), int32_t(inter.x0)));
    inter.y1 = uint32_t(std::max(std::min(int32_t(dims.y), originY + int32_t(WINDOW_TILES)), int32_t(inter.y0)));
    ASSERT(inter.x0 % MAP_CHUNK_TILES == 0 && inter.x1 % MAP_CHUNK_TILES == 0 && inter.y0 % MAP_CHUNK_TILES == 0 &&
           inter.y1 % MAP_CHUNK_TILES == 0);
    const float cornerX = rect.x0 + TILE_WORLD * float(originX);
    const float cornerY = rect.y1 - TILE_WORLD * float(originY);

    *rebuilt = 0;
    if (originX != v.origin[0] || originY != v.origin[1] || v.overallTop == INF) {
        v.origin[0] = originX;
        v.origin[1] = originY;
        *rebuilt = 1;
        FillHeights(map, inter);
        // A shift by one whole chunk can leave the camera's cell number unchanged, so the move
        // test alone would keep a trace of the old window.
        v.eyeHeight = INF;
    }
    const int32_t cellX = std::clamp((tileX - originX) / 2, 1, int32_t(MAP_CX) - 2);
    const int32_t cellY = std::clamp((tileY - originY) / 2, 1, int32_t(MAP_CY) - 2);
    ASSERT_MSG(cellX >= int32_t(CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X), "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(cellX < int32_t((CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X), "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(cellY >= int32_t(CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y), "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_MSG(cellY < int32_t((CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y), "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    const bool moved = cellX != v.traceCell[0] || cellY != v.traceCell[1];
    // A trace made for a camera at z = -100 has its eye at -150 and serves until the camera climbs
    // above that, leaves its cell or gets another limit. Sinking needs no new trace, as the higher
    // eye sees more. A height that is not finite keeps the old bits.
    if (std::isfinite(eyeZ) && (moved || eyeZ < v.eyeHeight || !(limit == v.limit))) {
        v.traceCell[0] = cellX;
        v.traceCell[1] = cellY;
        v.limit = limit;
        v.eyeHeight = eyeZ - EYE_RISE;
        *rebuilt = 1;
        Trace(cellX, cellY);
    }
    FrustumSpans(cornerX, cornerY);
    Publish();
    *waterVisible = 0;
    // Read after publishing, so water outside the current view does not count.
    const uint32_t* water = s_vis->level[MAP_VIS_WATER][0];
    for (uint32_t i = 0; i < v.levelWords[0] && !*waterVisible; ++i)
        *waterVisible = water[i] != 0;
}
