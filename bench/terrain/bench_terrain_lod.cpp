// The terrain's level of detail beside meshoptimizer's simplifier:
//   chunk_lod  a camera circling low over 8 x 8 chunks: every frame the
//              distance state and split decision of all 64 chunks, then the
//              triangulation, stitching and index list of each chunk whose
//              splits changed; the peer reduces each of those chunks' full
//              33 x 33 grids with meshopt_simplify to the triangle count
//              ours reached for it.
// Both count the chunks they produce a mesh for. The peer solves the
// general problem (any mesh, error-driven edge collapses) and does more
// work per chunk; ours gives up some accuracy for it, which the counters
// show: each side's largest vertical distance from the full-resolution
// samples to its meshes (over one loop of the path), and its triangles.
#include "engine/map/terrain/trnlod_testing.h"
#include "engine/map/terrain/trntable.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr TrnCoord CHUNKS = {8, 8};
constexpr uint32_t FRAMES = 24;

struct Job {
    uint32_t frame;
    TrnCoord chunk;
    uint32_t triangles;
};

struct Fixture {
    std::vector<float> heights;
    std::vector<CVector3> path;
    std::vector<Job> jobs;   // one loop of the path, after a first one
    uint32_t oursTriangles = 0, peerTriangles = 0;
    double oursError = 0, peerError = 0;
};

float Height(uint32_t x, uint32_t y) {
    const float fx = float(x), fy = float(y);
    return -900.0f * std::sin(fx * 0.031f) * std::cos(fy * 0.027f) - 250.0f * std::sin(fx * 0.17f + fy * 0.11f) -
           40.0f * std::sin(fx * 0.9f) * std::sin(fy * 1.3f);
}

uint32_t SamplesPerRow() { return CHUNKS.x * CHUNK_SIZE + 1; }

// The largest vertical distance from the chunk's samples to its triangles
// (sample coords of the chunk, three (x, y) pairs each).
double VerticalError(const Fixture& f, TrnCoord chunk, const std::vector<uint32_t>& xy) {
    const uint32_t w = SamplesPerRow();
    auto h = [&](uint32_t x, uint32_t y) { return double(f.heights[size_t(y) * w + x]); };
    double worst = 0;
    for (size_t t = 0; t < xy.size(); t += 6) {
        const int ax = int(xy[t]), ay = int(xy[t + 1]), bx = int(xy[t + 2]), by = int(xy[t + 3]),
                  cx = int(xy[t + 4]), cy = int(xy[t + 5]);
        const double area = double((bx - ax) * (cy - ay) - (by - ay) * (cx - ax));
        if (area == 0)
            continue;
        for (int y = std::min({ay, by, cy}); y <= std::max({ay, by, cy}); ++y) {
            for (int x = std::min({ax, bx, cx}); x <= std::max({ax, bx, cx}); ++x) {
                const double wa = double((bx - x) * (cy - y) - (by - y) * (cx - x)) / area;
                const double wb = double((cx - x) * (ay - y) - (cy - y) * (ax - x)) / area;
                const double wc = 1.0 - wa - wb;
                if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9)
                    continue;
                const uint32_t sx = chunk.x * CHUNK_SIZE, sy = chunk.y * CHUNK_SIZE;
                const double z = wa * h(sx + ax, sy + ay) + wb * h(sx + bx, sy + by) + wc * h(sx + cx, sy + cy);
                worst = std::max(worst, std::fabs(z - h(sx + x, sy + y)));
            }
        }
    }
    return worst;
}

struct Grid {
    std::vector<float> positions;   // 33 x 33, x y z
    std::vector<uint32_t> indices;  // the full-resolution grid
};

void MakeGrid(const Fixture& f, TrnCoord chunk, Grid* g) {
    const uint32_t w = SamplesPerRow();
    g->positions.clear();
    for (uint32_t y = 0; y <= CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x <= CHUNK_SIZE; ++x) {
            g->positions.push_back(96.0f * float(x));
            g->positions.push_back(96.0f * float(y));
            g->positions.push_back(f.heights[size_t(chunk.y * CHUNK_SIZE + y) * w + chunk.x * CHUNK_SIZE + x]);
        }
    }
    g->indices.clear();
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint32_t v = y * TRN_VERT_SIDE + x;
            const uint32_t quad[6] = {v, v + TRN_VERT_SIDE, v + 1, v + TRN_VERT_SIDE + 1, v + 1, v + TRN_VERT_SIDE};
            g->indices.insert(g->indices.end(), quad, quad + 6);
        }
    }
}

