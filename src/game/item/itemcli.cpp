#include "game/item/itemcli.h"

namespace {

const ItemCliFake* s_fake = nullptr;

}  // namespace

void ItemCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void ItemCliWatchFiles() {
    if (s_fake && s_fake->watchFiles)
        s_fake->watchFiles();
}

void ItemCliSetFake(const ItemCliFake* fake) { s_fake = fake; }
