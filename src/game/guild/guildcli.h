// The guild client: what the game server tells the player about guilds —
// the player's own guild and rank, every guild the client has heard of (by
// the server's table index and by identity), the alliance, the roster with
// its rank counts and pending member update, the history, the message of the
// day, the invitations received and the ranked listing — and the player's
// guild transactions (types 1 to 18), each gated by the player's rank. UI
// messages announce every change.
//
// Server data is checked before it is used: a message naming a guild the
// table does not hold, or an index, rank or kind out of range, is logged
// and dropped. The tables grow only within the bounds below.
//
// Game context only.
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

constexpr uint32_t GUILD_RANKS = 6;
constexpr uint32_t GUILD_RANK_LEADER = 5;
constexpr uint32_t GUILD_RANK_OFFICER = 4;
// Ranks from here on count as members.
constexpr uint32_t GUILD_RANK_MEMBER = 3;
constexpr uint32_t GUILD_ROLE_LEADING = 3;
constexpr uint32_t GUILD_INVITE_KINDS = 3;
constexpr uint32_t GUILD_LISTING_KINDS = 2;
constexpr uint32_t GUILD_FACTION_NONE = 4;
constexpr uint32_t GUILD_HALL_NONE = 877;
constexpr uint32_t GUILD_REGION_NONE = 7;
constexpr uint32_t GUILD_EMBLEM_LEVEL = 20;
constexpr uint32_t GUILD_HALL_LEVEL = 40;
constexpr uint32_t GUILD_NAME_CHARS = 20;
constexpr uint32_t GUILD_GUILD_NAME_CHARS = 32;
constexpr uint32_t GUILD_TAG_CHARS = 5;
constexpr uint32_t GUILD_NOTE_CHARS = 64;
constexpr uint32_t GUILD_EVENT_CHARS = 64;
constexpr uint32_t GUILD_MOTD_CHARS = 256;
// Bounds on what the server can make the client keep.
constexpr uint32_t GUILD_TABLE_MAX = 4096;      // guild table indexes below this
constexpr uint32_t GUILD_ROSTER_MAX = 1024;
constexpr uint32_t GUILD_INVITATIONS_MAX = 64;
constexpr uint32_t GUILD_LISTING_MAX = 1024;
constexpr uint32_t GUILD_HISTORY_MAX = 1024;
// Results of transactions refused by the client itself.
constexpr uint32_t GUILD_RESULT_RANK_TOO_LOW = 25;
constexpr uint32_t GUILD_RESULT_NO_INVITATION = 17;

// A guild's emblem: three colours and the indexes of its pictures (the
// five bytes, the 16-bit value and the byte as sent).
struct GuildCliEmblem {
    uint32_t colorA, colorB, colorC;
    uint32_t background;
    uint32_t layer;
    uint32_t image;
    uint32_t pattern;
};

