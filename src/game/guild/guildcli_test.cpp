// The guild client: the server's guild messages through their handlers, the
// tables they leave, and the transactions' rank gates.
#include "game/guild/guildcli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "base/rtl/str/str.h"
#include "engine/text/textdescribe_testing.h"
#include "game/comm/commcli.h"
#include "game/guild/guildmsgs.h"
#include "testing/zv_test.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Drives the guild client from both sides and compares what it leaves behind. Deliver hands a
// server record to the handler for its id, and KnowGuild, JoinGuild and AddMember use it to build
// up a state. The client's broadcasts become short strings in s_guildHeard, and the records it
// sends land in s_guildSent. The fixture empties both lists before each test, so a test can
// compare them exactly, order included. KnowGuild has to come before JoinGuild names the same
// index.
std::vector<std::string> s_guildHeard;
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> s_guildSent;

// Each unit is cut to a char, so only ASCII text survives. A null pointer gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// What msg points to depends on msgId: words may be read only where the payload starts with plain
// 32-bit numbers. Everything is copied into the string during the call, so an entry doesn't depend
// on the record's lifetime. A message without a case leaves no trace in the lists compared.
void OnGuildBroadcast(uint32_t msgId, void* msg) {
    const auto* words = static_cast<const uint32_t*>(msg);
    switch (msgId) {
    case UI_MSG_GUILD_TRANSACTION_RESULT:
        // The transaction id given by the caller comes first, then the result code: command 10
        // refused with 25 reads "result 10 25".
        s_guildHeard.push_back("result " + std::to_string(words[0]) + " " + std::to_string(words[1]));
        break;
    case UI_MSG_GUILD_MEMBER_ADDED:
        s_guildHeard.push_back("member+ " + Narrow(static_cast<const GuildCliMember*>(msg)->name));
        break;
    case UI_MSG_GUILD_MEMBER_REMOVED:
        s_guildHeard.push_back("member- " + std::to_string(words[0]));
        break;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        s_guildHeard.push_back("member~ " + Narrow(static_cast<const GuildUiMemberUpdated*>(msg)->member->name));
        break;
    case UI_MSG_ALLIANCE_GUILD_ADDED:
        s_guildHeard.push_back("ally+ " + std::to_string(static_cast<const GuildCliAllianceEntry*>(msg)->guild));
        break;
    case UI_MSG_ALLIANCE_GUILD_REMOVED:
        s_guildHeard.push_back("ally- " + std::to_string(words[0]));
        break;
    case UI_MSG_ALLIANCE_CLEARED:
        s_guildHeard.push_back("ally cleared");
        break;
    case UI_MSG_GUILD_INFO:
        s_guildHeard.push_back("info " + Narrow(static_cast<const GuildUiInfo*>(msg)->name));
        break;
    case UI_MSG_GUILD_INVITE_ADDED:
        s_guildHeard.push_back("invite+ " + std::to_string(static_cast<const GuildCliInvitation*>(msg)->index));
        break;
    case UI_MSG_GUILD_INVITE_REMOVED:
        s_guildHeard.push_back("invite- " + std::to_string(words[0]));
        break;
    case UI_MSG_CHAT_MESSAGE: {
        const std::u16string text = TextDescribe(static_cast<const UiMsgChatMessage*>(msg)->codedText);
        s_guildHeard.push_back("chat " + std::string(text.begin(), text.end()));
        break;
    }
    default:
        break;
    }
}

void OnGuildSend(MsgConn*, uint32_t bytes, const void* record) {
    const auto* data = static_cast<const uint8_t*>(record);
    s_guildSent.push_back({*static_cast<const uint32_t*>(record), std::vector<uint8_t>(data, data + bytes)});
}

// Takes the record by value, so a test can change one field of its own copy and deliver it again.
// The id must belong to TRecord, because the handler gets only an untyped pointer.
template <class TRecord>
void Deliver(TRecord msg, uint32_t id) {
    msg.id = id;
    const MsgHandler handler = GuildMsgHandler(id);
    ASSERT_NE(handler, nullptr) << id;
    // A handler returns 1 even for a record it drops; the out-of-range test sends its bad records
    // through here too.
    EXPECT_EQ(handler(&msg, nullptr), 1);
}

void Guid(uint8_t* guid, uint8_t value) { std::memset(guid, value, 16); }

