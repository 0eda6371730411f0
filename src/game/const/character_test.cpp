/*
 * Tests the character tables through their public getters. The name tests compare whole tables
 * with literal copies and probe ids beyond them. The appearance tests fix sample counts and
 * values, then run every choice of the mapped properties to a stored value and back, which ties
 * together the choice counts, the maps and the value counts. Bad arguments go through
 * ExpectLoggedOutOfRange with the text of the check expected to fail, so those strings must match
 * the ones in the getters exactly.
 */
#include "game/const/character.h"

#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

#include <set>
#include <vector>

namespace {

// Covers the getters that share one shape, an id in and a text id out, with a single loop over the
// cases.
TEST(CharNames, Tables) {
    using Getter = TextStringId (*)(uint32_t);
    struct Case {
        const char* check;
        Getter get;
        // The expected ids in index order; their number also sets where the out of range probe
        // begins.
        std::vector<TextStringId> ids;
    } cases[] = {
        {"profession < arrsize(s_charProfession)", ConstCharGetProfessionName,
         {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549}},
        {"profession < arrsize(s_charProfessionAbbrev)", ConstCharGetProfessionAbbrev,
         {2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554}},
        {"condition < arrsize(s_charCondition)", ConstCharGetConditionName,
         {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984}},
        {"damage < arrsize(s_charDamage)", ConstCharGetDamageName,
         {2001, 2002, 2003, 2004, 2006, 2007, 2008, 2009, 2010, 2012, 2013, 2005, 2011, 2009}},
        {"damage < arrsize(s_charDamage)", ConstCharGetDamageName2,
         {2014, 2015, 2016, 2017, 2019, 2020, 2021, 2022, 2023, 2025, 2026, 2018, 2024, 2022}},
        {"faction < arrsize(s_charFaction)", ConstCharGetFactionName, {27709, 27710, 27711, 95122}},
        {"kind < arrsize(s_charKind)", ConstCharGetKindName,
         {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034}},
        {"kind < arrsize(s_charKindSlaying)", ConstCharGetKindSlayingName,
         {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(c.get(i), c.ids[i]) << c.check << " " << i;
        // Each table its own bad index, so that the log keeps every line.
        uint32_t bad = uint32_t(c.ids.size()) + uint32_t(&c - cases);
        // The probe is the table size plus the case's position. The two damage getters share a
        // check text but sit at positions 3 and 4, so they probe 17 and 18.
        ExpectLoggedOutOfRange(c.check, [&] { EXPECT_EQ(c.get(bad), TEXT_STRING_NONE) << c.check; });
    }
}

// These two stand apart from the table above: the chapter getter answers 0 for a bad id, and
// medals have a bad id at both ends.
TEST(CharNames, ChaptersAndMedals) {
    const uint32_t chapters[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
        EXPECT_EQ(ConstCharGetProfessionChapter(profession), chapters[profession]) << profession;
    ExpectLoggedOutOfRange("profession < arrsize(s_profChapter)",
                           [] { EXPECT_EQ(ConstCharGetProfessionChapter(CHAR_PROFESSIONS), 0u); });

    EXPECT_EQ(ConstCharGetMissionMedalName(1), 33633u);
    EXPECT_EQ(ConstCharGetMissionMedalName(2), 33635u);
    EXPECT_EQ(ConstCharGetMissionMedalName(3), 33634u);
    // Medal 0 and medal 4 fail the same check, one below the range and one above it.
    ExpectLoggedOutOfRange("missionMedal != CHAR_MISSION_MEDAL_NONE",
                           [] { EXPECT_EQ(ConstCharGetMissionMedalName(CHAR_MISSION_MEDAL_NONE), TEXT_STRING_NONE); });
    ExpectLoggedOutOfRange("missionMedal != CHAR_MISSION_MEDAL_NONE",
                           [] { EXPECT_EQ(ConstCharGetMissionMedalName(4), TEXT_STRING_NONE); });
}

// Samples each property that has choices in several campaigns, and expects a plain 0 from
// properties 3 to 6.
TEST(Appearance, Counts) {
    struct Case {
        uint32_t appearance, campaign, profession, sex, count;
    } cases[] = {
        {3, 0, 1, 0, 0},    // not a property with choices
        {0, 0, 7, 0, 0},    // profession 7 has no choices in campaign 0
        {0, 0, 1, 0, 9},    {0, 0, 1, 1, 16},   {0, 1, 6, 1, 8},   {0, 2, 9, 0, 10},  {0, 2, 10, 1, 9},
        {1, 0, 4, 0, 11},   {1, 0, 4, 1, 11},   {1, 1, 7, 1, 7},   {1, 2, 9, 0, 16},
        {2, 0, 3, 0, 12},   {2, 0, 4, 1, 11},   {2, 2, 10, 0, 12}, {2, 2, 9, 1, 13},
        {7, 0, 6, 0, 9},    {7, 1, 8, 1, 7},    {7, 2, 5, 0, 8},
        {4, 1, 1, 0, 0},    {5, 1, 1, 0, 0},    {6, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstCharGetAppearanceCount(c.appearance, c.campaign, c.profession, c.sex), c.count)
            << c.appearance << " " << c.campaign << " " << c.profession << " " << c.sex;

    // Each row breaks one argument and keeps the others in range, so only the named check can
    // fail. Profession has two rows, because 0 and CHAR_PROFESSIONS fail different checks.
    struct Bad {
        const char* check;
        uint32_t appearance, campaign, profession, sex;
    } bad[] = {
        {"appearance < CHAR_APPEARANCES", CHAR_APPEARANCES, 0, 1, 0},
        {"chapter < 3", 0, 3, 1, 0},
        {"profession", 0, 0, 0, 0},
        {"profession < CHAR_PROFESSIONS", 0, 0, CHAR_PROFESSIONS, 0},
        {"sex <= 1", 0, 0, 1, 2},
    };
    for (const Bad& b : bad)
        ExpectLoggedOutOfRange(b.check, [&] {
            EXPECT_EQ(ConstCharGetAppearanceCount(b.appearance, b.campaign, b.profession, b.sex), 0u) << b.check;
        });
}

// One of the three mapped properties, for one sex.
struct Mapped {
    // Labels the failure messages, since one loop serves all entries.
    const char* name;
    uint32_t appearance;
    // Passed to every call, the choice count included; hair and skin use 0 and their wrappers drop
    // it.
    uint32_t sex;
    // The signature of the property 2 functions, the widest of the three, so that these can be
    // stored directly.
    uint32_t (*toValue)(uint32_t choice, uint32_t campaign, uint32_t profession, uint32_t sex);
    bool (*fromValue)(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* campaign, uint32_t sex);
    uint32_t (*valueCount)(uint32_t profession, uint32_t sex);
};

// The lambdas capture nothing, which lets them convert to plain function pointers. Property 2
// appears once per sex because its maps and value counts differ by sex.
const Mapped s_mapped[] = {
    {"hair", CHAR_APPEARANCE_HAIR_COLOR, 0,
     [](uint32_t k, uint32_t c, uint32_t p, uint32_t) { return ConstCharHairColorToValue(k, c, p); },
     [](uint32_t v, uint32_t p, uint32_t* k, uint32_t* c, uint32_t) { return ConstCharHairColorFromValue(v, p, k, c); },
     [](uint32_t p, uint32_t) { return ConstCharHairColorValueCount(p); }},
    {"skin", CHAR_APPEARANCE_SKIN_COLOR, 0,
     [](uint32_t k, uint32_t c, uint32_t p, uint32_t) { return ConstCharSkinColorToValue(k, c, p); },
     [](uint32_t v, uint32_t p, uint32_t* k, uint32_t* c, uint32_t) { return ConstCharSkinColorFromValue(v, p, k, c); },
     [](uint32_t p, uint32_t) { return ConstCharSkinColorValueCount(p); }},
    {"property 2, sex 0", CHAR_APPEARANCE_PROPERTY2, 0, ConstCharProperty2ToValue, ConstCharProperty2FromValue,
     ConstCharProperty2ValueCount},
    {"property 2, sex 1", CHAR_APPEARANCE_PROPERTY2, 1, ConstCharProperty2ToValue, ConstCharProperty2FromValue,
     ConstCharProperty2ValueCount},
};

// Checks the tables against each other without expected literals: every choice must give a value
// below the value count, and together the choices must reach each value. This is what lets the
// reverse search in character.cpp count on finding a choice for any value in range.
TEST(Appearance, ValuesFillTheRangeAndReadBackAsTheEarliestChoice) {
    for (const Mapped& m : s_mapped) {
        // Starts at 1, as profession 0 has no appearance.
        for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            uint32_t n = m.valueCount(profession, m.sex);
            std::set<uint32_t> values;
            for (uint32_t campaign = 0; campaign < CHAR_APPEARANCE_CAMPAIGNS; ++campaign) {
                // The count is 0 where a profession has no choices in a campaign, and the inner
                // loop is then skipped.
                uint32_t choices = ConstCharGetAppearanceCount(m.appearance, campaign, profession, m.sex);
                for (uint32_t choice = 0; choice < choices; ++choice) {
                    uint32_t value = m.toValue(choice, campaign, profession, m.sex);
                    // An assertion, not an expectation: with a value out of range the read back
                    // below would fail as well and bury the cause.
                    ASSERT_LT(value, n) << m.name << " profession " << profession << " " << campaign << "/" << choice;
                    // Reading back gives this choice, or an earlier campaign's
                    // choice with the same value.
                    uint32_t backChoice = 99, backCampaign = 99;
                    ASSERT_TRUE(m.fromValue(value, profession, &backChoice, &backCampaign, m.sex));
                    // Within the same campaign the very same choice must return, so this also
                    // fails if two choices of one campaign share a value. For hair of profession
                    // 1, all 8 choices of campaign 1 read back as campaign 0.
                    EXPECT_TRUE(backCampaign < campaign || (backCampaign == campaign && backChoice == choice))
                        << m.name << " profession " << profession << " " << campaign << "/" << choice;
                    // An earlier choice is acceptable only if it stands for the same value.
                    EXPECT_EQ(m.toValue(backChoice, backCampaign, profession, m.sex), value);
                    values.insert(value);
                }
            }
            // All values are below n, so n distinct ones must be exactly 0 to n - 1. Hair of
            // profession 1 has 8 + 8 + 16 = 32 choices but 24 values, as campaign 1 repeats those
            // of campaign 0.
            EXPECT_EQ(values.size(), n) << m.name << " profession " << profession;   // 0 to n - 1, no gaps
        }
    }
}

// Fixes single values as literals. Tables that were changed consistently would still pass the
// range test above, but not this one.
TEST(Appearance, GivenValues) {
    EXPECT_EQ(ConstCharHairColorToValue(0, 1, 1), 5u);
    // 99 is neither a choice nor a campaign, so outputs left unwritten would show.
    uint32_t choice = 99, campaign = 99;
    EXPECT_TRUE(ConstCharHairColorFromValue(5, 1, &choice, &campaign));
    EXPECT_EQ(choice, 5u);
    EXPECT_EQ(campaign, 0u);

    // Choice 7 is the last of the 8 listed values and repeats value 6. Campaign 0 stops at value 5
    // for this profession, so the read back finds choice 0 of campaign 1.
    EXPECT_EQ(ConstCharSkinColorToValue(7, 2, 5), 6u);
    EXPECT_TRUE(ConstCharSkinColorFromValue(6, 5, &choice, &campaign));
    EXPECT_EQ(choice, 0u);
    EXPECT_EQ(campaign, 1u);

    EXPECT_EQ(ConstCharHairColorToValue(3, 2, 9), 3u);   // profession 9 has only campaign 2
    // These three lines cross from the listed values to the offset: 18 and 0 are listed, then
    // choice 2 gives 2 + 17 = 19.
    EXPECT_EQ(ConstCharProperty2ToValue(0, 2, 1, 0), 18u);
    EXPECT_EQ(ConstCharProperty2ToValue(1, 2, 1, 0), 0u);
    EXPECT_EQ(ConstCharProperty2ToValue(2, 2, 1, 0), 19u);
    // The value in the middle of a list that campaign 0 already has; it reads back as choice 4
    // there.
    EXPECT_EQ(ConstCharProperty2ToValue(6, 1, 3, 1), 4u);
    EXPECT_TRUE(ConstCharProperty2FromValue(4, 3, &choice, &campaign, 1));
    EXPECT_EQ(choice, 4u);
    EXPECT_EQ(campaign, 0u);

    const uint32_t hair[] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
    const uint32_t skin[] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
    const uint32_t property2[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12}, {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        EXPECT_EQ(ConstCharHairColorValueCount(profession), hair[profession - 1]);
        EXPECT_EQ(ConstCharSkinColorValueCount(profession), skin[profession - 1]);
        EXPECT_EQ(ConstCharProperty2ValueCount(profession, 0), property2[0][profession - 1]);
        EXPECT_EQ(ConstCharProperty2ValueCount(profession, 1), property2[1][profession - 1]);
    }
}

// Feeds the conversions arguments that each fail one check. Where a check text was already used in
// the tests above, the bad number here is a different one.
TEST(Appearance, ArgumentsFromOutside) {
    uint32_t choice = 99, campaign = 99;
    ExpectLoggedOutOfRange("value < value count", [&] {
        // Profession 1 has hair values 0 to 23, so 24 is the first one beyond. The outputs enter
        // as 99 and must come back as 0.
        EXPECT_FALSE(ConstCharHairColorFromValue(24, 1, &choice, &campaign));
        EXPECT_EQ(choice, 0u);
        EXPECT_EQ(campaign, 0u);
    });
    ExpectLoggedOutOfRange("profession < CHAR_PROFESSIONS",
                           [&] { EXPECT_FALSE(ConstCharSkinColorFromValue(0, 40, &choice, &campaign)); });
    ExpectLoggedOutOfRange("profession < CHAR_PROFESSIONS",
                           [] { EXPECT_EQ(ConstCharHairColorToValue(0, 0, CHAR_PROFESSIONS + 3), 0u); });
    ExpectLoggedOutOfRange("chapter < 3", [] { EXPECT_EQ(ConstCharSkinColorToValue(0, 4, 1), 0u); });
    // Even choice 0 is out of range here, because profession 9 has no hair choices in campaign 0.
    ExpectLoggedOutOfRange("choice < appearance count", [] { EXPECT_EQ(ConstCharHairColorToValue(0, 0, 9), 0u); });
    ExpectLoggedOutOfRange("sex <= 1", [] { EXPECT_EQ(ConstCharProperty2ValueCount(1, 5), 0u); });
    // The sex must be refused before it selects a map, although value 0 and profession 1 are fine.
    ExpectLoggedOutOfRange("sex <= 1", [&] { EXPECT_FALSE(ConstCharProperty2FromValue(0, 1, &choice, &campaign, 6)); });
}

}  // namespace
