// Ray queries on a model's collision mesh: a rolling ground of 32,768
// triangles hit by slanted rays, through the collision query (the geoset's
// ray-space outcodes reject most triangles before any arithmetic) against
// the brute force every query could fall back on, a Moller-Trumbore test of
// every triangle.
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/file/mdlfile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

// Times the same 256 rays through the collision query or through a test of every triangle.
// GetFixture builds the ground, its geoset and the rays on first use, then CheckAgree aborts the
// run unless both ways give matching distances. The timed function takes that fixture before its
// loop, so neither building nor checking is measured.
enum Side { OURS, PEER };

// (GRID + 1) squared vertices must fit 16-bit indices: 129 * 129 = 16,641 do, and 255 is the
// largest side that would.
constexpr uint32_t GRID = 128;   // quads per side
constexpr uint32_t RAYS = 256;

struct Ray {
    GrVector3 origin, direction;
};

struct Fixture {
    CModelCollisionMesh mesh;
    HGrGeoset geoset = nullptr;
    std::vector<Ray> rays;
};

float BruteForce(const CModelCollisionMesh& mesh, const Ray& ray, float limit);

// Both sides must find the same ground, or the ratio compares nothing.
void CheckAgree(const Fixture& f) {
    uint32_t hits = 0;
    for (const Ray& ray : f.rays) {
        float distance = std::numeric_limits<float>::infinity();
        uint32_t layer = 0;
        MdlCollisionIntersect(1, &f.geoset, &ray.origin, &ray.direction, 0, &distance, &layer);
        const float brute = BruteForce(f.mesh, ray, std::numeric_limits<float>::infinity());
        // Two misses are equal infinities and pass on the first test; their difference would be
        // NaN and fail the second. If one side alone misses, the difference is infinite and the
        // run aborts.
        if (distance != brute && !(std::fabs(distance - brute) < 0.01f)) {
            std::fprintf(stderr, "bench_mdl_coll: the query and brute force disagree (%g, %g)\n", distance, brute);
            std::abort();
        }
        // The sum must reach 256 * 9 / 10 = 230 below, so rays that miss on both sides, which the
        // distance test accepts, cannot pass unnoticed.
        hits += layer;
    }
    // Nearly every ray comes down on the ground.
    if (hits < f.rays.size() * 9 / 10)
        std::abort();
}

const Fixture& GetFixture() {
    static const Fixture s_fixture = [] {
        Fixture f;
        for (uint32_t y = 0; y <= GRID; ++y)
            for (uint32_t x = 0; x <= GRID; ++x)
                f.mesh.positions.insert(f.mesh.positions.end(),
                                        {float(x) * 10, float(y) * 10,
                                         20 * std::sin(float(x) * 0.2f) * std::cos(float(y) * 0.15f)});
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x) {
                // Relies on the positions being laid row by row with x fastest. Quad x = 1, y = 0
                // gives a = 1, b = 2, c = 130, d = 131; its two triangles share the diagonal a-d
                // and wind the same way.
                const uint16_t a = uint16_t(y * (GRID + 1) + x), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + GRID + 1), d = uint16_t(c + 1);
                f.mesh.indices.insert(f.mesh.indices.end(), {a, d, b, a, c, d});
            }
        IGrTransformResetAll();
        f.geoset = MdlCollisionMeshCreate(f.mesh);
        std::mt19937 rng(128);
        // The margin keeps slanted rays over the grid: falling from -500 to at most 20 at a tilt
        // of 0.4 drifts 520 * 0.4 = 208, less than 250.
        std::uniform_real_distribution<float> over(250, float(GRID) * 10 - 250), tilt(-0.4f, 0.4f);
        for (uint32_t r = 0; r < RAYS; ++r) {
            // From above (up is -z) down at the ground, slanted.
            GrVector3 d = {tilt(rng), tilt(rng), 1};
            // Unit length makes the ray parameter that BruteForce returns a true distance.
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            f.rays.push_back({{over(rng), over(rng), -500}, {d.x / l, d.y / l, d.z / l}});
        }
        return f;
    }();
    static const bool s_checked = (CheckAgree(s_fixture), true);
    (void)s_checked;
    return s_fixture;
}

// The nearest hit of either face of any triangle.
float BruteForce(const CModelCollisionMesh& mesh, const Ray& ray, float limit) {
    // Returned unchanged when nothing nearer is hit, so a miss yields the limit itself.
    float best = limit;
    const float* p = mesh.positions.data();
    const GrVector3& o = ray.origin;
    const GrVector3& dir = ray.direction;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const float* a = p + 3 * mesh.indices[t];
        const float* b = p + 3 * mesh.indices[t + 1];
        const float* c = p + 3 * mesh.indices[t + 2];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float q[3] = {dir.y * e2[2] - dir.z * e2[1], dir.z * e2[0] - dir.x * e2[2], dir.x * e2[1] - dir.y * e2[0]};
        const float det = e1[0] * q[0] + e1[1] * q[1] + e1[2] * q[2];
        // Near zero, the ray runs along the triangle's plane or the triangle has no area. Only the
        // size is tested, because a negative det is the other face and its sign cancels in the
        // products with inv.
        if (std::fabs(det) < 1e-12f)
            continue;
        const float inv = 1 / det;
        const float s[3] = {o.x - a[0], o.y - a[1], o.z - a[2]};
        const float u = (s[0] * q[0] + s[1] * q[1] + s[2] * q[2]) * inv;
        if (u < 0 || u > 1)
            continue;
        const float r[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const float v = (dir.x * r[0] + dir.y * r[1] + dir.z * r[2]) * inv;
        if (v < 0 || u + v > 1)
            continue;
        // For a = (0,0,0), b = (10,10,0), c = (10,0,0) and a ray from (5,2,-500) along +z: det =
        // 100, u = 0.2, v = 0.3 and d = 500. A negative d lies behind the origin and is dropped
        // below.
        const float d = (e2[0] * r[0] + e2[1] * r[1] + e2[2] * r[2]) * inv;
        if (d >= 0 && d < best)
            best = d;
    }
    return best;
}

void mdl_coll_ray(benchmark::State& state, Side side) {
    const Fixture& f = GetFixture();
    const float limit = std::numeric_limits<float>::infinity();
    for (auto _ : state) {
        float sum = 0;
        for (const Ray& ray : f.rays) {
            if (side == OURS) {
                // Set anew for each ray, so no ray starts from the previous one's result.
                float distance = limit;
                uint32_t layer = 0;
                MdlCollisionIntersect(1, &f.geoset, &ray.origin, &ray.direction, 0, &distance, &layer);
                sum += distance;
            } else {
                sum += BruteForce(f.mesh, ray, limit);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RAYS);
}

}  // namespace

BENCHMARK_CAPTURE(mdl_coll_ray, ours, OURS);
BENCHMARK_CAPTURE(mdl_coll_ray, peer, PEER);
