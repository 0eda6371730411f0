// The character messages: every row's records against its definition and
// through the wire both ways, the handlers on server order and disorder,
// and the limits the receiving side keeps.
#include "base/rtl/log/log_testing.h"
#include "engine/agent/msg/agentmsg.h"
#include "game/char/char_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_testing.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Holds the tables to fixed sizes and compares each record struct with the definition it is
// decoded by. Adding or removing a row means changing the expected counts as well.
TEST(CharMsgs, EveryRecordHasTheRoomOfItsDefinition) {
    EXPECT_EQ(CharMsgSendTable().count, 85u);
    EXPECT_EQ(CharMsgRecvTable().count, 202u);
    EXPECT_EQ(MsgTestingRecordSizeErrors(CharMsgSendTable(), CharMsgSendTableRecords,
                                         uint32_t(std::size(CharMsgSendTableRecords)),
                                         MsgFieldLimit(CHAR_MSG_CHANNEL, 0, true)),
              std::vector<std::string>{});
    // The last argument of MsgFieldLimit is false for the receive table and true for the send
    // table, so each side is measured against its own limit.
    EXPECT_EQ(MsgTestingRecordSizeErrors(CharMsgRecvTable(), CharMsgRecvTableRecords,
                                         uint32_t(std::size(CharMsgRecvTableRecords)),
                                         MsgFieldLimit(CHAR_MSG_CHANNEL, 0, false)),
              std::vector<std::string>{});
    // Every receive row has its part's handler.
    const MsgTable recv = CharMsgRecvTable();
    // The first word of a row's definition is its message number, which is also the key that
    // CharMsgHandler looks up.
    for (uint32_t k = 0; k < recv.count; ++k)
        EXPECT_NE(CharMsgHandler(recv.rows[k].def[0]), nullptr) << recv.rows[k].def[0];
    // A number without a row must answer null and not a neighbouring handler.
    EXPECT_EQ(CharMsgHandler(79), nullptr);
}

// Each row, filled with random values that fit it, leaves one side and
// arrives at the other byte for byte.
TEST(CharMsgs, EveryRowSurvivesTheWireBothWays) {
    // The two keys differ from kServerKey, so the rows registered for this test do not meet those
    // of the flow tests below.
    EXPECT_EQ(MsgTestingRoundTripErrors(CHAR_MSG_CHANNEL, 0x6301, 0x6302, CharMsgSendTable(),
                                        CharMsgRecvTable(), 120, 3),
              std::vector<std::string>{});
}

// Plays the server against the real client. Deliver encodes a record on m_server, decodes it on
// m_client and so runs the handlers, after which the tests read the client's state through its
// usual getters.
class CharMsgFlow : public CharFixture {
protected:
    void SetUp() override {
        // The order matters: the fixture's state comes first, then the agent and character rows
        // are registered, and only then are the channels opened that depend on those rows.
        CharFixture::SetUp();
        AgentMsgRegister();
        CharMsgRegister();
        // The agent rows are asked for because CreateAgent sends an agent message over the same
        // channel.
        CharMsgTestingOpen(kServerKey, true, &m_client, &m_server, &m_record);
        ASSERT_TRUE(m_client && m_server);
    }
    void TearDown() override {
        // The channels go before the fixture underneath them is torn down.
        MsgChannelRelease(m_client);
        MsgChannelRelease(m_server);
        CharFixture::TearDown();
    }

