/*
 * Tests the item, store, account and address tables through their public accessors. Range tests
 * probe ids at and just past the end of a table, and ExpectLoggedOutOfRange ties a failure to the
 * text of its check, so rewording a check in the code means changing it here too. The other tests
 * hold the expected ids and orders as literal lists, so a deliberate change of the data has to be
 * repeated in them. The address tests at the end use the ConstTextTest fixture because they
 * compare coded text.
 */
#include "engine/text/text.h"
#include "game/const/account.h"
#include "game/const/codedtext_test_util.h"
#include "game/const/const_test_util.h"
#include "game/const/item.h"
#include "game/const/store.h"
#include "testing/zv_test.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Each accessor answers for its last id and logs and answers empty for the
// row count.
TEST(ConstItem, AccessorsStopAtTheirCount) {
    struct Case {
        const char* check;
        uint32_t count;
        // Called with valid ids and with the count itself, so it must give true below the count
        // and false at it.
        std::function<bool(uint32_t)> answers;   // false: the empty answer
    };
    // The attribute, description and feature cases also accept an empty text below the count,
    // because a valid row may have no text. Their empty answer is therefore only required at the
    // count.
    const std::vector<Case> cases = {
        {"attribute < ITEM_ATTRIBUTES", ITEM_ATTRIBUTES,
         [](uint32_t i) { return ConstItemGetAttributeName(i) != TEXT_STRING_NONE || i < ITEM_ATTRIBUTES; }},
        {"description < ITEM_DESCRIPTIONS", ITEM_DESCRIPTIONS,
         [](uint32_t i) { return ConstItemGetDescription(i) != TEXT_STRING_NONE || i < ITEM_DESCRIPTIONS; }},
        {"book < ITEM_BOOKS", ITEM_BOOKS, [](uint32_t i) { return ConstItemGetBook(i) != nullptr; }},
        {"element < ITEM_ELEMENTS", ITEM_ELEMENTS, [](uint32_t i) { return ConstItemGetElement(i) != nullptr; }},
        {"formula < ITEM_FORMULAS", ITEM_FORMULAS, [](uint32_t i) { return ConstItemGetFormula(i) != nullptr; }},
        {"index < ITEM_PVP_ITEM_COUNT", ITEM_PVP_ITEM_COUNT,
         [](uint32_t i) { return ConstItemPvpGetItem(i) != nullptr; }},
        {"unlockIndex < ITEM_PVP_UNLOCK_COUNT", ITEM_PVP_UNLOCK_COUNT,
         [](uint32_t i) { return ConstItemPvpGetUnlock(i) != nullptr; }},
        {"index < arrsize(s_store)", CONST_STORE_ROWS, [](uint32_t i) { return ConstStoreGetData(i) != nullptr; }},
        {"chapter < CHAPTERS", CHAPTERS,
         [](uint32_t i) {
             // The three texts of a chapter must be present or absent together, so a single result
             // can stand for all of them.
             bool a = ConstChapterGetTextA(i) != TEXT_STRING_NONE, b = ConstChapterGetTextB(i) != TEXT_STRING_NONE;
             bool c = ConstChapterGetTextC(i) != TEXT_STRING_NONE;
             EXPECT_TRUE(a == b && b == c) << i;
             return a;
         }},
        {"accountFeature < ACCOUNT_FEATURES", ACCOUNT_FEATURES,
         [](uint32_t i) { return ConstAccountGetFeatureName(i) != TEXT_STRING_NONE || i < ACCOUNT_FEATURES; }},
        {"promotion < ACCOUNT_PROMOTIONS", ACCOUNT_PROMOTIONS,
         [](uint32_t i) {
             // The number decides whether the promotion counts as answered, and the name and
             // description must agree with it. Code 79 has a description of its own, so using it
             // here shows that an invalid promotion stays empty even with such a code.
             bool number = ConstAccountGetPromotionNumber(i) != 0;
             EXPECT_EQ(ConstAccountGetPromotionName(i, 0) != TEXT_STRING_NONE, number) << i;
             EXPECT_EQ(ConstAccountGetPromotionDesc(i, 79) != TEXT_STRING_NONE, number) << i;
             return number;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.answers(0)) << c.check;
        // The last valid id catches a limit that is one too low, and the count itself, tested
        // next, one that is too high.
        EXPECT_TRUE(c.answers(c.count - 1)) << c.check;
        ExpectLoggedOutOfRange(c.check, [&] { EXPECT_FALSE(c.answers(c.count)) << c.check; });
    }
}

TEST(ConstItem, StarterItemsByTypeCampaignAndProfession) {
    // The first two cases are the corners of the table, rows 0 and 329. Each of the others breaks
    // one rule only, so the check expected in the log is certain.
    struct Case {
        uint32_t type, campaign, profession;
        const char* check;   // null: in range
    } cases[] = {
        {0, 1, 0, nullptr},
        {5, 5, 10, nullptr},
        {0, 0, 1, "chapter && chapter <= MISSION_CHAPTER_COUNT"},
        {0, 6, 1, "chapter && chapter <= MISSION_CHAPTER_COUNT"},
        {0, 1, 11, "profession < CHAR_PROFESSIONS"},
        {6, 1, 1, "type < ITEM_STARTER_TYPES"},
    };
    for (const Case& c : cases) {
        // Starts at a value other than 0, so that the tests below notice a call that never writes
        // it.
        uint32_t second = 7;
        if (!c.check) {
            // Both corner rows hold 0 in both values, so real data in those rows of
            // itemstarter.inc would change these expectations.
            EXPECT_EQ(ConstItemGetStarter(c.type, c.campaign, c.profession, &second), 0u);
            // The second value is optional, so null must be accepted.
            EXPECT_EQ(ConstItemGetStarter(c.type, c.campaign, c.profession, nullptr), 0u);
            EXPECT_EQ(second, 0u);
            continue;
        }
        ExpectLoggedOutOfRange(c.check, [&] {
            EXPECT_EQ(ConstItemGetStarter(c.type, c.campaign, c.profession, &second), 0u);
            EXPECT_EQ(second, 0u);
        });
    }
}

TEST(ConstItem, PlaceholderRowsAreNeutral) {
    for (uint32_t i = 0; i < ITEM_BOOKS; ++i)
        EXPECT_EQ(ConstItemGetBook(i)->id, ITEM_BOOKS) << i;   // no book
    // A set drops duplicates, so its size equals the row count only if all 390 keys differ.
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        keys.insert(ConstItemPvpGetUnlock(i)->key);
    EXPECT_EQ(keys.size(), ITEM_PVP_UNLOCK_COUNT);
}

TEST(ConstStore, CategoriesInTheOrderTheStoreShows) {
    // The numbers are row indices in the store table, in display order. The lists have 36 and 64
    // entries and together name each row from 0 to 99 once.
    const std::vector<uint32_t> want[2] = {
        {33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44,
         67, 31, 32, 63, 34, 35},
        {29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51, 52, 53, 54, 55, 56, 57,
         58, 59, 60, 61, 62, 22, 42, 20, 19, 50, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
         80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99},
    };
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    for (uint32_t category = 0; category < 2; ++category) {
        const ConstStoreData* const* first;
        const ConstStoreData* const* last;
        ASSERT_TRUE(ConstStoreGetCategory(category, &first, &last));
        std::vector<uint32_t> rows;
        // The last pointer is inclusive: it points at the final entry, not one past it, hence the
        // <=.
        for (const ConstStoreData* const* row = first; row <= last; ++row) {
            EXPECT_EQ((*row)->category, category);
            // The entries are pointers into the store table, so their distance from row 0 is the
            // row index.
            rows.push_back(uint32_t(*row - ConstStoreGetData(0)));
        }
        EXPECT_EQ(rows, want[category]);
    }
    // The pointers start uninitialised, so the null checks hold only if the failing call sets both
    // of them.
    ExpectLoggedOutOfRange("category < s_categories", [] {
        const ConstStoreData* const* first;
        const ConstStoreData* const* last;
        EXPECT_FALSE(ConstStoreGetCategory(2, &first, &last));
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(last, nullptr);
    });
}

// The type matters in mode 2: types 2, 3, 4 and 5 give 3, 5, 4 and 6, while the other types tried,
// up to the largest value, give 2. The cases for modes 0, 1 and 3 give 1.
TEST(ConstStore, QuantityCodes) {
    struct Case {
        uint32_t mode, type, code;
    } cases[] = {{0, 2, 1}, {1, 3, 1}, {3, 4, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 3},
                 {2, 3, 5}, {2, 4, 4}, {2, 5, 6}, {2, 6, 2}, {2, 0xFFFFFFFF, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ConstStoreGetQuantityCode(c.mode, c.type), c.code) << c.mode << "/" << c.type;
}

// The ids follow no formula, so they are listed in full: chapter 1 has 41845, 2155 and 40923. A
// larger CHAPTERS needs another entry in each list, since the loop indexes them by chapter.
TEST(ConstAccount, CampaignTexts) {
    const TextStringId a[] = {41844, 41845, 41846, 41847, 57896, 72577};
    const TextStringId b[] = {2153, 2155, 40924, 40926, 57897, 72578};
    const TextStringId c[] = {2154, 40923, 40925, 40927, 57898, 72579};
    for (uint32_t chapter = 0; chapter < CHAPTERS; ++chapter) {
        EXPECT_EQ(ConstChapterGetTextA(chapter), a[chapter]);
        EXPECT_EQ(ConstChapterGetTextB(chapter), b[chapter]);
        EXPECT_EQ(ConstChapterGetTextC(chapter), c[chapter]);
    }
}

TEST(ConstAccount, FeatureNames) {
    for (uint32_t feature = 0; feature < ACCOUNT_FEATURES; ++feature) {
        TextStringId want = TEXT_STRING_NONE;
        // Features 44 and 45 share the names of 2 and 3, and the names of 4 and 5 run in reverse.
        // A feature not listed must have no name.
        switch (feature) {
        case 1: want = 2073; break;
        case 2: case 44: want = 2074; break;
        case 3: case 45: want = 2075; break;
        case 4: want = 2077; break;
        case 5: want = 2076; break;
        case 36: want = 78987; break;
        }
        EXPECT_EQ(ConstAccountGetFeatureName(feature), want) << feature;
    }
}

TEST(ConstAccount, PromotionsAndCodes) {
    // Indexed by promotion, with repeats on purpose: 0, 3 and 4 share one name and number. The
    // list needs an entry for every promotion up to ACCOUNT_PROMOTIONS.
    struct Promotion {
        TextStringId name;
        uint32_t number;
    } promotions[] = {{91, 164429},    {92, 164431},    {51763, 205456}, {91, 164429},    {91, 164429},
                      {92, 164431},    {51763, 205456}, {57877, 326477}, {82798, 257830}, {82798, 257830}};
    for (uint32_t p = 0; p < ACCOUNT_PROMOTIONS; ++p) {
        EXPECT_EQ(ConstAccountGetPromotionName(p, 0), promotions[p].name) << p;
        EXPECT_EQ(ConstAccountGetPromotionNumber(p), promotions[p].number) << p;
        EXPECT_EQ(ConstAccountGetPromotionDesc(p, 0), 73491u) << p;
        // Codes with texts of their own.
        EXPECT_EQ(ConstAccountGetPromotionName(p, 79), 82764u);
        // Code 81 replaces the description only; the name stays that of the promotion, unlike code
        // 79, which replaces both.
        EXPECT_EQ(ConstAccountGetPromotionName(p, 81), promotions[p].name);
        EXPECT_EQ(ConstAccountGetPromotionDesc(p, 79), 82766u);
        EXPECT_EQ(ConstAccountGetPromotionDesc(p, 81), 88083u);
        EXPECT_EQ(ConstAccountGetPromotionDesc(p, 82), 88082u);
        // Code 80 lies between codes with descriptions of their own but must still give the common
        // one, as code 0 does.
        EXPECT_EQ(ConstAccountGetPromotionDesc(p, 80), 73491u);
    }

    // The codes sit on both sides of each change. Code 78 has three texts of its own; 79 and 97
    // share the first text, and 77 and 98 give the same texts as code 0. Among these codes only 79
    // to 82 have a number.
    struct Code {
        uint32_t code;
        TextStringId text, textB, textC;
        uint32_t number;
    } codes[] = {
        {0, 81955, 81953, 81954, 0},          {77, 81955, 81953, 81954, 0},     {78, 82404, 82799, 82800, 0},
        {79, 82405, 81953, 81954, 345011},    {80, 82405, 81953, 81954, 344388}, {81, 82405, 81953, 81954, 359267},
        {82, 82405, 81953, 81954, 359265},    {97, 82405, 81953, 81954, 0},     {98, 81955, 81953, 81954, 0},
    };
    for (const Code& c : codes) {
        EXPECT_EQ(ConstAccountGetCodeText(c.code), c.text) << c.code;
        EXPECT_EQ(ConstAccountGetCodeTextB(c.code), c.textB) << c.code;
        EXPECT_EQ(ConstAccountGetCodeTextC(c.code), c.textC) << c.code;
        EXPECT_EQ(ConstAccountGetCodeNumber(c.code), c.number) << c.code;
    }
}

using ConstAddress = ConstTextTest;

TEST_F(ConstAddress, CountriesAndStates) {
    const char16_t* firstCountries[] = {u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY",
                                        u"BE", u"BA", u"BR", u"BG", u"CA", u"CL", u"CN", u"CO"};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::u16string(ConstCountryGetCode(i)), firstCountries[i]) << i;
    EXPECT_NE(ConstCountryGetCode(195), nullptr);
    EXPECT_EQ(CodedCopy(ConstCountryGetName(0)), std::u16string(TextEncodeId(203)));
    // Country names are consecutive strings from 203, so the last country, 195, has string 398.
    EXPECT_EQ(CodedCopy(ConstCountryGetName(195)), std::u16string(TextEncodeId(203 + 195)));
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetName(196), nullptr);

    // The order matters as well as the codes, because the index selects the state. There are 61
    // codes, so the final one has index 60.
    const std::u16string states =
        u"AL AK AS AZ AR CA CZ CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MP MD MA MI MN MS MO MT NE NV NH NJ "
        u"NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VI VA WA WV WI WY AE AA AP Ot";
    std::u16string got;
    // Joins the codes with a space before each but the first, so that one comparison shows a
    // missing, extra or misplaced code.
    for (uint32_t i = 0; i < CONST_STATES; ++i)
        got += (i ? u" " : u"") + std::u16string(ConstStateGetCode(i));
    EXPECT_EQ(got, states);
    EXPECT_EQ(CodedCopy(ConstStateGetName(60)), std::u16string(TextEncodeId(40460)));
    EXPECT_EQ(ConstStateGetCode(61), nullptr);
    EXPECT_EQ(ConstStateGetName(61), nullptr);
}

}  // namespace
