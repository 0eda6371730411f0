// Attributes through the server's messages: raises and lowerings as
// numbered modifications, the server's values and acknowledgements on top
// of them, the attributes the professions show, and the bounds the
// messages are held to.
#include "game/char/char_fixture.h"

#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"

#include <vector>

namespace {

// Profession 1 owns attributes 17 to 21, profession 3 owns 13 to 16, 26 to
// 28 belong to no profession.
constexpr uint32_t kAttribAgent = 1;

class Attrib : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_playerId = 1;
        CharCliPlayerSet(1, kAttribAgent, {}, u"Me");
        MakeChar(kAttribAgent, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
        StateAdd(3);
        // The professions show their attributes once the state is there.
        Professions(1, 3);
    }

    template <class TRecord>
    static void Deliver(const TRecord& record) {
        MsgHandler handler = CharMsgHandler(record.id);
        ASSERT_NE(handler, nullptr);
        handler(&record, nullptr);
    }
    static void Professions(uint32_t primary, uint32_t secondary) {
        CharRecvProfessions msg{};
        msg.agent = kAttribAgent, msg.primary = primary, msg.secondary = secondary;
        Deliver(msg);
    }
    static void StateAdd(uint32_t points) {
        CharRecvAttribStateAdd msg{};
        msg.agent = kAttribAgent, msg.pointsAvailable = points, msg.pointsTotal = 200;
        Deliver(msg);
    }
    static void Set(uint32_t attrib, uint32_t rank) {
        CharRecvAttribSet msg{};
        msg.agent = kAttribAgent, msg.attribute = attrib, msg.rank = rank, msg.value = rank;
        Deliver(msg);
    }
    static void Points(uint32_t points) {
        CharRecvAttribPoints msg{};
        msg.agent = kAttribAgent, msg.value = points;
        Deliver(msg);
    }
    static void Ack(uint32_t sequence) {
        CharRecvAttribModAck msg{};
        msg.agent = kAttribAgent, msg.value = sequence;
        Deliver(msg);
    }
    static CharCliAttrib Get(uint32_t attrib) {
        CharCliAttrib a{};
        CharCliAttribGet(kAttribAgent, attrib, &a);
        return a;
    }
    std::vector<CharSendAttribIncrease> Raises() const {
        return SentOf<CharSendAttribIncrease>(CHAR_CMSG_ATTRIB_INCREASE);
    }
};

TEST_F(Attrib, ARaiseSpendsTheNextRanksCostAndTellsTheServer) {
    Set(17, 2);
    EXPECT_EQ(Get(17).nextCost, 3);
    CharCliAttribIncrease(kAttribAgent, 17);
    EXPECT_EQ(Get(17).baseValue, 3);
    EXPECT_EQ(CharCliAttribGetPoints(kAttribAgent), 0u);
    ASSERT_EQ(Raises().size(), 1u);
    EXPECT_EQ(Raises()[0].value, 0u);    // sequence
    EXPECT_EQ(Raises()[0].value2, 17u);  // attribute
    // No points left: nothing happens, nothing is sent.
    CharCliAttribIncrease(kAttribAgent, 17);
    EXPECT_EQ(Get(17).baseValue, 3);
    EXPECT_EQ(Raises().size(), 1u);
}

