/*
 * Checks the conversions between file times and calendar fields, then the calls that read the
 * clock, sleep and wait. The tests that need exact times put a SysFakeClock on the stack, which
 * replaces the process-wide clock until the test ends. RealClockMovesForward runs without one, so
 * it can check only a lower bound on the time that passed.
 */
#include "sys/time/sysclock.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <chrono>

namespace {

TEST(Clock, FileTimeRoundTripsThroughBrokenTime) {
    struct Case {
        SysBrokenTime time;
        uint64_t fileTime;
    };
    // The third field is the day of the week, counted from Sunday as 0, and the fourth is the day
    // of the month. File times count steps of 100 ns from the start of 1601. The 2001 row is
    // exactly 400 years later: 146,097 days of 864,000,000,000 steps give 126,227,808,000,000,000.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                                    // a Monday
        {{1970, 1, 4, 1, 0, 0, 0, 0}, SYS_FILETIME_UNIX_EPOCH},              // a Thursday
        {{2001, 1, 1, 1, 0, 0, 0, 0}, 126227808000000000ull},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},          // leap day
        {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},              // past 32-bit Unix time
    };
    for (const Case& c : cases) {
        SysBrokenTime back{};
        ASSERT_TRUE(SysFileTimeToBrokenTime(c.fileTime, &back));
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.dayOfWeek, c.time.dayOfWeek) << c.time.year;
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.milliseconds, c.time.milliseconds);
        uint64_t fileTime = 0;
        ASSERT_TRUE(SysBrokenTimeToFileTime(c.time, &fileTime));
        EXPECT_EQ(fileTime, c.fileTime);
    }
}

TEST(Clock, RejectsImpossibleDates) {
    // Each row breaks one rule: a year before 1601, 29 February in a common year (1900 divides by
    // 100 but not by 400), month 13, 31 April, hour 24, day 0, second 60 and millisecond 1000.
    const SysBrokenTime bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
        {2001, 13, 0, 1, 0, 0, 0, 0},  {2001, 4, 0, 31, 0, 0, 0, 0}, {2001, 1, 0, 1, 24, 0, 0, 0},
        {2001, 1, 0, 0, 0, 0, 0, 0},   {2001, 1, 0, 1, 0, 0, 60, 0}, {2001, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SysBrokenTime& t : bad) {
        uint64_t fileTime = 0;
        EXPECT_FALSE(SysBrokenTimeToFileTime(t, &fileTime)) << t.year << "-" << t.month << "-" << t.day;
    }
    SysBrokenTime out;
    // With its top bit set the value would be negative as a signed 64-bit count, and the
    // conversion has to refuse it.
    EXPECT_FALSE(SysFileTimeToBrokenTime(0x8000000000000000ull, &out));
}

TEST(Clock, FakeClockDrivesEveryReading) {
    SysFakeClock fake(5000);
    EXPECT_EQ(SysTimeGetTime(), 5000u);
    // 5000 ms at 10,000 counts a millisecond, so one count is 100 ns.
    EXPECT_EQ(SysQueryPerformanceCounter(), 5000 * 10000);
    SysBrokenTime utc;
    SysGetSystemTime(&utc);
    EXPECT_EQ(utc.year, 2001);
    EXPECT_EQ(SysGetSystemTimeAsFileTime(), 126227808000000000ull);

    fake.AdvanceMs(1500);
    EXPECT_EQ(SysTimeGetTime(), 6500u);
    EXPECT_EQ(SysGetSystemTimeAsFileTime(), 126227808000000000ull + 1500 * 10000ull);

    // The clock stands 1.5 s past midnight UTC on 1 January 2001. An hour less is 23:00:01.500 on
    // the day before, so the offset has to carry back through day, month and year.
    fake.SetLocalOffsetSeconds(-3600);
    SysBrokenTime local;
    SysGetLocalTime(&local);
    EXPECT_EQ(local.year, 2000);
    EXPECT_EQ(local.hour, 23);
    EXPECT_EQ(local.second, 1);
    EXPECT_EQ(local.milliseconds, 500);
}

