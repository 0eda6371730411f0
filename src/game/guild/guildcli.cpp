/*
 * Keeps what the client knows about guilds: the guild table, the player's own guild, its alliance,
 * roster, history, invitations and a guild listing. Server messages reach a handler through
 * GuildMsgHandler; it checks the values, changes the one shared s_guild and in most cases
 * broadcasts a UI message, after which the windows read the rest through the queries. The server
 * names guilds by table index, so a guild's record (291 or 292) must arrive before messages that
 * refer to it, while alliance entries also carry the 16-byte identity and can be matched again
 * when the indices change. Requests go the other way: those bound to a rank are checked here first
 * and refused with the same result message the server's answer produces. A fake can stand in for
 * part of the queries and life calls.
 */
#include "game/guild/guildcli.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/guild/guildmsgs.h"
#include "net/cli/gcaccount.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The bits of GuildCliGuild::flags. The two record bits come from bits 0 and 1 of the message's
// own flags, two places higher here: message flags 3 are stored as 12.
constexpr uint32_t FLAG_ALLIANCE = 1u << 0;
constexpr uint32_t FLAG_FULL_RECORD = 1u << 1;
constexpr uint32_t FLAG_RECORD_1 = 1u << 2;
constexpr uint32_t FLAG_RECORD_2 = 1u << 3;
// An alliance entry with this role takes the pending invitations of kind 0 away.
constexpr uint32_t ROLE_DROPS_KIND_0 = 2;
// Invitations of this kind go without an announcement when the player gets a guild.
constexpr uint32_t INVITE_KIND_GUILD_JOIN = 2;
// Bits of MemberUpdate::flags, telling which of its fields have been filled.
constexpr uint32_t UPDATE_NAME = 1, UPDATE_NOTE = 2, UPDATE_STATUS = 4, UPDATE_RANK = 8;
constexpr uint32_t TEXT_MOTD = 532;
constexpr uint32_t CHAT_CHANNEL_NOTICE = 10;

using Guid = std::array<uint8_t, 16>;
// An array can be compared and copied as a value, which raw bytes cannot, so it can serve as the
// key of guildByGuid.
Guid GuidOf(const uint8_t* bytes) {
    Guid guid;
    std::memcpy(guid.data(), bytes, guid.size());
    return guid;
}

// Collects the changes to one member that arrive in separate messages until 301 names the member
// and applies them. A field counts only when its bit is set in flags.
struct MemberUpdate {
    char16_t name[GUILD_NAME_CHARS];
    char16_t note[GUILD_NOTE_CHARS];
    uint32_t statusValue, rank, status, flags;
};

// The records are held by unique_ptr so that their addresses stay put when a vector grows;
// broadcasts and queries hand those addresses out. The counts beside the tables are kept by hand,
// so whatever fills or frees a slot must change them too.
struct GuildContext {
    // The player's own guild as an alliance entry, held apart from the list. It answers for the
    // alliance while the list is empty.
    std::unique_ptr<GuildCliAllianceEntry> own;
    std::vector<std::unique_ptr<GuildCliAllianceEntry>> alliance;   // the leading entry first
    char16_t characterName[GUILD_NAME_CHARS] = {};
    bool rosterOpen = false;
    uint32_t playerGuild = 0;
    GuildCliPlayerGuildRecord playerRecord{{}, GUILD_HALL_NONE};
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t motdAuthor[GUILD_NAME_CHARS] = {};
    uint32_t playerRank = 0;
    uint32_t watermark = 0;
    // The listing.
    std::vector<GuildCliListing> listing;
    uint32_t listingCount[GUILD_LISTING_KINDS] = {};
    uint32_t listingTotal = 0, listingValue = 0;
    // Set by the end message. The next entry then starts a new listing, and lookups by position
    // work only while it is set.
    bool listingSorted = false;
    std::vector<std::unique_ptr<GuildCliEvent>> history;
    // The guild table by the server's index, and by identity.
    std::vector<std::unique_ptr<GuildCliGuild>> guilds;
    // Finds the table index for an identity; needed where a message carries only the identity, as
    // 282 does.
    std::map<Guid, uint32_t> guildByGuid;
    uint32_t flaggedGuild = 0;
    // Invitations and the roster: indexed, with free lists.
    std::vector<std::unique_ptr<GuildCliInvitation>> invitations;
    // Indices of emptied slots, the last one freed used first. The vector itself is not shrunk, so
    // the indices the windows hold keep their meaning.
    std::vector<uint32_t> freeInvitations;
    uint32_t invitationCount[GUILD_INVITE_KINDS] = {};
    std::vector<std::unique_ptr<GuildCliMember>> roster;
    std::vector<uint32_t> freeRoster;
    // From a member's name to its roster index; the spelling must match exactly.
    std::unordered_map<std::u16string, uint32_t> memberByName;
    uint32_t memberCount = 0;
    uint32_t rankCount[GUILD_RANKS] = {};
    // Null while no change is being collected.
    std::unique_ptr<MemberUpdate> update;
};
GuildContext s_guild;