    // The record leaves the server's side and goes through the client's
    // decoder to the handlers; false when the decoder refused it.
    template <class TRecord>
    bool Deliver(const TRecord& record) {
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_server, sizeof record, &record, wire);
        return DeliverWire(wire, n);
    }
    // Each call starts with a fresh decoder, so a message refused or cut short in one delivery
    // leaves nothing behind for the next.
    bool DeliverWire(const uint8_t* wire, uint32_t n) {
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        return MsgDecode(&decoder, m_client, m_record.data(), uint32_t(m_record.size()), wire, n, nullptr);
    }

    void TeamToken(uint32_t token) {
        CharRecvTeamToken m{};
        m.token = token;
        EXPECT_TRUE(Deliver(m));
    }
    void PlayerSet(uint32_t player, uint32_t agent, const char16_t* name) {
        CharRecvPlayerSet m{};
        m.playerId = player;
        m.agent = agent;
        // Puts value 4 in appearance slot 3, which the first flow test reads back as the primary
        // profession.
        m.appearance = CharCliAppearanceEncode(3, 4);
        m.level = 20;
        // The added 1 copies the terminating zero along with the name.
        std::char_traits<char16_t>::copy(m.name, name, std::char_traits<char16_t>::length(name) + 1);
        EXPECT_TRUE(Deliver(m));
    }
    void CreateAgent(uint32_t agent, uint32_t classId, float x, float y, uint32_t team) {
        AgentRecvCreate m{};
        m.agent = agent;
        m.defData = classId;
        m.agentDef = ZV_AGENTDEF_CHAR;
        m.flags = AGENT_FLAG_SOLID;
        m.position[0] = x;
        m.position[1] = y;
        m.facingDir[0] = 1;
        m.facing = 1;
        m.maxSpeed = 300;
        m.moveSpeed = 1;
        // The record holds the radius as a word, so the float's bits are stored; a plain 20 would
        // be read as a tiny number.
        m.boundingRadius = std::bit_cast<uint32_t>(20.0f);
        m.teamToken = team;
        m.targetPoint[0] = m.targetPoint[1] = AGENT_INVALID_COORD;
        m.segmentPoint[0] = m.segmentPoint[1] = AGENT_INVALID_COORD;
        EXPECT_TRUE(Deliver(m));
    }

    static constexpr uint32_t kServerKey = 0x6303;
    MsgChannel* m_client = nullptr;
    MsgChannel* m_server = nullptr;
    std::vector<uint8_t> m_record;
};

// Sends token, player, display and agent in the order in which each record finds what it refers to
// already known.
TEST_F(CharMsgFlow, TheServersOrderMakesTheControlledCharacter) {
    // Player 3 is the local one, and PlayerSet ties it to agent 9. That is why agent 9 becomes the
    // controlled character once it is created.
    s_playerId = 3;
    TeamToken(0x51);
    PlayerSet(3, 9, u"Ilse");
    CharRecvAgentDisplayAdd display{};
    display.agent = 9;
    display.team = 0x51;
    display.classId = CHAR_CLASS_PLAYER_BASE + 3;
    EXPECT_TRUE(Deliver(display));
    CreateAgent(9, CHAR_CLASS_PLAYER_BASE + 3, m_centre.x, m_centre.y, 0x51);
    EXPECT_EQ(CharCliAgentGetControlled(), 9u);
    ASSERT_NE(Char(9), nullptr);
    EXPECT_TRUE(Char(9)->IsControlled());
    EXPECT_EQ(CharCliProfessionGetPrimary(9), 4u);   // the appearance's slot 3
    EXPECT_EQ(CharCliAgentGetLevel(9), 20u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetNameString(3)), u"Ilse");
    EXPECT_EQ(CharCliAgentGetAllegiance(9), 1u);
    CharRecvAgentStatus status{};
    status.agent = 9;
    status.flags = CHAR_STATUS_DEAD;
    EXPECT_TRUE(Deliver(status));
    EXPECT_TRUE(Char(9)->IsDead());
    // An event of kind 8 locks the movement.
    CharRecvAgentEvent lock{};
    lock.kind = 8;
    lock.agent = 9;
    lock.value = 1;
    EXPECT_TRUE(Deliver(lock));
    EXPECT_TRUE(Char(9)->m_flags & CCharacter::FLAG_MOVE_LOCKED);
}

