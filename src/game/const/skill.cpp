/*
 * Answers questions about skills and attributes from constant tables that are filled from .inc
 * files when compiling. Lookups pass through the table-check macros, which log a bad index, and
 * the functions then fall back to null, 0 or another neutral value. The skill bar rule is split in
 * two: one function turns skill numbers into rows, the other works on rows alone and so can be run
 * on made-up ones. The attribute walk keeps its whole state in the caller's cursor.
 */
#include "game/const/skill.h"

#include "base/rtl/math/math.h"
#include "game/const/skillbar.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

// A skill number is used directly as the index, so the rows must stand in id order without gaps.
const ConstSkillData s_skill[] = {
#include "skill.inc"
};
static_assert(std::size(s_skill) == CONST_SKILLS);

// Indexes 0 to 10 equal their cost; from 11 on they are steps, such as 11 for 15 and 12 for 25.
const int32_t s_energyTable[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1};
static_assert(std::size(s_energyTable) == CONST_SKILL_ENERGY_COSTS);

struct ConstAttribData {
    uint32_t profession;
    uint32_t id;
    TextStringId name;
    TextStringId desc;
    uint32_t primary;
};

const ConstAttribData s_attrib[] = {
#include "attrib.inc"
};
static_assert(std::size(s_attrib) == CONST_ATTRIBS);

// The attributes ordered by profession, in the order the game shows them
// within each profession (the order its start-up sort left them in).
constexpr uint8_t s_attribByProfession[] = {
    20, 21, 17, 19, 18,                  // 1
    25, 22, 23, 24,                      // 2
    16, 15, 13, 14,                      // 3
    6, 7, 5, 4,                          // 4
    0, 3, 1, 2,                          // 5
    11, 8, 10, 9, 12,                    // 6
    31, 35, 29, 30,                      // 7
    36, 32, 34, 33,                      // 8
    37, 39, 40, 38,                      // 9
    44, 41, 43, 42,                      // 10
    27, 26, 28, 45, 46, 47, 48, 49, 50,  // 11
};
// This checks the count only. The entries must also stay grouped by rising profession, because
// ConstAttribNextOfProfession searches them by halving and ends a walk at the first entry of
// another profession.
static_assert(std::size(s_attribByProfession) == CONST_ATTRIBS);

const ConstAttribData* Attrib(uint32_t attribute) {
    return CONST_TABLE_ROW(s_attrib, attribute, "index < arrsize(s_attrib)");
}

}  // namespace

const ConstSkillData* ConstSkillGetData(uint32_t skill) {
    return CONST_TABLE_ROW(s_skill, skill, "index < arrsize(s_skill)");
}

// A result of 0 is either the free cost at index 0 or a rejected index; the log tells them apart.
int32_t ConstSkillEnergyCost(uint32_t index) {
    if (!CONST_CHECK_INDEX(index, std::size(s_energyTable), "index < arrsize(s_energyTable)"))
        return 0;
    return s_energyTable[index];
}

uint32_t ConstSkillScale(uint32_t rank, uint32_t value0, uint32_t value15) {
    // Single precision and round-to-even, as the server computes it.
    float delta = float(int32_t(value15 - value0)) * float(rank) / 15.0f;
    // The pair is treated as signed, so falling values work: for 10 to 0 at rank 1 the difference
    // is -10, the delta -0.67 rounds to -1, and the result is 9. Adding in 64 bits keeps the sum
    // from overflowing.
    int64_t result = int64_t(int32_t(value0)) + MathRoundToInt(delta);
    return result < 0 ? 0 : uint32_t(result);
}

uint32_t ConstSkillBarConflictsOfRows(const ConstSkillData& skill, uint32_t slot, const ConstSkillData* const* bar) {
    uint32_t conflicts = 0;
    uint32_t limited = 0;
    // Runs from slot 7 down to 0. The direction decides which members of the limited group are
    // reported: with others in 7, 6, 3 and 1, the first two pass and 3 and 1 are flagged.
    for (uint32_t i = CONST_SKILL_BAR_SLOTS; i-- > 0;) {
        const ConstSkillData* other = bar[i];
        if (!other)
            continue;
        // Tested before the slot is considered, so a skill placed onto itself is reported too. A
        // skill that may stand twice goes on to the rules below.
        if (other->id == skill.id && !(skill.flags & CONST_SKILL_FLAG_BAR_TWICE)) {
            conflicts |= 1u << i;
            continue;
        }
        // The slot being replaced gives way to the new skill.
        if (i != slot) {
            if ((skill.flags & other->flags & CONST_SKILL_FLAG_ELITE)) {
                conflicts |= 1u << i;
                continue;
            }
            // At most two other members of the group stay: those in the
            // highest slots.
            if ((skill.flags & other->flags & CONST_SKILL_FLAG_LIMITED) && ++limited >= 3) {
                conflicts |= 1u << i;
                continue;
            }
        }
        // Stands outside the slot test, so this exclusion holds even against the skill being
        // replaced.
        if ((skill.kind == 5 && other->kind == 6) || (skill.kind == 6 && other->kind == 5))
            conflicts |= 1u << i;
    }
    return conflicts;
}

uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t* barSkills) {
    const ConstSkillData* row = CONST_TABLE_ROW(s_skill, skill, "skill < arrsize(s_skill)");
    if (!row)
        return 0;
    const ConstSkillData* bar[CONST_SKILL_BAR_SLOTS];
    // An entry out of range becomes null, which the row version skips.
    for (uint32_t hotkey = 0; hotkey < CONST_SKILL_BAR_SLOTS; ++hotkey)
        bar[hotkey] = CONST_TABLE_ROW(s_skill, barSkills[hotkey], "hotkeySkills[hotkey] < arrsize(s_skill)");
    return ConstSkillBarConflictsOfRows(*row, slot, bar);
}

bool ConstSkillIsSpecialType(uint32_t type) { return type == 3 || type == 15 || type == 16 || type == 20; }

uint32_t ConstAttribGetProfession(uint32_t attribute) {
    const ConstAttribData* row = Attrib(attribute);
    return row ? row->profession : CHAR_PROFESSION_NONE;
}

TextStringId ConstAttribGetNameId(uint32_t attribute) {
    const ConstAttribData* row = Attrib(attribute);
    return row ? row->name : TEXT_STRING_NONE;
}

TextStringId ConstAttribGetDescId(uint32_t attribute) {
    const ConstAttribData* row = Attrib(attribute);
    return row ? row->desc : TEXT_STRING_NONE;
}

bool ConstAttribIsPrimary(uint32_t attribute) {
    const ConstAttribData* row = Attrib(attribute);
    return row && row->primary;
}

// For profession 3 the search finds position 9, returns attribute 16 and leaves the cursor at 10;
// the walk ends with the cursor at 13. After a hit the cursor is at least 1, so 0 can mean a fresh
// start.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor) {
    auto professionAt = [](uint32_t position) { return s_attrib[s_attribByProfession[position]].profession; };
    uint32_t position = *cursor;
    if (position == 0) {
        // The first position whose profession is not below the one asked for.
        uint32_t lo = 0, hi = CONST_ATTRIBS;
        // Entries before lo are below the profession, those from hi on are not; mid stays below hi
        // and so inside the table.
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (professionAt(mid) < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        position = lo;
    }
    // The bound must be tested first, since the last group ends at CONST_ATTRIBS. The cursor is
    // left on the stopping position, so further calls give the same answer.
    if (position >= CONST_ATTRIBS || professionAt(position) != profession) {
        *cursor = position;
        return CONST_ATTRIBS;
    }
    *cursor = position + 1;
    return s_attribByProfession[position];
}
