// The ground cover on the generated world (8 x 8 chunks, as scripts/run
// serves it), converted and loaded as the client loads a download:
//   zone_contains  100,000 points in and around the bounds of the world's
//                  zones, each tested against its zone: our per-zone BSP
//                  (built once at load) beside Boost.Geometry's `within`
//                  over the same polygon (made once, not timed); counter
//                  "disagree" counts points the two answer differently
//   populate       a full level-0 window populated cell by cell round a
//                  spot in the meadow (no peer: its time per cell is the
//                  figure, counter "us_per_cell")
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/testing/mapsolids_testing.h"
#include "engine/map/zones/zntypes.h"

#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<float>;
using BPolygon = bg::model::polygon<BPoint>;

constexpr uint32_t WORLD_ID = 0x3000;
constexpr uint32_t WORLD_SEED = 1;
constexpr uint32_t WORLD_CHUNKS = 8;
constexpr uint32_t POINTS = 100000;

struct Probe {
    uint32_t zone;
    CVector2 point;
};

struct World {
    std::filesystem::path scratch;
    Zones* zones = nullptr;
    std::vector<BPolygon> polygons;   // by zone index
    std::vector<Probe> probes;
    int32_t cx = 0, cy = 0;           // the level-0 cell the window centres on
};

void RemoveScratch();

World& Data() {
    static World w = [] {
        World w;
        IoApiInit();
        GrTestFuzzDevice();
        w.scratch = std::filesystem::temp_directory_path() /
                    ("bench_zones-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(w.scratch);
        ZvBenchAtEnd(RemoveScratch);
        const std::string path = (w.scratch / "content.dat").string();
        const std::u16string wide(path.begin(), path.end());
        HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) {
            std::fprintf(stderr, "bench_zones: cannot make an archive in %s\n", w.scratch.string().c_str());
            std::exit(1);
        }
        ArchiveSetDefault(archive);
        MapStartup();
        std::string why;
        if (!MapTestLoadWorldWithProps(WORLD_ID, WORLD_SEED, WORLD_CHUNKS, &why)) {
            std::fprintf(stderr, "bench_zones: %s\n", why.c_str());
            std::exit(1);
        }
        w.zones = static_cast<Zones*>(MapGetCurrent()->zones);
        if (!w.zones || w.zones->zones.empty()) {
            std::fprintf(stderr, "bench_zones: the generated world has no zones\n");
            std::exit(1);
        }
        // Boost's polygons are closed and clockwise in its own axes (y up),
        // which bg::correct sees to.
        for (const auto& zone : w.zones->zones) {
            BPolygon polygon;
            for (uint32_t i = 0; i < zone->vertexCount; ++i) {
                const CVector2& v = w.zones->vertices[zone->firstVertex + i];
                bg::append(polygon.outer(), BPoint(v.x, v.y));
            }
            bg::correct(polygon);
            w.polygons.push_back(polygon);
        }
        // Points over each zone's bounds grown by a tenth on every side.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (w.probes.size() < POINTS) {
            const uint32_t index = uint32_t(rng() % w.zones->zones.size());
            const CRect& b = w.zones->zones[index]->bounds;
            const float gx = 0.1f * (b.x1 - b.x0), gy = 0.1f * (b.y1 - b.y0);
            w.probes.push_back({index, {b.x0 - gx + unit(rng) * (b.x1 - b.x0 + 2 * gx),
                                        b.y0 - gy + unit(rng) * (b.y1 - b.y0 + 2 * gy)}});
        }
        // The window round the first zone's first vertex, in the meadow.
        const CVector2& at = w.zones->vertices[w.zones->zones[0]->firstVertex];
        w.cx = int32_t(std::floor(at.x / ZonesCellSize(0)));
        w.cy = int32_t(std::floor(at.y / ZonesCellSize(0)));
        // The first update makes the windows, the atlas and the clusters.
        const float ground = MapGetTerrainAltitude(at.x, at.y, 0);
        ZonesUpdate(w.zones, {at.x, at.y, ground - 200}, {at.x + 300, at.y, ground}, nullptr);
        return w;
    }();
    return w;
}

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(Data().scratch, ignored);
}

uint32_t CountOurs(const World& w) {
    uint32_t inside = 0;
    for (const Probe& p : w.probes)
        inside += ZonesBspContains(w.zones, w.zones->zones[p.zone]->bspRoot, p.point);
    return inside;
}

uint32_t CountPeer(const World& w) {
    uint32_t inside = 0;
    for (const Probe& p : w.probes)
        inside += bg::within(BPoint(p.point.x, p.point.y), w.polygons[p.zone]);
    return inside;
}

void Contains(benchmark::State& state, bool ours) {
    const World& w = Data();
    uint32_t disagree = 0;
    for (const Probe& p : w.probes)
        disagree += ZonesBspContains(w.zones, w.zones->zones[p.zone]->bspRoot, p.point) !=
                    bg::within(BPoint(p.point.x, p.point.y), w.polygons[p.zone]);
    uint32_t inside = 0;
    ZvTakeTurns(state, "zone_contains", ours, POINTS, ZvClock::Thread,
                [&] { benchmark::DoNotOptimize(inside = CountOurs(w)); },
                [&] { benchmark::DoNotOptimize(inside = CountPeer(w)); });
    state.counters["inside"] = inside;
    state.counters["disagree"] = disagree;
    state.counters["zones"] = double(w.zones->zones.size());
}

// Empties the level-0 window by moving it off the map, sets it round the
// spot and populates every cell of it; the clusters are not built (their
// cost is the graphics front end's).
void Populate(benchmark::State& state) {
    World& w = Data();
    ZoneWindow& window = w.zones->windows[0];
    uint32_t cells = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZonesRecentre(w.zones, 0, 1 << 20, 1 << 20);
        window.x0 = w.cx - window.half;
        window.y0 = w.cy - window.half;
        window.x1 = w.cx + window.half;
        window.y1 = w.cy + window.half;
        state.ResumeTiming();
        const double start = ZvBenchNow(ZvClock::Thread);
        for (int32_t y = window.y0; y < window.y1; ++y)
            for (int32_t x = window.x0; x < window.x1; ++x)
                ZonesPopulateCell(w.zones, 0, x, y);
        seconds += ZvBenchNow(ZvClock::Thread) - start;
        cells += uint32_t((window.x1 - window.x0) * (window.y1 - window.y0));
    }
    ZonesRecentre(w.zones, 0, 1 << 20, 1 << 20);
    state.counters["us_per_cell"] = cells ? 1e6 * seconds / cells : 0;
    state.counters["cells"] = double((2 * window.half) * (2 * window.half));
}

}  // namespace

BENCHMARK_CAPTURE(Contains, ours, true)->Name("zone_contains/ours")->UseManualTime();
BENCHMARK_CAPTURE(Contains, peer, false)->Name("zone_contains/peer")->UseManualTime();
BENCHMARK(Populate)->Name("populate")->Unit(benchmark::kMillisecond);
