// The trade client: requests and the server's answers as a table (the
// messages sent, the offers and flags after, the UI messages), the session's
// end, the game-left reset, and the checks on the server's values.
#include "game/trade/tradecli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop_testing.h"
#include "game/comm/commcli.h"
#include "game/trade/trademsg.h"
#include "game/trade/trademsgs.h"
#include "testing/zv_test.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The UI messages heard since the last clear, one short text each. Tests compare the whole list,
// so a missing, extra or misplaced message fails as well as a wrong one.
std::vector<std::string> s_tradeHeard;
std::vector<std::string> s_tradeSent;

// Watches the broadcasts and writes each trade message as text. The record is read as 32-bit
// words, and only in the cases whose message carries one: the opened message has answered in word
// 0 and the partner's agent in word 1, so a request from agent 41 becomes "opened 1 41".
void OnTradeBroadcast(uint32_t msgId, void* msg) {
    const auto* word = static_cast<const uint32_t*>(msg);
    switch (msgId) {
    case UI_MSG_TRADE_ITEM_ADDED: s_tradeHeard.push_back("added " + std::to_string(word[0])); break;
    case UI_MSG_TRADE_ITEM_REMOVED: s_tradeHeard.push_back("removed " + std::to_string(word[0])); break;
    case UI_MSG_TRADE_CANCELLED: s_tradeHeard.push_back("cancelled"); break;
    case UI_MSG_TRADE_FLAGS_CHANGED: s_tradeHeard.push_back("flags"); break;
    case UI_MSG_TRADE_COMPLETED: s_tradeHeard.push_back("completed"); break;
    case UI_MSG_TRADE_OPENED:
        s_tradeHeard.push_back("opened " + std::to_string(word[0]) + " " + std::to_string(word[1]));
        break;
    case UI_MSG_TRADE_PARTNER_NOTICE: s_tradeHeard.push_back("partner notice"); break;
    case UI_MSG_TRADE_PARTNER_OFFER_RESET: s_tradeHeard.push_back("partner reset"); break;
    case UI_MSG_TRADE_STATUS_3: s_tradeHeard.push_back("locked"); break;
    case UI_MSG_TRADE_OFFER_COUNT: s_tradeHeard.push_back("count " + std::to_string(word[0])); break;
    case UI_MSG_TRADE_REQUEST_REJECTED: s_tradeHeard.push_back("rejected"); break;
    case UI_MSG_TRADE_REQUEST_ACCEPTED: s_tradeHeard.push_back("accepted"); break;
    // Other broadcasts are dropped, so they cannot upset the exact list comparisons.
    default: break;
    }
}

// Stands in for the channel's send function and turns the record into text: the message id, then
// the second word if there is one, then the quantity for the two item messages. Offering two of
// item 70 gives "2 70 2", a submit just "7".
void OnTradeSend(MsgConn*, uint32_t bytes, const void* record) {
    const auto* words = static_cast<const uint32_t*>(record);
    std::string line = std::to_string(words[0]);
    // A record of the id alone is shorter than 8 bytes; reading a second word would run past its
    // end.
    if (bytes >= 8)
        line += " " + std::to_string(words[1]);
    // The quantity is the single byte at offset 8, after two words. Reading a whole word there
    // would take in bytes that are not part of it.
    if (words[0] == TRADE_CMSG_OFFER_ITEM || words[0] == TRADE_CMSG_RETRACT_ITEM)
        line += " " + std::to_string(static_cast<const uint8_t*>(record)[8]);
    s_tradeSent.push_back(line);
}

// Plays the server: the record is taken by value so the id can be filled in, then handed straight
// to the handler registered for that id, with no connection. A handler must answer 1.
template <class TRecord>
void Deliver(TRecord msg, uint32_t id) {
    msg.id = id;
    const MsgHandler handler = TradeMsgHandler(id);
    // The assertion returns from Deliver before a null handler is called, but the calling test
    // goes on.
    ASSERT_NE(handler, nullptr) << id;
    EXPECT_EQ(handler(&msg, nullptr), 1);
}

