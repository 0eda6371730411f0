// Heroes inside the module: the writers the server's messages call.
// Inconsistent messages are logged and otherwise ignored (false).
#pragma once

#include <cstdint>

struct CharHeroAddRecord {
    uint32_t hero;
    uint32_t level;
    uint32_t values[5];
    uint32_t disabled;
    uint32_t mercenary;
    uint32_t equipment[5];
    uint32_t colours[5];
    const char16_t* name;   // null: none
};
bool CharHeroDataAdd(const CharHeroAddRecord& add);
bool CharHeroEnable(uint32_t hero, bool enable);
bool CharHeroSetValue(uint32_t hero, uint32_t value);
bool CharHeroActivate(uint32_t hero, uint32_t agentId, uint32_t inventory, uint32_t aiMode);
// quiet: the agent was forgotten (no log for an agent that is no hero).
bool CharHeroDeactivate(uint32_t agentId, bool quiet);
bool CharHeroSetAiMode(uint32_t agentId, uint32_t mode);
bool CharHeroSetTarget(uint32_t agentId, uint32_t target);
bool CharHeroCommandMoveToPoint(uint32_t agentId, float x, float y, uint32_t plane);
// The mercenary copy of the current player (word 0 clears it).
bool CharHeroMercenaryCopy(uint32_t hero, uint32_t word);
