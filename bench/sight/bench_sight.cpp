// The sight layer's segment queries beside Embree's rtcOccluded1, on the
// generated world with its props (8 x 8 chunks, as scripts/run serves it):
// the client converts the map as it would a download, which builds the
// sight layer from the props' model files; Embree gets every solid of every
// placement as a closed triangle mesh in world space (the scene is built
// once and not timed).
//   segment  10,000 sight lines 300..3000 units long among the props,
//            20..320 units above the ground, both solid classes, no radius
// Ours tests the planes of convex solids under a k-d tree of the
// placements' rectangles and finds the first blocking fraction; Embree only
// answers whether anything is hit. Segments that start or end inside a
// solid are left out (a thin segment there is not blocked by the layer, a
// ray leaving a closed mesh is by Embree). Each side counts its blocked
// segments; counter "disagree" counts segments the two answer differently.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/sight/sight.h"
#include "engine/map/testing/mapsolids_testing.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WORLD_ID = 0x3000;
constexpr uint32_t WORLD_SEED = 1;
constexpr uint32_t WORLD_CHUNKS = 8;
constexpr uint32_t QUERIES = 10000;
constexpr uint32_t MASK = SIGHT_SOLID_CLASS_4 | SIGHT_SOLID_CLASS_8;

struct Query {
    CVector3 from, to;
};

struct Solid {
    std::vector<CPlane> planes;   // model space
};

struct Placement {
    float rows[3][4];   // model to world
    std::vector<Solid> solids;
};

struct World {
    std::filesystem::path scratch;   // the archive's folder, gone once loaded
    Sight* sight = nullptr;
    std::vector<Placement> placements;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<Query> segments;
    uint32_t triangles = 0;
};

CVector3 ToWorld(const float m[3][4], double x, double y, double z) {
    return {float(m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]),
            float(m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]),
            float(m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3])};
}

// World to model by the inverse of the rows (they hold a rotation and a
// uniform scale, so the inverse is the transpose over the scale squared).
void ToModel(const float m[3][4], const CVector3& p, double out[3]) {
    const double r[3] = {p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]};
    const double s2 = double(m[0][0]) * m[0][0] + double(m[1][0]) * m[1][0] + double(m[2][0]) * m[2][0];
    for (int c = 0; c < 3; ++c)
        out[c] = (m[0][c] * r[0] + m[1][c] * r[1] + m[2][c] * r[2]) / s2;
}

bool InsideAnySolid(const World& w, const CVector3& p) {
    for (const Placement& placement : w.placements) {
        double q[3];
        ToModel(placement.rows, p, q);
        for (const Solid& s : placement.solids) {
            bool inside = true;
            for (const CPlane& plane : s.planes)
                inside = inside && plane.nx * q[0] + plane.ny * q[1] + plane.nz * q[2] + plane.d <= 1e-3;
            if (inside)
                return true;
        }
    }
    return false;
}

// The faces of a convex solid: each plane's big square clipped by the
// others, fanned into triangles, in model space.
void SolidTriangles(const Solid& solid, std::vector<std::array<double, 3>>* out) {
    for (size_t i = 0; i < solid.planes.size(); ++i) {
        const CPlane& p = solid.planes[i];
        const double n[3] = {p.nx, p.ny, p.nz};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0))
            continue;
        const double u0[3] = {n[0] / len, n[1] / len, n[2] / len};
        const double o[3] = {-p.d * u0[0] / len, -p.d * u0[1] / len, -p.d * u0[2] / len};
        const double helper[3] = {std::fabs(u0[0]) < 0.9 ? 1.0 : 0.0, std::fabs(u0[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        double a[3] = {u0[1] * helper[2] - u0[2] * helper[1], u0[2] * helper[0] - u0[0] * helper[2],
                       u0[0] * helper[1] - u0[1] * helper[0]};
        const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& v : a)
            v /= al;
        const double b[3] = {u0[1] * a[2] - u0[2] * a[1], u0[2] * a[0] - u0[0] * a[2], u0[0] * a[1] - u0[1] * a[0]};
        constexpr double BIG = 1e5;
        std::vector<std::array<double, 3>> poly;
        for (const auto& [sa, sb] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
            poly.push_back({o[0] + BIG * (sa * a[0] + sb * b[0]), o[1] + BIG * (sa * a[1] + sb * b[1]),
                            o[2] + BIG * (sa * a[2] + sb * b[2])});
        for (size_t j = 0; j < solid.planes.size() && poly.size() >= 3; ++j) {
            if (j == i)
                continue;
            const CPlane& c = solid.planes[j];
            auto side = [&](const std::array<double, 3>& v) { return c.nx * v[0] + c.ny * v[1] + c.nz * v[2] + c.d; };
            std::vector<std::array<double, 3>> kept;
            for (size_t k = 0; k < poly.size(); ++k) {
                const auto& s = poly[k];
                const auto& e = poly[(k + 1) % poly.size()];
                const double ds = side(s), de = side(e);
                if (ds <= 0)
                    kept.push_back(s);
                if ((ds <= 0) != (de <= 0)) {
                    const double t = ds / (ds - de);
                    kept.push_back({s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1]), s[2] + t * (e[2] - s[2])});
                }
            }
            poly.swap(kept);
        }
        for (size_t k = 1; k + 1 < poly.size(); ++k) {
            out->push_back(poly[0]);
            out->push_back(poly[k]);
            out->push_back(poly[k + 1]);
        }
    }
}

