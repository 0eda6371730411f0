/*
 * Keeps a local copy of the player's contacts, fed by events from the login service and looked up
 * by id, name or account GUID. An event is matched to a record by its code, changes the shared
 * table, and is then announced to the UI by broadcast. Requests about contacts the service holds
 * are merely sent, and their category or name changes when the answering event arrives. Contacts
 * met in a party or traded with exist only here and change at once. FriendCliStart has to run
 * before events reach the table, and FriendCliStop ends that and empties it.
 */
#include "game/friend/friendcli.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gclogin.h"
#include "net/cli/gctrans.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Replacement functions, not owned: the object must outlive its use here.
const FriendCliFake* s_fake = nullptr;

// Picks one replacement function by member pointer. Null means there is no fake or it leaves that
// function unset, and the caller then goes on with the real table.
template <class TMember>
TMember Fake(TMember FriendCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

// The chat channel a refused contact is reported on.
constexpr uint32_t CHANNEL_FRIEND_NOTICE = 7;
// The login service takes categories 0 to 3.
constexpr uint32_t LOGIN_CATEGORY_MAX = 3;
// Given to the contacts that FriendCliAdd makes without asking the service.
constexpr uint32_t CLIENT_ONLY_STATUS = 1;

using Guid = std::array<uint8_t, 16>;

// Each live entry sits at the index equal to its friendId and is counted under its category. The
// maps hold ids, not pointers. Entries are allocated singly, so a pointer to one stays valid while
// the vector grows, until that entry is deleted.
struct FriendTable {
    // By friend id; id 0 is never used.
    std::vector<std::unique_ptr<FriendCliEntry>> entries{1};
    std::vector<uint32_t> freeIds;   // reused last in, first out
    // The friend name is what most events are matched by; Make and OnRenamed clear away another
    // entry that holds the name.
    std::unordered_map<std::u16string, uint32_t> byCharacter, byFriend;
    std::map<Guid, uint32_t> byGuid;
    uint32_t categoryCount[FRIEND_CATEGORIES] = {};
    uint32_t playerStatus = FRIEND_STATUS_UNKNOWN;
    // Whether the event handler is registered. FriendCliClear leaves it alone, so FriendCliStart
    // can rely on it.
    bool started = false;
};
FriendTable s_table;

Guid GuidOf(const uint8_t* bytes) {
    Guid guid;
    std::memcpy(guid.data(), bytes, guid.size());
    return guid;
}
// A zero GUID means no account identity is known. Such entries stay out of byGuid, where they
// would all share one key.
bool IsZero(const uint8_t* guid) {
    for (uint32_t k = 0; k < 16; ++k)
        if (guid[k])
            return false;
    return true;
}

// Null for an id past the end as well as for a freed slot.
FriendCliEntry* Entry(uint32_t id) { return id < s_table.entries.size() ? s_table.entries[id].get() : nullptr; }

// Matches the name exactly, including upper and lower case.
FriendCliEntry* FindIn(const std::unordered_map<std::u16string, uint32_t>& map, const char16_t* name) {
    if (!name)
        return nullptr;
    auto it = map.find(name);
    return it == map.end() ? nullptr : Entry(it->second);
}

// Builds the keys from the entry's present fields, so it has to run before a name or GUID is
// changed; otherwise the old key would stay in the map.
void Unhash(FriendCliEntry* entry) {
    s_table.byCharacter.erase(entry->characterName);
    s_table.byFriend.erase(entry->friendName);
    if (!IsZero(entry->userGuid))
        s_table.byGuid.erase(GuidOf(entry->userGuid));
}
void Hash(FriendCliEntry* entry) {
    s_table.byCharacter[entry->characterName] = entry->friendId;
    s_table.byFriend[entry->friendName] = entry->friendId;
    if (!IsZero(entry->userGuid))
        s_table.byGuid[GuidOf(entry->userGuid)] = entry->friendId;
}

void Delete(FriendCliEntry* entry) {
    // Copied first, because the entry is gone by the time its id goes on the free list.
    const uint32_t id = entry->friendId;
    Unhash(entry);
    --s_table.categoryCount[entry->category];
    s_table.entries[id].reset();
    s_table.freeIds.push_back(id);
}

// Creates and indexes an entry, replacing one with the same friend name without a removal message.
// The replaced id is reused at once: if entry 5 is deleted here, the new entry is 5 again. The
// names must not point into the replaced entry, which is freed before they are copied.
FriendCliEntry* Make(uint32_t category, uint32_t status, const uint8_t* guid, const char16_t* friendName,
                     const char16_t* characterName) {
    ASSERT(category < FRIEND_CATEGORIES);
    if (FriendCliEntry* old = FindIn(s_table.byFriend, friendName))
        Delete(old);
    uint32_t id;
    if (!s_table.freeIds.empty()) {
        id = s_table.freeIds.back();
        s_table.freeIds.pop_back();
    } else {
        // The new slot stays null until the finished entry is moved in. As slot 0 exists from the
        // start, the first id is 1.
        id = uint32_t(s_table.entries.size());
        s_table.entries.emplace_back();
    }
    auto entry = std::make_unique<FriendCliEntry>();
    *entry = {};
    entry->category = category;
    entry->status = status;
    if (guid)
        std::memcpy(entry->userGuid, guid, 16);
    StrCopy(entry->friendName, friendName, FRIEND_NAME_CHARS + 1);
    // Without a character name the friend name stands in, so byCharacter does not get an empty
    // key.
    StrCopy(entry->characterName, characterName && *characterName ? characterName : friendName,
            FRIEND_NAME_CHARS + 1);
    entry->friendId = id;
    // Taken before the move, which leaves the unique_ptr empty.
    FriendCliEntry* made = entry.get();
    s_table.entries[id] = std::move(entry);
    Hash(made);
    ++s_table.categoryCount[category];
    return made;
}

// Category changes of a live entry go through here so that the counts stay right.
void SetCategory(FriendCliEntry* entry, uint32_t category) {
    --s_table.categoryCount[entry->category];
    entry->category = category;
    ++s_table.categoryCount[category];
}

// A name or account identity the login service sent: re-hashed when it
// changed; an empty name or a zero identity leaves it.
void SetNames(FriendCliEntry* entry, const char16_t* characterName, const uint8_t* guid) {
    const bool newCharacter = characterName && *characterName && StrCmp(characterName, entry->characterName);
    const bool newGuid = guid && !IsZero(guid) && std::memcmp(guid, entry->userGuid, 16);
    if (!newCharacter && !newGuid)
        return;
    // Removes the old keys before the fields change; Hash then adds the new ones.
    Unhash(entry);
    if (newCharacter)
        StrCopy(entry->characterName, characterName, FRIEND_NAME_CHARS + 1);
    if (newGuid)
        std::memcpy(entry->userGuid, guid, 16);
    Hash(entry);
}

void Broadcast(uint32_t msgId, void* msg) { CommCliBroadcast(msgId, msg); }

// The entry already holds its new values, so the earlier category and status travel along for
// listeners to compare.
void Updated(FriendCliEntry* entry, uint32_t categoryBefore, uint32_t statusBefore) {
    UiMsgFriendUpdated msg{entry, categoryBefore, statusBefore};
    Broadcast(UI_MSG_FRIEND_UPDATED, &msg);
}

void Removed(FriendCliEntry* entry) {
    // The message carries the id alone, since the entry is deleted before listeners hear of it.
    UiMsgFriendRemoved msg{entry->friendId};
    Delete(entry);
    Broadcast(UI_MSG_FRIEND_REMOVED, &msg);
}

// A name field of a notification, cut to its room.
std::u16string Name(const char16_t* field) {
    // One character more than the field, for the terminator of a name that fills it.
    char16_t name[FRIEND_NAME_CHARS + 1];
    StrCopy(name, field, FRIEND_NAME_CHARS + 1);
    return name;
}

// 38: {error, category, user GUID, character name, friend name}.
void OnContact(const GcFriendRecord& record) {
    // The login service's list at the log-in names the character only: the
    // character's name then stands for the friend name.
    const std::u16string character = Name(record.character);
    const std::u16string friendName = record.friendName[0] ? Name(record.friendName) : character;
    if (record.result) {
        // A result code without a text shows no notice, but the failure is broadcast all the same.
        if (const uint32_t stringId = CommCliCodeGetStringId(record.result))
            CommCliDisplayText(CHANNEL_FRIEND_NOTICE,
                               TextEncode(stringId, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(friendName.c_str()).c_str(), 0));
        Broadcast(UI_MSG_FRIEND_ADD_FAILED, nullptr);
        return;
    }
    // Categories 0 to 2 only: anything else would stand outside the counted
    // categories, and is refused.
    if (record.value > FRIEND_CATEGORY_IGNORED)
        return;
    const uint32_t category = record.value;
    // A contact kept only here is matched too: it takes the service's category and keeps its id.
    if (FriendCliEntry* entry = FindIn(s_table.byFriend, friendName.c_str())) {
        // Read before SetCategory overwrites it, for the message.
        const uint32_t categoryBefore = entry->category, statusBefore = entry->status;
        SetNames(entry, character.c_str(), record.key);
        // The service reports a removal as category none; for an unknown name there is nothing to
        // remove.
        if (category == FRIEND_CATEGORY_NONE) {
            Removed(entry);
            return;
        }
        SetCategory(entry, category);
        Updated(entry, categoryBefore, statusBefore);
        return;
    }
    if (category == FRIEND_CATEGORY_NONE || friendName.empty())
        return;
    // The status stays unknown until a status event brings it.
    UiMsgFriendEntry msg{Make(category, FRIEND_STATUS_UNKNOWN, record.key, friendName.c_str(), character.c_str())};
    Broadcast(UI_MSG_FRIEND_ADDED, &msg);
}

// 39: {error, user GUID, name}.
struct RenameRecord {
    uint32_t result;
    uint8_t key[16];
    char16_t name[FRIEND_NAME_CHARS];
};
void OnRenamed(const RenameRecord& record) {
    const std::u16string name = Name(record.name);
    if (!record.result && !name.empty()) {
        // Looked up by GUID, because the friend name is the very thing that changes.
        auto it = s_table.byGuid.find(GuidOf(record.key));
        if (FriendCliEntry* entry = it == s_table.byGuid.end() ? nullptr : Entry(it->second)) {
            // Another entry with the new name is removed first, with its own message, so that the
            // name leads to one entry. Finding the entry itself just means the name is unchanged.
            if (FriendCliEntry* other = FindIn(s_table.byFriend, name.c_str()); other && other != entry)
                Removed(other);
            Unhash(entry);
            StrCopy(entry->friendName, name.c_str(), FRIEND_NAME_CHARS + 1);
            Hash(entry);
            Updated(entry, entry->category, entry->status);
        }
    }
    // Sent in every case, also for a refusal or an unknown GUID, so whoever asked gets the result.
    UiMsgFriendRenamed msg{name.c_str(), record.result};
    Broadcast(UI_MSG_FRIEND_RENAMED, &msg);
}

// 40: {friend name, map id, ...}.
struct LocationRecord {
    char16_t name[FRIEND_NAME_CHARS];
    uint32_t map;
};
void OnLocation(const LocationRecord& record) {
    if (FriendCliEntry* entry = FindIn(s_table.byFriend, Name(record.name).c_str())) {
        entry->location = record.map;
        Updated(entry, entry->category, entry->status);
    }
}

// 44: {status, user GUID, friend name, character name}.
struct StatusRecord {
    uint32_t status;
    uint8_t key[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
};
void OnStatus(const StatusRecord& record) {
    FriendCliEntry* entry = FindIn(s_table.byFriend, Name(record.friendName).c_str());
    if (!entry)
        return;
    const uint32_t categoryBefore = entry->category, statusBefore = entry->status;
    // A status outside the known range is stored as unknown.
    entry->status = record.status < FRIEND_STATUSES ? record.status : FRIEND_STATUS_UNKNOWN;
    SetNames(entry, Name(record.characterName).c_str(), record.key);
    Updated(entry, categoryBefore, statusBefore);
}

// Copies the payload over the record byte for byte, so each record's field order and sizes must
// match the message. A short payload is refused; extra bytes at the end are ignored.
template <class TRecord>
bool Read(const void* data, uint32_t bytes, TRecord* out) {
    if (bytes < sizeof *out)
        return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

void OnEvent(const EventInfo*, const void* payload) {
    // The data follows directly after the head, which gives its length.
    const auto* head = static_cast<const EventMessageHead*>(payload);
    FriendCliOnClientEvent(head->code, head + 1, head->bytes);
}

}  // namespace

void FriendCliOnClientEvent(uint32_t code, const void* data, uint32_t bytes) {
    // The names of the codes differ from what they bring: FRIEND_BY_KEY carries a rename,
    // FRIEND_ONLINE a location and FRIEND_KEY a status. Other codes are ignored.
    switch (code) {
    case GC_CLIENT_EVENT_FRIEND: {
        GcFriendRecord record;
        if (Read(data, bytes, &record))
            OnContact(record);
        break;
    }
    case GC_CLIENT_EVENT_FRIEND_BY_KEY: {
        RenameRecord record;
        if (Read(data, bytes, &record))
            OnRenamed(record);
        break;
    }
    case GC_CLIENT_EVENT_FRIEND_ONLINE: {
        LocationRecord record;
        if (Read(data, bytes, &record))
            OnLocation(record);
        break;
    }
    case GC_CLIENT_EVENT_FRIEND_KEY: {
        StatusRecord record;
        if (Read(data, bytes, &record))
            OnStatus(record);
        break;
    }
    default:
        break;
    }
}

void FriendCliStart() {
    FriendCliClear();
    // A second start empties the table but does not register the handler twice.
    if (!s_table.started)
        EventAddHandler(EVENT_MESSAGE, OnEvent, 0);
    s_table.started = true;
}

void FriendCliStop() {
    GcSetPlayerStatus(0);
    if (s_table.started)
        EventRemoveHandler(EVENT_MESSAGE, OnEvent);
    s_table.started = false;
    FriendCliClear();
}

// Empties the table without removal messages. Pointers and ids handed out earlier are void
// afterwards, and new ids begin at 1 again.
void FriendCliClear() {
    for (auto& entry : s_table.entries)
        entry.reset();
    s_table.entries.resize(1);
    s_table.freeIds.clear();
    s_table.byCharacter.clear();
    s_table.byFriend.clear();
    s_table.byGuid.clear();
    for (uint32_t& count : s_table.categoryCount)
        count = 0;
    s_table.playerStatus = FRIEND_STATUS_UNKNOWN;
    ASSERT_MSG(s_table.entries.size() == 1 + s_table.freeIds.size(), "m_array.Count() == (1 + m_freeId.Count())");
}

// Walks the live entries; start with a cursor of 0. With entries 1 and 3 live, the calls return 1
// and leave 2, return 3 and leave 4, then return null. The cursor is an index, so removing the
// entry just returned does not disturb the walk.
const FriendCliEntry* FriendCliEnum(uint32_t* cursor) {
    if (auto fn = Fake(&FriendCliFake::enumerate))
        return fn(cursor);
    ASSERT(cursor);
    for (; *cursor < s_table.entries.size(); ++*cursor)
        if (const FriendCliEntry* entry = s_table.entries[*cursor].get()) {
            ++*cursor;
            return entry;
        }
    return nullptr;
}

// The id must belong to a live entry. Id 0 passes the range check but fails the second assertion,
// as its slot is empty.
const FriendCliEntry* FriendCliGet(uint32_t friendId) {
    ASSERT_MSG(friendId < s_table.entries.size(), "friendId < m_array.Count()");
    const FriendCliEntry* entry = s_table.entries[friendId].get();
    ASSERT_MSG(entry, "data");
    return entry;
}

const FriendCliEntry* FriendCliFind(const char16_t* characterName) {
    if (auto fn = Fake(&FriendCliFake::find))
        return fn(characterName);
    return FindIn(s_table.byCharacter, characterName);
}

const FriendCliEntry* FriendCliFindByFriendName(const char16_t* friendName) {
    return FindIn(s_table.byFriend, friendName);
}

const FriendCliEntry* FriendCliFindByGuid(const uint8_t guid[16]) {
    // A zero GUID finds nothing, because Hash does not store it.
    auto it = s_table.byGuid.find(GuidOf(guid));
    return it == s_table.byGuid.end() ? nullptr : Entry(it->second);
}

uint32_t FriendCliGetCategoryCount(uint32_t category) {
    if (auto fn = Fake(&FriendCliFake::getCategoryCount))
        return fn(category);
    ASSERT_MSG(category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    return s_table.categoryCount[category];
}

// Goes by the character name; someone not in the table counts as not ignored.
bool FriendCliIsIgnored(const char16_t* characterName) {
    if (auto fn = Fake(&FriendCliFake::isIgnored))
        return fn(characterName);
    const FriendCliEntry* entry = FindIn(s_table.byCharacter, characterName);
    return entry && entry->category == FRIEND_CATEGORY_IGNORED;
}

// Returns an entry only for the categories kept here, either the new one or one already known
// under that friend name, left unchanged. For the others it returns null, and the contact appears
// when OnContact handles the answer.
const FriendCliEntry* FriendCliAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category) {
    if (auto fn = Fake(&FriendCliFake::add)) {
        fn(characterName, friendName, category);
        return nullptr;
    }
    ASSERT_MSG(characterName && *characterName, "characterName && *characterName");
    ASSERT_MSG(friendName && *friendName, "friendName && *friendName");
    if (category == FRIEND_CATEGORY_PARTY_MET || category == FRIEND_CATEGORY_TRADED) {
        if (const FriendCliEntry* existing = FindIn(s_table.byFriend, friendName))
            return existing;
        UiMsgFriendEntry msg{Make(category, CLIENT_ONLY_STATUS, nullptr, friendName, characterName)};
        Broadcast(UI_MSG_FRIEND_ADDED, &msg);
        return msg.entry;
    }
    GcAddFriend(characterName, friendName, category <= FRIEND_CATEGORY_IGNORED ? category : LOGIN_CATEGORY_MAX);
    return nullptr;
}

void FriendCliRemove(uint32_t friendId) {
    if (auto fn = Fake(&FriendCliFake::remove)) {
        fn(friendId);
        return;
    }
    FriendCliEntry* entry = const_cast<FriendCliEntry*>(FriendCliGet(friendId));
    if (entry->category == FRIEND_CATEGORY_PARTY_MET || entry->category == FRIEND_CATEGORY_TRADED) {
        Removed(entry);
        return;
    }
    // Asks for category none; the entry stays until the service's event reaches OnContact.
    GcAddFriendByKey(entry->userGuid, entry->friendName, FRIEND_CATEGORY_NONE);
}

void FriendCliMove(uint32_t friendId, uint32_t category) {
    if (auto fn = Fake(&FriendCliFake::move)) {
        fn(friendId, category);
        return;
    }
    FriendCliEntry* entry = const_cast<FriendCliEntry*>(FriendCliGet(friendId));
    // Clears the location at once, ahead of the service's answer and without a message.
    if (category == FRIEND_CATEGORY_IGNORED)
        entry->location = 0;
    const uint32_t sent = category > LOGIN_CATEGORY_MAX ? LOGIN_CATEGORY_MAX : category;
    if (entry->category == FRIEND_CATEGORY_PARTY_MET || entry->category == FRIEND_CATEGORY_TRADED) {
        // Such an entry was made without a GUID, so it is sent by its names as a new contact. The
        // request comes before Removed, which frees the names.
        GcAddFriend(entry->characterName, entry->friendName, sent);
        Removed(entry);
        return;
    }
    GcAddFriendByKey(entry->userGuid, entry->friendName, sent);
}

void FriendCliSetFriendName(uint32_t friendId, const char16_t* name) {
    const FriendCliEntry* entry = FriendCliGet(friendId);
    // Contacts of other categories are passed over silently. The stored name changes later, in
    // OnRenamed.
    if (entry->category == FRIEND_CATEGORY_FRIEND || entry->category == FRIEND_CATEGORY_IGNORED)
        GcFriendByKey(entry->userGuid, name);
}

uint32_t FriendCliGetPlayerStatus() {
    if (auto fn = Fake(&FriendCliFake::getPlayerStatus))
        return fn();
    return s_table.playerStatus;
}

void FriendCliSetPlayerStatus(uint32_t status) {
    if (auto fn = Fake(&FriendCliFake::setPlayerStatus)) {
        fn(status);
        return;
    }
    ASSERT_MSG(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    // Stored at once, without waiting for an answer from the service.
    s_table.playerStatus = status;
    GcSetPlayerStatus(status);
}

// Null brings the real table back into use.
void FriendCliSetFake(const FriendCliFake* fake) { s_fake = fake; }
