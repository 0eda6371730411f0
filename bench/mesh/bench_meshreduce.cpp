// Mesh welding, adjacency and reduction against meshoptimizer, on a bumpy
// terrain-like grid of about 100,000 triangles (as many as 16-bit vertex
// numbers allow in one piece):
//   weld        our welding step against meshopt_generateVertexRemap, on
//               positions with the copies a texture atlas makes along its
//               chart borders (ours within 0.1, theirs exact bytes);
//   adjacency   the whole adjacency (both kinds and the shared groups)
//               against meshopt_generateAdjacencyIndexBuffer;
//   mesh_reduce adjacency and reduction to 10 % of the triangles against
//               meshopt_simplify with the same target;
//   mesh_reduce_fan  the same to half the triangles on a fan of 60,000
//               triangles around one vertex, as a downloaded model may hold.
// The cases are named for their ratio lines. The reduction cases also report the time per 100,000 input triangles,
// the triangles reached and an error sampled on the input surface: the
// mean and largest distance from 4000 points on it to the reduced mesh.
#include "engine/services/meshadj.h"
#include "engine/services/meshweld.h"
#include "engine/services/meshreduce.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct P3 {
    float x, y, z;
};

struct Mesh {
    std::vector<P3> positions;
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    uint32_t Triangles() const { return uint32_t(indices16.size() / 3); }
};

constexpr uint32_t GRID = 229;   // quads a side: 104,882 triangles

float Height(float x, float y) {
    return 6 * std::sin(x * 0.05f) * std::cos(y * 0.04f) + 1.5f * std::sin(x * 0.31f + y * 0.17f) +
           0.4f * std::cos(x * 1.3f) * std::sin(y * 1.1f);
}

// chart > 0 doubles the vertices along every chart-th row and column, one
// copy for the quads on each side, as a texture atlas does.
Mesh MakeMesh(uint32_t chart) {
    Mesh mesh;
    std::vector<uint32_t> copyBase((GRID + 1) * (GRID + 1));
    for (uint32_t j = 0; j <= GRID; ++j)
        for (uint32_t i = 0; i <= GRID; ++i) {
            copyBase[j * (GRID + 1) + i] = uint32_t(mesh.positions.size());
            uint32_t copies = chart ? (1 + (i % chart == 0 && i && i < GRID)) * (1 + (j % chart == 0 && j && j < GRID)) : 1;
            for (uint32_t c = 0; c < copies; ++c)
                mesh.positions.push_back({float(i), float(j), Height(float(i), float(j))});
        }
    // The copy a quad at (qi, qj) uses of the grid vertex (i, j).
    auto vertex = [&](uint32_t i, uint32_t j, uint32_t qi, uint32_t qj) {
        uint32_t c = 0;
        bool splitX = chart && i % chart == 0 && i && i < GRID, splitY = chart && j % chart == 0 && j && j < GRID;
        uint32_t cx = splitX && qi >= i ? 1 : 0, cy = splitY && qj >= j ? 1 : 0;
        c = splitX ? cx + (splitY ? 2 * cy : 0) : cy;
        return uint16_t(copyBase[j * (GRID + 1) + i] + c);
    };
    for (uint32_t j = 0; j < GRID; ++j)
        for (uint32_t i = 0; i < GRID; ++i) {
            uint16_t a = vertex(i, j, i, j), b = vertex(i + 1, j, i, j);
            uint16_t c = vertex(i, j + 1, i, j), d = vertex(i + 1, j + 1, i, j);
            mesh.indices16.insert(mesh.indices16.end(), {a, b, d, a, d, c});
        }
    mesh.indices32.assign(mesh.indices16.begin(), mesh.indices16.end());
    return mesh;
}

const Mesh& Plain() {
    static const Mesh mesh = MakeMesh(0);
    return mesh;
}
// A wavy disc of FAN triangles around its centre, vertex 0.
constexpr uint32_t FAN = 60000;
const Mesh& Fan() {
    static const Mesh mesh = [] {
        Mesh m;
        m.positions.push_back({0, 0, 0});
        for (uint32_t i = 0; i < FAN; ++i) {
            float a = 6.2831853f * float(i) / float(FAN);
            m.positions.push_back({100 * std::cos(a), 100 * std::sin(a), 5 * std::sin(7 * a)});
        }
        for (uint32_t i = 0; i < FAN; ++i)
            m.indices16.insert(m.indices16.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % FAN)});
        m.indices32.assign(m.indices16.begin(), m.indices16.end());
        return m;
    }();
    return mesh;
}

