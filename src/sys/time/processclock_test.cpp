#include "sys/time/processclock.h"

#include "sys/time/sysclock.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_test.h"

namespace {

TEST(SysProcessClock, OffsetStartsTheClockJustBelowAWrap) {
    struct Case {
        uint32_t t0, offset, first;
    };
    const Case cases[] = {
        {0x12345678, 0xEDCB0001, 0xFFFF5679},   // bit 7 clear: below 2^32
        {0x000000FF, 0x7FFF0001, 0x7FFF0100},   // bit 7 set: below 2^31
        {0x00000000, 0xFFFF0001, 0xFFFF0001},
        {0xFFFFFFFF, 0x80000001, 0x80000000},   // wraps past 2^31 at once
    };
    for (const Case& c : cases) {
        uint32_t offset = SysProcessClockMakeOffset(c.t0);
        EXPECT_EQ(offset, c.offset) << std::hex << c.t0;
        EXPECT_EQ(c.t0 + offset, c.first) << std::hex << c.t0;
        EXPECT_EQ(offset & 1, 1u);
    }
}

TEST(SysProcessClock, ProcessClockFollowsTheTimerWithOneFixedOffset) {
    SysFakeClock fake(5000);
    uint32_t offset = SysProcessClockGetMs() - SysTimeGetTime();
    EXPECT_EQ(offset & 1, 1u);
    fake.AdvanceMs(0x12345);
    EXPECT_EQ(SysProcessClockGetMs() - SysTimeGetTime(), offset);
    fake.SetTickMs(0xFFFFFFF0u);
    EXPECT_EQ(SysProcessClockGetMs(), 0xFFFFFFF0u + offset);
}

TEST(SysProcessClock, SmoothClockFollowsTheCounter) {
    SysFakeClock fake(5000);
    SysSmoothClock clock;
    SysSmoothClockInit(&clock);
    uint32_t start = SysProcessClockGetMs();
    EXPECT_EQ(clock.baseMs, start);
    EXPECT_EQ(clock.lastMs, start);
    EXPECT_EQ(clock.frequency, uint64_t(SYS_PERF_FREQUENCY));
    fake.AdvanceMs(16);
    EXPECT_EQ(SysSmoothClockRead(&clock), start + 16);
    // Past a second, the base moves on by exactly one second.
    fake.AdvanceMs(1500);
    EXPECT_EQ(SysSmoothClockRead(&clock), start + 1516);
    EXPECT_EQ(clock.baseMs, start + 1000);
    fake.AdvanceMs(3);
    EXPECT_EQ(SysSmoothClockRead(&clock), start + 1519);
}

// Both sources driven by hand: f counts of the counter per millisecond.
class SmoothClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_clock = {10000 * 1000, 1'000'000, 0x7FFFFF00u, 0x7FFFFF00u};
    }
    uint32_t Read(uint32_t sinceBaseMs, uint64_t counterMs) {
        return SysSmoothClockUpdate(&m_clock, 0x7FFFFF00u + sinceBaseMs, 1'000'000 + counterMs * 10000);
    }
    SysSmoothClock m_clock;
};

TEST_F(SmoothClockTest, SmallDisagreementFollowsTheCounter) {
    EXPECT_EQ(Read(50, 140), 0x7FFFFF00u + 140);
    EXPECT_EQ(Read(200, 100), 0x7FFFFF00u + 100);
    EXPECT_EQ(m_clock.lastMs, 0x7FFFFF00u + 100);
}

TEST_F(SmoothClockTest, CounterJumpResynchronisesToTheProcessClock) {
    EXPECT_EQ(Read(1000, 5000), 0x7FFFFF00u + 1000);
    EXPECT_EQ(m_clock.baseMs, 0x7FFFFF00u + 1000);
    EXPECT_EQ(m_clock.baseCounter, 1'000'000 + 5000 * 10000ull);
    // From the new base the two agree again.
    EXPECT_EQ(Read(1016, 5016), 0x7FFFFF00u + 1016);
}

TEST_F(SmoothClockTest, NeverRunsBackwards) {
    EXPECT_EQ(Read(500, 500), 0x7FFFFF00u + 500);
    // The process clock steps back by 50 ms while the counter stands still.
    EXPECT_EQ(Read(450, 500), 0x7FFFFF00u + 500);
    // The counter jumps far while the process clock lies behind the last value.
    EXPECT_EQ(Read(300, 9000), 0x7FFFFF00u + 500);
    EXPECT_EQ(m_clock.baseMs, 0x7FFFFF00u + 500);
    EXPECT_EQ(m_clock.lastMs, 0x7FFFFF00u + 500);
}

}  // namespace
