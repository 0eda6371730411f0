// The friend list: client-only contacts, the login service's notifications
// (client events 38, 39, 40 and 44) and the ids and counts they leave.
#include "game/friend/friendcli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/comm/commcli.h"
#include "net/cli/gcapi.h"
#include "testing/zv_test.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Drives the friend list through its public calls and through hand-built login service records,
// then compares what it broadcast with an expected sequence of short strings. The broadcast watch
// turns each message it knows into one string in s_heard, so one comparison checks kind, order and
// number together. Contact and Status fill a record and hand it straight to
// FriendCliOnClientEvent, with no network between. The fixture empties the list and s_heard before
// each test, so the expected ids start at 1.
std::vector<std::string> s_heard;

// Copies numbers and text out of the message while the broadcast runs, so s_heard keeps no pointer
// into the list. Messages outside the switch leave no trace in the expected sequences.
void OnFriendBroadcast(uint32_t msgId, void* msg) {
    switch (msgId) {
    case UI_MSG_FRIEND_ADDED:
        s_heard.push_back("added " + std::to_string(static_cast<UiMsgFriendEntry*>(msg)->entry->friendId));
        break;
    case UI_MSG_FRIEND_ADD_FAILED:
        s_heard.push_back("failed");
        break;
    case UI_MSG_FRIEND_REMOVED:
        s_heard.push_back("removed " + std::to_string(static_cast<UiMsgFriendRemoved*>(msg)->friendId));
        break;
    case UI_MSG_FRIEND_RENAMED:
        s_heard.push_back("renamed " + std::to_string(static_cast<UiMsgFriendRenamed*>(msg)->result));
        break;
    case UI_MSG_FRIEND_UPDATED: {
        const auto* update = static_cast<UiMsgFriendUpdated*>(msg);
        // Gives the category and status before the change: "updated 1 from 1/4" is entry 1, until
        // then a friend of unknown status. The new values have to be read from the entry.
        s_heard.push_back("updated " + std::to_string(update->entry->friendId) + " from " +
                          std::to_string(update->categoryBefore) + "/" + std::to_string(update->statusBefore));
        break;
    }
    case UI_MSG_CHAT_MESSAGE: {
        const auto* line = static_cast<UiMsgChatMessage*>(msg);
        const std::u16string text = TextDescribe(line->codedText);
        // Narrows each UTF-16 unit to one char, which keeps the text readable only while it is
        // ASCII.
        s_heard.push_back("chat " + std::to_string(line->channel) + " " + std::string(text.begin(), text.end()));
        break;
    }
    default:
        break;
    }
}

// The copies take their length from the strings, so a name must fit the record's field; the zeroed
// record ends a shorter one. An error of 0 is success.
void Contact(uint32_t error, uint32_t category, uint8_t guidByte, const std::u16string& character,
             const std::u16string& friendName) {
    GcFriendRecord record{};
    record.result = error;
    record.value = category;
    std::memset(record.key, guidByte, sizeof record.key);
    std::memcpy(record.character, character.data(), 2 * character.size());
    std::memcpy(record.friendName, friendName.data(), 2 * friendName.size());
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND, &record, sizeof record);
}

// Takes the friend name before the character name, the reverse of Contact. The local struct spells
// out the event's layout: status at byte 0, key at 4, friend name at 20, character name at 60, 100
// bytes in all.
void Status(uint32_t status, uint8_t guidByte, const std::u16string& friendName, const std::u16string& character) {
    struct {
        uint32_t status;
        uint8_t key[16];
        char16_t friendName[20];
        char16_t character[20];
    } record{};
    record.status = status;
    std::memset(record.key, guidByte, sizeof record.key);
    std::memcpy(record.friendName, friendName.data(), 2 * friendName.size());
    std::memcpy(record.character, character.data(), 2 * character.size());
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND_KEY, &record, sizeof record);
}

