// Frame pacing on the real clock: the game context at 60 frames per second
// on the real worker threads, with nothing to do in its frames. Prints how
// far each frame's start lies from the period after the one before (p50,
// p99, largest) and the processor time the whole process used per second.
// Alongside, as the peer, a plain thread paces the same rate with
// clock_nanosleep to absolute deadlines; "ratio pacing_p99" is the peer's
// p99 deviation over ours, so above 1 means our frames keep time better on
// the same machine at the same moment.
//
//   bench_events_pacing [--seconds N] [--fps N] [--quick]
//   (10 s at 60 by default; --quick runs 3 s)
#include "base/os/exe/exeapi.h"
#include "base/os/ostime.h"
#include "engine/event/event.h"

#include <sys/resource.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

uint32_t s_seconds = 10;
uint32_t s_fps = 60;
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
    }
    if (!s_fps || !s_seconds) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--fps N] [--quick]\n", argv[0]);
        return 2;
    }
    s_frames.reserve(size_t(s_seconds) * s_fps + 64);
    IoApiInit();
    const double cpuBefore = CpuSeconds();
    const double wallBefore = WallSeconds();
    std::vector<uint64_t> peerFrames;
    std::thread peer([&] { peerFrames = PacePeer(s_fps, double(s_seconds)); });
    EventContextCreate(Start, 0, nullptr);
    IoRun();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = WallSeconds() - wallBefore;
    peer.join();

    const double periodUs = double(1000000 / s_fps);
    const Pacing ours = Measure(s_frames, periodUs), plain = Measure(peerFrames, periodUs);
    std::printf("frames %zu in %.2f s at %u fps (period %.0f us)\n", s_frames.size(), wall, s_fps, periodUs);
    std::printf("deviation from the period: p50 %.1f us, p99 %.1f us, max %.1f us\n", ours.p50, ours.p99, ours.max);
    std::printf("intervals off by more than 0.5 ms: %zu of %zu\n", ours.late, ours.intervals);
    std::printf("processor time: %.2f%% of a core (%.3f s over %.2f s, the peer's thread included)\n",
                100.0 * cpu / wall, cpu, wall);
    std::printf("peer (clock_nanosleep to absolute deadlines): p50 %.1f us, p99 %.1f us, max %.1f us, "
                "%zu of %zu off by more than 0.5 ms\n",
                plain.p50, plain.p99, plain.max, plain.late, plain.intervals);
    std::printf("ratio pacing_p99 %.3f\n", ours.p99 > 0 ? plain.p99 / ours.p99 : 0.0);
    IoDestroy(IO_WAIT_FOREVER);
    return 0;
}
