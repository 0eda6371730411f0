#include "game/party/partycli.h"

namespace {

const PartyCliFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember PartyCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

}  // namespace

void PartyCliReset() {
    if (auto fn = Fake(&PartyCliFake::reset))
        fn();
}

uint32_t PartyCliGetPlayerPartyId() {
    auto fn = Fake(&PartyCliFake::getPlayerPartyId);
    return fn ? fn() : 0;
}

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* position) {
    auto fn = Fake(&PartyCliFake::findPlayer);
    return fn && fn(party, playerId, position);
}

bool PartyCliFindAgentMember(uint32_t party, uint32_t agentId, uint32_t* position) {
    auto fn = Fake(&PartyCliFake::findAgentMember);
    return fn && fn(party, agentId, position);
}

void PartyCliSetFake(const PartyCliFake* fake) { s_fake = fake; }
