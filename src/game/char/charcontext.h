// The character client's state for one engine context (property slot 11):
// the records the server's messages write and the look-ups read. Inside the
// module only.
#pragma once

#include "engine/agent/agent.h"
#include "game/char/charcli.h"
#include "game/char/charstate.h"
#include "game/char/charworld.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CCharacter;

// Records the server names by id, held sparsely: the id is the key, and the
// count is one past the highest id a writer or a growing reader named, so
// that the readers that do not grow still answer "absent" past it.
template <class TRecord>
class TCharIdTable {
public:
    // The record of an id, made (zeroed) when missing.
    TRecord& Grow(uint32_t id) {
        if (id >= m_count)
            m_count = id + 1;
        return m_map[id];
    }
    // The record when held, else null (a zeroed record below the count
    // reads as the empty record).
    const TRecord* Find(uint32_t id) const {
        auto it = m_map.find(id);
        if (it != m_map.end())
            return &it->second;
        return id < m_count ? &s_empty : nullptr;
    }
    TRecord* FindHeld(uint32_t id) {
        auto it = m_map.find(id);
        return it == m_map.end() ? nullptr : &it->second;
    }
    void Erase(uint32_t id) { m_map.erase(id); }
    uint32_t Count() const { return m_count; }
    void Clear() {
        m_map.clear();
        m_count = 0;
    }
    template <class TFunc>
    void ForEach(TFunc func) {
        for (auto& [id, record] : m_map)
            func(id, record);
    }

private:
    std::unordered_map<uint32_t, TRecord> m_map;
    uint32_t m_count = 0;
    static inline const TRecord s_empty{};
};

struct CharCliMonsterClass {
    CharCliClassData data{};
    std::u16string codedName;
    std::vector<uint32_t> composite;
};

struct CharCliPlayerLink {
    uint32_t owner = 0;
    uint32_t value = 0;
    std::vector<uint32_t> members;
};

struct CharCliPlayer {
    uint32_t agent = 0;
    CharCliClassData data{};
    std::u16string codedName;
    std::u16string name;
    uint32_t linkedPlayer = 0;
    uint32_t value = 0;
    CharCliPlayerLink link;
};

constexpr uint32_t CHAR_EQUIP_SLOTS = 5;
struct CharCliAgentRecord {
    uint32_t appearance = 0;
    uint32_t equipItem[CHAR_EQUIP_SLOTS] = {};
    uint32_t equipVariant[CHAR_EQUIP_SLOTS] = {};
    uint32_t levelOverride = 0;
    uint32_t modelWordOverride = 0;
    bool hasName = false;   // a stored name, the empty one included
    std::u16string name;
};

struct CharCliDisplayEntry {
    uint32_t agent;
    uint32_t team;
    uint32_t classId;
};

struct CharCliContext {
    // Status words by agent id.
    std::unordered_map<uint32_t, uint32_t> status;
    // Sorted by agent id.
    std::vector<CharCliDisplayEntry> display;
    // The map point: +inf, +inf, 0, 0 when none.
    float mapPoint[2] = {AGENT_INVALID_COORD, AGENT_INVALID_COORD};
    uint32_t mapPointWords[2] = {};
    // Every character object, in creation order.
    std::vector<CCharacter*> characters;
    uint32_t clientFlags = 0;
    // Sorted.
    std::vector<uint32_t> partySearch;
    // {agent, value} pairs.
    std::vector<std::pair<uint32_t, uint32_t>> effects;
    uint32_t playerId = 0;
    CCharacter* playerControlledChar = nullptr;
    uint32_t partyFormation = 0;
    uint32_t summaryValue = 0;
    bool hasControlledName = false;
    std::u16string controlledName;
    // The last reported stop position.
    AgentPoint positionReport = AGENT_INVALID_POSITION;
    uint32_t playerTeamToken = 0;
    TCharIdTable<CharCliAgentRecord> agents;
    TCharIdTable<CharCliMonsterClass> monsters;
    TCharIdTable<CharCliPlayer> players;
    // Attributes, skills, buffs, heroes, pets, professions, morale, the
    // observer and the score history.
    CharCliState state;
    // Events, quests, markers, the explored map, statistics and titles.
    CharWorldState world;
};

// The calling engine context's state; null when its slot holds none (a
// context made without module state).
CharCliContext* CharCliGetContext();

// The real module's answers behind the calls a test may fake (set by the
// module's start-up; without it the calls answer as an empty module).
void CharCliSetRealCalls(const CharCliFake* real);

// The services the module runs with (empty members answer 0).
const CharCliServices& CharCliGetServices();
uint32_t CharCliCurrentPlayerId();
// The player: the mission client's, else the one the server's control event
// named (a client without a mission client).
uint32_t CharCliContextPlayerId(const CharCliContext* context);
bool CharCliInGameInstance();

// The character object of an agent the agent model knows as a character;
// null otherwise.
CCharacter* CharCliFindCharacter(uint32_t agentId);
// What the player's requests (charaction.cpp) ask of the character objects;
// the real module puts its answers in place with its real calls. Without
// them the controlled character counts as alive, holds no bundle and has no
// movement to stop.
struct CharCliActionHooks {
    bool (*isDead)(uint32_t agentId);
    void (*stopMoving)(uint32_t agentId);
    uint32_t (*bundle)(uint32_t agentId);
    uint32_t (*weapon)(uint32_t agentId);
    void (*reportPosition)();
    void (*walkToPoint)(float x, float y, uint32_t plane);
};
void CharCliSetActionHooks(const CharCliActionHooks* hooks);

// Logs a refused write of server data (severity 2) and answers false.
bool CharCliRefuse(const char* what, uint32_t id);
