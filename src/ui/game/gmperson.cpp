/*
 * Gathers notices that friends and guild members came online or went offline, and keeps each for a
 * while before it falls due. The notify functions all go through Find, which merges notices of the
 * same type about the same character into one record. PersonUpdate counts the records down,
 * dispatches those that are due and then removes them. All of it lives in one global context,
 * which must be created before the first notice.
 */
#include "ui/game/gmperson.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "game/friend/friendcli.h"

#include <memory>
#include <vector>

namespace {

// Type and character name together identify a record, so online and offline notices for one
// character are kept apart.
struct PersonRecord {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName;
    std::u16string friendName;
    std::u16string guildMemberName;
};

struct PersonContext {
    std::vector<PersonRecord> records;  // oldest first
};

std::unique_ptr<PersonContext> s_context;

// The friend list's own comparison: case does not count, and only a
// character name's worth of characters does.
bool SameCharacter(const std::u16string& a, const char16_t* b) { return StrCmpI(a.c_str(), b, FRIEND_NAME_CHARS) == 0; }

// The reference points into the vector and holds only until records are added or removed, so the
// callers use it at once.
PersonRecord& Find(uint32_t type, const char16_t* characterName) {
    ASSERT_MSG(s_context, "s_context");
    ASSERT_MSG(type < PERSON_NOTIFICATION_TYPES, "type < NOTIFICATION_TYPES");
    ASSERT_MSG(characterName && characterName[0], "characterName");
    for (PersonRecord& record : s_context->records)
        if (record.type == type && SameCharacter(record.characterName, characterName))
            return record;
    // The time is set here alone: a repeated notice finds the old record and does not put off its
    // dispatch.
    s_context->records.push_back({type, PERSON_DISPATCH_SECONDS, characterName, {}, {}});
    return s_context->records.back();
}

void Dispatch(const PersonRecord& record) {
    ASSERT_MSG(record.type < PERSON_NOTIFICATION_TYPES, "record->type < NOTIFICATION_TYPES");
    ASSERT_MSG(!(record.secondsUntilDispatch > 0), "record->secondsUntilDispatch <= 0");
    ASSERT_MSG(!record.characterName.empty(), "record->characterName");
    // Both kinds end here: the reports are gathered, nothing is shown.
}

void NotifyFriend(uint32_t type, const char16_t* friendName, const char16_t* characterName) {
    ASSERT_MSG(friendName, "friendName");
    // Just the friend name is overwritten. Someone who is both friend and guild member ends up
    // with both names in one record.
    Find(type, characterName).friendName = friendName;
}

void NotifyGuildMember(uint32_t type, const char16_t* memberName, const char16_t* characterName) {
    ASSERT_MSG(memberName, "guildMemberName");
    Find(type, characterName).guildMemberName = memberName;
}

}  // namespace

void PersonContextCreate() {
    ASSERT_MSG(!s_context, "!s_context");
    s_context = std::make_unique<PersonContext>();
}

void PersonContextDestroy() { s_context.reset(); }

void PersonContextClear() {
    // Clear, update and count put up with a missing context, whereas Find and PersonGetRecord
    // assert that there is one.
    if (s_context)
        s_context->records.clear();
}

bool PersonContextExists() { return s_context != nullptr; }

void PersonUpdate(float elapsedSeconds) {
    if (!s_context)
        return;
    std::vector<PersonRecord>& records = s_context->records;
    for (PersonRecord& record : records)
        record.secondsUntilDispatch -= elapsedSeconds;
    // A time that is not a number would keep a record forever: it is due.
    auto due = [](const PersonRecord& record) { return !(record.secondsUntilDispatch > 0); };
    // Due records are dispatched oldest first and erased afterwards by the same test, so none is
    // removed without its dispatch. Dispatch must not add or remove records while this loop runs.
    for (const PersonRecord& record : records)
        if (due(record))
            Dispatch(record);
    std::erase_if(records, due);
}

void PersonNotifyFriendOnline(const char16_t* friendName, const char16_t* characterName) {
    NotifyFriend(PERSON_ONLINE, friendName, characterName);
}
void PersonNotifyFriendOffline(const char16_t* friendName, const char16_t* characterName) {
    NotifyFriend(PERSON_OFFLINE, friendName, characterName);
}
void PersonNotifyGuildMemberOnline(const char16_t* memberName, const char16_t* characterName) {
    NotifyGuildMember(PERSON_ONLINE, memberName, characterName);
}
void PersonNotifyGuildMemberOffline(const char16_t* memberName, const char16_t* characterName) {
    NotifyGuildMember(PERSON_OFFLINE, memberName, characterName);
}

uint32_t PersonGetRecordCount() { return s_context ? uint32_t(s_context->records.size()) : 0; }

PersonRecordView PersonGetRecord(uint32_t index) {
    ASSERT_MSG(s_context && index < s_context->records.size(), "index < records");
    const PersonRecord& record = s_context->records[index];
    return {record.type, record.secondsUntilDispatch, record.characterName, record.friendName, record.guildMemberName};
}
