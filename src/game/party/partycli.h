// The party client: the player's own party, the other parties the server
// reports (their players, henchmen, heroes and minions), the parties the
// player is linked with (lists A and B), the battle entries, the party
// search list and the party list table. The party windows and the other
// game modules read it through the calls below and send requests through
// it; the server changes it through the party messages (party.msg).
// Tests may put a fake behind the calls the game windows make
// (PartyCliSetFake).
//
// Game context only.
#pragma once

#include "game/party/partyuimsg.h"
#include "net/msg/msgdef.h"

#include <cstdint>

struct MsgConn;

// The party index of the player's own party in the calls below.
constexpr uint32_t PARTY_OWN = 0;

// Party ids are 16 bits on the wire.
constexpr uint32_t PARTY_ID_LIMIT = 0x10000;
// Request results.
constexpr uint32_t PARTY_RESULT_PENDING = 2;
constexpr uint32_t PARTY_RESULT_NOT_NOW = 42;
constexpr uint32_t PARTY_RESULT_MAY_NOT_ACT = 55;
constexpr uint32_t PARTY_RESULT_ACCEPTED = 80;
// The generic result text: for the codes without a text of their own.
constexpr uint32_t PARTY_RESULT_GENERIC_STRING = 2599;

// Flags of the party client (PartyCliGetFlags).
constexpr uint32_t PARTY_FLAG_PENDING_START = 1u << 0;
constexpr uint32_t PARTY_FLAG_PENDING_170 = 1u << 1;
constexpr uint32_t PARTY_FLAG_PENDING_BATTLE = 1u << 2;
constexpr uint32_t PARTY_FLAG_3 = 1u << 3;
constexpr uint32_t PARTY_FLAG_ALT_MISSION_BITS = 1u << 4;
constexpr uint32_t PARTY_FLAG_5 = 1u << 5;
constexpr uint32_t PARTY_FLAG_BUILDING = 1u << 6;
constexpr uint32_t PARTY_FLAG_MAY_ACT = 1u << 7;
constexpr uint32_t PARTY_FLAG_8 = 1u << 8;

struct PartyCliPlayer {
    uint32_t playerId;
    uint32_t mark;
    uint32_t flags;   // bits 0, 1 (PartyCliIsPlayerFlag1) and 2
};
constexpr uint32_t PARTY_NAME_MAX = 20;
struct PartyCliHenchman {
    uint32_t agentId;
    char16_t name[PARTY_NAME_MAX + 1];
    uint32_t value1;
    uint32_t value2;
};
struct PartyCliHero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t value;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t value2;
};
struct PartyCliRosterEntry {
    uint32_t position;
    uint32_t isAgent;   // 0: a player (id the player id), 1: an agent
    uint32_t id;
};
constexpr uint32_t PARTY_BATTLE_NAME_MAX = 32;
struct PartyCliBattleEntry {
    uint32_t entryIndex;
    uint32_t type;
    char16_t name[PARTY_BATTLE_NAME_MAX + 1];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournament;
};
constexpr uint32_t PARTY_SEARCH_NAME_MAX = 32;
constexpr uint32_t PARTY_SEARCH_TEXT_MAX = 20;
struct PartyCliSearchEntry {
    uint32_t entryIndex;
    uint32_t value4, value5, value1, value2, value3a, value3b;
    char16_t name[PARTY_SEARCH_NAME_MAX + 1];
    char16_t text[PARTY_SEARCH_TEXT_MAX + 1];
    uint32_t value6, value7, value8, value9;
};
// The party list table of message 476.
constexpr uint32_t PARTY_LIST_MAX = 16;
struct PartyCliListTable {
    uint32_t valueCount;
    uint32_t values[PARTY_LIST_MAX];
    uint32_t recordCount;
    struct {
        uint32_t a, b, c;
    } records[PARTY_LIST_MAX];
};

// ---- Lifecycle

// The game was left (every map change): every party, the battle entries,
// the search list and the list table go; nothing is broadcast.
void PartyCliReset();

// ---- Reads (party 0: the own party; null, 0 or false when the party does
// not exist or the index is past the count)

