/*
 * Tests the skill and attribute lookups on the built-in tables and the skill bar rule mostly on
 * made-up rows. The made-up rows set just the id, flags and kind, so a case shows one rule at work
 * without depending on the game's content. Calls with bad indexes run inside a helper that is
 * given the text of the failed condition expected in the log. The expected attribute order is
 * written out again here, so a change to the table has to be made in both places.
 */
#include "game/const/skill.h"

#include "game/const/const_test_util.h"
#include "game/const/skillbar.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

TEST(Skill, RowsAndOutOfRange) {
    EXPECT_EQ(ConstSkillGetData(0)->id, 0u);
    EXPECT_EQ(ConstSkillGetData(CONST_SKILLS - 1)->id, CONST_SKILLS - 1);
    // CONST_SKILLS is the first index past the table, so this catches a bound that is off by one.
    ExpectLoggedOutOfRange("index < arrsize(s_skill)", [] { EXPECT_EQ(ConstSkillGetData(CONST_SKILLS), nullptr); });
    // Whatever the content, a row never names an attribute, a related skill
    // or an effect outside its table.
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        EXPECT_EQ(row->id, skill);
        // Equality is allowed because CONST_ATTRIBS itself stands for no attribute; CONST_SKILLS
        // and CONST_EFFECTS play the same part below. The energy index has no such value and must
        // be strictly less.
        EXPECT_LE(row->attribute, CONST_ATTRIBS) << skill;
        EXPECT_LE(row->relatedSkill, CONST_SKILLS) << skill;
        EXPECT_LT(row->energyCost, CONST_SKILL_ENERGY_COSTS) << skill;
        // A row may have an energy cost or an adrenaline cost, or neither, but not both.
        EXPECT_FALSE(row->energyCost && row->adrenaline) << skill;
        for (uint32_t effect : row->effect)
            EXPECT_LE(effect, CONST_EFFECTS) << skill;
    }
}

