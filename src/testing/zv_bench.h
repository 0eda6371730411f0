// What the benchmark driver (bench_main.cpp) offers the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <type_traits>
#include <vector>

// Runs cleanup once every case has run and the ratios are printed, while the
// program's state is still whole (unlike an exit handler, which may run after
// the statics it reads are gone). A benchmark that makes files or folders
// removes them here. Cleanups run newest first.
void ZvBenchAtEnd(void (*cleanup)());

// The clock a pass is timed on: the wall clock where other threads do part
// of the work and waiting for them is part of the cost (workers, I/O), the
// calling thread's processor time where it does all of it, the whole
// process's processor time where threads of its own (a driver's) share the
// work. On the last two, time the scheduler gives to other programs counts
// on neither side.
enum class ZvClock { Wall, Thread, Process };

double ZvBenchNow(ZvClock clock);

// The peer passes a case's "ours" run took by turns, for its "peer" run to
// report; a case is known by its key.
std::vector<double>& ZvBenchPeerPasses(const std::string& key);

// Sets the side's throughput to items over its median pass and adds the
// spread of its passes (the middle half, as a share of the median).
void ZvBenchReportPasses(benchmark::State& state, std::vector<double> passes, double items);

// Runs ours and the peer by turns, each pass next to one of the other side,
// so that a machine whose load changes over the run slows both alike; the
// side's median pass is its figure. The "ours" case runs both sides and
// keeps the peer's passes for the "peer" case, which replays them. Register
// both cases with UseManualTime(). A pass that returns a double has timed
// itself (seconds); otherwise the whole call is timed on `clock`.
template <class Ours, class Peer>
void ZvTakeTurns(benchmark::State& state, const std::string& key, bool ours, double items, ZvClock clock,
                 Ours runOurs, Peer runPeer) {
    auto timed = [clock](auto& pass) {
        if constexpr (std::is_same_v<decltype(pass()), double>) {
            return pass();
        } else {
            const double start = ZvBenchNow(clock);
            pass();
            benchmark::ClobberMemory();
            return ZvBenchNow(clock) - start;
        }
    };
    std::vector<double>& recorded = ZvBenchPeerPasses(key);
    std::vector<double> passes[2];
    if (!ours && !recorded.empty()) {
        size_t next = 0;
        for (auto _ : state) {
            passes[1].push_back(recorded[next]);
            state.SetIterationTime(recorded[next]);
            next = (next + 1) % recorded.size();
        }
    } else {
        bool oursFirst = true;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool runningOurs = (turn == 0) == oursFirst;
                passes[runningOurs ? 0 : 1].push_back(runningOurs ? timed(runOurs) : timed(runPeer));
            }
            state.SetIterationTime(passes[ours ? 0 : 1].back());
            oursFirst = !oursFirst;
        }
        if (ours)
            recorded = passes[1];
    }
    ZvBenchReportPasses(state, passes[ours ? 0 : 1], items);
}