uint32_t PartyCliGetPlayerPartyId();
uint32_t PartyCliGetPlayerCount(uint32_t party);
const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* position);
uint32_t PartyCliGetAgentMemberCount(uint32_t party);
const PartyCliHenchman* PartyCliGetAgentMember(uint32_t party, uint32_t index);
bool PartyCliFindAgentMember(uint32_t party, uint32_t agentId, uint32_t* position);
uint32_t PartyCliGetHeroCount(uint32_t party);
const PartyCliHero* PartyCliGetHero(uint32_t party, uint32_t index);
bool PartyCliFindHeroOwner(uint32_t party, uint32_t agentId, uint32_t* owner);
uint32_t PartyCliGetMinionCount(uint32_t party);
uint32_t PartyCliGetMinion(uint32_t party, uint32_t index);
// The roster: players, each followed by its heroes, then henchmen, then
// minions (rebuilt first when members changed).
uint32_t PartyCliGetRosterCount(uint32_t party);
const PartyCliRosterEntry* PartyCliGetRosterEntry(uint32_t party, uint32_t index);
const PartyCliRosterEntry* PartyCliGetRosterEntryOfAgent(uint32_t party, uint32_t agentId);
const PartyCliRosterEntry* PartyCliGetRosterEntryOfPlayer(uint32_t party, uint32_t playerId);
uint32_t PartyCliGetPartyValue(uint32_t party);
// Bit 1 of the player's flags; true for a party that does not exist, false
// (logged) for a player who is not in it.
bool PartyCliIsPlayerFlag1(uint32_t party, uint32_t playerId);
// The own-party player with the n-th newest mark (0: the newest).
const PartyCliPlayer* PartyCliGetMarkedPlayer(uint32_t n);
// The ids of the parties in list A or B, appended to out (at most max).
uint32_t PartyCliGetPartiesA(uint32_t* out, uint32_t max);
uint32_t PartyCliGetPartiesB(uint32_t* out, uint32_t max);
bool PartyCliIsInListB(uint32_t playerId);
// The next shown battle entry at or after *index; *index moves past it.
const PartyCliBattleEntry* PartyCliNextBattleEntry(uint32_t* index);
const PartyCliBattleEntry* PartyCliGetBattleEntry(uint32_t index);
bool PartyCliTestFlag6();
bool PartyCliTestFlag7();
bool PartyCliUsesAltMissionBits();
bool PartyCliTestFlag8();
uint32_t PartyCliGetFlags();
uint32_t PartyCliGetServerWord();
bool PartyCliIsMembershipLocked();
bool PartyCliGetPartyState();
bool PartyCliIsBusy();
// Broadcasts UI_MSG_PARTY_LIST when the table has arrived, else asks the
// server for it.
void PartyCliGetPartyList();
// The result text of a code (the generic text for a code without one).
const char16_t* PartyCliResultText(uint32_t code);

// The party's list as the party keys walk it: the roster's order. A slot
// holds a player (PARTY_SLOT_PLAYER, id the player) or an agent
// (PARTY_SLOT_AGENT, id the agent).
constexpr uint32_t PARTY_SLOT_PLAYER = 0;
constexpr uint32_t PARTY_SLOT_AGENT = 1;
struct PartyCliSlot {
    uint32_t kind;
    uint32_t id;
};
uint32_t PartyCliGetSlotCount(uint32_t party);
bool PartyCliGetSlot(uint32_t party, uint32_t index, PartyCliSlot* out);

// ---- Search list

const PartyCliSearchEntry* PartyCliGetSearchEntry(uint32_t index);
const PartyCliSearchEntry* PartyCliNextSearchEntry(uint32_t* index);
bool PartyCliHasMarkTo(uint32_t index);
bool PartyCliHasMarkFrom(uint32_t index);
uint32_t PartyCliGetOwnSearchEntry();

// ---- Requests: each sends its one message or, refused, broadcasts its
// result (the result code is returned: PARTY_RESULT_ACCEPTED when sent).
// Without an own party nothing is sent (PARTY_RESULT_NOT_NOW).