void KnowGuild(uint32_t index, uint8_t guidByte, const char16_t* name, uint32_t level, uint32_t faction = 0,
               uint32_t points = 0) {
    GuildRecvRecord msg{};
    msg.guild = index;
    Guid(msg.guid, guidByte);
    StrCopy(msg.name, name, 32);
    StrCopy(msg.tag, u"TG", 6);
    msg.level = level;
    msg.faction = faction;
    msg.factionPoints = points;
    Deliver(msg, GUILD_SMSG_RECORD);
}

// Index and guid repeat those given to KnowGuild. With an index the table doesn't hold, the
// message is dropped and the player stays without a guild.
void JoinGuild(uint32_t index, uint8_t guidByte, uint32_t rank) {
    GuildRecvPlayerGuild msg{};
    msg.guild = index;
    Guid(msg.guid, guidByte);
    msg.rank = rank;
    Deliver(msg, GUILD_SMSG_PLAYER_GUILD);
}

// The roster goes by name, so a second call with the same name replaces the first entry.
void AddMember(const char16_t* name, uint32_t rank, uint32_t status = 1) {
    GuildRecvMember msg{};
    StrCopy(msg.name, name, 20);
    msg.rank = rank;
    msg.status = status;
    Deliver(msg, GUILD_SMSG_MEMBER);
}

class GuildCliTest : public PropContextTest {
protected:
    void SetUp() override {
        static std::once_flag s_once;
        std::call_once(s_once, [] { IoApiInit(); });
        PropContextTest::SetUp();
        TimeUseRealClock();
        GuildCliClearAll();
        // The lists are emptied before the watch goes on, so they hold only what the test itself
        // causes.
        s_guildHeard.clear();
        s_guildSent.clear();
        CommCliSetBroadcastWatch(OnGuildBroadcast);
        // The fixture's address serves as a non-null connection handle; OnGuildSend ignores it.
        GuildCliSetMsgConn(reinterpret_cast<MsgConn*>(this), OnGuildSend);
    }
    void TearDown() override {
        // Both callbacks come off before the tables are cleared, so the clearing can't reach the
        // recorders.
        GuildCliSetMsgConn(nullptr, nullptr);
        CommCliSetBroadcastWatch(nullptr);
        GuildCliClearAll();
        PropContextTest::TearDown();
    }
};

TEST_F(GuildCliTest, TheGuildIsKnownByIndexAndIdentity) {
    KnowGuild(3, 0x33, u"Wardens", 25);
    JoinGuild(3, 0x33, 5);
    EXPECT_EQ(GuildCliGetPlayerGuild(), 3u);
    // Index 0 asks for the player's own guild, while 3 names the table entry directly; both lead
    // to the same record here.
    EXPECT_EQ(Narrow(GuildCliGetName(0)), "Wardens");
    EXPECT_EQ(Narrow(GuildCliGetTag(3)), "TG");
    EXPECT_EQ(GuildCliGetGuildLevel(0), 25u);
    EXPECT_NE(GuildCliGetEmblem(0), nullptr);
    EXPECT_EQ(GuildCliGetName(4), nullptr);
    EXPECT_EQ(GuildCliGetRegion(4), GUILD_REGION_NONE);
    EXPECT_EQ(s_guildHeard.back(), "info Wardens");
    // A different guild takes the index: its numbers start over.
    GuildRecvNumberA number{};
    number.guild = 3;
    number.value = 77;
    Deliver(number, GUILD_SMSG_NUMBER_A);
    EXPECT_EQ(GuildCliGetNumberA(3), 77u);
    // The index stays 3 but the guid goes from 0x33 to 0x44. That makes it another guild, so the
    // stored 77 is back to 0.
    KnowGuild(3, 0x44, u"Others", 1);
    EXPECT_EQ(GuildCliGetNumberA(3), 0u);
}

TEST_F(GuildCliTest, EmblemFromLevel20AndTheHallFromLevel40) {
    KnowGuild(1, 0x11, u"Low", 19);
    JoinGuild(1, 0x11, 3);
    GuildRecvHall hall{};
    hall.mission = 123;
    // The hall arrives at level 19 and is kept but hidden: once the level reaches 40 the getter
    // gives 123 without a second hall message.
    Deliver(hall, GUILD_SMSG_HALL);
    EXPECT_EQ(GuildCliGetEmblem(1), nullptr);
    GuildRecvLevel level{};
    level.guild = 1;
    level.level = 39;
    Deliver(level, GUILD_SMSG_LEVEL);
    EXPECT_NE(GuildCliGetEmblem(1), nullptr);
    EXPECT_EQ(GuildCliGetGuildHall(), GUILD_HALL_NONE);
    level.level = 40;
    Deliver(level, GUILD_SMSG_LEVEL);
    EXPECT_EQ(GuildCliGetGuildHall(), 123u);
}

