// The skill bars' and the player's skills' state inside the module: the
// real answers behind the windows' calls and the writers the server's
// messages call. Each writer logs and drops what it cannot hold (false).
#pragma once

#include "game/char/charstate.h"

#include <cstdint>

void CharSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy);
uint32_t CharSkillBarExistsReal(uint32_t agentId);
uint32_t CharSkillGetAdrenaline(uint32_t agentId, uint32_t slot);
uint32_t CharSkillGetRecharge(uint32_t agentId, uint32_t slot);
uint32_t CharSkillIsDisabled(uint32_t agentId, uint32_t slot);
uint32_t CharSkillIsPending(uint32_t agentId, uint32_t slot);
uint32_t CharSkillIsActive(uint32_t agentId, uint32_t slot);
uint32_t CharSkillKnown(uint32_t skill);
void CharSkillUse(uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call);

// own: the client's own use (the server's pending adds for the controlled
// agent are dropped: the client added its own).
bool CharSkillPendingAdd(uint32_t agentId, uint32_t skill, uint32_t copy, bool own);
bool CharSkillPendingRemove(uint32_t agentId, uint32_t skill, uint32_t copy);
bool CharSkillSlotSet(uint32_t agentId, uint32_t slot, uint32_t skill, uint32_t copy);
bool CharSkillBarSet(uint32_t agentId, uint32_t count, const uint32_t* skills, const uint32_t* copies, bool create);
bool CharSkillSetDisabled(uint32_t agentId, uint32_t slot, uint32_t flag);
bool CharSkillSetDisabledMask(uint32_t agentId, uint32_t mask);
bool CharSkillActiveSet(uint32_t agentId, uint32_t skill, uint32_t copy);
bool CharSkillActiveClear(uint32_t agentId);
bool CharSkillAdrenalineGain(uint32_t agentId, uint32_t amount);
bool CharSkillAdrenalineReset(uint32_t agentId);
bool CharSkillAdrenalineSet(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t value);
bool CharSkillAdrenalineDecay(uint32_t agentId, uint32_t skill, uint32_t copy);
bool CharSkillRechargeStart(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t seconds);
bool CharSkillRechargeEnd(uint32_t agentId, uint32_t skill, uint32_t copy);
bool CharSkillRechargeDisable(uint32_t agentId, uint32_t skill, uint32_t copy);
bool CharSkillRechargeSet(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t value, float seconds);
void CharSkillSetBits2(const uint32_t* words, uint32_t count);
void CharSkillSetKnownBits(const uint32_t* words, uint32_t count);
bool CharSkillSetCopies(uint32_t skill, uint32_t copies);
bool CharSkillSetCount(uint32_t skill, uint32_t count);
bool CharSkillRemove(uint32_t skill);
bool CharSkillReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);
// The sealed-deck seed: the preferences of a fresh pool, then the notices.
void CharCliSkillBarReset(uint32_t agentId, uint32_t seed);
void CharSkillForget(CharCliState* state, uint32_t agentId);
