// Path-finding over the path maps beside a navigation-mesh library and a
// graph library doing the same job, on a 200 x 200-cell maze of rectangles
// (runs of cells between thin walls, a third of them solid):
//   path_find   PathFind (search and funnel) against Detour's findPath and
//               findStraightPath on the same walkable area as a navmesh:
//               each trapezoid one convex polygon, with the corners of its
//               neighbours' edges added as vertices (at most 6);
//   astar       the search alone (the A* over trapezoids from a located
//               start to a located goal, without the funnel) against the
//               Boost Graph Library's astar_search over the trapezoid graph
//               (centres joined, Euclidean weights and heuristic);
//   locate      PathLocatePoint against Detour's findNearestPoly with a
//               50-unit box, at points on and off the walkable area;
//   walk        PathDir in slide mode against Detour's moveAlongSurface:
//               10,000 moves of two to six cells from points inside the
//               trapezoids in random directions, most of them meeting a
//               wall and sliding along it (Detour is given the start's
//               polygon, ours locates the start itself).
// The same start and goal pairs (all reachable) go to every side. Before the
// ratios the program prints the mean path lengths of both path_find sides:
// the fast square roots and the search's entry points cost some length.
#include "engine/map/path/path.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathwrite_testing.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// With cells of 32 units the maze is 6400 units on a side, the range from which the locate points
// are drawn.
constexpr uint32_t CELLS = 200;
constexpr float CELL = 32;
constexpr uint32_t QUERIES = 256;
constexpr uint32_t MAX_POINTS = 256;
// Marks a missing neighbour in the layout and, in PickQueries, a trapezoid that has not been
// assigned a component.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t WALK_MOVES = 10000;
constexpr uint32_t WALK_POINTS = 16;

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;

// Carries one pair in the form each side needs: raw points for PathFind, located points for
// PathSearch, trapezoid numbers for the graph and polygon refs for Detour. Preparing them here
// keeps the conversions out of the timings.
struct Query {
    PathPoint start, goal;
    PathPoint startLocated, goalLocated;
    uint32_t ts, tg;
    dtPolyRef refStart, refEnd;
};

struct World {
    PathGridLayout layout;
    MapBytes bytes;
    PathState* path = nullptr;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    // The trapezoid's index in the layout is the common key: polyOf, centre and the graph's
    // vertices all use the same numbering.
    std::vector<dtPolyRef> polyOf;   // by trapezoid
    Graph graph;
    std::vector<CVector2> centre;    // by trapezoid
    std::vector<Query> queries;
    std::vector<PathPoint> locates;
    struct Move {
        PathPoint start;
        CVector2 dir;
        float length;
        dtPolyRef ref;
    };
    std::vector<Move> moves;
    float oursLength = 0, peerLength = 0;

    World() {
        PathGridWorld world = PathGridWorldOf(PathGridBrickMaze(CELLS, CELLS, CELL, 4, 0.33f, 2024));
        std::string why;
        if (!PathGridBuildLayout(world, &layout, &why)) {
            std::fprintf(stderr, "bench_path: %s\n", why.c_str());
            std::abort();
        }
        bytes = PathWriteBloated(world);
        const uint32_t guid[4] = {};
        path = PathLoad(guid, world.rect, uint32_t(bytes.size()), bytes.data(), nullptr);
        if (!path)
            std::abort();
        // The order matters: PickQueries needs the loaded path to locate points and polyOf to
        // store refs, and MeasureLengths needs the finished queries.
        BuildNavMesh(world.rect);
        BuildGraph();
        PickQueries();
        MeasureLengths();
    }

