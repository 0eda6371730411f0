// Professions, pets and morale: small per-agent stores the server writes.
// Attributes follow the professions, so a change refreshes them.
#include "game/char/charprofession.h"

#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/char/charattrib.h"
#include "game/char/charcontext.h"

#include <algorithm>

namespace {

// Pets and professions the client holds at most; more are logged and dropped.
constexpr size_t PETS_MAX = 4096;

void Broadcast(uint32_t msgId, void* msg) { CharStateBroadcast(msgId, msg); }

// Null without a client context; the readers then report nothing and the writers return false.
CharCliState* State() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state : nullptr;
}

// Null both without a context and for an agent with no entry, so callers cannot tell the two
// apart.
const CharProfession* FindProfession(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->professions.find(agentId);
    return it == state->professions.end() ? nullptr : &it->second;
}

// Hands out the stored pet itself, so the setters below edit it in place. The pointer must not be
// used after the pet is removed.
CharPet* FindPet(uint32_t petAgent) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->pets.find(petAgent);
    return it == state->pets.end() ? nullptr : &it->second;
}

// The name is lent, not copied: out->name points into the stored pet and goes stale when the pet
// is renamed or removed.
void Fill(uint32_t petAgent, const CharPet& pet, CharCliPet* out) {
    *out = CharCliPet{petAgent, pet.owner, pet.name.c_str(), pet.value1, pet.value2, pet.aiMode, pet.lockedTarget};
}

// Zero is no agent, and ids from AGENT_ID_LIMIT up are refused before they can become a key in one
// of the stores.
bool AgentOk(uint32_t agentId) { return agentId && agentId < AGENT_ID_LIMIT; }

}  // namespace

// ---- Professions

bool CharProfessionFind(uint32_t agentId, uint32_t* primary, uint32_t* secondary) {
    // Without an entry the two outputs are left as the caller had them, so the result must be
    // checked before they are read.
    const CharProfession* entry = FindProfession(agentId);
    if (!entry)
        return false;
    *primary = entry->primary;
    *secondary = entry->secondary;
    return true;
}

// Zero stands both for an agent with no entry and for one whose bits were not set.
uint32_t CharCliProfessionGetSecondaryBits(uint32_t agentId) {
    const CharProfession* entry = FindProfession(agentId);
    return entry ? entry->secondaryBits : 0;
}

uint32_t CharCliProfessionGetFlag(uint32_t agentId) {
    const CharProfession* entry = FindProfession(agentId);
    return entry ? entry->flag : 0;
}

// Looks at the primary and the current secondary alone. A profession present only in the secondary
// bits does not count as held.
uint32_t CharCliProfessionHeld(uint32_t agentId, uint32_t profession) {
    return CharCliProfessionGetPrimary(agentId) == profession || CharCliProfessionGetSecondary(agentId) == profession;
}

// Stores the pair, tells the listeners and then refreshes the attributes. An id out of range is
// refused before the store is touched.
bool CharProfessionSet(uint32_t agentId, uint32_t primary, uint32_t secondary, uint32_t flag) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (!AgentOk(agentId))
        return CharCliRefuse("professions of agent", agentId);
    // Creates the entry on first use. For an agent already known, secondaryBits keeps its value,
    // because only the three fields below are written.
    CharProfession& entry = state->professions[agentId];
    entry.primary = primary;
    entry.secondary = secondary;
    // Reduced to 0 or 1, so a flag of 8 reads back as 1.
    entry.flag = flag ? 1 : 0;
    CharCliProfessionMsg msg{agentId, primary, secondary};
    Broadcast(UI_MSG_CHAR_PROFESSION_CHANGED, &msg);
    // Attributes depend on the professions, so the refresh must come after the new pair is stored.
    // Agents without attribute state are skipped.
    if (CharAttribHasState(agentId))
        CharAttribRefresh(agentId);
    return true;
}

// The bits can only be added to an entry made by CharProfessionSet. A message that comes too early
// is logged and dropped, so the order of the two calls matters.
bool CharProfessionSetSecondaryBits(uint32_t agentId, uint32_t bits) {
    CharCliState* state = State();
    if (!state)
        return false;
    auto it = state->professions.find(agentId);
    if (it == state->professions.end()) {
        // The casts match the %d in the format, so an id of 0xFFFFFFFF is logged as -1.
        LogMsg(LOG_SEVERITY_ERROR, "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort array",
               int32_t(agentId), int32_t(bits));
        return false;
    }
    it->second.secondaryBits = bits;
    CharCliAgentValueMsg msg{agentId, bits};
    Broadcast(UI_MSG_CHAR_SECONDARY_PROFESSIONS, &msg);
    return true;
}

// ---- Morale

uint32_t CharCliMoraleGet(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return 0;
    // An agent without an entry reads as 0, the same as one whose stored morale is 0.
    auto it = state->morale.find(agentId);
    return it == state->morale.end() ? 0 : it->second;
}

