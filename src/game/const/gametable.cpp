/*
 * Looks up small constant tables by id and keeps no state of its own: the one position that must
 * survive between calls, the credits cursor, belongs to the caller. Where an id indexes a table
 * directly, it first passes CONST_TABLE_ROW or CONST_CHECK_INDEX. Static assertions tie table
 * lengths to the counts in the header. The credits and licence tables also have their row order
 * checked at compile time, because their lookups depend on it. The weekly rotations are picked by
 * time instead of by id.
 */
#include "game/const/gametable.h"

#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/const/gametable_internal.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const ConstTitleData s_titleClientData[] = {
#include "title.inc"
};
// The assertion counts the rows but does not look at their order. A row inserted in the middle of
// title.inc moves the later titles to other indices, even when CONST_TITLES is raised to match.
static_assert(std::size(s_titleClientData) == CONST_TITLES);

const ConstHeroData s_heroClientData[] = {
#include "hero.inc"
};
static_assert(std::size(s_heroClientData) == CONST_HEROES);

const ConstFeatData s_featData[] = {
#include "feat.inc"
};
static_assert(std::size(s_featData) == CONST_FEATS);

// Entry 0 is 0, the same value ConstNpcBangGet gives for an index out of range, so the result
// alone does not tell the two apart.
const uint32_t s_npcBang[] = {0, 22568, 330414, 330418, 1, 266103, 330415, 330419};
static_assert(std::size(s_npcBang) == CONST_NPC_BANGS);

const TextStringId s_categoryName[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
static_assert(std::size(s_categoryName) == CONST_OBSERVE_CATEGORIES);

// Texts 1 to 24.
const TextStringId s_observeText[] = {
#include "observetext.inc"
};
static_assert(std::size(s_observeText) == 24);
constexpr uint32_t OBSERVE_TEXT_LATE_FIRST = 100;
const TextStringId s_observeLateText[] = {2697, 2698, 31743};   // texts 100 to 102

const TextStringId s_ticketName[] = {
    59135, 75506, 81892, 81893, 81894, 81895, 81896, 81897, 81898, 81899, 81900, 81901, 81902, 81903, 81904, 81905,
    81906, 81907, 81908, 81909, 81910, 81911, 81912, 81913, 81914, 81915, 81916, 81917, 81918, 81919, 81920, 81921,
};
static_assert(std::size(s_ticketName) == CONST_TICKETS);

const uint32_t s_guildServiceCost[] = {
    1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000, 100000, 10000, 25000, 10000, 10000, 10000, 10000,
};
static_assert(std::size(s_guildServiceCost) == GUILD_SERVICES);

// Has to be constexpr, not just const, so that CreditsSorted can read the rows at compile time.
constexpr ConstCreditsRow s_credits[] = {
#include "credits.inc"
};
static_assert(std::size(s_credits) == CONST_CREDITS);

// Equal neighbours pass, since a section may have many rows; only a drop, such as section 3
// followed by 2, fails.
constexpr bool CreditsSorted() {
    for (uint32_t i = 1; i < std::size(s_credits); ++i)
        if (s_credits[i - 1].section > s_credits[i].section)
            return false;
    return true;
}

const uint32_t s_soundPair[][2] = {
#include "soundpair.inc"
};
static_assert(std::size(s_soundPair) == CONST_SOUND_PAIRS);

constexpr ConstEulaData s_eula[] = {
#include "eula.inc"
};
static_assert(std::size(s_eula) == CONST_TERRITORIES);

// ConstEulaGet uses the territory as the row index, so a row out of place would answer with
// another territory's agreement.
constexpr bool EulaRowsByTerritory() {
    for (uint32_t i = 0; i < std::size(s_eula); ++i)
        if (s_eula[i].territory != i)
            return false;
    return true;
}
static_assert(EulaRowsByTerritory(), "s_eula[index].territory == index");

// The weekly rotations count whole weeks from their first week.
constexpr uint32_t ROTATION_START_MINUTES = 222660;
constexpr uint32_t MINUTES_PER_WEEK = 10080;
// The length is the modulus of the lookup, so adding or removing an entry shifts the weeks that
// follow. With 9 entries here and 6 in s_rotationB, the pair of rotations repeats every 18 weeks.
const uint32_t s_rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const uint32_t s_rotationB[] = {28, 9, 14, 92, 6, 30};

// Rounds down to whole weeks: 323460 minutes is 100800 past the start, so week 10. The caller must
// pass at least ROTATION_START_MINUTES, because the unsigned subtraction wraps below it.
uint32_t Week(uint32_t minutes) { return (minutes - ROTATION_START_MINUTES) / MINUTES_PER_WEEK; }

constexpr uint32_t MERCENARY_HERO_FIRST = 28;
constexpr uint32_t AGENT_CODE_NONC = 0x6E6F6E63;
constexpr uint32_t AGENT_CODE_NONN = 0x6E6F6E6E;

constexpr TextStringId s_scoreText[] = {73504, 73499, 73500, 73501, 73497};
constexpr TextStringId SCORE_TEXT_OTHER = 73496;

}  // namespace

const ConstTitleData* ConstTitleGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_titleClientData, index, "index < arrsize(s_titleClientData)");
}

