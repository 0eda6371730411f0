// Dates and times of the system, and the performance counter.
#pragma once

#include <cstdint>

// A broken-down date and time.
struct OsTimeDesc {
    int32_t year;
    int32_t month;       // 1..12
    int32_t day;         // 1..31
    int32_t dayOfWeek;   // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// A file time (100-ns units since 1601-01-01 UTC) from days since
// 1900-01-01 (low 16 bits) and minutes of that day (high 16 bits).
uint64_t OsTimeFromDays(uint32_t packed);
// The file time's date and time in UTC, or in local time; all 0 for a time
// the system cannot convert.
void OsFileTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);
void OsFileTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// The file time of a date and time in UTC (its day of week is not read);
// 0 for an invalid date.
uint64_t OsDescToFileTime(const OsTimeDesc& desc);

// The performance counter, and counts of it converted to milliseconds and
// microseconds (32 bits, as the callers keep them).
uint64_t OsPerfCounter();
uint32_t OsPerfToMilliseconds(uint64_t count);
uint32_t OsPerfToMicroseconds(uint64_t count);
