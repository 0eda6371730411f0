// The account client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with AccountCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game connection is up.
void AccountCliOnGameConnected();
// The game was left: its per-game lists go.
void AccountCliOnGameLeft();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct AccountCliFake {
    void (*onGameConnected)();
    void (*onGameLeft)();
};
void AccountCliSetFake(const AccountCliFake* fake);
