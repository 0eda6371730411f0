// The friend list: the player's contacts (friends, ignored players and two
// lists the client keeps only for itself), each with the contact's account
// identity, names, online status and where it is, and the player's own
// status. It is held in step with the login service: changes of friends
// and ignored players are asked of it, and its notifications (client
// events 38, 39, 40 and 44) change the list.
//
// Game context only.
#pragma once

#include <cstdint>

constexpr uint32_t FRIEND_CATEGORY_NONE = 0;
constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;
constexpr uint32_t FRIEND_CATEGORY_IGNORED = 2;
constexpr uint32_t FRIEND_CATEGORY_PARTY_MET = 3;   // kept in the client only
constexpr uint32_t FRIEND_CATEGORY_TRADED = 4;      // kept in the client only
constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_STATUSES = 4;
// A status the login service has not told (or one it sent out of range).
constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;
constexpr uint32_t FRIEND_NAME_CHARS = 20;

struct FriendCliEntry {
    uint32_t category;          // FRIEND_CATEGORY_*
    uint32_t status;            // below FRIEND_STATUSES, or FRIEND_STATUS_UNKNOWN
    uint8_t userGuid[16];       // zero when unknown
    char16_t friendName[FRIEND_NAME_CHARS + 1];
    char16_t characterName[FRIEND_NAME_CHARS + 1];
    uint32_t friendId;
    uint32_t location;          // map id, 0: none
};

// UI messages.
constexpr uint32_t UI_MSG_FRIEND_ADDED = 0x10000085;        // {entry}
constexpr uint32_t UI_MSG_FRIEND_ADD_FAILED = 0x10000086;   // none
constexpr uint32_t UI_MSG_FRIEND_REMOVED = 0x10000087;      // {friend id}
constexpr uint32_t UI_MSG_FRIEND_RENAMED = 0x10000088;      // {name, result code}
constexpr uint32_t UI_MSG_FRIEND_UPDATED = 0x10000089;      // {entry, category before, status before}
struct UiMsgFriendEntry {
    const FriendCliEntry* entry;
};
struct UiMsgFriendRemoved {
    uint32_t friendId;
};
struct UiMsgFriendRenamed {
    const char16_t* name;
    uint32_t result;
};
struct UiMsgFriendUpdated {
    const FriendCliEntry* entry;
    uint32_t categoryBefore;
    uint32_t statusBefore;
};

// The UI shell starts the list (empty, status unknown, the notifications
// heard) and stops it (status 0 told to the login service, the list
// emptied).
void FriendCliStart();
void FriendCliStop();
// Every entry goes (no UI messages); the status is unknown again.
void FriendCliClear();

// From *cursor (start 0) the next entry, the cursor moved past it; null at
// the end.
const FriendCliEntry* FriendCliEnum(uint32_t* cursor);
// The entry of an id that names one.
const FriendCliEntry* FriendCliGet(uint32_t friendId);
// The entry with that character name (or friend name, or account
// identity), or null.
const FriendCliEntry* FriendCliFind(const char16_t* characterName);
const FriendCliEntry* FriendCliFindByFriendName(const char16_t* friendName);
const FriendCliEntry* FriendCliFindByGuid(const uint8_t guid[16]);
// The entries of a category (below FRIEND_CATEGORIES).
uint32_t FriendCliGetCategoryCount(uint32_t category);
// Whether an entry with that character name is ignored.
bool FriendCliIsIgnored(const char16_t* characterName);
// Adds a contact (names not empty): friends and ignored players by a
// request to the login service (nothing changes until it answers), the
// client-only categories at once (an existing friend name is returned as it
// is). Returns the client-only entry, else null.
const FriendCliEntry* FriendCliAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category);
void FriendCliRemove(uint32_t friendId);
void FriendCliMove(uint32_t friendId, uint32_t category);
// Asks the login service to rename a friend or an ignored player.
void FriendCliSetFriendName(uint32_t friendId, const char16_t* name);
uint32_t FriendCliGetPlayerStatus();
// status below FRIEND_STATUSES.
void FriendCliSetPlayerStatus(uint32_t status);

// The notifications' handler (client events 38, 39, 40 and 44; others
// are ignored), for the fuzz target; the list heard them since start.
void FriendCliOnClientEvent(uint32_t code, const void* data, uint32_t bytes);

// What the game windows' harness puts behind the calls above; null members
// answer as the real list. Null removes it.
struct FriendCliFake {
    const FriendCliEntry* (*enumerate)(uint32_t* cursor) = nullptr;
    const FriendCliEntry* (*find)(const char16_t* characterName) = nullptr;
    uint32_t (*getCategoryCount)(uint32_t category) = nullptr;
    bool (*isIgnored)(const char16_t* characterName) = nullptr;
    void (*add)(const char16_t* characterName, const char16_t* friendName, uint32_t category) = nullptr;
    void (*remove)(uint32_t friendId) = nullptr;
    void (*move)(uint32_t friendId, uint32_t category) = nullptr;
    uint32_t (*getPlayerStatus)() = nullptr;
    void (*setPlayerStatus)(uint32_t status) = nullptr;
};
void FriendCliSetFake(const FriendCliFake* fake);
