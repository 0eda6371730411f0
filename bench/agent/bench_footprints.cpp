// Cutting footprints along the terrain's triangles beside Clipper: 10,000
// footprint quads of random place, heading and size, each cut by the
// 96-unit grid and the squares' diagonals into pieces that lie in one
// triangle each. The peer intersects every quad with each triangle of the
// grid squares under its bounding box (integer coordinates at 1/1000 of a
// unit). The pieces' total area is checked to agree once.
#include "engine/agentview/footprint/avfootprint.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t QUADS = 10000;
constexpr double SCALE = 1000.0;

// The corners follow the outline, so each one joins the next and the last joins the first.
// RunClipper copies them in this order as a closed path.
struct Quad {
    FpVertex v[4];
};

// Built on the first call from a fixed seed and shared by both sides, so both cut the same quads
// and generation stays out of the timed loop.
const std::vector<Quad>& TheQuads() {
    static const std::vector<Quad> s_quads = [] {
        std::mt19937 random(127);
        std::uniform_real_distribution<float> place(-3000, 3000), heading(0, 6.2831853f), size(0.7f, 1.6f);
        std::vector<Quad> quads;
        for (uint32_t i = 0; i < QUADS; ++i) {
            const float x = place(random), y = place(random), a = heading(random), s = size(random);
            const float fx = std::cos(a), fy = std::sin(a);
            // Half extents along and across the heading: size 1 gives a quad 14 units long and 7
            // wide.
            const float l = 7 * s, w = 3.5f * s;
            Quad q;
            // With heading 0 and size 1 the corners are (x-7, y-3.5), (x-7, y+3.5), (x+7, y+3.5)
            // and (x+7, y-3.5), one trip round the outline.
            q.v[0] = {x - fx * l + fy * w, y - fy * l - fx * w, 0, 0, 1};
            q.v[1] = {x - fx * l - fy * w, y - fy * l + fx * w, 0, 1, 1};
            q.v[2] = {x + fx * l - fy * w, y + fy * l + fx * w, 0, 1, 0};
            q.v[3] = {x + fx * l + fy * w, y + fy * l - fx * w, 0, 0, 0};
            quads.push_back(q);
        }
        return quads;
    }();
    return s_quads;
}

// Shoelace sum over the piece's indices into verts, with the modulo closing the loop. The absolute
// value makes either winding count as positive, and a piece of fewer than three corners gives
// zero.
double Area(const FpPoly& poly, const std::vector<FpVertex>& verts) {
    double sum = 0;
    for (uint32_t i = 0; i < poly.Count(); ++i) {
        const FpVertex& a = verts[poly[i]];
        const FpVertex& b = verts[poly[(i + 1) % poly.Count()]];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(sum / 2);
}

double RunOurs(uint32_t* pieceCount) {
    std::vector<FpVertex> verts;
    std::vector<FpPoly> pieces;
    double area = 0;
    uint32_t count = 0;
    for (const Quad& q : TheQuads()) {
        // The pieces hold indices into verts, so their areas must be summed before the next quad
        // empties it.
        verts.clear();
        FootprintCutQuad(q.v, &verts, &pieces);
        for (const FpPoly& piece : pieces)
            area += Area(piece, verts);
        count += uint32_t(pieces.size());
    }
    *pieceCount = count;
    return area;
}

// Grid corners are whole multiples of 96 and convert exactly (96 becomes 96000), so only the
// quad's corners are rounded.
ClipperLib::IntPoint P(double x, double y) {
    return {ClipperLib::cInt(std::llround(x * SCALE)), ClipperLib::cInt(std::llround(y * SCALE))};
}

double RunClipper(uint32_t* pieceCount) {
    ClipperLib::Clipper clipper;
    ClipperLib::Paths solution;
    double area = 0;
    uint32_t count = 0;
    for (const Quad& q : TheQuads()) {
        ClipperLib::Path quad;
        double minX = q.v[0].x, maxX = minX, minY = q.v[0].y, maxY = minY;
        for (const FpVertex& v : q.v) {
            quad.push_back(P(v.x, v.y));
            minX = std::fmin(minX, v.x);
            maxX = std::fmax(maxX, v.x);
            minY = std::fmin(minY, v.y);
            maxY = std::fmax(maxY, v.y);
        }
        // Half-open range of squares under the box: x from 90 to 100 gives 0 to 2, squares 0 and
        // 1. Floor keeps negative places right (-10 falls in square -1), and a box ending exactly
        // at 96 leaves out the square it only touches.
        const auto gx0 = int64_t(std::floor(minX / 96)), gx1 = int64_t(std::ceil(maxX / 96));
        const auto gy0 = int64_t(std::floor(minY / 96)), gy1 = int64_t(std::ceil(maxY / 96));
        for (int64_t gy = gy0; gy < gy1; ++gy)
            for (int64_t gx = gx0; gx < gx1; ++gx) {
                const double x0 = double(gx) * 96, y0 = double(gy) * 96, x1 = x0 + 96, y1 = y0 + 96;
                // Both triangles share the diagonal from (x0, y0) to (x1, y1). It must run the
                // same way as in our cut for the pieces to match.
                const ClipperLib::Path triangles[2] = {{P(x0, y0), P(x1, y0), P(x1, y1)},
                                                       {P(x0, y0), P(x1, y1), P(x0, y1)}};
                for (const ClipperLib::Path& triangle : triangles) {
                    // Clipper accumulates paths, so the previous pair has to go before this one is
                    // added.
                    clipper.Clear();
                    clipper.AddPath(quad, ClipperLib::ptSubject, true);
                    clipper.AddPath(triangle, ClipperLib::ptClip, true);
                    solution.clear();
                    clipper.Execute(ClipperLib::ctIntersection, solution);
                    // Areas come in squared thousandths, hence the division by SCALE twice. A
                    // triangle the quad misses leaves the solution empty and adds nothing.
                    for (const ClipperLib::Path& piece : solution)
                        area += std::fabs(ClipperLib::Area(piece)) / (SCALE * SCALE);
                    count += uint32_t(solution.size());
                }
            }
    }
    *pieceCount = count;
    return area;
}

void CheckSameArea() {
    static const bool s_checked = [] {
        uint32_t ours = 0, peer = 0;
        const double a = RunOurs(&ours), b = RunClipper(&peer);
        // The tolerance is relative, to absorb coordinate rounding: a total of 1,000,000 may
        // differ by 100. Piece counts are not compared.
        if (std::fabs(a - b) > 1e-4 * b) {
            std::fprintf(stderr, "bench_footprints: the areas differ: %.3f against %.3f\n", a, b);
            std::abort();
        }
        return true;
    }();
    (void)s_checked;
}

void Split(benchmark::State& state, int side) {
    CheckSameArea();
    uint32_t pieces = 0;
    // Each run overwrites pieces, so the counter reports one pass over the quads, not a sum over
    // iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize(side ? RunClipper(&pieces) : RunOurs(&pieces));
    state.SetItemsProcessed(int64_t(state.iterations()) * QUADS);
    state.counters["pieces"] = double(pieces);
}

}  // namespace

BENCHMARK_CAPTURE(Split, ours, 0)->Name("footprint_split/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Split, peer, 1)->Name("footprint_split/peer")->Unit(benchmark::kMillisecond);
