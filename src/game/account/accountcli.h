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
// How many of an account feature the account may still use: its count less
// the used ones, never below 0; 0 for a feature without an entry.
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct AccountCliFake {
    void (*onGameConnected)();
    void (*onGameLeft)();
    uint32_t (*getFeatureAvailable)(uint32_t feature);
};
void AccountCliSetFake(const AccountCliFake* fake);
