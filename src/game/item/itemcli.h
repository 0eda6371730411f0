// The item client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with ItemCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: the per-game item state goes.
void ItemCliOnGameLeft();
// The item content files are watched from now on.
void ItemCliWatchFiles();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct ItemCliFake {
    void (*onGameLeft)();
    void (*watchFiles)();
};
void ItemCliSetFake(const ItemCliFake* fake);
