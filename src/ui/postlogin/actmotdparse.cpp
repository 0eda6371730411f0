// The message of the day's announcements: the downloaded profile filtered
// by territory and language, the dated periods of every year and the two
// weekly rotations.
#include "ui/postlogin/actpostlogin.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "sys/time/sysclock.h"

#include <cstring>
#include <iterator>

namespace {

struct MotdToken {
    const char16_t* name;
    uint32_t bit;
};
// The bits must agree with ActMotdFilterMask: languages fill bits 0 to 10 in the order of the
// language numbers, territories start at bit 16 in the order of the territory numbers. A new row
// also needs TERRITORIES or MOTD_LANGUAGES raised.
const MotdToken s_motdTokens[] = {
    {u"LangEnglish", 0x1},     {u"LangKorean", 0x2},    {u"LangFrench", 0x4},      {u"LangGerman", 0x8},
    {u"LangItalian", 0x10},    {u"LangSpanish", 0x20},  {u"LangCHT", 0x40},        {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},       {u"LangPolish", 0x200},  {u"LangRussian", 0x400},   {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},    {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},      {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},     {u"LocCHN", 0x400000},
};

constexpr uint32_t TOKEN_CHARS = 256;   // a token of at most 255 characters
constexpr uint32_t TERRITORIES = 7;
constexpr uint32_t MOTD_LANGUAGES = 11;   // the message's own language slots

// A dated period: month, day, hour of its start and end; the end may lie in
// the next year.
struct Period {
    // Hours are UTC, since ActMotdNow reads the system time as UTC.
    uint32_t startMonth, startDay, startHour;
    uint32_t endMonth, endDay, endHour;
    bool endsNextYear;
    uint32_t headerId, textId;
};
// Table order is the order shown, and periods may overlap: on 16 April two rows apply. The period
// over the new year takes two rows with the same texts. The December row covers it up to midnight;
// from 1 January the current year has moved on and that row starts next December, so the January
// row covers the rest.
const Period s_periods[] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

struct Rotation {
    uint32_t value;
    uint32_t headerId, textId;
};
const Rotation s_rotationA[] = {
    {24, 100075, 100076}, {12, 100069, 100070}, {25, 100073, 100074}, {23, 100081, 100082}, {128, 100085, 100086},
    {129, 100079, 100080}, {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const Rotation s_rotationB[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01 that gives year 1969, era 4, year 369 of the era, day 306,
    // and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const uint32_t yoe = uint32_t(y - era * 400);
    const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}
const int64_t s_days2001 = DaysFromCivil(2001, 1, 1);

// Seconds from the start of 2001, the scale of ActMotdNow. 24 January 2001 at 20 hours is 23 *
// 86400 + 72000 = 2059200; dates before 2001 come out negative.
int64_t Seconds2001(int64_t year, uint32_t month, uint32_t day, uint32_t hour) {
    return (DaysFromCivil(year, month, day) - s_days2001) * 86400 + int64_t(hour) * 3600;
}

// The first guess divides by a year of 365.25 days, and the loops correct it against real year
// starts.
int64_t YearOf(uint64_t now2001) {
    // Walk from a year near the answer; at most one step either way.
    int64_t year = 2001 + int64_t(now2001 / (365ull * 86400 + 21600));
    while (Seconds2001(year, 1, 1, 0) > int64_t(now2001))
        --year;
    // Needed right after a new year: 31536000, the first second of 2002, is less than 365.25 days
    // and is guessed as 2001; this step makes it 2002.
    while (Seconds2001(year + 1, 1, 1, 0) <= int64_t(now2001))
        ++year;
    return year;
}

// A profile value, every comma-separated part joined again (the profile
// splits values at commas), cut to the shown length.
std::u16string ReadValue(HProfile profile, const char16_t* section, const char16_t* key) {
    // A missing key gives an empty string. A value stored as "a,b" comes back as "a, b", whatever
    // blanks stood after the comma.
    std::u16string value;
    for (unsigned i = 0;; ++i) {
        const char16_t* part = ProfileGetString(profile, section, key, nullptr, i);
        if (!part)
            break;
        if (i)
            value += u", ";
        value += part;
        if (value.size() >= ACT_MOTD_TEXT_CHARS) {
            // Cut to one less than the limit, which leaves room for a terminator, and the
            // remaining parts are not read.
            value.resize(ACT_MOTD_TEXT_CHARS - 1);
            break;
        }
    }
    return value;
}

bool IsChatFilter(const char16_t* name) { return StrCmpI(name, u"ChatFilter") == 0; }

}  // namespace

// Gives exactly one territory bit and one language bit; numbers out of range fall back to slot 0.
// Territory 2 with language 3 gives 0x40000 | 0x8 = 0x40008.
uint32_t ActMotdFilterMask(int32_t territory, uint32_t language) {
    const uint32_t t = territory < 0 || uint32_t(territory) >= TERRITORIES ? 0 : uint32_t(territory);
    const uint32_t l = language < MOTD_LANGUAGES ? language : 0;
    return (0x10000u << t) | (1u << l);
}

// No tokens at all is valid and gives 0, which sets no condition. The first unknown token ends the
// parse with false, and flags may then hold the bits found before it, so callers must not use
// them.
bool ActMotdParseFlags(const char16_t* tokens, uint32_t* flags) {
    *flags = 0;
    if (!tokens)
        return true;
    const char16_t* cursor = tokens;
    char16_t token[TOKEN_CHARS];
    while (StrTokenize(&cursor, token, TOKEN_CHARS, u" \t")) {
        if (!token[0])
            continue;
        bool known = false;
        for (const MotdToken& row : s_motdTokens)
            if (StrCmpI(token, row.name) == 0) {
                *flags |= row.bit;
                known = true;
            }
        if (!known) {
            // The log line takes narrow characters, so whatever is not printable ASCII is written
            // as a question mark.
            char narrow[TOKEN_CHARS];
            uint32_t i = 0;
            for (; token[i] && i + 1 < TOKEN_CHARS; ++i)
                narrow[i] = token[i] >= 0x20 && token[i] < 0x7F ? char(token[i]) : '?';
            narrow[i] = 0;
            LogMsg(LOG_SEVERITY_WARNING, "Unknown flag token '%s' in MotD file", narrow);
            return false;
        }
    }
    return true;
}

// Every exact bit must be in the mask, but one partial bit is enough; 0 in either sets no
// condition. With mask 0x40008, exact 0x40000 and partial 0xC pass, while exact 0xC fails. As a
// mask has a single language bit, alternatives belong in partial.
bool ActMotdPasses(uint32_t exact, uint32_t partial, uint32_t mask) {
    if ((exact & mask) != exact)
        return false;
    return !partial || (partial & mask);
}

// The text is made of two-byte characters, so an odd size cannot be whole. Zero bytes pass.
bool ActMotdFileUsable(uint32_t bytes) { return bytes % 2 == 0 && bytes <= ACT_MOTD_MAX_BYTES; }

// Appends the file's sections first, then the running periods, then at most one entry from each
// rotation. The order matters, as the panel opens the first entry.
void ActMotdCollect(HProfile profile, uint32_t mask, uint64_t now2001, uint32_t rotationA, uint32_t rotationB,
                    std::vector<ActMotdEntry>* entries) {
    entries->clear();
    if (profile) {
        // The names are copied and the enumeration is closed before any value is read from the
        // profile.
        std::vector<std::u16string> sections;
        HProfSectionEnum sectionEnum = ProfileSectionEnumCreate(profile);
        while (const char16_t* name = ProfileSectionEnumNext(sectionEnum))
            sections.emplace_back(name);
        HandleClose(sectionEnum);
        for (const std::u16string& section : sections) {
            if (IsChatFilter(section.c_str()))
                continue;
            uint32_t exact = 0, partial = 0;
            // An unknown token drops only its own section; the others are still read.
            if (!ActMotdParseFlags(ReadValue(profile, section.c_str(), u"exact").c_str(), &exact) ||
                !ActMotdParseFlags(ReadValue(profile, section.c_str(), u"partial").c_str(), &partial))
                continue;
            if (!ActMotdPasses(exact, partial, mask))
                continue;
            // The two literal ids tell the item to show these strings; entries from the tables
            // carry real ids instead, and their "..." is not displayed.
            entries->push_back({ReadValue(profile, section.c_str(), u"header"),
                                ReadValue(profile, section.c_str(), u"text"), ACT_MOTD_LITERAL, ACT_MOTD_LITERAL});
        }
    }
    const int64_t year = YearOf(now2001);
    const int64_t now = int64_t(now2001);
    for (const Period& p : s_periods) {
        const int64_t start = Seconds2001(year, p.startMonth, p.startDay, p.startHour);
        const int64_t end = Seconds2001(year + (p.endsNextYear ? 1 : 0), p.endMonth, p.endDay, p.endHour);
        // Both bounds are exclusive: the period begins just after its start second and is over at
        // its end second.
        if (start < now && now < end)
            entries->push_back({u"...", u"...", p.headerId, p.textId});
    }
    // A value without a row adds nothing.
    for (const Rotation& r : s_rotationA)
        if (r.value == rotationA) {
            entries->push_back({u"...", u"...", r.headerId, r.textId});
            break;
        }
    for (const Rotation& r : s_rotationB)
        if (r.value == rotationB) {
            entries->push_back({u"...", u"...", r.headerId, r.textId});
            break;
        }
}

// System time counts units of 100 nanoseconds from an earlier epoch. It is reduced to Unix seconds
// and then to seconds from 2001, whose start is day 11323, or 978307200. An earlier clock gives 0
// at both steps instead of wrapping to a huge number.
uint64_t ActMotdNow() {
    const uint64_t fileTime = SysGetSystemTimeAsFileTime();
    const uint64_t unixSeconds =
        fileTime > SYS_FILETIME_UNIX_EPOCH ? (fileTime - SYS_FILETIME_UNIX_EPOCH) / 10'000'000 : 0;
    const uint64_t base = uint64_t(s_days2001) * 86400;
    return unixSeconds > base ? unixSeconds - base : 0;
}

bool ActMotdLinkOpenable(const char16_t* address) {
    if (!address)
        return false;
    for (const char16_t* scheme : {u"http://", u"https://"}) {
        const size_t n = std::char_traits<char16_t>::length(scheme);
        if (StrCmpI(address, scheme, unsigned(n)) == 0) {
            // Something must follow the scheme, and no control character
            // or blank may hide in the address.
            if (!address[n] || address[n] == u'/')
                return false;
            // The whole address is checked, not just its start, so a blank or line break anywhere
            // refuses it.
            for (const char16_t* c = address; *c; ++c)
                if (*c <= 0x20 || *c == 0x7F)
                    return false;
            return true;
        }
    }
    return false;
}
