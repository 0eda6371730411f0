// The terrain's queries beside Embree's rtcIntersect1 over a scene of the
// same full-resolution triangles (built once, not timed), on the generated
// world's terrain of 8 x 8 chunks:
//   altitude  10,000 agents' ground (ours: a disc of radius 1 over the
//             height grid; peer: a ray straight down from above the world)
//   segment   10,000 sight lines 300..3000 units long between points a
//             little above the ground
//   ray       10,000 picking rays from a camera 2000 units above the ground
//             looking down at 20..70 degrees, up to 40000 units
// Each side counts its hits and the answers are compared (counter
// "disagree": queries whose hit or distance differ by more than a unit).
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnwrite_testing.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Times three kinds of terrain query, each answered by the engine or by Embree over the same
// heights. Data builds the terrain, the Embree scene and the random queries once, on first use,
// and the runs share that World. Answer turns a query into one float, whichever side is asked, so
// Run can compare the two in an untimed pass before it times one of them. Heights grow downward
// here: a smaller z is higher.
constexpr TrnCoord CHUNKS = {8, 8};
constexpr uint32_t QUERIES = 10000;

struct Query {
    // For a ray, end holds a unit direction and not a point.
    CVector3 start, end;   // segment (altitude: the point is start)
};

struct World {
    ITerrain::Terrain* terrain = nullptr;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<Query> altitude, segment, ray;
};

// Takes the world as an argument because Data calls this while its own static is still being
// initialised, and calling Data from here would re-enter that initialisation.
float Ground(const World& w, float x, float y) {
    float z = 0;
    TrnQueryAltitude(w.terrain, {x, y, 1}, &z, nullptr);
    return z;
}

World& Data() {
    static World w = [] {
        World w;
        const TrnWriteTerrain t = TrnWriteWorld(CHUNKS, 105);
        const TrnCoord dims = t.dims;
        const CRect rect = {0, 0, XY_DIST * float(dims.x), XY_DIST * float(dims.y)};
        w.terrain = TrnCreateRecord(dims, rect, 0, false);
        // The grid has one more row and column than the source, so the last of each repeats its
        // neighbour: with dims.x = 256, column 256 takes source column 255.
        for (uint32_t r = 0; r <= dims.y; ++r)
            for (uint32_t c = 0; c <= dims.x; ++c)
                w.terrain->mapMgr.heights.Cell(c, r) =
                    t.heights[size_t(std::min(r, dims.y - 1)) * dims.x + std::min(c, dims.x - 1)];
        TrnComputeChunkBounds(&w.terrain->mapMgr, {0, 0, CHUNKS.x, CHUNKS.y});

        w.device = rtcNewDevice(nullptr);
        w.scene = rtcNewScene(w.device);
        RTCGeometry geometry = rtcNewGeometry(w.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        const uint32_t cols = dims.x + 1;
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                              12, size_t(cols) * (dims.y + 1)));
        for (uint32_t r = 0; r <= dims.y; ++r)
            for (uint32_t c = 0; c <= dims.x; ++c, v += 3) {
                v[0] = rect.x0 + XY_DIST * float(c);
                // Row 0 lies on the edge y1 and y falls as r grows, so the last row lands on y0.
                v[1] = rect.y1 - XY_DIST * float(r);
                v[2] = w.terrain->mapMgr.heights.Cell(c, r);
            }
        auto* idx = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                   RTC_FORMAT_UINT3, 12, size_t(dims.x) * dims.y * 2));
        for (uint32_t r = 0; r < dims.y; ++r)
            for (uint32_t c = 0; c < dims.x; ++c, idx += 6) {
                // The two triangles share the edge tr-bl; the other diagonal would give a
                // different surface between the samples. With 257 columns the first quad is 0, 1,
                // 257, 258.
                const uint32_t tl = r * cols + c, tr = tl + 1, bl = tl + cols, br = bl + 1;
                idx[0] = tl, idx[1] = tr, idx[2] = bl, idx[3] = tr, idx[4] = br, idx[5] = bl;
            }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(w.scene, geometry);
        // The scene holds its own reference after the attach, so this one can go. The scene commit
        // builds what rtcIntersect1 searches and has to follow the geometry's commit.
        rtcReleaseGeometry(geometry);
        rtcCommitScene(w.scene);

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float size = rect.x1 - rect.x0;
        for (uint32_t i = 0; i < QUERIES; ++i) {
            const float x = 100 + (size - 200) * unit(rng), y = 100 + (size - 200) * unit(rng);
            w.altitude.push_back({{x, y, 0}, {x, y, 0}});
            const float angle = 6.2831853f * unit(rng), length = 300 + 2700 * unit(rng);
            // The end is kept inside the map, so a sight line near the border can be shorter than
            // drawn: from x = 100 straight toward x = 0 with length 3000 it stops at x = 1.
            const float ex = std::fmin(std::fmax(x + length * std::cos(angle), 1.0f), size - 1);
            const float ey = std::fmin(std::fmax(y + length * std::sin(angle), 1.0f), size - 1);
            w.segment.push_back({{x, y, Ground(w, x, y) - 20 - 150 * unit(rng)},
                                 {ex, ey, Ground(w, ex, ey) - 20 - 150 * unit(rng)}});
            // 0.35 to 1.22 radians, about 20 to 70 degrees. The sine is positive, which points
            // down, and the resulting vector has length 1, so distances along it are in world
            // units.
            const float pitch = 0.35f + 0.87f * unit(rng);
            const CVector3 dir = {std::cos(pitch) * std::cos(angle), std::cos(pitch) * std::sin(angle),
                                  std::sin(pitch)};
            const CVector3 eye = {x, y, Ground(w, x, y) - 2000};
            w.ray.push_back({eye, dir});
        }
        return w;
    }();
    return w;
}

