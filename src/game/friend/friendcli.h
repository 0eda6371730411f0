// The friend list as the game windows call it: the player's contacts by
// category, their status and where they are, and the player's own status.
// Until the module itself is built it answers as an empty module (no
// entries, status FRIEND_STATUS_UNKNOWN, nothing sent); tests put a fake
// behind it with FriendCliSetFake.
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

// From *cursor (start 0) the next entry, the cursor moved past it; null at
// the end.
const FriendCliEntry* FriendCliEnum(uint32_t* cursor);
// The entry with that character name, or null.
const FriendCliEntry* FriendCliFind(const char16_t* characterName);
// The entries of a category (below FRIEND_CATEGORIES).
uint32_t FriendCliGetCategoryCount(uint32_t category);
// Whether an entry with that character name is ignored.
bool FriendCliIsIgnored(const char16_t* characterName);
// Adds a contact (names not empty); categories 1 and 2 by a request to the
// login service.
void FriendCliAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category);
void FriendCliRemove(uint32_t friendId);
void FriendCliMove(uint32_t friendId, uint32_t category);
uint32_t FriendCliGetPlayerStatus();
// status below FRIEND_STATUSES.
void FriendCliSetPlayerStatus(uint32_t status);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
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
