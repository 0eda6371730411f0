// The character client's records of what happens around the character:
// the agent events' pending words, the quest log's challenges and mission
// entries, the map markers, the explored map and the progress bits, the
// statistics, faction values and titles. Inside the module only; the
// context (charcontext.h) holds one.
#pragma once

#include "game/char/charworldmsg.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- Agent events

struct CharEventState {
    // V23..V27, set by events 23..27 and used up by events 22 and 28.
    uint32_t pending[5] = {};
    // Set by event 10, used up by the damage float events.
    uint32_t damageSource = 0;
    uint32_t event64Agent = 0;
    // The 3-D sounds the server started at map points.
    std::vector<uintptr_t> sounds;
};

// ---- Challenges, mission entries and markers

constexpr uint32_t CHAR_CHALLENGE_MAP_NONE = 877;
constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1;
constexpr uint32_t CHAR_CHALLENGE_FLAG_MARKER_SET = 0x2;

struct CharChallengeMarker {
    float x;
    float y;
    uint32_t word2;
    uint32_t word3;
};
struct CharChallenge {
    uint32_t id = 0;
    uint32_t flags = 0;
    std::u16string name;
    std::u16string description;
    std::u16string text3;
    uint32_t value = 0;
    CharChallengeMarker marker{};
    uint32_t map = CHAR_CHALLENGE_MAP_NONE;
    std::u16string name2;
    std::u16string description2;
};
struct CharMissionEntry {
    uint32_t id = 0;
    std::u16string name;
    uint32_t value = 0;
};
struct CharMarker {
    uint32_t id = 0;   // 0: an empty slot
    uint32_t words[4] = {};
    uint32_t values[3] = {};
    std::u16string name;
};

// ---- Explored map and progress bits

struct CharExploredState {
    uint32_t dims[2] = {};
    std::vector<uint32_t> bits;
    // The transfer of a new map.
    uint32_t initDims[2] = {};
    std::vector<uint8_t> initData;
    uint32_t initOffset = 0;
};
constexpr uint32_t CHAR_PROGRESS_SETS = 6;

// ---- Statistics and titles

constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_STATS_VIS = 8;
struct CharTitle {
    uint32_t data[8] = {};
    std::u16string name;
    std::u16string description;
    bool held = false;
};
struct CharTitleRank {
    uint32_t flags = 0;
    uint32_t number = 0;
    std::u16string text;
};

// ---- Assembled texts and lists, the account name record

struct CharNoticeState {
    std::u16string chat;
    std::u16string notice;
    std::vector<uint32_t> ints[2];
    // Sorted file ids asked for once.
    std::vector<uint32_t> preloads;
    bool hasAcctName = false;
    std::u16string acctNameText;
    CharCliAcctName acctName{};
};

// What CharCliReset clears goes in the game part; the explored map, the
// progress bits, the completed challenges, faction value B and the title
// ranks outlive it.
struct CharWorldState {
    CharEventState events;
    // Sorted by id.
    std::vector<CharChallenge> challenges;
    int32_t activeChallenge = 0;   // -1 after the player cleared it
    std::vector<uint32_t> completedChallenges;
    // Sorted by id.
    std::vector<CharMissionEntry> missions;
    // Indexed by marker id.
    std::vector<CharMarker> markers;
    std::vector<CharCliReward> rewards;
    // The texts of the text list (notices of the map's progress).
    std::vector<std::pair<std::u16string, uint32_t>> textList;
    CharExploredState explored;
    std::vector<uint32_t> progress[CHAR_PROGRESS_SETS];
    uint32_t stat[CHAR_STATS][2] = {};   // {shown, reported}
    bool pendingStat = false;
    uint32_t statsVis = 0;
    uint32_t faction[4] = {};            // A, B, C, D
    uint32_t effectCounter[2] = {};
    std::vector<CharTitle> titles;
    std::vector<CharTitleRank> titleRanks;
    CharNoticeState notices;
};

constexpr uint32_t CHAR_REWARD_LIMIT = 64;

void CharWorldResetGame(CharWorldState* world);
void CharEventResetGame(CharEventState* events);
void CharQuestResetGame(CharWorldState* world);
void CharExploredResetGame(CharExploredState* explored);
void CharStatResetGame(CharWorldState* world);
void CharNoticeResetGame(CharNoticeState* notices);
// The per-map lists the server's clear empties: the mission entries and the
// text list.
void CharQuestClearLists();

// The character client's world records of the calling context (null
// without one).
CharWorldState* CharWorld();