// Covers both ends of the part where index and cost are equal, then the steps from 11 on, down to
// the -1 at index 18.
TEST(Skill, EnergyCosts) {
    struct Case {
        uint32_t index;
        int32_t energy;
    } cases[] = {{0, 0}, {7, 7}, {10, 10}, {11, 15}, {12, 25}, {13, 40}, {14, 60}, {15, 90}, {16, 135}, {17, 200}, {18, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillEnergyCost(c.index), c.energy) << c.index;
    ExpectLoggedOutOfRange("index < arrsize(s_energyTable)", [] { EXPECT_EQ(ConstSkillEnergyCost(19), 0); });
}

// The plain case is rank 12 of 5 to 20: 15 * 12 / 15 = 12, so 17. A falling pair works the same
// way: 100 to 10 at rank 8 gives -90 * 8 / 15 = -48, so 52. For 5 to 0 at rank 20 the delta of
// -6.67 rounds to -7, and the sum of -2 is raised to 0.
TEST(Skill, ScaleByRank) {
    struct Case {
        uint32_t rank, value0, value15, result;
    } cases[] = {
        {0, 5, 20, 5},
        {15, 5, 20, 20},
        {12, 5, 20, 17},
        {1, 10, 0, 9},     // -0.67 rounds to -1
        {20, 5, 20, 25},   // beyond rank 15 the line goes on
        {15, 5, 0, 0},     // a result below 0 gives 0
        {20, 5, 0, 0},
        {9, 0, 1, 1},      // 0.6 rounds up
        {3, 0, 2, 0},      // 0.4 rounds down
        {1, 0, 37, 2},     // 2.47
        {1, 0, 38, 3},     // 2.53
        {8, 100, 10, 52},
        {15, 0, 0x20000, 0x20000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillScale(c.rank, c.value0, c.value15), c.result) << c.rank << " " << c.value0 << " " << c.value15;
}

// Skill rows for the bar rule: id, flags, kind.
ConstSkillData Skill(uint32_t id, uint32_t flags = 0, uint8_t kind = 48) {
    // Zeroes the fields the bar rule does not read. The default kind of 48 takes no part in the
    // exclusion between 5 and 6.
    ConstSkillData row = {};
    row.id = id;
    row.flags = flags;
    row.kind = kind;
    return row;
}

TEST(SkillBar, Conflicts) {
    const uint32_t ELITE = CONST_SKILL_FLAG_ELITE, TWICE = CONST_SKILL_FLAG_BAR_TWICE,
                   LIMITED = CONST_SKILL_FLAG_LIMITED;
    const ConstSkillData plain = Skill(900), elite = Skill(901, ELITE), otherElite = Skill(902, ELITE);
    // An empty slot is a real row with id 0, not a null pointer. It stays without conflicts
    // because the skills placed in these cases have other ids and it carries no flags.
    const ConstSkillData empty = Skill(0);
    struct Case {
        const char* what;
        ConstSkillData skill;
        uint32_t slot;
        // Must hold CONST_SKILL_BAR_SLOTS rows, as the loop below takes the address of that many.
        // The position in the list is the slot number.
        std::vector<ConstSkillData> bar;
        uint32_t conflicts;
    } cases[] = {
        {"nothing in common", plain, 0, {empty, empty, empty, empty, empty, empty, empty, empty}, 0},
        {"elite in slot 2, another elite into slot 5", otherElite, 5,
         {empty, empty, elite, empty, empty, empty, empty, empty}, 1u << 2},
        {"elite in slot 2, another elite into slot 2", otherElite, 2,
         {empty, empty, elite, empty, empty, empty, empty, empty}, 0},
        {"the same skill already in slot 4", Skill(903), 0,
         {empty, empty, empty, empty, Skill(903), empty, empty, empty}, 1u << 4},
        {"the same skill in slot 4, into slot 4", Skill(903), 4,
         {empty, empty, empty, empty, Skill(903), empty, empty, empty}, 1u << 4},
        {"a skill that may stand twice", Skill(904, TWICE), 0,
         {empty, empty, empty, empty, Skill(904, TWICE), empty, empty, empty}, 0},
        {"an elite that may stand twice still meets the elite rule", Skill(905, TWICE | ELITE), 0,
         {empty, Skill(905, TWICE | ELITE), empty, empty, empty, empty, empty, empty}, 1u << 1},
        {"three others of the limited group in 7, 6 and 1", Skill(910, LIMITED), 0,
         {empty, Skill(911, LIMITED), empty, empty, empty, empty, Skill(912, LIMITED), Skill(913, LIMITED)}, 1u << 1},
        {"two others of the limited group", Skill(910, LIMITED), 0,
         {empty, Skill(911, LIMITED), empty, empty, empty, empty, empty, Skill(913, LIMITED)}, 0},
        {"four others: the two lowest go", Skill(910, LIMITED), 0,
         {empty, Skill(911, LIMITED), empty, Skill(914, LIMITED), empty, empty, Skill(912, LIMITED),
          Skill(913, LIMITED)},
         (1u << 1) | (1u << 3)},
        {"the replaced slot does not count for the group", Skill(910, LIMITED), 6,
         {empty, Skill(911, LIMITED), empty, empty, empty, empty, Skill(912, LIMITED), Skill(913, LIMITED)}, 0},
        {"kinds 5 and 6 exclude each other", Skill(920, 0, 5), 0,
         {empty, empty, empty, Skill(921, 0, 6), empty, Skill(922, 0, 5), empty, empty}, 1u << 3},
        {"kinds 6 and 5, on the replaced slot too", Skill(920, 0, 6), 3,
         {empty, empty, empty, Skill(921, 0, 5), empty, empty, empty, empty}, 1u << 3},
    };
    for (const Case& c : cases) {
        // The rule takes pointers to rows, so these point into the vector of the current case,
        // which outlives the call.
        const ConstSkillData* bar[CONST_SKILL_BAR_SLOTS];
        for (uint32_t i = 0; i < CONST_SKILL_BAR_SLOTS; ++i)
            bar[i] = &c.bar[i];
        EXPECT_EQ(ConstSkillBarConflictsOfRows(c.skill, c.slot, bar), c.conflicts) << c.what;
    }
}

// Goes through the version that takes skill numbers and looks them up in the built-in table. A bad
// skill to place ends the call with no conflicts, while a bad entry on the bar costs only its own
// slot.
TEST(SkillBar, IdsFromOutside) {
    uint32_t bar[CONST_SKILL_BAR_SLOTS] = {1, 2, 3, 4, 5, 6, 7, 8};
    ExpectLoggedOutOfRange("skill < arrsize(s_skill)",
                           [&] { EXPECT_EQ(ConstSkillBarConflicts(CONST_SKILLS, 0, bar), 0u); });
    // A bad entry is passed over; the others still count.
    bar[6] = CONST_SKILLS + 5;
    // Skill 3 already stands in slot 2, so bit 2 must be set. The mask leaves out the other bits,
    // which depend on the flags and kinds in the table.
    ExpectLoggedOutOfRange("hotkeySkills[hotkey] < arrsize(s_skill)",
                           [&] { EXPECT_EQ(ConstSkillBarConflicts(3, 0, bar) & (1u << 2), 1u << 2); });
}

// Runs to 31, past the highest type in the table, so that unknown types are shown to give false.
TEST(Skill, SpecialTypes) {
    for (uint32_t type = 0; type < 32; ++type)
        EXPECT_EQ(ConstSkillIsSpecialType(type), type == 3 || type == 15 || type == 16 || type == 20) << type;
}

TEST(Attrib, WalkEachProfession) {
    // Indexed by profession. Row 0 and the two rows after 11 are empty: no attribute belongs to
    // those numbers, and a walk over them must end at once, whether the search stops at the front
    // of the order or at its end.
    const std::vector<uint32_t> expected[] = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
        {},
        {},
    };
    for (uint32_t profession = 0; profession < std::size(expected); ++profession) {
        std::vector<uint32_t> walked;
        // The cursor has to start at 0 for each profession, since a value left from another walk
        // would skip the search for the first attribute.
        uint32_t cursor = 0;
        for (uint32_t attribute; (attribute = ConstAttribNextOfProfession(profession, &cursor)) != CONST_ATTRIBS;) {
            walked.push_back(attribute);
            // Stops the test if the cursor fails to advance, which would otherwise make this loop
            // endless.
            ASSERT_LE(walked.size(), CONST_ATTRIBS);
            // Checks the walk against the table lookup, so an attribute listed under the wrong
            // profession shows up here as well.
            EXPECT_EQ(ConstAttribGetProfession(attribute), profession);
        }
        EXPECT_EQ(walked, expected[profession]) << profession;
        // At the end it stays at the end.
        EXPECT_EQ(ConstAttribNextOfProfession(profession, &cursor), CONST_ATTRIBS) << profession;
    }
}

// The four accessors share one lookup and so log the same condition, but differ in what they
// return. Offsets 0 to 3 past the end give each call an index of its own.
TEST(Attrib, OutOfRange) {
    ExpectLoggedOutOfRange("index < arrsize(s_attrib)", [] {
        EXPECT_EQ(ConstAttribGetProfession(CONST_ATTRIBS), CHAR_PROFESSION_NONE);
        EXPECT_EQ(ConstAttribGetNameId(CONST_ATTRIBS + 1), TEXT_STRING_NONE);
        EXPECT_EQ(ConstAttribGetDescId(CONST_ATTRIBS + 2), TEXT_STRING_NONE);
        EXPECT_FALSE(ConstAttribIsPrimary(CONST_ATTRIBS + 3));
    });
}

}  // namespace
