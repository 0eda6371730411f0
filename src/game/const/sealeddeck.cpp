/*
 * Deals a pool of skills from a seed, and answers whether a skill is in such a pool without
 * storing it. The seed yields 20 sub-seeds, one for the ordinary and one for the elite skills of
 * each profession, and DealList turns a sub-seed into picks without replacement. Build writes the
 * picks out, while Contains replays the same deal and stops at the wanted skill, so the two must
 * draw random numbers in exactly the same order. Both take the table as a parameter; the functions
 * at the end pass the built-in one.
 */
#include "game/const/sealeddeck.h"

#include "base/rtl/context/pseudorandom.h"
#include "core/error/error.h"
#include "game/const/sealeddeck_internal.h"
#include "game/const/table.h"
#include "game/const/tablecheck.h"

#include <iterator>

using namespace IConstSealedDeck;

namespace {

// The lists as their data files hold them, one row per profession 1 to 10.
template <uint32_t N>
struct StoredList {
    uint32_t count;
    uint32_t skills[N];
};
constexpr StoredList<107> s_candidates[] = {
#include "sealedcandidate.inc"
};
constexpr StoredList<19> s_guaranteed[][GUARANTEED_LISTS] = {
#include "sealedguaranteed.inc"
};
constexpr StoredList<36> s_elites[] = {
#include "sealedelite.inc"
};
static_assert(std::size(s_candidates) == PROFESSIONS - 1);
static_assert(std::size(s_guaranteed) == PROFESSIONS - 1);
static_assert(std::size(s_elites) == PROFESSIONS - 1);

template <uint32_t N>
constexpr List ListOf(const StoredList<N>& stored) {
    return {stored.skills, stored.count};
}

// The ordinary count includes the fixed skills. At the standard size the totals differ by
// profession: 16 + 4 = 20 for profession 3, 20 + 5 = 25 for profession 4.
struct Given {
    uint32_t fixed[FIXED_SKILLS];
    uint32_t ordinaryAt20;
    uint32_t eliteAt20;
};
constexpr Given s_given[PROFESSIONS] = {
    {{SKILL_NONE, SKILL_NONE}, 0, 0},  {{1, SKILL_NONE}, 17, 3},    {{446, 3068}, 19, 4},
    {{SKILL_NONE, SKILL_NONE}, 16, 4}, {{115, SKILL_NONE}, 20, 5},  {{40, SKILL_NONE}, 20, 5},
    {{180, SKILL_NONE}, 20, 5},        {{814, SKILL_NONE}, 17, 3},  {{SKILL_NONE, SKILL_NONE}, 16, 4},
    {{1584, SKILL_NONE}, 17, 3},       {{1506, SKILL_NONE}, 17, 3},
};

// Row 0 stays empty so that the table can be indexed by profession; the stored lists start at
// profession 1, hence p - 1.
constexpr Profession RowOf(uint32_t p) {
    if (!p)
        return {};
    return {ListOf(s_candidates[p - 1]),
            {ListOf(s_guaranteed[p - 1][0]), ListOf(s_guaranteed[p - 1][1])},
            ListOf(s_elites[p - 1]),
            {s_given[p].fixed[0], s_given[p].fixed[1]},
            s_given[p].ordinaryAt20,
            s_given[p].eliteAt20};
}

constexpr Profession s_table[PROFESSIONS] = {RowOf(0), RowOf(1), RowOf(2), RowOf(3), RowOf(4), RowOf(5),
                                             RowOf(6), RowOf(7), RowOf(8), RowOf(9), RowOf(10)};

constexpr uint32_t SUB_SEEDS = 2 * (PROFESSIONS - 1);
constexpr uint32_t COMMON_SKILLS[] = {0, 2};

struct SubSeeds {
    uint32_t value[SUB_SEEDS];
};

// Values 0 to 9 seed the ordinary deals and 10 to 19 the elite ones, both in the order of
// s_dealOrder.
SubSeeds MakeSubSeeds(uint32_t seed) {
    RandomMinStd generator;
    RandomMinStdSeed(&generator, seed);
    SubSeeds subSeeds;
    for (uint32_t& value : subSeeds.value)
        value = RandomMinStdNext(&generator);
    return subSeeds;
}

uint32_t DealPosition(uint32_t profession) {
    for (uint32_t k = 0; k < PROFESSIONS - 1; ++k)
        if (s_dealOrder[k] == profession)
            return k;
    ASSERT_NO_DEFAULT(profession);
}

uint32_t FixedCount(const Profession& row) {
    uint32_t count = 0;
    for (uint32_t skill : row.fixed)
        count += skill != SKILL_NONE;
    return count;
}

bool ListHolds(const List& list, uint32_t skill) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.skills[i] == skill)
            return true;
    return false;
}

