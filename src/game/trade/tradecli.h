// The trade client as the other game modules call it. Until the module
// itself is built it answers as an empty module (no state, nothing to
// reset); tests put a fake behind it with TradeCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

// The game was left: a running trade ends.
void TradeCliReset();

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct TradeCliFake {
    void (*reset)();
};
void TradeCliSetFake(const TradeCliFake* fake);
