// The parties of the current game grouped into teams, the score entries of
// the mission status window, and the games the player may watch.
//
// Game context only. The team calls marked (game) are for a game map only
// (fatal elsewhere).
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 1;
constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 2;
constexpr uint32_t TEAM_PARTY_FLAG_EMBLEM = 4;
constexpr uint32_t TEAM_PARTY_KIND_NONE = 7;

struct MissionTeamAccount {
    uint32_t value1, value2;
    char16_t name[20];
};
struct MissionTeamGuild {
    uint32_t value1, value2;
    uint32_t emblem[7];
    char16_t name[32];
    char16_t tag[5];
};
struct MissionTeamParty {
    uint32_t token;
    uint32_t partyId;
    uint32_t flags;   // TEAM_PARTY_FLAG_*
    uint32_t team;    // team colour id, 0 none
    uint32_t kind;
    char16_t name[20];
    MissionTeamAccount* accountInfo;   // null until message 433
    MissionTeamGuild* guildInfo;       // null until message 435
};

uint32_t MissionCliGetPartyTeam(uint32_t party);   // (game)
// Coded text in the thread's rotating buffers (game).
const char16_t* MissionCliGetPartyName(uint32_t party);
uint32_t MissionCliGetPartyAccountValue(uint32_t party);   // (game)
uint32_t MissionCliGetPartyAccountFlags(uint32_t party);   // (game)
// The guild's seven emblem values, or null (game).
const uint32_t* MissionCliGetPartyGuildInfo(uint32_t party);
uint32_t MissionCliGetPartyKind(uint32_t party);   // (game)
uint32_t MissionCliGetPartyCount();                // (game)
// The n-th party (0-based) with the token, 0 when fewer (game).
uint32_t MissionCliGetTeamParty(uint32_t token, uint32_t n);
// Every party's token, once per party (game).
void MissionCliGetTeamTokens(std::vector<uint32_t>* tokens);
bool MissionCliValidateTeam(uint32_t token);
// The first party record with the token, or null.
const MissionTeamParty* MissionCliFindTeamParty(uint32_t token);

// The score entry's timer in ms (time left, or time run when it counts up);
// 0 without the entry or its timer.
uint32_t MissionCliGetScoreTime(uint32_t index);

struct MissionObserveTeamBlock {
    uint32_t value;
    uint32_t flagA, flagB;
    uint32_t values[5];
    uint32_t value16;
    uint32_t value8;
    const char16_t* text;
};
struct MissionObserveEntry {
    uint32_t game;
    uint32_t value2, value3, value4, value5, value6;
    uint32_t teamCount;   // 0 to 2
    MissionObserveTeamBlock teams[2];
};
uint32_t MissionCliGetObserveCount();
const MissionObserveEntry* MissionCliGetObserveEntry(uint32_t index);
const MissionObserveEntry* MissionCliFindObserveGame(uint32_t game);
// A game the list does not hold is fatal.
void MissionCliObserveGame(uint32_t game);
// Asks for the list at most every 15 s; in between it only tells the windows
// to read it again.
void MissionCliRefreshObserveList();