const GuildCliFake* s_fake = nullptr;
// Gives the fake's function for one call, or null when there is no fake or it leaves that call
// unset. Callers take null as the word to use the real data.
template <class TMember>
TMember Fake(TMember GuildCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

MsgConn* s_conn = nullptr;
GuildMsgSendFunc s_connSend = nullptr;

// Without a connection the record is dropped silently. It is sent as the bytes of the struct, so
// the struct's layout is what the send function gets.
template <class TRecord>
void Send(const TRecord& record) {
    if (s_conn && s_connSend)
        s_connSend(s_conn, sizeof record, &record);
}

void Broadcast(uint32_t msgId, void* msg = nullptr) { CommCliBroadcast(msgId, msg); }

// Index 0 stands for the player's guild here: with playerGuild 12, Guild(0) and Guild(12) give the
// same record. The result is null when the player has no guild or the slot is empty.
GuildCliGuild* Guild(uint32_t index) {
    if (!index)
        index = s_guild.playerGuild;
    return index && index < s_guild.guilds.size() ? s_guild.guilds[index].get() : nullptr;
}
// A record the server names by its table index (0 names none).
GuildCliGuild* Named(uint32_t index) {
    return index && index < s_guild.guilds.size() ? s_guild.guilds[index].get() : nullptr;
}

GuildCliEmblem Emblem(uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3, uint32_t e4, uint32_t e5, uint32_t e6) {
    return GuildCliEmblem{e0, e1, e2, e3, e4, e5, e6};
}

// The last argument is the size of the destination array in characters, not in bytes.
void CopyText(char16_t* dst, const char16_t* src, uint32_t chars) { StrCopy(dst, src, chars); }

// The current character's name, as the guild data keeps it.
void CopyCharacterName() {
    // Without a current character the name is stored empty, and GuildCliGetOwnName then answers
    // null.
    const char16_t* name = GcGetCurrentCharacterName();
    CopyText(s_guild.characterName, name ? name : u"", GUILD_NAME_CHARS);
}

// ---- Alliance ----

void RemoveAllianceAt(size_t at) {
    // Moved out first, so the entry outlives its place in the list and its guild and role can
    // still be read. Listeners are told after the erase and find the list already without it.
    std::unique_ptr<GuildCliAllianceEntry> entry = std::move(s_guild.alliance[at]);
    s_guild.alliance.erase(s_guild.alliance.begin() + ptrdiff_t(at));
    uint32_t guild = entry->guild;
    Broadcast(UI_MSG_ALLIANCE_GUILD_REMOVED, &guild);
    // With the leading guild gone the player's own entry stands for the alliance again, so it is
    // announced as added. This mirrors OnAllianceEntry, which announces it as removed when a
    // leading guild comes in.
    if (entry->role == GUILD_ROLE_LEADING && s_guild.own)
        Broadcast(UI_MSG_ALLIANCE_GUILD_ADDED, s_guild.own.get());
}

// Searches by identity, as the guild index of an entry is 0 between a reset and the next record.
// Not found is the size of the list, which callers must test for.
size_t FindAlliance(const uint8_t* guid) {
    for (size_t k = 0; k < s_guild.alliance.size(); ++k)
        if (!std::memcmp(s_guild.alliance[k]->guid, guid, 16))
            return k;
    return s_guild.alliance.size();
}

// One broadcast for the whole list; the entries are not announced one by one.
void DropAlliance() {
    s_guild.alliance.clear();
    Broadcast(UI_MSG_ALLIANCE_CLEARED);
}

// Index 0 asks for the player's own entry. Otherwise the list comes before the own entry, so a
// guild that is in both answers with its role from the list.
const GuildCliAllianceEntry* AllianceOf(uint32_t guild) {
    if (!guild)
        return s_guild.own.get();
    for (const auto& entry : s_guild.alliance)
        if (entry->guild == guild)
            return entry.get();
    if (s_guild.own && s_guild.own->guild == guild)
        return s_guild.own.get();
    return nullptr;
}

// ---- Invitations ----

void FreeInvitation(uint32_t index, bool announce) {
    // The slot must be filled. The count is lowered before the reset because the kind is read from
    // the record, and the broadcast comes last, when a query for the index already gives null.
    std::unique_ptr<GuildCliInvitation>& slot = s_guild.invitations[index];
    --s_guild.invitationCount[slot->kind];
    slot.reset();
    s_guild.freeInvitations.push_back(index);
    if (announce)
        Broadcast(UI_MSG_GUILD_INVITE_REMOVED, &index);
}

// Freeing a slot leaves the vector's size alone, so the loop can go on by index.
void RemoveInvitationsOfKind(uint32_t kind, bool announce) {
    for (uint32_t k = 0; k < s_guild.invitations.size(); ++k)
        if (s_guild.invitations[k] && s_guild.invitations[k]->kind == kind)
            FreeInvitation(k, announce);
}

// Announces nothing. The free list has to go together with the slots, or its indices would point
// past the end of the emptied vector.
void ClearInvitations() {
    s_guild.invitations.clear();
    s_guild.freeInvitations.clear();
    std::fill(std::begin(s_guild.invitationCount), std::end(s_guild.invitationCount), 0u);
}

// ---- Roster ----

void RemoveMember(GuildCliMember* member) {
    // The index, rank and name are all read before the reset, which destroys the member; the
    // caller's pointer is dead afterwards.
    uint32_t index = member->rosterIndex;
    --s_guild.rankCount[member->rank];
    --s_guild.memberCount;
    s_guild.memberByName.erase(member->name);
    s_guild.roster[index].reset();
    s_guild.freeRoster.push_back(index);
    Broadcast(UI_MSG_GUILD_MEMBER_REMOVED, &index);
}

// The name must not be null, as a string is built from it for the lookup.
GuildCliMember* FindMember(const char16_t* name) {
    auto it = s_guild.memberByName.find(name);
    return it == s_guild.memberByName.end() ? nullptr : s_guild.roster[it->second].get();
}

// Drops a half-collected update as well, so it cannot land on a member of a later roster.
void ClearRoster() {
    s_guild.roster.clear();
    s_guild.freeRoster.clear();
    s_guild.memberByName.clear();
    s_guild.memberCount = 0;
    std::fill(std::begin(s_guild.rankCount), std::end(s_guild.rankCount), 0u);
    s_guild.update.reset();
}

// The player leaves the guild (284), or everything goes (308).
void ClearPlayerData() {
    // The player's guild is zeroed before DropAlliance broadcasts, so a listener that asks then is
    // told there is none. The guild table, the invitations and the listing stay as they are;
    // callers that want those gone clear them too.
    std::memset(s_guild.playerRecord.guid, 0, sizeof s_guild.playerRecord.guid);
    s_guild.playerRecord.guildHall = GUILD_HALL_NONE;
    s_guild.playerGuild = 0;
    s_guild.playerRank = 0;
    s_guild.motd[0] = 0;
    s_guild.motdAuthor[0] = 0;
    DropAlliance();
    s_guild.history.clear();
    ClearRoster();
}

// The total and the value from the last end message are not reset here; the next end message
// overwrites them.
void ClearListing() {
    s_guild.listing.clear();
    std::fill(std::begin(s_guild.listingCount), std::end(s_guild.listingCount), 0u);
    s_guild.listingSorted = false;
}

// ---- Transactions ----

void Refuse(uint32_t requestId, uint32_t code) {
    uint32_t result[2] = {requestId, code};
    Broadcast(UI_MSG_GUILD_TRANSACTION_RESULT, result);
}
// Ranks rise with the number. It does more than test: a false result has already sent the refusal,
// so the caller just returns.
bool Allowed(uint32_t requestId, uint32_t lowestRank) {
    if (s_guild.playerRank >= lowestRank)
        return true;
    Refuse(requestId, GUILD_RESULT_RANK_TOO_LOW);
    return false;
}

// TRecord must have a requestId and a name array. The copy is limited by that array's own size,
// and a null name is sent as an empty one.
template <class TRecord>
void SendNamed(uint32_t requestId, const char16_t* name, uint32_t lowestRank) {
    if (!Allowed(requestId, lowestRank))
        return;
    TRecord msg{};
    msg.requestId = requestId;
    CopyText(msg.name, name ? name : u"", uint32_t(std::size(msg.name)));
    Send(msg);
}

template <class TRecord>
void SendInvitationAnswer(uint32_t requestId, uint32_t invitation) {
    // The index is a slot number of this client and means nothing to the server, so the identity
    // and kind go out in its place. The invitation stays in the table until a removal message
    // comes.
    const GuildCliInvitation* found = GuildCliGetInvitation(invitation);
    if (!found) {
        Refuse(requestId, GUILD_RESULT_NO_INVITATION);
        return;
    }
    TRecord msg{};
    msg.requestId = requestId;
    std::memcpy(msg.guid, found->guid, sizeof msg.guid);
    msg.kind = found->kind;
    Send(msg);
}

// ---- Handlers ----

template <class TRecord>
const TRecord& As(const void* record) {
    // A plain cast with no check: it holds only as long as GuildMsgHandler pairs each id with the
    // handler for that record.
    return *static_cast<const TRecord*>(record);
}

int OnAllianceEntry(const void* record, void*) {   // 281
    const auto& msg = As<GuildRecvAllianceEntry>(record);
    GuildCliGuild* guild = Named(msg.guild);
    // An alliance entry for a guild without a record is logged and ignored, not treated as a bad
    // server value.
    if (!guild) {
        LogMsg(LOG_SEVERITY_ERROR, "Guild: %d Rank: %d", int(msg.guild), int(msg.role));
        return 1;
    }
    if (msg.role == ROLE_DROPS_KIND_0)
        RemoveInvitationsOfKind(0, true);
    // A guild already listed is taken out first, so a changed role shows up as a removal and an
    // addition. Replacing the leading entry while the player has a guild gives four broadcasts:
    // old leader removed, own added, own removed, new leader added.
    const size_t existing = FindAlliance(msg.guid);
    if (existing < s_guild.alliance.size())
        RemoveAllianceAt(existing);
    auto entry = std::make_unique<GuildCliAllianceEntry>();
    entry->guild = msg.guild;
    entry->value = msg.value;
    entry->role = msg.role;
    std::memcpy(entry->guid, msg.guid, 16);
    // Kept because the unique_ptr is null once it has been moved into the list.
    GuildCliAllianceEntry* added = entry.get();
    // The leading guild goes to the front, the one place where GuildCliGetAllianceLeader looks for
    // it; the others follow in order of arrival.
    if (msg.role == GUILD_ROLE_LEADING) {
        if (s_guild.own) {
            uint32_t ownGuild = s_guild.own->guild;
            Broadcast(UI_MSG_ALLIANCE_GUILD_REMOVED, &ownGuild);
        }
        s_guild.alliance.insert(s_guild.alliance.begin(), std::move(entry));
    } else {
        SERVER_CHECK(msg.id, s_guild.alliance.size() < GUILD_TABLE_MAX);
        s_guild.alliance.push_back(std::move(entry));
    }
    Broadcast(UI_MSG_ALLIANCE_GUILD_ADDED, added);
    guild->flags |= FLAG_ALLIANCE;
    return 1;
}

int OnAllianceRemove(const void* record, void*) {   // 282
    const auto& msg = As<GuildRecvAllianceRemove>(record);
    // The message has only the identity, so the index comes from guildByGuid. Clearing the flag
    // does not depend on whether the guild is in the alliance list.
    auto found = s_guild.guildByGuid.find(GuidOf(msg.guid));
    if (found != s_guild.guildByGuid.end())
        if (GuildCliGuild* guild = Named(found->second))
            guild->flags &= ~FLAG_ALLIANCE;
    // When the player's own guild is the one removed, the whole alliance ends for this client, and
    // the own entry is announced as what is left.
    if (s_guild.own && !std::memcmp(s_guild.own->guid, msg.guid, 16)) {
        DropAlliance();
        Broadcast(UI_MSG_ALLIANCE_GUILD_ADDED, s_guild.own.get());
        return 1;
    }
    const size_t at = FindAlliance(msg.guid);
    if (at < s_guild.alliance.size())
        RemoveAllianceAt(at);
    return 1;
}

int OnPlayerGuild(const void* record, void*) {   // 283
    const auto& msg = As<GuildRecvPlayerGuild>(record);
    GuildCliGuild* guild = Named(msg.guild);
    // The code below uses guild without another test, so it relies on this check to stop an
    // unknown index or 0.
    SERVER_CHECK(msg.id, guild);
    SERVER_CHECK(msg.id, msg.rank < GUILD_RANKS);
    s_guild.playerGuild = msg.guild;
    std::memcpy(s_guild.playerRecord.guid, msg.guid, 16);
    s_guild.playerRank = msg.rank;
    // The player has joined, so open join invitations are out of date. They go without broadcasts.
    RemoveInvitationsOfKind(INVITE_KIND_GUILD_JOIN, false);
    s_guild.invitationCount[INVITE_KIND_GUILD_JOIN] = 0;
    CopyCharacterName();
    s_guild.own.reset();
    if (s_guild.playerGuild) {
        s_guild.own = std::make_unique<GuildCliAllianceEntry>();
        s_guild.own->guild = s_guild.playerGuild;
        s_guild.own->role = GUILD_ROLE_LEADING;
        // The identity comes from the guild's table record, and it is what 282 and later records
        // are compared with.
        std::memcpy(s_guild.own->guid, guild->guid, 16);
    }
    // Name and tag are pointers into the table record; the emblem is copied as raw bytes, so the
    // words of GuildCliEmblem must keep the order of the array in GuildUiInfo.
    GuildUiInfo info{guild->name, guild->tag, {}};
    std::memcpy(info.emblem, &guild->emblem, sizeof info.emblem);
    Broadcast(UI_MSG_GUILD_INFO, &info);
    return 1;
}

int OnPlayerLeft(const void*, void*) {   // 284
    ClearPlayerData();
    // The character's name is set again although the guild is gone, so GuildCliGetOwnName goes on
    // answering.
    CopyCharacterName();
    Broadcast(UI_MSG_GUILD_CLEARED);
    return 1;
}

int OnListingEntry(const void* record, void*) {   // 285
    const auto& msg = As<GuildRecvListingEntry>(record);
    SERVER_CHECK(msg.id, msg.kind < GUILD_LISTING_KINDS);
    // An entry that comes after an end message opens a new listing: with three entries and an end
    // received, the next entry clears those three and stands alone.
    if (s_guild.listingSorted)
        ClearListing();
    SERVER_CHECK(msg.id, s_guild.listing.size() < GUILD_LISTING_MAX);
    GuildCliListing entry{};
    entry.value = msg.value;
    entry.kind = msg.kind;
    entry.rating = msg.rating;
    CopyText(entry.name, msg.name, GUILD_GUILD_NAME_CHARS);
    CopyText(entry.tag, msg.tag, GUILD_TAG_CHARS);
    entry.emblem = Emblem(msg.emblem0, msg.emblem1, msg.emblem2, msg.emblem3, msg.emblem4, msg.emblem5, msg.emblem6);
    entry.position = msg.position;
    s_guild.listing.push_back(entry);
    ++s_guild.listingCount[msg.kind];
    return 1;
}

int OnListingEnd(const void* record, void*) {   // 286
    const auto& msg = As<GuildRecvListingEnd>(record);
    s_guild.listingTotal = msg.total;
    s_guild.listingValue = msg.value;
    s_guild.listingSorted = true;
    // The entries may come in any order; GuildCliFindListing searches by halves and needs them by
    // position. Entries with equal positions stay in order of arrival.
    std::stable_sort(s_guild.listing.begin(), s_guild.listing.end(),
                     [](const GuildCliListing& a, const GuildCliListing& b) { return a.position < b.position; });
    Broadcast(UI_MSG_GUILD_LISTING_READY);
    return 1;
}

int OnRosterOpen(const void*, void*) {   // 287
    // The login service's connection is the client core's to keep open; the
    // roster needs nothing more of it here.
    s_guild.rosterOpen = true;
    Broadcast(UI_MSG_GUILD_ROSTER_OPEN);
    return 1;
}

int OnPlayerRank(const void* record, void*) {   // 288
    const auto& msg = As<GuildRecvPlayerRank>(record);
    // The rank is later compared with the lowest rank a command needs, so one out of range must
    // not get in.
    SERVER_CHECK(msg.id, msg.rank < GUILD_RANKS);
    s_guild.playerRank = msg.rank;
    uint32_t rank = msg.rank;
    Broadcast(UI_MSG_GUILD_RANK_CHANGED, &rank);
    return 1;
}

int OnEvent(const void* record, void*) {   // 290
    const auto& msg = As<GuildRecvEvent>(record);
    SERVER_CHECK(msg.id, s_guild.history.size() < GUILD_HISTORY_MAX);
    auto event = std::make_unique<GuildCliEvent>();
    event->value = msg.value;
    CopyText(event->text, msg.text, GUILD_EVENT_CHARS);
    // Taken before the event is added, so the index is also the event's place in the history,
    // starting at 0.
    event->index = uint32_t(s_guild.history.size());
    GuildCliEvent* added = event.get();
    s_guild.history.push_back(std::move(event));
    Broadcast(UI_MSG_GUILD_EVENT_ADDED, added);
    return 1;
}

// 289, 296, 307: a number of a known guild, announced for the player's.
template <class TRecord, uint32_t GuildCliGuild::*FIELD, uint32_t UI_MSG>
int OnNumber(const void* record, void*) {
    const auto& msg = As<TRecord>(record);
    GuildCliGuild* guild = Named(msg.guild);
    SERVER_CHECK(msg.id, guild);
    guild->*FIELD = msg.value;
    // The number is stored for whichever known guild the message names, but the broadcast has no
    // guild index in it, so it is kept to the player's own guild.
    if (msg.guild == s_guild.playerGuild) {
        uint32_t value = msg.value;
        Broadcast(UI_MSG, &value);
    }
    return 1;
}

// The fields 291 and 292 share, after each set its own.
template <class TRecord>
void StoreRecord(GuildCliGuild* guild, const TRecord& msg) {
    // Message flags can only set bits here, so each caller must have cleared what should not
    // survive. That also holds for the alliance flag, which the matching at the end sets again.
    std::memcpy(guild->guid, msg.guid, 16);
    guild->index = msg.guild;
    guild->level = msg.level;
    guild->faction = msg.faction;
    guild->factionPoints = msg.factionPoints;
    guild->emblem = Emblem(msg.emblem0, msg.emblem1, msg.emblem2, msg.emblem3, msg.emblem4, msg.emblem5, msg.emblem6);
    CopyText(guild->name, msg.name, GUILD_GUILD_NAME_CHARS);
    CopyText(guild->tag, msg.tag, GUILD_TAG_CHARS);
    if (msg.flags & 1)
        guild->flags |= FLAG_RECORD_1;
    if (msg.flags & 2)
        guild->flags |= FLAG_RECORD_2;
    s_guild.guildByGuid[GuidOf(msg.guid)] = msg.guild;
    if (guild->flags & FLAG_RECORD_2)
        s_guild.flaggedGuild = msg.guild;
    // Ties alliance entries back to the table by identity. After GuildCliResetGuilds they have
    // index 0; when a record with the same identity arrives at index 7, the entry gets 7 and can
    // be resolved again.
    auto joins = [&](GuildCliAllianceEntry* entry) {
        if (entry && !std::memcmp(entry->guid, msg.guid, 16)) {
            entry->guild = msg.guild;
            guild->flags |= FLAG_ALLIANCE;
        }
    };
    joins(s_guild.own.get());
    for (auto& entry : s_guild.alliance)
        joins(entry.get());
}

// The record at a server index, made when missing (the table grows to it).
GuildCliGuild* RecordAt(uint32_t index) {
    // Index 7 in an empty table makes eight slots, the other seven null. The index must be bounded
    // by the caller, as both record handlers do, because it decides how much is allocated.
    if (index >= s_guild.guilds.size())
        s_guild.guilds.resize(index + 1);
    if (!s_guild.guilds[index]) {
        s_guild.guilds[index] = std::make_unique<GuildCliGuild>();
        *s_guild.guilds[index] = {};
        s_guild.guilds[index]->region = GUILD_REGION_NONE;
    }
    return s_guild.guilds[index].get();
}

int OnRecord(const void* record, void*) {   // 291
    const auto& msg = As<GuildRecvRecord>(record);
    SERVER_CHECK(msg.id, msg.guild && msg.guild < GUILD_TABLE_MAX);
    // Has to be read before RecordAt, which fills an empty slot and would make each record look
    // like an old one.
    const bool existed = Named(msg.guild) != nullptr;
    GuildCliGuild* guild = RecordAt(msg.guild);
    // Another identity at the same index is another guild, so the flags, numbers and region of the
    // one before must not carry over. For the same guild they stay.
    if (existed && std::memcmp(guild->guid, msg.guid, 16)) {
        guild->flags = 0;
        guild->numberA = 0;
        guild->numberB = 0;
        guild->region = GUILD_REGION_NONE;
    }
    guild->numberC = 0;
    StoreRecord(guild, msg);
    GuildUiRecord ui{msg.guild, guild};
    Broadcast(UI_MSG_GUILD_RECORD, &ui);
    return 1;
}

int OnRecordFull(const void* record, void*) {   // 292
    const auto& msg = As<GuildRecvRecordFull>(record);
    SERVER_CHECK(msg.id, msg.guild && msg.guild < GUILD_TABLE_MAX);
    GuildCliGuild* guild = RecordAt(msg.guild);
    guild->numberA = msg.numberA;
    guild->numberB = msg.numberB;
    guild->numberC = msg.numberC;
    guild->region = msg.region;
    // Assigned, not added, so old bits are lost, and done before StoreRecord puts in the current
    // ones. Message flags 1 give 2 + 4 = 6, or 7 when the guild is also in the alliance.
    guild->flags = FLAG_FULL_RECORD;
    StoreRecord(guild, msg);
    GuildUiRecord ui{msg.guild, guild};
    Broadcast(UI_MSG_GUILD_RECORD_FULL, &ui);
    return 1;
}

int OnFaction(const void* record, void*) {   // 293
    const auto& msg = As<GuildRecvFaction>(record);
    GuildCliGuild* guild = Named(msg.guild);
    SERVER_CHECK(msg.id, guild);
    guild->faction = msg.faction;
    guild->factionPoints = msg.points;
    // Two plain values without a guild index, so just the player's guild is announced.
    if (msg.guild == s_guild.playerGuild) {
        uint32_t values[2] = {msg.faction, msg.points};
        Broadcast(UI_MSG_GUILD_FACTION_CHANGED, values);
    }
    return 1;
}

int OnInvitation(const void* record, void*) {   // 294
    const auto& msg = As<GuildRecvInvitation>(record);
    // The kind is an index into invitationCount, here and again when the invitation is freed.
    SERVER_CHECK(msg.id, msg.kind < GUILD_INVITE_KINDS);
    uint32_t index;
    // With slots 0 to 2 filled and 1 freed, the next invitation takes index 1. The limit matters
    // only when the vector has to grow.
    if (!s_guild.freeInvitations.empty()) {
        index = s_guild.freeInvitations.back();
        s_guild.freeInvitations.pop_back();
    } else {
        SERVER_CHECK(msg.id, s_guild.invitations.size() < GUILD_INVITATIONS_MAX);
        index = uint32_t(s_guild.invitations.size());
        s_guild.invitations.emplace_back();
    }
    auto invitation = std::make_unique<GuildCliInvitation>();
    *invitation = {};
    CopyText(invitation->guildName, msg.guildName, GUILD_GUILD_NAME_CHARS);
    CopyText(invitation->guildTag, msg.tag, GUILD_TAG_CHARS);
    CopyText(invitation->inviter, msg.inviter, GUILD_NAME_CHARS);
    // Arrival is measured on the client's clock; the message's own values are kept beside it.
    invitation->arrivalMs = TimeGetMs();
    invitation->a = msg.a;
    invitation->b = msg.b;
    invitation->kind = msg.kind;
    invitation->index = index;
    std::memcpy(invitation->guid, msg.guid, 16);
    GuildCliInvitation* added = invitation.get();
    s_guild.invitations[index] = std::move(invitation);
    ++s_guild.invitationCount[msg.kind];
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, added);
    return 1;
}

