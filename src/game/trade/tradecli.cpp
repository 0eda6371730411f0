#include "game/trade/tradecli.h"

namespace {

const TradeCliFake* s_fake = nullptr;

}  // namespace

void TradeCliReset() {
    if (s_fake && s_fake->reset)
        s_fake->reset();
}

void TradeCliSetFake(const TradeCliFake* fake) { s_fake = fake; }
