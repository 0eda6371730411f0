// The skill texts every skill display shows (tooltips, lists, the skill
// bar, the skill cards), whether a skill may be used on the current map,
// the attribute rank that scales a skill for an agent, and the use of a
// skill-bar slot with the skill's target rule. Nothing is kept: each call
// reads the skill table, the preferences, the character and mission
// clients and the selection, and returns coded text in the calling
// thread's rotating buffers.
//
// Skill ids come from the server: an id past the table shows the empty
// icon's words ("unknown skill") and the skill is never available.
//
// Game context only.
#pragma once

#include "game/char/charcli.h"   // CHAR_SKILL_HOTKEYS

#include <cstdint>

constexpr uint32_t GM_SKILL_RANK_MAX = 15;
// The preference of concise skill descriptions, and the sealed-deck seed.
constexpr uint32_t GM_SKILL_PREF_FLAG_CONCISE = 50;
constexpr uint32_t GM_SKILL_PREF_VALUE_SEALED_SEED = 34;
// The words of a skill id the table does not hold.
constexpr uint32_t GM_SKILL_TEXT_UNKNOWN = 3;

// The type, description and attribute line, with the numbers scaled from
// low to high rank.
const char16_t* GmSkillBuildDescription(uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise);
// From rank 0 to 12 (15 for a skill a title scales), in the preferred
// length.
const char16_t* GmSkillGetDescription(uint32_t skillId);
const char16_t* GmSkillGetDescriptionAtRank(uint32_t skillId, uint32_t rank);
// The string id of the type's words (1: none); plain leaves out elite
// and range.
uint32_t GmSkillGetTypeTextId(uint32_t skillId, bool plain);
const char16_t* GmSkillGetTypeText(uint32_t skillId);
// The attribute's name (string 1 for none).
const char16_t* GmSkillGetAttribText(uint32_t skillId);
// 0 to 15.
uint32_t GmSkillGetAttribRank(uint32_t skillId, uint32_t agentId);
float GmSkillGetActivation(uint32_t skillId);
// value >= 0, to the nearest quarter (at least a quarter when above 0).
const char16_t* GmSkillFormatQuarters(float value);
bool GmSkillIsAvailable(uint32_t skillId);
// The result of the character client's use request (0: sent, or the slot
// is empty). agentId is the controlled agent; slot < CONST_SKILL_BAR_SLOTS.
uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t slot);