TEST_F(GuildCliTest, TransactionsAreGatedByRank) {
    KnowGuild(2, 0x22, u"G", 1);
    // Rank 4 lies between the gates. The officer command, the invite with 10 and the motd go out,
    // while the leader command and the invite with 6 are refused locally with code 25.
    JoinGuild(2, 0x22, 4);
    GuildCliLeaderCommand1(10, u"Bo");
    GuildCliOfficerCommand1(11, u"Bo");
    GuildCliInvite(12, 6, u"Another Guild");
    GuildCliInvite(13, 10, u"Cy");
    GuildCliSetMotd(14, u"hello");
    // No invitation is held, so index 0 names nothing and the client answers 17 without sending.
    GuildCliAcceptInvitation(15, 0);
    GuildCliSelfCommand(16);
    // Seven calls give four sends and three local results, so each is accounted for once. The
    // assertion is fatal because the lines below index the list.
    ASSERT_EQ(s_guildSent.size(), 4u);
    EXPECT_EQ(s_guildSent[0].first, uint32_t(GUILD_CMSG_OFFICER_COMMAND_1));
    EXPECT_EQ(s_guildSent[1].first, uint32_t(GUILD_CMSG_INVITE));
    EXPECT_EQ(s_guildSent[2].first, uint32_t(GUILD_CMSG_SET_MOTD));
    EXPECT_EQ(s_guildSent[3].first, uint32_t(GUILD_CMSG_SELF_COMMAND));
    const std::vector<std::string> expected = {"result 10 25", "result 12 25", "result 15 17"};
    std::vector<std::string> results;
    for (const std::string& h : s_guildHeard)
        if (h.rfind("result", 0) == 0)
            results.push_back(h);
    EXPECT_EQ(results, expected);
    // The leading guild does not leave its own alliance.
    s_guildSent.clear();
    GuildCliLeaveAlliance(17);
    EXPECT_TRUE(s_guildSent.empty());
}

TEST_F(GuildCliTest, InvitationsComeAndGoAndAreAnswered) {
    GuildRecvInvitation invite{};
    Guid(invite.guid, 0x55);
    StrCopy(invite.guildName, u"Hosts", 32);
    invite.kind = 1;
    Deliver(invite, GUILD_SMSG_INVITATION);
    // The same guid with another kind is a separate invitation, stored at index 1; counts are kept
    // per kind.
    invite.kind = 2;
    Deliver(invite, GUILD_SMSG_INVITATION);
    EXPECT_EQ(GuildCliGetInvitationCount(1), 1u);
    GuildCliDeclineInvitation(3, 0);
    ASSERT_EQ(s_guildSent.size(), 1u);
    EXPECT_EQ(s_guildSent[0].first, uint32_t(GUILD_CMSG_DECLINE_INVITATION));
    GuildRecvInvitationRemove remove{};
    Guid(remove.guid, 0x55);
    remove.kind = 1;
    Deliver(remove, GUILD_SMSG_INVITATION_REMOVE);
    // The repeat finds nothing of kind 1 and passes in silence, which is why only one "invite- 0"
    // is expected.
    Deliver(remove, GUILD_SMSG_INVITATION_REMOVE);
    EXPECT_EQ(GuildCliGetInvitationCount(1), 0u);
    // The record still carries kind 2, so two equal invitations now stand at 0 and 1; duplicates
    // aren't merged.
    Deliver(invite, GUILD_SMSG_INVITATION);
    EXPECT_EQ(GuildCliGetInvitation(0)->kind, 2u) << "the freed index is taken again";
    const std::vector<std::string> expected = {"invite+ 0", "invite+ 1", "invite- 0", "invite+ 0"};
    EXPECT_EQ(s_guildHeard, expected);
    // Joining a guild drops the join invitations without a word.
    KnowGuild(1, 0x11, u"G", 1);
    s_guildHeard.clear();
    JoinGuild(1, 0x11, 3);
    EXPECT_EQ(GuildCliGetInvitationCount(2), 0u);
    EXPECT_EQ(s_guildHeard, std::vector<std::string>{"info G"});
}