// Answers the waiting request. In the tables below 0 accepts, 1 rejects, 2 cancels the session and
// 3 reports it locked.
void Status(uint32_t status) {
    TradeRecvStatus msg{};
    msg.status = uint8_t(status);
    Deliver(msg, TRADE_SMSG_STATUS);
}

// Opens a session with agent 40 as the server does. This is itself announced, so tests that
// compare the heard list clear it afterwards.
void Open() {
    TradeRecvOpened msg{};
    msg.agent = 40;
    Deliver(msg, TRADE_SMSG_OPENED);
}

// The own offer as text, gold first and then each entry in order: "0 70x2" is no gold and two of
// item 70. The entries are copied at once because the next change of the offer ends their
// validity.
std::string Own() {
    uint32_t gold = 0, count = 0;
    const TradeCliOfferEntry* entries = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &entries);
    std::string out = std::to_string(gold);
    for (uint32_t i = 0; i < count; ++i)
        out += " " + std::to_string(entries[i].itemId) + "x" + std::to_string(entries[i].quantity);
    return out;
}

// Gives each test an empty trade client whose sends and broadcasts land in the two lists above.
class TradeCliTest : public PropContextTest {
protected:
    void SetUp() override {
        // SetUp runs before every test, but IoApiInit may run only once in the process.
        static std::once_flag s_once;
        std::call_once(s_once, [] { IoApiInit(); });
        PropContextTest::SetUp();
        // The reset comes before the lists are cleared and the watch is set, so nothing it
        // announces about an earlier test's trade is counted in this one.
        TradeCliReset();
        s_tradeHeard.clear();
        s_tradeSent.clear();
        CommCliSetBroadcastWatch(OnTradeBroadcast);
        // The connection is only a non-null marker, here the fixture's own address. OnTradeSend
        // never looks at it, and nothing may use it as a real connection.
        TradeCliSetMsgConn(reinterpret_cast<MsgConn*>(this), OnTradeSend);
    }
    // Sender and watch are taken away before the reset, so ending a leftover trade reaches neither
    // list. The base class goes last, as it was set up first.
    void TearDown() override {
        TradeCliSetMsgConn(nullptr, nullptr);
        CommCliSetBroadcastWatch(nullptr);
        TradeCliReset();
        PropContextTest::TearDown();
    }
};

