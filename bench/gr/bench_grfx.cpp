// Cloth and particle clouds against plain loops doing the same arithmetic:
// one step of a 32 x 32 cloth hanging from its top row (Verlet integration,
// four relaxation passes over its 1,984 constraints, pinning, bounds and
// normals), the peer taking exact square roots where ours takes the table
// estimates; and one update of a 5,000-particle cloud (ageing, drag,
// gravity, the box), the peer a loop over a plain array of particles.
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grcloth_fixture.h"
#include "engine/gr/effects/grcloud.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t SIDE = 32;
constexpr uint32_t ITERATIONS = 4;
constexpr uint32_t PARTICLES = 5000;
constexpr float DT = 1 / 60.0f;

// The grid both sides simulate. Each entry of rest belongs to two entries of pairs, so constraint
// k joins pairs[2k] and pairs[2k + 1]. The 1,024 vertices fit 16-bit indices.
struct ClothData {
    std::vector<float> vertices;   // x, y, z, u, v
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;
    std::vector<float> rest;

    ClothData() {
        // Rows are written top first, so the first SIDE vertices are the row that gets pinned.
        // Neighbours lie one unit apart in x or z, which is why the rest lengths below are 1.
        for (uint32_t j = 0; j < SIDE; ++j)
            for (uint32_t i = 0; i < SIDE; ++i)
                vertices.insert(vertices.end(), {float(i), 0, -float(j), float(i) / SIDE, float(j) / SIDE});
        for (uint32_t j = 0; j + 1 < SIDE; ++j)
            for (uint32_t i = 0; i + 1 < SIDE; ++i) {
                // The corners of one grid cell. The first cell has a = 0, b = 1, c = 32 and d =
                // 33, giving the triangles 0, 32, 1 and 1, 32, 33.
                const auto a = uint16_t(j * SIDE + i), b = uint16_t(a + 1), c = uint16_t(a + SIDE),
                           d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        // Each vertex links to its right and lower neighbours where they exist, so no edge is
        // entered twice: 2 x 32 x 31 constraints.
        for (uint32_t j = 0; j < SIDE; ++j)
            for (uint32_t i = 0; i < SIDE; ++i) {
                const auto a = uint16_t(j * SIDE + i);
                if (i + 1 < SIDE)
                    pairs.insert(pairs.end(), {a, uint16_t(a + 1)}), rest.push_back(1);
                if (j + 1 < SIDE)
                    pairs.insert(pairs.end(), {a, uint16_t(a + SIDE)}), rest.push_back(1);
            }
    }
};

const ClothData& Cloth() {
    static const ClothData s_data;
    return s_data;
}

struct Ours {};
struct Peer {};

void cloth_step(benchmark::State& state, Ours) {
    const ClothData& data = Cloth();
    GrTestModel model;
    const std::vector<uint32_t> groups(SIDE, 0);
    HGrCloth cloth = GrClothCreate(1, SIDE * SIDE, data.vertices.data(), uint32_t(data.indices.size()),
                                   data.indices.data(), SIDE, groups.data(), 1, nullptr, 1, nullptr, GR_CLOTH_NORMALIZE);
    // The count is in constraints, not indices: rest.size() is half of pairs.size().
    GrClothSetConstraints(cloth, 0, uint32_t(data.rest.size()), data.pairs.data(), data.rest.data());
    const GrVector3 gravity = {30, 0, -980};
    for (auto _ : state) {
        GrClothSimulate(cloth, GR_CLOTH_STEP, ITERATIONS, model.handle, 0, &gravity, 1);
        benchmark::DoNotOptimize(IGrClothFromHandle(cloth)->m_cps[0].curr.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    HandleClose(cloth);
}

// The same step written plainly: positions as float triples, exact lengths.
void cloth_step(benchmark::State& state, Peer) {
    const ClothData& data = Cloth();
    const uint32_t n = SIDE * SIDE;
    std::vector<float> curr(3 * n), prev(3 * n), rest(3 * SIDE), normals(3 * n);
    // The source stride is five floats, of which the texture coordinates are skipped. Equal
    // current and previous positions mean that the cloth starts with no velocity.
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            curr[3 * i + k] = prev[3 * i + k] = data.vertices[5 * i + k];
    // Keeps the top row's starting positions as the targets for pinning.
    std::copy(curr.begin(), curr.begin() + 3 * SIDE, rest.begin());
    GrMatrix anchor;
    GrMatrixIdentity(&anchor);
    const float accel[3] = {30, 0, -980};
    const float t2 = GR_CLOTH_STEP * GR_CLOTH_STEP;
    float box[6];
    for (auto _ : state) {
        for (uint32_t i = 0; i < 3 * n; ++i) {
            const float c = curr[i];
            // Verlet step: 2c - prev is c plus the last step's move, so the velocity lives in the
            // difference of the two arrays. The old position must be held in c until prev has been
            // read. The remainder picks the axis, as the triples are stored flat.
            curr[i] = (c + c) - prev[i] + accel[i % 3] * t2;
            prev[i] = c;
        }
        for (uint32_t pass = 0; pass < ITERATIONS; ++pass) {
            // Constraints are solved in sequence, each seeing the points already moved by those
            // before it, so reordering the pairs changes the result.
            for (size_t k = 0; k < data.rest.size(); ++k) {
                float* a = &curr[3 * size_t(data.pairs[2 * k])];
                float* b = &curr[3 * size_t(data.pairs[2 * k + 1])];
                const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // Each end takes half the error. With a length of 1.2 and a rest length of 1, s is
                // 0.2 / 1.2 x 0.5 = 0.083, so each end moves 0.1 and the length becomes 1.
                // Coincident points have no direction to move in and stay put.
                const float s = len > 0 ? (len - data.rest[k]) / len * 0.5f : 0;
                for (int c = 0; c < 3; ++c)
                    a[c] += s * d[c], b[c] -= s * d[c];
            }
            // Relaxation moves the top row as well, so it is put back after each pass; the last
            // pass therefore ends with the row in place. The anchor is the identity, which makes
            // the targets the rest positions themselves.
            for (uint32_t i = 0; i < SIDE; ++i)
                GrMatrixTransformPoint(reinterpret_cast<GrVector3*>(&curr[3 * i]), &anchor,
                                       reinterpret_cast<const GrVector3*>(&rest[3 * i]));
        }
        // The box starts inside out, so the first point sets both of its ends.
        for (int k = 0; k < 3; ++k)
            box[k] = std::numeric_limits<float>::infinity(), box[3 + k] = -box[k];
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                box[k] = std::min(box[k], curr[3 * i + k]), box[3 + k] = std::max(box[3 + k], curr[3 * i + k]);
        std::fill(normals.begin(), normals.end(), 0.0f);
        for (size_t t = 0; t < data.indices.size(); t += 3) {
            const float* p0 = &curr[3 * size_t(data.indices[t])];
            const float* p1 = &curr[3 * size_t(data.indices[t + 1])];
            const float* p2 = &curr[3 * size_t(data.indices[t + 2])];
            const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            // The cross product is left at its own length, twice the triangle's area, so larger
            // triangles weigh more in the vertex normals summed below.
            const float c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            for (uint32_t v : {data.indices[t], data.indices[t + 1], data.indices[t + 2]})
                for (int k = 0; k < 3; ++k)
                    normals[3 * v + k] += c[k];
        }
        for (uint32_t i = 0; i < n; ++i) {
            float* v = &normals[3 * i];
            const float r = 1 / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            v[0] *= r, v[1] *= r, v[2] *= r;
        }
        benchmark::DoNotOptimize(curr.data());
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(normals.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// A fixed seed gives both sides the same particles. The lifetime of 1e6 is far more than steps of
// 1/60 add up to in a run, so the count stays at PARTICLES, which the items processed assume.
std::vector<GrCloudParticle> MakeParticles() {
    std::vector<GrCloudParticle> ps(PARTICLES);
    uint32_t seed = 7;
    auto next = [&] {
        // The unsigned product wraps at 32 bits. The upper 24 bits fit a float exactly, which
        // gives values from -0.5 up to but not including 0.5.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    for (GrCloudParticle& p : ps)
        p = {{next(), next(), next()}, {next(), next(), 2 + next()}, {0, 0, -9.8f}, 0, 1e6f, 0};
    return ps;
}

void cloud_update(benchmark::State& state, Ours) {
    const GrVector3 zero = {0, 0, 0}, gravity = {0, 0, -9.8f};
    const GrRangeF life = {1e6f, 1e6f};
    HGrCloud cloud = GrCloudCreate(0, 1, &zero, &gravity, 0.1f, &life, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    // Replaces the cloud's particles directly, so that it starts from the same array as the peer.
    IGrCloudFromHandle(cloud)->m_particleArray = MakeParticles();
    for (auto _ : state)
        benchmark::DoNotOptimize(GrCloudUpdate(cloud, DT, nullptr, 0, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations() * PARTICLES));
    HandleClose(cloud);
}

void cloud_update(benchmark::State& state, Peer) {
    std::vector<GrCloudParticle> ps = MakeParticles();
    const float drag = 0.1f;
    float lo[3], hi[3];
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k)
            lo[k] = std::numeric_limits<float>::infinity(), hi[k] = -lo[k];
        // Walking backwards makes removal by moving the last particle safe to combine with the
        // update: if slot 2 of 5 expires, particle 4 has already been updated and drops into slot
        // 2 while the loop goes on to slot 1. A forward walk would skip the moved particle.
        for (size_t i = ps.size(); i-- > 0;) {
            GrCloudParticle& p = ps[i];
            p.age += DT;
            if (p.age > p.lifetime) {
                p = ps.back();
                ps.pop_back();
                continue;
            }
            // Indexing from x relies on x, y and z being consecutive floats.
            float* pos = &p.position.x;
            float* vel = &p.velocity.x;
            const float* acc = &p.acceleration.x;
            for (int k = 0; k < 3; ++k) {
                // The position moves by the average of the old and new velocity, so it must be
                // updated before the velocity. With a velocity of 2, an acceleration of -9.8 and a
                // drag of 0.1, dv is -10 / 60 = -0.167, and the position gains 1.917 / 60 = 0.032.
                const float dv = (acc[k] - vel[k] * drag) * DT;
                pos[k] += (vel[k] + dv * 0.5f) * DT;
                vel[k] += dv;
                lo[k] = std::min(lo[k], pos[k]);
                hi[k] = std::max(hi[k], pos[k]);
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        benchmark::DoNotOptimize(ps.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * PARTICLES));
}

}  // namespace

BENCHMARK_CAPTURE(cloth_step, ours, Ours{});
BENCHMARK_CAPTURE(cloth_step, peer, Peer{});
BENCHMARK_CAPTURE(cloud_update, ours, Ours{});
BENCHMARK_CAPTURE(cloud_update, peer, Peer{});
