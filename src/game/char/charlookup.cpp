// The character client's context and the look-ups the rest of the program
// reads its records with. Its start-up puts the context's slot and the real
// answers of the windows' calls in place.
#include "game/char/charcli.h"

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/text/text.h"
#include "game/char/charaction.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charattrib.h"
#include "game/char/charbuff.h"
#include "game/char/chardata.h"
#include "game/char/charprofession.h"
#include "game/char/charskill.h"
#include "game/char/charmsgs.h"

#include <algorithm>
#include <iterator>

namespace {

// Without an agent context the character context is still made, but the factory is not registered.
void* ContextCreate() {
    auto* context = new CharCliContext;
    // Agent slot 2 is made before ours: the character definition's factory
    // goes to the context's own agent model.
    if (PropContextGetSlot(PROP_SLOT_AGENT))
        AgentRegisterDef(ZV_AGENTDEF_CHAR, CharClassFactory);
    return context;
}

// The context does not own the characters in its list, so they are not deleted here.
void ContextDestroy(void* value) {
    auto* context = static_cast<CharCliContext*>(value);
    // The agent model (a lower slot) still holds the objects' agents; the
    // objects only leave the list and their timers.
    for (CCharacter* character : context->characters)
        character->m_flags &= ~CCharacter::FLAG_CONTROLLED;
    context->characters.clear();
    delete context;
}

// The constructor runs during static initialization, so the slot's functions are registered
// without a call from elsewhere.
struct SlotRegistration {
    SlotRegistration() {
        PropRegisterSlotCreate(PROP_SLOT_CHARACTER, ContextCreate);
        PropRegisterSlotDestroy(PROP_SLOT_CHARACTER, ContextDestroy);
    }
};
const SlotRegistration s_registerSlot;

// The answer of the class getters when a context, agent or class is not found. Callers cannot tell
// it from a record that really is all zero.
const CharCliClassData s_zeroData{};

// A class id packs two parts: the bits under the mask say whether it is a monster or a player
// class, and the remaining bits are the index into that table. For a player class the index is the
// player id.
uint32_t ClassBase(uint32_t classId) { return classId & CHAR_CLASS_BASE_MASK; }
uint32_t ClassIndex(uint32_t classId) { return classId & ~CHAR_CLASS_BASE_MASK; }

CCharacter* Character(uint32_t agentId) { return CharCliFindCharacter(agentId); }

// The class id an agent shows: its display class when it has one.
uint32_t ShownClass(const CCharacter* character) {
    return character->m_displayClassId ? character->m_displayClassId : character->m_classId;
}

// Looks up without adding; null means that the table holds no such player.
const CharCliPlayer* FindPlayer(const CharCliContext* context, uint32_t playerId) {
    return context->players.Find(playerId);
}

}  // namespace

// Null while the slot is empty, which is why the getters below test it and fall back to zero, null
// or s_zeroData.
CharCliContext* CharCliGetContext() { return static_cast<CharCliContext*>(PropContextGetSlot(PROP_SLOT_CHARACTER)); }

// Turns an agent id into its character object, or null. Most getters that need the object come
// through here, so a null from them covers a bad id, a missing context and an agent of another
// kind alike.
CCharacter* CharCliFindCharacter(uint32_t agentId) {
    if (!agentId || agentId >= AGENT_ID_LIMIT || !PropContextGetSlot(PROP_SLOT_AGENT))
        return nullptr;
    uint32_t def = 0;
    void* object = nullptr;
    // The object arrives as an untyped pointer, so its definition must be the character one before
    // the cast.
    if (!AgentGetDefObject(agentId, &def, &object) || def != ZV_AGENTDEF_CHAR || !object)
        return nullptr;
    // Another module's factory (a test's) may stand behind the definition.
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return nullptr;
    auto* character = static_cast<CCharacter*>(object);
    const auto& list = context->characters;
    // The pointer is only compared, not followed, until it is found in the context's own list. The
    // search is linear, so one look-up costs more as the list grows.
    return std::find(list.begin(), list.end(), character) != list.end() ? character : nullptr;
}

// Returns false so that a caller can log and fail in a single return statement.
bool CharCliRefuse(const char* what, uint32_t id) {
    LogMsg(LOG_SEVERITY_ERROR, "Character client: %s %u refused", what, id);
    return false;
}

// ---- Life cycle