// Each row brings a fresh session into a state, makes one request, gives one answer, and then
// checks the pending state, the own offer, the flags and the UI messages.
TEST_F(TradeCliTest, RequestsAndAnswers) {
    struct Case {
        const char* name;
        std::function<void()> before;   // the session's state first
        std::function<bool()> request;
        bool sent;
        std::vector<std::string> wire;
        uint32_t status;                // the answer (99: none)
        std::string ownAfter;
        uint32_t flagsAfter;
        std::vector<std::string> heard;
    };
    auto nothing = [] {};
    // Leaves one confirmed entry, 72x3. The answer is needed: the offer changes only on
    // acceptance, and an open request would block the one under test.
    auto withRing = [] {
        TradeCliOfferItem(72, 3);
        Status(0);
    };
    const Case cases[] = {
        {"offer an item, accepted", nothing, [] { return TradeCliOfferItem(70, 2); }, true, {"2 70 2"}, 0, "0 70x2",
         TRADE_FLAG_OPEN, {"added 70", "accepted"}},
        {"offer an item, rejected", nothing, [] { return TradeCliOfferItem(70, 2); }, true, {"2 70 2"}, 1, "0",
         TRADE_FLAG_OPEN, {"rejected"}},
        {"offer gold, accepted", nothing, [] { return TradeCliOfferGold(250); }, true, {"3 250"}, 0, "250",
         TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_SET, {"accepted"}},
        {"offer gold, rejected: another may follow", nothing, [] { return TradeCliOfferGold(250); }, true, {"3 250"}, 1,
         "0", TRADE_FLAG_OPEN, {"rejected"}},
        {"submit, rejected", nothing, [] { return TradeCliSubmit(); }, true, {"7"}, 1, "0", TRADE_FLAG_OPEN,
         {"rejected"}},
        {"accept needs a submission", nothing, [] { return TradeCliAccept(); }, false, {}, 99, "0", TRADE_FLAG_OPEN,
         {}},
        {"accept clears gold and submission",
         [] {
             // Each step needs its own answer, or the next request would be refused. The flags
             // then stand at 1 + 2 + 4 = 7; the accepted TradeCliAccept brings them down to 1,
             // while the gold amount stays 5.
             TradeCliOfferGold(5);
             Status(0);
             TradeCliSubmit();
             Status(0);
         },
         [] { return TradeCliAccept(); }, true, {"4"}, 0, "5", TRADE_FLAG_OPEN, {"accepted"}},
        {"retract an item not offered", nothing, [] { return TradeCliRetractItem(70); }, false, {}, 99, "0",
         TRADE_FLAG_OPEN, {}},
        {"retract an item with its quantity", withRing, [] { return TradeCliRetractItem(72); }, true, {"5 72 3"}, 0,
         "0", TRADE_FLAG_OPEN, {"removed 72", "accepted"}},
        {"unset gold needs gold", nothing, [] { return TradeCliUnsetGold(); }, false, {}, 99, "0", TRADE_FLAG_OPEN,
         {}},
        {"cancel, then the server cancels", withRing, [] { return TradeCliCancel(); }, true, {"1"}, 2, "0", 0,
         {"removed 72", "cancelled"}},
        {"locked: the request stays", nothing, [] { return TradeCliSubmit(); }, true, {"7"}, 3, "0",
         TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, {"locked"}},
        {"submit, accepted: the submission stays", nothing, [] { return TradeCliSubmit(); }, true, {"7"}, 0, "0",
         TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, {"accepted"}},
        {"accept, rejected: the submission stays",
         [] {
             TradeCliSubmit();
             Status(0);
         },
         [] { return TradeCliAccept(); }, true, {"4"}, 1, "0", TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, {"rejected"}},
        {"gold once set waits for its unset",
         [] {
             TradeCliOfferGold(5);
             Status(0);
         },
         [] { return TradeCliOfferGold(7); }, false, {}, 99, "5", TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_SET, {}},
        {"unset gold, accepted: a new amount may follow",
         [] {
             // Unsetting clears only the flag that blocks a new amount: the flags go from 3 to 1,
             // but the offer still reads 5.
             TradeCliOfferGold(5);
             Status(0);
         },
         [] { return TradeCliUnsetGold(); }, true, {"6"}, 0, "5", TRADE_FLAG_OPEN, {"accepted"}},
        {"unset gold, rejected: the gold stays set",
         [] {
             TradeCliOfferGold(5);
             Status(0);
         },
         [] { return TradeCliUnsetGold(); }, true, {"6"}, 1, "5", TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_SET,
         {"rejected"}},
        {"retract, rejected: the item stays", withRing, [] { return TradeCliRetractItem(72); }, true, {"5 72 3"}, 1,
         "0 72x3", TRADE_FLAG_OPEN, {"rejected"}},
        {"of two equal entries the first goes", [] {
             // Builds 72x3, 73x1, 72x3. The remaining order, 73x1 before 72x3, shows that the
             // first match was removed and not the last.
             TradeCliOfferItem(72, 3);
             Status(0);
             TradeCliOfferItem(73, 1);
             Status(0);
             TradeCliOfferItem(72, 3);
             Status(0);
         },
         [] { return TradeCliRetractItem(72); }, true, {"5 72 3"}, 0, "0 73x1 72x3", TRADE_FLAG_OPEN,
         {"removed 72", "accepted"}},
        {"cancel, accepted: the session stays until the server ends it", withRing, [] { return TradeCliCancel(); },
         true, {"1"}, 0, "0 72x3", TRADE_FLAG_OPEN, {"accepted"}},
        {"an answer past the statuses is ignored", nothing, [] { return TradeCliSubmit(); }, true, {"7"}, 4, "0",
         TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows, such as the locked one, end with their request still waiting. Without a reset
        // it would block the next row.
        TradeCliReset();
        Open();
        c.before();
        // Only what the request and its answer cause is compared, so the messages of Open and the
        // preparation are dropped here.
        s_tradeHeard.clear();
        s_tradeSent.clear();
        EXPECT_EQ(c.request(), c.sent);
        EXPECT_EQ(s_tradeSent, c.wire);
        EXPECT_EQ(TradeCliIsRequestPending(), c.sent);
        if (c.sent) {
            // The refused offer must not displace the waiting request either: the answer below
            // would then act on the wrong one and the offer check would fail.
            EXPECT_FALSE(TradeCliOfferItem(1, 1)) << "a second request waits for the first";
        }
        if (c.status != 99)
            Status(c.status);
        // Rows without a sent request have nothing to wait for, even though their 99 is above 3. A
        // sent one still waits after 3 or 4.
        EXPECT_EQ(TradeCliIsRequestPending(), c.sent && c.status >= 3)
            << "only an answer of 0, 1 or 2 ends the request";
        EXPECT_EQ(Own(), c.ownAfter);
        EXPECT_EQ(TradeCliGetFlags(), c.flagsAfter);
        EXPECT_EQ(s_tradeHeard, c.heard);
    }
}

// No Open here: the partner's request alone must open the session. The client replies with message
// 0 and the agent, and announces the session with answered set to 1.
TEST_F(TradeCliTest, ARequestFromThePartnerIsAnsweredAndOpensThePrompt) {
    TradeRecvRequest msg{};
    msg.agent = 41;
    Deliver(msg, TRADE_SMSG_REQUEST);
    EXPECT_EQ(s_tradeSent, std::vector<std::string>{"0 41"});
    EXPECT_EQ(s_tradeHeard, std::vector<std::string>{"opened 1 41"});
    EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_OPEN);
}

