// The character client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with CharCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: the per-game character state goes.
void CharCliOnGameLeft();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct CharCliFake {
    void (*onGameLeft)();
};
void CharCliSetFake(const CharCliFake* fake);
