// The guild client as the other game modules and the game windows call it.
// Until the module itself is built it answers as an empty module (no guild
// is known, nothing to reset); tests put a fake behind it with
// GuildCliSetFake.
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

// A guild's emblem: three colours and the indexes of its pictures.
struct GuildCliEmblem {
    uint32_t colorA, colorB, colorC;
    uint32_t background;
    uint32_t layer;
    uint32_t image;
    uint32_t pattern;
};

// Guild indexes are the server's; 0 names the player's own guild in a query.
// The player's guild (0: none).
uint32_t GuildCliGetPlayerGuild();
// The guild's name and tag; null when the guild is not known.
const char16_t* GuildCliGetName(uint32_t guild);
const char16_t* GuildCliGetTag(uint32_t guild);
// 0 when the guild is not known.
uint32_t GuildCliGetGuildLevel(uint32_t guild);
// Null unless the guild may show an emblem (from level 20).
const GuildCliEmblem* GuildCliGetEmblem(uint32_t guild);
// UI message: the player's guild emblem changed (no record).
constexpr uint32_t UI_MSG_GUILD_EMBLEM_CHANGED = 0x100000DE;
// The player's guild became known or changed; the player left it.
constexpr uint32_t UI_MSG_GUILD_INFO = 0x100000C9;
constexpr uint32_t UI_MSG_GUILD_CLEARED = 0x100000CA;

// The current character's name as the guild data last copied it; null when
// none was copied.
const char16_t* GuildCliGetOwnName();

constexpr uint32_t GUILD_NAME_CHARS = 20;
constexpr uint32_t GUILD_NOTE_CHARS = 64;
// A roster member.
struct GuildCliMember {
    char16_t name[GUILD_NAME_CHARS];          // the roster's key
    char16_t displayName[GUILD_NAME_CHARS];   // the name again when the server sent none
    char16_t secondName[GUILD_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t statusValue;
    uint32_t lastChangeMs;   // TimeGetMs of the last status change
    uint32_t joinValue;
    uint32_t rank;           // 0 to 5
    uint32_t status;         // 0: offline
    uint32_t rosterIndex;
};
// From *cursor (start 0) the next member, the cursor moved past it; null at
// the end.
const GuildCliMember* GuildCliMemberEnum(uint32_t* cursor);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct GuildCliFake {
    void (*clear)() = nullptr;
    uint32_t (*getConnectValue)() = nullptr;
    void (*onGameConnected)() = nullptr;
    void (*onGameLeft)() = nullptr;
    uint32_t (*getPlayerGuild)() = nullptr;
    const char16_t* (*getName)(uint32_t guild) = nullptr;
    const char16_t* (*getTag)(uint32_t guild) = nullptr;
    uint32_t (*getGuildLevel)(uint32_t guild) = nullptr;
    const GuildCliEmblem* (*getEmblem)(uint32_t guild) = nullptr;
};
void GuildCliSetFake(const GuildCliFake* fake);
