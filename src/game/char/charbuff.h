// Buffs inside the module: the writers the server's messages call and the
// real answers behind the windows' calls. Inconsistent messages are logged
// and otherwise ignored (false).
#pragma once

#include "game/char/charstate.h"

#include <cstdint>

bool CharBuffTargetEnum(uint32_t agentId, uint32_t* cursor, CharCliBuffTarget* out);
bool CharBuffSourceAdd(uint32_t target, uint32_t caster, uint32_t skill, uint32_t value, uint32_t buffId);
bool CharBuffSourceRemove(uint32_t caster, uint32_t buffId);
bool CharBuffTargetAdd(uint32_t target, uint32_t source, uint32_t skill, uint32_t value, uint32_t buffId);
bool CharBuffTargetAddTimed(uint32_t target, uint32_t skill, uint32_t value, uint32_t buffId, float duration);
bool CharBuffTargetExtend(uint32_t target, uint32_t value, uint32_t buffId, float duration);
bool CharBuffTargetRemove(uint32_t target, uint32_t buffId);
