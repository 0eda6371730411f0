/*
 * Turns file times and counts of seconds into coded text for display. Each function splits its
 * input into numbers, digit strings or names and hands them to TextEncode as pairs of parameter
 * and value, closed by a 0. Calendar times first pass through BreakDown, which checks the fields
 * that index the name tables; when it fails the caller gets null. Durations need no such check,
 * since they are split by plain division.
 */
#include "game/const/timetext.h"

#include "base/os/oslocale.h"
#include "base/os/ostime.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

constexpr TextStringId s_monthStr[] = {1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617};
constexpr TextStringId s_monthShortStr[] = {1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629};
constexpr TextStringId s_dayStr[] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};   // Sunday first
// Indexed by TimeUnit, smallest unit first, so the order here must follow that enum.
constexpr TextStringId s_unitStrs[] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};
// The month index is checked against s_monthStr alone but may be used on s_monthShortStr, so both
// need the same length.
static_assert(std::size(s_monthStr) == 12 && std::size(s_monthShortStr) == std::size(s_monthStr));
static_assert(std::size(s_dayStr) == 7);
static_assert(std::size(s_unitStrs) == TIME_UNIT_YEARS + 1);
// The clock flags share their bit values with the system's format flags, so those can be passed on
// without translation.
static_assert(CONST_TIME_CLOCK_24H == OS_TIME_FORMAT_24H && CONST_TIME_CLOCK_AMPM == OS_TIME_FORMAT_AMPM &&
              CONST_TIME_CLOCK_TWO_DIGIT == OS_TIME_FORMAT_TWO_DIGIT);

constexpr TextStringId TEXT_DATE = 1631;
constexpr TextStringId TEXT_SHORT_DATE = 1630;
constexpr TextStringId TEXT_SHORT_DATE_OTHER = 61774;
constexpr TextStringId TEXT_DURATION_HOURS = 31895;
constexpr TextStringId TEXT_DURATION_MINUTES = 31896;
constexpr TextStringId TEXT_ELAPSED = 1635;
constexpr TextStringId TEXT_HOURS_MINUTES = 59835;
constexpr TextStringId TEXT_UNIT_MINUTES = 1637;
constexpr TextStringId TEXT_UNIT_HOURS = 1638;
constexpr TextStringId TEXT_CLOCK_AMPM = 1634;
constexpr TextStringId TEXT_CLOCK = 100275;
constexpr TextStringId TEXT_AM = 1632;
constexpr TextStringId TEXT_PM = 1633;

constexpr uint32_t ARG_NUM1 = TEXT_PARAM_NUMBER_FIRST;
constexpr uint32_t ARG_NUM2 = TEXT_PARAM_NUMBER_FIRST + 1;
constexpr uint32_t ARG_NUM3 = TEXT_PARAM_NUMBER_FIRST + 2;
constexpr uint32_t ARG_NUM4 = TEXT_PARAM_NUMBER_FIRST + 3;
constexpr uint32_t ARG_STR1 = TEXT_PARAM_LITERAL_FIRST;
constexpr uint32_t ARG_STR2 = TEXT_PARAM_LITERAL_FIRST + 1;
constexpr uint32_t ARG_STR3 = TEXT_PARAM_LITERAL_FIRST + 2;
constexpr uint32_t ARG_TEXT1 = TEXT_PARAM_SEGMENT_FIRST;
constexpr uint32_t ARG_TEXT2 = TEXT_PARAM_SEGMENT_FIRST + 1;
constexpr uint32_t ARG_TEXT3 = TEXT_PARAM_SEGMENT_FIRST + 2;

// Room for any 32-bit number.
struct Digits {
    char16_t text[12];
};
// Returns the buffer by value, so the caller's local keeps the characters alive while TextEncode
// reads them.
Digits Format(const char16_t* format, uint32_t value) {
    Digits digits;
    StrPrintf(digits.text, std::size(digits.text), format, value);
    return digits;
}

// A broken-down time whose fields index the name tables: the system gives
// zeros for a time it cannot convert.
bool BreakDown(uint64_t time, bool local, OsTimeDesc* desc) {
    if (local)
        OsFileTimeToLocalDesc(time, desc);
    else
        OsFileTimeToDesc(time, desc);
    // Month 0 wraps round to the top and fails.
    return CONST_CHECK_INDEX(uint32_t(desc->month - 1), std::size(s_monthStr), "a time the system can break down") &&
           CONST_CHECK_INDEX(uint32_t(desc->dayOfWeek), std::size(s_dayStr), "a time the system can break down");
}

}  // namespace

const char16_t* ConstTimeDateText(uint64_t time) {
    OsTimeDesc desc;
    if (!BreakDown(time, true, &desc))
        return nullptr;
    // The weekday counts from 0 and the month from 1, hence the subtraction for the month alone.
    const char16_t* dayName = TextEncodeId(s_dayStr[desc.dayOfWeek]);
    const char16_t* monthName = TextEncodeId(s_monthStr[desc.month - 1]);
    return TextEncode(TEXT_DATE, ARG_TEXT1, dayName, ARG_NUM2, uint32_t(desc.day), ARG_TEXT3, monthName, ARG_NUM4,
                      uint32_t(desc.year), 0);
}

