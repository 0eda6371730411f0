// The cinematic client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with CinematicCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: a running cinematic ends.
void CinematicCliOnGameLeft();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct CinematicCliFake {
    void (*onGameLeft)();
};
void CinematicCliSetFake(const CinematicCliFake* fake);