int OnInvitationRemove(const void* record, void*) {   // 295
    const auto& msg = As<GuildRecvInvitationRemove>(record);
    for (uint32_t k = 0; k < s_guild.invitations.size(); ++k) {
        const GuildCliInvitation* invitation = s_guild.invitations[k].get();
        // Both kind and identity must match, as one guild can have invitations of different kinds.
        // The first match ends the search.
        if (invitation && invitation->kind == msg.kind && !std::memcmp(invitation->guid, msg.guid, 16)) {
            FreeInvitation(k, true);
            break;
        }
    }
    return 1;
}

int OnLevel(const void* record, void*) {   // 297
    const auto& msg = As<GuildRecvLevel>(record);
    GuildCliGuild* guild = Named(msg.guild);
    SERVER_CHECK(msg.id, guild);
    guild->level = msg.level;
    // Announced for each known guild, not just the player's, which is why the index goes along.
    uint32_t values[2] = {msg.guild, msg.level};
    Broadcast(UI_MSG_GUILD_LEVEL_CHANGED, values);
    return 1;
}

int OnMember(const void* record, void*) {   // 298
    const auto& msg = As<GuildRecvMember>(record);
    SERVER_CHECK(msg.id, msg.rank < GUILD_RANKS);
    // The name is the key by which later messages find the member, so an empty one is turned away.
    SERVER_CHECK(msg.id, msg.name[0]);
    // A known name is replaced, not duplicated. RemoveMember puts the old slot last on the free
    // list and the lines below take it from there, so the member keeps its roster index while
    // listeners see a removal and an addition.
    if (GuildCliMember* old = FindMember(msg.name))
        RemoveMember(old);
    uint32_t index;
    if (!s_guild.freeRoster.empty()) {
        index = s_guild.freeRoster.back();
        s_guild.freeRoster.pop_back();
    } else {
        SERVER_CHECK(msg.id, s_guild.roster.size() < GUILD_ROSTER_MAX);
        index = uint32_t(s_guild.roster.size());
        s_guild.roster.emplace_back();
    }
    auto member = std::make_unique<GuildCliMember>();
    *member = {};
    CopyText(member->name, msg.name, GUILD_NAME_CHARS);
    // Without a display name the member is shown under the key name.
    CopyText(member->displayName, msg.displayName[0] ? msg.displayName : msg.name, GUILD_NAME_CHARS);
    CopyText(member->secondName, msg.secondName, GUILD_NAME_CHARS);
    CopyText(member->note, msg.note, GUILD_NOTE_CHARS);
    member->statusValue = msg.statusValue;
    member->lastChangeMs = TimeGetMs();
    member->joinValue = msg.joinValue;
    member->rank = msg.rank;
    member->status = msg.status;
    member->rosterIndex = index;
    GuildCliMember* added = member.get();
    s_guild.roster[index] = std::move(member);
    // Keyed by the copied name, the same text RemoveMember will use to erase the entry.
    s_guild.memberByName[added->name] = index;
    ++s_guild.memberCount;
    ++s_guild.rankCount[added->rank];
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, added);
    return 1;
}

