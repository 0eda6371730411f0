// Building walkable maps from a terrain beside Recast doing its own kind of
// the job on the same ground: a 160 x 160-sample height field of 96-unit
// cells (rolling hills, steep ridges and a few walled hollows), seeded in
// its middle.
//   path_build  ours: the gather (the terrain flood, its boundary loops and
//               their segments) and the trapezoidal build of the path maps
//               into the Bloated record; Recast: rcRasterizeTriangles of
//               the same triangles through rcBuildPolyMeshDetail (regions,
//               contours, polygon mesh and detail mesh) at a 48-unit cell.
// The two build different structures (trapezoids against a polygon mesh),
// so the ratio is for scale, not a race with one answer. Before it the
// program prints what each side made.
#include "engine/map/path/pathbuild.h"

#include <benchmark/benchmark.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t SAMPLES = 160;
constexpr float CELL = 96.0f;

struct Ground {
    std::vector<float> heights;
    std::vector<float> verts;   // Recast's axes: x, up, z = -y
    std::vector<int> tris;
    std::vector<PathBuildPoint> seeds;
    PathGatherInput input;

    Ground() {
        heights.resize(SAMPLES * SAMPLES);
        for (uint32_t l = 0; l < SAMPLES; ++l) {
            for (uint32_t k = 0; k < SAMPLES; ++k) {
                float h = 60.0f * std::sin(float(k) * 0.13f) * std::cos(float(l) * 0.11f);
                if (k % 37 == 5 && l % 50 > 10)
                    h += 400.0f;   // ridges with gaps
                if ((k / 20 + l / 20) % 7 == 3 && k % 20 == 0)
                    h += 300.0f;   // walls of hollows
                heights[l * SAMPLES + k] = h;
            }
        }
        seeds.push_back({CELL * SAMPLES / 2 + 10, -CELL * SAMPLES / 2 + 10});
        input.flood.width = SAMPLES;
        input.flood.height = SAMPLES;
        input.flood.heights = heights.data();
        input.flood.x0 = 0;
        input.flood.y1 = 0;
        input.flood.seedCount = 1;
        input.flood.seeds = seeds.data();
        for (uint32_t l = 0; l < SAMPLES; ++l) {
            for (uint32_t k = 0; k < SAMPLES; ++k) {
                verts.push_back(CELL * float(k));
                verts.push_back(heights[l * SAMPLES + k]);
                verts.push_back(CELL * float(l));   // z = -y, y = -96 l
            }
        }
        for (uint32_t l = 0; l + 1 < SAMPLES; ++l) {
            for (uint32_t k = 0; k + 1 < SAMPLES; ++k) {
                const int a = int(l * SAMPLES + k), b = a + 1, c = a + int(SAMPLES), d = c + 1;
                // Counter-clockwise seen from above in Recast's axes.
                tris.insert(tris.end(), {a, c, b, b, c, d});
            }
        }
    }
};

Ground& TheGround() {
    static Ground s_ground;
    return s_ground;
}

// Ours: gather and build; the bytes written.
size_t BuildOurs() {
    Ground& g = TheGround();
    PathGathered gathered;
    if (!PathDataGather(g.input, &gathered))
        return 0;
    TArray<uint8_t> out;
    if (!PathDataBuildMaps(0, gathered.seeds, gathered.segments, gathered.portals, nullptr, &out))
        return 0;
    return out.Count();
}

// Recast's pipeline; the polygons of the mesh.
int BuildPeer() {
    Ground& g = TheGround();
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = 48.0f;
    cfg.ch = 8.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 20;
    cfg.walkableClimb = 6;
    cfg.walkableRadius = 1;
    cfg.maxEdgeLen = 96;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6 * cfg.cs;
    cfg.detailSampleMaxError = cfg.ch;
    const int nverts = int(g.verts.size() / 3), ntris = int(g.tris.size() / 3);
    rcCalcBounds(g.verts.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    std::vector<unsigned char> areas(size_t(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, g.tris.data(), ntris, areas.data());
    rcRasterizeTriangles(&ctx, g.verts.data(), nverts, g.tris.data(), areas.data(), ntris, *hf, cfg.walkableClimb);
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    rcFreeHeightField(hf);
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
    const int polys = pmesh->npolys;
    rcFreePolyMeshDetail(dmesh);
    rcFreePolyMesh(pmesh);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
    return polys;
}

void Build(benchmark::State& state, int side) {
    static bool s_printed = false;
    if (!s_printed) {
        s_printed = true;
        std::printf("path_build: ours writes %zu bytes of path maps, Recast makes %d polygons\n", BuildOurs(),
                    BuildPeer());
    }
    for (auto _ : state) {
        if (side == 0)
            benchmark::DoNotOptimize(BuildOurs());
        else
            benchmark::DoNotOptimize(BuildPeer());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(Build, ours, 0)->Name("path_build/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Build, peer, 1)->Name("path_build/peer")->Unit(benchmark::kMillisecond);
