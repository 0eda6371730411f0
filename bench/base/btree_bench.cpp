// The B-tree against std::multiset, on the archive's kind of records: free
// extents ordered by size, then offset.
#include "base/rtl/container/btree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// Size and offset together form the key; flags takes no part in either ordering.
struct Extent {
    uint64_t offset;
    uint32_t size;
    uint32_t flags;
};

// Size decides first, so 512 bytes at offset 4096 sorts before 1024 bytes at offset 0. The fields
// are compared rather than subtracted because an unsigned difference need not fit the int result.
int CompareExtent(const void* a, const void* b, void*) {
    auto* x = static_cast<const Extent*>(a);
    auto* y = static_cast<const Extent*>(b);
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return 0;
}

// Must give the same order as CompareExtent, or the two sides would do different work.
struct ExtentLess {
    bool operator()(const Extent& a, const Extent& b) const {
        return a.size != b.size ? a.size < b.size : a.offset < b.offset;
    }
};

constexpr size_t kRecords = 100000;

// The same records for both sides.
const std::vector<Extent>& Records() {
    static const std::vector<Extent> records = [] {
        std::mt19937_64 rng(1);
        // The first kRecords fill the containers; the second half is the stock that churn swaps
        // in.
        std::vector<Extent> r(kRecords * 2);
        // Offsets and sizes are multiples of 512, with sizes from 512 bytes to 2 MiB.
        for (Extent& e : r)
            e = {(rng() % (1u << 30)) * 512, uint32_t(rng() % 4096 + 1) * 512, 0};
        return r;
    }();
    return records;
}

struct Ours {
    CBTree tree;
    // Init fixes the order and record size, so it runs before any insert.
    Ours() { tree.Init(CompareExtent, sizeof(Extent)); }
    void Insert(const Extent& e) { tree.Insert(&e); }
    void Remove(const Extent& e) { tree.Remove(&e); }
    bool Find(const Extent& e) { return tree.Find(&e, CompareExtent, nullptr) != nullptr; }
    void Clear() { tree.Clear(); }
};

struct Peer {
    std::multiset<Extent, ExtentLess> set;
    void Insert(const Extent& e) { set.insert(e); }
    // Erasing through the iterator takes out one record; erasing by value would drop every equal
    // one. A record that isn't there is ignored.
    void Remove(const Extent& e) {
        auto it = set.find(e);
        if (it != set.end())
            set.erase(it);
    }
    bool Find(const Extent& e) { return set.find(e) != set.end(); }
    void Clear() { set.clear(); }
};

// Builds a tree of 100000 records and clears it again.
template <class Side>
void BM_BTreeBuild(benchmark::State& state, Side) {
    const std::vector<Extent>& records = Records();
    // The unnamed argument only selects the type; the container measured is this fresh one.
    Side side;
    for (auto _ : state) {
        // Clearing is timed along with the inserts, and leaves the container empty for the next
        // iteration.
        for (size_t i = 0; i < kRecords; ++i)
            side.Insert(records[i]);
        side.Clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

// Looks up records that are there in a tree of 100000.
template <class Side>
void BM_BTreeFind(benchmark::State& state, Side) {
    const std::vector<Extent>& records = Records();
    Side side;
    for (size_t i = 0; i < kRecords; ++i)
        side.Insert(records[i]);
    size_t next = 0;
    size_t found = 0;
    for (auto _ : state) {
        found += side.Find(records[next]);
        // 7919 shares no factor with 100000, so the walk reaches every record before repeating, in
        // a scattered order. The wrap is a subtraction instead of a division: 95000 goes to 2919.
        next = next + 7919 < kRecords ? next + 7919 : next + 7919 - kRecords;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Free-space churn: one record out, another in, around 100000.
template <class Side>
void BM_BTreeChurn(benchmark::State& state, Side) {
    const std::vector<Extent>& records = Records();
    Side side;
    for (size_t i = 0; i < kRecords; ++i)
        side.Insert(records[i]);
    // Record i leaves while record i + kRecords comes in, round and round.
    size_t i = 0;
    // Tells which half is leaving. In the first pass i = 5 removes record 5 and inserts 100005;
    // the next pass does the reverse, so the container is back at kRecords after every step.
    bool swapped = false;
    for (auto _ : state) {
        size_t out = swapped ? i + kRecords : i;
        size_t in = swapped ? i : i + kRecords;
        side.Remove(records[out]);
        side.Insert(records[in]);
        if (++i == kRecords) {
            i = 0;
            swapped = !swapped;
        }
    }
    // One removal and one insertion count as two items.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

BENCHMARK_CAPTURE(BM_BTreeBuild, ours, Ours{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BTreeBuild, peer, Peer{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BTreeFind, ours, Ours{});
BENCHMARK_CAPTURE(BM_BTreeFind, peer, Peer{});
BENCHMARK_CAPTURE(BM_BTreeChurn, ours, Ours{});
BENCHMARK_CAPTURE(BM_BTreeChurn, peer, Peer{});

}  // namespace
