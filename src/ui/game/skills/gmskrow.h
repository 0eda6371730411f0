// The skill row's fields under the names the skill controls and texts use.
// The table's layout names only what its own rules read; the rest of the
// words are these:
//   chapter           the 0-to-5 code (offset 8)
//   attackCompat      the first further flag word (offset 20)
//   combo requirement the second further flag word (offset 24)
//   weapon requirement the third further flag word (offset 28)
//   title             the kind code (offset 42; 48 none)
//   linked skill      the related skill (offset 44)
//   combo state       the first small code (offset 48)
//   target kind       the second small code (offset 49)
// and the three scaled pairs are, in row order, the description's third,
// first and second number.
#pragma once

#include "game/const/skill.h"
#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t GM_SKILL_NO_TITLE = 48;
constexpr uint32_t SKILLFLAG_TOUCH = 0x2;
constexpr uint32_t SKILLFLAG_ELITE = 0x4;
constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;

inline uint32_t GmSkillChapter(const ConstSkillData& r) { return r.code8; }
inline uint32_t GmSkillAttackCompat(const ConstSkillData& r) { return r.flags2[0]; }
inline uint32_t GmSkillComboRequirement(const ConstSkillData& r) { return r.flags2[1]; }
inline uint32_t GmSkillWeaponRequirement(const ConstSkillData& r) { return r.flags2[2]; }
inline uint32_t GmSkillTitle(const ConstSkillData& r) { return r.kind; }
inline uint32_t GmSkillLinked(const ConstSkillData& r) { return r.relatedSkill; }
inline uint32_t GmSkillComboState(const ConstSkillData& r) { return r.codes[0]; }
inline uint32_t GmSkillTargetKind(const ConstSkillData& r) { return r.codes[1]; }
inline bool GmSkillIsElite(const ConstSkillData& r) { return (r.flags & SKILLFLAG_ELITE) != 0; }

// The description's numbers a (0), b (1) and c (2): at rank 0 and at 15.
inline const uint32_t* GmSkillValuePair(const ConstSkillData& r, uint32_t number) {
    switch (number) {
    case 0: return r.scaled2;
    case 1: return r.scaled3;
    default: return r.scaled1;
    }
}
