#include "sys/time/processclock.h"

#include "core/error/error.h"
#include "sys/time/sysclock.h"

#include <atomic>

namespace {

// 0 until the first reading fixes it.
std::atomic<uint32_t> s_offset{0};

}  // namespace

uint32_t SysProcessClockMakeOffset(uint32_t t0) {
    // Start just below one wrap or the other, so that code comparing times by
    // size instead of by signed difference fails early in every run.
    uint32_t high = (t0 & 0x80) ? 0x7FFF0000u : 0xFFFF0000u;
    return ((high | (t0 & 0xFFFF)) - t0) | 1;
}

uint32_t SysProcessClockGetMs() {
    uint32_t now = SysTimeGetTime();
    uint32_t offset = s_offset.load(std::memory_order_acquire);
    if (!offset) {
        uint32_t fresh = SysProcessClockMakeOffset(now);
        // The first thread to get here fixes it; the others take its value.
        offset = s_offset.compare_exchange_strong(offset, fresh, std::memory_order_acq_rel)
                     ? fresh
                     : offset;
    }
    return now + offset;
}

void SysSmoothClockInit(SysSmoothClock* clock) {
    int64_t result = SysQueryPerformanceFrequency();
    ASSERT(result);
    clock->frequency = uint64_t(result);
    clock->baseCounter = uint64_t(SysQueryPerformanceCounter());
    clock->baseMs = clock->lastMs = SysProcessClockGetMs();
}

uint32_t SysSmoothClockRead(SysSmoothClock* clock) {
    uint32_t now = SysProcessClockGetMs();
    return SysSmoothClockUpdate(clock, now, uint64_t(SysQueryPerformanceCounter()));
}

uint32_t SysSmoothClockUpdate(SysSmoothClock* clock, uint32_t nowMs, uint64_t counter) {
    uint32_t counterMs = uint32_t((counter - clock->baseCounter) * 1000 / clock->frequency);
    uint32_t clockMs = nowMs - clock->baseMs;
    if (counterMs - clockMs <= 100 || clockMs - counterMs <= 100) {
        uint32_t result = clock->baseMs + counterMs;
        clock->lastMs = result;
        // Keep the counter's span short, so that the products above stay far
        // from overflow however long the worker runs.
        if (counterMs > 1000 && clockMs > 1000) {
            clock->baseCounter += clock->frequency;
            clock->baseMs += 1000;
        }
        return result;
    }
    // The counter drifted or jumped: follow the process clock, but never back.
    uint32_t result = (clock->lastMs - nowMs < 0x7FFFFFFFu) ? clock->lastMs : nowMs;
    clock->baseCounter = counter;
    clock->baseMs = clock->lastMs = result;
    return result;
}
