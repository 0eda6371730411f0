// The party client: server messages built from text as the test server
// sends them, through their handlers; the records, roster, lists, build,
// lock, marks and search list they leave and the UI messages they
// broadcast; the requests' guards; and server values that name what the
// client does not hold.
#include "game/party/partycli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/comm/commcli.h"
#include "game/party/partymsgs.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgtext_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One line for each party broadcast, in arrival order, written by OnBroadcast as the message id in
// hex followed by its words. Heard() empties it, so an expectation covers what came since the
// previous Heard().
std::vector<std::string> s_heard;
// One line for each message the client sends, written by OnSend: the message id in decimal, then
// the first field if there is one. Sent() empties it.
std::vector<std::string> s_sent;

// Reads the message as consecutive 32-bit words, so count must not exceed what the message holds.
// Each word gets a leading space, which lets the result be appended straight to an id.
std::string Words(const void* msg, uint32_t count) {
    std::string out;
    const auto* words = static_cast<const uint32_t*>(msg);
    for (uint32_t k = 0; k < count; ++k)
        out += " " + std::to_string(words[k]);
    return out;
}

// A null text prints as "-", so a broadcast without text still shows in the expected lines. Coded
// text prints as a number: the character 0x0110 gives "#16" and 0x076B (1899) gives "#1643", each
// being the character less 0x100.
std::string Text(const char16_t* text) {
    if (!text)
        return "-";
    std::string out;
    for (char16_t c : TextDescribe(text))
        out += char(c);
    return out;
}