void CharCliReset() {
    // Clears what belongs to one game while the context itself stays. The list of characters is
    // left alone, since the objects may still exist. This also serves as the onGameLeft call in
    // the table at the end.
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return;
    context->status.clear();
    context->display.clear();
    // An invalid coordinate marks the point as unset, since 0 could be a real position.
    context->mapPoint[0] = context->mapPoint[1] = AGENT_INVALID_COORD;
    context->mapPointWords[0] = context->mapPointWords[1] = 0;
    context->clientFlags = 0;
    context->partySearch.clear();
    context->effects.clear();
    context->playerId = 0;
    // The flag is removed through the pointer before the pointer is dropped; in the other order
    // the character would go on counting as controlled.
    if (context->playerControlledChar)
        context->playerControlledChar->m_flags &= ~CCharacter::FLAG_CONTROLLED;
    context->playerControlledChar = nullptr;
    context->partyFormation = 0;
    context->summaryValue = 0;
    context->hasControlledName = false;
    context->controlledName.clear();
    context->positionReport = AGENT_INVALID_POSITION;
    context->playerTeamToken = 0;
    context->agents.Clear();
    context->monsters.Clear();
    context->players.Clear();
    CharStateResetGame(&context->state);
    CharWorldResetGame(&context->world);
}

// ---- Data rules

uint32_t CharCliAppearanceEncode(uint32_t slot, uint32_t value) { return CharDataAppearanceEncode(slot, value); }
uint32_t CharCliAppearanceDecode(uint32_t slot, uint32_t word) { return CharDataAppearanceDecode(slot, word); }
void CharCliExperienceGetSkillRange(uint32_t experience, uint32_t* low, uint32_t* high) {
    CharDataExperienceGetSkillRange(experience, low, high);
}
uint32_t CharCliGetSkillPrice(uint32_t index) { return CharDataGetSkillPrice(index); }

// ---- Agents and players

static uint32_t RealAgentGetControlled() {
    // Goes from the current player's id to that player's record and reads its agent. Grow is used
    // without a null test, unlike Find, so the id range is checked before it.
    CharCliContext* context = CharCliGetContext();
    const uint32_t playerId = CharCliContextPlayerId(context);
    if (!context || !playerId || playerId >= CHAR_PLAYER_ID_LIMIT)
        return 0;
    return context->players.Grow(playerId).agent;
}

static uint32_t RealPlayerGetAgent(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || playerId >= CHAR_PLAYER_ID_LIMIT)
        return 0;
    return context->players.Grow(playerId).agent;
}

// The record is returned by value, so the caller holds a snapshot that later updates do not
// change.
CharCliClassData CharCliPlayerGetInfo(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || playerId >= CHAR_PLAYER_ID_LIMIT)
        return s_zeroData;
    return context->players.Grow(playerId).data;
}

// A kept coded name as the getters give it: an empty one is no name.
static const char16_t* NameOrNone(const std::u16string& coded) { return coded.empty() ? nullptr : coded.c_str(); }

static const char16_t* RealPlayerGetName(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return nullptr;
    // The controlled name replaces the table's name for the current player. If it is set but empty
    // the answer is null, and the table is not asked.
    if (context->hasControlledName && playerId == CharCliCurrentPlayerId())
        return NameOrNone(context->controlledName);
    const CharCliPlayer* player = FindPlayer(context, playerId);
    return player ? NameOrNone(player->codedName) : nullptr;
}

// Gives the plain name, not the coded one. A known player with an empty name gets an empty string,
// while an unknown player gets null. The pointer belongs to the record, so copy the text if it
// must outlive a change of the name.
static const char16_t* RealPlayerGetNameString(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    const CharCliPlayer* player = context ? FindPlayer(context, playerId) : nullptr;
    return player ? player->name.c_str() : nullptr;
}

const char16_t* CharCliPlayerGetNameString2(uint32_t playerId) { return CharCliPlayerGetNameString(playerId); }

uint32_t CharCliPlayerFindByName(const char16_t* name) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !name || context->players.Count() < 2)
        return 0;
    // The lowest matching id wins, whatever order the table keeps.
    uint32_t found = 0;
    context->players.ForEach([&](uint32_t id, const CharCliPlayer& player) {
        // Id 0 is left out because 0 is the answer for no match. If ids 7 and 3 both carry the
        // name, 3 replaces 7 when it comes second, and 7 cannot replace 3 when it comes first. The
        // comparison is exact, including upper and lower case.
        if (id && player.name == name && (!found || id < found))
            found = id;
    });
    return found;
}

