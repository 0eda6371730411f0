/*
 * Tests the time conversions as plain arithmetic, then the choice between system and context clock
 * under a fake system clock. The clock tests create property contexts, make them current, start
 * their clocks and switch the process-wide mode. Since the mode and the thread's current context
 * outlive a test, the fixture resets both afterwards.
 */
#include "base/rtl/context/clienttime.h"

#include "sys/time/processclock.h"
#include "base/rtl/context/prop.h"
#include "sys/time/sysclock.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

#include <thread>

namespace {

TEST(Time, SecondsAndFileTimesConvert) {
    EXPECT_EQ(TIME_EPOCH_FILETIME, 0x01C07385C89DC000ull);
    EXPECT_EQ(TimeSecondsToFileTime(0), TIME_EPOCH_FILETIME);
    // The list ends at the largest 32-bit value, to show that the file time arithmetic is done in
    // 64 bits.
    for (uint32_t s : {0u, 1u, 59u, 86400u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(s)), s);
    // Partial seconds round down.
    EXPECT_EQ(TimeFileTimeToSeconds(TIME_EPOCH_FILETIME + 19'999'999), 1u);
}

TEST(Time, SplitDurationPicksTheLargestUnitReached) {
    struct Case {
        uint32_t seconds, unit, count;
    };
    // Each pair of rows sits on either side of a unit boundary, such as 3599 s as 59 minutes and
    // 3600 s as 1 hour. The last row is the largest input.
    const Case cases[] = {
        {0, TIME_UNIT_SECONDS, 0},        {59, TIME_UNIT_SECONDS, 59},
        {60, TIME_UNIT_MINUTES, 1},       {3599, TIME_UNIT_MINUTES, 59},
        {3600, TIME_UNIT_HOURS, 1},       {86399, TIME_UNIT_HOURS, 23},
        {86400, TIME_UNIT_DAYS, 1},       {604799, TIME_UNIT_DAYS, 6},
        {604800, TIME_UNIT_WEEKS, 1},     {2629743, TIME_UNIT_WEEKS, 4},
        {2629744, TIME_UNIT_MONTHS, 1},   {31556925, TIME_UNIT_MONTHS, 11},
        {31556926, TIME_UNIT_YEARS, 1},   {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a field left unwritten would fail the comparison.
        TimeDuration d{99, 99};
        TimeSplitDuration(c.seconds, &d);
        EXPECT_EQ(d.unit, c.unit) << c.seconds;
        EXPECT_EQ(d.count, c.count) << c.seconds;
    }
}

// The event system's view: contexts with a started clock read it in context
// mode; everything else reads the system.
class TimeClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        PropContextSet(nullptr);
        TimeUseRealClock();
    }
    SysFakeClock m_fake{5000};
};

TEST_F(TimeClockTest, WithoutContextTheSystemAnswers) {
    // The fake wall clock starts at the epoch itself.
    EXPECT_EQ(TimeGetFileTime(), TIME_EPOCH_FILETIME);
    EXPECT_EQ(TimeGetSeconds(), 0u);
    EXPECT_EQ(TimeGetMinutes(), 0u);
    EXPECT_EQ(TimeGetMs(), SysProcessClockGetMs());
    // 125 s is two whole minutes and 5 s, so the minute count below also shows rounding down.
    m_fake.AdvanceMs(125'000);
    EXPECT_EQ(TimeGetSeconds(), 125u);
    EXPECT_EQ(TimeGetMinutes(), 2u);
    EXPECT_EQ(TimeGetMs(), SysProcessClockGetMs());
    EXPECT_EQ(TimeGetMs() - SysTimeGetTime(), SysProcessClockGetMs() - SysTimeGetTime());

    // Context mode changes nothing for a thread without a context.
    TimeUseContextClock();
    EXPECT_EQ(TimeGetSeconds(), 125u);
    EXPECT_EQ(TimeGetMs(), SysProcessClockGetMs());
}

TEST_F(TimeClockTest, ContextClockIsSetOnceAndAdvanced) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    uint64_t start = TimeSecondsToFileTime(3600);
    // The file time goes in as two 32-bit halves. The tick starts 0x100 below its wrap, so that
    // the advance further down crosses it.
    TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 0xFFFFFF00u);

    // Before context mode (no event context yet) the system still answers.
    EXPECT_EQ(TimeGetSeconds(), 0u);

    TimeUseContextClock();
    EXPECT_EQ(TimeGetFileTime(), start);
    EXPECT_EQ(TimeGetSeconds(), 3600u);
    EXPECT_EQ(TimeGetMinutes(), 60u);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFF00u);
    m_fake.AdvanceMs(10'000);   // real time passing does not move the context
    EXPECT_EQ(TimeGetSeconds(), 3600u);

    // 0xFFFFFF00 + 0x200 leaves 0x100 in 32 bits. The 64-bit file time does not wrap and grows by
    // 0x200 ms, or 5120000 units.
    EXPECT_EQ(TimeAdvance(0x200), 0x100u);   // the tick wraps
    EXPECT_EQ(TimeGetMs(), 0x100u);
    EXPECT_EQ(TimeGetFileTime(), start + 0x200 * 10000ull);
    EXPECT_EQ(TimeGetRealMs(), SysProcessClockGetMs());

    // A nonzero time passes the first assert in TimeSetRealTime and trips the one against a second
    // start; a zero time trips the first.
    EXPECT_ASSERT(TimeSetRealTime(1, 0, 0), "!context->realTime");
    EXPECT_ASSERT(TimeSetRealTime(0, 0, 0), "realTime");

    TimeUseRealClock();
    // Back on the system clock, the 10000 ms advanced on the fake show up, and the context's own
    // 3600 s do not.
    EXPECT_EQ(TimeGetSeconds(), 10u);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// A created context has a clock record whose realTime is still 0. Both reading it in context mode
// and advancing it must assert.
TEST_F(TimeClockTest, UnstartedContextClockIsMisuse) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeUseContextClock();
    EXPECT_ASSERT(TimeGetMs(), "context->realTime");
    EXPECT_ASSERT(TimeAdvance(16), "context->realTime");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// Two threads run under one mode but with different current contexts. The values 100 and 200 s,
// and the ticks 1 and 2, tell whose clock was read.
TEST_F(TimeClockTest, EachThreadReadsItsOwnContext) {
    PropContext* a = PropContextCreate(0);
    PropContext* b = PropContextCreate(0);
    TimeUseContextClock();
    PropContextSet(a);
    uint64_t mine = TimeSecondsToFileTime(100);
    TimeSetRealTime(uint32_t(mine), uint32_t(mine >> 32), 1);
    uint32_t seenByOther = 0, seenWithout = 0;
    std::thread other([&] {
        PropContextSet(b);
        uint64_t ft = TimeSecondsToFileTime(200);
        TimeSetRealTime(uint32_t(ft), uint32_t(ft >> 32), 2);
        seenByOther = TimeGetSeconds();
        PropContextSet(nullptr);
        // With its context taken away, the thread falls back to the system, where the fake clock
        // still stands at the epoch.
        seenWithout = TimeGetSeconds();
    });
    // The join comes before the checks because the thread writes the captured variables without a
    // lock.
    other.join();
    EXPECT_EQ(seenByOther, 200u);
    EXPECT_EQ(seenWithout, 0u);
    EXPECT_EQ(TimeGetMs(), 1u);
    PropContextSet(nullptr);
    PropContextDestroy(a);
    PropContextDestroy(b);
}

}  // namespace
