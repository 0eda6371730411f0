#include "game/cinematic/cinematiccli.h"

namespace {

const CinematicCliFake* s_fake = nullptr;

}  // namespace

void CinematicCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void CinematicCliSetFake(const CinematicCliFake* fake) { s_fake = fake; }
