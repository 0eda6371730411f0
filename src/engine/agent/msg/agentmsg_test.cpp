// The agent messages' handlers: their effects on both copies, and every
// kind of bad field dropped with a logged line instead of an assertion.
#include "base/rtl/log/log_testing.h"
#include "engine/agent/agent_fixture.h"
#include "engine/agent/agenttrack.h"
#include "engine/agent/msg/agentmsg.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdef.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Radii, the rotation rate and the target angle travel in integer fields that hold the bits of a
// float: 1.0f is sent as 0x3F800000. Assigning the float directly would convert it to the integer
// 1 instead.
uint32_t MsgBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

template <typename Record>
int Deliver(const Record& record) {
    // Calls the handler directly, without encoder or decoder, so a test can hand over any field
    // value. The result is 1 for a dropped message too; 0 here means that the id has no handler.
    const MsgHandler handler = AgentMsgHandler(record.id);
    EXPECT_NE(handler, nullptr);
    return handler ? handler(&record, nullptr) : 0;
}

AgentRecvCreate CreateMsg(uint32_t agent, float x, float y) {
    // A valid agent at rest that faces along x, with radius 20 and a speed of 100 units a second.
    // The bad field cases change little else in it, so a drop can be put down to the change.
    AgentRecvCreate m{};
    m.id = AGENT_RECV_CREATE;
    m.agent = agent;
    m.agentDef = 1;
    m.flags = AGENT_FLAG_SOLID;
    m.position[0] = x;
    m.position[1] = y;
    m.facingDir[0] = 1;
    m.facing = 1;
    m.maxSpeed = 100;
    m.moveSpeed = 1;
    m.boundingRadius = MsgBits(20);
    m.teamRadius = MsgBits(0);
    m.targetPoint[0] = m.targetPoint[1] = AGENT_INVALID_COORD;
    m.segmentPoint[0] = m.segmentPoint[1] = AGENT_INVALID_COORD;
    return m;
}

AgentRecvMove MoveMsg(uint32_t agent, float x, float y) {
    AgentRecvMove m{};
    m.id = AGENT_RECV_MOVE;
    m.agent = agent;
    m.target[0] = x;
    m.target[1] = y;
    return m;
}

class AgentMsgTest : public AgentFixture {};

TEST_F(AgentMsgTest, TheTablesCarryTheDescriptorWordsAsTheServerWritesThem) {
    const MsgTable recv = AgentMsgRecvTable();
    EXPECT_EQ(recv.count, 18u);
    const MsgSendRow* create = MsgTableFind(recv, AGENT_RECV_CREATE);
    ASSERT_NE(create, nullptr);
    // The first word is the message id, as the loop over the rows below uses it; the rest are the
    // row's descriptors.
    const uint32_t words[] = {33,    0x404, 0x404, 0x104, 0x104, 0x12,  0x204, 0x2,   0x104, 0x21,  0x1,   0x404,
                              0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x2,   0x12,  0x204, 0x404, 0x12,  0x204};
    // Must stop the test on a mismatch, or the loop could read past the end of words.
    ASSERT_EQ(create->count, sizeof words / sizeof words[0]);
    for (uint32_t i = 0; i < create->count; ++i)
        EXPECT_EQ(create->def[i], words[i]) << i;
    const MsgSendRow* speed = MsgTableFind(recv, AGENT_RECV_MAX_SPEED);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->def[2], 0x21u);
    const MsgTable send = AgentMsgSendTable();
    ASSERT_EQ(send.count, 2u);
    EXPECT_EQ(send.rows[0].count, 1u);
    // A row added to the receive table without a handler fails here.
    for (const MsgSendRow* row = recv.rows; row != recv.rows + recv.count; ++row)
        EXPECT_NE(AgentMsgHandler(row->def[0]), nullptr) << row->def[0];
}

TEST_F(AgentMsgTest, CreateMakesBothCopiesWithEndTimesOnEachClock) {
    AgentServerTick(40);   // the predicted clock is 40 ms behind
    ASSERT_EQ(AgentGetContext()->clockDiff, 40);
    struct Case {
        uint32_t end;
        uint32_t predictedEnd;
    };
    // With the predicted clock 40 ms behind, an end at 5000 becomes 4960. An end at 40 would
    // become 0, the end time that an agent at rest carries, so the expected value is 1.
    const Case cases[] = {{5000, 4960}, {40, 1}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        AgentRecvCreate m = CreateMsg(id, 1000, 1000);
        m.timeStopMovement = c.end;
        m.segmentStartMs = 0;
        m.velocity[0] = 10;
        // A create with an end time needs a segment point too; BadFieldsAreLoggedAndDropped has
        // the case without one.
        m.targetPoint[0] = m.segmentPoint[0] = 1050;
        m.targetPoint[1] = m.segmentPoint[1] = 1000;
        EXPECT_EQ(Deliver(m), 1);
        ASSERT_NE(Server(id), nullptr);
        ASSERT_NE(Predicted(id), nullptr);
        EXPECT_EQ(Server(id)->TimeStopMovement(), c.end);
        EXPECT_EQ(Predicted(id)->TimeStopMovement(), c.predictedEnd) << c.end;
        ++id;
    }
    // One notification for an agent, not one for each of its two copies.
    EXPECT_EQ(Seen(NOTIFY_CREATE).size(), 2u);
}