    void BuildNavMesh(const CRect& rect) {
        std::map<std::pair<int, int>, uint16_t> vertexIndex;
        std::vector<unsigned short> verts;
        auto vertex = [&](float x, float y) -> uint16_t {
            // Corners are merged by whole-number coordinates, so polygons that meet share
            // vertices. The conversion drops fractions, so corners must lie on whole units to be
            // kept exactly.
            const std::pair<int, int> key{int(x), int(y)};
            auto it = vertexIndex.find(key);
            if (it != vertexIndex.end())
                return it->second;
            const uint16_t index = uint16_t(verts.size() / 3);
            verts.insert(verts.end(), {uint16_t(key.first), 0, uint16_t(key.second)});
            vertexIndex[key] = index;
            return index;
        };
        const uint32_t count = uint32_t(layout.trapezoids.size());
        const int nvp = DT_VERTS_PER_POLYGON;
        // Each polygon takes 2 * nvp entries: first its vertex numbers, then the neighbour across
        // each edge. 0xFFFF marks unused vertex places and edges that are walls. Detour treats any
        // neighbour with bit 0x8000 set as a border or portal, so trapezoid numbers have to stay
        // below 32768.
        std::vector<unsigned short> polys(size_t(count) * 2 * nvp, 0xFFFF);
        // The x of every end of the neighbours' edges inside an edge.
        auto breaks = [&](const PathGridTrapezoid& t, const uint32_t* next) {
            std::vector<float> xs;
            for (uint32_t i = 0; i < 2; ++i) {
                if (next[i] == NONE)
                    continue;
                const PathGridTrapezoid& n = layout.trapezoids[next[i]];
                for (float x : {n.x0, n.x1}) {
                    // The strict comparisons leave out the edge's own ends, which the ring adds
                    // itself; including them would create edges of zero length.
                    if (x > t.x0 && x < t.x1)
                        xs.push_back(x);
                }
            }
            std::sort(xs.begin(), xs.end());
            // Two neighbours can meet at the same x. For an edge from 0 to 128 with neighbours 0
            // to 64 and 64 to 128, the list is 64, 64 and becomes 64. std::unique only removes
            // adjacent equals, so the sort comes first.
            xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
            return xs;
        };
        // The neighbour (of two) whose edge covers [a, b], else none.
        auto across = [&](const uint32_t* next, float a, float b) -> unsigned short {
            for (uint32_t i = 0; i < 2; ++i) {
                // Containment is enough because the edge was already cut at each neighbour's ends,
                // so no piece is partly covered.
                if (next[i] != NONE && layout.trapezoids[next[i]].x0 <= a && layout.trapezoids[next[i]].x1 >= b)
                    return uint16_t(next[i]);
            }
            return 0xFFFF;
        };
        for (uint32_t t = 0; t < count; ++t) {
            const PathGridTrapezoid& z = layout.trapezoids[t];
            // Round the rectangle: bottom left to right, then the top right
            // to left (the winding Detour's portals expect).
            std::vector<std::pair<CVector2, unsigned short>> ring;
            std::vector<float> bottom = breaks(z, z.below), top = breaks(z, z.above);
            std::vector<float> xs = {z.x0};
            xs.insert(xs.end(), bottom.begin(), bottom.end());
            xs.push_back(z.x1);
            // An edge from 0 to 128 with one neighbour from 32 to 96 becomes three pieces: 0 to 32
            // a wall, 32 to 96 open, 96 to 128 a wall. Each ring entry holds a corner and what
            // lies across the edge that starts there.
            for (size_t i = 0; i + 1 < xs.size(); ++i)
                ring.push_back({{xs[i], z.y0}, across(z.below, xs[i], xs[i + 1])});
            ring.push_back({{z.x1, z.y0}, 0xFFFF});   // right side
            xs = {z.x0};
            xs.insert(xs.end(), top.begin(), top.end());
            xs.push_back(z.x1);
            // Runs from right to left, so the piece that starts at xs[i] ends at xs[i - 1], and
            // across() gets the two in ascending order.
            for (size_t i = xs.size() - 1; i > 0; --i)
                ring.push_back({{xs[i], z.y1}, across(z.above, xs[i - 1], xs[i])});
            ring.push_back({{z.x0, z.y1}, 0xFFFF});   // left side
            // A ring has four corners plus one for each break, so with six vertices allowed a
            // trapezoid may have two breaks in total.
            if (ring.size() > size_t(nvp)) {
                std::fprintf(stderr, "bench_path: a polygon of %zu vertices\n", ring.size());
                std::abort();
            }
            // Detour wants the ring the other way round: its y is up, so our
            // y is its z and the plan view is mirrored.
            std::reverse(ring.begin(), ring.end());
            // With corners A, B, C, D the edges were AB, BC, CD and DA, each stored with its first
            // corner. Reversed to D, C, B, A, edge 0 runs from D to C and was stored with C, now
            // ring[1].
            const size_t n = ring.size();
            for (size_t i = 0; i < n; ++i) {
                polys[size_t(t) * 2 * nvp + i] = vertex(ring[i].first.x, ring[i].first.y);
                // After the reversal, edge i runs from ring[i] to ring[i+1],
                // which was the edge of ring[i+1] before.
                polys[size_t(t) * 2 * nvp + nvp + i] = ring[(i + 1) % n].second;
            }
        }
        // Flag 1 on every polygon matches the include flag set on the filter below; a polygon
        // without a matching flag would be skipped by the queries.
        std::vector<unsigned short> flags(count, 1);
        std::vector<unsigned char> areas(count, 0);
        dtNavMeshCreateParams params{};
        params.verts = verts.data();
        params.vertCount = int(verts.size() / 3);
        params.polys = polys.data();
        params.polyFlags = flags.data();
        params.polyAreas = areas.data();
        params.polyCount = int(count);
        params.nvp = nvp;
        // Detour rebuilds a vertex as bmin plus its number times the cell size. With cs = 1 the
        // stored numbers are world units counted from bmin, and a stored height of 0 becomes y =
        // -1.
        params.bmin[0] = rect.x0;
        params.bmin[1] = -1;
        params.bmin[2] = rect.y0;
        params.bmax[0] = rect.x1;
        params.bmax[1] = 1;
        params.bmax[2] = rect.y1;
        params.walkableHeight = 2;
        params.walkableRadius = 0;
        params.walkableClimb = 1;
        params.cs = 1;
        params.ch = 1;
        // The bounding-volume tree lets findNearestPoly skip most polygons instead of testing the
        // whole tile.
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int dataSize = 0;
        if (!dtCreateNavMeshData(&params, &data, &dataSize))
            std::abort();
        mesh = dtAllocNavMesh();
        // DT_TILE_FREE_DATA hands the buffer to the mesh, which frees it with the tile, so it must
        // not be freed here.
        if (dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA)))
            std::abort();
        query = dtAllocNavMeshQuery();
        // Sets the size of the search node pool. If findPath ran out of nodes it would return only
        // a partial path, and the comparison would no longer cover the same job.
        if (dtStatusFailed(query->init(mesh, 65535)))
            std::abort();
        filter.setIncludeFlags(1);
        // Polygon refs in the order given.
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh)->getTile(0);
        const dtPolyRef base = mesh->getPolyRefBase(tile);
        // The low bits of a ref hold the polygon's index in its tile, and polygons keep the order
        // in which they were passed, so trapezoid t is base with t in those bits.
        for (uint32_t t = 0; t < count; ++t)
            polyOf.push_back(base | dtPolyRef(t));
    }

    void BuildGraph() {
        const uint32_t count = uint32_t(layout.trapezoids.size());
        graph = Graph(count);
        for (const PathGridTrapezoid& t : layout.trapezoids)
            centre.push_back({(t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2});
        for (uint32_t t = 0; t < count; ++t) {
            // Only the links upward are followed. The graph is undirected, so adding the links
            // below as well would enter each connection twice.
            for (uint32_t a : layout.trapezoids[t].above) {
                if (a == NONE)
                    continue;
                const float d = std::hypot(centre[a].x - centre[t].x, centre[a].y - centre[t].y);
                boost::add_edge(t, a, d, graph);
            }
        }
    }

    // Reachable pairs: one trapezoid's component.
    void PickQueries() {
        const uint32_t count = uint32_t(layout.trapezoids.size());
        std::vector<uint32_t> component(count, NONE);
        uint32_t components = 0;
        // Each unvisited trapezoid starts a new component, and a flood fill over its neighbours
        // gives them the same number. Two trapezoids are reachable from each other exactly when
        // their numbers match.
        for (uint32_t s = 0; s < count; ++s) {
            if (component[s] != NONE)
                continue;
            std::vector<uint32_t> todo{s};
            component[s] = components;
            while (!todo.empty()) {
                const uint32_t t = todo.back();
                todo.pop_back();
                const PathGridTrapezoid& z = layout.trapezoids[t];
                for (uint32_t n : {z.above[0], z.above[1], z.below[0], z.below[1]}) {
                    if (n != NONE && component[n] == NONE) {
                        // Marked when pushed and not when popped, so a trapezoid with several
                        // visited neighbours enters the list only once.
                        component[n] = components;
                        todo.push_back(n);
                    }
                }
            }
            ++components;
        }
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> u(0.1f, 0.9f);
        auto inside = [&](uint32_t t) {
            const PathGridTrapezoid& z = layout.trapezoids[t];
            // The factors from 0.1 to 0.9 keep the point clear of the edges, so it belongs to
            // trapezoid t alone and the stored polygon ref is the right one.
            return PathPoint{z.x0 + u(rng) * (z.x1 - z.x0), z.y0 + u(rng) * (z.y1 - z.y0), 0, PATH_NO_TRAPEZOID};
        };
        while (queries.size() < QUERIES) {
            const uint32_t a = rng() % count, b = rng() % count;
            const PathPoint pa = inside(a), pb = inside(b);
            // Drops pairs that are unreachable, in one trapezoid or closer than 6400 / 4 = 1600
            // units, which is 50 cells. The loop goes on until 256 pairs pass.
            if (component[a] != component[b] || a == b ||
                std::hypot(pa.x - pb.x, pa.y - pb.y) < CELLS * CELL / 4)
                continue;
            Query q{pa, pb, pa, pb, a, b, polyOf[a], polyOf[b]};
            // Fills in the located copies that the search-only benchmark starts from. Until here
            // they hold the raw points.
            PathLocatePoint(path, pa, &q.startLocated);
            PathLocatePoint(path, pb, &q.goalLocated);
            queries.push_back(q);
        }
        // These 1024 points are spread over the whole square, so some fall on solid cells.
        std::uniform_real_distribution<float> ux(0, CELLS * CELL);
        for (uint32_t i = 0; i < QUERIES * 4; ++i)
            locates.push_back({ux(rng), ux(rng), 0, PATH_NO_TRAPEZOID});
        std::uniform_real_distribution<float> angle(0, 6.2831853f), cells(2, 6);
        while (moves.size() < WALK_MOVES) {
            const uint32_t t = rng() % count;
            const float a = angle(rng);
            // The direction has unit length, so length alone sets the distance: 2 to 6 cells, or
            // 64 to 192 units.
            moves.push_back({inside(t), {std::cos(a), std::sin(a)}, cells(rng) * CELL, polyOf[t]});
        }
    }

    void MeasureLengths() {
        PathPoint points[MAX_POINTS];
        float straight[MAX_POINTS * 3];
        dtPolyRef corridor[4096];
        for (const Query& q : queries) {
            uint32_t n = 0;
            PathFind(path, q.start, q.goal, 1e9f, MAX_POINTS, &n, points);
            float x = q.start.x, y = q.start.y;
            for (uint32_t i = 0; i < n; ++i) {
                // The sum starts at the query's start point, so the stretch to the first returned
                // point is counted, and it adds nothing if that point is the start itself.
                oursLength += std::hypot(points[i].x - x, points[i].y - y);
                x = points[i].x;
                y = points[i].y;
            }
            // Our y is passed as Detour's z, as in the mesh; the height is 0.
            const float sp[3] = {q.start.x, 0, q.start.y}, ep[3] = {q.goal.x, 0, q.goal.y};
            int polys = 0, corners = 0;
            query->findPath(q.refStart, q.refEnd, sp, ep, &filter, corridor, &polys, 4096);
            query->findStraightPath(sp, ep, corridor, polys, straight, nullptr, nullptr, &corners, MAX_POINTS);
            // Corners are x, y, z triples, so 3 * i and 3 * i + 2 are the x and z of corner i, and
            // 3 * i - 3 and 3 * i - 1 those of the one before. The first corner is the start.
            for (int i = 1; i < corners; ++i)
                peerLength += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
        }
        std::printf("path_find mean length: ours %.1f, Detour %.1f (ours / Detour %.4f) over %u queries, %zu trapezoids\n",
                    oursLength / QUERIES, peerLength / QUERIES, oursLength / peerLength, QUERIES,
                    layout.trapezoids.size());
    }
};