const ConstHeroData* ConstHeroGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_heroClientData, index, "index < arrsize(s_heroClientData)");
}

const ConstFeatData* ConstFeatGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_featData, index, "index < arrsize(s_featData)");
}

uint32_t ConstNpcBangGet(uint32_t index) {
    const uint32_t* entry = CONST_TABLE_ROW(s_npcBang, index, "index < arrsize(s_npcBang)");
    return entry ? *entry : 0;
}

TextStringId ConstObserveGetCategoryName(uint32_t category) {
    const TextStringId* name = CONST_TABLE_ROW(s_categoryName, category, "category < arrsize(s_categoryName)");
    return name ? *name : TEXT_STRING_NONE;
}

TextStringId ConstObserveGetText(uint32_t index) {
    if (index >= 1 && index <= std::size(s_observeText))
        return s_observeText[index - 1];
    // For index 0 and 25 to 99 the subtraction wraps to a huge value, so one comparison rejects
    // both sides of the range: 102 gives row 2, while 99 and 103 fail.
    if (index - OBSERVE_TEXT_LATE_FIRST < std::size(s_observeLateText))
        return s_observeLateText[index - OBSERVE_TEXT_LATE_FIRST];
    return TEXT_STRING_NONE;
}

const char16_t* ConstObserveGetScoreText(const ConstObserveScore& record) {
    // Kinds 0 to 4 have a text of their own; a higher kind falls back to the common text and is
    // not logged.
    TextStringId text = record.kind < std::size(s_scoreText) ? s_scoreText[record.kind] : SCORE_TEXT_OTHER;
    return TextEncode(text, TEXT_PARAM_NUMBER_FIRST, record.number[0], TEXT_PARAM_NUMBER_FIRST + 1, record.number[1],
                      0);
}

TextStringId ConstTournamentGetTicketName(uint32_t ticket) {
    const TextStringId* name = CONST_TABLE_ROW(s_ticketName, ticket, "ticketType < arrsize(s_ticketName)");
    return name ? *name : TEXT_STRING_NONE;
}

bool ConstGuildGetServiceCost(uint32_t service, uint32_t* cost, uint32_t* second) {
    ASSERT(cost && second);
    *cost = 0;
    *second = 0;
    // GUILD_SERVICES equals the table's length by the assertion above, so an index that passes
    // here has a row.
    if (!CONST_CHECK_INDEX(service, GUILD_SERVICES, "service < GUILD_SERVICES"))
        return false;
    *cost = s_guildServiceCost[service];
    return true;
}

const ConstCreditsRow* ConstCreditsNext(uint32_t section, uint32_t* cursor) {
    static_assert(CreditsSorted(), "the credits are sorted by section");
    ASSERT(cursor);
    const uint32_t count = std::size(s_credits);
    // A cursor of 0 means the search is still to be done. The cursor must go back to 0 before
    // another section is asked for, or the walk goes on from the old place.
    if (!*cursor) {
        // The first row of the section or after it.
        uint32_t lo = 0, hi = count;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (s_credits[mid].section < section)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    // At the end the cursor stays on the first row past the section, so further calls with it
    // return null again. A section without rows ends here on the first call.
    if (*cursor >= count || s_credits[*cursor].section != section)
        return nullptr;
    return &s_credits[(*cursor)++];
}

bool ConstSoundPairGet(uint32_t index, uint32_t* first, uint32_t* second) {
    ASSERT(first && second);
    *first = 0;
    *second = 0;
    if (!CONST_CHECK_INDEX(index, CONST_SOUND_PAIRS, "index < arrsize(s_soundPair)"))
        return false;
    *first = s_soundPair[index][0];
    *second = s_soundPair[index][1];
    return true;
}

const ConstEulaData* ConstEulaGet(uint32_t territory) {
    return CONST_TABLE_ROW(s_eula, territory, "index < arrsize(s_eula)");
}

// In week 10 this gives entry 10 % 9 = 1, which is 130, and WeeklyRotationB gives entry 10 % 6 =
// 4, which is 6.
uint32_t IConstGameTable::WeeklyRotationA(uint32_t minutes) { return s_rotationA[Week(minutes) % std::size(s_rotationA)]; }
uint32_t IConstGameTable::WeeklyRotationB(uint32_t minutes) { return s_rotationB[Week(minutes) % std::size(s_rotationB)]; }
uint32_t ConstWeeklyRotationA() { return IConstGameTable::WeeklyRotationA(TimeGetMinutes()); }
uint32_t ConstWeeklyRotationB() { return IConstGameTable::WeeklyRotationB(TimeGetMinutes()); }

uint32_t ConstMercenaryGetHero(uint32_t slot) {
    if (!CONST_CHECK_INDEX(slot, CONST_MERCENARIES, "id < 8"))
        return 0;
    // Slots 0 to 7 give heroes 28 to 35, which fit in the 38 hero rows; CONST_MERCENARIES can't
    // exceed 10 without passing their end.
    return MERCENARY_HERO_FIRST + slot;
}

bool ConstAgentIsNonCode(uint32_t code) { return code == AGENT_CODE_NONC || code == AGENT_CODE_NONN; }