uint32_t CharCliPlayerGetValue(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    const CharCliPlayer* player = context ? FindPlayer(context, playerId) : nullptr;
    return player ? player->value : 0;
}

// Takes two steps: the player's record names a linked player, and the link data is read from that
// one's record. A miss at either step gives zeros and a null list. The member pointer leads into
// the linked record's own storage and is good only until that list changes.
CharCliPlayerLinkInfo CharCliPlayerGetLinkInfo(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    const CharCliPlayer* player = context ? FindPlayer(context, playerId) : nullptr;
    const CharCliPlayer* linked = player ? FindPlayer(context, player->linkedPlayer) : nullptr;
    if (!linked)
        return {0, 0, 0, nullptr};
    return {linked->link.owner, linked->link.value, uint32_t(linked->link.members.size()),
            linked->link.members.data()};
}

uint32_t CharCliControlledPlayerFlag11() {
    CharCliContext* context = CharCliGetContext();
    const uint32_t playerId = CharCliCurrentPlayerId();
    if (!context || !playerId)
        return 0;
    const CharCliPlayer* player = FindPlayer(context, playerId);
    return player && (player->data.flags & CHAR_CLASS_FLAG_11) ? 1 : 0;
}

// The base bits choose the table and the index chooses the record. Look-ups here use Find, so
// asking about an unknown class adds nothing.
CharCliClassData CharCliClassGetData(uint32_t classId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return s_zeroData;
    switch (ClassBase(classId)) {
    case CHAR_CLASS_MONSTER_BASE: {
        const CharCliMonsterClass* monster = context->monsters.Find(ClassIndex(classId));
        return monster ? monster->data : s_zeroData;
    }
    case CHAR_CLASS_PLAYER_BASE: {
        const CharCliPlayer* player = FindPlayer(context, ClassIndex(classId));
        return player ? player->data : s_zeroData;
    }
    default:
        // Class ids come from the server's agent creation: logged, not fatal.
        LogMsg(LOG_SEVERITY_ERROR, "Character client: class id %08x has no base", classId);
        return s_zeroData;
    }
}

// Follows the display class when the agent has one, so the data describes what is shown.
CharCliClassData CharCliAgentGetClassData(uint32_t agentId) {
    const CCharacter* character = Character(agentId);
    return character ? CharCliClassGetData(ShownClass(character)) : s_zeroData;
}

// Ignores any display class and describes what the agent really is.
CharCliClassData CharCliAgentGetBaseClassData(uint32_t agentId) {
    const CCharacter* character = Character(agentId);
    return character ? CharCliClassGetData(character->m_classId) : s_zeroData;
}

// Answers from the display list alone, so it works without a character object. An entry that shows
// a player class gives the zero record.
CharCliClassData CharCliAgentGetDisplayClassData(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return s_zeroData;
    // The binary search needs the display list sorted by agent id; CharCliAgentIsDisplayed relies
    // on the same order.
    auto it = std::lower_bound(context->display.begin(), context->display.end(), agentId,
                               [](const CharCliDisplayEntry& e, uint32_t agent) { return e.agent < agent; });
    // The search stops at the first entry not below the wanted id, which may be another agent's.
    // With entries for 4 and 9, asking for 6 lands on 9, and the id test rejects it.
    if (it == context->display.end() || it->agent != agentId || ClassBase(it->classId) != CHAR_CLASS_MONSTER_BASE)
        return s_zeroData;
    return CharCliClassGetData(it->classId);
}

uint32_t CharCliAgentGetModelWord(uint32_t agentId) {
    const CCharacter* character = Character(agentId);
    if (!character)
        return 0;
    const uint32_t classId = ShownClass(character);
    if (ClassBase(classId) == CHAR_CLASS_MONSTER_BASE) {
        // A found character implies a context, so the pointer needs no test here.
        const CharCliAgentRecord* record = CharCliGetContext()->agents.Find(agentId);
        // An override counts only when its top byte is nonzero: 0x05000010 is returned, while
        // 0x00000010 shifts down to 0 and the class's own word is used.
        if (record && record->modelWordOverride >> 24)
            return record->modelWordOverride;
    }
    return CharCliClassGetData(classId).modelWord;
}

