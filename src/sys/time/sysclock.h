// Clocks, sleeps and yields of the platform, behind one replaceable clock.
//
// Every reading of time in the program goes through here, so that a test can
// install a fake clock and run time-driven code without waiting.
#pragma once

#include <cstdint>

// Broken-down calendar time, as the program's file-time conversions use it.
struct SysBrokenTime {
    uint16_t year;          // 1601..30827
    uint16_t month;         // 1..12
    uint16_t dayOfWeek;     // 0 = Sunday
    uint16_t day;           // 1..31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// The one clock. All members are required; they may be called from any
// thread at once.
struct SysClockOps {
    uint64_t (*monotonicNs)();                    // never goes back
    int64_t (*wallNs)();                          // since 1970-01-01 UTC
    int32_t (*localOffsetSeconds)(int64_t unixSeconds);  // local time minus UTC
    void (*sleepNs)(uint64_t ns);
    void (*yield)();
    // How long, in real nanoseconds, a timed wait whose deadline on this
    // clock's monotonic time is deadlineNs may block before it looks again.
    // The fake clock moves its own time to the deadline and answers 0.
    uint64_t (*waitSliceNs)(uint64_t deadlineNs);
};

// Installs a clock and returns the previous one; null restores the real one.
const SysClockOps* SysClockInstall(const SysClockOps* ops);
const SysClockOps& SysClock();

// Millisecond count of the multimedia timer: 32 bits, wraps every ~49.7 days.
uint32_t SysTimeGetTime();

// Performance counter: 10 MHz, so count x 10^6 stays within 64 bits for any
// interval the program measures.
constexpr int64_t SYS_PERF_FREQUENCY = 10'000'000;
int64_t SysQueryPerformanceCounter();
int64_t SysQueryPerformanceFrequency();

// 100-ns intervals since 1601-01-01 UTC.
constexpr uint64_t SYS_FILETIME_UNIX_EPOCH = 116'444'736'000'000'000ull;
uint64_t SysGetSystemTimeAsFileTime();
void SysGetSystemTime(SysBrokenTime* out);   // UTC
void SysGetLocalTime(SysBrokenTime* out);
// False when the input lies outside what the conversion can represent.
bool SysFileTimeToBrokenTime(uint64_t fileTime, SysBrokenTime* out);
bool SysBrokenTimeToFileTime(const SysBrokenTime& in, uint64_t* fileTime);
uint64_t SysFileTimeToLocal(uint64_t fileTime);

// Sleep for ms milliseconds; 0 gives up the rest of the time slice.
void SysSleep(uint32_t ms);
void SysYield();

// The process's timer resolution. There is nothing to raise on this
// platform: the minimum period is 1 ms and begin/end only keep count.
constexpr uint32_t SYS_TIMERR_NOERROR = 0;
constexpr uint32_t SYS_TIMERR_NOCANDO = 97;
uint32_t SysTimeGetDevCaps(uint32_t* periodMin, uint32_t* periodMax);
uint32_t SysTimeBeginPeriod(uint32_t period);
uint32_t SysTimeEndPeriod(uint32_t period);
