/*
 * Answers time queries from the clock record in the thread's current property context or from the
 * system, as a process-wide mode decides. Creating a context puts a zeroed record in its time
 * slot; TimeSetRealTime has to start it once before TimeAdvance moves it or, in context mode, a
 * query reads it. The conversions at the end work on plain numbers and touch no clock.
 */
#include "base/rtl/context/clienttime.h"

#include "core/error/error.h"
#include "sys/time/sysclock.h"
#include "sys/time/processclock.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"

#include <atomic>

namespace {

constexpr uint64_t FILETIME_PER_SECOND = 10'000'000;
constexpr uint64_t FILETIME_PER_MINUTE = 600'000'000;
constexpr uint32_t EPOCH_MINUTES = uint32_t(TIME_EPOCH_FILETIME / FILETIME_PER_MINUTE);
static_assert(EPOCH_MINUTES == 210'379'680);
static_assert(sizeof(TimeContextClock) == 16);

// Written by the event system under its own lock, read by anyone.
std::atomic<uint32_t> s_clockMode{TIME_MODE_START};

// The zero fill is needed: realTime 0 marks a clock that has not started, and the asserts below
// test for it.
void* TimeSlotCreate() { return MEM_ALLOC_ZERO(sizeof(TimeContextClock)); }
void TimeSlotDestroy(void* value) { MemFree(value); }

// Every context gets its own clock; the default context keeps none, so a
// thread without a context reads the system.
struct TimeSlotRegistrar {
    TimeSlotRegistrar() {
        PropRegisterSlotCreate(PROP_SLOT_TIME, TimeSlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_TIME, TimeSlotDestroy);
    }
} s_slotRegistrar;

TimeContextClock* CurrentClock() {
    return static_cast<TimeContextClock*>(GetContextSafe()->slot[PROP_SLOT_TIME]);
}

// The clock record to read, or null when the system clock answers.
TimeContextClock* ClockToRead() {
    // The mode is a lone flag that publishes no other data, so relaxed order is enough.
    if (s_clockMode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT)
        return nullptr;
    TimeContextClock* context = CurrentClock();
    if (context)
        ASSERT(context->realTime);
    return context;
}

}  // namespace

void TimeUseContextClock() { s_clockMode.store(TIME_MODE_CONTEXT, std::memory_order_relaxed); }

void TimeUseRealClock() { s_clockMode.store(TIME_MODE_REAL, std::memory_order_relaxed); }

void TimeSetRealTime(uint32_t fileTimeLow, uint32_t fileTimeHigh, uint32_t ms) {
    uint64_t realTime = (uint64_t(fileTimeHigh) << 32) | fileTimeLow;
    ASSERT(realTime);
    TimeContextClock* context = CurrentClock();
    if (NEVER(!context))
        return;
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeAdvance(uint32_t ms) {
    TimeContextClock* context = CurrentClock();
    if (NEVER(!context))
        return TimeGetRealMs();
    ASSERT(context->realTime);
    // One millisecond is 10000 file time units. The product is widened first, as 32 bits would
    // wrap from 429497 ms up.
    context->realTime += uint64_t(ms) * 10000;
    context->ms += ms;
    return context->ms;
}

uint64_t TimeGetFileTime() {
    TimeContextClock* context = ClockToRead();
    return context ? context->realTime : SysGetSystemTimeAsFileTime();
}

uint32_t TimeGetSeconds() { return TimeFileTimeToSeconds(TimeGetFileTime()); }

// The epoch is a whole number of minutes, so dividing first and subtracting after gives the same
// result as the other way round.
uint32_t TimeGetMinutes() {
    return uint32_t(TimeGetFileTime() / FILETIME_PER_MINUTE) - EPOCH_MINUTES;
}

uint32_t TimeGetMs() {
    TimeContextClock* context = ClockToRead();
    return context ? context->ms : SysProcessClockGetMs();
}

uint32_t TimeGetRealMs() { return SysProcessClockGetMs(); }

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
    return uint64_t(seconds) * FILETIME_PER_SECOND + TIME_EPOCH_FILETIME;
}

// The subtraction is unsigned, so fileTime must not lie before the epoch.
uint32_t TimeFileTimeToSeconds(uint64_t fileTime) {
    return uint32_t((fileTime - TIME_EPOCH_FILETIME) / FILETIME_PER_SECOND);
}

// Walks down from years to the first unit the duration reaches: 2629743 s, one second short of a
// month, gives 4 weeks. Seconds are the floor, so 0 gives 0 seconds.
void TimeSplitDuration(uint32_t seconds, TimeDuration* result) {
    // Year and month are the mean Gregorian ones, rounded to the second.
    static const uint32_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    static_assert(sizeof(kUnitSeconds) / sizeof(kUnitSeconds[0]) == TIME_UNIT_YEARS + 1);
    uint32_t unit = TIME_UNIT_YEARS;
    while (unit > TIME_UNIT_SECONDS && seconds < kUnitSeconds[unit])
        --unit;
    result->unit = unit;
    result->count = seconds / kUnitSeconds[unit];
}