int OnMemberRemove(const void* record, void*) {   // 299
    const auto& msg = As<GuildRecvMemberRemove>(record);
    if (GuildCliMember* member = FindMember(msg.name))
        RemoveMember(member);
    return 1;
}

// Made zeroed by the first change that arrives, so the four kinds of change may come in whatever
// order. OnUpdateApply and ClearRoster end it.
MemberUpdate& Update() {
    if (!s_guild.update) {
        s_guild.update = std::make_unique<MemberUpdate>();
        *s_guild.update = {};
    }
    return *s_guild.update;
}

int OnUpdateName(const void* record, void*) {   // 300
    const auto& msg = As<GuildRecvUpdateName>(record);
    // The message does not say which member is meant; the name here is the new display name, and
    // the member follows with 301.
    CopyText(Update().name, msg.name, GUILD_NAME_CHARS);
    Update().flags |= UPDATE_NAME;
    return 1;
}

int OnUpdateNote(const void* record, void*) {   // 302
    const auto& msg = As<GuildRecvUpdateNote>(record);
    CopyText(Update().note, msg.note, GUILD_NOTE_CHARS);
    Update().flags |= UPDATE_NOTE;
    return 1;
}

int OnUpdateStatus(const void* record, void*) {   // 303
    const auto& msg = As<GuildRecvUpdateStatus>(record);
    // Status and its value travel together under one bit.
    Update().statusValue = msg.statusValue;
    Update().status = msg.status;
    Update().flags |= UPDATE_STATUS;
    return 1;
}