TEST_F(AgentMsgTest, EventForAgentZeroClearsEveryAgentWithoutRunning) {
    Deliver(CreateMsg(1, 1000, 1000));
    Deliver(CreateMsg(2, 1200, 1000));
    m_seen.clear();
    AgentRecvEvent all{};
    all.agent = 0;
    EXPECT_EQ(Deliver(all), 1);
    // The removals are not notified from inside the handler. They come with the next advance of
    // the predicted world, even one of 0 ms.
    EXPECT_TRUE(Seen(NOTIFY_REMOVE).empty());
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_EQ(Seen(NOTIFY_REMOVE).size(), 2u);

    // An event for an agent without a server copy is ignored.
    AgentRecvEvent none{};
    none.agent = 7;
    none.value = 3;
    EXPECT_EQ(Deliver(none), 1);
    EXPECT_TRUE(Seen(NOTIFY_SERVER_EVENT).empty());
    Deliver(CreateMsg(3, 1000, 1000));
    AgentRecvEvent one{};
    one.agent = 3;
    one.value = 9;
    Deliver(one);
    ASSERT_EQ(Seen(NOTIFY_SERVER_EVENT).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_SERVER_EVENT)[0].other, 3u);
    EXPECT_EQ(Seen(NOTIFY_SERVER_EVENT)[0].value, 9u);
}

TEST_F(AgentMsgTest, FacingOfTheLastControlledAgentChangesOnlyTheServerCopy) {
    Deliver(CreateMsg(1, 1000, 1000));
    Deliver(CreateMsg(2, 1200, 1000));
    // A local order makes agent 1 the last controlled one. Without it the message would turn its
    // predicted copy too, as it does for agent 2.
    AgentSetFacing(1, {1, 0}, 1);
    for (uint32_t id : {1u, 2u}) {
        AgentRecvSetFacing m{};
        m.agent = id;
        // The x component stays 0, so the new facing is (0, 1) against the (1, 0) of the create,
        // and y alone tells them apart.
        m.direction[1] = 1;
        m.facing = 1;
        Deliver(m);
    }
    EXPECT_EQ(Server(1)->FacingVector().y, 1.0f);
    EXPECT_EQ(Predicted(1)->FacingVector().y, 0.0f);
    EXPECT_EQ(Predicted(2)->FacingVector().y, 1.0f);
}

TEST_F(AgentMsgTest, PlaceTakesControlAwayBeforePlacingBothCopies) {
    Deliver(CreateMsg(1, 1000, 1000));
    // The local move puts the agent under control. A facing message leaves the predicted copy of
    // the last controlled agent alone, but a place has to reach it: control ends and both copies
    // stand on the new point.
    AgentMoveTo(1, {{1500, 1000}, 0, 0}, 1, 1, 0);
    ASSERT_TRUE(AgentTrackIsControlled(1));
    AgentRecvPlace m{};
    m.agent = 1;
    m.point[0] = 2000;
    m.point[1] = 2000;
    Deliver(m);
    EXPECT_FALSE(AgentTrackIsControlled(1));
    EXPECT_TRUE(AgentSamePosition(Server(1)->Point().position, CVector2{2000, 2000}));
    EXPECT_TRUE(AgentSamePosition(Predicted(1)->Point().position, CVector2{2000, 2000}));
}

