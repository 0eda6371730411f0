// The weekly rotations at a given time, for the tests.
#pragma once

#include <cstdint>

namespace IConstGameTable {

// minutes: since 2001-01-01 00:00 UTC, as TimeGetMinutes counts.
uint32_t WeeklyRotationA(uint32_t minutes);
uint32_t WeeklyRotationB(uint32_t minutes);

}  // namespace IConstGameTable