// Turns a broadcast into a line the tests can compare. For example the own-party message with
// words 5 and 1 becomes "112 5 1". How many words may be read depends on the message, so a new
// message needs its own case here unless one word is right for it.
void OnBroadcast(uint32_t msgId, void* msg) {
    // Broadcasts outside the party range are skipped, so that the expected lists hold party
    // messages alone.
    if (msgId < UI_MSG_PARTY_OWN_SET || msgId > UI_MSG_PARTY_TEXT)
        return;
    std::string line = std::to_string(msgId - UI_MSG_PARTY_OWN_SET + 0x112);
    switch (msgId) {
    case UI_MSG_PARTY_START_RESULT:
    case UI_MSG_PARTY_REFUSED:
    case UI_MSG_PARTY_170_RESULT: {
        const auto* m = static_cast<const PartyCliResultMsg*>(msg);
        line += " " + std::to_string(m->code) + " " + Text(m->codedText);
        break;
    }
    case UI_MSG_PARTY_RESULT: {
        const auto* m = static_cast<const PartyCliBattleResultMsg*>(msg);
        line += " " + std::to_string(m->code) + " " + std::to_string(m->index) + " " + Text(m->codedText);
        break;
    }
    case UI_MSG_PARTY_TEXT: {
        const auto* m = static_cast<const UiMsgPartyText*>(msg);
        line += " " + std::to_string(m->index) + " " + Text(m->codedText);
        break;
    }
    case UI_MSG_PARTY_NOTICE: {
        const auto* m = static_cast<const PartyCliNoticeMsg*>(msg);
        line += " " + Text(m->codedText) + " " + std::to_string(m->value) + " " + std::to_string(m->number);
        break;
    }
    // These are recorded by id alone and msg is not read.
    case UI_MSG_PARTY_BATTLES_CHANGED:
    case UI_MSG_PARTY_ACT_CHANGED:
    case UI_MSG_PARTY_FLAG8:
    case UI_MSG_PARTY_FLAG5:
    case UI_MSG_SEARCH_ENTRY_ADDED:
        break;
    // Prints the number of values, the values themselves and the number of records, but not what
    // the records contain.
    case UI_MSG_PARTY_LIST: {
        const auto* m = static_cast<const PartyCliListTable*>(msg);
        line += " " + std::to_string(m->valueCount);
        for (uint32_t k = 0; k < m->valueCount; ++k)
            line += " " + std::to_string(m->values[k]);
        line += " " + std::to_string(m->recordCount);
        break;
    }
    // Four words each. For a player these are the party, the player, a third word and the flags
    // after the change: "125 0 11 0 4" says that player 11 of the own party now has flags 4.
    case UI_MSG_PARTY_PLAYER_ADDED:
    case UI_MSG_PARTY_PLAYER_FLAG0_SET:
    case UI_MSG_PARTY_PLAYER_FLAG0_CLEARED:
    case UI_MSG_PARTY_PLAYER_FLAG2_SET:
    case UI_MSG_PARTY_PLAYER_FLAG2_CLEARED:
    case UI_MSG_PARTY_PLAYER_FLAG1_CHANGED:
    case UI_MSG_PARTY_HERO_REMOVED:
        line += Words(msg, 4);
        break;
    // The player, the mark and a third word that names the player who lost a mark, or 0: "113 11 3
    // 12" is sent when player 12's mark goes and player 11 with mark 3 is the newest left.
    case UI_MSG_PARTY_MARK:
        line += Words(msg, 3);
        break;
    case UI_MSG_PARTY_HERO_ADDED:
        line += Words(msg, 3);
        break;
    case UI_MSG_PARTY_OWN_SET:
    case UI_MSG_PARTY_PLAYER_REMOVED:
    case UI_MSG_PARTY_HENCHMAN_ADDED:
    case UI_MSG_PARTY_HENCHMAN_REMOVED:
    case UI_MSG_PARTY_LIST_REMOVED:
    case UI_MSG_PARTY_VALUE:
    case UI_MSG_SEARCH_ENTRY_CHANGED:
    case UI_MSG_PARTY_MINION_ADDED:
    case UI_MSG_PARTY_MINION_REMOVED:
        line += Words(msg, 2);
        break;
    // A party message without a case above is taken to carry at least one word.
    default:
        line += Words(msg, 1);
        break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", msgId - 0x10000000);
    // Whatever stands before the first space is replaced by the hex id. A line without a space has
    // no words, and the substring taken from its end is then empty, leaving the id alone.
    s_heard.push_back(hex + line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ')));
}

// The first word of a sent record is the message id. The length is checked before the second word
// is read, because a message without fields, such as 159, may be just one word long. Further
// fields are not recorded, so a test cannot see them.
void OnSend(MsgConn*, uint32_t bytes, const void* record) {
    std::string line = std::to_string(*static_cast<const uint32_t*>(record));
    if (bytes >= 8)
        line += " " + std::to_string(static_cast<const uint32_t*>(record)[1]);
    s_sent.push_back(line);
}

// A server message as the test server writes it: its id and its fields
// as text.
void Feed(uint32_t id, const std::vector<std::string>& fields = {}) {
    // Looks the message up in the receive table, builds its record from the field texts and hands
    // it to the registered handler. The ASSERTs leave this function only: after a failure here the
    // calling test is marked failed but goes on.
    const MsgSendRow* row = MsgTableFind(PartyMsgRecvTable(), id);
    ASSERT_NE(row, nullptr) << id;
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(MsgTestingRecordFromText(*row, fields, &record, &error)) << id << ": " << error;
    MsgTestingRecordForHandler(*row, &record);
    const MsgHandler handler = PartyMsgHandler(id);
    ASSERT_NE(handler, nullptr) << id;
    // The handler must answer 1 for a message the client drops as well as for one it applies, so a
    // drop has to be detected through state and broadcasts.
    EXPECT_EQ(handler(record.data(), nullptr), 1);
}

std::vector<std::string> Heard() {
    // Swapping with an empty vector returns the lines and clears the list in one step. Tests also
    // call this without using the result, to discard broadcasts they do not check.
    std::vector<std::string> out;
    out.swap(s_heard);
    return out;
}

std::vector<std::string> Sent() {
    std::vector<std::string> out;
    out.swap(s_sent);
    return out;
}

// Writes the roster as "p11@0 a30@2": p for a player or a for an agent, the id, then the position
// stored in the entry itself. Using the stored position and not the loop index lets a test catch
// entries whose position was not updated.
std::string Roster(uint32_t party) {
    std::string out;
    for (uint32_t k = 0; k < PartyCliGetRosterCount(party); ++k) {
        const PartyCliRosterEntry* e = PartyCliGetRosterEntry(party, k);
        out += (out.empty() ? "" : " ") + std::string(e->isAgent ? "a" : "p") + std::to_string(e->id) + "@" +
               std::to_string(e->position);
    }
    return out;
}

// Gives each test an empty party client whose broadcasts and sends go to the two lists above.
// Nothing of a party may outlive a test, because the module's state is shared by the whole
// process.
class PartyCliTest : public PropContextTest {
protected:
    void SetUp() override {
        // SetUp runs before every test, but the initialisation must happen once per process, hence
        // the once flag.
        static std::once_flag s_once;
        std::call_once(s_once, [] { IoApiInit(); });
        PropContextTest::SetUp();
        PartyCliReset();
        // The lists are cleared and the hooks installed after the reset, so a test starts with
        // nothing recorded.
        s_heard.clear();
        s_sent.clear();
        CommCliSetBroadcastWatch(OnBroadcast);
        // The connection is just a non-null pointer here. OnSend ignores it, so the fixture's own
        // address will do.
        PartyCliSetMsgConn(reinterpret_cast<MsgConn*>(this), OnSend);
    }
    // The hooks, the connection and the services are global, so they are taken out again before
    // the next test. The services in particular may point at a struct on a test's stack.
    void TearDown() override {
        PartyCliSetMsgConn(nullptr, nullptr);
        CommCliSetBroadcastWatch(nullptr);
        PartyCliSetServices(nullptr);
        PartyCliReset();
        PropContextTest::TearDown();
    }

    // Party 5 built in one step with players 11 and 12, then made the own
    // party, the player may act.
    static void OwnParty(uint32_t mayAct = 1) {
        // The order matters: members can be added to a party under construction, it exists under
        // its id after the build end, and the own-party message is dropped for a party that does
        // not exist.
        Feed(PARTY_SMSG_BUILD_START, {"5"});
        Feed(PARTY_SMSG_PLAYER_ADD, {"5", "11", "0"});
        Feed(PARTY_SMSG_PLAYER_ADD, {"5", "12", "0"});
        Feed(PARTY_SMSG_BUILD_END, {"5"});
        Feed(PARTY_SMSG_OWN, {"5", std::to_string(mayAct)});
        // Discards what the setup broadcast, so the first Heard() of a test starts with the test's
        // own messages.
        Heard();
    }
};

TEST_F(PartyCliTest, ABuiltPartyBecomesTheOwnOneAndItsMembersFillTheRosterInOrder) {
    Feed(PARTY_SMSG_BUILD_START, {"5"});
    // Flags 7 set bit 2 as well, which the client must not take from this message: 7 & 3 = 3 is
    // what the party shows after the build.
    Feed(PARTY_SMSG_PLAYER_ADD, {"5", "11", "7"});
    Feed(PARTY_SMSG_PLAYER_ADD, {"5", "12", "0"});
    EXPECT_EQ(Heard(), std::vector<std::string>{}) << "members of a party being built broadcast nothing";
    EXPECT_EQ(PartyCliGetPlayerCount(5), 0u);
    Feed(PARTY_SMSG_BUILD_END, {"5"});
    EXPECT_EQ(PartyCliGetPlayerCount(5), 2u) << "the built party takes its place at index 5";
    EXPECT_EQ(PartyCliGetPlayer(5, 0)->flags, 3u) << "flags keep their two low bits";

    Feed(PARTY_SMSG_OWN, {"5", "1"});
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 5u);
    EXPECT_TRUE(PartyCliTestFlag7());
    // Party 0 in a message names the own party, here party 5. The second, identical henchman adds
    // no member and no broadcast.
    Feed(PARTY_SMSG_HENCHMAN_ADD, {"0", "40", "\"Kell\"", "1", "2"});
    Feed(PARTY_SMSG_HENCHMAN_ADD, {"0", "40", "\"Kell\"", "1", "2"});
    Feed(PARTY_SMSG_HERO_ADD, {"0", "12", "30", "4", "5"});
    // Player 13 comes last but is listed before the henchman, whose position moves from 3 to 4.
    // The roster therefore has to be rebuilt after a member is added, not just appended to.
    Feed(PARTY_SMSG_PLAYER_ADD, {"0", "13", "0"});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"112 5 1", "120", "119 0 40", "11C 0 30 12", "121 0 13 0 0"}))
        << "the same henchman twice is one";
    EXPECT_EQ(Roster(0), "p11@0 p12@1 a30@2 p13@3 a40@4") << "each player followed by its heroes, then henchmen";
    EXPECT_EQ(PartyCliGetRosterEntryOfAgent(0, 40)->position, 4u);
    EXPECT_EQ(PartyCliGetRosterEntryOfPlayer(0, 13)->position, 3u);
    EXPECT_EQ(PartyCliGetRosterEntryOfAgent(0, 41), nullptr);
    PartyCliSlot slot{};
    ASSERT_TRUE(PartyCliGetSlot(0, 2, &slot));
    EXPECT_EQ(slot.kind, PARTY_SLOT_AGENT);
    EXPECT_EQ(slot.id, 30u);

    // Agent 30 is now held twice, both times with owner 12. The removal below takes one of them,
    // and the other is left without an owner once player 12 goes.
    Feed(PARTY_SMSG_HERO_ADD, {"0", "12", "30", "4", "5"});
    EXPECT_EQ(PartyCliGetHeroCount(0), 2u) << "heroes are not checked for repeats";
    // The 9 is passed through to the broadcast, while owner 12 is found from the hero's record:
    // "11D 0 9 12 30".
    Feed(PARTY_SMSG_HERO_REMOVE, {"0", "9", "30"});
    Feed(PARTY_SMSG_PLAYER_REMOVE, {"0", "12"});
    Feed(PARTY_SMSG_HENCHMEN_CLEAR, {"0"});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"11C 0 30 12", "11D 0 9 12 30", "126 0 12", "11B 0"}));
    EXPECT_EQ(Roster(0), "p11@0 p13@1") << "a removed owner's remaining hero has no place in the roster";

    PartyCliReset();
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 0u);
    EXPECT_EQ(PartyCliGetRosterCount(5), 0u);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(Heard(), std::vector<std::string>{}) << "a reset broadcasts nothing";
}

