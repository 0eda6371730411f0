// 100,000 icon lookups over a working set of 400 icons in a cache of 256:
// the icon cache (intrusive hash and recency list) against std::list +
// std::unordered_map with the same policy. A miss makes a texture on the
// recording device, an eviction closes one, on both sides. Keys follow a
// fixed seeded sequence in which a quarter of the icons draw most lookups,
// as the windows of a game ask for their icons.
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "testing/zv_bench.h"
#include "ui/icons/uiiconcache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t LOOKUPS = 100000;
constexpr uint32_t WORKING_SET = 400;
constexpr uint32_t CACHE_SIZE = 256;

HGrDevice s_device = nullptr;

void Start() {
    static const bool s_started = [] {
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        s_device = GrTestDeviceCreate();
        ZvBenchAtEnd([] {
            HandleClose(s_device);
            s_device = nullptr;
            GrTestReset();
        });
        return true;
    }();
    (void)s_started;
}

const std::vector<uint32_t>& Keys() {
    static const std::vector<uint32_t> s_keys = [] {
        std::mt19937 rng(158);
        std::vector<uint32_t> keys(LOOKUPS);
        for (uint32_t& key : keys)
            key = 1 + (rng() % 100 < 75 ? rng() % (WORKING_SET / 4) : rng() % WORKING_SET);
        return keys;
    }();
    return s_keys;
}

HGrTexture MakeIcon(uint32_t key) {
    const uint32_t argb = 0xFF000000 | key;
    return GrTextureCreateSolidEx(&argb, 0);
}

class CBenchCache : public TIconCache {
public:
    CBenchCache() : TIconCache(CACHE_SIZE) {}

protected:
    HGrTexture Load(uint32_t key) override { return MakeIcon(key); }
};

class CListMapCache {
public:
    ~CListMapCache() {
        for (auto& entry : m_order)
            HandleClose(entry.second);
    }
    HGrTexture Lookup(uint32_t key) {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.end(), m_order, found->second);
            return found->second->second;
        }
        m_order.emplace_back(key, MakeIcon(key));
        m_index.emplace(key, std::prev(m_order.end()));
        if (m_order.size() > CACHE_SIZE) {
            HandleClose(m_order.front().second);
            m_index.erase(m_order.front().first);
            m_order.pop_front();
        }
        return m_order.back().second;
    }

private:
    std::list<std::pair<uint32_t, HGrTexture>> m_order;
    std::unordered_map<uint32_t, std::list<std::pair<uint32_t, HGrTexture>>::iterator> m_index;
};

void Ours(benchmark::State& state) {
    Start();
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        CBenchCache cache;
        for (uint32_t key : keys)
            benchmark::DoNotOptimize(cache.Lookup(key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

void Peer(benchmark::State& state) {
    Start();
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        CListMapCache cache;
        for (uint32_t key : keys)
            benchmark::DoNotOptimize(cache.Lookup(key));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

// "ratio icon_cache <x>": ours over the peer's lookups per second.
const bool s_registered = [] {
    // A few passes each even with --quick: one pass is too short to stand
    // out from a busy machine's noise.
    benchmark::RegisterBenchmark("icon_cache/ours", Ours)->MinTime(0.6);
    benchmark::RegisterBenchmark("icon_cache/peer", Peer)->MinTime(0.6);
    return true;
}();

}  // namespace
