// The agent model's cell grid beside Box2D's dynamic AABB tree doing the
// same job: the candidates for an agent's contact test, every agent
// registered within the cells of the rectangle round its circle. Agents
// (dense ids) stand at random on a 64k x 64k world; both sides hold the
// same bodies and answer the same rectangles (Box2D is asked for the
// rectangle's area, so that both return the same set).
//   cells_query   1k and 10k agents: our Query and a walk of the bit set
//                 against b2DynamicTree::Query with a collecting callback.
#include "engine/agent/agentcells.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_dynamic_tree.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr float WORLD_HALF = 32768.0f;
constexpr float BODY_RADIUS = 78.0f;   // half the spacing radius plus a bounding radius of 50
constexpr uint32_t QUERIES = 1000;

struct World {
    CAgentCellMap cells;
    std::vector<AgentCellRect> rects;
    std::vector<CVector2> points;
    b2DynamicTree tree;
    std::vector<int32_t> proxyAgent;

    explicit World(uint32_t agents) {
        cells.SetDims({-17, -17, 17, 17});
        std::mt19937 random(agents);
        std::uniform_real_distribution<float> coord(-WORLD_HALF, WORLD_HALF);
        rects.assign(agents + 1, AGENT_CELL_RECT_EMPTY);
        points.resize(agents + 1);
        proxyAgent.reserve(agents);
        for (uint32_t id = 1; id <= agents; ++id) {
            points[id] = {coord(random), coord(random)};
            cells.Move(0, id, &rects[id], CAgentCellMap::CircleRect(points[id], BODY_RADIUS));
            tree.CreateProxy(BoxOfCells(rects[id]), reinterpret_cast<void*>(uintptr_t(id)));
        }
    }
    // Box2D holds each body as the box of the cells it is registered in,
    // and is asked for the box of the query's cells, both shrunk by a unit
    // (more than the tree's fattening) so that boxes of neighbouring cells
    // do not touch: a body is found exactly when our cells hold it.
    static b2AABB BoxOfCells(const AgentCellRect& r) {
        b2AABB box;
        box.lowerBound.Set(r.x0 * CELL_SIZE + 1, r.y0 * CELL_SIZE + 1);
        box.upperBound.Set(r.x1 * CELL_SIZE - 1, r.y1 * CELL_SIZE - 1);
        return box;
    }
    b2AABB BoxOf(uint32_t id) const {
        AgentCellRect r = CAgentCellMap::CircleRect(points[id], BODY_RADIUS);
        cells.Clamp(&r);
        return BoxOfCells(r);
    }
};

World& WorldOf(uint32_t agents) {
    static World* s_small = new World(1000);
    static World* s_large = new World(10000);
    return agents == 1000 ? *s_small : *s_large;
}

struct Collector {
    const b2DynamicTree* tree;
    std::vector<uint32_t>* out;
    bool QueryCallback(int32_t proxy) {
        out->push_back(uint32_t(reinterpret_cast<uintptr_t>(tree->GetUserData(proxy))));
        return true;
    }
};

size_t Ours(World& world, uint32_t id, CBitArray* scratch, std::vector<uint32_t>* out) {
    out->clear();
    const CBitArray& ids = world.cells.Query(scratch, 0, CAgentCellMap::CircleRect(world.points[id], BODY_RADIUS));
    for (int32_t at = ids.FindNextSet(0, ~0u); at >= 0;) {
        out->push_back(uint32_t(at));
        const uint32_t next = uint32_t(at) + 1;
        at = ids.FindNextSet(next / 32, ~0u << (next % 32));
    }
    return out->size();
}

size_t Peer(World& world, uint32_t id, std::vector<uint32_t>* out) {
    out->clear();
    Collector collector{&world.tree, out};
    world.tree.Query(&collector, world.BoxOf(id));
    return out->size();
}

void CellsQuery(benchmark::State& state, int side) {
    const uint32_t agents = uint32_t(state.range(0));
    World& world = WorldOf(agents);
    CBitArray scratch;
    std::vector<uint32_t> out;
    out.reserve(agents);
    // Once: both sides find the same number of candidates.
    size_t oursTotal = 0, peerTotal = 0;
    for (uint32_t q = 0; q < QUERIES; ++q) {
        const uint32_t id = 1 + q * 7919 % agents;
        oursTotal += Ours(world, id, &scratch, &out);
        peerTotal += Peer(world, id, &out);
    }
    if (oursTotal != peerTotal) {
        std::fprintf(stderr, "bench_agent_cells: %zu candidates against %zu\n", oursTotal, peerTotal);
        std::abort();
    }
    for (auto _ : state) {
        size_t total = 0;
        for (uint32_t q = 0; q < QUERIES; ++q) {
            const uint32_t id = 1 + q * 7919 % agents;
            total += side ? Peer(world, id, &out) : Ours(world, id, &scratch, &out);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QUERIES);
}

}  // namespace

BENCHMARK_CAPTURE(CellsQuery, ours, 0)->Name("cells_query/ours")->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(CellsQuery, peer, 1)->Name("cells_query/peer")->Arg(1000)->Arg(10000);
