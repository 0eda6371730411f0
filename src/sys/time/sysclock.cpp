// The clock-independent half: every reading derives from the installed clock.
#include "sys/time/sysclock.h"

#include <atomic>

namespace {

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian), and
// back; exact for every date a file time can hold.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The adjustment for negative years makes the division
    // round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0, 31, 61, 92 and so
    // on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01: era 4 gives 584388 and doe
    // is 135080, so that date yields 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. For 1970-01-01, (135080 - 92 + 3 - 0) / 365
    // = 369, the March-based year 1969 within its era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

constexpr uint64_t TICKS_PER_SECOND = 10'000'000;
// Exactly 134774 days, so dividing by 86400 below loses nothing.
constexpr int64_t SECONDS_1601_TO_1970 = 11'644'473'600;

// Begin calls not yet ended; the periods themselves are not kept.
std::atomic<int> s_periods{0};

}  // namespace

uint32_t SysTimeGetTime() {
    // The cast keeps the low 32 bits, which is what makes the count wrap.
    return uint32_t(SysClock().monotonicNs() / 1'000'000ull);
}

int64_t SysQueryPerformanceCounter() {
    // Steps of 100 ns match SYS_PERF_FREQUENCY; the two must change together.
    return int64_t(SysClock().monotonicNs() / 100);
}

int64_t SysQueryPerformanceFrequency() { return SYS_PERF_FREQUENCY; }

uint64_t SysGetSystemTimeAsFileTime() {
    int64_t ns = SysClock().wallNs();
    return uint64_t(ns / 100 + int64_t(SYS_FILETIME_UNIX_EPOCH));
}

bool SysFileTimeToBrokenTime(uint64_t fileTime, SysBrokenTime* out) {
    if (fileTime >= 0x8000000000000000ull)
        return false;
    uint64_t seconds = fileTime / TICKS_PER_SECOND;
    // Negative before 1970, hence the extra 7 in the weekday: day -1 gives (-1 + 7 + 4) % 7 = 3, a
    // Wednesday.
    int64_t days = int64_t(seconds / 86400) - SECONDS_1601_TO_1970 / 86400;
    uint32_t inDay = uint32_t(seconds % 86400);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    out->year = uint16_t(y);
    out->month = uint16_t(m);
    out->day = uint16_t(d);
    // 1970-01-01 was a Thursday.
    out->dayOfWeek = uint16_t(((days % 7) + 7 + 4) % 7);
    out->hour = uint16_t(inDay / 3600);
    out->minute = uint16_t(inDay / 60 % 60);
    out->second = uint16_t(inDay % 60);
    // Ticks below a millisecond are dropped, so converting back may give a slightly earlier time.
    out->milliseconds = uint16_t(fileTime % TICKS_PER_SECOND / 10000);
    return true;
}

bool SysBrokenTimeToFileTime(const SysBrokenTime& in, uint64_t* fileTime) {
    // The dayOfWeek field is not looked at, and second 60 is refused.
    if (in.year < 1601 || in.year > 30827 || in.month < 1 || in.month > 12 || in.day < 1 ||
        in.hour > 23 || in.minute > 59 || in.second > 59 || in.milliseconds > 999)
        return false;
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (in.year % 4 == 0 && in.year % 100 != 0) || in.year % 400 == 0;
    unsigned monthDays = kDays[in.month - 1] + (in.month == 2 && leap ? 1 : 0);
    if (in.day > monthDays)
        return false;
    // 1601-01-01 gives -134774 + 134774 = 0, and earlier years were refused, so the unsigned cast
    // below is sound.
    int64_t days = DaysFromCivil(in.year, in.month, in.day) + SECONDS_1601_TO_1970 / 86400;
    uint64_t seconds = uint64_t(days) * 86400 + in.hour * 3600u + in.minute * 60u + in.second;
    *fileTime = seconds * TICKS_PER_SECOND + in.milliseconds * 10000ull;
    return true;
}

uint64_t SysFileTimeToLocal(uint64_t fileTime) {
    int64_t unixSeconds = int64_t(fileTime / TICKS_PER_SECOND) - SECONDS_1601_TO_1970;
    // Asks for the offset at the given instant, not at the present one.
    int64_t offset = SysClock().localOffsetSeconds(unixSeconds);
    return uint64_t(int64_t(fileTime) + offset * int64_t(TICKS_PER_SECOND));
}

void SysGetSystemTime(SysBrokenTime* out) {
    SysFileTimeToBrokenTime(SysGetSystemTimeAsFileTime(), out);
}

void SysGetLocalTime(SysBrokenTime* out) {
    // One reading of the clock feeds all fields, so they belong to the same instant.
    SysFileTimeToBrokenTime(SysFileTimeToLocal(SysGetSystemTimeAsFileTime()), out);
}

void SysSleep(uint32_t ms) {
    if (ms == 0)
        SysClock().yield();
    else
        SysClock().sleepNs(uint64_t(ms) * 1'000'000ull);
}

void SysYield() { SysClock().yield(); }

uint32_t SysTimeGetDevCaps(uint32_t* periodMin, uint32_t* periodMax) {
    *periodMin = 1;
    *periodMax = 1'000'000;
    return SYS_TIMERR_NOERROR;
}

uint32_t SysTimeBeginPeriod(uint32_t period) {
    if (period == 0)
        return SYS_TIMERR_NOCANDO;
    ++s_periods;
    return SYS_TIMERR_NOERROR;
}

uint32_t SysTimeEndPeriod(uint32_t period) {
    // An end without an outstanding begin is refused; the period is not compared with the one
    // given to begin.
    if (period == 0 || s_periods.load() == 0)
        return SYS_TIMERR_NOCANDO;
    --s_periods;
    return SYS_TIMERR_NOERROR;
}
