// The name tables: rules, limits and modes per region, the three kinds'
// validators on top of the mode validators, and name normalisation.
#include "net/gamelib/gamelib.h"

#include "base/services/unicode.h"
#include "core/error/error.h"

namespace {

// Both ends are inclusive and count in the validators' units. Unless NAME_OPTION_NARROW_COUNT is
// set, a full-width character in the Chinese and Japanese modes counts two, so a maximum of 16
// holds eight ideographs.
struct NameLimits {
    unsigned minChars;
    unsigned maxChars;
};

// Indexed by mode, in the same order as the limit tables and s_validators. The bits must include
// those that the mode's validator asserts on.
constexpr uint32_t s_nameRules[NAME_MODES] = {0x77, 0x77, 0x3B, 0x77, 0x17};
constexpr uint32_t NAME_TAG_RULES = 0x73;

constexpr NameLimits s_characterLimits[NAME_MODES] = {{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}};
constexpr NameLimits s_guildLimits[NAME_MODES] = {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}};
constexpr NameLimits s_tagLimits[NAME_MODES] = {{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}};

// Character and guild names; tags.
constexpr uint32_t NAME_OPTIONS = 0;
// Narrow counting lets a tag limit of 4 admit four ideographs instead of two. Free capitals let a
// tag start with a small letter and carry capitals inside a word, as in "aBC".
constexpr uint32_t NAME_TAG_OPTIONS = NAME_OPTION_FREE_CAPITALS | NAME_OPTION_NARROW_COUNT;

// A missing entry at the end would still compile and leave a null pointer that ValidateKind would
// call.
constexpr NameValidateProc s_validators[NAME_MODES] = {
    NameValidateChs, NameValidateCht, NameValidateEnglish, NameValidateJpn, NameValidateKor};

constexpr int NAME_REGIONS = 7;

struct RegionModes {
    // Readers must stop at count: an unfilled second mode is zero, and zero passes the range
    // checks on modes.
    unsigned count;
    int modes[2];
};

constexpr RegionModes s_regionModes[NAME_REGIONS] = {
    {1, {NAME_MODE_ENGLISH}},
    {2, {NAME_MODE_KOR, NAME_MODE_ENGLISH}},
    {1, {NAME_MODE_ENGLISH}},
    {2, {NAME_MODE_CHT, NAME_MODE_ENGLISH}},
    {2, {NAME_MODE_JPN, NAME_MODE_ENGLISH}},
    {2, {NAME_MODE_CHS, NAME_MODE_ENGLISH}},
    {2, {NAME_MODE_CHS, NAME_MODE_ENGLISH}},
};

// Repeats the first mode of each region in s_regionModes; keep the two tables in step.
constexpr int s_regionTagModes[NAME_REGIONS] = {NAME_MODE_ENGLISH, NAME_MODE_KOR, NAME_MODE_ENGLISH,
                                                NAME_MODE_CHT,     NAME_MODE_JPN, NAME_MODE_CHS,
                                                NAME_MODE_CHS};

bool IsWhite(char16_t ch) { return ch == 32 || (ch >= 9 && ch <= 13); }

// A mode outside the table gives 0 and 0 instead of an assert. The cast turns a negative mode into
// a large number, so one comparison covers both ends.
void GetLimits(const NameLimits* table, int nameMode, unsigned* cchMin, unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    if (unsigned(nameMode) < unsigned(NAME_MODES)) {
        *cchMin = table[nameMode].minChars;
        *cchMax = table[nameMode].maxChars;
    } else {
        *cchMin = 0;
        *cchMax = 0;
    }
}

// Asserts on a bad mode where the getters fall back, because the mode indexes both the limits and
// the validator table. cchMaxDst is the size of dst with the terminator included.
void ValidateKind(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode, uint32_t* failedRuleFlags,
                  unsigned* vacantEnglishCount, const NameLimits* limits, uint32_t rules, uint32_t options) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT((unsigned)nameMode < NAME_MODES);
    const NameLimits& limit = limits[nameMode];
    s_validators[nameMode](dst, src, cchMaxDst, limit.minChars, limit.maxChars, rules, options, failedRuleFlags,
                           vacantEnglishCount);
}

}  // namespace

// Works in place and gives each word a capital followed by small letters: "  jOHN   smith "
// becomes "John Smith".
int NameNormalize(char16_t* name) {
    ASSERT(name);
    const char16_t* read = name;
    char16_t* write = name;
    unsigned letters = 0;
    while (IsWhite(*read))
        ++read;
    while (*read) {
        // One word, then at most one space when another word follows.
        bool first = true;
        while (*read && !IsWhite(*read)) {
            *write++ = first ? UnicodeToUpperAscii(*read) : UnicodeToLowerAscii(*read);
            first = false;
            ++letters;
            ++read;
        }
        while (IsWhite(*read))
            ++read;
        // At least one whitespace character has been read and not written by now, so write cannot
        // overtake read. Whitespace at the end of the name leaves no space behind.
        if (*read)
            *write++ = u' ';
    }
    *write = 0;
    // letters counts each character kept except the joining spaces, digits included: "A" is
    // incomplete, "A 1" is not.
    return letters < 2 ? NAME_RESULT_INCOMPLETE : NAME_RESULT_OK;
}

uint32_t NameGetRules(int nameMode) {
    return unsigned(nameMode) < unsigned(NAME_MODES) ? s_nameRules[nameMode] : 0;
}

uint32_t NameGetTagRules(int) { return NAME_TAG_RULES; }

// The result points into a static table, so it stays valid and must not be freed. An unknown
// region is treated as region 0, which has English only.
const int* NameGetModes(int region, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    if (unsigned(region) >= unsigned(NAME_REGIONS))
        region = 0;
    *nameModeCount = s_regionModes[region].count;
    return s_regionModes[region].modes;
}

const int* NameGetTagModes(int region, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    if (unsigned(region) >= unsigned(NAME_REGIONS))
        region = 0;
    *nameModeCount = 1;
    return &s_regionTagModes[region];
}

void NameGetCharacterLimits(int nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_characterLimits, nameMode, cchMin, cchMax);
}

void NameGetGuildLimits(int nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_guildLimits, nameMode, cchMin, cchMax);
}

void NameGetTagLimits(int nameMode, unsigned* cchMin, unsigned* cchMax) {
    GetLimits(s_tagLimits, nameMode, cchMin, cchMax);
}

void NameValidateCharacter(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                           uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    ValidateKind(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, s_characterLimits,
                 NameGetRules(nameMode), NAME_OPTIONS);
}

void NameValidateGuild(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                       uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    ValidateKind(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, s_guildLimits,
                 NameGetRules(nameMode), NAME_OPTIONS);
}

void NameValidateTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, int nameMode,
                     uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    ValidateKind(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, s_tagLimits,
                 NameGetTagRules(nameMode), NAME_TAG_OPTIONS);
}
