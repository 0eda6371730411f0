// The agent views' trigger queue beside std::priority_queue over the same
// (fire time, sequence) pairs: 100,000 triggers armed with random delays
// at a clock three days into a session, then fired frame by frame at 60
// frames a second until none is left; a fired trigger re-arms itself one
// time in four, as the views' fidgets and effects do. The firing order is
// checked to be the same on both sides once.
#include "engine/agentview/avtrigger.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

namespace {

constexpr uint32_t TRIGGERS = 100000;
constexpr double START = 3 * 86400.0;
constexpr float FRAME = 1.0f / 60;

struct Script {
    std::vector<float> delays;   // the first TRIGGERS arm at the start
    std::vector<float> rearm;    // delay after the nth firing (0: none)
    Script() {
        std::mt19937 random(119);
        for (uint32_t i = 0; i < TRIGGERS; ++i)
            delays.push_back(float(random() % 10000) * 0.001f);
        rearm.resize(1 << 16);
        for (float& delay : rearm)
            delay = random() % 4 ? 0.0f : float(1 + random() % 2000) * 0.001f;
    }
};

const Script& TheScript() {
    static const Script s_script;
    return s_script;
}

struct OursState {
    uint64_t hash = 0;
    uint32_t firings = 0;
};
OursState s_ours;

void OnFire(CTrigger* trigger) {
    s_ours.hash = s_ours.hash * 31 + trigger->m_value;
    const float delay = TheScript().rearm[s_ours.firings++ & 0xFFFF];
    if (delay != 0)
        TriggerCreateCallback(1, delay, trigger->m_value, nullptr, OnFire);
}

uint64_t RunOurs() {
    s_ours = {};
    TriggersSetClock(START);
    const Script& script = TheScript();
    for (uint32_t i = 0; i < TRIGGERS; ++i)
        TriggerCreateCallback(1, script.delays[i], i, nullptr, OnFire);
    while (TriggersPending())
        TriggersAdvance(FRAME);
    return s_ours.hash;
}

struct Entry {
    double time;
    uint64_t sequence;
    uint32_t value;
};
struct FiresLater {
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.time != b.time)
            return a.time > b.time;
        return a.sequence > b.sequence;
    }
};

uint64_t RunStd() {
    std::priority_queue<Entry, std::vector<Entry>, FiresLater> heap;
    const Script& script = TheScript();
    double clock = START;
    uint64_t sequence = 0, hash = 0;
    uint32_t firings = 0;
    for (uint32_t i = 0; i < TRIGGERS; ++i)
        heap.push({clock + double(script.delays[i]), ++sequence, i});
    while (!heap.empty()) {
        clock += double(FRAME);
        while (!heap.empty() && heap.top().time <= clock) {
            const Entry top = heap.top();
            heap.pop();
            hash = hash * 31 + top.value;
            const float delay = script.rearm[firings++ & 0xFFFF];
            if (delay != 0)
                heap.push({clock + double(delay), ++sequence, top.value});
        }
    }
    return hash;
}

void CheckSameOrder() {
    static const bool s_checked = [] {
        if (RunOurs() != RunStd()) {
            std::fprintf(stderr, "bench_agent_triggers: the sides fired in different orders\n");
            std::abort();
        }
        return true;
    }();
    (void)s_checked;
}

void Triggers(benchmark::State& state, int side) {
    CheckSameOrder();
    for (auto _ : state)
        benchmark::DoNotOptimize(side ? RunStd() : RunOurs());
    state.SetItemsProcessed(int64_t(state.iterations()) * TRIGGERS);
}

}  // namespace

BENCHMARK_CAPTURE(Triggers, ours, 0)->Name("triggers/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Triggers, peer, 1)->Name("triggers/peer")->Unit(benchmark::kMillisecond);
