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

bool PartyCliIsBusy() {
    auto fn = Fake(&PartyCliFake::isBusy);
    return fn && fn();
}

bool PartyCliGetPartyState() {
    auto fn = Fake(&PartyCliFake::getPartyState);
    return fn && fn();
}

bool PartyCliTestFlag7() {
    auto fn = Fake(&PartyCliFake::testFlag7);
    return fn && fn();
}

uint32_t PartyCliGetSlotCount(uint32_t party) {
    auto fn = Fake(&PartyCliFake::getSlotCount);
    return fn ? fn(party) : 0;
}

bool PartyCliGetSlot(uint32_t party, uint32_t index, PartyCliSlot* out) {
    auto fn = Fake(&PartyCliFake::getSlot);
    return fn && fn(party, index, out);
}

void PartyCliSend183(const uint8_t identifier[16], uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send183))
        fn(identifier, party);
}

void PartyCliSend184(uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send184))
        fn(mission, region, district, language, party);
}

void PartyCliSend185(uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send185))
        fn(party);
}

void PartyCliSetFake(const PartyCliFake* fake) { s_fake = fake; }
