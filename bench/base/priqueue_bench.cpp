// The priority queue against std::priority_queue, as the timer thread and the
// event contexts use it: wrapping 32-bit due times, the earliest taken first.
#include "base/rtl/container/priqueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <queue>
#include <random>
#include <vector>

namespace {

struct Timer {
    void* handler = nullptr;
    TPriority<> m_due;
};

constexpr size_t kTimers = 10000;

// Delays up to a minute, the same for both sides.
const std::vector<uint32_t>& Delays() {
    static const std::vector<uint32_t> delays = [] {
        std::mt19937 rng(7);
        std::vector<uint32_t> d(1 << 16);
        for (uint32_t& x : d)
            x = rng() % 60000;
        return d;
    }();
    return delays;
}

// Starts shortly before the wrap, as the process clock does.
constexpr uint32_t kStart = 0xFFFFFFFFu - 30000;

struct Ours {
    TPriQueue<Timer> queue{&Timer::m_due};
    void Add(Timer* t, uint32_t due) {
        queue.SetPriority(t, int32_t(due));
        queue.Add(t);
    }
    Timer* Pop() {
        Timer* t = queue.Root();
        queue.Remove(0);
        return t;
    }
    size_t Count() const { return queue.Count(); }
};

struct Peer {
    using Entry = std::pair<uint32_t, Timer*>;
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return int32_t(a.first - b.first) > 0; }
    };
    std::priority_queue<Entry, std::vector<Entry>, Later> queue;
    void Add(Timer* t, uint32_t due) { queue.push({due, t}); }
    Timer* Pop() {
        Timer* t = queue.top().second;
        queue.pop();
        return t;
    }
    size_t Count() const { return queue.size(); }
};

// A steady timer load: the earliest of 10000 timers fires and is set again.
template <class Side>
void BM_PriQueueTimers(benchmark::State& state, Side) {
    const std::vector<uint32_t>& delays = Delays();
    std::vector<Timer> timers(kTimers);
    Side side;
    uint32_t now = kStart;
    size_t next = 0;
    for (Timer& t : timers)
        side.Add(&t, now + delays[next++ & 0xFFFF]);
    for (auto _ : state) {
        Timer* t = side.Pop();
        now += 3;
        side.Add(t, now + delays[next++ & 0xFFFF]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// 10000 timers in, then all out in order.
template <class Side>
void BM_PriQueueFillDrain(benchmark::State& state, Side) {
    const std::vector<uint32_t>& delays = Delays();
    std::vector<Timer> timers(kTimers);
    Side side;
    for (auto _ : state) {
        for (size_t i = 0; i < kTimers; ++i)
            side.Add(&timers[i], kStart + delays[i]);
        while (side.Count())
            benchmark::DoNotOptimize(side.Pop());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimers);
}

BENCHMARK_CAPTURE(BM_PriQueueTimers, ours, Ours{});
BENCHMARK_CAPTURE(BM_PriQueueTimers, peer, Peer{});
BENCHMARK_CAPTURE(BM_PriQueueFillDrain, ours, Ours{})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PriQueueFillDrain, peer, Peer{})->Unit(benchmark::kMicrosecond);

}  // namespace
