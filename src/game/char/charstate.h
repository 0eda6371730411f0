// The character client's per-agent stores of attributes, skill bars,
// buffs, heroes, pets, professions and morale, the player's skills, the
// observer and the score history. Inside the module only; the context
// (charcontext.h) holds one of each.
#pragma once

#include "engine/agent/agenttimer.h"
#include "game/char/charcli.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Attributes

struct CharAttribMod {
    uint32_t sequence;
    uint32_t attrib;
    int32_t rankDelta;
    int32_t pointsDelta;
};

struct CharAttribState {
    CharCliAttrib attrib[CHAR_ATTRIBS] = {};
    // Oldest first.
    std::vector<CharAttribMod> mods;
    // Sequences of acknowledged mods, reused last in first out.
    std::vector<uint32_t> freeSequences;
    uint32_t nextSequence = 0;
    // Sorted.
    std::vector<uint32_t> shown;
    int32_t pointsAvail = 0;
    uint32_t pointsTotal = 0;
};

// ---- Skill bars and the player's skills

constexpr uint32_t CHAR_RECHARGE_NONE = 0;
constexpr uint32_t CHAR_RECHARGE_ENDLESS = 0xFFFFFFFF;
// Pending uses an agent may have at once; the server's further ones are
// logged and dropped.
constexpr uint32_t CHAR_SKILL_PENDING_MAX = 64;
// Skill ids the known-skill bits cover (the messages carry 128 words).
constexpr uint32_t CHAR_SKILL_BIT_WORDS = 128;
constexpr uint32_t CHAR_SKILL_BIT_LIMIT = CHAR_SKILL_BIT_WORDS * 32;

struct CharSkillSlot {
    uint32_t adrenaline;
    uint32_t adrenalineShown;
    uint32_t rechargeEnd;   // TimeGetMs clock; 0 ready, CHAR_RECHARGE_ENDLESS without end
    uint32_t skill;         // 0: empty
    uint32_t copy;
};

struct CharSkillPending {
    uint32_t key;   // skill << 16 | copy
    uint32_t refCount;
};

struct CharSkillBar {
    CharSkillSlot hotKey[CHAR_SKILL_HOTKEYS] = {};
    uint32_t disabledMask = 0;
    // Sorted by key.
    std::vector<CharSkillPending> pending;
    uint32_t activeSlot = CHAR_SKILL_SLOT_NONE;
};

struct CharSkillInventory {
    // Filled by the server and read by nobody.
    uint32_t bits2[CHAR_SKILL_BIT_WORDS] = {};
    uint32_t known[CHAR_SKILL_BIT_WORDS] = {};
    // Skills with more than one copy.
    std::map<uint32_t, uint32_t> copies;
};

// ---- Buffs

// Buffs one agent may carry or maintain at once; more are logged and dropped.
constexpr uint32_t CHAR_BUFFS_PER_AGENT_MAX = 512;

struct CharBuffState {
    // Both sorted by buff id.
    std::vector<CharCliBuffSource> sources;
    std::vector<CharCliBuffTarget> targets;
};

// ---- Pets, professions

struct CharPet {
    uint32_t owner = 0;
    std::u16string name;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t aiMode = 0;
    uint32_t lockedTarget = 0;
};

struct CharProfession {
    uint32_t primary = 0;
    uint32_t secondary = 0;
    uint32_t secondaryBits = 0;
    uint32_t flag = 0;
};

// ---- The observer

constexpr uint32_t CHAR_OBSERVER_PERIOD_MS = 5000;

class CCharObserver : public CAgentTimer {
public:
    void OnTimer() override;

    struct Team {
        float score;
        uint32_t token;
    };
    // Sorted by token.
    std::vector<Team> teams;
    uint32_t timerBit = 0;
    uint32_t dueMs = 0;
    uint32_t followedAgent = 0;
    uint32_t followedMarker = 0;
};

// ---- The score history

constexpr uint32_t CHAR_SCORE_ROWS = 32;
// Words the buffer and one history may hold; a message that would pass it
// is logged and dropped.
constexpr uint32_t CHAR_SCORE_WORDS_MAX = 0x40000;

struct CharScoreSample {
    uint32_t word[3];
};

struct CharScoreHistory {
    std::vector<uint32_t> buffer;
    std::vector<std::vector<CharScoreSample>> rows;
    uint32_t timeSliceCount = 0;
};

struct CharCliState {
    std::map<uint32_t, CharAttribState> attribs;
    std::map<uint32_t, CharSkillBar> skillBars;
    CharSkillInventory skillInventory;
    std::vector<uint32_t> adrenalineUpdates;
    std::map<uint32_t, CharBuffState> buffs;
    std::map<uint32_t, CharCliHeroData> heroData;
    std::map<uint32_t, CharCliHero> heroes;
    std::map<uint32_t, CharPet> pets;
    std::map<uint32_t, CharProfession> professions;
    std::unordered_map<uint32_t, uint32_t> morale;
    CCharObserver observer;
    CharScoreHistory scores;
};

// The parts' own shares of resetting a game and forgetting an agent.
void CharStateResetGame(CharCliState* state);
void CharStateForgetAgent(CharCliState* state, uint32_t agentId);

// The skill bars' clock (TimeGetMs; tests put their own).
uint32_t CharSkillNow();
void CharSkillSetClock(uint32_t (*now)());

// The attribute rules of the other parts.
bool CharAttribHasState(uint32_t agentId);
void CharAttribRefresh(uint32_t agentId);
void CharAttribStateRemove(uint32_t agentId);
// The hero whose level the agent's event names.
void CharHeroSetLevel(uint32_t agentId, uint32_t level);

// The account's chapter mask for the current player (all ones without the
// mission client).
uint32_t CharStateAccessMask(bool alt);
// The current mission's map id (MISSIONS without one).
uint32_t CharStateMission();

// The position of a map marker the observer may follow; false when the
// client knows none.
bool CharStateMarkerPosition(uint32_t marker, float* x, float* y);

// Every UI message of these parts leaves through here; a test may watch
// them (null: none).
void CharStateBroadcast(uint32_t msgId, void* msg);
using CharStateBroadcastHook = void (*)(uint32_t msgId, const void* msg);
void CharStateSetBroadcastHook(CharStateBroadcastHook hook);
