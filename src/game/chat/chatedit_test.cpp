// The edit line's state: the sent lines' history and its browsing, the
// whisper partners and the name set.
#include "game/chat/chat_fixture.h"

#include "base/rtl/str/str.h"
#include "game/chat/chatedit.h"

#include <algorithm>

namespace {

using chattest::Broadcasts;
using chattest::ChatTest;

// Makes a null result comparable, and readable when an expectation fails.
std::u16string Str(const char16_t* text) { return text ? text : u"(null)"; }

// Older stops with the cursor at b while showing a, which is why Newer then gives b and not a
// again.
TEST_F(ChatTest, HistoryBrowsesFromTheNewestLineAndStopsAtTheOldest) {
    Do([] {
        for (const char16_t* line : {u"a", u"b", u"c"})
            ChatEditHistoryAdd(line);
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"c");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"b");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"a");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"a");
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"b");
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"c");
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"(null)");
        ChatEditHistoryReset();
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"(null)") << "a fresh browse starts after the newest line";
        // The Newer call above has set the cursor at the end. Without another reset, Older would
        // step back from there and give b.
        ChatEditHistoryReset();
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"c");
    });
}

// The lines are all alike, so their number can be told only by how many steps Newer takes before
// it gives null.
TEST_F(ChatTest, ALineSentAgainWhileBrowsingItIsKeptOnce) {
    Do([] {
        ChatEditHistoryAdd(u"x");
        // No cursor is set yet, so the repeat is stored as a second line.
        ChatEditHistoryAdd(u"x");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x") << "two lines without browsing";
        ChatEditHistoryReset();
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x");
        // The browse now shows the newest x, so this one is dropped.
        ChatEditHistoryAdd(u"x");
        ChatEditHistoryReset();
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x");
        EXPECT_EQ(Str(ChatEditHistoryOlder()), u"x");
        // From the oldest line two lines allow one step; a third would have allowed another before
        // the null.
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"x");
        EXPECT_EQ(Str(ChatEditHistoryNewer()), u"(null)") << "still two lines";
        EXPECT_ASSERT(ChatEditHistoryAdd(u""), "length");
    });
}

// The loop runs to 50 inclusive and adds 51 lines of one character each, from 0 upwards, so the
// first to go is 0 and 1 becomes the oldest.
TEST_F(ChatTest, The51stLineDropsTheOldest) {
    Do([] {
        for (uint32_t k = 0; k <= CHAT_EDIT_HISTORY_LINES; ++k)
            ChatEditHistoryAdd(std::u16string(1, char16_t(u'0' + k)).c_str());
        const char16_t* oldest = nullptr;
        // More calls than the 50 lines kept, so the browse is sure to have reached the oldest.
        for (uint32_t k = 0; k < 60; ++k)
            oldest = ChatEditHistoryOlder();
        EXPECT_EQ(Str(oldest), u"1");
    });
}

// After P0 to P7 the list is full. Adding P0 again gives P0, P7, ... P1, so Ninth pushes out P1
// and not P0.
TEST_F(ChatTest, PartnersAreRecordedOnlyWhileEnabledMostRecentFirst) {
    Do([] {
        ChatEditWhisperNameAdd(u"Early");
        EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);
        ChatEditEnable();
        for (uint32_t k = 0; k < CHAT_EDIT_WHISPER_PARTNERS; ++k)
            ChatEditWhisperNameAdd((std::u16string(u"P") + char16_t(u'0' + k)).c_str());
        ChatEditWhisperNameAdd(u"P0");
        EXPECT_EQ(Str(ChatEditGetLastWhisperName()), u"P0") << "a known partner moves to the front";
        ChatEditWhisperNameAdd(u"Ninth");
        EXPECT_EQ(Str(ChatEditGetLastWhisperName()), u"Ninth");
        TArray<char16_t> set;
        ChatEditGetNameSet(&set);
        std::vector<std::u16string> names;
        // Walks the packed set: each name's length plus its terminator leads to the next.
        for (uint32_t at = 0; at < set.Count(); at += StrLen(set.Ptr() + at) + 1)
            names.push_back(TextDescribe(set.Ptr() + at));
        ASSERT_EQ(names.size(), CHAT_EDIT_WHISPER_PARTNERS);
        EXPECT_EQ(names.front(), u"#8(\"Ninth\")");
        EXPECT_EQ(names[1], u"#8(\"P0\")");
        EXPECT_EQ(std::count(names.begin(), names.end(), u"#8(\"P1\")"), 0) << "the least recent went";
        // The flag outlives the chat log, so it is turned off here; left on, the next test would
        // start enabled.
        ChatEditDisable();
    });
}