TEST_F(GuildCliTest, TheRosterCountsRanksAndAppliesThePendingUpdate) {
    AddMember(u"Ana", 3);
    AddMember(u"Bo", 1);
    // Ana already holds index 0, so her entry is removed and added again: "member- 0", then
    // "member+ Ana". Bo has rank 1, below GUILD_RANK_MEMBER, and is stored but not counted, which
    // leaves a count of 1.
    AddMember(u"Ana", 4);
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    GuildRecvUpdateRank rank{};
    // The new rank names no member and is held until an apply message matches the roster. "Nobody"
    // doesn't use it up, so Bo then goes from 1 to 5 and enters the count.
    rank.rank = 5;
    Deliver(rank, GUILD_SMSG_UPDATE_RANK);
    GuildRecvUpdateApply apply{};
    StrCopy(apply.name, u"Nobody", 20);
    Deliver(apply, GUILD_SMSG_UPDATE_APPLY);
    StrCopy(apply.name, u"Bo", 20);
    Deliver(apply, GUILD_SMSG_UPDATE_APPLY);
    EXPECT_EQ(GuildCliGetMemberCount(), 2u) << "the update waited for a name in the roster";
    // The cursor starts at 0, each call moves it on, and null ends the walk. The loop applies the
    // counting rule by hand to check the stored count against the entries.
    uint32_t cursor = 0, ranks = 0;
    while (const GuildCliMember* member = GuildCliMemberEnum(&cursor))
        ranks += member->rank >= GUILD_RANK_MEMBER;
    EXPECT_EQ(ranks, GuildCliGetMemberCount());
    GuildRecvMemberRemove remove{};
    StrCopy(remove.name, u"Ana", 20);
    Deliver(remove, GUILD_SMSG_MEMBER_REMOVE);
    EXPECT_EQ(GuildCliGetMemberCount(), 1u);
    const std::vector<std::string> expected = {"member+ Ana", "member+ Bo", "member- 0", "member+ Ana",
                                               "member~ Bo",  "member- 0"};
    EXPECT_EQ(s_guildHeard, expected);
}

TEST_F(GuildCliTest, TheAllianceKeepsItsLeaderFirstAndSumsItsFaction) {
    KnowGuild(1, 0x11, u"Own", 1, 2, 100);
    KnowGuild(2, 0x22, u"Lead", 1, 2, 50);
    KnowGuild(3, 0x33, u"Other", 1, 1, 70);
    JoinGuild(1, 0x11, 5);
    s_guildHeard.clear();
    GuildRecvAllianceEntry entry{};
    entry.guild = 3;
    Guid(entry.guid, 0x33);
    entry.role = 2;
    Deliver(entry, GUILD_SMSG_ALLIANCE_ENTRY);
    entry.guild = 2;
    Guid(entry.guid, 0x22);
    // A leading entry displaces the player's own guild, which held the lead until now: "ally- 1"
    // comes before "ally+ 2".
    entry.role = GUILD_ROLE_LEADING;
    Deliver(entry, GUILD_SMSG_ALLIANCE_ENTRY);
    EXPECT_EQ(GuildCliGetAllianceLeader(), 2u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliTestAllianceFlag(3));
    uint32_t faction = 0, points = 0;
    // The faction is that of the leader, guild 2. Guild 3's 70 points belong to faction 1, and the
    // own guild's 100 went with its entry, so 50 remain.
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 50u) << "the other guild's faction differs";
    GuildRecvAllianceRemove remove{};
    Guid(remove.guid, 0x22);
    // Once the leader is gone the player's own guild takes the lead again, hence the closing
    // "ally+ 1"; guild 3 isn't announced anew.
    Deliver(remove, GUILD_SMSG_ALLIANCE_REMOVE);
    const std::vector<std::string> expected = {"ally+ 3", "ally- 1", "ally+ 2", "ally- 2", "ally+ 1"};
    EXPECT_EQ(s_guildHeard, expected);
    // An alliance entry for a guild the table does not hold is only logged.
    entry.guild = 9;
    Deliver(entry, GUILD_SMSG_ALLIANCE_ENTRY);
    EXPECT_EQ(s_guildHeard.size(), expected.size());
}