const Mesh& Charted() {
    static const Mesh mesh = MakeMesh(16);
    return mesh;
}

P3 Sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Squared distance from p to triangle abc (the closest-feature walk).
float DistSqPointTriangle(P3 p, P3 a, P3 b, P3 c) {
    P3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    auto at = [&](P3 q) {
        P3 d = Sub(p, q);
        return Dot(d, d);
    };
    if (d1 <= 0 && d2 <= 0)
        return at(a);
    P3 bp = Sub(p, b);
    float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return at(b);
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        float v = d1 / (d1 - d3);
        return at({a.x + v * ab.x, a.y + v * ab.y, a.z + v * ab.z});
    }
    P3 cp = Sub(p, c);
    float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return at(c);
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        float w = d2 / (d2 - d6);
        return at({a.x + w * ac.x, a.y + w * ac.y, a.z + w * ac.z});
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at({b.x + w * (c.x - b.x), b.y + w * (c.y - b.y), b.z + w * (c.z - b.z)});
    }
    float denom = 1 / (va + vb + vc);
    float v = vb * denom, w = vc * denom;
    return at({a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w});
}

// Mean and largest distance from points sampled on the input to the
// reduced mesh. Both meshes lie over the same square, so only reduced
// triangles whose box comes near a point's column are measured.
void SampledError(const Mesh& mesh, const std::vector<uint32_t>& reduced, double* mean, double* largest) {
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (size_t i = 0; i < reduced.size(); i += 3) {
        P3 a = mesh.positions[reduced[i]], b = mesh.positions[reduced[i + 1]], c = mesh.positions[reduced[i + 2]];
        boxes.push_back({std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                         std::max({a.y, b.y, c.y})});
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0, 1);
    double sum = 0, top = 0;
    const int samples = 4000;
    for (int s = 0; s < samples; ++s) {
        size_t t = rng() % mesh.Triangles();
        P3 a = mesh.positions[mesh.indices32[3 * t]], b = mesh.positions[mesh.indices32[3 * t + 1]],
           c = mesh.positions[mesh.indices32[3 * t + 2]];
        float u = unit(rng), v = unit(rng);
        if (u + v > 1) {
            u = 1 - u;
            v = 1 - v;
        }
        P3 p = {a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
                a.z + u * (b.z - a.z) + v * (c.z - a.z)};
        float best = INFINITY;
        // Widen the search until a triangle is near enough to settle it.
        for (float reach = 2; best > reach * reach * 0.25f && reach < 4 * GRID; reach *= 2) {
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& bx = boxes[i];
                if (p.x < bx.x0 - reach || p.x > bx.x1 + reach || p.y < bx.y0 - reach || p.y > bx.y1 + reach)
                    continue;
                best = std::min(best, DistSqPointTriangle(p, mesh.positions[reduced[3 * i]],
                                                          mesh.positions[reduced[3 * i + 1]],
                                                          mesh.positions[reduced[3 * i + 2]]));
            }
        }
        double d = std::sqrt(double(best));
        sum += d;
        top = std::max(top, d);
    }
    *mean = sum / samples;
    *largest = top;
}

void ReportReduction(benchmark::State& state, const Mesh& mesh, const std::vector<uint32_t>& reduced,
                     double seconds) {
    double mean, largest;
    SampledError(mesh, reduced, &mean, &largest);
    state.counters["ms_per_100k_tris"] = seconds * 1000 / double(state.iterations()) * 100000 / mesh.Triangles();
    state.counters["tris_reached"] = double(reduced.size() / 3);
    state.counters["err_mean"] = mean;
    state.counters["err_max"] = largest;
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.Triangles());
}

