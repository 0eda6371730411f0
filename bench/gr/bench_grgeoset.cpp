// Geoset ray queries: thin rays against a closed mesh of 1,024 triangles (a
// model-sized sphere), both sides having built what they keep between
// queries (our geoset, Embree's committed scene), through
// GrGeosetIntersectCylinder and Embree's rtcIntersect1.
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grtransform.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// 17 rings of 32 give 544 vertices, within 16-bit indices, and 16 x 32 cells of two triangles give
// the 1,024.
constexpr uint32_t RINGS = 16;
constexpr uint32_t SEGMENTS = 32;
constexpr uint32_t RAYS = 1024;

struct Scene {
    std::vector<float> vertices;   // x, y, z
    std::vector<uint16_t> indices;
    std::vector<GrVector3> origins, directions;

    Scene() {
        // Both poles are included as full rings whose vertices coincide, or nearly so, which
        // leaves one triangle of each cell at a pole with practically no area.
        for (uint32_t r = 0; r <= RINGS; ++r) {
            const float theta = float(M_PI) * float(r) / RINGS;
            for (uint32_t s = 0; s < SEGMENTS; ++s) {
                const float phi = 2 * float(M_PI) * float(s) / SEGMENTS;
                vertices.push_back(std::sin(theta) * std::cos(phi));
                vertices.push_back(std::sin(theta) * std::sin(phi));
                vertices.push_back(std::cos(theta));
            }
        }
        // Wound to face outwards, towards rays from outside.
        for (uint32_t r = 0; r < RINGS; ++r)
            for (uint32_t s = 0; s < SEGMENTS; ++s) {
                // The remainder joins the last segment to the first, as rings don't repeat their
                // starting vertex. For r = 0 and s = 31, a is 31, b is 0, c is 63 and d is 32.
                const uint16_t a = uint16_t(r * SEGMENTS + s), b = uint16_t(r * SEGMENTS + (s + 1) % SEGMENTS);
                const uint16_t c = uint16_t(a + SEGMENTS), d = uint16_t(b + SEGMENTS);
                const uint16_t tri[6] = {a, c, b, b, c, d};
                indices.insert(indices.end(), tri, tri + 6);
            }
        std::mt19937 rng(105);
        std::uniform_real_distribution<float> any(-1, 1);
        for (uint32_t i = 0; i < RAYS; ++i) {
            float x, y, z, l;
            // Drawing again until the point lies within the unit ball spreads the directions
            // evenly, where the cube's corners would favour the diagonals. The lower limit avoids
            // dividing by a tiny length.
            do {
                x = any(rng), y = any(rng), z = any(rng);
                l = std::sqrt(x * x + y * y + z * z);
            } while (l < 0.1f || l > 1);
            // The origin lies at distance 4, well outside the unit sphere. The target lies in a
            // cube of half side 0.8 whose corners reach 1.39 from the centre, so most rays aim
            // into the sphere but some can miss.
            const GrVector3 o{4 * x / l, 4 * y / l, 4 * z / l};
            const GrVector3 t{0.8f * any(rng), 0.8f * any(rng), 0.8f * any(rng)};
            float dx = t.x - o.x, dy = t.y - o.y, dz = t.z - o.z;
            const float dl = std::sqrt(dx * dx + dy * dy + dz * dz);
            origins.push_back(o);
            directions.push_back({dx / dl, dy / dl, dz / dl});
        }
    }
};

const Scene& Data() {
    static const Scene s_scene;
    return s_scene;
}

struct Ours {};
struct Peer {};

void ray_query(benchmark::State& state, Ours) {
    const Scene& scene = Data();
    IGrTransformResetAll();
    HGrGeoset geoset = GrGeosetCreate(uint32_t(scene.vertices.size() / 3), GR_FVF_POSITION, scene.vertices.data(),
                                      uint32_t(scene.indices.size()), scene.indices.data(), 0);
    uint32_t hits = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RAYS; ++i) {
            // Set again for each ray, since the query gets its address; infinity matches the
            // peer's tfar.
            float distance = std::numeric_limits<float>::infinity();
            hits += GrGeosetIntersectCylinder(geoset, &scene.origins[i], &scene.directions[i], 0, &distance);
            benchmark::DoNotOptimize(distance);
        }
    }
    // The average number of hits in one pass over the rays, to be compared with the peer's count:
    // a large difference would mean the two sides aren't answering the same question.
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * RAYS));
    HandleClose(geoset);
}

void ray_query(benchmark::State& state, Peer) {
    const Scene& scene = Data();
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene rtcScene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const size_t vertexCount = scene.vertices.size() / 3, triangles = scene.indices.size() / 3;
    // Embree allocates and owns this buffer; it has to be filled before the geometry is committed.
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, vertexCount));
    std::copy(scene.vertices.begin(), scene.vertices.end(), v);
    auto* idx = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, triangles));
    // Widens the 16-bit indices to the 32-bit ones that the buffer's format asks for.
    std::copy(scene.indices.begin(), scene.indices.end(), idx);
    // The geometry is committed before the scene. The scene holds its own reference once attached,
    // so ours can be released here. Committing the scene builds the acceleration structure,
    // outside the timed loop.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(rtcScene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(rtcScene);
    uint32_t hits = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RAYS; ++i) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            RTCRayHit rh{};
            rh.ray.org_x = scene.origins[i].x, rh.ray.org_y = scene.origins[i].y, rh.ray.org_z = scene.origins[i].z;
            rh.ray.dir_x = scene.directions[i].x, rh.ray.dir_y = scene.directions[i].y,
            rh.ray.dir_z = scene.directions[i].z;
            rh.ray.tnear = 0;
            // No limit at first; on a hit Embree overwrites this with the hit's distance.
            rh.ray.tfar = std::numeric_limits<float>::infinity();
            rh.ray.mask = 0xFFFFFFFF;
            // Embree writes the geometry's ID only on a hit, so this value surviving the call
            // means a miss. The zero from the initializer would not do, as 0 is a valid ID.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(rtcScene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            benchmark::DoNotOptimize(rh.ray.tfar);
        }
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * RAYS));
    // The scene goes before the device it was made from.
    rtcReleaseScene(rtcScene);
    rtcReleaseDevice(device);
}

}  // namespace

BENCHMARK_CAPTURE(ray_query, ours, Ours{});
BENCHMARK_CAPTURE(ray_query, peer, Peer{});