// A nonzero override in the agent's record wins, even if no character object is found. Otherwise
// the level comes from the shown class.
uint32_t CharCliAgentGetLevel(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    const CharCliAgentRecord* record = context ? context->agents.Find(agentId) : nullptr;
    if (record && record->levelOverride)
        return record->levelOverride;
    return CharCliAgentGetClassData(agentId).level;
}

uint32_t CharCliAgentGetAppearance(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    const CharCliAgentRecord* record = context ? context->agents.Find(agentId) : nullptr;
    return record ? record->appearance : 0;
}

uint32_t CharCliAgentGetEquipItem(uint32_t agentId, uint32_t slot) {
    // The slot indexes a fixed array in the record, so it has to be in range before the read
    // below. An agent without a record gives 0.
    ASSERT_MSG(slot < CHAR_EQUIP_SLOTS, "id < 5");
    CharCliContext* context = CharCliGetContext();
    const CharCliAgentRecord* record = context ? context->agents.Find(agentId) : nullptr;
    return record ? record->equipItem[slot] : 0;
}

uint32_t CharCliAgentGetEquipVariant(uint32_t agentId, uint32_t slot) {
    ASSERT_MSG(slot < CHAR_EQUIP_SLOTS, "id < 5");
    CharCliContext* context = CharCliGetContext();
    const CharCliAgentRecord* record = context ? context->agents.Find(agentId) : nullptr;
    return record ? record->equipVariant[slot] : 0;
}

// Lists the parts of a monster's own class, not of its display class. Start with a cursor of 0 and
// call again until the result is 0.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agentId, uint32_t* cursor, uint32_t* id) {
    const CCharacter* character = Character(agentId);
    if (!character || ClassBase(character->m_classId) != CHAR_CLASS_MONSTER_BASE)
        return 0;
    const CharCliMonsterClass* monster = CharCliGetContext()->monsters.Find(ClassIndex(character->m_classId));
    if (!monster)
        return 0;
    // A set bit in m_eventValue hides the part of the same index. With four parts and the value 5
    // (bits 0 and 2), the first call returns part 1 and sets the cursor to 2, the second returns
    // part 3 and sets it to 4, and the third ends.
    for (uint32_t n = *cursor; n < monster->composite.size(); ++n) {
        // Parts from index 32 on have no bit and are always listed; the test also keeps the shift
        // below 32.
        if (n < 32 && (character->m_eventValue >> n & 1))
            continue;
        *cursor = n + 1;
        *id = monster->composite[n];
        return 1;
    }
    *cursor = uint32_t(monster->composite.size());
    return 0;
}

// Tries the names from the most specific to the most general: the controlled name, the name in the
// agent's record, then the coded name of its monster class or player. An agent or class that is
// not found gives the text of id 3.
static const char16_t* RealAgentGetName(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return nullptr;
    if (context->hasControlledName && agentId && agentId == CharCliAgentGetControlled())
        return NameOrNone(context->controlledName);
    // Once hasName is set, the record decides: an empty name there gives null and does not fall
    // through to the class.
    if (const CharCliAgentRecord* record = context->agents.FindHeld(agentId); record && record->hasName)
        return NameOrNone(record->name);
    const CCharacter* character = Character(agentId);
    if (!character)
        return TextEncodeId(3);
    // The agent's own class is used, so a display class does not change the name.
    const uint32_t classId = character->m_classId;
    if (ClassBase(classId) == CHAR_CLASS_MONSTER_BASE) {
        const CharCliMonsterClass* monster = context->monsters.Find(ClassIndex(classId));
        return monster ? NameOrNone(monster->codedName) : TextEncodeId(3);
    }
    const CharCliPlayer* player = FindPlayer(context, ClassIndex(classId));
    return player ? NameOrNone(player->codedName) : TextEncodeId(3);
}