TEST_F(TradeCliTest, ThePartnersOfferItsResetsAndTheDealsEnd) {
    Open();
    TradeRecvPartnerItem item{};
    item.item = 80;
    item.quantity = 4;
    Deliver(item, TRADE_SMSG_PARTNER_ITEM);
    uint32_t gold = 0, count = 0;
    const TradeCliOfferEntry* entries = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    // Must stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].quantity, 4u);
    TradeCliSubmit();
    Status(0);
    EXPECT_TRUE(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED);
    Deliver(TradeRecvPartnerWithdrawn{}, TRADE_SMSG_PARTNER_WITHDRAWN);
    EXPECT_FALSE(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED) << "the own submission is withdrawn too";
    // Fetched again, because the withdrawal changed the offer and the earlier entries pointer is
    // no longer valid.
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(count, 0u);
    // Puts an own item in the offer so that the completion has one to announce: its removal is
    // heard before "completed".
    TradeCliOfferItem(72, 1);
    Status(0);
    s_tradeHeard.clear();
    Deliver(TradeRecvCompleted{}, TRADE_SMSG_COMPLETED);
    EXPECT_EQ(s_tradeHeard, (std::vector<std::string>{"removed 72", "completed"}));
    EXPECT_EQ(Own(), "0");
    EXPECT_EQ(TradeCliGetFlags(), 0u);
}

