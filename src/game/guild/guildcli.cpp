#include "game/guild/guildcli.h"

namespace {

const GuildCliFake* s_fake = nullptr;

}  // namespace

void GuildCliClear() {
    if (s_fake && s_fake->clear)
        s_fake->clear();
}

uint32_t GuildCliGetConnectValue() { return s_fake && s_fake->getConnectValue ? s_fake->getConnectValue() : 0; }

void GuildCliOnGameConnected() {
    if (s_fake && s_fake->onGameConnected)
        s_fake->onGameConnected();
}

void GuildCliOnGameLeft() {
    if (s_fake && s_fake->onGameLeft)
        s_fake->onGameLeft();
}

void GuildCliSetFake(const GuildCliFake* fake) { s_fake = fake; }
