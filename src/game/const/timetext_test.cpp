/*
 * Checks the coded texts by building each expected text with TextEncode from plain string ids and
 * parameter numbers, so a changed id or slot in the code shows up as a difference. In those calls
 * 1 to 4 are number parameters, 7 to 9 literals and 10 to 12 nested texts. The fixture fixes the
 * time zone around each test, because dates and clock times depend on it.
 */
#include "base/os/ostime.h"
#include "base/rtl/log/log_testing.h"
#include "engine/text/text.h"
#include "game/const/codedtext_test_util.h"
#include "game/const/const_test_util.h"
#include "game/const/timetext.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Every test here runs three hours east of UTC, whatever the machine's zone.
class ConstTime : public ConstTextTest {
protected:
    void SetUp() override {
        ConstTextTest::SetUp();
        // The value is copied into m_zone, since the string getenv returns may change once setenv
        // runs.
        const char* zone = getenv("TZ");
        m_hadZone = zone != nullptr;
        if (zone)
            m_zone = zone;
        // POSIX zone strings count westward, so -3 means three hours ahead of UTC. The final 1
        // overwrites a value already set.
        setenv("TZ", "XST-3", 1);
        // Makes the C library read the changed variable.
        tzset();
    }
    // Undoes SetUp in reverse order, so the zone is restored before the base class cleans up.
    void TearDown() override {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ConstTextTest::TearDown();
    }

    // Builds a file time from UTC fields. Fields not given stay zero, the weekday among them, so
    // the weekdays expected below do not come from here.
    static uint64_t Utc(int year, int month, int day, int hour, int minute) {
        OsTimeDesc desc{};
        desc.year = year;
        desc.month = month;
        desc.day = day;
        desc.hour = hour;
        desc.minute = minute;
        return OsDescToFileTime(desc);
    }