// There is no comparison with the old value, so setting the same morale again still broadcasts.
bool CharMoraleSet(uint32_t agentId, uint32_t value) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (!AgentOk(agentId))
        return CharCliRefuse("morale of agent", agentId);
    state->morale[agentId] = value;
    CharCliAgentValueMsg msg{agentId, value};
    Broadcast(UI_MSG_CHAR_MORALE_CHANGED, &msg);
    return true;
}

// ---- Pets

bool CharCliPetFind(uint32_t petAgent, CharCliPet* out) {
    *out = CharCliPet{};
    // The output was emptied above, so a miss leaves an empty record and not the previous pet.
    const CharPet* pet = FindPet(petAgent);
    if (pet)
        Fill(petAgent, *pet, out);
    return pet != nullptr;
}

// Walks the pets in id order; the cursor holds the last id returned. Stored ids are not zero, so 0
// starts the walk: with pets 5 and 9 it goes 0, 5, 9 and then returns false with the cursor still
// at 9.
bool CharCliPetEnum(uint32_t* cursor, CharCliPet* out) {
    *out = CharCliPet{};
    CharCliState* state = State();
    if (!state)
        return false;
    // Searching by id again on each call means that the pet just returned may be removed before
    // the next call without upsetting the walk.
    auto it = state->pets.upper_bound(*cursor);
    if (it == state->pets.end())
        return false;
    *cursor = it->first;
    Fill(it->first, it->second, out);
    return true;
}

// The id, a duplicate and the full store are checked before anything is written, so a refused call
// changes nothing and broadcasts nothing.
bool CharPetAdd(uint32_t petAgent, uint32_t owner, const char16_t* name, uint32_t value1, uint32_t value2,
                uint32_t aiMode) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (!AgentOk(petAgent))
        return CharCliRefuse("pet agent", petAgent);
    // A repeated add keeps the first pet's data and does not act as an update. The setters below
    // are the way to change it.
    if (state->pets.count(petAgent)) {
        LogMsg(LOG_SEVERITY_ERROR, "PetAdd (agent %d, aiMode %d): Pet already added", int32_t(petAgent),
               int32_t(aiMode));
        return false;
    }
    // The test runs before the insert, so the store reaches 4096 pets and the next one is refused
    // until a pet is removed.
    if (state->pets.size() >= PETS_MAX)
        return CharCliRefuse("pet agent", petAgent);
    CharPet& pet = state->pets[petAgent];
    pet.owner = owner;
    // Assigning a null pointer to the string is undefined, so a missing name is stored as empty.
    pet.name = name ? name : u"";
    pet.value1 = value1;
    pet.value2 = value2;
    pet.aiMode = aiMode;
    CharCliAgentValueMsg msg{petAgent, aiMode};
    Broadcast(UI_MSG_PET_ADDED, &msg);
    return true;
}

// quiet only silences the log. An agent that is no pet still gives false and no broadcast.
bool CharPetRemove(uint32_t petAgent, bool quiet) {
    CharCliState* state = State();
    if (!state)
        return false;
    auto it = state->pets.find(petAgent);
    if (it == state->pets.end()) {
        if (!quiet)
            LogMsg(LOG_SEVERITY_ERROR, "PetRemove (agent %d): Pet not added", int32_t(petAgent));
        return false;
    }
    state->pets.erase(it);
    // The id itself travels in the pointer argument, so listeners cast it back and must not follow
    // it. The added, mode and target messages point at a structure instead.
    Broadcast(UI_MSG_PET_REMOVED, reinterpret_cast<void*>(uintptr_t(petAgent)));
    return true;
}

// Replaces the string in place, so name pointers handed out earlier by CharCliPetFind or
// CharCliPetEnum must be fetched again.
bool CharPetRename(uint32_t petAgent, const char16_t* name) {
    CharPet* pet = FindPet(petAgent);
    if (!pet) {
        LogMsg(LOG_SEVERITY_ERROR, "PetRename (agent %d): Pet data not reported", int32_t(petAgent));
        return false;
    }
    pet->name = name ? name : u"";
    Broadcast(UI_MSG_PET_RENAMED, reinterpret_cast<void*>(uintptr_t(petAgent)));
    return true;
}

// The mode is stored before the broadcast, so a listener that looks the pet up already sees it. An
// unknown pet gives false with no log line.
bool CharPetSetAiMode(uint32_t petAgent, uint32_t mode) {
    CharPet* pet = FindPet(petAgent);
    if (!pet)
        return false;
    pet->aiMode = mode;
    CharCliAgentValueMsg msg{petAgent, mode};
    Broadcast(UI_MSG_PET_AI_MODE_CHANGED, &msg);
    return true;
}

// Works like CharPetSetAiMode, with lockedTarget as the field and a message of its own.
bool CharPetSetTarget(uint32_t petAgent, uint32_t target) {
    CharPet* pet = FindPet(petAgent);
    if (!pet)
        return false;
    pet->lockedTarget = target;
    CharCliAgentValueMsg msg{petAgent, target};
    Broadcast(UI_MSG_PET_TARGET_CHANGED, &msg);
    return true;
}
