/*
 * Checks how person notices merge, run out and are cleared, by sending reports and then reading
 * the waiting records back. The fixture makes a new context for each test and destroys it
 * afterwards, so records cannot pass from one test to the next. Time moves only by the seconds
 * handed to PersonUpdate, so nothing here waits.
 */
#include "ui/game/gmperson.h"

#include "game/friend/friendcli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class PersonTest : public ::testing::Test {
protected:
    void SetUp() override { PersonContextCreate(); }
    void TearDown() override { PersonContextDestroy(); }
};

TEST_F(PersonTest, AFriendAndAGuildReportAboutOneCharacterMeetInOneRecord) {
    PersonNotifyFriendOnline(u"Bo", u"Bo Char");
    PersonUpdate(1.5f);
    // The lower-case name must still find the record; the checks below also need the first
    // report's spelling to stay.
    PersonNotifyGuildMemberOnline(u"Bo Account", u"bo char");
    ASSERT_EQ(PersonGetRecordCount(), 1u);
    const PersonRecordView record = PersonGetRecord(0);
    EXPECT_EQ(record.type, PERSON_ONLINE);
    EXPECT_EQ(record.characterName, u"Bo Char");
    EXPECT_EQ(record.friendName, u"Bo");
    EXPECT_EQ(record.guildMemberName, u"Bo Account");
    // The record keeps its first report's time.
    EXPECT_FLOAT_EQ(record.secondsUntilDispatch, 0.5f);
    PersonUpdate(0.5f);
    EXPECT_EQ(PersonGetRecordCount(), 0u);
}

TEST_F(PersonTest, ReportsOfDifferentTypesMakeTwoRecordsAndALaterNameReplaces) {
    PersonNotifyFriendOnline(u"Bo", u"Bo Char");
    PersonNotifyFriendOffline(u"Bo", u"Bo Char");
    PersonNotifyFriendOffline(u"Bo Renamed", u"BO CHAR");
    ASSERT_EQ(PersonGetRecordCount(), 2u);
    EXPECT_EQ(PersonGetRecord(0).type, PERSON_ONLINE);
    EXPECT_EQ(PersonGetRecord(1).type, PERSON_OFFLINE);
    EXPECT_EQ(PersonGetRecord(1).friendName, u"Bo Renamed");
}

TEST_F(PersonTest, NamesMeetOnACharacterNamesWorthOfCharacters) {
    // Two names alike in their first 20 characters are one character to the
    // friend list; a 21st character does not tell them apart.
    const std::u16string base(FRIEND_NAME_CHARS, u'a');
    PersonNotifyFriendOnline(u"x", (base + u"1").c_str());
    PersonNotifyGuildMemberOnline(u"y", (base + u"2").c_str());
    EXPECT_EQ(PersonGetRecordCount(), 1u);
    // With the limit at 20 this is 19 times a and then b: it differs at the 20th character, inside
    // the limit, so it gets a record of its own.
    PersonNotifyGuildMemberOnline(u"z", (base.substr(1) + u"b").c_str());
    EXPECT_EQ(PersonGetRecordCount(), 2u);
}

TEST_F(PersonTest, AnUpdateOfTwoSecondsOrMoreFreesEveryRecordMadeBefore) {
    PersonNotifyFriendOnline(u"A", u"A");
    PersonUpdate(1.0f);
    PersonNotifyFriendOnline(u"B", u"B");
    // A has 1.0 second left and B the full 2.0, so this one step ends both.
    PersonUpdate(2.0f);
    EXPECT_EQ(PersonGetRecordCount(), 0u);
    // A time that is no number does not keep records forever.
    PersonNotifyFriendOnline(u"C", u"C");
    PersonUpdate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(PersonGetRecordCount(), 0u);
}

TEST_F(PersonTest, ClearingForgetsTheRecordsAndKeepsTheContext) {
    PersonNotifyFriendOnline(u"A", u"A");
    PersonContextClear();
    EXPECT_EQ(PersonGetRecordCount(), 0u);
    EXPECT_TRUE(PersonContextExists());
}

}  // namespace
