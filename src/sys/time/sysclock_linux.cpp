/*
 * Reads time, sleeps and yields through the operating system, behind one table of function
 * pointers. SysClock() hands out the table in force, and SysClockInstall swaps it atomically and
 * returns the old one, so that a caller can put it back.
 */
#include "sys/time/sysclock.h"

#include <atomic>
#include <ctime>
#include <sched.h>

namespace {

uint64_t RealMonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

int64_t RealWallNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000ll + ts.tv_nsec;
}

int32_t RealLocalOffset(int64_t unixSeconds) {
    time_t t = time_t(unixSeconds);
    tm local;
    if (!localtime_r(&t, &local))
        return 0;
    return int32_t(local.tm_gmtoff);
}

void RealSleepNs(uint64_t ns) {
    timespec ts{time_t(ns / 1'000'000'000ull), long(ns % 1'000'000'000ull)};
    // A signal ends nanosleep early with the rest written back to ts, so the loop sleeps only what
    // is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void RealYield() { sched_yield(); }

uint64_t RealWaitSlice(uint64_t deadlineNs) {
    uint64_t now = RealMonotonicNs();
    // Comparing first keeps the unsigned difference from wrapping once the deadline has passed.
    return deadlineNs > now ? deadlineNs - now : 0;
}

const SysClockOps s_realClock = {
    RealMonotonicNs, RealWallNs, RealLocalOffset, RealSleepNs, RealYield, RealWaitSlice,
};

std::atomic<const SysClockOps*> s_clock{&s_realClock};

}  // namespace

const SysClockOps* SysClockInstall(const SysClockOps* ops) {
    return s_clock.exchange(ops ? ops : &s_realClock);
}

const SysClockOps& SysClock() { return *s_clock.load(std::memory_order_acquire); }