// One known guild.
struct GuildCliGuild {
    uint8_t guid[16];
    uint32_t index;
    uint32_t numberA, numberB, numberC;
    uint32_t level;
    char16_t name[GUILD_GUILD_NAME_CHARS];
    uint32_t faction;   // GUILD_FACTION_NONE: none
    uint32_t factionPoints;
    char16_t tag[GUILD_TAG_CHARS];
    // Bit 0: in the player's alliance; bit 1: came with the full record;
    // bits 2 and 3: the record's flags 1 and 2.
    uint32_t flags;
    GuildCliEmblem emblem;
    uint32_t region;
};
struct GuildCliAllianceEntry {
    uint32_t guild;   // table index
    uint32_t value;
    uint32_t role;    // GUILD_ROLE_LEADING: the alliance's leading guild
    uint8_t guid[16];
};
struct GuildCliInvitation {
    char16_t guildName[GUILD_GUILD_NAME_CHARS];
    char16_t guildTag[GUILD_TAG_CHARS];
    char16_t inviter[GUILD_GUILD_NAME_CHARS];
    uint32_t arrivalMs;
    uint32_t a, b;
    uint32_t kind;   // below GUILD_INVITE_KINDS
    uint32_t index;
    uint8_t guid[16];
};
// A roster member.
struct GuildCliMember {
    char16_t name[GUILD_NAME_CHARS];          // the roster's key
    char16_t displayName[GUILD_NAME_CHARS];   // the name again when the server sent none
    char16_t secondName[GUILD_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t statusValue;
    uint32_t lastChangeMs;   // TimeGetMs of the last status change
    uint32_t joinValue;
    uint32_t rank;           // below GUILD_RANKS
    uint32_t status;         // 0: offline
    uint32_t rosterIndex;
};
struct GuildCliEvent {
    uint32_t value;
    char16_t text[GUILD_EVENT_CHARS];
    uint32_t index;
};
struct GuildCliListing {
    uint32_t value;
    uint32_t kind;   // below GUILD_LISTING_KINDS
    uint32_t rating;
    char16_t name[GUILD_GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    GuildCliEmblem emblem;
    uint32_t position;   // the sort key
};
struct GuildCliPlayerGuildRecord {
    uint8_t guid[16];
    uint32_t guildHall;
};

// ---- UI messages (records of 32-bit values and the client's records) ----
constexpr uint32_t UI_MSG_ALLIANCE_GUILD_ADDED = 0x100000C6;     // {entry}
constexpr uint32_t UI_MSG_ALLIANCE_GUILD_REMOVED = 0x100000C7;   // {guild index}
constexpr uint32_t UI_MSG_ALLIANCE_CLEARED = 0x100000C8;
constexpr uint32_t UI_MSG_GUILD_INFO = 0x100000C9;               // GuildUiInfo
constexpr uint32_t UI_MSG_GUILD_CLEARED = 0x100000CA;
constexpr uint32_t UI_MSG_GUILD_LISTING_READY = 0x100000CB;
constexpr uint32_t UI_MSG_GUILD_ROSTER_OPEN = 0x100000CC;
constexpr uint32_t UI_MSG_GUILD_RANK_CHANGED = 0x100000CD;       // {rank}
constexpr uint32_t UI_MSG_GUILD_RECORD_FULL = 0x100000CE;        // GuildUiRecord
constexpr uint32_t UI_MSG_GUILD_RECORD = 0x100000CF;             // GuildUiRecord
constexpr uint32_t UI_MSG_GUILD_NUMBER_C = 0x100000D0;           // {value}
constexpr uint32_t UI_MSG_GUILD_EVENT_ADDED = 0x100000D1;        // {event}
constexpr uint32_t UI_MSG_GUILD_FACTION_CHANGED = 0x100000D2;    // {faction, points}
constexpr uint32_t UI_MSG_GUILD_INVITE_ADDED = 0x100000D3;       // {invitation}
constexpr uint32_t UI_MSG_GUILD_INVITE_REMOVED = 0x100000D4;     // {index}
constexpr uint32_t UI_MSG_GUILD_LEVEL_CHANGED = 0x100000D5;      // {guild index, level}
constexpr uint32_t UI_MSG_GUILD_MEMBER_ADDED = 0x100000D6;       // {member}
constexpr uint32_t UI_MSG_GUILD_MEMBER_REMOVED = 0x100000D7;     // {roster index}
constexpr uint32_t UI_MSG_GUILD_MEMBER_UPDATED = 0x100000D8;     // GuildUiMemberUpdated
constexpr uint32_t UI_MSG_GUILD_HALL_CHANGED = 0x100000D9;       // {mission}
constexpr uint32_t UI_MSG_GUILD_MOTD = 0x100000DA;               // {text, author}
constexpr uint32_t UI_MSG_GUILD_NUMBER_A = 0x100000DB;           // {value}
constexpr uint32_t UI_MSG_GUILD_NUMBER_B = 0x100000DC;           // {value}
constexpr uint32_t UI_MSG_GUILD_TRANSACTION_RESULT = 0x100000DD; // {request id, code}
constexpr uint32_t UI_MSG_GUILD_TABARD_REFRESH = 0x100000DE;
// The player's guild emblem changed: the tabard refresh.
constexpr uint32_t UI_MSG_GUILD_EMBLEM_CHANGED = UI_MSG_GUILD_TABARD_REFRESH;
struct GuildUiInfo {
    const char16_t* name;
    const char16_t* tag;
    uint32_t emblem[7];
};
struct GuildUiRecord {
    uint32_t guild;
    const GuildCliGuild* record;
};
struct GuildUiMemberUpdated {
    const GuildCliMember* member;
    uint32_t lastChangeBefore;
    uint32_t statusBefore;
};
struct GuildUiMotd {
    const char16_t* text;
    const char16_t* author;
};

// ---- Life ----
// A game starts: the player's guild index and rank go (the mission client).
void GuildCliClearPlayerGuild();
// Also every alliance entry's guild index and the guild table.
void GuildCliResetGuilds();
// Everything, then UI_MSG_GUILD_CLEARED.
void GuildCliClearAll();
// The mission client's calls: the client starts over; the guild value a
// game connect carries (0: none); the game connection is up (a game
// starts); the game was left.
void GuildCliClear();
uint32_t GuildCliGetConnectValue();
void GuildCliOnGameConnected();
void GuildCliOnGameLeft();

// ---- Queries (guild index 0: the player's guild) ----
uint32_t GuildCliGetPlayerGuild();
const GuildCliPlayerGuildRecord* GuildCliGetPlayerGuildRecord();
uint32_t GuildCliGetPlayerStatus();
// The guild's record; null when the index holds none.
const GuildCliGuild* GuildCliGetGuild(uint32_t guild);
// Null when the guild is not known.
const char16_t* GuildCliGetName(uint32_t guild);
const char16_t* GuildCliGetTag(uint32_t guild);
// 0 when the guild is not known.
uint32_t GuildCliGetGuildLevel(uint32_t guild);
// Null unless the guild may show an emblem (from level 20).
const GuildCliEmblem* GuildCliGetEmblem(uint32_t guild);
uint32_t GuildCliGetNumberA(uint32_t guild);
uint32_t GuildCliGetNumberB(uint32_t guild);
uint32_t GuildCliGetNumberC(uint32_t guild);
uint32_t GuildCliGetRegion(uint32_t guild);
void GuildCliGetFaction(uint32_t guild, uint32_t* faction, uint32_t* points);
bool GuildCliTestAllianceFlag(uint32_t guild);
bool GuildCliTestFlag2(uint32_t guild);
uint32_t GuildCliGetFlaggedGuild();
// GUILD_HALL_NONE unless the player's guild has level 40.
uint32_t GuildCliGetGuildHall();
const char16_t* GuildCliGetMotd();
const char16_t* GuildCliGetMotdAuthor();
// The current character's name as the guild data last copied it; null when
// none was copied.
const char16_t* GuildCliGetOwnName();
bool GuildCliIsRosterOpen();
uint32_t GuildCliGetWatermark();
uint32_t GuildCliGetAllianceLeader();
bool GuildCliIsAllianceLeader();
uint32_t GuildCliGetAllianceRole(uint32_t guild);
const uint8_t* GuildCliGetAllianceGuid(uint32_t guild);
// The alliance entry after entry (null: the first; with no list entries the
// player's own).
const GuildCliAllianceEntry* GuildCliAllianceEnum(const GuildCliAllianceEntry* entry);
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
const GuildCliInvitation* GuildCliGetInvitation(uint32_t index);
const uint8_t* GuildCliGetInvitationGuid(uint32_t index);
uint32_t GuildCliGetInvitationCount(uint32_t kind);
const GuildCliInvitation* GuildCliInvitationEnum(uint32_t* cursor);
const GuildCliMember* GuildCliGetMember(uint32_t rosterIndex);
// From *cursor (start 0) the next member, the cursor moved past it; null at
// the end.
const GuildCliMember* GuildCliMemberEnum(uint32_t* cursor);
// Members of ranks 3 to 5.
uint32_t GuildCliGetMemberCount();
const GuildCliEvent* GuildCliGetEvent(uint32_t index);
const GuildCliListing* GuildCliFindListing(uint32_t position);
uint32_t GuildCliGetListingValue();

// ---- Transactions (the request id comes back with the result) ----
void GuildCliLeaderCommand1(uint32_t requestId, const char16_t* name);   // 1
void GuildCliLeaderCommand2(uint32_t requestId, const char16_t* name);   // 2
void GuildCliSelfCommand(uint32_t requestId);                            // 3, 15
void GuildCliAcceptInvitation(uint32_t requestId, uint32_t invitation);  // 4, 5
// type 6 (a guild, leader), 9 (officer) or 10 (a character, officer).
void GuildCliInvite(uint32_t requestId, uint32_t type, const char16_t* name);
void GuildCliDeclineInvitation(uint32_t requestId, uint32_t invitation); // 7, 8
void GuildCliOfficerCommand1(uint32_t requestId, const char16_t* name);  // 11
void GuildCliLeaderCommand3(uint32_t requestId, uint32_t guild);         // 12
void GuildCliOfficerCommand2(uint32_t requestId, const char16_t* name);  // 13
void GuildCliLeaveAlliance(uint32_t requestId);                          // 14
void GuildCliOfficerCommand3(uint32_t requestId, const char16_t* name);  // 16
// type 17 (a guild's name) or 18 (a member's name).
void GuildCliOfficerCommand4(uint32_t requestId, uint32_t type, const char16_t* name);
void GuildCliSetMotd(uint32_t requestId, const char16_t* text);

// ---- The game channel ----
constexpr uint32_t GUILD_MSG_CHANNEL = 0;
struct MsgConn;
void GuildMsgRegister();
using GuildMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void GuildCliSetMsgConn(MsgConn* conn, GuildMsgSendFunc send);
MsgHandler GuildMsgHandler(uint32_t id);

// What the game windows' harness puts behind some calls; null members
// answer as the real client. Null removes it.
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
