// The platform layer's clocks as the rest of the program names them: the
// process millisecond clock and the system time.
#pragma once

#include "sys/time/sysclock.h"
#include "sys/time/processclock.h"

#include <cstdint>

// Process milliseconds, 32 bits, starting just below a wrap: compare its
// times only by the sign of their difference, never by size.
inline uint32_t ExeTimeGetMs() { return SysProcessClockGetMs(); }
// The system time as 100-ns intervals since 1601-01-01 UTC.
inline uint64_t ExeTimeGetFileTime() { return SysGetSystemTimeAsFileTime(); }