World& TheWorld() {
    // Built by the first benchmark that asks, before its loop starts, so neither the setup nor the
    // length measurement is timed.
    static World s_world;
    return s_world;
}

void Find(benchmark::State& state, int side) {
    World& w = TheWorld();
    PathPoint points[MAX_POINTS];
    float straight[MAX_POINTS * 3];
    static dtPolyRef corridor[4096];
    uint32_t i = 0;
    for (auto _ : state) {
        // Steps through the prepared pairs in order and starts over after 256, so a long run
        // averages over all of them.
        const Query& q = w.queries[i++ % QUERIES];
        if (side == 0) {
            uint32_t n = 0;
            PathFind(w.path, q.start, q.goal, 1e9f, MAX_POINTS, &n, points);
            benchmark::DoNotOptimize(n);
        } else {
            const float sp[3] = {q.start.x, 0, q.start.y}, ep[3] = {q.goal.x, 0, q.goal.y};
            int polys = 0, corners = 0;
            // Two steps do the work of PathFind: findPath returns the corridor of polygons, and
            // findStraightPath pulls it into corners. The second needs the corridor and its length
            // from the first.
            w.query->findPath(q.refStart, q.refEnd, sp, ep, &w.filter, corridor, &polys, 4096);
            w.query->findStraightPath(sp, ep, corridor, polys, straight, nullptr, nullptr, &corners, MAX_POINTS);
            benchmark::DoNotOptimize(corners);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Thrown by the visitor to end astar_search, which otherwise goes on until its queue is empty.
struct GoalFound {};

struct Visitor : boost::default_astar_visitor {
    uint32_t goal;
    explicit Visitor(uint32_t g) : goal(g) {}
    // Called when a vertex is taken from the queue. With this heuristic its distance is final by
    // then, so stopping here still gives a shortest path.
    void examine_vertex(uint32_t v, const Graph&) const {
        if (v == goal)
            throw GoalFound();
    }
};

struct Heuristic : boost::astar_heuristic<Graph, float> {
    const std::vector<CVector2>* centre;
    CVector2 goal;
    Heuristic(const std::vector<CVector2>* c, CVector2 g) : centre(c), goal(g) {}
    // The straight line to the goal's centre is never longer than a route along edges weighted by
    // centre distances, which A* needs to find the shortest one.
    float operator()(uint32_t v) const { return std::hypot((*centre)[v].x - goal.x, (*centre)[v].y - goal.y); }
};

void AStar(benchmark::State& state, int side) {
    World& w = TheWorld();
    const size_t count = boost::num_vertices(w.graph);
    std::vector<uint32_t> predecessor(count);
    std::vector<float> distance(count);
    uint32_t i = 0;
    for (auto _ : state) {
        const Query& q = w.queries[i++ % QUERIES];
        if (side == 0) {
            PathSearchResult result;
            benchmark::DoNotOptimize(PathSearch(w.path, q.startLocated, q.goalLocated, 1e9f, &result));
            // Runs after each search and inside the loop, so its cost is counted on our side.
            PathSearchCleanUp(w.path);
        } else {
            try {
                // This form of the call resets the maps for all vertices before searching, so each
                // query on the Boost side also pays a cost that grows with the size of the graph.
                boost::astar_search(w.graph, q.ts, Heuristic(&w.centre, w.centre[q.tg]),
                                    boost::predecessor_map(predecessor.data())
                                        .distance_map(distance.data())
                                        .visitor(Visitor(q.tg)));
            } catch (const GoalFound&) {
            }
            benchmark::DoNotOptimize(predecessor[q.tg]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void Locate(benchmark::State& state, int side) {
    World& w = TheWorld();
    // Detour takes half-sizes, so the box reaches PATH_BUFFER_DISTANCE to each side of the point.
    // The half-height of 1 around y = 0 just reaches the mesh at y = -1.
    const float extents[3] = {PATH_BUFFER_DISTANCE, 1, PATH_BUFFER_DISTANCE};
    uint32_t i = 0;
    for (auto _ : state) {
        const PathPoint& p = w.locates[i++ % w.locates.size()];
        if (side == 0) {
            PathPoint out;
            benchmark::DoNotOptimize(PathLocatePoint(w.path, p, &out));
        } else {
            const float centre[3] = {p.x, 0, p.y};
            // Stays 0 when no polygon lies within the box, which can happen for points on solid
            // cells.
            dtPolyRef ref = 0;
            float nearest[3];
            w.query->findNearestPoly(centre, extents, &w.filter, &ref, nearest);
            benchmark::DoNotOptimize(ref);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void Walk(benchmark::State& state, int side) {
    World& w = TheWorld();
    PathPoint points[WALK_POINTS];
    dtPolyRef visited[64];
    uint32_t i = 0;
    for (auto _ : state) {
        const World::Move& m = w.moves[i++ % WALK_MOVES];
        if (side == 0) {
            uint32_t n = 0;
            PathDir(w.path, m.start, m.dir, m.length, 0, WALK_POINTS, &n, points);
            benchmark::DoNotOptimize(n);
        } else {
            const float sp[3] = {m.start.x, 0, m.start.y};
            // Detour takes an end point where PathDir takes a direction and a length: from x =
            // 100, a direction of (1, 0) and a length of 64 give x = 164.
            const float ep[3] = {m.start.x + m.dir.x * m.length, 0, m.start.y + m.dir.y * m.length};
            float result[3];
            int count = 0;
            w.query->moveAlongSurface(m.ref, sp, ep, &w.filter, result, visited, &count, 64);
            benchmark::DoNotOptimize(result[0]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// The explicit name replaces the one formed from the function, so the output reads path_find/ours;
// 0 selects our code and 1 the library.
BENCHMARK_CAPTURE(Find, ours, 0)->Name("path_find/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Find, peer, 1)->Name("path_find/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AStar, ours, 0)->Name("astar/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AStar, peer, 1)->Name("astar/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Locate, ours, 0)->Name("locate/ours");
BENCHMARK_CAPTURE(Locate, peer, 1)->Name("locate/peer");
BENCHMARK_CAPTURE(Walk, ours, 0)->Name("walk/ours");
BENCHMARK_CAPTURE(Walk, peer, 1)->Name("walk/peer");