void weld(benchmark::State& state, bool ours) {
    const Mesh& mesh = Charted();
    const uint32_t n = uint32_t(mesh.positions.size());
    std::vector<uint32_t> remap(n);
    auto weldOnce = [&] {
        if (ours)
            return size_t(MeshWeldPositions(sizeof(P3), n, mesh.positions.data(), 0.1f, remap.data()));
        return meshopt_generateVertexRemap(remap.data(), nullptr, n, mesh.positions.data(), n, sizeof(P3));
    };
    // Both sides' working memory grows in a pass before the timed ones.
    size_t unique = weldOnce();
    for (auto _ : state) {
        unique = weldOnce();
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["vertices"] = double(n);
    state.counters["unique"] = double(unique);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void adjacency(benchmark::State& state, bool ours) {
    const Mesh& mesh = Charted();
    const uint32_t n = uint32_t(mesh.positions.size());
    const uint32_t indexCount = uint32_t(mesh.indices16.size());
    MeshAdjacency adj;
    std::vector<uint32_t> adjacency(indexCount * 2);
    for (auto _ : state) {
        if (ours)
            MeshBuildAdjacency(sizeof(P3), n, mesh.positions.data(), indexCount, mesh.indices16.data(), 0.1f, &adj);
        else
            meshopt_generateAdjacencyIndexBuffer(adjacency.data(), mesh.indices32.data(), indexCount,
                                                 &mesh.positions[0].x, n, sizeof(P3));
        benchmark::DoNotOptimize(adjacency.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.Triangles());
}

void ReduceOnce(const Mesh& mesh, bool ours, std::vector<uint32_t>* reduced, uint32_t fraction = 10) {
    const uint32_t n = uint32_t(mesh.positions.size());
    const uint32_t indexCount = uint32_t(mesh.indices16.size());
    const uint32_t target = mesh.Triangles() / fraction;
    if (ours) {
        MeshAdjacency adj;
        MeshBuildAdjacency(sizeof(P3), n, mesh.positions.data(), indexCount, mesh.indices16.data(), 0.1f, &adj);
        TArray<uint16_t> out;
        MeshReduceToCount(0x1, n, mesh.positions.data(), indexCount, mesh.indices16.data(), 0, nullptr, &adj, target,
                          100, 100, &out);
        reduced->assign(out.begin(), out.end());
    } else {
        reduced->resize(indexCount);
        size_t count = meshopt_simplify(reduced->data(), mesh.indices32.data(), indexCount, &mesh.positions[0].x, n,
                                        sizeof(P3), size_t(target) * 3, 1.0f, 0, nullptr);
        reduced->resize(count);
    }
}

// Both sides allocate megabytes a call. Left to itself, glibc maps the
// blocks of whichever side it has not yet seen free a block that large
// afresh on every call, and the page faults would measure the allocator's
// history rather than either reduction: blocks stay in the heap instead.
void KeepLargeBlocks() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void mesh_reduce(benchmark::State& state, bool ours) {
    KeepLargeBlocks();
    const Mesh& mesh = Plain();
    std::vector<uint32_t> reduced;
    // A pass before the timed ones: a model loader reduces mesh after mesh,
    // and a single timed pass (all there is of a case this slow) would
    // otherwise measure the first growth of either side's working memory.
    ReduceOnce(mesh, ours, &reduced);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ReduceOnce(mesh, ours, &reduced);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportReduction(state, mesh, reduced, seconds);
}

// Counts and times only: the sampled error assumes the terrain's square.
void mesh_reduce_fan(benchmark::State& state, bool ours) {
    KeepLargeBlocks();
    const Mesh& mesh = Fan();
    std::vector<uint32_t> reduced;
    ReduceOnce(mesh, ours, &reduced, 2);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ReduceOnce(mesh, ours, &reduced, 2);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_100k_tris"] = seconds * 1000 / double(state.iterations()) * 100000 / mesh.Triangles();
    state.counters["tris_reached"] = double(reduced.size() / 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.Triangles());
}

BENCHMARK_CAPTURE(weld, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, peer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(adjacency, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(adjacency, peer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mesh_reduce, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mesh_reduce, peer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mesh_reduce_fan, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mesh_reduce_fan, peer, false)->Unit(benchmark::kMillisecond);

}  // namespace