TEST_F(AgentMsgTest, PositionCheckLogsOncePerDifferingWord) {
    Deliver(CreateMsg(1, 1000, 1000));
    Deliver(MoveMsg(1, 1500, 1000));
    // Leaves the agent under way: 500 units at 100 a second take 5 s, so after 500 ms the word
    // includes a velocity other than zero.
    AgentServerTick(500);
    LogCapture log;
    AgentRecvCheck m{};
    m.agent = 1;
    m.check = AgentMsgCheckWord(1);
    Deliver(m);
    EXPECT_TRUE(log.Lines().empty());
    // One flipped bit is enough to differ. Both deliveries log a line, so these reports are not
    // held back on repeats as the failed checks in the next test are.
    m.check ^= 1;
    Deliver(m);
    Deliver(m);
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Saw(u"Agent 1 position out of sync with server"));
    AgentDisableSyncCheck();
    Deliver(m);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AgentMsgTest, BadFieldsAreLoggedAndDropped) {
    // The agent that the cases aim at or leave alone; the end of the test checks that it has
    // neither moved nor started to.
    Deliver(CreateMsg(1, 1000, 1000));
    const CRect dims = AgentGetContext()->worldDims;
    struct Case {
        const char* what;
        std::function<int()> send;
    };
    // Wraps one change to a valid create of agent 5 in a function that sends it later, so that the
    // case's log capture and expectation are in place by then. No create of agent 5 is meant to
    // succeed, so a copy under that id means that a bad one got through.
    const auto create = [](auto change) {
        return [change]() {
            AgentRecvCreate m = CreateMsg(5, 1000, 1000);
            change(m);
            return Deliver(m);
        };
    };
    const Case cases[] = {
        {"duplicate create", create([](AgentRecvCreate& m) { m.agent = 1; })},
        {"id zero", create([](AgentRecvCreate& m) { m.agent = 0; })},
        {"id beyond the limit", create([](AgentRecvCreate& m) { m.agent = AGENT_ID_LIMIT; })},
        {"definition 0", create([](AgentRecvCreate& m) { m.agentDef = 0; })},
        {"definition 9", create([](AgentRecvCreate& m) { m.agentDef = 9; })},
        {"position nan", create([](AgentRecvCreate& m) { m.position[0] = kNan; })},
        {"position invalid", create([](AgentRecvCreate& m) { m.position[0] = m.position[1] = kInf; })},
        {"position outside", create([dims](AgentRecvCreate& m) { m.position[0] = dims.x1 + 1; })},
        {"max speed inf", create([](AgentRecvCreate& m) { m.maxSpeed = kInf; })},
        {"move speed 0", create([](AgentRecvCreate& m) { m.moveSpeed = 0; })},
        {"radius nan", create([](AgentRecvCreate& m) { m.boundingRadius = MsgBits(kNan); })},
        {"radius wider than the world", create([](AgentRecvCreate& m) { m.boundingRadius = MsgBits(1e12f); })},
        {"team radius above bounding", create([](AgentRecvCreate& m) { m.teamRadius = MsgBits(30); })},
        {"facing 16", create([](AgentRecvCreate& m) { m.facing = 16; })},
        {"moving without a segment point", create([](AgentRecvCreate& m) { m.timeStopMovement = 500; })},
        {"segment ended before the clock",
         create([](AgentRecvCreate& m) {
             // Read as a signed difference from the clock at 0 this is -256 ms, an end already
             // past.
             m.timeStopMovement = 0xFFFFFF00u;
             m.targetPoint[0] = m.segmentPoint[0] = m.targetPoint[1] = m.segmentPoint[1] = 1100;
         })},
        {"rotation ended before the clock", create([](AgentRecvCreate& m) { m.timeRotationEnd = 0x80000000u; })},
        {"velocity beyond the world",
         create([](AgentRecvCreate& m) {
             // End time, target and segment point are filled in so that the velocity is the only
             // field at fault.
             m.timeStopMovement = 1000;
             m.velocity[0] = 1e9f;
             m.targetPoint[0] = m.segmentPoint[0] = m.targetPoint[1] = m.segmentPoint[1] = 1100;
         })},
        {"move of an unknown agent", [] { return Deliver(MoveMsg(9, 1000, 1000)); }},
        {"move outside", [dims] { return Deliver(MoveMsg(1, 1000, dims.y0 - 5)); }},
        {"move nan", [] { return Deliver(MoveMsg(1, kNan, 1000)); }},
        {"move to an unknown agent",
         [] {
             AgentRecvMoveToAgent m{};
             m.agent = 1;
             m.target[0] = m.target[1] = 1000;
             m.targetAgent = 77;
             return Deliver(m);
         }},
        {"speed nan",
         [] {
             AgentRecvSpeed m{};
             m.agent = 1;
             m.moveSpeed = kNan;
             return Deliver(m);
         }},
        {"max speed negative",
         [] {
             AgentRecvMaxSpeed m{};
             m.agent = 1;
             m.maxSpeed = -1;
             return Deliver(m);
         }},
        {"rotation rate 0",
         [] {
             AgentRecvRotate m{};
             m.agent = 1;
             m.rotationRate = MsgBits(0);
             return Deliver(m);
         }},
        {"rotation angle nan",
         [] {
             AgentRecvRotate m{};
             m.agent = 1;
             m.targetAngle = MsgBits(kNan);
             m.rotationRate = MsgBits(1);
             return Deliver(m);
         }},
        {"place inf",
         [] {
             AgentRecvPlace m{};
             m.agent = 1;
             m.point[0] = kInf;
             return Deliver(m);
         }},
        {"destroy unknown",
         [] {
             AgentRecvDestroy m{};
             m.agent = 4;
             return Deliver(m);
         }},
        {"tick backwards",
         [] {
             AgentRecvTick m{};
             // As a signed number this is negative and would turn the clock back; the last check
             // of the test finds it still at 0.
             m.elapsedMs = 0x80000000u;
             return Deliver(m);
         }},
        {"check unknown",
         [] {
             AgentRecvCheck m{};
             m.agent = 3;
             return Deliver(m);
         }},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ZvExpectUnexpected expect;
        EXPECT_EQ(c.send(), 1) << c.what;
        // The handler returns 1 for bad input as well, so the count of failed checks is what shows
        // the drop. Exactly one is expected, so a handler has to stop at its first bad field.
        EXPECT_EQ(expect.Count(), 1) << c.what;
        // The same failed check within seconds is logged once.
        EXPECT_LE(log.Lines().size(), 1u) << c.what;
        for (const LogCapture::Line& line : log.Lines())
            EXPECT_EQ(line.severity, 2) << c.what;
        EXPECT_EQ(AgentFindCopy(WORLD_SYNC, 5), nullptr) << c.what;
    }
    EXPECT_TRUE(AgentSamePosition(Server(1)->Point().position, CVector2{1000, 1000}));
    EXPECT_FALSE(Server(1)->IsMoving());
    EXPECT_EQ(AgentGetTimeMs(), 0u);
}