// Walks one party through the request guards in turn. Most steps rely on the pending or build flag
// the step before them left, so their order cannot be changed freely.
TEST_F(PartyCliTest, RequestsSendOrAreRefusedAsTheirGuardsSay) {
    EXPECT_EQ(PartyCliRequestStart(), PARTY_RESULT_NOT_NOW) << "no own party";
    EXPECT_EQ(Sent(), std::vector<std::string>{});

    // An own party exists, but the player may not act, so the refusal changes from 42 to 55 and is
    // broadcast with a text.
    OwnParty(0);
    EXPECT_EQ(PartyCliRequestStart(), PARTY_RESULT_MAY_NOT_ACT);
    EXPECT_EQ(Heard(), std::vector<std::string>{"117 55 #2610"});
    Feed(PARTY_SMSG_MAY_ACT, {"1"});
    Heard();
    // The accepted request leaves a pending flag that refuses a second start and also a cancel,
    // until the server's start result clears it.
    EXPECT_EQ(PartyCliRequestStart(), PARTY_RESULT_ACCEPTED);
    EXPECT_EQ(PartyCliRequestStart(), PARTY_RESULT_PENDING);
    EXPECT_EQ(Heard(), std::vector<std::string>{"117 2 #2599"}) << "code 2 has no text of its own";
    EXPECT_EQ(PartyCliRequestCancel(), PARTY_RESULT_PENDING);
    Feed(PARTY_SMSG_START_RESULT, {"0"});
    // The first line is the broadcast of the refused cancel above, the second is the server's
    // result with code 0.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"117 2 #2599", "115 0 #59896"}));
    EXPECT_EQ(PartyCliRequestCancel(), PARTY_RESULT_NOT_NOW) << "nothing is being built";
    Feed(PARTY_SMSG_BUILD_ON);
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PartyCliRequestCancel(), PARTY_RESULT_ACCEPTED);
    Feed(PARTY_SMSG_BUILD_OFF);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    Heard();
    // Of the start and cancel requests made so far just two passed their guards, so exactly two
    // messages went out.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"159", "160"}));

    EXPECT_EQ(PartyCliRequest169(), PARTY_RESULT_ACCEPTED) << "two players";
    // 0x10021 does not fit the 16-bit id field. Its low half, 0x21, is sent, which the line "166
    // 33" below shows.
    EXPECT_EQ(PartyCliRequestPlayer(0x10021), PARTY_RESULT_ACCEPTED);
    // This refusal and the two after it return 42 without a party broadcast: the next Heard()
    // holds a single line, from the second battle request.
    EXPECT_EQ(PartyCliRequestPartyA1(9), PARTY_RESULT_NOT_NOW) << "party 9 is in no list";
    EXPECT_EQ(PartyCliRequestSearchEntry1(3), PARTY_RESULT_NOT_NOW) << "no such search entry";
    EXPECT_EQ(PartyCliRequestSearch181(1), PARTY_RESULT_NOT_NOW) << "no own search entry";
    EXPECT_EQ(PartyCliRequestBattle(877, 0, 3), PARTY_RESULT_ACCEPTED);
    EXPECT_EQ(PartyCliRequestBattle(5, 6, 7), PARTY_RESULT_PENDING);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"169", "166 33", "172 3"})) << "ids go as 16 bits";
    // The 8 stands where a result index would be. Indices 0 to 7 are the valid ones (7 is accepted
    // and 8 dropped in the tests below), so 8 marks a result that has no index.
    EXPECT_EQ(Heard(), std::vector<std::string>{"138 2 8 #2599"});
    Feed(PARTY_SMSG_RESULT, {"90"});
    EXPECT_EQ(Heard(), std::vector<std::string>{"138 90 8 #2599"}) << "a code past the table: the generic text";
    EXPECT_EQ(PartyCliJoinBattle(1, u"go"), PARTY_RESULT_NOT_NOW) << "not building";
    Heard();
}