// Answers how an agent stands to the player, as a number. An agent that has no character object
// counts as hostile.
uint32_t CharCliAgentGetAllegiance(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    const CCharacter* character = Character(agentId);
    if (!context || !character)
        return CHAR_ALLEGIANCE_HOSTILE;
    context->agents.Grow(agentId);
    const uint32_t team = AgentGetTeamToken(agentId);
    // On another team the team token alone decides; the class flags below are read only for the
    // player's own team.
    if (team != context->playerTeamToken) {
        if (team == CHAR_TEAM_TAG_ANIMAL)
            return 2;
        if (team == CHAR_TEAM_TAG_NONCOMBAT || team == CHAR_TEAM_TAG_NONCOMBAT2)
            return 6;
        return CHAR_ALLEGIANCE_HOSTILE;
    }
    if (ClassBase(character->m_classId) == CHAR_CLASS_PLAYER_BASE)
        return 1;
    // The order of the tests settles classes with several flags: one with both the ally flag and
    // the flag for 6 gives 1, and one with the flags for 6 and 5 gives 6. With none of the three
    // the answer is 4.
    const uint32_t flags = CharCliClassGetData(character->m_classId).flags;
    if (flags & CHAR_CLASS_FLAG_ALLY)
        return 1;
    if (flags & CHAR_CLASS_FLAG_ALLEGIANCE_6)
        return 6;
    if (flags & CHAR_CLASS_FLAG_ALLEGIANCE_5)
        return 5;
    return 4;
}

uint32_t CharCliAllegianceIsFriendly(uint32_t allegiance) {
    // 0, 3 and numbers above 6 are not friendly.
    switch (allegiance) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        return 1;
    default:
        return 0;
    }
}

// Judges a target from the controlled character's point of view, so without one, or without a
// character behind the target, the answer is 0. An agent id of 0, type 17 and types out of range
// are caller errors and assert.
uint32_t CharCliAgentIsValidTarget(uint32_t targetType, uint32_t agentId) {
    ASSERT_MSG(agentId, "targetAgent");
    ASSERT_MSG(targetType < CHAR_TARGET_TYPES && targetType != 17, "No valid case for switch variable 'targetType'");
    const uint32_t controlledAgent = CharCliAgentGetControlled();
    const CCharacter* c = Character(controlledAgent);
    const CCharacter* t = Character(agentId);
    if (!c || !t)
        return 0;
    const bool alive = !(t->m_status & CHAR_STATUS_DEAD);
    const bool dead = !alive;
    const bool self = t == c;
    // Friendliness comes from the allegiance, so a neutral animal on another team (allegiance 2)
    // passes type 3 and fails type 5.
    const bool friendly = CharCliAllegianceIsFriendly(CharCliAgentGetAllegiance(agentId)) != 0;
    const bool player = ClassBase(t->m_classId) == CHAR_CLASS_PLAYER_BASE;
    // These are the flags of the target's own class; a display class does not alter what may be
    // targeted.
    const uint32_t k = CharCliClassGetData(t->m_classId).flags;
    const CharCliServices& services = CharCliGetServices();
    switch (targetType) {
    case 0: return alive && self;
    case 1: return alive;
    case 2: return alive && !self;
    case 3: return friendly && alive;
    case 4: return friendly && alive && !self;
    case 5:
    case 16: return !friendly && alive;
    // For the dead only, and not for oneself. The party services decide: a player is looked up by
    // the player id inside its class id, others by agent id. A service that is not set means no.
    case 6: {
        if (!dead || self)
            return 0;
        if (player)
            return services.partyLookupPlayer && services.partyLookupPlayer(ClassIndex(t->m_classId));
        return services.partyLookupAgent && services.partyLookupAgent(agentId);
    }
    case 7: return 0;   // the pet table comes with the pets
    case 8:
    case 10: return 0;
    case 9: return alive && (k & CHAR_CLASS_FLAG_ALLEGIANCE_6);
    // Meant for dead targets; a living one (some skills ask) is no target.
    case 11: return dead && !(t->m_status & 0x4) && (k & CHAR_CLASS_FLAG_DATA);
    case 12: return alive && player;
    case 13: return alive && player && !self;
    case 14: return friendly && alive && (k & CHAR_CLASS_FLAG_ALLEGIANCE_5);
    // The dead counterpart of type 4: a friendly corpse other than one's own passes here and fails
    // types 3 and 4, which ask for the living.
    case 15: return friendly && dead && !self;
    // Types 18 and 19 test the same class flag, but only 18 also asks for a friendly target.
    case 18: return friendly && alive && (k & CHAR_CLASS_FLAG_TARGET_4000);
    case 19: return alive && (k & CHAR_CLASS_FLAG_TARGET_4000);
    default: return 0;
    }
}

uint32_t CharCliAgentIsDisplayed(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return 0;
    // The comparison reads the agent id alone, so the zeros in the probe entry do not matter.
    return std::binary_search(context->display.begin(), context->display.end(), CharCliDisplayEntry{agentId, 0, 0},
                              [](const CharCliDisplayEntry& a, const CharCliDisplayEntry& b) { return a.agent < b.agent; })
               ? 1
               : 0;
}

