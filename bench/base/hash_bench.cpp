// The intrusive hash table against std::unordered_map, keyed by 32-bit ids
// as the file and frame tables are. Ours adds as its owners do: look the key
// up, then add the caller's node; the peer's emplace does the same check and
// allocates a node of its own.
#include "base/rtl/container/hash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct Record : THashKeyVal<unsigned> {
    uint32_t payload = 0;
    CHashLink m_hashLink;
};

std::vector<unsigned> Keys(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned> keys(count);
    for (unsigned& k : keys)
        k = rng();
    return keys;
}

struct Ours {
    THash<Record> table{&Record::m_hashLink};
    void Insert(Record* r) {
        if (!table.Find(*r))
            table.Add(r, r->GetHash());
    }
    Record* Find(unsigned key) const { return table.Find(THashKeyVal<unsigned>(key)); }
    void Clear() { table.Destroy(), table.Initialize(&Record::m_hashLink); }
};

struct Peer {
    std::unordered_map<unsigned, Record*> table;
    void Insert(Record* r) { table.emplace(r->m_key, r); }
    Record* Find(unsigned key) const {
        auto it = table.find(key);
        return it == table.end() ? nullptr : it->second;
    }
    void Clear() { table.clear(); }
};

// count records into an empty table (growing it as it goes), then emptied.
template <class Side>
void BM_HashInsert(benchmark::State& state, Side) {
    const size_t count = size_t(state.range(0));
    std::vector<unsigned> keys = Keys(count, 1);
    std::vector<Record> records(count);
    for (size_t i = 0; i < count; ++i)
        records[i].m_key = keys[i];
    Side side;
    for (auto _ : state) {
        for (Record& r : records)
            side.Insert(&r);
        side.Clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// Lookups in a table of count records: every other one a miss.
template <class Side>
void BM_HashFind(benchmark::State& state, Side) {
    const size_t count = size_t(state.range(0));
    std::vector<unsigned> keys = Keys(count, 2);
    std::vector<unsigned> misses = Keys(count, 3);
    std::vector<Record> records(count);
    Side side;
    for (size_t i = 0; i < count; ++i) {
        records[i].m_key = keys[i];
        side.Insert(&records[i]);
    }
    std::vector<unsigned> probes;
    std::mt19937 rng(4);
    for (size_t i = 0; i < 4096; ++i)
        probes.push_back((i & 1) ? misses[rng() % count] : keys[rng() % count]);
    for (auto _ : state) {
        for (unsigned key : probes)
            benchmark::DoNotOptimize(side.Find(key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(probes.size()));
}

// 1000 records fit the slot maximum with short chains; 10000 run past it,
// where chains average ten.
BENCHMARK_CAPTURE(BM_HashInsert, ours, Ours{})->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HashInsert, peer, Peer{})->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HashFind, ours, Ours{})->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HashFind, peer, Peer{})->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
