#include "game/comm/commcli.h"

namespace {

const CommCliFake* s_fake = nullptr;

}  // namespace

void CommCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void CommCliSetFake(const CommCliFake* fake) { s_fake = fake; }
