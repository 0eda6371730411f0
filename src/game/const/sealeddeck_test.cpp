/*
 * Checks the dealing of sealed-deck pools against a table of made-up lists whose skill numbers
 * give away the list they came from, so a test can tell by arithmetic where a dealt skill was
 * drawn. The fixture builds that table before a test, and Deal runs Build on it and hands back the
 * pool as a plain vector. Two helpers repeat the generator steps outside Build, so the first draws
 * are checked against values worked out independently. The public functions and the built-in table
 * come in for the logged range checks and the last test.
 */
#include "base/rtl/log/log_testing.h"
#include "base/rtl/context/pseudorandom.h"
#include "game/const/sealeddeck.h"
#include "game/const/sealeddeck_internal.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace IConstSealedDeck;
using Skills = std::vector<uint32_t>;

// One row per profession. The same numbers shape the made-up table in SetUp and are the expected
// values for the built-in table in the last test, so a change to the real lists has to be entered
// here too.
struct Sizes {
    uint32_t candidates, guaranteedA, guaranteedB, elites;
    uint32_t fixed[2];
    uint32_t ordinaryAt20, eliteAt20;
};
// The lengths, fixed skills and counts of the built-in lists.
const Sizes s_sizes[PROFESSIONS] = {
    {0, 0, 0, 0, {SKILL_NONE, SKILL_NONE}, 0, 0},
    {102, 0, 0, 36, {1, SKILL_NONE}, 17, 3},
    {102, 0, 0, 35, {446, 3068}, 19, 4},
    {104, 0, 0, 35, {SKILL_NONE, SKILL_NONE}, 16, 4},
    {100, 5, 0, 34, {115, SKILL_NONE}, 20, 5},
    {101, 0, 0, 32, {40, SKILL_NONE}, 20, 5},
    {107, 0, 0, 35, {180, SKILL_NONE}, 20, 5},
    {69, 9, 5, 24, {814, SKILL_NONE}, 17, 3},
    {65, 19, 0, 25, {SKILL_NONE, SKILL_NONE}, 16, 4},
    {68, 0, 0, 15, {1584, SKILL_NONE}, 17, 3},
    {67, 0, 0, 15, {1506, SKILL_NONE}, 17, 3},
};

// Lists of the built-in lengths with skills that tell where they came from:
// profession p's candidates are p * 10000 + i, its guaranteed lists
// p * 10000 + 2000 + i and + 3000 + i, its elites p * 10000 + 5000 + i.
class SealedDeck : public ::testing::Test {
protected:
    // Row 0 stays zeroed, since professions count from 1. The lists of a row point into m_storage,
    // so they are usable only until TearDown clears it.
    void SetUp() override {
        for (uint32_t p = 1; p < PROFESSIONS; ++p) {
            const Sizes& s = s_sizes[p];
            Profession& row = m_table[p];
            row.candidates = Fill(p * 10000, s.candidates);
            row.guaranteed[0] = Fill(p * 10000 + 2000, s.guaranteedA);
            row.guaranteed[1] = Fill(p * 10000 + 3000, s.guaranteedB);
            row.elites = Fill(p * 10000 + 5000, s.elites);
            row.fixed[0] = s.fixed[0];
            row.fixed[1] = s.fixed[1];
            row.ordinaryAt20 = s.ordinaryAt20;
            row.eliteAt20 = s.eliteAt20;
        }
    }

    // Returns a view of numbers that m_storage owns. A later emplace_back may move the inner
    // vectors, but moving a vector keeps its heap buffer, so the pointers given out before stay
    // good.
    List Fill(uint32_t first, uint32_t count) {
        m_storage.emplace_back();
        for (uint32_t i = 0; i < count; ++i)
            m_storage.back().push_back(first + i);
        // The address is taken after the last push_back, because growing the vector would have
        // moved the numbers. A count of 0 gives an empty list, which stands for a profession
        // without that guaranteed list.
        return {m_storage.back().data(), count};
    }

    // Copies the TArray into a vector, so that pools compare with == and the standard algorithms
    // work on them.
    Skills Deal(uint32_t seed, uint32_t size, uint32_t profession, bool noElites = false) {
        TArray<uint32_t> out;
        Build(m_table, &out, seed, size, profession, noElites);
        return Skills(out.begin(), out.end());
    }

