// Professions, pets and morale inside the module: the writers the server's
// messages call. Each logs and drops what it cannot hold (false).
#pragma once

#include <cstdint>

// The agent's profession entry; false when the server sent none.
bool CharProfessionFind(uint32_t agentId, uint32_t* primary, uint32_t* secondary);
bool CharProfessionSet(uint32_t agentId, uint32_t primary, uint32_t secondary, uint32_t flag);
bool CharProfessionSetSecondaryBits(uint32_t agentId, uint32_t bits);
bool CharMoraleSet(uint32_t agentId, uint32_t value);
bool CharPetAdd(uint32_t petAgent, uint32_t owner, const char16_t* name, uint32_t value1, uint32_t value2,
                uint32_t aiMode);
// quiet: the agent was forgotten (no log for an agent that is no pet).
bool CharPetRemove(uint32_t petAgent, bool quiet);
bool CharPetRename(uint32_t petAgent, const char16_t* name);
bool CharPetSetAiMode(uint32_t petAgent, uint32_t mode);
bool CharPetSetTarget(uint32_t petAgent, uint32_t target);