int OnUpdateRank(const void* record, void*) {   // 304
    const auto& msg = As<GuildRecvUpdateRank>(record);
    // Checked before Update() is called, so a bad rank leaves no trace in the pending change and
    // cannot reach rankCount later.
    SERVER_CHECK(msg.id, msg.rank < GUILD_RANKS);
    Update().rank = msg.rank;
    Update().flags |= UPDATE_RANK;
    return 1;
}

int OnUpdateApply(const void* record, void*) {   // 301
    const auto& msg = As<GuildRecvUpdateApply>(record);
    GuildCliMember* member = FindMember(msg.name);
    if (!member)
        return 1;
    SERVER_CHECK(msg.id, s_guild.update);
    const MemberUpdate update = *s_guild.update;
    // Taken before the changes, so listeners get the earlier status and change time along with the
    // member, which by then holds the new ones.
    GuildUiMemberUpdated ui{member, member->lastChangeMs, member->status};
    if (update.flags & UPDATE_NAME)
        CopyText(member->displayName, update.name, GUILD_NAME_CHARS);
    if (update.flags & UPDATE_NOTE)
        CopyText(member->note, update.note, GUILD_NOTE_CHARS);
    if (update.flags & UPDATE_STATUS) {
        member->statusValue = update.statusValue;
        member->status = update.status;
        // Only a status change moves this time; a new note, name or rank leaves it.
        member->lastChangeMs = TimeGetMs();
    }
    if (update.flags & UPDATE_RANK) {
        // The member is moved from one rank's count to the other. GuildCliGetMemberCount adds
        // these counts up, so both steps are needed.
        --s_guild.rankCount[member->rank];
        member->rank = update.rank;
        ++s_guild.rankCount[member->rank];
    }
    // Dropped before the broadcast, so the next member's changes begin with no bits set.
    s_guild.update.reset();
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &ui);
    return 1;
}

int OnHall(const void* record, void*) {   // 305
    const auto& msg = As<GuildRecvHall>(record);
    // Stored whatever the guild's level is; GuildCliGetGuildHall holds it back below the level a
    // hall needs.
    s_guild.playerRecord.guildHall = msg.mission;
    uint32_t mission = msg.mission;
    Broadcast(UI_MSG_GUILD_HALL_CHANGED, &mission);
    return 1;
}