TEST(Clock, FakeSleepsAdvanceAtOnceAndAreRecorded) {
    SysFakeClock fake(0);
    SysSleep(250);
    SysSleep(0);
    SysYield();
    EXPECT_EQ(SysTimeGetTime(), 250u);
    // A yield is recorded as 0 just like SysSleep(0), so the list alone does not tell the two
    // apart.
    EXPECT_EQ(fake.Sleeps(), (std::vector<uint32_t>{250, 0, 0}));
    // A timed wait lets the fake clock jump to its deadline.
    EXPECT_EQ(SysClock().waitSliceNs(fake.NowNs() + 7'000'000), 0u);
    EXPECT_EQ(SysTimeGetTime(), 257u);
}

TEST(Clock, FakeWaitsInRealTimeLeaveTheTimeToTheTest) {
    SysFakeClock fake(0);
    fake.SetWaitsInRealTime(true);
    const auto start = std::chrono::steady_clock::now();
    SysSleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20)) << "slept for real";
    EXPECT_EQ(SysTimeGetTime(), 0u);
    // A timed wait looks again after a short real slice until the test has
    // moved the time past its deadline.
    const uint64_t deadline = fake.NowNs() + 7'000'000;
    EXPECT_GT(SysClock().waitSliceNs(deadline), 0u);
    EXPECT_LE(SysClock().waitSliceNs(deadline), 1'000'000u);
    EXPECT_EQ(SysTimeGetTime(), 0u);
    // This lands exactly on the deadline, and a deadline that is reached counts as passed.
    fake.AdvanceMs(7);
    EXPECT_EQ(SysClock().waitSliceNs(deadline), 0u);
    fake.SetWaitsInRealTime(false);
    EXPECT_EQ(SysClock().waitSliceNs(fake.NowNs() + 3'000'000), 0u);
    EXPECT_EQ(SysTimeGetTime(), 10u) << "jumps again";
}

TEST(Clock, TickWrapsAt32Bits) {
    SysFakeClock fake;
    fake.SetTickMs(0xFFFFFFF0u);
    int64_t before = SysQueryPerformanceCounter();
    EXPECT_EQ(SysTimeGetTime(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits are 0x10.
    fake.AdvanceMs(0x20);
    EXPECT_EQ(SysTimeGetTime(), 0x10u);
    EXPECT_GT(SysQueryPerformanceCounter(), before);   // the counter does not wrap
    // Time stands at 0x100000010 ms, so the next time that reads 5 is 0x200000005 ms.
    fake.SetTickMs(5);                                  // never moves time back
    EXPECT_EQ(SysTimeGetTime(), 5u);
    EXPECT_GT(SysQueryPerformanceCounter(), before);
}

TEST(Clock, ReadStepEndsBusyWaits) {
    SysFakeClock fake(0);
    fake.SetReadStepNs(100'000);
    uint32_t start = SysTimeGetTime();
    int spins = 0;
    // Each monotonic read adds 0.1 ms, so the tick has risen by 2 after about twenty reads. The
    // limit of 1000 turns a clock that stands still into a failed test instead of a hang.
    while (SysTimeGetTime() - start < 2 && spins < 1000)
        ++spins;
    EXPECT_LT(spins, 1000);
}

TEST(Clock, RealClockMovesForward) {
    int64_t a = SysQueryPerformanceCounter();
    SysSleep(2);
    int64_t b = SysQueryPerformanceCounter();
    // A sleep may last longer than asked but not shorter, so only the 2 ms minimum is checked.
    EXPECT_GE(b - a, 2 * SYS_PERF_FREQUENCY / 1000);
    EXPECT_EQ(SysQueryPerformanceFrequency(), SYS_PERF_FREQUENCY);
}

TEST(Clock, TimerPeriodsPair) {
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(SysTimeGetDevCaps(&lo, &hi), SYS_TIMERR_NOERROR);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(SysTimeBeginPeriod(lo), SYS_TIMERR_NOERROR);
    EXPECT_EQ(SysTimeEndPeriod(lo), SYS_TIMERR_NOERROR);
    // The one begin has already been paired with an end, so a second end must be refused.
    EXPECT_EQ(SysTimeEndPeriod(lo), SYS_TIMERR_NOCANDO);
}

}  // namespace