class FriendCliTest : public PropContextTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        // The setup is shared by all tests of the process, so it must run once and not per test.
        std::call_once(s_once, [] { IoApiInit(); });
        PropContextTest::SetUp();
        s_heard.clear();
        FriendCliClear();
        // Set after the list is cleared, and taken off before TearDown clears it again, so s_heard
        // holds only what the test body caused.
        CommCliSetBroadcastWatch(OnFriendBroadcast);
    }
    void TearDown() override {
        CommCliSetBroadcastWatch(nullptr);
        FriendCliClear();
        PropContextTest::TearDown();
    }
};

TEST_F(FriendCliTest, AClientOnlyContactIsMadeOnceAndAnnouncedOnce) {
    const FriendCliEntry* first = FriendCliAdd(u"Cy", u"Cy", FRIEND_CATEGORY_PARTY_MET);
    // The friend name already exists, so the same entry comes back and no second message is sent.
    const FriendCliEntry* again = FriendCliAdd(u"Cy", u"Cy", FRIEND_CATEGORY_PARTY_MET);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    // A client-only contact starts with status 1, while one from the login service starts as
    // unknown.
    EXPECT_EQ(first->status, 1u);
    EXPECT_EQ(s_heard, std::vector<std::string>{"added 1"});
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_PARTY_MET), 1u);
    FriendCliRemove(first->friendId);
    EXPECT_EQ(s_heard.back(), "removed 1");
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_PARTY_MET), 0u);
}

TEST_F(FriendCliTest, TheLoginServicesContactResultsMakeMoveAndDeleteEntries) {
    Contact(0, FRIEND_CATEGORY_FRIEND, 0xA1, u"Ana Char", u"Ana");
    Contact(0, FRIEND_CATEGORY_IGNORED, 0xB2, u"Bo", u"Bo");
    const FriendCliEntry* ana = FriendCliFindByFriendName(u"Ana");
    ASSERT_NE(ana, nullptr);
    // The contact record carries no status, so it stays unknown until a status notification comes.
    EXPECT_EQ(ana->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(FriendCliFind(u"Ana Char"), ana);
    uint8_t guid[16];
    std::memset(guid, 0xA1, sizeof guid);
    EXPECT_EQ(FriendCliFindByGuid(guid), ana);
    EXPECT_TRUE(FriendCliIsIgnored(u"Bo"));
    // Ana becomes ignored, then goes; her id is the next one taken.
    Contact(0, FRIEND_CATEGORY_IGNORED, 0, u"", u"Ana");
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_IGNORED), 2u);
    // Category none deletes the entry with that friend name; the zero key and empty character name
    // do not hinder the match.
    Contact(0, FRIEND_CATEGORY_NONE, 0, u"", u"Ana");
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana"), nullptr);
    // Deleting a name the list lacks sends no message, hence no string for it below.
    Contact(0, FRIEND_CATEGORY_NONE, 0, u"", u"Nobody");
    Contact(0, FRIEND_CATEGORY_FRIEND, 0xC3, u"Cy", u"Cy");
    const std::vector<std::string> expected = {"added 1", "added 2", "updated 1 from 1/4", "removed 1", "added 1"};
    EXPECT_EQ(s_heard, expected);
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
}

TEST_F(FriendCliTest, ACategoryOutsideTheLoginServicesThreeIsRefused) {
    // 3 and 4 are real categories but belong to the client alone; 5 is the first past the end and
    // 0xFFFFFFFF the largest value.
    for (uint32_t category : {3u, 4u, 5u, 0xFFFFFFFFu})
        Contact(0, category, 0xA1, u"Ana", u"Ana");
    EXPECT_TRUE(s_heard.empty());
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category)
        EXPECT_EQ(FriendCliGetCategoryCount(category), 0u);
}

