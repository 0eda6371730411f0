// Dates, clock times and durations as coded text.
//
// Times are file times (100-ns units since 1601-01-01 UTC), shown in the
// local time zone unless said otherwise.
#pragma once

#include <cstdint>

// "Sunday, 5 March 2026" style: the day name, day, month name and year.
const char16_t* ConstTimeDateText(uint64_t time);
// Day, month number and year; shortForm picks the first of two wordings.
const char16_t* ConstTimeShortDateText(uint64_t time, bool shortForm);
// "hh:mm:ss", or "mm:ss" below an hour, each part two digits.
const char16_t* ConstTimeDurationText(uint32_t seconds);
// The count of the largest whole unit the time reaches, with the unit.
const char16_t* ConstTimeElapsedText(uint32_t seconds);
// The same from a unit (TimeUnit) and count; null (logged) for an unknown unit.
const char16_t* ConstTimeElapsedTextFromDesc(uint32_t unit, uint32_t count);
// Hours and minutes, each with its unit name.
const char16_t* ConstTimeHoursMinutesText(uint32_t seconds);
// Month 1 to 12.
const char16_t* ConstTimeMonthName(uint32_t month, bool shortName);

// The bits of OsGetTimeFormatFlags, and one of our own.
constexpr uint32_t CONST_TIME_CLOCK_24H = 1;
constexpr uint32_t CONST_TIME_CLOCK_AMPM = 2;
constexpr uint32_t CONST_TIME_CLOCK_TWO_DIGIT = 4;
constexpr uint32_t CONST_TIME_CLOCK_UTC = 8;   // the time as it is, no conversion to local time
const char16_t* ConstTimeClockText(uint64_t time, uint32_t flags);