int AgentMsgServerSideIgnores(const void*, void*) { return 1; }

// The server's side registers the same rows mirrored under a key of its own;
// the client's bytes go through the real encoder and the client's channel
// decoder, which calls the handlers.
TEST_F(AgentMsgTest, WireBytesThroughTheChannelDecoderReachTheHandlers) {
    AgentMsgRegister();
    constexpr uint32_t kServerKey = 0x5e;
    // Static, so that a repeated run in the same process does not register the key twice. The key
    // differs from the 0x5f of agentmsg_sim_test.cpp, which mirrors the same tables.
    static const bool s_mirrored = [] {
        MsgTestingRegister(AGENT_MSG_CHANNEL, kServerKey, AgentMsgRecvTable(), AgentMsgSendTable(),
                           AgentMsgServerSideIgnores);
        return true;
    }();
    ASSERT_TRUE(s_mirrored);
    uint32_t serverBytes = 0, clientBytes = 0;
    MsgChannel* server = MsgChannelAcquire(AGENT_MSG_CHANNEL, kServerKey, &serverBytes);
    // Key 0 is the client's side, whose rows lead to the real handlers; the server's side is used
    // here only to encode.
    MsgChannel* client = MsgChannelAcquire(AGENT_MSG_CHANNEL, 0, &clientBytes);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    std::vector<uint8_t> record(clientBytes);
    // Kept across the calls of send, as the decoder's state belongs to the stream and not to a
    // single message.
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    const auto send = [&](const void* message, uint32_t bytes) {
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(server, bytes, message, wire);
        return MsgDecode(&decoder, client, record.data(), uint32_t(record.size()), wire, n, nullptr);
    };
    const AgentRecvCreate create = CreateMsg(1, 1000, 1000);
    EXPECT_TRUE(send(&create, sizeof create));
    const AgentRecvMove move = MoveMsg(1, 1100, 1000);
    EXPECT_TRUE(send(&move, sizeof move));
    AgentRecvTick tick{};
    tick.elapsedMs = 500;
    EXPECT_TRUE(send(&tick, sizeof tick));
    // Released before the ASSERT below, which leaves the test early when it fails.
    MsgChannelRelease(client);
    MsgChannelRelease(server);
    ASSERT_NE(Server(1), nullptr);
    EXPECT_EQ(AgentGetTimeMs(), 500u);
    // The move came at clock 0 and the speed is 100 units a second, so 500 ms take the agent from
    // 1000 to 1050, halfway to 1100.
    EXPECT_TRUE(AgentSamePosition(Server(1)->PositionAt(500).position, CVector2{1050, 1000}));
    EXPECT_EQ(Seen(NOTIFY_CREATE).size(), 1u);
}

}  // namespace
