// Frame pacing on the real clock: the game context at 60 frames per second
// on the real worker threads, with nothing to do in its frames. Prints how
// far each frame's start lies from the period after the one before (p50,
// p99, largest) and the processor time the whole process used per second.
//
// Beside it, at the same moment on the same machine, three plain threads
// pace the same rate:
// - the peer: clock_nanosleep to absolute deadlines; "ratio pacing_p99" is
//   the peer's p99 deviation over ours, so above 1 means our frames keep
//   time better;
// - the scheduler's rule rebuilt on a thread of its own (due at the whole
//   milliseconds left of the period, 1 ms sleeps before that and a yield
//   when 1 ms is left, yields once due while more than 250 us remain, a
//   spin through the last 250 us), which shows how the rule itself holds;
// - the same rule with a finer wait: before the due time it sleeps to the
//   start of the spin window (1 ms at most) instead of 1 ms or a yield.
//   Yields once due stay as they are. "ratio pacing_p99_fine_wait" is the
//   rule's p99 over the finer wait's, so above 1 means the finer wait holds
//   the frame better;
// - for comparison only, the same thresholds with a sleep to the spin
//   window in place of every yield as well ("ratio
//   pacing_p99_sleep_for_yields", the rule's p99 over this one's): what the
//   yields cost when other programs want the processor.
// --load N adds N threads that only spin, so that the run sees a busy
// machine however idle this one is; the load average is printed anyway.
//
//   bench_events_pacing [--seconds N] [--fps N] [--load N] [--quick]
//   (10 s at 60 by default; --quick runs 3 s)
#include "base/os/exe/exeapi.h"
#include "base/os/ostime.h"
#include "engine/event/event.h"

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

uint32_t s_seconds = 10;
uint32_t s_fps = 60;
uint32_t s_load = 0;
std::vector<uint64_t> s_frames;   // performance counter at each frame event
uint64_t s_end = 0;

void Frame(const EventInfo*, const void*) {
    const uint64_t now = OsPerfCounter();
    s_frames.push_back(now);
    if (now >= s_end)
        EventContextClose();
}

void Start(const EventInfo*, const void*) {
    EventSetFrameRate(s_fps);
    EventAddHandler(EVENT_FRAME, Frame, 0);
    s_end = OsPerfCounter() + uint64_t(s_seconds) * 10'000'000ull;
}

double ThreadCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

// Processor time of the threads beside the game context, so that what the
// context's workers used can be told apart.
std::atomic<double> s_besideCpu{0};

void CountBeside(double seconds) {
    double seen = s_besideCpu.load();
    while (!s_besideCpu.compare_exchange_weak(seen, seen + seconds)) {
    }
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peer's frames, in the same units as ours (100 ns).
std::vector<uint64_t> PacePeer(uint32_t fps, double seconds) {
    std::vector<uint64_t> frames;
    frames.reserve(size_t(seconds * fps) + 64);
    const long periodNs = 1000000000L / long(fps);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const uint64_t count = uint64_t(seconds * fps);
    for (uint64_t i = 0; i < count; ++i) {
        next.tv_nsec += periodNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        frames.push_back(OsPerfCounter());
    }
    return frames;
}

uint64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

void SleepNs(uint64_t ns) {
    timespec span{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &span, &span) != 0) {
    }
}

enum Wait {
    RULE,              // as the scheduler waits
    FINE_BEFORE_DUE,   // a sleep to the spin window where the rule sleeps 1 ms or yields before the due time
    SLEEP_FOR_YIELDS,  // that, and the same sleep for the yields once due
};

// The scheduler's pacing rule on a thread of its own, with nothing to do in
// a frame.
std::vector<uint64_t> PaceRule(uint32_t fps, double seconds, Wait wait) {
    constexpr int64_t SPIN_US = 250;
    std::vector<uint64_t> frames;
    frames.reserve(size_t(seconds * fps) + 64);
    const int64_t periodUs = 1000000 / int64_t(fps);
    const uint64_t count = uint64_t(seconds * fps);
    uint64_t frameStart = MonotonicNs();
    auto remainingUs = [&](uint64_t now) { return periodUs - int64_t((now - frameStart) / 1000); };
    for (uint64_t i = 0; i < count; ++i) {
        // The turn: the frame, then due at the whole milliseconds left.
        const uint32_t lastRunMs = uint32_t(frameStart / 1000000);
        frames.push_back(OsPerfCounter());
        const int64_t left = remainingUs(MonotonicNs());
        const uint32_t due = lastRunMs + uint32_t(left > 0 ? left / 1000 : 0);
        for (;;) {
            const uint64_t now = MonotonicNs();
            const int32_t beforeDue = int32_t(due - uint32_t(now / 1000000));
            const int64_t remaining = remainingUs(now);
            const uint64_t toWindowNs = uint64_t(std::min<int64_t>(remaining - SPIN_US, 1000)) * 1000;
            if (beforeDue > 0) {
                if (wait != RULE && remaining > SPIN_US)
                    SleepNs(toWindowNs);
                else if (beforeDue == 1)
                    sched_yield();
                else
                    SleepNs(1000000);
                continue;
            }
            if (remaining > SPIN_US) {
                if (wait == SLEEP_FOR_YIELDS)
                    SleepNs(toWindowNs);
                else
                    sched_yield();
                continue;
            }
            uint64_t spun = now;
            while (remainingUs(spun) > 0)
                spun = MonotonicNs();
            frameStart = spun;
            break;
        }
    }
    return frames;
}

