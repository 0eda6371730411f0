// The agent model's timer queue beside two well-known heaps doing the same
// job: timers keyed by (u32 target time by signed difference, u32 key),
// armed, moved, cancelled and fired by advancing the clock, each fired
// timer arming itself again (or not) as agents do.
//   timers_std    against std::priority_queue, which cannot move or remove
//                 an entry: moved and cancelled timers leave stale entries
//                 that are skipped by a generation count when they surface;
//   timers_dary   against boost::heap::d_ary_heap (arity 4, mutable), which
//                 moves and erases through handles.
// The same operation script (10000 timers, 200000 operations) drives every
// side; each side's firing order is checked against the others once.
#include "engine/agent/agenttimer.h"

#include <benchmark/benchmark.h>
#include <boost/heap/d_ary_heap.hpp>

#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

namespace {

// Builds one fixed pseudo-random script of timer operations and plays it through three queues,
// each run starting from an empty queue at the same clock value. Each run folds the keys of the
// timers it fires into a hash that depends on their order, and returns it. The rearm delay is
// picked by the running count of firings, so one swap in the order can change everything after it.
// CheckSameOrder compares the three hashes before timing starts; the benchmark functions then time
// whole runs, setup and teardown included.
constexpr uint32_t TIMERS = 10000;
constexpr uint32_t OPS = 200000;

enum OpKind : uint8_t { OP_ARM, OP_CANCEL, OP_ADVANCE };
struct Op {
    OpKind kind;
    uint32_t timer;   // arm, cancel
    uint32_t value;   // arm: delay; advance: ms
};

struct Script {
    std::vector<Op> ops;
    std::vector<uint32_t> refire;   // delay after the nth firing (0: stays unarmed)
    Script() {
        std::mt19937 random(116);
        for (uint32_t i = 0; i < TIMERS; ++i)
            ops.push_back({OP_ARM, i, uint32_t(random() % 2000)});
        // r picks an arm for 0 to 54, a cancel for 55 to 69 and an advance of 0 to 3 ms for 70 to
        // 99. An arm may hit a timer that is already armed, which moves it, and a cancel may hit
        // one that is not armed.
        for (uint32_t i = 0; i < OPS; ++i) {
            const uint32_t r = random() % 100;
            if (r < 55)
                ops.push_back({OP_ARM, uint32_t(random() % TIMERS), uint32_t(random() % 3000)});
            else if (r < 70)
                ops.push_back({OP_CANCEL, uint32_t(random() % TIMERS), 0});
            else
                ops.push_back({OP_ADVANCE, 0, uint32_t(random() % 4)});
        }
        // The clock starts just before it wraps.
        refire.resize(1 << 16);
        // The modulo 2500 can give 0 as well, so slightly more than a quarter of the entries are
        // expected to mean no rearming.
        for (uint32_t& delay : refire)
            delay = random() % 4 ? uint32_t(random() % 2500) : 0;
    }
};

const Script& TheScript() {
    static const Script s_script;
    return s_script;
}

// 4096 ms before the u32 clock wraps to 0. The advances add up to far more than that, so every run
// compares times from both sides of the wrap.
constexpr uint32_t START_TIME = 0xFFFFF000u;

// ---- ours -----------------------------------------------------------------

uint64_t RunOurs() {
    CAgentTimerQueue queue;
    queue.SetTime(START_TIME);
    uint64_t fired = 0;
    uint32_t firings = 0;
    // Declared after the queue, so the timers are destroyed before it; some can still be armed
    // when the script ends.
    std::vector<std::unique_ptr<CAgentTimer>> timers;
    timers.reserve(TIMERS);
    struct Timer : CAgentTimer {
        Timer(CAgentTimerQueue* q, uint32_t key, uint64_t* f, uint32_t* n)
            : CAgentTimer(key), queue(q), fired(f), firings(n) {}
        // The hash step makes order count: key 1 then key 2 gives 33, key 2 then key 1 gives 63.
        // The mask wraps the firing count round the 65536 entries of refire, and the peers must
        // read the table in the same way.
        void OnTimer() override {
            *fired = *fired * 31 + GetKey();
            const uint32_t delay = TheScript().refire[(*firings)++ & 0xFFFF];
            if (delay)
                queue->SetTimer(this, queue->Time() + delay);
            else
                queue->Unlink(this);
        }
        CAgentTimerQueue* queue;
        uint64_t* fired;
        uint32_t* firings;
    };
    for (uint32_t i = 0; i < TIMERS; ++i)
        timers.push_back(std::make_unique<Timer>(&queue, i, &fired, &firings));
    for (const Op& op : TheScript().ops) {
        switch (op.kind) {
        case OP_ARM: queue.SetTimer(timers[op.timer].get(), queue.Time() + op.value); break;
        case OP_CANCEL: queue.Unlink(timers[op.timer].get()); break;
        case OP_ADVANCE: queue.Advance(op.value); break;
        }
    }
    return fired;
}

// ---- the peers ------------------------------------------------------------

struct Entry {
    uint32_t time, key, generation;
};
// True when a fires after b (the heaps put the largest first).
struct FiresLater {
    // The signed difference holds across the wrap: time 5 against 0xFFFFFFFE differs by +7, so 5
    // fires later although it is the smaller number. This orders entries consistently only while
    // their times lie within 2^31 ms of each other; the delays here stay below 3000. At equal
    // times the lower key fires first.
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.time != b.time)
            return int32_t(a.time - b.time) > 0;
        return a.key > b.key;
    }
};

