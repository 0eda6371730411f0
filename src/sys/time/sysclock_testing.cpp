/*
 * Supplies the fake clock's function table and the SysFakeClock methods that steer it. The table
 * holds plain function pointers with no object to pass along, so the state lives in file-scope
 * variables that the constructor resets. Program threads and the test meet in s_nowNs, which is
 * atomic. Wall time is not stored but worked out from s_nowNs and a pair of base values that
 * change together under s_lock.
 */
#include "sys/time/sysclock_testing.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex s_lock;
std::atomic<uint64_t> s_nowNs{0};
std::atomic<int64_t> s_wallBaseNs{0};   // wall time when monotonic time was s_monoBaseNs
uint64_t s_monoBaseNs = 0;
std::atomic<int32_t> s_localOffset{0};
std::atomic<uint64_t> s_readStepNs{0};
std::atomic<bool> s_realWaits{false};
// A real wait's slice: short, so that a wait sees the test's moves soon.
constexpr uint64_t REAL_WAIT_SLICE_NS = 1'000'000;
std::vector<uint32_t> s_sleeps;
const SysClockOps* s_previous = nullptr;
bool s_installed = false;

uint64_t FakeMonotonic() {
    uint64_t step = s_readStepNs.load();
    // fetch_add returns the time before the step, so adding step gives the time this read moved
    // to. Threads that read at once therefore get different times.
    return step ? s_nowNs.fetch_add(step) + step : s_nowNs.load();
}

int64_t FakeWall() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_wallBaseNs.load() + int64_t(s_nowNs.load() - s_monoBaseNs);
}

int32_t FakeLocalOffset(int64_t) { return s_localOffset.load(); }

void FakeSleep(uint64_t ns) {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        // Cut to whole milliseconds: a sleep of 1,999,999 ns is recorded as 1.
        s_sleeps.push_back(uint32_t(ns / 1'000'000ull));
    }
    if (s_realWaits) {
        // The lock is already released here, so the test can call Sleeps() or move the wall time
        // while this thread blocks.
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
        return;
    }
    s_nowNs += ns;
}

void FakeYield() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_sleeps.push_back(0);
}

uint64_t FakeWaitSlice(uint64_t deadlineNs) {
    uint64_t now = s_nowNs.load();
    if (s_realWaits)
        return now < deadlineNs ? REAL_WAIT_SLICE_NS : 0;
    // A failed exchange reloads now, so if another thread has meanwhile moved time past the
    // deadline the loop ends without pulling it back.
    while (now < deadlineNs && !s_nowNs.compare_exchange_weak(now, deadlineNs)) {
    }
    return 0;
}

const SysClockOps s_fakeOps = {
    FakeMonotonic, FakeWall, FakeLocalOffset, FakeSleep, FakeYield, FakeWaitSlice,
};

// 2001-01-01 00:00:00 UTC in Unix nanoseconds.
constexpr int64_t DEFAULT_WALL_NS = 978'307'200ll * 1'000'000'000ll;

}  // namespace

SysFakeClock::SysFakeClock(uint64_t startMs) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_installed)
        __builtin_trap();  // two fake clocks at once would share one time
    s_installed = true;
    s_nowNs = startMs * 1'000'000ull;
    s_monoBaseNs = s_nowNs;
    s_wallBaseNs = DEFAULT_WALL_NS;
    s_localOffset = 0;
    s_readStepNs = 0;
    s_realWaits = false;
    s_sleeps.clear();
    // Installed last, so that no thread reads through the fake table before its state is reset.
    s_previous = SysClockInstall(&s_fakeOps);
}

SysFakeClock::~SysFakeClock() {
    SysClockInstall(s_previous);
    std::lock_guard<std::mutex> hold(s_lock);
    s_installed = false;
}

void SysFakeClock::AdvanceMs(uint64_t ms) { s_nowNs += ms * 1'000'000ull; }

void SysFakeClock::AdvanceNs(uint64_t ns) { s_nowNs += ns; }

void SysFakeClock::SetTickMs(uint32_t ms) {
    // Keep monotonic time from going back: move to the next time whose
    // millisecond count, cut to 32 bits, reads ms.
    std::lock_guard<std::mutex> hold(s_lock);
    uint64_t nowMs = s_nowNs.load() / 1'000'000ull;
    // Keeps the high 32 bits and replaces the low ones. At 0x100000010 with ms 5 this gives
    // 0x100000005, which is in the past, so 2^32 is added and the target becomes 0x200000005.
    uint64_t target = (nowMs & ~0xFFFFFFFFull) | ms;
    if (target < nowMs)
        target += 0x100000000ull;
    // The wall time must be worked out before s_nowNs and s_monoBaseNs change. It then moves on by
    // the same number of milliseconds as the monotonic time.
    int64_t wall = s_wallBaseNs.load() + int64_t(s_nowNs.load() - s_monoBaseNs);
    s_nowNs = target * 1'000'000ull;
    s_monoBaseNs = s_nowNs;
    s_wallBaseNs = wall + int64_t(target - nowMs) * 1'000'000ll;
}

void SysFakeClock::SetWallNs(int64_t unixNs) {
    std::lock_guard<std::mutex> hold(s_lock);
    // Both bases are set together, so the wall reads unixNs at this moment and runs on from there
    // with the monotonic time.
    s_monoBaseNs = s_nowNs.load();
    s_wallBaseNs = unixNs;
}

void SysFakeClock::SetLocalOffsetSeconds(int32_t seconds) { s_localOffset = seconds; }

void SysFakeClock::SetReadStepNs(uint64_t ns) { s_readStepNs = ns; }

void SysFakeClock::SetWaitsInRealTime(bool on) { s_realWaits = on; }

uint64_t SysFakeClock::NowNs() const { return s_nowNs.load(); }

std::vector<uint32_t> SysFakeClock::Sleeps() const {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_sleeps;
}

void SysFakeClock::ClearSleeps() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_sleeps.clear();
}