// The cursor is the index of the next entry and moves on only when there is one. At the end 0 is
// returned and the cursor stays.
uint32_t CharCliPartySearchEnum(uint32_t* cursor) {
    CharCliContext* context = CharCliGetContext();
    if (!context || *cursor >= context->partySearch.size())
        return 0;
    return context->partySearch[(*cursor)++];
}

// Scans from the front, so the first pair for an agent wins.
uint32_t CharCliAgentEffectGet(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return 0;
    for (const auto& [agent, value] : context->effects)
        if (agent == agentId)
            return value;
    return 0;
}

uint32_t CharCliGetPartyFormation() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->partyFormation : 0;
}

uint32_t CharCliGetSummaryValue() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->summaryValue : 0;
}

uint32_t CharCliGetClientFlags() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->clientFlags : 0;
}

// CharCliAgentGetAllegiance compares an agent's team with this token; leaving a game sets it back
// to 0.
uint32_t CharCliGetTeamToken() {
    CharCliContext* context = CharCliGetContext();
    return context ? context->playerTeamToken : 0;
}

// Does not fall back to the player table, unlike RealPlayerGetName.
const char16_t* CharCliGetControlledName() {
    CharCliContext* context = CharCliGetContext();
    return context && context->hasControlledName ? NameOrNone(context->controlledName) : nullptr;
}

// Reads the kept pointer to the controlled character, not the agent id in the player's record, so
// it answers 0 while that pointer is null.
uint32_t CharCliControlledIsMovementLocked() {
    CharCliContext* context = CharCliGetContext();
    const CCharacter* c = context ? context->playerControlledChar : nullptr;
    return c && (c->m_flags & CCharacter::FLAG_MOVE_LOCKED) ? 1 : 0;
}

uint32_t CharCliControlledRecentTargetEvent() {
    CharCliContext* context = CharCliGetContext();
    const CCharacter* c = context ? context->playerControlledChar : nullptr;
    // A time of 0 means no event. Without this test a clock still below CHAR_RECENT_EVENT_MS would
    // make 0 look recent.
    if (!c || !c->m_eventTime)
        return 0;
    return AgentGetTimeMs() - c->m_eventTime < CHAR_RECENT_EVENT_MS ? 1 : 0;
}

// The server's profession entry first; a player without one reads its
// class data.
static uint32_t RealProfessionGetPrimary(uint32_t agentId) {
    uint32_t entryPrimary = 0, entrySecondary = 0;
    // An entry settles the answer even when its value is out of range: it then becomes
    // CHAR_PROFESSIONS, one past the last valid number, and the class data is not asked.
    if (CharProfessionFind(agentId, &entryPrimary, &entrySecondary))
        return entryPrimary < CHAR_PROFESSIONS ? entryPrimary : CHAR_PROFESSIONS;
    const CCharacter* character = Character(agentId);
    // Only a player class is read for a profession; a monster without an entry gives
    // CHAR_PROFESSIONS.
    if (!character || ClassBase(character->m_classId) != CHAR_CLASS_PLAYER_BASE)
        return CHAR_PROFESSIONS;
    const uint32_t primary = CharCliClassGetData(character->m_classId).primary;
    return primary < CHAR_PROFESSIONS ? primary : CHAR_PROFESSIONS;
}

// Chooses its source by the same test as the primary, so for one agent both professions come from
// the entry or both from the class data.
static uint32_t RealProfessionGetSecondary(uint32_t agentId) {
    uint32_t entryPrimary = 0, entrySecondary = 0;
    if (CharProfessionFind(agentId, &entryPrimary, &entrySecondary))
        return entrySecondary < CHAR_PROFESSIONS ? entrySecondary : CHAR_PROFESSIONS;
    const CCharacter* character = Character(agentId);
    if (!character || ClassBase(character->m_classId) != CHAR_CLASS_PLAYER_BASE)
        return CHAR_PROFESSIONS;
    const uint32_t secondary = CharCliClassGetData(character->m_classId).secondary;
    return secondary < CHAR_PROFESSIONS ? secondary : CHAR_PROFESSIONS;
}