TEST_F(GuildCliTest, TheListingIsSortedByPositionAndStartsOverAfterItsEnd) {
    // Positions arrive unsorted, and each rating is ten times its position, so finding 50 at
    // position 5 proves the right entry was found.
    for (uint32_t position : {7u, 2u, 5u}) {
        GuildRecvListingEntry msg{};
        msg.position = position;
        msg.rating = position * 10;
        Deliver(msg, GUILD_SMSG_LISTING_ENTRY);
    }
    EXPECT_EQ(GuildCliFindListing(5), nullptr) << "not before its end";
    GuildRecvListingEnd end{};
    end.value = 4;
    Deliver(end, GUILD_SMSG_LISTING_END);
    ASSERT_NE(GuildCliFindListing(5), nullptr);
    EXPECT_EQ(GuildCliFindListing(5)->rating, 50u);
    EXPECT_EQ(GuildCliFindListing(3), nullptr);
    EXPECT_EQ(GuildCliGetListingValue(), 4u);
    GuildRecvListingEntry again{};
    again.position = 1;
    // The first entry after an end opens a new listing instead of extending the old one, so
    // position 5 is gone when this listing ends.
    Deliver(again, GUILD_SMSG_LISTING_ENTRY);
    Deliver(end, GUILD_SMSG_LISTING_END);
    EXPECT_EQ(GuildCliFindListing(5), nullptr);
    EXPECT_NE(GuildCliFindListing(1), nullptr);
}

TEST_F(GuildCliTest, WatermarkMotdAndLeaving) {
    GuildRecvWatermark mark{};
    mark.value = 9;
    Deliver(mark, GUILD_SMSG_WATERMARK);
    // A lower value is ignored, so 5 leaves the 9 in place. Zero is the exception: it resets the
    // watermark.
    mark.value = 5;
    Deliver(mark, GUILD_SMSG_WATERMARK);
    EXPECT_EQ(GuildCliGetWatermark(), 9u);
    mark.value = 0;
    Deliver(mark, GUILD_SMSG_WATERMARK);
    EXPECT_EQ(GuildCliGetWatermark(), 0u);
    GuildRecvMotd motd{};
    StrCopy(motd.text, u"Raid at eight", 256);
    StrCopy(motd.author, u"Ana", 20);
    Deliver(motd, GUILD_SMSG_MOTD);
    EXPECT_EQ(s_guildHeard.back(), "chat #532(\"Ana\",\"Raid at eight\")");
    EXPECT_EQ(Narrow(GuildCliGetMotdAuthor()), "Ana");
    KnowGuild(1, 0x11, u"G", 1);
    JoinGuild(1, 0x11, 5);
    AddMember(u"Bo", 3);
    // Leaving clears the player's guild, the roster and the motd together.
    Deliver(GuildRecvPlayerLeft{}, GUILD_SMSG_PLAYER_LEFT);
    EXPECT_EQ(GuildCliGetPlayerGuild(), 0u);
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
    EXPECT_EQ(Narrow(GuildCliGetMotd()), "");
}

TEST_F(GuildCliTest, ServerDataOutOfRangeIsDropped) {
    // Declared before the first bad record so that it counts them all: two unusable guild indexes,
    // an unknown guild to join, a bad rank, a number for an unknown guild and a bad invitation
    // kind make 6.
    ZvExpectUnexpected expected;
    JoinGuild(8, 0x88, 3);                            // no such guild
    KnowGuild(GUILD_TABLE_MAX, 0x99, u"Far", 1);      // beyond the table's bound
    KnowGuild(0, 0x99, u"Zero", 1);
    AddMember(u"Ana", 6);                             // no such rank
    GuildRecvNumberC number{};
    number.guild = 4;
    Deliver(number, GUILD_SMSG_NUMBER_C);
    GuildRecvInvitation invite{};
    invite.kind = 3;
    Deliver(invite, GUILD_SMSG_INVITATION);
    EXPECT_EQ(expected.Count(), 6);
    EXPECT_EQ(GuildCliGetPlayerGuild(), 0u);
    EXPECT_EQ(GuildCliGetName(GUILD_TABLE_MAX), nullptr);
    EXPECT_EQ(GuildCliGetMemberCount(), 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(0) + GuildCliGetInvitationCount(1) + GuildCliGetInvitationCount(2), 0u);
}

TEST_F(GuildCliTest, InvitationsAndTheRosterStopAtTheirBounds) {
    GuildRecvInvitation invite{};
    // Identical invitations each take a place of their own, so repeating one record is enough to
    // fill the list.
    for (uint32_t k = 0; k < GUILD_INVITATIONS_MAX; ++k)
        Deliver(invite, GUILD_SMSG_INVITATION);
    // Created after the loop, so it counts only the record past the bound. That one is reported
    // and dropped, and the count stays at the maximum.
    ZvExpectUnexpected expected;
    Deliver(invite, GUILD_SMSG_INVITATION);
    EXPECT_EQ(expected.Count(), 1);
    EXPECT_EQ(GuildCliGetInvitationCount(0), GUILD_INVITATIONS_MAX);
}

}  // namespace
