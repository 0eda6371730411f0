// Content download against well-known peers:
//   dep_expand: expanding every content of a 100,000-node dependency list
//     (dependencies first, each once) against Boost.Graph's
//     topological_sort over the same graph, both from a built structure.
#include "net/filecli/fcdep.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t kNodes = 100000;

// Each content needs up to four contents listed after it, so the graph has
// no cycle; base ids are 0x2000 + index, file ids 0x100000 + index.
struct Graph {
    std::vector<std::vector<uint32_t>> deps;
    std::vector<uint32_t> file;
    Graph() : deps(kNodes) {
        std::mt19937 random(1234);
        for (uint32_t i = 0; i < kNodes; ++i) {
            uint32_t count = random() % 5;
            for (uint32_t d = 0; d < count && i + 1 < kNodes; ++d)
                deps[i].push_back(i + 1 + random() % std::min<uint32_t>(kNodes - i - 1, 2000));
        }
        file.push_back(0);
        for (uint32_t i = 0; i < kNodes; ++i) {
            file.push_back(0x100000 + i);
            file.push_back(0x2000 + i);
            for (uint32_t d : deps[i])
                file.push_back(0x2000 + d);
            file.push_back(0);
        }
    }
};

const Graph& TheGraph() {
    static Graph* s_graph = new Graph;
    return *s_graph;
}

void BM_DepExpand(benchmark::State& state, Side side) {
    const Graph& graph = TheGraph();
    if (side == OURS) {
        if (FcDepParse(uint32_t(graph.file.size() * 4), graph.file.data()) != 0) {
            state.SkipWithError("list refused");
            return;
        }
        FcDepState* expansion = nullptr;
        FcDepPairs pairs;
        for (auto _ : state) {
            pairs.SetCount(0);
            FcDepListAll(&pairs);
            FcDepExpand(&pairs, &expansion, false);
            benchmark::DoNotOptimize(pairs.Ptr());
        }
        FcDepFreeState(expansion);
        FcDepClear();
    } else {
        using G = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
        G g(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
            for (uint32_t d : graph.deps[i])
                boost::add_edge(i, d, g);
        std::vector<G::vertex_descriptor> order;
        order.reserve(kNodes);
        for (auto _ : state) {
            order.clear();
            boost::topological_sort(g, std::back_inserter(order));
            benchmark::DoNotOptimize(order.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

// Registered by case name, so that the ratio lines read "ratio dep_expand".
const int s_registered = [] {
    benchmark::RegisterBenchmark("dep_expand/ours", BM_DepExpand, OURS)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dep_expand/peer", BM_DepExpand, PEER)->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
