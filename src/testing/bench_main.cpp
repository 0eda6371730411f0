// The main of every benchmark program. Each case runs twice, once on our code
// and once on a well-known library doing the same job, registered as
// "<name>/ours..." and "<name>/peer..." (BENCHMARK_CAPTURE with the tags ours
// and peer). After the usual table the program prints one line per case:
//   ratio <case> <our throughput over the peer's>
// Absolute times on shared machines are noise; the ratio is what we track.
// --quick keeps the whole run within a few seconds.
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

struct Side {
    double ours = 0;
    double peer = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // No colours: the console reporter ends its lines with a colour reset,
    // which would stick to the front of the first ratio line and hide it
    // from whatever reads the lines.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            bool ours = Strip(name, "/ours");
            bool peer = !ours && Strip(name, "/peer");
            if (!ours && !peer)
                continue;
            StripRunOptions(name);
            double rate = Throughput(run);
            Side& side = m_cases[name];
            (ours ? side.ours : side.peer) = rate;
            if (m_order.empty() || m_order.back() != name)
                if (std::find(m_order.begin(), m_order.end(), name) == m_order.end())
                    m_order.push_back(name);
        }
    }

    void PrintRatios() const {
        for (const std::string& name : m_order) {
            const Side& side = m_cases.at(name);
            if (side.ours > 0 && side.peer > 0)
                std::printf("ratio %s %.3f\n", name.c_str(), side.ours / side.peer);
        }
    }

private:
    static bool Strip(std::string& name, const char* tag) {
        size_t at = name.find(tag);
        size_t len = std::strlen(tag);
        if (at == std::string::npos || (at + len < name.size() && name[at + len] != '/'))
            return false;
        name.erase(at, len);
        return true;
    }

    // Options of a run that the library appends to its name ("/real_time",
    // "/iterations:1", ...) are not part of the case.
    static void StripRunOptions(std::string& name) {
        for (const char* option : {"/real_time", "/manual_time", "/iterations:", "/min_time:"}) {
            size_t at = name.find(option);
            if (at == std::string::npos)
                continue;
            size_t end = name.find('/', at + 1);
            name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
    }

    static double Throughput(const Run& run) {
        for (const char* key : {"bytes_per_second", "items_per_second"}) {
            auto it = run.counters.find(key);
            if (it != run.counters.end() && it->second.value > 0)
                return it->second.value;
        }
        double t = run.GetAdjustedRealTime();
        return t > 0 ? 1.0 / t : 0;
    }

    std::map<std::string, Side> m_cases;
    std::vector<std::string> m_order;
};

std::vector<void (*)()>& Cleanups() {
    static std::vector<void (*)()> s_cleanups;
    return s_cleanups;
}

void RunCleanups() {
    for (auto it = Cleanups().rbegin(); it != Cleanups().rend(); ++it)
        (*it)();
    Cleanups().clear();
}

// The machine's load as the system counts it, printed with the figures:
// the ratios are taken in the same run, but how far they swing depends on
// how busy the machine was.
void PrintLoad(const char* when) {
    double one = 0, five = 0, fifteen = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) != 3)
            one = five = fifteen = 0;
        std::fclose(f);
    }
    std::printf("load %s %.2f %.2f %.2f\n", when, one, five, fifteen);
}

}  // namespace

void ZvBenchAtEnd(void (*cleanup)()) { Cleanups().push_back(cleanup); }

double ZvBenchNow(ZvClock clock) {
    timespec t;
    clock_gettime(clock == ZvClock::Thread    ? CLOCK_THREAD_CPUTIME_ID
                  : clock == ZvClock::Process ? CLOCK_PROCESS_CPUTIME_ID
                                              : CLOCK_MONOTONIC,
                  &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<double>& ZvBenchPeerPasses(const std::string& key) {
    static std::map<std::string, std::vector<double>> s_passes;
    return s_passes[key];
}

void ZvBenchReportPasses(benchmark::State& state, std::vector<double> passes, double items) {
    if (passes.empty())
        return;
    std::sort(passes.begin(), passes.end());
    const double median = passes[passes.size() / 2];
    if (median <= 0)
        return;
    state.counters["items_per_second"] = items / median;
    state.counters["spread_pct"] = 100.0 * (passes[passes.size() * 3 / 4] - passes[passes.size() / 4]) / median;
}

int main(int argc, char** argv) {
    std::vector<char*> args;
    static char quickTime[] = "--benchmark_min_time=0.02";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            args.push_back(quickTime);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    PrintLoad("before");
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.PrintRatios();
    PrintLoad("after");
    benchmark::Shutdown();
    RunCleanups();
    return 0;
}
