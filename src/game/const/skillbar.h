// The skill-bar rule on skill rows, inside the module only: the accessor
// looks the rows up by id, the tests hand it rows of their own.
#pragma once

#include "game/const/skill.h"

// bar holds CONST_SKILL_BAR_SLOTS rows; a null entry conflicts with nothing.
uint32_t ConstSkillBarConflictsOfRows(const ConstSkillData& skill, uint32_t slot, const ConstSkillData* const* bar);
