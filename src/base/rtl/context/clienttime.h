// The client's wall clock and millisecond tick.
//
// While event contexts run, each reads the simulated clock of its property
// context, so that everything inside one event turn sees one time; anywhere
// else (and before the first event context) the time comes from the system.
#pragma once

#include <cstdint>

// 2001-01-01 00:00 UTC as a file time (100-ns intervals since 1601-01-01).
constexpr uint64_t TIME_EPOCH_FILETIME = 126227808000000000ull;

// A context's clock, in its property slot. realTime 0: not started yet.
struct TimeContextClock {
    uint64_t realTime;   // file time
    uint32_t ms;         // the context's tick
};

// Process-wide clock mode, switched by the event system.
constexpr uint32_t TIME_MODE_START = 0;     // real clock
constexpr uint32_t TIME_MODE_CONTEXT = 1;   // contexts with a clock read it
constexpr uint32_t TIME_MODE_REAL = 2;      // real clock again
void TimeUseContextClock();   // when the first event context is created
void TimeUseRealClock();      // when the last one is destroyed

// Start the current context's clock (once) and move it on.
void TimeSetRealTime(uint32_t fileTimeLow, uint32_t fileTimeHigh, uint32_t ms);
uint32_t TimeAdvance(uint32_t ms);   // returns the new tick

uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds();   // since 2001-01-01 00:00 UTC
uint32_t TimeGetMinutes();   // since 2001-01-01 00:00 UTC
uint32_t TimeGetMs();
uint32_t TimeGetRealMs();    // the process clock, whatever the mode

uint64_t TimeSecondsToFileTime(uint32_t seconds);
uint32_t TimeFileTimeToSeconds(uint64_t fileTime);

// A duration in its largest whole unit that it reaches.
enum TimeUnit : uint32_t {
    TIME_UNIT_SECONDS = 0,
    TIME_UNIT_MINUTES = 1,
    TIME_UNIT_HOURS = 2,
    TIME_UNIT_DAYS = 3,
    TIME_UNIT_WEEKS = 4,
    TIME_UNIT_MONTHS = 5,
    TIME_UNIT_YEARS = 6,
};
struct TimeDuration {
    uint32_t unit;    // TimeUnit
    uint32_t count;   // whole units, rounded down
};
void TimeSplitDuration(uint32_t seconds, TimeDuration* result);