uint64_t RunStd() {
    std::priority_queue<Entry, std::vector<Entry>, FiresLater> heap;
    std::vector<uint32_t> generation(TIMERS, 0);
    std::vector<uint8_t> armed(TIMERS, 0);
    uint32_t now = START_TIME;
    uint64_t fired = 0;
    uint32_t firings = 0;
    // Each arm raises the timer's generation, so an earlier entry no longer matches: armed twice,
    // a timer has entries 1 and 2 in the heap and only 2 counts.
    auto arm = [&](uint32_t timer, uint32_t time) {
        heap.push({time, timer, ++generation[timer]});
        armed[timer] = 1;
    };
    for (const Op& op : TheScript().ops) {
        switch (op.kind) {
        case OP_ARM: arm(op.timer, now + op.value); break;
        case OP_CANCEL:
            ++generation[op.timer];
            armed[op.timer] = 0;
            break;
        case OP_ADVANCE: {
            const uint32_t until = now + op.value;
            while (!heap.empty()) {
                // A copy, because the pop below ends the life of the element top() refers to.
                const Entry top = heap.top();
                // Tested before the due time, so a stale entry on top is dropped even when its
                // time lies beyond this advance.
                if (top.generation != generation[top.key] || !armed[top.key]) {
                    heap.pop();
                    continue;
                }
                if (int32_t(top.time - until) > 0)
                    break;
                heap.pop();
                armed[top.key] = 0;
                // The clock stands at the timer's own target while it rearms. In an advance to
                // 103, a timer due at 100 with a delay of 2 becomes due at 102 and fires again in
                // the same advance.
                now = top.time;
                fired = fired * 31 + top.key;
                const uint32_t delay = TheScript().refire[firings++ & 0xFFFF];
                if (delay)
                    arm(top.key, now + delay);
            }
            now = until;
            break;
        }
        }
    }
    return fired;
}

using DaryHeap = boost::heap::d_ary_heap<Entry, boost::heap::arity<4>, boost::heap::mutable_<true>,
                                         boost::heap::compare<FiresLater>>;

uint64_t RunDary() {
    DaryHeap heap;
    std::vector<DaryHeap::handle_type> handles(TIMERS);
    std::vector<uint8_t> armed(TIMERS, 0);
    uint32_t now = START_TIME;
    uint64_t fired = 0;
    uint32_t firings = 0;
    auto arm = [&](uint32_t timer, uint32_t time) {
        // A handle is valid only while its timer is in the heap, and the armed flag records that:
        // update and erase must not be reached with the flag clear.
        if (armed[timer]) {
            heap.update(handles[timer], Entry{time, timer, 0});
        } else {
            handles[timer] = heap.push(Entry{time, timer, 0});
            armed[timer] = 1;
        }
    };
    for (const Op& op : TheScript().ops) {
        switch (op.kind) {
        case OP_ARM: arm(op.timer, now + op.value); break;
        case OP_CANCEL:
            if (armed[op.timer]) {
                heap.erase(handles[op.timer]);
                armed[op.timer] = 0;
            }
            break;
        case OP_ADVANCE: {
            const uint32_t until = now + op.value;
            while (!heap.empty()) {
                const Entry top = heap.top();
                if (int32_t(top.time - until) > 0)
                    break;
                heap.pop();
                // Cleared before rearming, so that arm pushes a new node instead of updating
                // through the handle of the popped one.
                armed[top.key] = 0;
                now = top.time;
                fired = fired * 31 + top.key;
                const uint32_t delay = TheScript().refire[firings++ & 0xFFFF];
                if (delay)
                    arm(top.key, now + delay);
            }
            // Firing left the clock at the last target time, or nothing fired; either way the
            // advance must end at its full length.
            now = until;
            break;
        }
        }
    }
    return fired;
}

void CheckSameOrder() {
    static const bool s_checked = [] {
        const uint64_t ours = RunOurs(), std = RunStd(), dary = RunDary();
        if (ours != std || ours != dary) {
            // The local variable std does not get in the way here: a name before :: is looked up
            // only among namespaces, types and templates.
            std::fprintf(stderr, "bench_agent_timers: the sides fired in different orders\n");
            std::abort();
        }
        return true;
    }();
    (void)s_checked;
}

void TimersStd(benchmark::State& state, int side) {
    CheckSameOrder();
    for (auto _ : state)
        benchmark::DoNotOptimize(side ? RunStd() : RunOurs());
    // One item is one script operation, 210000 a run with the initial arms; firings are not
    // counted.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(TheScript().ops.size()));
}

void TimersDary(benchmark::State& state, int side) {
    CheckSameOrder();
    for (auto _ : state)
        benchmark::DoNotOptimize(side ? RunDary() : RunOurs());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(TheScript().ops.size()));
}

}  // namespace

BENCHMARK_CAPTURE(TimersStd, ours, 0)->Name("timers_std/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimersStd, peer, 1)->Name("timers_std/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimersDary, ours, 0)->Name("timers_dary/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimersDary, peer, 1)->Name("timers_dary/peer")->Unit(benchmark::kMillisecond);