int OnMotd(const void* record, void*) {   // 306
    const auto& msg = As<GuildRecvMotd>(record);
    CopyText(s_guild.motd, msg.text, GUILD_MOTD_CHARS);
    CopyText(s_guild.motdAuthor, msg.author, GUILD_NAME_CHARS);
    // An empty message of the day clears the text without a chat line. The literals are
    // temporaries that live until the end of the whole statement, so their c_str() pointers hold
    // for the call; the closing 0 ends the parameter list.
    if (s_guild.motd[0])
        CommCliDisplayText(CHAT_CHANNEL_NOTICE,
                           TextEncode(TEXT_MOTD, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(s_guild.motdAuthor).c_str(),
                                      TEXT_PARAM_LITERAL_FIRST + 1, CommCliLiteral(s_guild.motd).c_str(), 0));
    // Both pointers lead into s_guild, or to an empty text for the author when there is no
    // message, and the next 306 overwrites what they show.
    GuildUiMotd ui{s_guild.motd, s_guild.motd[0] ? s_guild.motdAuthor : u""};
    Broadcast(UI_MSG_GUILD_MOTD, &ui);
    return 1;
}

int OnCleared(const void*, void*) {   // 308
    ClearPlayerData();
    s_guild.watermark = 0;
    // Each invitation is announced as it goes; ClearInvitations then drops the empty slots and the
    // free list, and numbering starts at 0 again.
    for (uint32_t k = 0; k < s_guild.invitations.size(); ++k)
        if (s_guild.invitations[k])
            FreeInvitation(k, true);
    ClearInvitations();
    Broadcast(UI_MSG_GUILD_CLEARED);
    return 1;
}

int OnTransactionResult(const void* record, void*) {   // 309
    const auto& msg = As<GuildRecvTransactionResult>(record);
    // The same two values in the same order as Refuse sends.
    uint32_t result[2] = {msg.requestId, msg.code};
    Broadcast(UI_MSG_GUILD_TRANSACTION_RESULT, result);
    return 1;
}

int OnWatermark(const void* record, void*) {   // 310
    const auto& msg = As<GuildRecvWatermark>(record);
    // Rises only, except that 0 resets it: 5, then 3 leaves 5, then 0 gives 0, and a 3 after that
    // is taken.
    s_guild.watermark = msg.value ? std::max(s_guild.watermark, msg.value) : 0;
    return 1;
}

int OnTabardRefresh(const void*, void*) {   // 311
    Broadcast(UI_MSG_GUILD_TABARD_REFRESH);
    return 1;
}

}  // namespace

// ---- Life ----

void GuildCliClearPlayerGuild() {
    s_guild.playerGuild = 0;
    s_guild.playerRank = 0;
}

// Empties the table because its indices do not carry over to the next game connection. Alliance
// entries keep their identity and get index 0, so the records that arrive next can claim them in
// StoreRecord. Record pointers handed out earlier are dead after this.
void GuildCliResetGuilds() {
    GuildCliClearPlayerGuild();
    if (s_guild.own)
        s_guild.own->guild = 0;
    for (auto& entry : s_guild.alliance)
        entry->guild = 0;
    s_guild.guilds.clear();
    s_guild.guildByGuid.clear();
    s_guild.flaggedGuild = 0;
}

// The general broadcast comes last, when everything is already empty. ClearPlayerData has by then
// sent its own message about the alliance.
void GuildCliClearAll() {
    ClearPlayerData();
    s_guild.own.reset();
    s_guild.watermark = 0;
    ClearInvitations();
    ClearListing();
    GuildCliResetGuilds();
    s_guild.characterName[0] = 0;
    s_guild.rosterOpen = false;
    Broadcast(UI_MSG_GUILD_CLEARED);
}

// A fake that has this call replaces the clearing completely, so the real data stays as it is.
void GuildCliClear() {
    if (auto fn = Fake(&GuildCliFake::clear)) {
        fn();
        return;
    }
    GuildCliClearAll();
}

// There is no real value behind this; without a fake it is 0.
uint32_t GuildCliGetConnectValue() {
    auto fn = Fake(&GuildCliFake::getConnectValue);
    return fn ? fn() : 0;
}

void GuildCliOnGameConnected() {
    if (auto fn = Fake(&GuildCliFake::onGameConnected)) {
        fn();
        return;
    }
    // Leaves the roster, the invitations and the history alone, unlike GuildCliClearAll.
    GuildCliResetGuilds();
}

// Does nothing unless a fake wants to hear of it.
void GuildCliOnGameLeft() {
    if (auto fn = Fake(&GuildCliFake::onGameLeft))
        fn();
}

// ---- Queries ----

uint32_t GuildCliGetPlayerGuild() {
    auto fn = Fake(&GuildCliFake::getPlayerGuild);
    return fn ? fn() : s_guild.playerGuild;
}
// Not null even without a guild; the identity is then zeroed, and the record changes in place as
// messages arrive.
const GuildCliPlayerGuildRecord* GuildCliGetPlayerGuildRecord() { return &s_guild.playerRecord; }
uint32_t GuildCliGetPlayerStatus() { return s_guild.playerRank; }
const GuildCliGuild* GuildCliGetGuild(uint32_t guild) { return Guild(guild); }

const char16_t* GuildCliGetName(uint32_t guild) {
    if (auto fn = Fake(&GuildCliFake::getName))
        return fn(guild);
    const GuildCliGuild* record = Guild(guild);
    return record ? record->name : nullptr;
}

const char16_t* GuildCliGetTag(uint32_t guild) {
    if (auto fn = Fake(&GuildCliFake::getTag))
        return fn(guild);
    const GuildCliGuild* record = Guild(guild);
    return record ? record->tag : nullptr;
}

uint32_t GuildCliGetGuildLevel(uint32_t guild) {
    if (auto fn = Fake(&GuildCliFake::getGuildLevel))
        return fn(guild);
    const GuildCliGuild* record = Guild(guild);
    return record ? record->level : 0;
}

const GuildCliEmblem* GuildCliGetEmblem(uint32_t guild) {
    if (auto fn = Fake(&GuildCliFake::getEmblem))
        return fn(guild);
    const GuildCliGuild* record = Guild(guild);
    // The emblem is stored for each record but held back below GUILD_EMBLEM_LEVEL, so null can
    // mean an unknown guild or one of too low a level.
    return record && record->level >= GUILD_EMBLEM_LEVEL ? &record->emblem : nullptr;
}

// An unknown guild and a true zero look the same in these three; use GuildCliGetGuild to tell them
// apart.
uint32_t GuildCliGetNumberA(uint32_t guild) { return Guild(guild) ? Guild(guild)->numberA : 0; }
uint32_t GuildCliGetNumberB(uint32_t guild) { return Guild(guild) ? Guild(guild)->numberB : 0; }
uint32_t GuildCliGetNumberC(uint32_t guild) { return Guild(guild) ? Guild(guild)->numberC : 0; }
uint32_t GuildCliGetRegion(uint32_t guild) { return Guild(guild) ? Guild(guild)->region : GUILD_REGION_NONE; }

// Both results are written in each case, so neither pointer may be null.
void GuildCliGetFaction(uint32_t guild, uint32_t* faction, uint32_t* points) {
    const GuildCliGuild* record = Guild(guild);
    *faction = record ? record->faction : GUILD_FACTION_NONE;
    *points = record ? record->factionPoints : 0;
}

