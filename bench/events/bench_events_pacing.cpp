// Frame pacing on the real clock: the game context at 60 frames per second
// on the real worker threads, with nothing to do in its frames. Prints how
// far each frame's start lies from the period after the one before (p50,
// p99, largest) and the processor time the whole process used per second.
//
//   bench_events_pacing [--seconds N] [--fps N]    (10 s at 60 by default)
#include "base/os/exe/exeapi.h"
#include "base/os/ostime.h"
#include "engine/event/event.h"

#include <sys/resource.h>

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

double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            s_seconds = uint32_t(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--fps") == 0)
            s_fps = uint32_t(std::atoi(argv[i + 1]));
    }
    if (!s_fps || !s_seconds) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--fps N]\n", argv[0]);
        return 2;
    }
    s_frames.reserve(size_t(s_seconds) * s_fps + 64);
    IoApiInit();
    const double cpuBefore = CpuSeconds();
    const double wallBefore = WallSeconds();
    EventContextCreate(Start, 0, nullptr);
    IoRun();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = WallSeconds() - wallBefore;

    const double periodUs = double(1000000 / s_fps);
    std::vector<double> deviations;
    for (size_t i = 1; i < s_frames.size(); ++i) {
        const double intervalUs = double(s_frames[i] - s_frames[i - 1]) / 10.0;
        deviations.push_back(intervalUs > periodUs ? intervalUs - periodUs : periodUs - intervalUs);
    }
    std::sort(deviations.begin(), deviations.end());
    auto at = [&](double q) { return deviations.empty() ? 0.0 : deviations[size_t(q * double(deviations.size() - 1))]; };
    std::printf("frames %zu in %.2f s at %u fps (period %.0f us)\n", s_frames.size(), wall, s_fps, periodUs);
    std::printf("deviation from the period: p50 %.1f us, p99 %.1f us, max %.1f us\n", at(0.50), at(0.99),
                deviations.empty() ? 0.0 : deviations.back());
    size_t late = 0;
    for (double d : deviations)
        late += d > 500.0 ? 1 : 0;
    std::printf("intervals off by more than 0.5 ms: %zu of %zu\n", late, deviations.size());
    std::printf("processor time: %.2f%% of a core (%.3f s over %.2f s)\n", 100.0 * cpu / wall, cpu, wall);
    IoDestroy(IO_WAIT_FOREVER);
    return 0;
}
