/*
 * Names what a character can be and converts appearance choices to stored values and back. The
 * name getters are bounds-checked table reads. For the conversions, a MappedProperty bundles the
 * tables of hair, skin or property 2, and the shared helpers work on that bundle: ToValueChecked
 * checks its arguments and calls ToValue, and FromValueChecked inverts ToValue by searching the
 * choices. Professions run from 1 in the appearance calls but from 0 in their tables, so
 * CheckProfession must pass before profession - 1 is used as an index.
 */
#include "game/const/character.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const TextStringId s_charProfession[] = {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};
static_assert(std::size(s_charProfession) == CHAR_PROFESSIONS);
const TextStringId s_charProfessionAbbrev[] = {2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554};
static_assert(std::size(s_charProfessionAbbrev) == CHAR_PROFESSIONS);
// These chapter numbers are not the campaign indexes of the appearance tables: professions 7 and 8
// have chapter 2 here, but their choices are under campaign 1.
const uint32_t s_profChapter[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
static_assert(std::size(s_profChapter) == CHAR_PROFESSIONS);
const TextStringId s_charCondition[] = {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984};
static_assert(std::size(s_charCondition) == CHAR_CONDITIONS);
// Each row holds the two names of a damage type. The ids do not follow the index, and types 7 and
// 13 share both names.
const TextStringId s_charDamage[][2] = {
    {2001, 2014}, {2002, 2015}, {2003, 2016}, {2004, 2017}, {2006, 2019}, {2007, 2020}, {2008, 2021},
    {2009, 2022}, {2010, 2023}, {2012, 2025}, {2013, 2026}, {2005, 2018}, {2011, 2024}, {2009, 2022},
};
static_assert(std::size(s_charDamage) == CHAR_DAMAGE_TYPES);
const TextStringId s_charFaction[] = {27709, 27710, 27711, 95122};
static_assert(std::size(s_charFaction) == CHAR_FACTIONS);
const TextStringId s_charKind[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
static_assert(std::size(s_charKind) == CHAR_KINDS);
// Runs parallel to s_charKind, so a kind must have the same index in both.
const TextStringId s_charKindSlaying[] = {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403};
static_assert(std::size(s_charKindSlaying) == CHAR_KINDS);
// Entry 0 only keeps the medal number usable as the index. The ids of medals 2 and 3 are not in
// ascending order.
const TextStringId s_charMissionMedal[] = {TEXT_STRING_NONE, 33633, 33635, 33634};
static_assert(std::size(s_charMissionMedal) == CHAR_MISSION_MEDALS);

// Takes the table by reference so that its length N stays part of the type; a pointer would lose
// it. The check text is passed on for the row lookup.
template <size_t N>
TextStringId Name(const TextStringId (&table)[N], uint32_t index, const char* check) {
    const TextStringId* entry = CONST_TABLE_ROW(table, index, check);
    return entry ? *entry : TEXT_STRING_NONE;
}

// ---- Appearance choices ----

constexpr uint32_t PROFESSIONS = CHAR_PROFESSIONS - 1;   // 1 to 10, stored from 0

// The properties with choices, in the order of s_appearanceCount.
constexpr uint32_t s_appearanceProperty[] = {0, CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_PROPERTY2,
                                             CHAR_APPEARANCE_SKIN_COLOR};

// [property 0, 1, 2, 7][campaign][sex][profession 1 to 10]
constexpr uint8_t s_appearanceCount[4][CHAR_APPEARANCE_CAMPAIGNS][CHAR_APPEARANCE_SEXES][PROFESSIONS] = {
    {
        {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
        {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
    },
    {
        {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
        {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
        {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
    },
    {
        {{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
        {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
        {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
    },
    {
        {{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
        {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
        {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
    },
};

// How the choices of campaigns 1 and 2 of professions 1 to 6 turn into
// values: the listed values for the first choices, then choice + offset.
struct ValueMap {
    // The number of listed values in use; 0 means that every choice takes the offset.
    uint8_t count;
    // Sized for the longest list, the 11 hair values of profession 4 in campaign 1.
    uint8_t values[11];
    // Added to the choice itself, not to its distance past the list. It is 0 where the list covers
    // all choices.
    uint8_t offset;
};
// Professions 7 to 10 have choices in a single campaign, so their values are the choice numbers
// and need no map.
constexpr uint32_t MAPPED_PROFESSIONS = 6;

// [profession 1 to 6][campaign 1, 2]
constexpr ValueMap s_hairMap[MAPPED_PROFESSIONS][2] = {
    {{8, {5, 2, 0, 6, 3, 1, 4, 7}, 0}, {0, {}, 8}},
    {{8, {7, 8, 4, 0, 2, 3, 9, 10}, 0}, {0, {}, 11}},
    {{5, {5, 6, 3, 7, 1}, 0}, {0, {}, 8}},
    {{11, {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9}, 0}, {0, {}, 12}},
    {{8, {8, 7, 9, 10, 5, 11, 12, 13}, 0}, {0, {}, 14}},
    {{10, {10, 0, 4, 2, 11, 12, 1, 13, 6, 5}, 0}, {0, {}, 14}},
};
// A list may repeat a value of campaign 0: for profession 1, choice 5 of campaign 1 is value 0
// again.
constexpr ValueMap s_skinMap[MAPPED_PROFESSIONS][2] = {
    {{7, {8, 9, 10, 11, 12, 0, 13}, 0}, {0, {}, 14}},
    {{7, {7, 8, 9, 10, 11, 0, 12}, 0}, {0, {}, 13}},
    {{6, {7, 8, 9, 10, 11, 0}, 0}, {0, {}, 12}},
    {{6, {7, 8, 9, 10, 11, 0}, 0}, {0, {}, 12}},
    {{6, {6, 7, 8, 9, 10, 0}, 0}, {8, {11, 12, 13, 14, 15, 16, 17, 6}, 0}},
    {{6, {9, 10, 11, 12, 13, 0}, 0}, {0, {}, 14}},
};
// [sex][profession 1 to 6][campaign 1, 2]
constexpr ValueMap s_property2Map[CHAR_APPEARANCE_SEXES][MAPPED_PROFESSIONS][2] = {
    {
        {{0, {}, 9}, {2, {18, 0}, 17}},
        {{0, {}, 10}, {0, {}, 18}},
        {{1, {0}, 11}, {1, {0}, 18}},
        {{0, {}, 9}, {0, {}, 17}},
        {{0, {}, 8}, {0, {}, 16}},
        {{0, {}, 9}, {0, {}, 18}},
    },
    {
        {{0, {}, 10}, {0, {}, 20}},
        {{0, {}, 10}, {0, {}, 20}},
        {{10, {10, 11, 12, 13, 14, 15, 4, 16, 17, 18}, 0}, {8, {19, 20, 21, 4, 22, 23, 24, 25}, 0}},
        {{0, {}, 11}, {0, {}, 21}},
        {{0, {}, 10}, {0, {}, 20}},
        {{0, {}, 9}, {0, {}, 19}},
    },
};

// [profession 1 to 10]
constexpr uint8_t s_hairValueCount[PROFESSIONS] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
// Counts distinct values over all campaigns. Profession 1 has skin values 0 to 7 from campaign 0,
// 8 to 13 new in campaign 1 and 14 to 21 from campaign 2, which makes 22. A change to the choice
// counts or the maps must be carried over here.
constexpr uint8_t s_skinValueCount[PROFESSIONS] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
constexpr uint8_t s_property2ValueCount[CHAR_APPEARANCE_SEXES][PROFESSIONS] = {
    {26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
    {29, 29, 26, 32, 29, 28, 10, 10, 13, 11},
};

// One of the mapped properties for a sex: its count row in
// s_appearanceCount, its maps and its value counts.
struct MappedProperty {
    // A row of the table, not a property number: skin colour is property 7 but row 3.
    uint32_t countRow;
    // Indexed by profession - 1, then campaign - 1; there is no map for campaign 0.
    const ValueMap (*maps)[2];
    const uint8_t* valueCount;
};

// Hair and skin have equal choice counts for both sexes, so their callers pass sex 0 throughout.
MappedProperty Hair() { return {1, s_hairMap, s_hairValueCount}; }
MappedProperty Skin() { return {3, s_skinMap, s_skinValueCount}; }
// Indexes by sex at once, so the caller must have run CheckSex first.
MappedProperty Property2(uint32_t sex) { return {2, s_property2Map[sex], s_property2ValueCount[sex]}; }

// Two tests, so that each failure has its own check text. Profession 11 or more stops at the
// first. Profession 0 passes it, then wraps to a huge number in profession - 1 and fails the
// second.
bool CheckProfession(uint32_t profession) {
    return CONST_CHECK_INDEX(profession, CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS") &&
           CONST_CHECK_INDEX(profession - 1, PROFESSIONS, "profession");
}

bool CheckSex(uint32_t sex) { return CONST_CHECK_INDEX(sex, CHAR_APPEARANCE_SEXES, "sex <= 1"); }

// The value of a choice, or false when the choice is not one of the
// campaign's (arguments already checked but the choice).
bool ToValue(const MappedProperty& property, uint32_t choice, uint32_t campaign, uint32_t profession, uint32_t sex,
             uint32_t* value) {
    uint32_t choices = s_appearanceCount[property.countRow][campaign][sex][profession - 1];
    // Also rejects every choice where the profession has none in this campaign, as the count is
    // then 0.
    if (choice >= choices)
        return false;
    // Campaign 0 must leave here, because campaign - 1 below would wrap.
    if (campaign == 0 || profession > MAPPED_PROFESSIONS) {
        *value = choice;
        return true;
    }
    // For property 2, sex 0, profession 1, campaign 2 the map is {2, {18, 0}, 17}: choices 0 and 1
    // give 18 and 0, and choice 2 gives 2 + 17 = 19.
    const ValueMap& map = property.maps[profession - 1][campaign - 1];
    *value = choice < map.count ? map.values[choice] : choice + map.offset;
    return true;
}

// The sex must already be in range; campaign and profession are checked here, before they index
// the count table.
uint32_t ToValueChecked(const MappedProperty& property, uint32_t choice, uint32_t campaign, uint32_t profession,
                        uint32_t sex) {
    if (!CONST_CHECK_INDEX(campaign, CHAR_APPEARANCE_CAMPAIGNS, "chapter < 3") || !CheckProfession(profession))
        return 0;
    uint32_t value = 0;
    // ToValue would refuse the same choices, but silently; this test reports them.
    if (!CONST_CHECK_INDEX(choice, s_appearanceCount[property.countRow][campaign][sex][profession - 1],
                           "choice < appearance count"))
        return 0;
    // The result can be ignored, since the choice has just been tested against the same count.
    ToValue(property, choice, campaign, profession, sex, &value);
    return value;
}

// Clears both outputs before any check, so each failure leaves choice and campaign at 0.
bool FromValueChecked(const MappedProperty& property, uint32_t value, uint32_t profession, uint32_t sex,
                      uint32_t* choice, uint32_t* campaign) {
    *choice = 0;
    *campaign = 0;
    if (!CheckProfession(profession) ||
        !CONST_CHECK_INDEX(value, property.valueCount[profession - 1], "value < value count"))
        return false;
    // The ascending order decides which choice a shared value reads back as. Hair value 5 of
    // profession 1 is choice 5 of campaign 0 and choice 0 of campaign 1; the search stops at the
    // first.
    for (uint32_t c = 0; c < CHAR_APPEARANCE_CAMPAIGNS; ++c) {
        for (uint32_t k = 0; k < s_appearanceCount[property.countRow][c][sex][profession - 1]; ++k) {
            uint32_t v;
            // v is set only when ToValue succeeds, so the call must stay on the left of the
            // comparison.
            if (ToValue(property, k, c, profession, sex, &v) && v == value) {
                *choice = k;
                *campaign = c;
                return true;
            }
        }
    }
    // Every value below the count has a choice: the tables guarantee it
    // (the tests check each profession).
    return false;
}

}  // namespace

TextStringId ConstCharGetProfessionName(uint32_t profession) {
    return Name(s_charProfession, profession, "profession < arrsize(s_charProfession)");
}

TextStringId ConstCharGetProfessionAbbrev(uint32_t profession) {
    return Name(s_charProfessionAbbrev, profession, "profession < arrsize(s_charProfessionAbbrev)");
}

// Professions 0 to 6 also have chapter 0, so the result alone does not reveal a bad profession.
uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    const uint32_t* chapter = CONST_TABLE_ROW(s_profChapter, profession, "profession < arrsize(s_profChapter)");
    return chapter ? *chapter : 0;
}

TextStringId ConstCharGetConditionName(uint32_t condition) {
    return Name(s_charCondition, condition, "condition < arrsize(s_charCondition)");
}

TextStringId ConstCharGetDamageName(uint32_t damage) {
    const TextStringId(*row)[2] = CONST_TABLE_ROW(s_charDamage, damage, "damage < arrsize(s_charDamage)");
    return row ? (*row)[0] : TEXT_STRING_NONE;
}

TextStringId ConstCharGetDamageName2(uint32_t damage) {
    const TextStringId(*row)[2] = CONST_TABLE_ROW(s_charDamage, damage, "damage < arrsize(s_charDamage)");
    return row ? (*row)[1] : TEXT_STRING_NONE;
}

TextStringId ConstCharGetFactionName(uint32_t faction) {
    return Name(s_charFaction, faction, "faction < arrsize(s_charFaction)");
}

TextStringId ConstCharGetKindName(uint32_t kind) { return Name(s_charKind, kind, "kind < arrsize(s_charKind)"); }

TextStringId ConstCharGetKindSlayingName(uint32_t kind) {
    return Name(s_charKindSlaying, kind, "kind < arrsize(s_charKindSlaying)");
}

// One unsigned test covers both ends: medal 0 wraps to 4294967295 and medal 4 becomes 3, and
// neither is below 3.
TextStringId ConstCharGetMissionMedalName(uint32_t missionMedal) {
    // Medal 0 is no medal, and has no name.
    if (!CONST_CHECK_INDEX(missionMedal - 1, CHAR_MISSION_MEDALS - 1, "missionMedal != CHAR_MISSION_MEDAL_NONE"))
        return TEXT_STRING_NONE;
    return s_charMissionMedal[missionMedal];
}

uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t campaign, uint32_t profession, uint32_t sex) {
    if (!CONST_CHECK_INDEX(appearance, CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES") ||
        !CONST_CHECK_INDEX(campaign, CHAR_APPEARANCE_CAMPAIGNS, "chapter < 3") || !CheckProfession(profession) ||
        !CheckSex(sex))
        return 0;
    // Turns the property number into a table row by searching, as the numbers have gaps.
    // Properties 3 to 6 are valid but match no row, so they end in the plain 0 below.
    for (uint32_t row = 0; row < std::size(s_appearanceProperty); ++row)
        if (s_appearanceProperty[row] == appearance)
            return s_appearanceCount[row][campaign][sex][profession - 1];
    return 0;
}

uint32_t ConstCharHairColorToValue(uint32_t choice, uint32_t campaign, uint32_t profession) {
    return ToValueChecked(Hair(), choice, campaign, profession, 0);
}

uint32_t ConstCharSkinColorToValue(uint32_t choice, uint32_t campaign, uint32_t profession) {
    return ToValueChecked(Skin(), choice, campaign, profession, 0);
}

// Sex is tested here because Property2 picks its maps by sex before ToValueChecked runs.
uint32_t ConstCharProperty2ToValue(uint32_t choice, uint32_t campaign, uint32_t profession, uint32_t sex) {
    if (!CheckSex(sex))
        return 0;
    return ToValueChecked(Property2(sex), choice, campaign, profession, sex);
}

bool ConstCharHairColorFromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign) {
    return FromValueChecked(Hair(), value, profession, 0, choice, campaign);
}

bool ConstCharSkinColorFromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign) {
    return FromValueChecked(Skin(), value, profession, 0, choice, campaign);
}

bool ConstCharProperty2FromValue(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign,
                                 uint32_t sex) {
    // FromValueChecked is not reached with a bad sex, so the outputs are cleared here to keep the
    // same result on failure.
    if (!CheckSex(sex)) {
        *choice = 0;
        *campaign = 0;
        return false;
    }
    return FromValueChecked(Property2(sex), value, profession, sex, choice, campaign);
}

uint32_t ConstCharHairColorValueCount(uint32_t profession) {
    return CheckProfession(profession) ? s_hairValueCount[profession - 1] : 0;
}

uint32_t ConstCharSkinColorValueCount(uint32_t profession) {
    return CheckProfession(profession) ? s_skinValueCount[profession - 1] : 0;
}

// Both checks come before the table read. A bad profession ends the test, so a bad sex beside it
// is not checked.
uint32_t ConstCharProperty2ValueCount(uint32_t profession, uint32_t sex) {
    return CheckProfession(profession) && CheckSex(sex) ? s_property2ValueCount[sex][profession - 1] : 0;
}