bool GuildCliTestAllianceFlag(uint32_t guild) { return Guild(guild) && (Guild(guild)->flags & FLAG_ALLIANCE); }
// Tests the bit stored from bit 0 of the record message's flags.
bool GuildCliTestFlag2(uint32_t guild) { return Guild(guild) && (Guild(guild)->flags & FLAG_RECORD_1); }
uint32_t GuildCliGetFlaggedGuild() { return s_guild.flaggedGuild; }

uint32_t GuildCliGetGuildHall() {
    const GuildCliGuild* record = Guild(0);
    return record && record->level >= GUILD_HALL_LEVEL ? s_guild.playerRecord.guildHall : GUILD_HALL_NONE;
}

const char16_t* GuildCliGetMotd() { return s_guild.motd; }
// Without a message it returns the empty motd text, so the answer is an empty string and not null,
// even if an author is still stored.
const char16_t* GuildCliGetMotdAuthor() { return s_guild.motd[0] ? s_guild.motdAuthor : s_guild.motd; }
const char16_t* GuildCliGetOwnName() { return s_guild.characterName[0] ? s_guild.characterName : nullptr; }
bool GuildCliIsRosterOpen() { return s_guild.rosterOpen; }
uint32_t GuildCliGetWatermark() { return s_guild.watermark; }

// A list whose first entry does not lead is passed over, and the player's own guild counts as the
// leader. With neither the answer is 0.
uint32_t GuildCliGetAllianceLeader() {
    if (!s_guild.alliance.empty() && s_guild.alliance.front()->role == GUILD_ROLE_LEADING)
        return s_guild.alliance.front()->guild;
    return s_guild.own ? s_guild.own->guild : 0;
}

// The first test is needed: without a guild both the leader and playerGuild can be 0 and would
// match.
bool GuildCliIsAllianceLeader() {
    return s_guild.playerGuild && s_guild.playerRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeader() == s_guild.playerGuild;
}

uint32_t GuildCliGetAllianceRole(uint32_t guild) {
    const GuildCliAllianceEntry* entry = AllianceOf(guild);
    return entry ? entry->role : 0;
}

const uint8_t* GuildCliGetAllianceGuid(uint32_t guild) {
    const GuildCliAllianceEntry* entry = AllianceOf(guild);
    return entry ? entry->guid : nullptr;
}

// Start with null and pass back each result until null comes. The own entry appears only when the
// list is empty, and since it is not in the list, the walk ends after it.
const GuildCliAllianceEntry* GuildCliAllianceEnum(const GuildCliAllianceEntry* entry) {
    auto& list = s_guild.alliance;
    if (!entry)
        return list.empty() ? s_guild.own.get() : list.front().get();
    // Written as k + 1 < size, as size() - 1 would wrap to a huge number on an empty list.
    for (size_t k = 0; k + 1 < list.size(); ++k)
        if (list[k].get() == entry)
            return list[k + 1].get();
    return nullptr;
}

void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points) {
    *faction = GUILD_FACTION_NONE;
    *points = 0;
    // No alliance: the player's own guild speaks for itself, with its own faction and points.
    if (s_guild.alliance.empty()) {
        if (s_guild.own)
            if (const GuildCliGuild* guild = Named(s_guild.own->guild)) {
                *faction = guild->faction;
                *points = guild->factionPoints;
            }
        return;
    }
    // The first entry sets the faction. If its record is missing, as after a reset, the answer
    // stays at no faction and 0 points.
    const GuildCliGuild* first = Named(s_guild.alliance.front()->guild);
    if (!first)
        return;
    *faction = first->faction;
    for (const auto& entry : s_guild.alliance) {
        const GuildCliGuild* guild = Named(entry->guild);
        // Only entries with a role above 1 and the same faction count. Roles 3, 2 and 1 with 500,
        // 300 and 200 points, all of one faction, make 800.
        if (entry->role > 1 && guild && guild->faction == *faction)
            *points += guild->factionPoints;
    }
}

// Null both for an index past the end and for a freed slot.
const GuildCliInvitation* GuildCliGetInvitation(uint32_t index) {
    return index < s_guild.invitations.size() ? s_guild.invitations[index].get() : nullptr;
}

const uint8_t* GuildCliGetInvitationGuid(uint32_t index) {
    const GuildCliInvitation* invitation = GuildCliGetInvitation(index);
    return invitation ? invitation->guid : nullptr;
}

uint32_t GuildCliGetInvitationCount(uint32_t kind) {
    return kind < GUILD_INVITE_KINDS ? s_guild.invitationCount[kind] : 0;
}

// Start with the cursor at 0. It is moved past the hit before returning: with slots 0 and 2 filled
// the calls give 0, then 2, then null, leaving the cursor at 1, 3 and 3. Removals do not shift
// slots, so one may happen between calls.
const GuildCliInvitation* GuildCliInvitationEnum(uint32_t* cursor) {
    for (; *cursor < s_guild.invitations.size(); ++*cursor)
        if (const GuildCliInvitation* invitation = s_guild.invitations[*cursor].get()) {
            ++*cursor;
            return invitation;
        }
    return nullptr;
}

const GuildCliMember* GuildCliGetMember(uint32_t rosterIndex) {
    return rosterIndex < s_guild.roster.size() ? s_guild.roster[rosterIndex].get() : nullptr;
}

// The same walk as for invitations; the order is that of the slots, not of names or ranks.
const GuildCliMember* GuildCliMemberEnum(uint32_t* cursor) {
    for (; *cursor < s_guild.roster.size(); ++*cursor)
        if (const GuildCliMember* member = s_guild.roster[*cursor].get()) {
            ++*cursor;
            return member;
        }
    return nullptr;
}

// Adds up these three ranks, so a roster entry of another rank is in memberCount but not in this
// number.
uint32_t GuildCliGetMemberCount() {
    return s_guild.rankCount[GUILD_RANK_MEMBER] + s_guild.rankCount[GUILD_RANK_OFFICER] +
           s_guild.rankCount[GUILD_RANK_LEADER];
}

const GuildCliEvent* GuildCliGetEvent(uint32_t index) {
    return index < s_guild.history.size() ? s_guild.history[index].get() : nullptr;
}

const GuildCliListing* GuildCliFindListing(uint32_t position) {
    // While entries are still arriving they are unsorted and a search by halves could miss, so
    // there is no answer yet.
    if (!s_guild.listingSorted)
        return nullptr;
    auto it = std::lower_bound(s_guild.listing.begin(), s_guild.listing.end(), position,
                               [](const GuildCliListing& entry, uint32_t p) { return entry.position < p; });
    // lower_bound gives the first entry at or after the position; a gap in the positions must give
    // null and not the next entry.
    return it != s_guild.listing.end() && it->position == position ? &*it : nullptr;
}

uint32_t GuildCliGetListingValue() { return s_guild.listingValue; }

// ---- Transactions ----

