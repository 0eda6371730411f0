// Person notices: the reports that a friend or a guild member came online
// or went offline, gathered by character name for two seconds so that a
// friend report and a guild report about one character meet in one record.
// A record that comes due ends without a line on the screen. The context
// lives and dies with the game-UI context (gmcontext.h).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t PERSON_ONLINE = 0;
constexpr uint32_t PERSON_OFFLINE = 1;
constexpr uint32_t PERSON_NOTIFICATION_TYPES = 2;
constexpr float PERSON_DISPATCH_SECONDS = 2.0f;

void PersonContextCreate();
void PersonContextDestroy();
void PersonContextClear();
bool PersonContextExists();
// Counts every record down; those that reach 0 are dispatched and freed.
void PersonUpdate(float elapsedSeconds);
// Names are plain and not null, the character name not empty (callers
// check what a server sent); names longer than a character name's limit
// meet on their first FRIEND_NAME_CHARS characters.
void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName);
void PersonNotifyGuildMemberOnline(const char16_t* memberName, const char16_t* characterName);
void PersonNotifyGuildMemberOffline(const char16_t* memberName, const char16_t* characterName);

// The records waiting, oldest first, for tests.
struct PersonRecordView {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName;
    std::u16string friendName;
    std::u16string guildMemberName;
};
uint32_t PersonGetRecordCount();
PersonRecordView PersonGetRecord(uint32_t index);