TEST_F(PartyCliTest, ARequestForAPartyOfOnePlayerAloneSendsNothing) {
    Feed(PARTY_SMSG_BUILD_START, {"3"});
    Feed(PARTY_SMSG_PLAYER_ADD, {"3", "11", "0"});
    Feed(PARTY_SMSG_BUILD_END, {"3"});
    Feed(PARTY_SMSG_OWN, {"3", "1"});
    EXPECT_EQ(PartyCliRequest169(), PARTY_RESULT_NOT_NOW);
    // A hero is enough to make the party more than one player alone: the guard looks beyond the
    // player count.
    Feed(PARTY_SMSG_HERO_ADD, {"0", "11", "30", "0", "0"});
    EXPECT_EQ(PartyCliRequest169(), PARTY_RESULT_ACCEPTED);
    EXPECT_EQ(Sent(), std::vector<std::string>{"169"});
}

// Each case must leave the own party as it was and, but for one, broadcast nothing. The second
// half checks the limits on builds, lists and player counts.
TEST_F(PartyCliTest, ServerMessagesAboutWhatTheClientDoesNotHoldAreDropped) {
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<std::string> fields;
    };
    OwnParty();
    const Case cases[] = {
        {"a player for a party that does not exist", PARTY_SMSG_PLAYER_ADD, {"77", "1", "0"}},
        {"a flag of a player who is not in the party", PARTY_SMSG_PLAYER_FLAG0_SET, {"0", "99"}},
        {"the removal of a player who is not in the party", PARTY_SMSG_PLAYER_REMOVE, {"0", "99"}},
        {"the own party that does not exist", PARTY_SMSG_OWN, {"66", "1"}},
        {"the end of a build that never started", PARTY_SMSG_BUILD_END, {"5"}},
        {"a list entry for a party that does not exist", PARTY_SMSG_LIST_A_ADD, {"70"}},
        {"the removal from a list the party is not in", PARTY_SMSG_LIST_B_REMOVE1, {"5"}},
        {"a result index past the table", PARTY_SMSG_RESULT_INDEX, {"8"}},
        {"a text index past the table", PARTY_SMSG_TEXT_INDEX, {"200"}},
        {"a search entry that does not exist", PARTY_SMSG_SEARCH_REMOVE, {"4"}},
        {"a second release of the lock", PARTY_SMSG_BUILD_OFF, {}},
    };
    // The cases run one after another on the same party without a reset, so a message that was
    // wrongly applied would also disturb the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.id, c.fields);
        EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);
        EXPECT_EQ(PartyCliGetPlayerPartyId(), 5u);
        EXPECT_FALSE(PartyCliIsMembershipLocked());
        std::vector<std::string> heard = Heard();
        // Releasing a lock that is not held is the exception: it still broadcasts 114 and "116 0",
        // as a real release does.
        if (c.id == PARTY_SMSG_BUILD_OFF)   // the battles go, the lock stays released
            EXPECT_EQ(heard, (std::vector<std::string>{"114", "116 0"}));
        else
            EXPECT_EQ(heard, std::vector<std::string>{});
    }
    // One build can be open at a time. The refused start for party 9 must leave the open build of
    // party 8 intact, and the end for party 9 must not close it, so that the end for party 8 still
    // succeeds.
    Feed(PARTY_SMSG_BUILD_START, {"8"});
    Feed(PARTY_SMSG_BUILD_START, {"9"});
    Feed(PARTY_SMSG_BUILD_END, {"9"});
    EXPECT_EQ(PartyCliGetPlayerCount(9), 0u) << "a second build is refused, and its end with it";
    Feed(PARTY_SMSG_BUILD_END, {"8"});
    Feed(PARTY_SMSG_LIST_A_ADD, {"8"});
    Feed(PARTY_SMSG_LIST_B_ADD, {"8"});
    uint32_t ids[4] = {};
    EXPECT_EQ(PartyCliGetPartiesA(ids, 4), 1u);
    EXPECT_EQ(PartyCliGetPartiesB(ids, 4), 0u) << "a party is in one list at most";
    for (uint32_t k = 0; k < 70; ++k)
        Feed(PARTY_SMSG_PLAYER_ADD, {"8", std::to_string(100 + k), "0"});
    // 70 players with ids 100 to 169 were sent. The party stops at 64 and the last six are
    // dropped.
    EXPECT_EQ(PartyCliGetPlayerCount(8), 64u) << "a party's players are bounded";
}