// The partner's side and the server's own changes: what each message leaves
// of the flags and both offers, and what the windows hear.
TEST_F(TradeCliTest, ThePartnersAndTheServersMessages) {
    auto partnerItem = [] {
        TradeRecvPartnerItem item{};
        item.item = 80;
        item.quantity = 4;
        Deliver(item, TRADE_SMSG_PARTNER_ITEM);
    };
    auto submitted = [] {
        TradeCliSubmit();
        Status(0);
    };
    // The partner's offer in the same text form as Own.
    auto partner = [] {
        uint32_t gold = 0, count = 0;
        const TradeCliOfferEntry* entries = nullptr;
        TradeCliGetPartnerOffer(&gold, &count, &entries);
        std::string out = std::to_string(gold);
        for (uint32_t i = 0; i < count; ++i)
            out += " " + std::to_string(entries[i].itemId) + "x" + std::to_string(entries[i].quantity);
        return out;
    };
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> message;
        std::vector<std::string> sent;
        std::string partnerAfter;
        uint32_t flagsAfter;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the partner's item joins the offer quietly", [] {}, partnerItem, {}, "0 80x4", TRADE_FLAG_OPEN, {}},
        {"a session the server opened is not answered", [] {},
         [] {
             // Arrives while the session with agent 40 is open; it is announced with the new
             // agent, and no message goes out.
             TradeRecvOpened msg{};
             msg.agent = 41;
             Deliver(msg, TRADE_SMSG_OPENED);
         },
         {}, "0", TRADE_FLAG_OPEN, {"opened 0 41"}},
        {"the flags word is replaced whole", submitted,
         [] {
             // The flags are 5 before and 3 after. Merging the words would give 7, so this row
             // tells replacing from adding.
             TradeRecvFlags msg{};
             msg.flags = TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_SET;
             Deliver(msg, TRADE_SMSG_FLAGS);
         },
         {}, "0", TRADE_FLAG_OPEN | TRADE_FLAG_GOLD_SET, {"flags"}},
        {"a withdrawal resets the partner and the own submission", [&] {
             submitted();
             partnerItem();
         },
         [] { Deliver(TradeRecvPartnerWithdrawn{}, TRADE_SMSG_PARTNER_WITHDRAWN); }, {}, "0", TRADE_FLAG_OPEN,
         {"partner reset"}},
        {"a reset clears the partner alone", [&] {
             // Both this reset and the withdrawal above are heard as "partner reset"; only the
             // flags differ, 5 here against 1 there.
             submitted();
             partnerItem();
         },
         [] { Deliver(TradeRecvPartnerReset{}, TRADE_SMSG_PARTNER_RESET); }, {}, "0",
         TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, {"partner reset"}},
        {"the partner's notice", [] {}, [] { Deliver(TradeRecvPartnerNotice{}, TRADE_SMSG_PARTNER_NOTICE); }, {},
         "0", TRADE_FLAG_OPEN, {"partner notice"}},
        {"a cancel ends both offers", partnerItem, [] { Status(2); }, {}, "0", 0, {"cancelled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeCliReset();
        Open();
        c.before();
        s_tradeHeard.clear();
        s_tradeSent.clear();
        c.message();
        EXPECT_EQ(s_tradeSent, c.sent);
        EXPECT_EQ(partner(), c.partnerAfter);
        EXPECT_EQ(TradeCliGetFlags(), c.flagsAfter);
        EXPECT_EQ(s_tradeHeard, c.heard);
    }
}

TEST_F(TradeCliTest, ServerValuesThatMeanNothingChangeNothing) {
    Status(0);   // no session: ignored
    EXPECT_TRUE(s_tradeHeard.empty());
    Open();
    s_tradeHeard.clear();
    // A count with a non-zero status must be dropped; the good record below keeps its zeroed
    // status and is announced.
    TradeRecvOfferCount bad{};
    bad.status = 5;
    bad.count = 3;
    Deliver(bad, TRADE_SMSG_OFFER_COUNT);
    Status(200);
    EXPECT_TRUE(s_tradeHeard.empty());
    TradeRecvOfferCount good{};
    good.count = 3;
    Deliver(good, TRADE_SMSG_OFFER_COUNT);
    EXPECT_EQ(s_tradeHeard, std::vector<std::string>{"count 3"});
}

TEST_F(TradeCliTest, WithoutASessionNothingIsSentAndTheGameLeftResets) {
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_FALSE(TradeCliOfferGold(5)) << "its answer would be ignored: it would wait for good";
    EXPECT_FALSE(TradeCliOfferItem(70, 1));
    EXPECT_TRUE(s_tradeSent.empty());
    EXPECT_FALSE(TradeCliIsRequestPending());
    Open();
    // Left unanswered on purpose, so the reset has a waiting request to forget.
    TradeCliOfferItem(70, 1);
    TradeCliReset();
    EXPECT_FALSE(TradeCliIsRequestPending());
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    // The name can be set without a session, and the comparison minds upper and lower case.
    TradeCliSetPartnerName(u"Ann");
    EXPECT_TRUE(TradeCliIsPartnerName(u"Ann"));
    EXPECT_FALSE(TradeCliIsPartnerName(u"ann"));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartnerName(u"Ann"));
}

}  // namespace
