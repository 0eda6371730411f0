#include "game/char/charcli.h"

namespace {

const CharCliFake* s_fake = nullptr;

}  // namespace

void CharCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void CharCliSetFake(const CharCliFake* fake) { s_fake = fake; }
