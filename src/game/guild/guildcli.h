// The guild client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with GuildCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The guild client starts over.
void GuildCliClear();
// The guild value a game connect carries (0: none).
uint32_t GuildCliGetConnectValue();
// The game connection is up.
void GuildCliOnGameConnected();
// The game was left.
void GuildCliOnGameLeft();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct GuildCliFake {
    void (*clear)();
    uint32_t (*getConnectValue)();
    void (*onGameConnected)();
    void (*onGameLeft)();
};
void GuildCliSetFake(const GuildCliFake* fake);