uint32_t PartyCliRequestStart();
uint32_t PartyCliRequestCancel();
uint32_t PartyCliRequest170();
uint32_t PartyCliSetAltMissionBits(uint32_t value);
uint32_t PartyCliRequestPartyA1(uint32_t partyId);
uint32_t PartyCliRequestPartyA2(uint32_t partyId);
uint32_t PartyCliRequestPartyB(uint32_t partyId);
uint32_t PartyCliRequestPlayer(uint32_t id);
uint32_t PartyCliRequestAgent(uint32_t id);
uint32_t PartyCliRequestName(const char16_t* name);
uint32_t PartyCliRequest169();
uint32_t PartyCliRequest175(uint32_t id);
uint32_t PartyCliRequest176(uint32_t id);
uint32_t PartyCliRequestSearchPost(uint32_t value, const char16_t* text, uint32_t entry);
uint32_t PartyCliRequest178();
uint32_t PartyCliRequestSearchEntry1(uint32_t entry);
uint32_t PartyCliRequestSearchEntry2(uint32_t entry);
uint32_t PartyCliRequestSearch181(uint32_t value);
uint32_t PartyCliRequest182(uint32_t value);
uint32_t PartyCliJoinBattle(uint32_t entryIndex, const char16_t* text);
uint32_t PartyCliJoinBattleOfTournament(uint32_t tournament);
uint32_t PartyCliRequestBattle(uint32_t a, uint32_t b, uint32_t c);
uint32_t PartyCliRequestObserve();

// Travel asked of the game server: to a place by its 16-byte identifier
// (message 183), to a mission's district (184; the language goes as its low
// byte) and to the default destination (185). party: whether the party
// travels along.
void PartyCliSend183(const uint8_t identifier[16], uint32_t party);
void PartyCliSend184(uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t party);
void PartyCliSend185(uint32_t party);

// ---- Members the character client reports

void PartyCliAddMinion(uint32_t party, uint32_t agentId);
void PartyCliRemoveMinion(uint32_t party, uint32_t agentId);
void PartyCliSetPlayerMark(uint32_t playerId, uint32_t mark);

// ---- What the module needs of its neighbours (installed by the game
// modules; null members do nothing or answer "none").
struct PartyCliServices {
    // The agent of a player, 0 when none.
    uint32_t (*playerAgent)(uint32_t playerId) = nullptr;
    void (*refreshAgentView)(uint32_t agentId) = nullptr;
    void (*refreshCharacterViews)() = nullptr;
    // Whether the mission client knows the tournament, and its kind.
    bool (*tournamentKind)(uint32_t tournament, uint32_t* kind) = nullptr;
    // The mission client looks at its tournaments again.
    void (*tournamentsChanged)() = nullptr;
    // The current mission's two values for result texts 46, 47 and 68.
    bool (*missionValues)(uint32_t* a, uint32_t* b) = nullptr;
};
void PartyCliSetServices(const PartyCliServices* services);

// ---- The game connection

constexpr uint32_t PARTY_MSG_CHANNEL = 0;
void PartyMsgRegister();
MsgHandler PartyMsgHandler(uint32_t id);
using PartyMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void PartyCliSetMsgConn(MsgConn* conn, PartyMsgSendFunc send);

// ---- Test fakes: what a test puts behind the reads the game windows make;
// null members answer from the module. Null removes the fake.
struct PartyCliFake {
    void (*reset)() = nullptr;
    uint32_t (*getPlayerPartyId)() = nullptr;
    bool (*findPlayer)(uint32_t party, uint32_t playerId, uint32_t* position) = nullptr;
    bool (*findAgentMember)(uint32_t party, uint32_t agentId, uint32_t* position) = nullptr;
    void (*send183)(const uint8_t identifier[16], uint32_t party) = nullptr;
    void (*send184)(uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t party) = nullptr;
    void (*send185)(uint32_t party) = nullptr;
    bool (*isBusy)() = nullptr;
    bool (*getPartyState)() = nullptr;
    bool (*testFlag7)() = nullptr;
    uint32_t (*getSlotCount)(uint32_t party) = nullptr;
    bool (*getSlot)(uint32_t party, uint32_t index, PartyCliSlot* out) = nullptr;
};
void PartyCliSetFake(const PartyCliFake* fake);
