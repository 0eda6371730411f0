#include "game/friend/friendcli.h"

namespace {

const FriendCliFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember FriendCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

}  // namespace

const FriendCliEntry* FriendCliEnum(uint32_t* cursor) {
    auto fn = Fake(&FriendCliFake::enumerate);
    return fn ? fn(cursor) : nullptr;
}

const FriendCliEntry* FriendCliFind(const char16_t* characterName) {
    auto fn = Fake(&FriendCliFake::find);
    return fn ? fn(characterName) : nullptr;
}

uint32_t FriendCliGetCategoryCount(uint32_t category) {
    auto fn = Fake(&FriendCliFake::getCategoryCount);
    return fn ? fn(category) : 0;
}

bool FriendCliIsIgnored(const char16_t* characterName) {
    auto fn = Fake(&FriendCliFake::isIgnored);
    return fn && fn(characterName);
}

void FriendCliAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category) {
    if (auto fn = Fake(&FriendCliFake::add))
        fn(characterName, friendName, category);
}

void FriendCliRemove(uint32_t friendId) {
    if (auto fn = Fake(&FriendCliFake::remove))
        fn(friendId);
}

void FriendCliMove(uint32_t friendId, uint32_t category) {
    if (auto fn = Fake(&FriendCliFake::move))
        fn(friendId, category);
}

uint32_t FriendCliGetPlayerStatus() {
    auto fn = Fake(&FriendCliFake::getPlayerStatus);
    return fn ? fn() : FRIEND_STATUS_UNKNOWN;
}

void FriendCliSetPlayerStatus(uint32_t status) {
    if (auto fn = Fake(&FriendCliFake::setPlayerStatus))
        fn(status);
}

void FriendCliSetFake(const FriendCliFake* fake) { s_fake = fake; }
