/*
 * Answers lookups by id from constant tables: campaign texts, account feature names, promotions,
 * countries and states. A campaign, feature or promotion id goes through CONST_TABLE_ROW, and the
 * getter turns the null of a bad id into TEXT_STRING_NONE or 0. The promotion code is a second key
 * that is only compared, and it replaces or supplies some texts and numbers. Nothing here changes
 * at run time, so the calls need no order.
 */
#include "game/const/account.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

struct ChapterTexts {
    TextStringId a, b, c;
};
const ChapterTexts s_chapterText[] = {
    {41844, 2153, 2154}, {41845, 2155, 40923},  {41846, 40924, 40925},
    {41847, 40926, 40927}, {57896, 57897, 57898}, {72577, 72578, 72579},
};
// The array takes its size from its rows, so a row added or lost without a change to CHAPTERS
// stops the build.
static_assert(std::size(s_chapterText) == CHAPTERS);

struct FeatureName {
    uint32_t feature;
    TextStringId name;
};
// Features 2 and 44 share name 2074, and 3 and 45 share 2075, so a name does not identify a
// feature.
constexpr FeatureName s_featureNames[] = {
    {1, 2073}, {2, 2074}, {44, 2074}, {3, 2075}, {45, 2075}, {4, 2077}, {5, 2076}, {36, 78987},
};

// The array sits in a struct because a function cannot return a bare array.
struct FeatureTable {
    TextStringId name[ACCOUNT_FEATURES];
};
constexpr FeatureTable MakeFeatureTable() {
    FeatureTable table = {};
    // Must run before the names go in: it makes a feature missing from the list answer as
    // nameless, without relying on the zero fill.
    for (TextStringId& name : table.name)
        name = TEXT_STRING_NONE;
    for (const FeatureName& entry : s_featureNames)
        table.name[entry.feature] = entry.name;
    return table;
}
// Built at compile time, where a listed feature of ACCOUNT_FEATURES or more is an error and not a
// stray write.
constexpr FeatureTable s_accountFeature = MakeFeatureTable();

struct Promotion {
    TextStringId name;
    uint32_t number;
    TextStringId description;
};
// Indexed by promotion. Some rows are equal (0, 3 and 4, for one), but each must stay to keep the
// later ids in place.
const Promotion s_promotion[] = {
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {91, 164429, 73491},
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {57877, 326477, 73491},
    {82798, 257830, 73491}, {82798, 257830, 73491},
};
static_assert(std::size(s_promotion) == ACCOUNT_PROMOTIONS);

// Promotion codes whose messages carry texts of their own.
constexpr uint32_t PROMOTION_CODE_78 = 78;
constexpr uint32_t PROMOTION_CODE_79 = 79;
constexpr uint32_t PROMOTION_CODE_80 = 80;
constexpr uint32_t PROMOTION_CODE_81 = 81;
constexpr uint32_t PROMOTION_CODE_82 = 82;
constexpr uint32_t PROMOTION_CODE_97 = 97;

const char16_t* const s_country[] = {
#include "country.inc"
};
static_assert(std::size(s_country) == CONST_COUNTRIES);
// Names are consecutive text ids in the order of the list: index 0 is 203, index 195 is 398.
// Reordering the list would pair codes with the wrong names.
constexpr TextStringId COUNTRY_NAME_FIRST = 203;

const char16_t* const s_state[] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL", u"GA", u"GU", u"HI", u"ID",
    u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP", u"MD", u"MA", u"MI", u"MN", u"MS", u"MO", u"MT", u"NE",
    u"NV", u"NH", u"NJ", u"NM", u"NY", u"NC", u"ND", u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN",
    u"TX", u"UT", u"VT", u"VI", u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP", u"Ot",
};
static_assert(std::size(s_state) == CONST_STATES);
// Works like the country names: "CA" at index 5 has name 40405, the last entry at index 60 has
// 40460.
constexpr TextStringId STATE_NAME_FIRST = 40400;