World& Data() {
    static World w = [] {
        World w;
        IoApiInit();
        w.scratch = std::filesystem::temp_directory_path() /
                    ("bench_sight-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(w.scratch);
        const std::string path = (w.scratch / "content.dat").string();
        const std::u16string wide(path.begin(), path.end());
        HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) {
            std::fprintf(stderr, "bench_sight: cannot make an archive in %s\n", w.scratch.string().c_str());
            std::exit(1);
        }
        ArchiveSetDefault(archive);
        MapStartup();
        std::string why;
        std::vector<MapTestPlacedSolids> placed;
        if (!MapTestLoadWorldWithProps(WORLD_ID, WORLD_SEED, WORLD_CHUNKS, &why) ||
            !MapTestReadPlacedSolids(&placed, &why)) {
            std::fprintf(stderr, "bench_sight: %s\n", why.c_str());
            std::exit(1);
        }
        w.sight = MapGetCurrent()->sight;
        // Only the solids a query with the mask at state 0 meets.
        for (const MapTestPlacedSolids& p : placed) {
            Placement out{};
            std::copy(&p.rows[0][0], &p.rows[0][0] + 12, &out.rows[0][0]);
            for (const MapTestSolid& s : p.solids)
                if ((s.flags & MASK) && !(s.flags & (SIGHT_SOLID_STATE_1 | SIGHT_SOLID_STATE_2)))
                    out.solids.push_back({s.planes});
            w.placements.push_back(std::move(out));
        }

        w.device = rtcNewDevice(nullptr);
        w.scene = rtcNewScene(w.device);
        std::vector<float> vertices;
        for (const Placement& p : w.placements)
            for (const Solid& s : p.solids) {
                std::vector<std::array<double, 3>> model;
                SolidTriangles(s, &model);
                for (const auto& v : model) {
                    const CVector3 q = ToWorld(p.rows, v[0], v[1], v[2]);
                    vertices.insert(vertices.end(), {q.x, q.y, q.z});
                }
            }
        w.triangles = uint32_t(vertices.size() / 9);
        RTCGeometry geometry = rtcNewGeometry(w.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, vertices.size() / 3));
        std::copy(vertices.begin(), vertices.end(), v);
        auto* idx = static_cast<uint32_t*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, w.triangles));
        for (uint32_t i = 0; i < w.triangles * 3; ++i)
            idx[i] = i;
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(w.scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(w.scene);

        // Sight lines among the props: each starts within 1500 units of a
        // placement and runs 300..3000 units in any direction.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        CRect rect;
        MapGetRect(&rect);
        auto ground = [](float x, float y) { return MapGetTerrainAltitude(x, y, 0); };
        while (w.segments.size() < QUERIES) {
            const Placement& near = w.placements[uint32_t(rng() % w.placements.size())];
            const float a0 = 6.2831853f * unit(rng), r0 = 1500 * unit(rng);
            const float x = near.rows[0][3] + r0 * std::cos(a0), y = near.rows[1][3] + r0 * std::sin(a0);
            const float angle = 6.2831853f * unit(rng), length = 300 + 2700 * unit(rng);
            const float ex = x + length * std::cos(angle), ey = y + length * std::sin(angle);
            if (x < rect.x0 || x > rect.x1 || y < rect.y0 || y > rect.y1 || ex < rect.x0 || ex > rect.x1 ||
                ey < rect.y0 || ey > rect.y1)
                continue;
            const Query q = {{x, y, ground(x, y) - 20 - 300 * unit(rng)}, {ex, ey, ground(ex, ey) - 20 - 300 * unit(rng)}};
            if (InsideAnySolid(w, q.from) || InsideAnySolid(w, q.to))
                continue;
            w.segments.push_back(q);
        }
        // Everything the queries need is in memory: the archive's folder
        // goes (the open file lives on until the program ends).
        std::error_code ignored;
        std::filesystem::remove_all(w.scratch, ignored);
        return w;
    }();
    return w;
}

bool Blocked(const World& w, const Query& q, bool ours) {
    if (ours) {
        float fraction = 1;
        return SightQuery(w.sight, q.from, q.to, MASK, &fraction, 0);
    }
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = q.from.x, ray.org_y = q.from.y, ray.org_z = q.from.z;
    ray.dir_x = q.to.x - q.from.x, ray.dir_y = q.to.y - q.from.y, ray.dir_z = q.to.z - q.from.z;
    ray.tnear = 0;
    ray.tfar = 1;
    ray.mask = 0xFFFFFFFF;
    rtcOccluded1(w.scene, &context, &ray);
    return ray.tfar < 0;   // Embree marks an occluded ray so
}

void Segments(benchmark::State& state, bool ours) {
    const World& w = Data();
    uint32_t disagree = 0, blocked = 0;
    for (const Query& q : w.segments)
        disagree += Blocked(w, q, true) != Blocked(w, q, false);
    for (auto _ : state) {
        blocked = 0;
        for (const Query& q : w.segments)
            blocked += Blocked(w, q, ours);
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = blocked;
    state.counters["disagree"] = disagree;
    state.counters["placements"] = double(w.placements.size());
    state.counters["triangles"] = w.triangles;
    state.SetItemsProcessed(int64_t(state.iterations()) * QUERIES);
}

}  // namespace

BENCHMARK_CAPTURE(Segments, ours, true)->Name("sight/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Segments, peer, false)->Name("sight/peer")->Unit(benchmark::kMillisecond);