// The messages that set one value or flag: what each broadcasts and leaves.
TEST_F(PartyCliTest, MessagesOfOneValueOrFlag) {
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<std::string> fields;
        std::vector<std::string> heard;   // "*": one broadcast, of this id alone
        // Checks the state the message leaves. It runs right after the message, before the next
        // case can change the state again.
        std::function<bool()> after;
    };
    // Returns 99 for a player who is not found, a value that the three flag bits (0 to 7) cannot
    // form, so a missing player never passes for one with cleared flags.
    auto playerFlags = [](uint32_t player) {
        uint32_t position = 0;
        return PartyCliFindPlayer(0, player, &position) ? PartyCliGetPlayer(0, position)->flags : 99u;
    };
    // A flag number is a bit position: flag 2 shows as 4, flag 0 as 1 and flag 1 as 2. Cases that
    // clear a flag follow the one that set it and depend on it. The server word 4000000000 is
    // above the signed 32-bit range, so it also checks that the value stays unsigned.
    const Case cases[] = {
        {"flag 2 set", PARTY_SMSG_PLAYER_FLAG2_SET, {"0", "11"}, {"125 0 11 0 4"}, [&] { return playerFlags(11) == 4; }},
        {"flag 2 cleared", PARTY_SMSG_PLAYER_FLAG2_CLEAR, {"0", "11"}, {"123 0 11 0 0"},
         [&] { return playerFlags(11) == 0; }},
        {"flag 0 set", PARTY_SMSG_PLAYER_FLAG0_SET, {"0", "12"}, {"122 0 12 0 1"}, [&] { return playerFlags(12) == 1; }},
        {"flag 0 cleared", PARTY_SMSG_PLAYER_FLAG0_CLEAR, {"0", "12"}, {"124 0 12 0 0"},
         [&] { return playerFlags(12) == 0; }},
        {"flag 0 cleared for a party that is gone: quietly nothing", PARTY_SMSG_PLAYER_FLAG0_CLEAR, {"77", "12"}, {},
         [&] { return playerFlags(12) == 0; }},
        {"flag 1", PARTY_SMSG_PLAYER_FLAG1, {"0", "12", "1"}, {"127 0 12 0 2"},
         [] { return PartyCliIsPlayerFlag1(0, 12); }},
        {"the party's value", PARTY_SMSG_VALUE, {"0", "9"}, {"130 0 9"}, [] { return PartyCliGetPartyValue(0) == 9; }},
        {"the value of a party that does not exist", PARTY_SMSG_VALUE, {"77", "9"}, {},
         [] { return PartyCliGetPartyValue(77) == 0; }},
        {"the server word", PARTY_SMSG_SERVER_WORD, {"4000000000"}, {},
         [] { return PartyCliGetServerWord() == 4000000000u; }},
        {"alternative mission bits", PARTY_SMSG_ALT_MISSION_BITS, {"1"}, {"118 1"},
         [] { return (PartyCliGetFlags() & PARTY_FLAG_ALT_MISSION_BITS) != 0; }},
        {"alternative mission bits off", PARTY_SMSG_ALT_MISSION_BITS, {"0"}, {"118 0"},
         [] { return (PartyCliGetFlags() & PARTY_FLAG_ALT_MISSION_BITS) == 0; }},
        {"flag 8", PARTY_SMSG_FLAG8, {}, {"129"}, [] { return (PartyCliGetFlags() & PARTY_FLAG_8) != 0; }},
        {"flag 5", PARTY_SMSG_FLAG5, {}, {"12D"}, [] { return (PartyCliGetFlags() & PARTY_FLAG_5) != 0; }},
        {"the battles changed", PARTY_SMSG_BATTLES_CHANGED, {}, {"114"}, [] { return true; }},
        {"the answer to request 170", PARTY_SMSG_170_RESULT, {"0"}, {"12A"},
         [] { return (PartyCliGetFlags() & PARTY_FLAG_PENDING_170) == 0; }},
    };
    // The case table was built before the party existed. That works because its checks are stored
    // as functions and run inside the loop.
    OwnParty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.id, c.fields);
        std::vector<std::string> heard = Heard();
        // An expected line without a space asks for one broadcast with that id and ignores the
        // words after it: "12A" also matches an answer that carries a code and a text. Other
        // expectations are compared whole.
        if (c.heard.size() == 1 && c.heard[0].find(' ') == std::string::npos) {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].substr(0, heard[0].find(' ')), c.heard[0]);
        } else {
            EXPECT_EQ(heard, c.heard);
        }
        EXPECT_TRUE(c.after());
    }
}

// Shows which text goes with each result. No own party is set up, so these messages must work
// without one.
TEST_F(PartyCliTest, ResultTextsAndServerTexts) {
    // Code 33 has no text of its own and gets the generic 2599, while 79 has one.
    Feed(PARTY_SMSG_REFUSED, {"33"});
    Feed(PARTY_SMSG_REFUSED, {"79"});
    Feed(PARTY_SMSG_RESULT_INDEX, {"7"});
    Feed(PARTY_SMSG_TEXT_INDEX, {"1"});
    // The doubled backslash leaves the escape for the record builder, which makes it the single
    // character 0x076B. The plain text that follows is not coded text: its result is still
    // broadcast, but with a null text, printed as "-".
    Feed(PARTY_SMSG_RESULT_TEXT, {"\"\\u076b\""});
    Feed(PARTY_SMSG_RESULT_TEXT, {"\"plain\""});
    // The fields arrive as number 4, value 1 and the text. OnBroadcast prints the text first, then
    // the value and the number, giving "12B #16 1 4".
    Feed(PARTY_SMSG_NOTICE, {"4", "1", "\"\\u0110\""});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"117 33 #2599", "117 79 #89156", "138 80 7 #51804", "13C 1 #2620",
                                                 "138 80 8 #1643", "138 80 8 -", "12B #16 1 4"}))
        << "server text that is not coded text is left out";
    EXPECT_TRUE(PartyCliGetFlags() & PARTY_FLAG_3);
}