    // Tells a variable that was unset from one that was empty, so that TearDown can unset it
    // again.
    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(ConstTime, DurationsAreTwoDigitLiterals) {
    struct Case {
        uint32_t seconds;
        // Held as a string so that the comparison looks at characters and not at addresses.
        std::u16string want;
    };
    // 3599 and 3600 stand on either side of the change to the form with hours; the last case is
    // 100 hours, 1 minute and 1 second.
    const Case cases[] = {
        {0, TextEncode(31896, 8, u"00", 9, u"00", 0)},
        {59, TextEncode(31896, 8, u"00", 9, u"59", 0)},
        {3599, TextEncode(31896, 8, u"59", 9, u"59", 0)},
        {3600, TextEncode(31895, 7, u"01", 8, u"00", 9, u"00", 0)},
        {3600 * 100 + 61, TextEncode(31895, 7, u"100", 8, u"01", 9, u"01", 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodedCopy(ConstTimeDurationText(c.seconds)), c.want) << c.seconds;
}

TEST_F(ConstTime, ElapsedTimesNameTheirLargestUnit) {
    struct Case {
        uint32_t seconds;
        uint32_t count;
        TextStringId unit;
    };
    // The pairs 59 and 60, and 7199 and 7200, show that a unit or count changes only when it is
    // completely reached.
    const Case cases[] = {
        {0, 0, 1636}, {59, 59, 1636}, {60, 1, 1637}, {7199, 1, 1638}, {7200, 2, 1638}, {86400 * 3, 3, 1639},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodedCopy(ConstTimeElapsedText(c.seconds)), TextEncode(1635, 1, c.count, 10, TextEncodeId(c.unit), 0))
            << c.seconds;
    // The unit names have consecutive ids, so 1636 + unit names each of the seven.
    for (uint32_t unit = 0; unit < 7; ++unit)
        EXPECT_EQ(CodedCopy(ConstTimeElapsedTextFromDesc(unit, 4)),
                  TextEncode(1635, 1, 4, 10, TextEncodeId(1636 + unit), 0));

    // Must exist before the call whose message it is to catch; 7 is the first index past the
    // table.
    LogCapture log;
    EXPECT_EQ(ConstTimeElapsedTextFromDesc(7, 4), nullptr);
    EXPECT_TRUE(log.Saw(u"simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)"));
}

TEST_F(ConstTime, HoursAndMinutesWithTheirUnits) {
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the 5 do not appear.
    EXPECT_EQ(CodedCopy(ConstTimeHoursMinutesText(3725)),
              TextEncode(59835, 1, 1, 10, TextEncodeId(1638), 2, 2, 11, TextEncodeId(1637), 0));
    EXPECT_EQ(CodedCopy(ConstTimeHoursMinutesText(59)),
              TextEncode(59835, 1, 0, 10, TextEncodeId(1638), 2, 0, 11, TextEncodeId(1637), 0));
}

TEST_F(ConstTime, MonthNames) {
    // The first and last month of each table catch a table that is shifted or swapped.
    EXPECT_EQ(CodedCopy(ConstTimeMonthName(1, false)), TextEncodeId(1606));
    EXPECT_EQ(CodedCopy(ConstTimeMonthName(12, false)), TextEncodeId(1617));
    EXPECT_EQ(CodedCopy(ConstTimeMonthName(1, true)), TextEncodeId(1618));
    EXPECT_EQ(CodedCopy(ConstTimeMonthName(12, true)), TextEncodeId(1629));
    EXPECT_ASSERT(ConstTimeMonthName(0, false), "month");
    EXPECT_ASSERT(ConstTimeMonthName(13, true), "month < arrsize(s_monthStr)");
}

TEST_F(ConstTime, DatesAreLocal) {
    // 21:05 UTC on Sunday 1 March 2026 is 00:05 on Monday 2 March here.
    uint64_t time = Utc(2026, 3, 1, 21, 5);
    // 1593 is the second day name, Monday, and 1608 the third month name, March.
    EXPECT_EQ(CodedCopy(ConstTimeDateText(time)),
              TextEncode(1631, 10, TextEncodeId(1593), 2, 2, 12, TextEncodeId(1608), 4, 2026, 0));
    EXPECT_EQ(CodedCopy(ConstTimeShortDateText(time, true)), TextEncode(1630, 2, 2, 3, 3, 4, 2026, 0));
    EXPECT_EQ(CodedCopy(ConstTimeShortDateText(time, false)), TextEncode(61774, 2, 2, 3, 3, 4, 2026, 0));
    // New Year's Eve 23:30 UTC is a Friday here in the new year.
    EXPECT_EQ(CodedCopy(ConstTimeDateText(Utc(2026, 12, 31, 23, 30))),
              TextEncode(1631, 10, TextEncodeId(1597), 2, 1, 12, TextEncodeId(1606), 4, 2027, 0));
}

// Times from servers that the system cannot break down have no text.
TEST_F(ConstTime, TimesBeyondTheCalendarHaveNoText) {
    // The first two calls take the local conversion and the third the UTC one, so both ways
    // through BreakDown are seen to fail.
    ExpectLoggedOutOfRange("a time the system can break down", [] {
        EXPECT_EQ(ConstTimeDateText(0x8000000000000000ull), nullptr);
        EXPECT_EQ(ConstTimeShortDateText(0x8000000000000001ull, true), nullptr);
        EXPECT_EQ(ConstTimeClockText(~0ull, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_UTC), nullptr);
    });
}

TEST_F(ConstTime, ClockTexts) {
    struct Case {
        int hour, minute;   // UTC
        uint32_t flags;
        std::u16string want;
    };
    // Add three hours to each time for the local clock, except where the UTC flag is set: 10:30
    // becomes 13:30 and reads "1" without the 24-hour flag.
    const Case cases[] = {
        // 00:05 here: 12 with the am/pm marker, 0 on the 24-hour clock.
        {21, 5, CONST_TIME_CLOCK_AMPM, TextEncode(1634, 7, u"12", 8, u"05", 12, TextEncodeId(1632), 0)},
        {21, 5, CONST_TIME_CLOCK_24H, TextEncode(100275, 7, u"0", 8, u"05", 12, TextEncodeId(1632), 0)},
        {21, 5, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_TWO_DIGIT,
         TextEncode(100275, 7, u"00", 8, u"05", 12, TextEncodeId(1632), 0)},
        // The same instant without conversion.
        {21, 5, CONST_TIME_CLOCK_24H | CONST_TIME_CLOCK_UTC,
         TextEncode(100275, 7, u"21", 8, u"05", 12, TextEncodeId(1633), 0)},
        {21, 5, CONST_TIME_CLOCK_UTC, TextEncode(100275, 7, u"9", 8, u"05", 12, TextEncodeId(1633), 0)},
        // Noon here is pm, 11:59 am.
        {9, 0, CONST_TIME_CLOCK_AMPM | CONST_TIME_CLOCK_TWO_DIGIT,
         TextEncode(1634, 7, u"12", 8, u"00", 12, TextEncodeId(1633), 0)},
        {8, 59, CONST_TIME_CLOCK_AMPM, TextEncode(1634, 7, u"11", 8, u"59", 12, TextEncodeId(1632), 0)},
        {10, 30, 0, TextEncode(100275, 7, u"1", 8, u"30", 12, TextEncodeId(1633), 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodedCopy(ConstTimeClockText(Utc(2026, 3, 1, c.hour, c.minute), c.flags)), c.want)
            << c.hour << ":" << c.minute << " flags " << c.flags;
    // The flags are asserted before the time is looked at, so any time would do.
    EXPECT_ASSERT(ConstTimeClockText(0, CONST_TIME_CLOCK_AMPM | CONST_TIME_CLOCK_24H), "!showAmPm || !use24");
}

}  // namespace