// The two differ in the status field, 1 and 0, which decides whether a friend enters the set.
const FriendCliEntry s_online = {FRIEND_CATEGORY_FRIEND, 1, {}, u"Online", u"Online", 1, 0};
const FriendCliEntry s_offline = {FRIEND_CATEGORY_FRIEND, 0, {}, u"Offline", u"Offline", 2, 0};

TEST_F(ChatTest, TheNameSetHoldsOnlineFriendsAndIsAnnouncedOnlyWhenItChanges) {
    FriendCliFake friends;
    friends.enumerate = [](uint32_t* cursor) -> const FriendCliEntry* {
        const FriendCliEntry* entries[] = {&s_online, &s_offline};
        // The array is local, but the pointers handed out are to the entries above, which outlive
        // the call.
        return *cursor < 2 ? entries[(*cursor)++] : nullptr;
    };
    FriendCliSetFake(&friends);
    auto announced = [] { return std::count(Broadcasts().begin(), Broadcasts().end(), UI_MSG_CHAT_NAMES_CHANGED); };
    Do([] { ChatEditEnable(); });
    EXPECT_EQ(announced(), 1);
    Do([] {
        ChatEditRefreshNames();
        TArray<char16_t> set;
        ChatEditGetNameSet(&set);
        EXPECT_EQ(TextDescribe(set.Ptr()), u"#8(\"Online\")");
        // One name and its terminator fill the whole set, so the offline friend is not in it.
        EXPECT_EQ(StrLen(set.Ptr()) + 1, set.Count());
    });
    EXPECT_EQ(announced(), 1) << "the same set again";
    // Teardown destroys the log, and while enabled that would rebuild the set and ask for friends
    // after this test's local fake has gone out of scope.
    Do([] { ChatEditDisable(); });
}

TEST_F(ChatTest, FragmentsAreKeptAsCopiesAndStartEmpty) {
    Do([] {
        TArray<char16_t> text;
        // Starts at a value other than 0 to show that the call writes it.
        uint32_t hadFocus = 9;
        ChatEditGetMessageFragment(&text, &hadFocus);
        // Just the terminator.
        EXPECT_EQ(text.Count(), 1u);
        EXPECT_EQ(hadFocus, 0u);
        std::u16string typed = u"half a line";
        ChatEditSetMessageFragment(typed.c_str(), 1);
        ChatEditSetWhisperNameFragment(u"Ana", 0);
        // Changes the caller's buffer after the call, so a kept pointer would show up as a changed
        // first letter.
        typed[0] = u'X';
        ChatEditGetMessageFragment(&text, &hadFocus);
        EXPECT_EQ(std::u16string(text.Ptr()), u"half a line");
        EXPECT_EQ(hadFocus, 1u);
        ChatEditGetWhisperNameFragment(&text, &hadFocus);
        EXPECT_EQ(std::u16string(text.Ptr()), u"Ana");
        // Created again without a destroy between, so the fragments must be emptied by the start
        // itself.
        ChatCreate();
        ChatEditGetMessageFragment(&text, &hadFocus);
        EXPECT_EQ(text.Count(), 1u) << "the log's creation starts the state afresh";
    });
}

}  // namespace
