// Tournaments the game server runs: the table of tournaments, the player's
// registrations and each tournament's rounds with the parties placed in
// them, and the one tournament notice shown to a registered player in the
// towns concerned. The server replaces the table in batches; the windows
// see the old table until the batch ends.
//
// Game context only.
#pragma once

#include <cstdint>

struct MissionTournRecord {
    uint32_t id;
    uint32_t type;          // 1: for map type 4 towns, 0: map type 15 towns
    uint32_t nameText;      // string id
    uint32_t value4;
    uint32_t time1, time2;  // seconds
    uint32_t duration;      // seconds
    uint32_t value9, value10, value11, value12, value13;
    uint32_t value14, value15, value16, value17, value18;
    uint32_t value19;
    uint32_t value21, value20;
    uint32_t value22;
    uint32_t period;        // 0 to 5
};

struct MissionTournParty {
    uint32_t key;
    char16_t name[32];
    char16_t tag[5];
    int32_t value4;         // -1 for 0xFFFF
    uint32_t value5, value6, value7, value8;
    uint32_t value10, value9;
    uint32_t value11, value12, value13, value14;
    uint32_t value16, value15;
    uint32_t value17, value18, value19;
    uint32_t position;      // 1-based within its round
    uint32_t value20;
};

struct MissionTournRegistration {
    uint32_t tournament;
    uint32_t kind;
    uint32_t state;
    char16_t name[32];
};

// The tournaments the windows see.
const MissionTournRecord* MissionCliGetTournament(uint32_t id);
// The first tournament with an id at or after *index; *index then lies past
// it. Null at the end.
const MissionTournRecord* MissionCliNextTournament(uint32_t* index);
uint32_t MissionCliGetTournamentCount();
// The kind of the first registration for the tournament, 0 when none.
uint32_t MissionCliGetRegistrationKind(uint32_t tournament);
const MissionTournParty* MissionCliGetRoundParty(uint32_t tournament, uint32_t round, uint32_t index);
uint32_t MissionCliGetRoundPartyCount(uint32_t tournament, uint32_t round);
// Asks the server for a round (message 157). Within 2 s of the round's last
// update nothing is sent and the ms since then come back; otherwise 0.
uint32_t MissionCliRequestTournamentRound(uint32_t tournament, uint32_t round);
void MissionCliRefreshTournamentNotice();