// Deals one list into pool (when given). With a wanted skill, stops and
// answers true as soon as that skill is dealt.
bool DealList(const List& candidates, const List* guaranteed, uint32_t subSeed, int64_t picks, TArray<uint32_t>* pool,
              const uint32_t* wanted) {
    RandomMinStd generator;
    RandomMinStdSeed(&generator, subSeed);
    auto take = [&](uint32_t skill) {
        if (pool)
            pool->Add(skill);
        --picks;
        return wanted && *wanted == skill;
    };

    TArray<uint32_t> working;
    // One skill comes from each filled guaranteed list, whatever picks says; the others of that
    // list join the working pile ahead of the candidates.
    for (uint32_t g = 0; guaranteed && g < GUARANTEED_LISTS; ++g) {
        const List& list = guaranteed[g];
        // An empty list must be passed over before the draw, as % 0 is undefined; it uses up no
        // random number.
        if (!list.count)
            continue;
        uint32_t d = RandomMinStdNext(&generator) % list.count;
        if (take(list.skills[d]))
            return true;
        for (uint32_t i = 0; i < list.count; ++i)
            if (i != d)
                working.Add(list.skills[i]);
    }
    for (uint32_t i = 0; i < candidates.count; ++i)
        working.Add(candidates.skills[i]);

    // Ends early when the pile runs dry, so a short list gives fewer skills than asked for. picks
    // may already be negative here.
    while (picks > 0 && working.Count()) {
        uint32_t i = RandomMinStdNext(&generator) % working.Count();
        uint32_t skill = working[i];
        uint32_t* entries = working.Ptr();
        // Closing the gap keeps the order of the pile. Filling it with the last entry would make
        // later draws hit other skills and change the deal of a given seed.
        for (uint32_t j = i + 1; j < working.Count(); ++j)
            entries[j - 1] = entries[j];
        working.SetCount(working.Count() - 1);
        if (take(skill))
            return true;
    }
    return false;
}

// Profession 0 wraps round to the top and fails.
bool ProfessionOk(uint32_t profession) {
    return CONST_CHECK_INDEX(profession - 1, CHAR_PROFESSIONS - 1,
                             "profession != CHAR_PROFESSION_NONE && profession < CHAR_PROFESSIONS");
}

}  // namespace

uint32_t IConstSealedDeck::EliteCount(const Profession* table, uint32_t size, uint32_t profession) {
    if (!ProfessionOk(profession))
        return 0;
    // Other sizes are split by quarters, rounded down: size 30 gives 7 elite and 23 ordinary
    // skills.
    return size == CONST_SEALED_DECK_SIZE ? table[profession].eliteAt20 : size / 4;
}

uint32_t IConstSealedDeck::OrdinaryCount(const Profession* table, uint32_t size, uint32_t profession) {
    if (!ProfessionOk(profession))
        return 0;
    return size == CONST_SEALED_DECK_SIZE ? table[profession].ordinaryAt20 : size - size / 4;
}