size_t PeerSimplify(const Grid& g, uint32_t triangles, std::vector<uint32_t>* out) {
    out->resize(g.indices.size());
    return meshopt_simplify(out->data(), g.indices.data(), g.indices.size(), g.positions.data(),
                            g.positions.size() / 3, sizeof(float) * 3, size_t(triangles) * 3, FLT_MAX, 0, nullptr);
}

const Fixture& GetFixture() {
    static Fixture f = [] {
        Fixture fx;
        const uint32_t w = SamplesPerRow();
        for (uint32_t y = 0; y < w; ++y)
            for (uint32_t x = 0; x < w; ++x)
                fx.heights.push_back(Height(x, y));
        const float centre = 4 * CHUNK_WORLD_SIZE;
        for (uint32_t i = 0; i < FRAMES; ++i) {
            const float a = 6.2831853f * float(i) / float(FRAMES);
            fx.path.push_back({centre + 2.5f * CHUNK_WORLD_SIZE * std::cos(a),
                               centre + 2.5f * CHUNK_WORLD_SIZE * std::sin(a), -1500.0f});
        }
        TrnLodWorld world;
        TrnLodWorldCreate(&world, CHUNKS, fx.heights);
        for (const CVector3& camera : fx.path)   // settle on the loop first
            TrnLodWorldUpdate(&world, camera);
        // One loop: the chunks each frame rebuilds are the peer's jobs too.
        Grid grid;
        std::vector<uint32_t> peer;
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            TrnLodWorldUpdate(&world, fx.path[frame]);
            for (const TrnCoord c : world.modeledChunks) {
                const ITerrain::Chunk* chunk = TrnChunkTableGet(&world.table, c);
                if (!chunk->m_indexBuffer.indices)
                    continue;
                const uint32_t tris = chunk->m_indexBuffer.count / 3;
                fx.jobs.push_back({frame, c, tris});
                fx.oursTriangles += tris;
                std::vector<uint32_t> xy;
                TrnLodChunkTriangles(&world, c, &xy);
                for (size_t i = 0; i < xy.size(); ++i)
                    xy[i] -= (i % 2 ? c.y : c.x) * CHUNK_SIZE;
                fx.oursError = std::max(fx.oursError, VerticalError(fx, c, xy));

                MakeGrid(fx, c, &grid);
                const size_t n = PeerSimplify(grid, tris, &peer);
                fx.peerTriangles += uint32_t(n / 3);
                xy.clear();
                for (size_t k = 0; k < n; ++k) {
                    xy.push_back(peer[k] % TRN_VERT_SIDE);
                    xy.push_back(peer[k] / TRN_VERT_SIDE);
                }
                fx.peerError = std::max(fx.peerError, VerticalError(fx, c, xy));
            }
        }
        TrnLodWorldDestroy(&world);
        return fx;
    }();
    return f;
}

void ChunkLod(benchmark::State& state, bool ours) {
    const Fixture& f = GetFixture();
    if (f.jobs.empty()) {
        state.SkipWithError("the path rebuilt no chunk");
        return;
    }
    int64_t chunks = 0;
    if (ours) {
        TrnLodWorld world;
        TrnLodWorldCreate(&world, CHUNKS, f.heights);
        for (const CVector3& camera : f.path)   // settle on the loop first
            TrnLodWorldUpdate(&world, camera);
        for (auto _ : state) {
            for (const CVector3& camera : f.path) {
                TrnLodWorldUpdate(&world, camera);
                chunks += world.modeled;
            }
        }
        TrnLodWorldDestroy(&world);
        state.counters["largest_vertical_error"] = f.oursError;
        state.counters["triangles"] = f.oursTriangles;
    } else {
        std::vector<Grid> grids(64);
        for (uint32_t i = 0; i < 64; ++i)
            MakeGrid(f, {i % 8, i / 8}, &grids[i]);
        std::vector<uint32_t> out;
        for (auto _ : state) {
            for (const Job& job : f.jobs) {
                benchmark::DoNotOptimize(PeerSimplify(grids[job.chunk.y * 8 + job.chunk.x], job.triangles, &out));
                ++chunks;
            }
        }
        state.counters["largest_vertical_error"] = f.peerError;
        state.counters["triangles"] = f.peerTriangles;
    }
    state.SetItemsProcessed(chunks);
}

}  // namespace

BENCHMARK_CAPTURE(ChunkLod, ours, true)->Name("chunk_lod/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChunkLod, peer, false)->Name("chunk_lod/peer")->Unit(benchmark::kMillisecond);
