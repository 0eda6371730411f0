// The communication client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with CommCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: its text slots go.
void CommCliOnGameLeft();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct CommCliFake {
    void (*onGameLeft)();
};
void CommCliSetFake(const CommCliFake* fake);
