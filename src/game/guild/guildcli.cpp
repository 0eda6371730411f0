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

uint32_t GuildCliGetPlayerGuild() { return s_fake && s_fake->getPlayerGuild ? s_fake->getPlayerGuild() : 0; }

const char16_t* GuildCliGetName(uint32_t guild) { return s_fake && s_fake->getName ? s_fake->getName(guild) : nullptr; }

const char16_t* GuildCliGetTag(uint32_t guild) { return s_fake && s_fake->getTag ? s_fake->getTag(guild) : nullptr; }

uint32_t GuildCliGetGuildLevel(uint32_t guild) {
    return s_fake && s_fake->getGuildLevel ? s_fake->getGuildLevel(guild) : 0;
}

const GuildCliEmblem* GuildCliGetEmblem(uint32_t guild) {
    return s_fake && s_fake->getEmblem ? s_fake->getEmblem(guild) : nullptr;
}

void GuildCliSetFake(const GuildCliFake* fake) { s_fake = fake; }

const char16_t* GuildCliGetOwnName() { return nullptr; }

const GuildCliMember* GuildCliMemberEnum(uint32_t*) { return nullptr; }