const char16_t* ConstTimeShortDateText(uint64_t time, bool shortForm) {
    OsTimeDesc desc;
    if (!BreakDown(time, true, &desc))
        return nullptr;
    // Both wordings take the same parameters, so the choice changes nothing but the string id.
    return TextEncode(shortForm ? TEXT_SHORT_DATE : TEXT_SHORT_DATE_OTHER, ARG_NUM2, uint32_t(desc.day), ARG_NUM3,
                      uint32_t(desc.month), ARG_NUM4, uint32_t(desc.year), 0);
}

// Hours are not folded into days, and two digits are a minimum width: 360061 seconds give "100",
// "01" and "01".
const char16_t* ConstTimeDurationText(uint32_t seconds) {
    uint32_t hours = seconds / 3600;
    Digits minutes = Format(u"%02u", seconds / 60 % 60);
    Digits secs = Format(u"%02u", seconds % 60);
    // Minutes and seconds keep their second and third places here; the first, for the hours, is
    // left out.
    if (!hours)
        return TextEncode(TEXT_DURATION_MINUTES, ARG_STR2, minutes.text, ARG_STR3, secs.text, 0);
    Digits hourText = Format(u"%02u", hours);
    return TextEncode(TEXT_DURATION_HOURS, ARG_STR1, hourText.text, ARG_STR2, minutes.text, ARG_STR3, secs.text, 0);
}

const char16_t* ConstTimeElapsedText(uint32_t seconds) {
    TimeDuration duration;
    // What is left below the largest unit is dropped: 7199 seconds are 1 hour.
    TimeSplitDuration(seconds, &duration);
    return ConstTimeElapsedTextFromDesc(duration.unit, duration.count);
}

const char16_t* ConstTimeElapsedTextFromDesc(uint32_t unit, uint32_t count) {
    // The unit may come from outside, so a bad one gives null instead of stopping the program. The
    // count is taken as it is, even if it would fill a larger unit.
    if (!CONST_CHECK_INDEX(unit, std::size(s_unitStrs), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)"))
        return nullptr;
    return TextEncode(TEXT_ELAPSED, ARG_NUM1, count, ARG_TEXT1, TextEncodeId(s_unitStrs[unit]), 0);
}

// Seconds left over are dropped: 3725 gives 1 hour and 2 minutes, and 59 gives 0 and 0.
const char16_t* ConstTimeHoursMinutesText(uint32_t seconds) {
    return TextEncode(TEXT_HOURS_MINUTES, ARG_NUM1, seconds / 3600, ARG_TEXT1, TextEncodeId(TEXT_UNIT_HOURS), ARG_NUM2,
                      seconds / 60 % 60, ARG_TEXT2, TextEncodeId(TEXT_UNIT_MINUTES), 0);
}

const char16_t* ConstTimeMonthName(uint32_t month, bool shortName) {
    // A bad month is the caller's mistake here and asserts, unlike the logged failure in
    // BreakDown.
    ASSERT(month);
    ASSERT_MSG(month - 1 < std::size(s_monthStr), "month < arrsize(s_monthStr)");
    return TextEncodeId((shortName ? s_monthShortStr : s_monthStr)[month - 1]);
}

const char16_t* ConstTimeClockText(uint64_t time, uint32_t flags) {
    bool use24 = flags & CONST_TIME_CLOCK_24H;
    bool showAmPm = flags & CONST_TIME_CLOCK_AMPM;
    // The two flags exclude each other. With neither set the clock runs to 12 and has no marker.
    ASSERT(!showAmPm || !use24);
    OsTimeDesc desc;
    if (!BreakDown(time, !(flags & CONST_TIME_CLOCK_UTC), &desc))
        return nullptr;
    uint32_t hour = uint32_t(desc.hour);
    if (!use24) {
        // Folds to 1 to 12: 0 becomes 12, 12 stays 12 and 21 becomes 9.
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    // The flag pads the hour alone; minutes have two digits either way.
    Digits hourText = Format(flags & CONST_TIME_CLOCK_TWO_DIGIT ? u"%02u" : u"%u", hour);
    Digits minuteText = Format(u"%02u", uint32_t(desc.minute));
    // The marker is passed with both string ids. It is chosen from desc.hour because the folded
    // hour no longer tells morning from evening.
    return TextEncode(showAmPm ? TEXT_CLOCK_AMPM : TEXT_CLOCK, ARG_STR1, hourText.text, ARG_STR2, minuteText.text,
                      ARG_TEXT3, TextEncodeId(desc.hour < 12 ? TEXT_AM : TEXT_PM), 0);
}