TEST_F(PartyCliTest, StateLockAndMarks) {
    OwnParty();
    // The server's state and build mode each hold the membership lock, and 128 is broadcast when
    // the lock as a whole changes. The state takes it ("128 1"), build mode comes on while it is
    // held and adds just "116 1", and it is released when the second holder lets go.
    Feed(PARTY_SMSG_STATE, {"2", "1", "\"\\u0110\""});
    // The same state again produces no broadcast.
    Feed(PARTY_SMSG_STATE, {"2", "1", "\"\""});
    Feed(PARTY_SMSG_BUILD_ON);
    Feed(PARTY_SMSG_STATE, {"0", "0", "\"\""});
    EXPECT_TRUE(PartyCliIsMembershipLocked()) << "build mode still holds it";
    Feed(PARTY_SMSG_BUILD_OFF);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    // By message: the first state gives three lines, build on "116 1", the state going away "12E
    // 0", and build off the last three, with the lock's release at the very end.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"128 1", "12E 1", "12B #16 1 0", "116 1", "12E 0", "114", "116 0",
                                                 "128 0"}));

    // Setting a mark broadcasts the player and the mark. Clearing player 12's mark falls back to
    // the newest one left, player 11 with mark 3. Player 99 is not in the party, so that call
    // changes and broadcasts nothing.
    PartyCliSetPlayerMark(11, 3);
    PartyCliSetPlayerMark(12, 4);
    PartyCliSetPlayerMark(12, 0);
    PartyCliSetPlayerMark(99, 1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"113 11 3 0", "113 12 4 0", "113 11 3 12"}));
    PartyCliSetPlayerMark(12, 5);
    // Player 12 moves from index 1 to 0. A mark tied to the old index would now point past the
    // end, and player 11's mark must go with him, leaving a single marked player.
    Feed(PARTY_SMSG_PLAYER_REMOVE, {"0", "11"});
    ASSERT_NE(PartyCliGetMarkedPlayer(0), nullptr);
    EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, 12u) << "the marks follow the players that move down";
    EXPECT_EQ(PartyCliGetMarkedPlayer(1), nullptr);
}

TEST_F(PartyCliTest, TheSearchListAddsChangesMarksAndRemoves) {
    // Sends an entry whose fields are numbered 1 to 10 around the name and the text, so that a
    // value read from the wrong field shows up; value9 is checked against 10 below.
    auto entry = [](uint32_t index, const char* name) {
        Feed(PARTY_SMSG_SEARCH_ENTRY, {std::to_string(index), "1", "2", "3", "4", "5", "6", std::string("\"") + name + "\"",
                                       "\"t\"", "7", "8", "9", "10"});
    };
    entry(2, "Ann");
    entry(6, "Bo");
    // An entry index sent a second time changes the existing entry: it gives "134 2 0" instead of
    // another 131.
    entry(2, "Ann");
    Feed(PARTY_SMSG_SEARCH_OWN, {"2"});
    // Marks are pairs of entries, from the first to the second. With entry 2 as the own one, 2 to
    // 6 is a mark to entry 6 (137) and 6 to 2 a mark from it (135). The pair naming entry 9, which
    // does not exist, is dropped.
    Feed(PARTY_SMSG_MARK_ADD, {"2", "6"});
    Feed(PARTY_SMSG_MARK_ADD, {"6", "2"});
    Feed(PARTY_SMSG_MARK_ADD, {"6", "9"});
    // These three value messages yield two change broadcasts, "134 6 2" and "134 6 1". The pair 5
    // and 6 is already among the fields the entry was sent with.
    Feed(PARTY_SMSG_SEARCH_VALUES45, {"6", "5", "6"});
    Feed(PARTY_SMSG_SEARCH_VALUES45, {"6", "5", "9"});
    Feed(PARTY_SMSG_SEARCH_VALUE3, {"6", "1", "1"});
    EXPECT_TRUE(PartyCliHasMarkTo(6));
    EXPECT_TRUE(PartyCliHasMarkFrom(6));
    // An index far past the list must answer false and not read beyond it.
    EXPECT_FALSE(PartyCliHasMarkTo(60000));
    Feed(PARTY_SMSG_MARK_REMOVE, {"6", "9"});   // entry 9 does not exist
    Feed(PARTY_SMSG_MARK_REMOVE, {"6", "2"});
    EXPECT_FALSE(PartyCliHasMarkFrom(6));
    EXPECT_TRUE(PartyCliHasMarkTo(6));
    // Puts the mark from entry 6 back, so that its removal has one to clear: "136 6" then comes
    // before "133 6".
    Feed(PARTY_SMSG_MARK_ADD, {"6", "2"});
    Feed(PARTY_SMSG_SEARCH_REMOVE, {"6"});
    EXPECT_EQ(Heard(), (std::vector<std::string>{"131", "131", "134 2 0", "132 2", "137 6", "135 6", "134 6 2",
                                                 "134 6 1", "136 6", "135 6", "136 6", "133 6"}))
        << "a removed entry's marks are cleared before it goes";
    // The search starts at 0, skips the empty places and finds entry 2, leaving index at 3. From
    // there nothing is left, since entry 6 was removed.
    uint32_t index = 0;
    ASSERT_NE(PartyCliNextSearchEntry(&index), nullptr);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(PartyCliNextSearchEntry(&index), nullptr);
    EXPECT_EQ(PartyCliGetSearchEntry(2)->value9, 10u);
    // Naming the own entry again must not bring back the mark to the removed entry 6.
    Feed(PARTY_SMSG_SEARCH_OWN, {"2"});
    EXPECT_FALSE(PartyCliHasMarkTo(6));
}

