// A clock for tests: time stands still until the test moves it, sleeps and
// timed waits move it to their end at once instead of blocking, and every
// sleep is recorded. Installed for the life of the object; one at a time.
#pragma once

#include "sys/time/sysclock.h"

#include <cstdint>
#include <vector>

class SysFakeClock {
public:
    // Starts at monotonic time startMs and wall time 2001-01-01 00:00:00 UTC.
    explicit SysFakeClock(uint64_t startMs = 1000);
    ~SysFakeClock();
    SysFakeClock(const SysFakeClock&) = delete;
    SysFakeClock& operator=(const SysFakeClock&) = delete;

    void AdvanceMs(uint64_t ms);
    void AdvanceNs(uint64_t ns);
    // Sets the monotonic time so that SysTimeGetTime() reads ms (32 bits).
    void SetTickMs(uint32_t ms);
    void SetWallNs(int64_t unixNs);
    void SetLocalOffsetSeconds(int32_t seconds);
    // Every monotonic read moves time on by ns, so that busy-wait loops end.
    void SetReadStepNs(uint64_t ns);

    // On: sleeps and timed waits block for real and leave the time alone,
    // which then moves only when the test moves it. For tests whose program
    // threads keep timers while they talk to real peers: with waits that
    // jump, a thread waiting on a timer would run the time far ahead of the
    // peers. Off (the default) at every new clock.
    void SetWaitsInRealTime(bool on);

    uint64_t NowNs() const;
    // The sleeps asked for so far, in ms (0 for a yield).
    std::vector<uint32_t> Sleeps() const;
    void ClearSleeps();
};