namespace {

// The answer of a character's conversation goes to the server as it is,
// but only from a living controlled character: the dead do not talk.
void RealSendDialogChoice(uint32_t value) {
    // Asks the real function directly, not the replaceable call that the windows use.
    const uint32_t controlled = RealAgentGetControlled();
    if (!controlled || (CharCliAgentGetStatus(controlled) & CHAR_STATUS_DEAD))
        return;
    CharSendDialogChoice msg;
    msg.value = value;
    CharCliSend(sizeof msg, &msg);
}

// The name goes as far as the message's field holds it, terminated.
void RealSendVote(const char16_t* name, uint32_t vote) {
    CharSendVote msg{};
    // Stops one unit short of the field's size to leave room for the terminator. A null name
    // leaves this at 0, and the test below then does not read the name.
    uint32_t used = 0;
    for (; name && name[used] && used + 1 < std::size(msg.text); ++used)
        msg.text[used] = name[used];
    // If the cut falls inside a surrogate pair, the first half is dropped so that no broken
    // character is sent. In a field of 20 units, 18 plain units and a pair fill indexes 0 to 18
    // with the first half last; the count goes from 19 back to 18, and the terminator overwrites
    // that half.
    if (used && name[used] && msg.text[used - 1] >= 0xD800 && msg.text[used - 1] <= 0xDBFF)
        --used;
    msg.text[used] = 0;
    msg.value = vote;
    CharCliSend(sizeof msg, &msg);
}

// The real answers behind the windows' calls (charcli.cpp).
const CharCliFake s_realCalls = {
    .onGameLeft = CharCliReset,
    .agentGetControlled = RealAgentGetControlled,
    .agentGetName = RealAgentGetName,
    .playerGetAgent = RealPlayerGetAgent,
    .playerGetName = RealPlayerGetName,
    .playerGetNameString = RealPlayerGetNameString,
    .professionGetPrimary = RealProfessionGetPrimary,
    .professionGetSecondary = RealProfessionGetSecondary,
    .skillGetHotkey = CharSkillGetHotkey,
    .skillIsKnown = CharSkillKnown,
    .skillBarExists = CharSkillBarExistsReal,
    .skillBarGetAdrenaline = CharSkillGetAdrenaline,
    .skillBarGetRecharge = CharSkillGetRecharge,
    .skillBarIsDisabled = CharSkillIsDisabled,
    .skillBarIsPending = CharSkillIsPending,
    .skillBarIsActive = CharSkillIsActive,
    .skillUse = CharSkillUse,
    .attribGet = CharAttribGet,
    .attribGetPoints = CharAttribGetPoints,
    .attribEnumShown = CharAttribEnumShown,
    .attribIncrease = CharAttribIncrease,
    .attribDecrease = CharAttribDecrease,
    .buffTargetEnum = CharBuffTargetEnum,
    .cancelAction = CharCliActionCancel,
    .sendInteract = CharCliWorldAction2,
    .sendDialogChoice = RealSendDialogChoice,
    .sendVote = RealSendVote,
};

// The character objects behind the player's requests.
const CharCliActionHooks s_actionHooks = {
    .isDead = [](uint32_t agentId) { return (CharCliAgentGetStatus(agentId) & CHAR_STATUS_DEAD) != 0; },
    .stopMoving =
        [](uint32_t agentId) {
            // The agent may have no character object by now; the request then does nothing.
            if (CCharacter* character = Character(agentId))
                character->StopMoving();
        },
    .bundle = [](uint32_t agentId) -> uint32_t {
        // The first equipment slot counts as a bundle only while the held type says so; otherwise
        // the answer is 0, for no bundle.
        const CCharacter* character = Character(agentId);
        return character && character->m_heldType == CHAR_HELD_BUNDLE ? character->m_equip[0] : 0;
    },
    .weapon = [](uint32_t agentId) { return CharCliAgentGetEquipItem(agentId, 0); },
    .reportPosition = CharCliReportPosition,
    .walkToPoint = CharCliWalkToPoint,
};

// Hands both tables over during static initialization. They have static storage, so their
// addresses stay good for as long as the program runs.
struct RealCallsRegistration {
    RealCallsRegistration() {
        CharCliSetRealCalls(&s_realCalls);
        CharCliSetActionHooks(&s_actionHooks);
    }
};
// Keep this object below both tables: objects in one source file are initialized in the order they
// are defined, so the tables are ready when the constructor passes them on.
const RealCallsRegistration s_registerRealCalls;

}  // namespace