// Embree's nearest hit along from + t dir (t up to tfar), or +inf.
float PeerHit(const World& w, const CVector3& from, const CVector3& dir, float tfar) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = from.x, rh.ray.org_y = from.y, rh.ray.org_z = from.z;
    rh.ray.dir_x = dir.x, rh.ray.dir_y = dir.y, rh.ray.dir_z = dir.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = tfar;
    rh.ray.mask = 0xFFFFFFFF;
    // Embree writes geomID on a hit alone, so this value is what marks a miss; the zero from the
    // initialiser would read as a hit on geometry 0.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(w.scene, &context, &rh);
    // On a hit Embree shortens tfar to the hit's t, which is a distance as long as dir has length
    // 1.
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? rh.ray.tfar : std::numeric_limits<float>::infinity();
}

enum Case { ALTITUDE, SEGMENT, RAY };

// One query: the hit distance (altitude: z), +inf for none.
float Answer(const World& w, Case c, uint32_t i, bool ours) {
    const float inf = std::numeric_limits<float>::infinity();
    if (c == ALTITUDE) {
        const Query& q = w.altitude[i];
        if (ours) {
            float z;
            return TrnQueryAltitude(w.terrain, {q.start.x, q.start.y, 1}, &z, nullptr) ? z : inf;
        }
        // The ray starts far above and goes down, so z is top + t: t = 99100 gives -900. Floats of
        // this size lie 1/128 apart, which limits how fine the peer's answer can be.
        const float top = -100000;
        const float t = PeerHit(w, {q.start.x, q.start.y, top}, {0, 0, 1}, inf);
        return t < inf ? top + t : inf;
    }
    if (c == SEGMENT) {
        const Query& q = w.segment[i];
        const CVector3 d = {q.end.x - q.start.x, q.end.y - q.start.y, q.end.z - q.start.z};
        // Cannot be zero: starts lie 100 inside the border and ends are clamped to 1 inside it, so
        // a clamped line still spans about 99.
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (ours) {
            float f;
            return TrnIntersectSegment(w.terrain, q.start, q.end, &f) ? f * length : inf;
        }
        return PeerHit(w, q.start, {d.x / length, d.y / length, d.z / length}, length);
    }
    const Query& q = w.ray[i];
    if (ours) {
        float distance = TRN_RAY_MAX_DISTANCE;
        return TrnIntersectRay(w.terrain, q.start, q.end, &distance) ? distance : inf;
    }
    return PeerHit(w, q.start, q.end, TRN_RAY_MAX_DISTANCE);
}

void Run(benchmark::State& state, Case c, bool ours) {
    const World& w = Data();
    uint32_t hits = 0, disagree = 0;
    for (uint32_t i = 0; i < QUERIES; ++i) {
        const float a = Answer(w, c, i, true), b = Answer(w, c, i, false);
        // A disc's highest point lies at or above its centre's ground.
        const bool apart = c == ALTITUDE ? a > b + 0.01f || a < b - 20.0f : std::fabs(a - b) > 1.0f;
        // A hit on one side alone counts, and two misses agree. For altitude with b = -900, a =
        // -915 agrees, while -921 and -899.9 count.
        disagree += (std::isinf(a) != std::isinf(b)) || (!std::isinf(a) && apart);
    }
    for (auto _ : state) {
        // Reset each iteration, so the counter shows one pass over the queries.
        hits = 0;
        for (uint32_t i = 0; i < QUERIES; ++i) {
            const float a = Answer(w, c, i, ours);
            hits += !std::isinf(a);
            benchmark::DoNotOptimize(a);
        }
    }
    state.counters["hits"] = hits;
    state.counters["disagree"] = disagree;
    state.SetItemsProcessed(int64_t(state.iterations()) * QUERIES);
}

}  // namespace

BENCHMARK_CAPTURE(Run, altitude_ours, ALTITUDE, true)->Name("altitude/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, altitude_peer, ALTITUDE, false)->Name("altitude/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, segment_ours, SEGMENT, true)->Name("segment/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, segment_peer, SEGMENT, false)->Name("segment/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ray_ours, RAY, true)->Name("ray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Run, ray_peer, RAY, false)->Name("ray/peer")->Unit(benchmark::kMillisecond);
