#include "game/account/accountcli.h"

namespace {

const AccountCliFake* s_fake = nullptr;

}  // namespace

void AccountCliOnGameConnected() {
    if (s_fake && s_fake->onGameConnected)
        s_fake->onGameConnected();
}

void AccountCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void AccountCliSetFake(const AccountCliFake* fake) { s_fake = fake; }