TEST_F(PartyCliTest, TheListTableTakesItsHalvesAndNoItems) {
    // Four halves, no items: the items' room stays in the record.
    Feed(PARTY_SMSG_LIST_TABLE, {"hex:0100020003000400"});
    // The hex bytes are 16-bit values with the low byte first: 0100 is 1, and so on to 4. The line
    // reads as four values, 1 2 3 4, and zero records.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"12C 4 1 2 3 4 0"}));
    PartyCliGetPartyList();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"12C 4 1 2 3 4 0"})) << "kept, not asked for again";
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PartyCliTest, BattleEntriesAndTheirListing) {
    // Static so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to the plain function pointer the service needs.
    static uint32_t s_kind = 0;
    PartyCliServices services;
    services.tournamentKind = [](uint32_t tournament, uint32_t* kind) {
        *kind = s_kind;
        return tournament == 7;
    };
    PartyCliSetServices(&services);
    // The four entries leave gaps at 1 and 3 and cover the listing rules. Entry 0 names no
    // tournament and is shown, entry 2 names the known tournament 7 and is shown, entry 4 names
    // the unknown 8 and is hidden, and entry 5 is hidden because its type 7 needs a kind and
    // s_kind is 0.
    Feed(PARTY_SMSG_BATTLE, {"0", "1", "\"A\"", "0", "0", "0"});
    Feed(PARTY_SMSG_BATTLE, {"2", "6", "\"B\"", "0", "0", "7"});
    Feed(PARTY_SMSG_BATTLE_QUIET, {"4", "1", "\"C\"", "0", "0", "8"});
    Feed(PARTY_SMSG_BATTLE_QUIET, {"5", "7", "\"D\"", "0", "0", "7"});
    EXPECT_EQ(Heard(), std::vector<std::string>{"114"}) << "type 6 and the quiet form broadcast nothing";
    std::string shown;
    uint32_t index = 0;
    // Each call moves index past the entry it returns, and null ends the walk, so hidden entries
    // and gaps never reach the loop body.
    while (const PartyCliBattleEntry* e = PartyCliNextBattleEntry(&index))
        shown += std::to_string(e->entryIndex);
    EXPECT_EQ(shown, "02") << "tournament 8 is unknown; type 7 needs a kind";
    Feed(PARTY_SMSG_BATTLE_REMOVE, {"0"});
    EXPECT_EQ(PartyCliGetBattleEntry(0), nullptr);
    Feed(PARTY_SMSG_BATTLES_CLEAR);
    EXPECT_EQ(PartyCliGetBattleEntry(2), nullptr);
}

// The party records as the server means them, kept plainly: each party's
// players, heroes (agent, owner) and henchmen in arrival order, and the two
// lists. The roster it gives is each player followed by its heroes, then
// the henchmen.
struct PlainParties {
    struct Party {
        std::vector<uint32_t> players, henchmen;
        std::vector<std::pair<uint32_t, uint32_t>> heroes;
    };
    // Keyed by the party's own id. The model has no party 0, so a caller must translate that name
    // first.
    std::map<uint32_t, Party> parties;
    std::vector<uint32_t> listA, listB;

    // Writes the same format as the Roster function above, so the two strings compare directly.
    // The party must exist, as at() throws otherwise.
    std::string Roster(uint32_t id) const {
        const Party& party = parties.at(id);
        std::string out;
        uint32_t position = 0;
        auto put = [&](char kind, uint32_t member) {
            out += (out.empty() ? "" : " ") + std::string(1, kind) + std::to_string(member) + "@" +
                   std::to_string(position++);
        };
        // Scans all heroes for each player: a hero whose owner is absent is left out but stays in
        // the record, and a player listed twice gets his heroes behind both places.
        for (uint32_t player : party.players) {
            put('p', player);
            for (const auto& [agent, owner] : party.heroes)
                if (owner == player)
                    put('a', agent);
        }
        for (uint32_t agent : party.henchmen)
            put('a', agent);
        return out;
    }
    // Tells whether the party is in either list, since being in one keeps it from being added to
    // the other.
    bool Linked(uint32_t id) const {
        return std::count(listA.begin(), listA.end(), id) + std::count(listB.begin(), listB.end(), id) != 0;
    }
};

