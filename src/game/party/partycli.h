// The party client as the other game modules and the game windows call it.
// Until the module itself is built it answers as an empty module (no party,
// nothing to reset); tests put a fake behind it with PartyCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The party index of the player's own party in the calls below.
constexpr uint32_t PARTY_OWN = 0;

// The game was left: every party goes.
void PartyCliReset();

// The id of the player's own party (0: none).
uint32_t PartyCliGetPlayerPartyId();
// Whether the player is in the party, and at which position.
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* position);
// Whether the agent is a henchman of the party, and at which position.
bool PartyCliFindAgentMember(uint32_t party, uint32_t agentId, uint32_t* position);

// The party's list as the windows show it: its players first, then its
// agent members (heroes and henchmen). A slot holds a player (kind
// PARTY_SLOT_PLAYER, id the player) or an agent (PARTY_SLOT_AGENT, id the
// agent). The empty module has no slots.
constexpr uint32_t PARTY_SLOT_PLAYER = 0;
constexpr uint32_t PARTY_SLOT_AGENT = 1;
struct PartyCliSlot {
    uint32_t kind;
    uint32_t id;
};
uint32_t PartyCliGetSlotCount(uint32_t party);
// False for an index past the list.
bool PartyCliGetSlot(uint32_t party, uint32_t index, PartyCliSlot* out);

// The own party's state: busy (state 3 or the server's busy bit), any state
// set, and its flag 7. The empty module answers false.
bool PartyCliIsBusy();
bool PartyCliGetPartyState();
bool PartyCliTestFlag7();

// Travel asked of the game server: to a place by its 16-byte identifier
// (message 183), to a mission's district (184; the language goes as its low
// byte) and to the default destination (185). party: whether the party
// travels along. The empty module has no game connection to send on.
void PartyCliSend183(const uint8_t identifier[16], uint32_t party);
void PartyCliSend184(uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t party);
void PartyCliSend185(uint32_t party);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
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
