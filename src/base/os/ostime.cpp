/*
 * Converts between 64-bit file times and broken-down dates, and turns performance-counter counts
 * into milliseconds or microseconds. Both file-time-to-date calls go through ToDesc, the local one
 * after shifting the time, and both counter conversions go through PerfTo. A failed date
 * conversion shows only in its result, and no state is kept between calls.
 */
#include "base/os/ostime.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "sys/time/sysclock.h"

namespace {

void ToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    // Cleared first, so a failed conversion leaves zeros and not the caller's old values.
    MemZero(desc, sizeof(*desc));
    SysBrokenTime broken;
    if (!SysFileTimeToBrokenTime(fileTime, &broken))
        return;
    desc->year = broken.year;
    desc->month = broken.month;
    desc->day = broken.day;
    desc->dayOfWeek = broken.dayOfWeek;
    desc->hour = broken.hour;
    desc->minute = broken.minute;
    desc->second = broken.second;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Multiplies before dividing to keep precision: 25,000 counts at 10,000,000 a second give 25,000 *
// 1000 / 10,000,000 = 2 ms, rounded down. The cast keeps the low 32 bits, so milliseconds wrap
// after about 49.7 days and microseconds after about 71.6 minutes.
uint32_t PerfTo(uint64_t count, uint64_t unitsPerSecond) {
    int64_t frequency = SysQueryPerformanceFrequency();
    int64_t result = frequency;
    ASSERT(result);
    // Wide enough for any count: the product may pass 64 bits.
    return uint32_t(static_cast<unsigned __int128>(count) * unitsPerSecond / uint64_t(frequency));
}

}  // namespace

uint64_t OsTimeFromDays(uint32_t packed) {
    uint64_t days = packed & 0xFFFF;
    uint64_t minutes = packed >> 16;
    // 109207 days lie between 1601-01-01 and 1900-01-01, and a minute is 600,000,000 units of 100
    // ns. For 0x003C0001, day 1 and minute 60 give 1900-01-02 01:00.
    return ((days + 109207) * 1440 + minutes) * 600000000ull;
}

void OsFileTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    ToDesc(fileTime, desc);
}

void OsFileTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    ToDesc(SysFileTimeToLocal(fileTime), desc);
}

uint64_t OsDescToFileTime(const OsTimeDesc& desc) {
    // The broken-down form holds 16-bit fields: anything wider is invalid
    // before it could wrap into a valid date.
    if (!InRange(desc.year, 0, 0xFFFF) || !InRange(desc.month, 0, 0xFFFF) || !InRange(desc.day, 0, 0xFFFF) ||
        !InRange(desc.hour, 0, 0xFFFF) || !InRange(desc.minute, 0, 0xFFFF) || !InRange(desc.second, 0, 0xFFFF))
        return 0;
    SysBrokenTime broken{};
    broken.year = uint16_t(desc.year);
    broken.month = uint16_t(desc.month);
    broken.day = uint16_t(desc.day);
    broken.hour = uint16_t(desc.hour);
    broken.minute = uint16_t(desc.minute);
    broken.second = uint16_t(desc.second);
    uint64_t fileTime = 0;
    if (!SysBrokenTimeToFileTime(broken, &fileTime))
        return 0;
    return fileTime;
}

uint64_t OsPerfCounter() { return uint64_t(SysQueryPerformanceCounter()); }

uint32_t OsPerfToMilliseconds(uint64_t count) { return PerfTo(count, 1000); }

uint32_t OsPerfToMicroseconds(uint64_t count) { return PerfTo(count, 1000000); }