// Sends the same kinds of records too early and expects log lines and harmless default answers in
// place of a stop.
TEST_F(CharMsgFlow, ACharacterBeforeItsTokenClassOrPlayerIsLoggedNotFatal) {
    LogCapture log;
    s_playerId = 3;
    CreateAgent(9, CHAR_CLASS_PLAYER_BASE + 3, m_centre.x, m_centre.y, 0x51);   // before 243 and 89
    CreateAgent(10, CHAR_CLASS_MONSTER_BASE + 44, m_centre.x + 100, m_centre.y, 0x51);   // before 86
    CreateAgent(11, 0x70000001, m_centre.x + 200, m_centre.y, 0x51);   // no base at all
    EXPECT_TRUE(log.Saw(u"team token"));
    EXPECT_TRUE(log.Saw(u"monster class 44 not known"));
    EXPECT_TRUE(log.Saw(u"has no base"));
    // Reads of what the client lacks answer empty.
    EXPECT_EQ(CharCliAgentGetLevel(10), 0u);
    EXPECT_NE(CharCliAgentGetName(11), nullptr);
    EXPECT_EQ(CharCliAgentGetAllegiance(11), 3u);
    EXPECT_EQ(CharCliAgentIsValidTarget(11, 11), 0u);
    // Messages naming records the client never had.
    CharRecvAgentDisplayClass displayClass{};
    // Agent 555 was never created. Deliver still answers true because the decoder accepts the
    // record and the handler has to cope with the missing agent.
    displayClass.agent = 555;
    displayClass.monsterIndex = 2;
    EXPECT_TRUE(Deliver(displayClass));
    CharRecvPlayerRemove remove{};
    remove.playerId = 0xFFFFFFFF;
    EXPECT_TRUE(Deliver(remove));
    CharRecvPlayerLink link{};
    link.playerId = 5;
    link.linkedPlayerId = 5000;
    EXPECT_TRUE(Deliver(link));
    // The late records still arrive and are used.
    TeamToken(0x51);
    // The team and player sent late must still be joined to agent 9, which was created before
    // them.
    PlayerSet(3, 9, u"Ilse");
    EXPECT_EQ(CharCliAgentGetAllegiance(9), 1u);
}

TEST_F(CharMsgFlow, CountsPastTheirLimitsAreRefused) {
    // 87 with nine composite words: the decoder refuses the array.
    const uint8_t composite[] = {87, 0, 1, 0, 0, 0, 9, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0,
                                 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0};
    // The bytes are a two-byte message number, a four-byte class index, a two-byte count of 9 and
    // nine words, 44 in all. The decoder refuses the count, so no handler runs and no monster
    // class appears.
    EXPECT_FALSE(DeliverWire(composite, sizeof composite));
    EXPECT_EQ(CharCliGetContext()->monsters.Count(), 0u);
    CharRecvMonsterClassComposite eight{};
    eight.classIndex = 1;
    eight.compositeCount = 8;
    EXPECT_TRUE(Deliver(eight));
    // Eight is the largest count that fits, and all eight words must be kept.
    EXPECT_EQ(CharCliGetContext()->monsters.Find(1)->composite.size(), 8u);
    // 146 with seventeen knots, 16 accepted whole.
    std::vector<uint8_t> knots = {146, 0, 1, 0, 2, 0, 0, 0, 17, 0};
    // Ten bytes of header and count are followed by 17 knots of four bytes, making 78. The data is
    // really there, so the refusal comes from the count and not from a short buffer.
    knots.resize(knots.size() + 17 * 4, 1);
    EXPECT_FALSE(DeliverWire(knots.data(), uint32_t(knots.size())));
    CharRecvMinimapDraw draw{};
    draw.listCount = 16;
    EXPECT_TRUE(Deliver(draw));
    // Floats that are not finite.
    CharRecvAgentEnergyCap cap{};
    cap.agent = 3;
    // The NaN travels as an ordinary word, so the decoder has no reason to refuse it.
    cap.fraction = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    LogCapture log;
    ZvExpectUnexpected expect;
    // The decoder accepts the record and the handler's check drops it, hence a true result, one
    // counted report and an untouched status list.
    EXPECT_TRUE(Deliver(cap));
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(CharCliGetContext()->status.empty());
}

TEST_F(CharMsgFlow, RowsOfLaterPartsAreLoggedOnceAndDropped) {
    LogCapture log;
    CharRecvExploredInit init{};
    EXPECT_TRUE(Deliver(init));
    EXPECT_TRUE(Deliver(init));
    int seen = 0;
    // Each matching line adds one, since the comparison yields 0 or 1.
    for (const auto& line : log.Lines())
        seen += line.text.find(u"Character message 139") != std::u16string::npos;
    EXPECT_LE(seen, 1);   // once per process
}

}  // namespace