void IConstSealedDeck::Build(const Profession* table, TArray<uint32_t>* out, uint32_t seed, uint32_t size,
                             uint32_t profession, bool noElites) {
    ASSERT(out);
    // Seed 0 deals nothing here, whereas Contains accepts every skill for it. Skills are appended
    // to out, which is not cleared first.
    if (!seed)
        return;
    if (!CONST_CHECK_INDEX(profession - 1, CONST_SEALED_DECK_ALL, "profession >= 1 && profession <= 11"))
        return;
    const SubSeeds subSeeds = MakeSubSeeds(seed);
    for (uint32_t k = 0; k < PROFESSIONS - 1; ++k) {
        // k also picks the sub-seeds, so a profession gets the same skills alone as in a deal for
        // all.
        uint32_t current = s_dealOrder[k];
        if (profession != CONST_SEALED_DECK_ALL && profession != current)
            continue;
        const Profession& row = table[current];
        for (uint32_t skill : row.fixed)
            if (skill != SKILL_NONE)
                out->Add(skill);
        // Fixed skills use up part of the ordinary count: profession 2 at the standard size leaves
        // 19 - 2 = 17. Signed, because a size of 1 gives 1 - 2 = -1, which unsigned would be a
        // huge count.
        int64_t picks = int64_t(OrdinaryCount(table, size, current)) - FixedCount(row);
        DealList(row.candidates, row.guaranteed, subSeeds.value[k], picks, out, nullptr);
        // The elites have their own generator, so leaving them out does not alter the ordinary
        // skills.
        if (!noElites)
            DealList(row.elites, nullptr, subSeeds.value[PROFESSIONS - 1 + k], EliteCount(table, size, current), out,
                     nullptr);
    }
    if (profession == CONST_SEALED_DECK_ALL)
        for (uint32_t skill : COMMON_SKILLS)
            out->Add(skill);
}

bool IConstSealedDeck::Contains(const Profession* table, uint32_t skill, uint32_t seed, uint32_t profession,
                                bool elite) {
    if (!seed)
        return true;
    // Profession 0 stands for the two common skills, which Build adds only for a deal of all
    // professions.
    if (!profession) {
        for (uint32_t common : COMMON_SKILLS)
            if (skill == common)
                return true;
        return false;
    }
    if (profession >= PROFESSIONS)
        return false;

    const Profession& row = table[profession];
    uint32_t k = DealPosition(profession);
    if (elite) {
        if (!ListHolds(row.elites, skill))
            return false;
        // Only the profession's own sub-seed is needed, but it is the
        // (10 + k)-th value of the dealing seed's generator.
        return DealList(row.elites, nullptr, MakeSubSeeds(seed).value[PROFESSIONS - 1 + k],
                        EliteCount(table, CONST_SEALED_DECK_SIZE, profession), nullptr, &skill);
    }

    bool fixed = false;
    for (uint32_t f : row.fixed)
        fixed |= f != SKILL_NONE && f == skill;
    bool listed = ListHolds(row.candidates, skill);
    for (const List& list : row.guaranteed)
        listed |= ListHolds(list, skill);
    // A fixed skill missing from the lists is still in the pool, so the answer is fixed and not
    // false.
    if (!listed)
        return fixed;
    // Assumes the standard size; a pool built with another size can differ from this answer.
    int64_t picks = int64_t(OrdinaryCount(table, CONST_SEALED_DECK_SIZE, profession)) - FixedCount(row);
    return DealList(row.candidates, row.guaranteed, MakeSubSeeds(seed).value[k], picks, nullptr, &skill) || fixed;
}

const Profession* IConstSealedDeck::Table() { return s_table; }

void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t size, uint32_t profession, bool noElites) {
    Build(Table(), out, seed, size, profession, noElites);
}

bool ConstSealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    return Contains(Table(), skill, seed, profession, elite);
}

uint32_t ConstSealedDeckEliteCount(uint32_t size, uint32_t profession) { return EliteCount(Table(), size, profession); }

uint32_t ConstSealedDeckOrdinaryCount(uint32_t size, uint32_t profession) {
    return OrdinaryCount(Table(), size, profession);
}