TEST_F(Attrib, LoweringGivesBackWhatTheRankCost) {
    Set(18, 8);
    CharCliAttribDecrease(kAttribAgent, 18);
    EXPECT_EQ(Get(18).baseValue, 7);
    EXPECT_EQ(CharCliAttribGetPoints(kAttribAgent), 3u + 9u);
    m_sent.clear();
    CharCliAttribDecrease(kAttribAgent, 19);   // rank 0
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(Attrib, TheServersValuesSettlePendingRaisesAndSequencesComeBackLastFirst) {
    Points(10);
    Set(17, 1);
    CharCliAttribIncrease(kAttribAgent, 17);   // sequence 0, costs 2
    CharCliAttribIncrease(kAttribAgent, 17);   // sequence 1, costs 3
    EXPECT_EQ(Get(17).baseValue, 3);
    EXPECT_EQ(CharCliAttribGetPoints(kAttribAgent), 5u);
    // The server has both raises already: its rank plus the pending ones
    // until they are acknowledged.
    Set(17, 3);
    Points(5);
    EXPECT_EQ(Get(17).baseValue, 5);
    Ack(0);
    Ack(1);
    EXPECT_EQ(Get(17).baseValue, 3);
    EXPECT_EQ(CharCliAttribGetPoints(kAttribAgent), 5u);
    m_sent.clear();
    CharCliAttribIncrease(kAttribAgent, 17);
    CharCliAttribIncrease(kAttribAgent, 18);
    ASSERT_EQ(Raises().size(), 2u) << CharCliAttribGetPoints(kAttribAgent) << " " << Get(18).nextCost;
    EXPECT_EQ(Raises()[0].value, 1u);
    EXPECT_EQ(Raises()[1].value, 0u);
    // An acknowledgement out of order is refused; the state stays.
    Ack(7);
    EXPECT_EQ(Get(17).baseValue, 4);
}

TEST_F(Attrib, ProfessionsDecideWhatIsShownAndWhatCanBeRaised) {
    uint32_t cursor = 0;
    CharCliAttrib a{};
    std::vector<uint32_t> shown;
    while (CharCliAttribEnumShown(kAttribAgent, &cursor, &a))
        shown.push_back(a.attrib);
    EXPECT_EQ(shown, (std::vector<uint32_t>{13, 14, 15, 16, 17, 18, 19, 20, 21}));
    // An attribute no profession owns is shown when the server sets it, and
    // never raisable.
    Set(26, 1);
    EXPECT_EQ(Get(26).nextCost, -1);
    // Another secondary profession: 13 to 16 go (they are at rank 0), 22 to
    // 25 come.
    Professions(1, 2);
    shown.clear();
    cursor = 0;
    while (CharCliAttribEnumShown(kAttribAgent, &cursor, &a))
        shown.push_back(a.attrib);
    EXPECT_EQ(shown, (std::vector<uint32_t>{17, 18, 19, 20, 21, 22, 23, 24, 25, 26}));
    // A flag byte of 7 is stored as 1.
    CharRecvProfessions msg{};
    msg.agent = kAttribAgent, msg.primary = 1, msg.secondary = 2, msg.flag = 7;
    Deliver(msg);
    EXPECT_EQ(CharCliProfessionGetFlag(kAttribAgent), 1u);
}

TEST_F(Attrib, SetAllSplitsItsListInThirdsAndRefusesWhatDoesNotFit) {
    CharRecvAttribSetAll all{};
    all.agent = kAttribAgent;
    all.listCount = 48;
    for (uint32_t k = 0; k < 16; ++k) {
        all.list[k] = k;
        all.list[16 + k] = 1;
        all.list[32 + k] = 2;
    }
    Deliver(all);
    EXPECT_EQ(Get(15).baseValue, 1);
    EXPECT_EQ(Get(15).value, 2);
    // An attribute number at 51 or past it, a list not in thirds, a
    // single set past the table: logged and dropped, nothing written.
    // A rank word past 16 bits (the single set carries bytes) is refused
    // as well.
    struct Case {
        uint32_t count;
        uint32_t first;
        uint32_t rank;
    };
    for (const Case& c : {Case{3, 51, 9}, Case{3, 255, 9}, Case{4, 1, 9}, Case{3, 15, 0xFFFFFFFF}}) {
        CharRecvAttribSetAll bad{};
        bad.agent = kAttribAgent;
        bad.listCount = c.count;
        bad.list[0] = c.first;
        bad.list[1] = c.rank;
        bad.list[2] = 9;
        ZvExpectUnexpected expect;
        Deliver(bad);
    }
    Set(51, 4);
    Set(50, 4);
    EXPECT_EQ(Get(15).baseValue, 1);
    EXPECT_EQ(Get(50).baseValue, 4);
    CharCliAttrib past{};
    EXPECT_FALSE(CharCliAttribGet(kAttribAgent, 51, &past));
}

TEST_F(Attrib, ALoadSendsAtMostSixteenPairs) {
    uint32_t attribs[20], ranks[20];
    for (uint32_t k = 0; k < 20; ++k)
        attribs[k] = k, ranks[k] = 12;
    CharCliAttribLoad(kAttribAgent, 20, attribs, ranks);
    const auto loads = SentOf<CharSendAttribLoad>(CHAR_CMSG_ATTRIB_LOAD);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].attribsCount, CHAR_ATTRIB_LOAD_MAX);
    // An agent without attributes sends nothing.
    CharCliAttribLoad(99, 1, attribs, ranks);
    EXPECT_EQ(SentOf<CharSendAttribLoad>(CHAR_CMSG_ATTRIB_LOAD).size(), 1u);
}

TEST_F(Attrib, ASecondStateAndForgettingTheAgent) {
    Set(17, 5);
    StateAdd(40);   // refused: the first stays
    EXPECT_EQ(CharCliAttribGetPoints(kAttribAgent), 3u);
    CharCliAgentForget(kAttribAgent);
    EXPECT_FALSE(CharCliAttribExists(kAttribAgent));
    EXPECT_EQ(Get(17).baseValue, 0);
}

}  // namespace