TEST_F(FriendCliTest, AnErrorIsShownOnChannel7AndChangesNothing) {
    // The record is otherwise a good one, so the result alone keeps the entry from being made. The
    // chat line comes before the failure message.
    Contact(28, FRIEND_CATEGORY_FRIEND, 0xA1, u"Ana", u"Ana");
    const std::vector<std::string> expected = {"chat 7 #715(\"Ana\")", "failed"};
    EXPECT_EQ(s_heard, expected);
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana"), nullptr);
}

TEST_F(FriendCliTest, StatusLocationAndRenameNotices) {
    Contact(0, FRIEND_CATEGORY_FRIEND, 0xA1, u"Ana", u"Ana");
    // With a zero key the entry is found by friend name, and the character name in the record
    // replaces the old one.
    Status(2, 0, u"Ana", u"Ana Two");
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana")->status, 2u);
    EXPECT_EQ(FriendCliFind(u"Ana Two"), FriendCliFindByFriendName(u"Ana"));
    // 9 is not below FRIEND_STATUSES, so it is stored as unknown.
    Status(9, 0, u"Ana", u"");
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana")->status, FRIEND_STATUS_UNKNOWN);
    // No entry has this name: no message, and no entry made.
    Status(1, 0, u"Stranger", u"");
    struct {
        char16_t name[20];
        uint32_t map, number, b1, b2;
    } location{{u'A', u'n', u'a'}, 27, 0, 0, 0};
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND_ONLINE, &location, sizeof location);
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana")->location, 27u);
    struct {
        uint32_t result;
        uint8_t key[16];
        char16_t name[20];
    } rename{};
    // The rename finds its entry by key, since the name in the record is already the new one.
    std::memset(rename.key, 0xA1, sizeof rename.key);
    std::memcpy(rename.name, u"Anna", 8);
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND_BY_KEY, &rename, sizeof rename);
    EXPECT_EQ(FriendCliFindByFriendName(u"Ana"), nullptr);
    ASSERT_NE(FriendCliFindByFriendName(u"Anna"), nullptr);
    // In order: added, status 4 to 2, status 2 back to 4, the location, then the rename, which
    // sends an update before its own result.
    const std::vector<std::string> expected = {"added 1", "updated 1 from 1/4", "updated 1 from 1/2",
                                               "updated 1 from 1/4", "updated 1 from 1/4", "renamed 0"};
    EXPECT_EQ(s_heard, expected);
}

TEST_F(FriendCliTest, ShortOrUnknownRecordsAreIgnored) {
    GcFriendRecord record{};
    record.value = 1;
    std::memcpy(record.friendName, u"Ana", 6);
    // One byte short of the full record is enough to have it ignored.
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND, &record, sizeof record - 1);
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND_KEY, &record, 3);
    FriendCliOnClientEvent(41, &record, sizeof record);
    EXPECT_TRUE(s_heard.empty());
    // A name filling its room is kept whole, without running past it.
    for (char16_t& c : record.friendName)
        c = u'x';
    FriendCliOnClientEvent(GC_CLIENT_EVENT_FRIEND, &record, sizeof record);
    // Twenty units leave no terminator in the record; the entry's array has one more place for it.
    ASSERT_NE(FriendCliFindByFriendName(std::u16string(20, u'x').c_str()), nullptr);
}

TEST_F(FriendCliTest, ClearingLeavesNoEntryAndTheStatusUnknown) {
    Contact(0, FRIEND_CATEGORY_FRIEND, 0xA1, u"Ana", u"Ana");
    // A client-only entry beside the friend, so that clearing is checked for both kinds.
    FriendCliAdd(u"Cy", u"Cy", FRIEND_CATEGORY_TRADED);
    FriendCliClear();
    uint32_t cursor = 0;
    EXPECT_EQ(FriendCliEnum(&cursor), nullptr);
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category)
        EXPECT_EQ(FriendCliGetCategoryCount(category), 0u);
    EXPECT_EQ(FriendCliGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
}

}  // namespace