struct Pacing {
    double p50 = 0, p99 = 0, max = 0;
    size_t late = 0, intervals = 0;
};

Pacing Measure(const std::vector<uint64_t>& frames, double periodUs) {
    std::vector<double> deviations;
    for (size_t i = 1; i < frames.size(); ++i) {
        const double intervalUs = double(frames[i] - frames[i - 1]) / 10.0;
        deviations.push_back(intervalUs > periodUs ? intervalUs - periodUs : periodUs - intervalUs);
    }
    std::sort(deviations.begin(), deviations.end());
    auto at = [&](double q) { return deviations.empty() ? 0.0 : deviations[size_t(q * double(deviations.size() - 1))]; };
    Pacing p;
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = deviations.empty() ? 0.0 : deviations.back();
    for (double d : deviations)
        p.late += d > 500.0 ? 1 : 0;
    p.intervals = deviations.size();
    return p;
}

void PrintPacing(const char* who, const Pacing& p) {
    std::printf("%s: p50 %.1f us, p99 %.1f us, max %.1f us, %zu of %zu off by more than 0.5 ms\n", who, p.p50, p.p99,
                p.max, p.late, p.intervals);
}

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            s_seconds = 3;
        else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0)
            s_seconds = uint32_t(std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--fps") == 0)
            s_fps = uint32_t(std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--load") == 0)
            s_load = uint32_t(std::atoi(argv[++i]));
    }
    if (!s_fps || !s_seconds) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--fps N] [--load N] [--quick]\n", argv[0]);
        return 2;
    }
    s_frames.reserve(size_t(s_seconds) * s_fps + 64);
    double loadAverage[1] = {0};
    getloadavg(loadAverage, 1);
    IoApiInit();
    const double cpuBefore = CpuSeconds();
    const double wallBefore = WallSeconds();
    std::atomic<bool> loaded{true};
    std::vector<std::thread> load;
    for (uint32_t i = 0; i < s_load; ++i)
        load.emplace_back([&loaded] {
            while (loaded.load(std::memory_order_relaxed)) {
            }
            CountBeside(ThreadCpuSeconds());
        });
    std::vector<uint64_t> peerFrames;
    struct Pacer {
        const char* name;
        const char* ratio;
        Wait wait;
        std::vector<uint64_t> frames;
        double cpu = 0;
        std::thread thread;
    };
    Pacer pacers[] = {
        {"the scheduler's rule on a plain thread", nullptr, RULE, {}, 0, {}},
        {"the rule with a finer wait before the due time", "pacing_p99_fine_wait", FINE_BEFORE_DUE, {}, 0, {}},
        {"the same thresholds, sleeping for the yields too", "pacing_p99_sleep_for_yields", SLEEP_FOR_YIELDS, {}, 0, {}},
    };
    std::thread peer([&] {
        peerFrames = PacePeer(s_fps, double(s_seconds));
        CountBeside(ThreadCpuSeconds());
    });
    for (Pacer& pacer : pacers)
        pacer.thread = std::thread([&pacer] {
            pacer.frames = PaceRule(s_fps, double(s_seconds), pacer.wait);
            pacer.cpu = ThreadCpuSeconds();
            CountBeside(pacer.cpu);
        });
    EventContextCreate(Start, 0, nullptr);
    IoRun();
    peer.join();
    for (Pacer& pacer : pacers)
        pacer.thread.join();
    loaded = false;
    for (std::thread& thread : load)
        thread.join();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = WallSeconds() - wallBefore;

    const double periodUs = double(1000000 / s_fps);
    const Pacing ours = Measure(s_frames, periodUs), plain = Measure(peerFrames, periodUs);
    std::printf("load average %.2f at the start, %u spinning threads beside the run\n", loadAverage[0], s_load);
    std::printf("frames %zu in %.2f s at %u fps (period %.0f us)\n", s_frames.size(), wall, s_fps, periodUs);
    std::printf("deviation from the period: p50 %.1f us, p99 %.1f us, max %.1f us\n", ours.p50, ours.p99, ours.max);
    std::printf("intervals off by more than 0.5 ms: %zu of %zu\n", ours.late, ours.intervals);
    const double contextCpu = cpu - s_besideCpu.load();
    std::printf("processor time: %.2f%% of a core (%.3f s over %.2f s)\n", 100.0 * contextCpu / wall, contextCpu,
                wall);
    PrintPacing("peer (clock_nanosleep to absolute deadlines)", plain);
    Pacing paced[3];
    for (size_t i = 0; i < 3; ++i) {
        paced[i] = Measure(pacers[i].frames, periodUs);
        PrintPacing(pacers[i].name, paced[i]);
        std::printf("  processor time %.2f%% of a core\n", 100.0 * pacers[i].cpu / wall);
    }
    std::printf("ratio pacing_p99 %.3f\n", ours.p99 > 0 ? plain.p99 / ours.p99 : 0.0);
    for (size_t i = 1; i < 3; ++i)
        std::printf("ratio %s %.3f\n", pacers[i].ratio, paced[i].p99 > 0 ? paced[0].p99 / paced[i].p99 : 0.0);
    IoDestroy(IO_WAIT_FOREVER);
    return 0;
}
