// The process millisecond clock that every due time uses, and the per-thread
// smooth clock built on it.
#pragma once

#include <cstdint>

// Process milliseconds, 32 bits. The clock starts less than 65536 ms below
// 2^31 or 2^32, so every run passes a wrap within about a minute: compare
// its times only by the sign of their difference, never by size.
uint32_t SysProcessClockGetMs();

// The offset the process clock adds to the multimedia timer when that timer
// first read t0. Always odd, so 0 can mark an offset not fixed yet.
uint32_t SysProcessClockMakeOffset(uint32_t t0);

// A millisecond clock that follows the performance counter between readings
// and the process clock over time: smooth from frame to frame, and never
// running backwards. One per worker thread; not shared.
struct SysSmoothClock {
    uint64_t frequency;     // performance-counter ticks per second
    uint64_t baseCounter;
    uint32_t baseMs;
    uint32_t lastMs;
};

void SysSmoothClockInit(SysSmoothClock* clock);
uint32_t SysSmoothClockRead(SysSmoothClock* clock);
// The reading's arithmetic, given the process clock and the counter as they
// were read; SysSmoothClockRead is this with both read now.
uint32_t SysSmoothClockUpdate(SysSmoothClock* clock, uint32_t nowMs, uint64_t counter);