std::string Ids(const std::vector<uint32_t>& ids) {
    std::string out;
    for (uint32_t id : ids)
        out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// Random member and list messages for parties 1 to 3 (party 1 the own one,
// also named 0) and party 4 that does not exist; after every message the
// client's roster, its lookups and both lists equal the plain model's.
TEST_F(PartyCliTest, RosterAndListsFollowAPlainModelUnderRandomMessages) {
    // 40 runs of 150 messages each, every run from a fresh client and a fresh model. The sequence
    // depends on the seed alone, so a failing seed can be repeated.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PartyCliReset();
        PlainParties model;
        for (uint32_t id = 1; id <= 3; ++id) {
            Feed(PARTY_SMSG_BUILD_START, {std::to_string(id)});
            Feed(PARTY_SMSG_PLAYER_ADD, {std::to_string(id), std::to_string(10 * id), "0"});
            Feed(PARTY_SMSG_BUILD_END, {std::to_string(id)});
            model.parties[id].players.push_back(10 * id);
        }
        Feed(PARTY_SMSG_OWN, {"1", "1"});
        uint64_t random = seed * 0x9E3779B97F4A7C15ull;
        // Returns 0 to n - 1 and advances the generator, so adding, removing or reordering a pick
        // changes every message after it in the run.
        auto pick = [&](uint32_t n) { return MsgTestingRandom(&random) % n; };
        std::string trail;
        for (int step = 0; step < 150; ++step) {
            const uint32_t named = pick(5);                 // 0: the own party; 4: none
            const uint32_t party = named == 0 ? 1 : named;  // the model's id
            // Null for party 4: the message is still sent, but the model stays as it is and so
            // must the client. The count comes first because operator[] would create the missing
            // party.
            PlainParties::Party* target = model.parties.count(party) ? &model.parties[party] : nullptr;
            const std::string p = std::to_string(named);
            // Players are 10 to 34 and agents 40 to 47. The ranges are small so that repeats and
            // removals of present members are frequent.
            const uint32_t player = 10 + pick(25), agent = 40 + pick(8);
            const std::string pl = std::to_string(player), ag = std::to_string(agent);
            const uint32_t kind = pick(10);
            // Records the kind and the party of each step, as in "3:0", so that a failed
            // comparison shows the messages that led to it.
            trail += " " + std::to_string(kind) + ":" + p;
            switch (kind) {
            case 0:
            // Two of the ten kinds add a player, against one that removes, so parties tend to
            // grow. Repeated players are kept as separate members. The model has no limit of 64
            // players; a run adds about 30 on average, spread over the parties.
            case 1:
                Feed(PARTY_SMSG_PLAYER_ADD, {p, pl, "0"});
                if (target)
                    target->players.push_back(player);
                break;
            case 2:
                Feed(PARTY_SMSG_PLAYER_REMOVE, {p, pl});
                if (target) {
                    // Takes out the first match only, so a player listed twice keeps his later
                    // place.
                    const auto it = std::find(target->players.begin(), target->players.end(), player);
                    if (it != target->players.end())
                        target->players.erase(it);
                }
                break;
            case 3:
                // The owner need not be in the party. Such a hero is stored and appears in the
                // roster if that player joins later.
                Feed(PARTY_SMSG_HERO_ADD, {p, pl, ag, "1", "0"});
                if (target)
                    target->heroes.emplace_back(agent, player);
                break;
            case 4:
                Feed(PARTY_SMSG_HERO_REMOVE, {p, "0", ag});
                if (target) {
                    const auto it = std::find_if(target->heroes.begin(), target->heroes.end(),
                                                 [&](const auto& h) { return h.first == agent; });
                    if (it != target->heroes.end())
                        target->heroes.erase(it);
                }
                break;
            case 5:
                Feed(PARTY_SMSG_HENCHMAN_ADD, {p, ag, "\"K\"", "1", "1"});
                if (target && std::find(target->henchmen.begin(), target->henchmen.end(), agent) ==
                                  target->henchmen.end())
                    target->henchmen.push_back(agent);
                break;
            case 6:
                // Three times in four one henchman is removed, otherwise all are cleared.
                if (pick(4)) {
                    Feed(PARTY_SMSG_HENCHMAN_REMOVE, {p, ag});
                    if (target)
                        std::erase(target->henchmen, agent);
                } else {
                    Feed(PARTY_SMSG_HENCHMEN_CLEAR, {p});
                    if (target)
                        target->henchmen.clear();
                }
                break;
            case 7: {
                // Lists name parties by their own ids.
                const bool a = pick(2);
                Feed(a ? PARTY_SMSG_LIST_A_ADD : PARTY_SMSG_LIST_B_ADD, {std::to_string(party)});
                // An add counts only if the party exists and is in neither list; the client must
                // ignore the others.
                if (target && !model.Linked(party))
                    (a ? model.listA : model.listB).push_back(party);
                break;
            }
            default: {
                // Two removal messages exist for each list. They alternate, so an even index means
                // list A and an odd one list B.
                static const uint32_t kRemoves[] = {PARTY_SMSG_LIST_A_REMOVE0, PARTY_SMSG_LIST_B_REMOVE1,
                                                    PARTY_SMSG_LIST_A_REMOVE2, PARTY_SMSG_LIST_B_REMOVE3};
                const uint32_t which = pick(4);
                Feed(kRemoves[which], {std::to_string(party)});
                std::erase((which % 2 == 0) ? model.listA : model.listB, party);
                break;
            }
            }
            // All three parties are compared after each message, not just the one it named, so a
            // change that reaches the wrong party is caught at once.
            for (const auto& [id, plain] : model.parties) {
                ASSERT_EQ(Roster(id), model.Roster(id)) << "party " << id << " after" << trail;
                // Counts how often each member stands in the roster, keyed by agent or player and
                // id, because the lookups below have one right answer only for a member listed
                // once.
                std::map<std::pair<bool, uint32_t>, int> seen;
                const std::string roster = model.Roster(id);
                for (uint32_t k = 0; k < PartyCliGetRosterCount(id); ++k) {
                    const PartyCliRosterEntry* e = PartyCliGetRosterEntry(id, k);
                    ++seen[{e->isAgent != 0, e->id}];
                }
                for (const auto& [key, count] : seen) {
                    if (count != 1)
                        continue;   // a member listed twice has either place
                    const PartyCliRosterEntry* e = key.first ? PartyCliGetRosterEntryOfAgent(id, key.second)
                                                             : PartyCliGetRosterEntryOfPlayer(id, key.second);
                    ASSERT_NE(e, nullptr) << key.second << " in party " << id << " after" << trail;
                    EXPECT_EQ(e->id, key.second);
                }
            }
            // Party 0 and party 1 must give the same roster, whichever of the two names the
            // message used.
            ASSERT_EQ(Roster(0), model.Roster(1)) << "the own party by its other name, after" << trail;
            uint32_t ids[8] = {};
            const uint32_t countA = PartyCliGetPartiesA(ids, 8);
            // The comparison includes the order: parties stand in the order they were added, and a
            // removal must not rearrange the rest.
            ASSERT_EQ(Ids({ids, ids + countA}), Ids(model.listA)) << "list A after" << trail;
            const uint32_t countB = PartyCliGetPartiesB(ids, 8);
            ASSERT_EQ(Ids({ids, ids + countB}), Ids(model.listB)) << "list B after" << trail;
        }
    }
    // The broadcasts of all the runs have piled up unchecked; this test compares state alone.
    Heard();
}

}  // namespace
