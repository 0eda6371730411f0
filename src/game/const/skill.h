// Skills and attributes: the skill table, the energy costs, the rules of
// attribute ranks and of the skill bar, and the attributes of each
// profession.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_SKILL_ENERGY_COSTS = 19;
constexpr uint32_t CONST_SKILL_BAR_SLOTS = 8;

// Skill flags that the rules here read; the other bits belong to other modules.
constexpr uint32_t CONST_SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t CONST_SKILL_FLAG_BAR_TWICE = 0x10;     // may stand twice on a bar
constexpr uint32_t CONST_SKILL_FLAG_LIMITED = 0x80000;    // one of a group of which at most three share a bar
// The activation does not stop the character: usable while moving (the
// skill description words such a type-6 skill apart).
constexpr uint32_t CONST_SKILL_FLAG_WHILE_MOVING = 0x800000;
// Kept off heroes' lists and, like a limited skill, off maps whose mission
// flags bar them; skill lists colour its name apart.
constexpr uint32_t CONST_SKILL_FLAG_SPECIAL = 0x2000000;

// One skill, laid out as the modules read it (160 bytes).
struct ConstSkillData {
    uint32_t id;             // the row index
    uint32_t presentation;   // a content id for the skill's presentation (1 in most rows)
    uint32_t code8;          // 0 to 5
    uint32_t type;           // 0 to 29
    uint32_t flags;          // CONST_SKILL_FLAG_*, and bits read elsewhere
    uint32_t flags2[4];      // further flag words, read by other modules
    uint32_t code36;         // a small code, 0 in most rows
    uint8_t profession;      // 0 none, 1 to 10
    uint8_t attribute;       // 0 to 50, CONST_ATTRIBS for none
    uint8_t kind;            // 48 for most; 5 and 6 exclude each other on a bar
    uint8_t reserved43;
    uint32_t relatedSkill;   // CONST_SKILLS for none
    uint8_t codes[4];        // costs and categories read by the skill interface
    uint8_t code52;          // 99 for most; shown by the tooltip when not 0 and flag 0x1 is set
    uint8_t energyCost;      // index into the energy table
    uint8_t cost54;          // a further cost the tooltip shows when not 0
    uint8_t reserved55;
    uint32_t adrenaline;     // 0 for none; never together with an energy cost
    float activation;        // seconds
    float afterCast;         // seconds (0.75 for most)
    uint32_t scaled1[2];     // first scaled value at attribute rank 0 and 15
    uint32_t recharge;       // seconds; 0 or 0x7FFFFFFF show none
    uint32_t ident[2];       // two identifiers, 0 in most rows
    uint32_t code88;         // 0 to 7
    uint32_t scaled2[2];     // second scaled value at rank 0 and 15
    uint32_t scaled3[2];     // third scaled value at rank 0 and 15
    float range[2];          // game units, 0 when none
    uint32_t effect[6];      // visual effect ids, CONST_EFFECTS for none
    uint32_t icon;           // archive file id
    uint32_t file2;          // a second archive file id, 0 for most
    TextStringId name;
    TextStringId shortDesc;
    TextStringId fullDesc;
};
static_assert(sizeof(ConstSkillData) == 160);

// Null for a skill of CONST_SKILLS or more.
const ConstSkillData* ConstSkillGetData(uint32_t skill);
// The energy of an energy-cost index (-1 for the last); 0 out of range.
int32_t ConstSkillEnergyCost(uint32_t index);
// The value of a scaled pair at an attribute rank: value0 at rank 0, value15
// at rank 15, in between and beyond rounded in single precision; never
// below 0.
uint32_t ConstSkillScale(uint32_t rank, uint32_t value0, uint32_t value15);
// The slots of barSkills (CONST_SKILL_BAR_SLOTS skills) that would conflict
// with placing skill into slot, as bit i for slot i. A skill out of range
// conflicts with nothing; bar entries out of range are passed over.
uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t* barSkills);
// True for the skill types 3, 15, 16 and 20.
bool ConstSkillIsSpecialType(uint32_t type);

// Per attribute; out of range: profession 0, TEXT_STRING_NONE, false.
uint32_t ConstAttribGetProfession(uint32_t attribute);   // 1 to 10, 11 for no profession
TextStringId ConstAttribGetNameId(uint32_t attribute);
TextStringId ConstAttribGetDescId(uint32_t attribute);
bool ConstAttribIsPrimary(uint32_t attribute);
// Walks the attributes of a profession in the order the game shows them:
// start with *cursor = 0 and call until CONST_ATTRIBS comes back.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor);