const ChapterTexts* Chapter(uint32_t chapter) {
    return CONST_TABLE_ROW(s_chapterText, chapter, "chapter < CHAPTERS");
}

const Promotion* PromotionRow(uint32_t promotion) {
    return CONST_TABLE_ROW(s_promotion, promotion, "promotion < ACCOUNT_PROMOTIONS");
}

}  // namespace

TextStringId ConstChapterGetTextA(uint32_t chapter) {
    const ChapterTexts* row = Chapter(chapter);
    return row ? row->a : TEXT_STRING_NONE;
}

TextStringId ConstChapterGetTextB(uint32_t chapter) {
    const ChapterTexts* row = Chapter(chapter);
    return row ? row->b : TEXT_STRING_NONE;
}

TextStringId ConstChapterGetTextC(uint32_t chapter) {
    const ChapterTexts* row = Chapter(chapter);
    return row ? row->c : TEXT_STRING_NONE;
}

TextStringId ConstAccountGetFeatureName(uint32_t accountFeature) {
    // Null means an id out of range; a nameless feature in range gives a pointer to
    // TEXT_STRING_NONE instead.
    const TextStringId* name =
        CONST_TABLE_ROW(s_accountFeature.name, accountFeature, "accountFeature < ACCOUNT_FEATURES");
    return name ? *name : TEXT_STRING_NONE;
}

uint32_t ConstAccountGetPromotionNumber(uint32_t promotion) {
    const Promotion* row = PromotionRow(promotion);
    return row ? row->number : 0;
}

// The promotion is checked before the code, so code 79 does not give a name to a bad promotion.
TextStringId ConstAccountGetPromotionName(uint32_t promotion, uint32_t code) {
    const Promotion* row = PromotionRow(promotion);
    if (!row)
        return TEXT_STRING_NONE;
    return code == PROMOTION_CODE_79 ? 82764 : row->name;
}

TextStringId ConstAccountGetPromotionDesc(uint32_t promotion, uint32_t code) {
    const Promotion* row = PromotionRow(promotion);
    if (!row)
        return TEXT_STRING_NONE;
    // Code 80 has no case here and keeps the row's description, although it has a number of its
    // own below.
    switch (code) {
    case PROMOTION_CODE_79:
        return 82766;
    case PROMOTION_CODE_81:
        return 88083;
    case PROMOTION_CODE_82:
        return 88082;
    default:
        return row->description;
    }
}

TextStringId ConstAccountGetCodeText(uint32_t code) {
    if (code == PROMOTION_CODE_78)
        return 82404;
    // The whole range shares one text, listed code or not: 90 gives 82405, while 98 falls through
    // to 81955.
    if (code >= PROMOTION_CODE_79 && code <= PROMOTION_CODE_97)
        return 82405;
    return 81955;
}

TextStringId ConstAccountGetCodeTextB(uint32_t code) { return code == PROMOTION_CODE_78 ? 82799 : 81953; }
TextStringId ConstAccountGetCodeTextC(uint32_t code) { return code == PROMOTION_CODE_78 ? 82800 : 81954; }

uint32_t ConstAccountGetCodeNumber(uint32_t code) {
    switch (code) {
    case PROMOTION_CODE_79:
        return 345011;
    case PROMOTION_CODE_80:
        return 344388;
    case PROMOTION_CODE_81:
        return 359267;
    case PROMOTION_CODE_82:
        return 359265;
    default:
        return 0;
    }
}

const char16_t* ConstCountryGetCode(uint32_t index) { return index < CONST_COUNTRIES ? s_country[index] : nullptr; }

const char16_t* ConstCountryGetName(uint32_t index) {
    return index < CONST_COUNTRIES ? TextEncodeId(COUNTRY_NAME_FIRST + index) : nullptr;
}

const char16_t* ConstStateGetCode(uint32_t index) { return index < CONST_STATES ? s_state[index] : nullptr; }

const char16_t* ConstStateGetName(uint32_t index) {
    return index < CONST_STATES ? TextEncodeId(STATE_NAME_FIRST + index) : nullptr;
}
