// Attributes inside the module: the real answers behind the windows' calls
// and the writers the server's messages call. Each writer logs and drops
// what it cannot hold (false).
#pragma once

#include "game/char/charstate.h"

#include <cstdint>

bool CharAttribGet(uint32_t agentId, uint32_t attrib, CharCliAttrib* out);
uint32_t CharAttribGetPoints(uint32_t agentId);
bool CharAttribEnumShown(uint32_t agentId, uint32_t* cursor, CharCliAttrib* out);
void CharAttribIncrease(uint32_t agentId, uint32_t attrib);
void CharAttribDecrease(uint32_t agentId, uint32_t attrib);

bool CharAttribStateAdd(uint32_t agentId, uint32_t points, uint32_t total);
bool CharAttribModAck(uint32_t agentId, uint32_t sequence);
bool CharAttribSetPoints(uint32_t agentId, uint32_t value);
bool CharAttribSetPointsTotal(uint32_t agentId, uint32_t value);
bool CharAttribSet(uint32_t agentId, uint32_t attrib, uint32_t base, uint32_t value);
bool CharAttribSetAll(uint32_t agentId, uint32_t count, const uint32_t* attribs, const uint32_t* bases,
                      const uint32_t* values);