    // Works for fixed and common skills as well, since their numbers lie below 5000: 75003 % 10000
    // is 5003, an elite, while the fixed skill 3068 is not.
    static bool IsElite(uint32_t skill) { return skill % 10000 >= 5000; }

    std::vector<std::vector<uint32_t>> m_storage = std::vector<std::vector<uint32_t>>();
    Profession m_table[PROFESSIONS] = {};

    void TearDown() override { m_storage.clear(); }
};

// The k-th value (1-based) of the generator of the dealing seed.
uint32_t SubSeed(uint32_t seed, uint32_t k) {
    // Draws k values and keeps the last, so k must be at least 1 for a real sub-seed; k = 0 would
    // return 0.
    RandomMinStd generator;
    RandomMinStdSeed(&generator, seed);
    uint32_t value = 0;
    for (uint32_t i = 0; i < k; ++i)
        value = RandomMinStdNext(&generator);
    return value;
}

// The index of the first skill taken from a list of this length: a fresh generator on the
// sub-seed, its first value reduced by the remainder. The length must not be 0.
uint32_t FirstDraw(uint32_t subSeed, uint32_t length) {
    RandomMinStd generator;
    RandomMinStdSeed(&generator, subSeed);
    return RandomMinStdNext(&generator) % length;
}

TEST_F(SealedDeck, TheSameSeedDealsTheSamePool) {
    for (uint32_t seed : {1u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Skills pool = Deal(seed, 20, CONST_SEALED_DECK_ALL);
        EXPECT_EQ(Deal(seed, 20, CONST_SEALED_DECK_ALL), pool) << seed;
        // For 0xFFFFFFFF the sum wraps to 0, and seed 0 deals nothing, so there the full pool is
        // compared with an empty one.
        EXPECT_NE(Deal(seed + 1, 20, CONST_SEALED_DECK_ALL), pool) << seed;
        // No skill is dealt twice.
        EXPECT_EQ(std::set<uint32_t>(pool.begin(), pool.end()).size(), pool.size()) << seed;
    }
    EXPECT_TRUE(Deal(0, 20, CONST_SEALED_DECK_ALL).empty());
}

// Every profession draws with its own sub-seed: the k-th profession of the
// order 7, 5, 4, 6, 3, 1, 2, 10, 8, 9 takes the k-th value of the seed's
// generator for its ordinary list and the (10 + k)-th for its elites.
TEST_F(SealedDeck, ProfessionsDrawWithTheirSubSeeds) {
    // The seed itself has no meaning; the expected skills are recomputed from it below.
    const uint32_t seed = 987654;
    for (uint32_t k = 1; k <= 10; ++k) {
        uint32_t p = s_dealOrder[k - 1];
        Skills pool = Deal(seed, 20, p);
        const Profession& row = m_table[p];
        // Fixed skills stand at the head of the pool, so their number is the index of the first
        // drawn skill: 2 for profession 2, 0 for profession 3, 1 for profession 7.
        uint32_t fixed = (row.fixed[0] != SKILL_NONE) + (row.fixed[1] != SKILL_NONE);
        ASSERT_GT(pool.size(), fixed);
        // The first drawn skill: from the first guaranteed list when there is
        // one, else from the candidates.
        const List& first = row.guaranteed[0].count ? row.guaranteed[0] : row.candidates;
        EXPECT_EQ(pool[fixed], first.skills[FirstDraw(SubSeed(seed, k), first.count)]) << p;
        // The first elite.
        uint32_t elite = fixed + s_sizes[p].ordinaryAt20 - fixed;
        // The fixed skills count towards the ordinary ones, so the first elite sits at
        // ordinaryAt20 itself, for profession 7 at index 17. The check keeps the next line from
        // reading past the pool.
        ASSERT_LT(elite, pool.size());
        // Profession 7 is dealt first (k = 1) and so takes value 1 for its ordinary skills and
        // value 11 for its elites. With a sub-seed of their own, the elites do not depend on how
        // many ordinary draws came before.
        EXPECT_EQ(pool[elite], row.elites.skills[FirstDraw(SubSeed(seed, 10 + k), row.elites.count)]) << p;
    }
}

// Dealing everything must equal the single pools joined in s_dealOrder, not in numeric order. This
// also shows that a profession dealt alone gets the same sub-seeds as in the full deal.
TEST_F(SealedDeck, PoolsOfEveryProfessionInDealingOrder) {
    const uint32_t seed = 4242;
    Skills all;
    for (uint32_t p : s_dealOrder) {
        Skills pool = Deal(seed, 20, p);
        EXPECT_EQ(pool.size(), s_sizes[p].ordinaryAt20 + s_sizes[p].eliteAt20) << p;
        all.insert(all.end(), pool.begin(), pool.end());
    }
    // The common skills 0 and 2 close the full deal. Pools of a single profession do not carry
    // them, as the size check above shows.
    all.push_back(0);
    all.push_back(2);
    EXPECT_EQ(Deal(seed, 20, CONST_SEALED_DECK_ALL), all);

    // Without elites, the same ordinary skills.
    Skills plain;
    // copy_if keeps the order, and 0 and 2 pass as not elite. Leaving the elites out must
    // therefore only drop entries and not shift any ordinary draw.
    std::copy_if(all.begin(), all.end(), std::back_inserter(plain), [](uint32_t s) { return !IsElite(s); });
    EXPECT_EQ(Deal(seed, 20, CONST_SEALED_DECK_ALL, true), plain);
}

// Profession 7 is the one row with both guaranteed lists filled, so it shows the whole order:
// fixed skill, one pick from each guaranteed list, the remaining ordinary skills, then the elites.
TEST_F(SealedDeck, ProfessionSevenDealsItsGuaranteedListsFirst) {
    const uint32_t seed = 77;
    Skills pool = Deal(seed, 20, 7);
    ASSERT_EQ(pool.size(), 20u);
    EXPECT_EQ(pool[0], 814u);
    EXPECT_EQ(pool[1] / 1000, 72u);   // the first guaranteed list
    EXPECT_EQ(pool[2] / 1000, 73u);   // the second
    // The 14 remaining ordinary skills may come from the candidates (70xxx) or from the guaranteed
    // lists again (72xxx, 73xxx). Dividing by 1000 is enough because no list here is longer than
    // 107 numbers.
    for (uint32_t i = 3; i < 17; ++i)
        EXPECT_TRUE(pool[i] / 1000 == 70 || pool[i] / 1000 == 72 || pool[i] / 1000 == 73) << i;
    for (uint32_t i = 17; i < 20; ++i)
        EXPECT_EQ(pool[i] / 1000, 75u) << i;

    // Size 4: one elite and three ordinary, which the fixed skill and the
    // two guaranteed picks already fill.
    Skills small = Deal(seed, 4, 7);
    ASSERT_EQ(small.size(), 4u);
    // A smaller pool begins with the same picks, as the draws start from the same sub-seed. The
    // elite likewise equals the first elite of the large pool, which moves from index 17 to index
    // 3.
    EXPECT_EQ(Skills(small.begin(), small.begin() + 3), Skills(pool.begin(), pool.begin() + 3));
    EXPECT_EQ(small[3], pool[17]);
    // A profession without fixed or guaranteed skills draws all three.
    Skills three = Deal(seed, 4, 3);
    ASSERT_EQ(three.size(), 4u);
    EXPECT_TRUE(IsElite(three[3]));
}

TEST_F(SealedDeck, CountsOfAPoolSize) {
    struct Case {
        uint32_t size, profession, ordinary, elite;
    } cases[] = {
        {20, 1, 17, 3}, {20, 2, 19, 4}, {20, 4, 20, 5}, {20, 8, 16, 4}, {20, 10, 17, 3},
        {4, 7, 3, 1},   {4, 4, 3, 1},   {0, 1, 0, 0},   {7, 2, 6, 1},   {40, 5, 30, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrdinaryCount(m_table, c.size, c.profession), c.ordinary) << c.size << "/" << c.profession;
        EXPECT_EQ(EliteCount(m_table, c.size, c.profession), c.elite) << c.size << "/" << c.profession;
    }
    // The capture has to exist before the calls whose log text is looked up afterwards. 0 and 11
    // are the nearest values on either side of the valid professions.
    LogCapture log;
    EXPECT_EQ(ConstSealedDeckEliteCount(20, 0), 0u);
    EXPECT_EQ(ConstSealedDeckOrdinaryCount(20, 11), 0u);
    EXPECT_TRUE(log.Saw(u"profession != CHAR_PROFESSION_NONE && profession < CHAR_PROFESSIONS"));
}

// Holds Contains against Build over whole lists, so skills that were not dealt are tested as well
// as those that were. The two must agree, or a skill from the dealt pool could be refused.
TEST_F(SealedDeck, MembershipAgreesWithTheDealing) {
    for (uint32_t seed : {5u, 31337u, 0xDEADBEEFu}) {
        for (uint32_t p = 1; p < PROFESSIONS; ++p) {
            Skills pool = Deal(seed, 20, p);
            std::set<uint32_t> dealt(pool.begin(), pool.end());
            const Profession& row = m_table[p];
            std::vector<const List*> lists = {&row.candidates, &row.guaranteed[0], &row.guaranteed[1], &row.elites};
            for (const List* list : lists) {
                for (uint32_t i = 0; i < list->count; ++i) {
                    uint32_t skill = list->skills[i];
                    // Compares addresses, not contents: the elite list is recognised as the very
                    // member of the row.
                    bool elite = list == &row.elites;
                    EXPECT_EQ(Contains(m_table, skill, seed, p, elite), dealt.count(skill) == 1)
                        << seed << "/" << p << "/" << skill;
                    // Never in the other pool.
                    EXPECT_FALSE(Contains(m_table, skill, seed, p, !elite)) << skill;
                }
            }
            for (uint32_t fixed : row.fixed)
                if (fixed != SKILL_NONE) {
                    EXPECT_TRUE(Contains(m_table, fixed, seed, p, false)) << p;
                    EXPECT_FALSE(Contains(m_table, fixed, seed, p, true)) << p;
                }
            // Another profession's skill, and a skill of no list.
            EXPECT_FALSE(Contains(m_table, (p % 10 + 1) * 10000, seed, p, false));
            // The largest number in the made-up lists is 105014, the last elite of profession 10,
            // so 999999 is in none of them.
            EXPECT_FALSE(Contains(m_table, 999999, seed, p, false));
        }
    }
}

// The order of the checks shows here. Seed 0 answers before the profession is looked at, so even
// profession 12 passes. With a seed, profession 0 ignores the elite argument, and 11, which means
// all professions when dealing, holds nothing here, not even common skill 0.
TEST_F(SealedDeck, MembershipEdges) {
    struct Case {
        uint32_t skill, seed, profession;
        bool elite, want;
    } cases[] = {
        // Seed 0 restricts nothing.
        {999999, 0, 3, false, true},
        {999999, 0, 0, true, true},
        {999999, 0, 12, false, true},
        // Profession 0 holds the common skills.
        {0, 9, 0, false, true},
        {2, 9, 0, true, true},
        {1, 9, 0, false, false},
        {10000, 9, 0, false, false},
        // Beyond the professions: nothing.
        {0, 9, 11, false, false},
        {10000, 9, 0xFFFFFFFF, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contains(m_table, c.skill, c.seed, c.profession, c.elite), c.want)
            << c.skill << "/" << c.seed << "/" << c.profession;
}

// List lengths are part of the dealing: a draw is reduced by the length, so one skill more or less
// changes which skills a seed gives.
TEST(SealedDeckTable, BuiltInListsHaveTheirLengths) {
    const Profession* table = Table();
    for (uint32_t p = 1; p < PROFESSIONS; ++p) {
        const Sizes& s = s_sizes[p];
        EXPECT_EQ(table[p].candidates.count, s.candidates) << p;
        EXPECT_EQ(table[p].guaranteed[0].count, s.guaranteedA) << p;
        EXPECT_EQ(table[p].guaranteed[1].count, s.guaranteedB) << p;
        EXPECT_EQ(table[p].elites.count, s.elites) << p;
        EXPECT_EQ(table[p].fixed[0], s.fixed[0]) << p;
        EXPECT_EQ(table[p].fixed[1], s.fixed[1]) << p;
        EXPECT_EQ(ConstSealedDeckOrdinaryCount(20, p), s.ordinaryAt20) << p;
        EXPECT_EQ(ConstSealedDeckEliteCount(20, p), s.eliteAt20) << p;
    }
    TArray<uint32_t> out;
    ConstSealedDeckBuild(&out, 1, 20, CONST_SEALED_DECK_ALL, false);
    // 220 in all, the sums of the ordinaryAt20 and eliteAt20 columns of s_sizes plus the two
    // common skills.
    EXPECT_EQ(out.Count(), 179u + 39u + 2u);   // ordinary and elite counts at size 20, the common skills
    EXPECT_TRUE(ConstSealedDeckContains(123, 0, 1, false));
}

}  // namespace