void GuildCliLeaderCommand1(uint32_t requestId, const char16_t* name) {
    SendNamed<GuildSendLeaderCommand1>(requestId, name, GUILD_RANK_LEADER);
}
void GuildCliLeaderCommand2(uint32_t requestId, const char16_t* name) {
    SendNamed<GuildSendLeaderCommand2>(requestId, name, GUILD_RANK_LEADER);
}
void GuildCliOfficerCommand1(uint32_t requestId, const char16_t* name) {
    SendNamed<GuildSendOfficerCommand1>(requestId, name, GUILD_RANK_OFFICER);
}
void GuildCliOfficerCommand2(uint32_t requestId, const char16_t* name) {
    SendNamed<GuildSendOfficerCommand2>(requestId, name, GUILD_RANK_OFFICER);
}
void GuildCliOfficerCommand3(uint32_t requestId, const char16_t* name) {
    SendNamed<GuildSendOfficerCommand3>(requestId, name, GUILD_RANK_OFFICER);
}

// Has no rank check, so it is sent whatever the player's rank is.
void GuildCliSelfCommand(uint32_t requestId) {
    GuildSendSelfCommand msg{};
    msg.requestId = requestId;
    Send(msg);
}

void GuildCliAcceptInvitation(uint32_t requestId, uint32_t invitation) {
    SendInvitationAnswer<GuildSendAcceptInvitation>(requestId, invitation);
}

void GuildCliDeclineInvitation(uint32_t requestId, uint32_t invitation) {
    SendInvitationAnswer<GuildSendDeclineInvitation>(requestId, invitation);
}

void GuildCliInvite(uint32_t requestId, uint32_t type, const char16_t* name) {
    ASSERT_MSG(type == 6 || type == 9 || type == 10, "type");
    // Type 6 is addressed to a guild and needs the leader; 9 and 10 are addressed to a character
    // and an officer may send them.
    if (!Allowed(requestId, type == 6 ? GUILD_RANK_LEADER : GUILD_RANK_OFFICER))
        return;
    GuildSendInvite msg{};
    msg.requestId = requestId;
    // A guild's name may take 32 characters, a character's 20.
    CopyText(msg.name, name ? name : u"", type == 6 ? GUILD_GUILD_NAME_CHARS : GUILD_NAME_CHARS);
    // Types 6, 9 and 10 go out as modes 0, 1 and 2.
    msg.mode = type == 6 ? 0 : type == 9 ? 1 : 2;
    Send(msg);
}

void GuildCliLeaderCommand3(uint32_t requestId, uint32_t guild) {
    if (!Allowed(requestId, GUILD_RANK_LEADER))
        return;
    GuildSendLeaderCommand3 msg{};
    msg.requestId = requestId;
    // Just the low 16 bits are kept: 0x1000C is sent as 0xC.
    msg.guild = guild & 0xFFFF;
    Send(msg);
}

void GuildCliLeaveAlliance(uint32_t requestId) {
    // Returns without a result message when the player's guild leads. The same test covers a guild
    // with no alliance, which counts as its own leader, and a player without a guild when no
    // leader is known, where both sides are 0.
    if (GuildCliGetAllianceLeader() == s_guild.playerGuild)
        return;
    GuildSendLeaveAlliance msg{};
    msg.requestId = requestId;
    Send(msg);
}

void GuildCliOfficerCommand4(uint32_t requestId, uint32_t type, const char16_t* name) {
    ASSERT_MSG(type == 17 || type == 18, "type");
    if (!Allowed(requestId, GUILD_RANK_OFFICER))
        return;
    GuildSendOfficerCommand4 msg{};
    msg.requestId = requestId;
    // Types 17 and 18 go out as modes 0 and 2.
    msg.mode = type == 17 ? 0 : 2;
    CopyText(msg.name, name ? name : u"", GUILD_GUILD_NAME_CHARS);
    Send(msg);
}

void GuildCliSetMotd(uint32_t requestId, const char16_t* text) {
    if (!Allowed(requestId, GUILD_RANK_OFFICER))
        return;
    GuildSendSetMotd msg{};
    msg.requestId = requestId;
    // A null text is sent as an empty one, which still goes to the server.
    CopyText(msg.text, text ? text : u"", GUILD_MOTD_CHARS);
    Send(msg);
}

// ---- The game channel ----

void GuildMsgRegister() {
    MsgChannelRegisterModule(GUILD_MSG_CHANNEL, GuildMsgSendTable(), GuildMsgRecvTable(), GuildMsgHandler);
}

void GuildCliSetMsgConn(MsgConn* conn, GuildMsgSendFunc send) {
    // Without a send function the connection is not kept either, so Send has both or neither to
    // work with.
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}

// Each id must lead to the handler that casts to that id's record, since As does not check. An id
// from elsewhere gives null.
MsgHandler GuildMsgHandler(uint32_t id) {
    switch (id) {
    case GUILD_SMSG_ALLIANCE_ENTRY: return OnAllianceEntry;
    case GUILD_SMSG_ALLIANCE_REMOVE: return OnAllianceRemove;
    case GUILD_SMSG_PLAYER_GUILD: return OnPlayerGuild;
    case GUILD_SMSG_PLAYER_LEFT: return OnPlayerLeft;
    case GUILD_SMSG_LISTING_ENTRY: return OnListingEntry;
    case GUILD_SMSG_LISTING_END: return OnListingEnd;
    case GUILD_SMSG_ROSTER_OPEN: return OnRosterOpen;
    case GUILD_SMSG_PLAYER_RANK: return OnPlayerRank;
    case GUILD_SMSG_NUMBER_C: return OnNumber<GuildRecvNumberC, &GuildCliGuild::numberC, UI_MSG_GUILD_NUMBER_C>;
    case GUILD_SMSG_EVENT: return OnEvent;
    case GUILD_SMSG_RECORD: return OnRecord;
    case GUILD_SMSG_RECORD_FULL: return OnRecordFull;
    case GUILD_SMSG_FACTION: return OnFaction;
    case GUILD_SMSG_INVITATION: return OnInvitation;
    case GUILD_SMSG_INVITATION_REMOVE: return OnInvitationRemove;
    case GUILD_SMSG_NUMBER_A: return OnNumber<GuildRecvNumberA, &GuildCliGuild::numberA, UI_MSG_GUILD_NUMBER_A>;
    case GUILD_SMSG_LEVEL: return OnLevel;
    case GUILD_SMSG_MEMBER: return OnMember;
    case GUILD_SMSG_MEMBER_REMOVE: return OnMemberRemove;
    case GUILD_SMSG_UPDATE_NAME: return OnUpdateName;
    case GUILD_SMSG_UPDATE_APPLY: return OnUpdateApply;
    case GUILD_SMSG_UPDATE_NOTE: return OnUpdateNote;
    case GUILD_SMSG_UPDATE_STATUS: return OnUpdateStatus;
    case GUILD_SMSG_UPDATE_RANK: return OnUpdateRank;
    case GUILD_SMSG_HALL: return OnHall;
    case GUILD_SMSG_MOTD: return OnMotd;
    case GUILD_SMSG_NUMBER_B: return OnNumber<GuildRecvNumberB, &GuildCliGuild::numberB, UI_MSG_GUILD_NUMBER_B>;
    case GUILD_SMSG_CLEARED: return OnCleared;
    case GUILD_SMSG_TRANSACTION_RESULT: return OnTransactionResult;
    case GUILD_SMSG_WATERMARK: return OnWatermark;
    case GUILD_SMSG_TABARD_REFRESH: return OnTabardRefresh;
    default: return nullptr;
    }
}

// Keeps the pointer, not a copy, so the fake must live until it is replaced or set back to null.
void GuildCliSetFake(const GuildCliFake* fake) { s_fake = fake; }
