#include "game/party/partycli.h"

namespace {

const PartyCliFake* s_fake = nullptr;

}  // namespace

void PartyCliReset() {
    if (s_fake && s_fake->reset)
        s_fake->reset();
}

void PartyCliSetFake(const PartyCliFake* fake) { s_fake = fake; }
