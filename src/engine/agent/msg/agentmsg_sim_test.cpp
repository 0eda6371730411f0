// The client against a simulated server, in one process: the server runs
// our own agent model as the authority (its server copies) and sends what
// it does through the real encoder; the bytes reach the client's channel
// decoder after a seeded latency and jitter, in order, and stop for a while
// as a stalled server's would. The client advances at 60 frames a second.
// Whatever the delays: no position check fails, the stall is reported once
// and its end once, and once the server is quiet every predicted copy and
// every server copy of the client stand on the server's own points.
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log_testing.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/msg/agentmsg.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSimServerKey = 0x5f;
constexpr uint32_t kSimAgents = 40;
constexpr uint32_t kSimTickMs = 50;
// Ticks fall on multiples of 50 ms, so those from 3000 to 4650 are left out, 34 in number. The
// next one goes out at 4700, 1750 ms after the one at 2950.
constexpr uint32_t kSimStallAt = 3000, kSimStallMs = 1700;
constexpr uint32_t kSimEndMs = 16000;

int SimServerIgnores(const void*, void*) { return 1; }
void SimNotify(const AgentNotification&) {}
void SimFactory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = SimNotify;
    *object = nullptr;
}

// Points at the running simulation's m_sent and is null outside one. SimRecordSend does not test
// it, so the client may send only while an AgentSim lives.
std::vector<uint32_t>* s_simSent = nullptr;
void SimRecordSend(MsgConn*, uint32_t, const void* record) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    s_simSent->push_back(id);
}

struct SimCase {
    // One generator seeded with this draws the homes, targets, start times and jitter in turn, so
    // a draw added anywhere changes those after it.
    uint32_t seed;
    uint32_t latencyMs;
    uint32_t jitterMs;
};

class AgentSim {
public:
    explicit AgentSim(const SimCase& c) : m_case(c), m_random(c.seed) {
        // Done once per process, since the test builds five simulations, and before a channel is
        // acquired below. What the client receives is what the server sends, so the mirrored rows
        // let the encoder write the client's receive messages.
        static const bool s_mirrored = [] {
            AgentMsgRegister();
            MsgTestingRegister(AGENT_MSG_CHANNEL, kSimServerKey, AgentMsgRecvTable(), AgentMsgSendTable(),
                               SimServerIgnores);
            return true;
        }();
        EXPECT_TRUE(s_mirrored);
        m_encoder = MsgChannelAcquire(AGENT_MSG_CHANNEL, kSimServerKey, &m_serverBytes);
        m_decoder = MsgChannelAcquire(AGENT_MSG_CHANNEL, 0, &m_clientBytes);
        m_record.resize(m_clientBytes);
        MsgDecoderReset(&m_stream);
        m_outer = PropContextGet();
        // The two models share one process and are kept apart by the current context. Both need
        // the same bounds and definitions, or a record that one side accepts could be dropped by
        // the other.
        for (PropContext** context : {&m_server, &m_client}) {
            *context = PropContextCreate(PROP_CREATE_INTERACTIVE);
            PropContextSet(*context);
            AgentSetWorldBounds(0, 0, 4000, 4000);
            for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
                AgentRegisterDef(def, SimFactory);
        }
        s_simSent = &m_sent;
        // The pointer is made up: SimRecordSend ignores its connection argument. The loop above
        // has left the client's context current.
        AgentSetMsgConn(reinterpret_cast<MsgConn*>(uintptr_t(1)), SimRecordSend);
    }
    ~AgentSim() {
        for (PropContext* context : {m_server, m_client}) {
            // AgentClearAll works on the current context, so each is made current before its
            // agents go. The caller's context comes back after both are destroyed.
            PropContextSet(context);
            AgentClearAll(1);
            PropContextDestroy(context);
        }
        PropContextSet(m_outer);
        s_simSent = nullptr;
        MsgChannelRelease(m_encoder);
        MsgChannelRelease(m_decoder);
    }

    void Run() {
        std::uniform_real_distribution<float> coord(300, 3700), step(-400, 400);
        std::uniform_int_distribution<uint32_t> when(100, 6000);
        struct Walk {
            uint32_t at, agent;
            float x, y;
        };
        std::vector<Walk> walks;
        std::vector<CVector2> home(kSimAgents + 1);
        OnServer([&] {
            for (uint32_t id = 1; id <= kSimAgents; ++id) {
                home[id] = {coord(m_random), coord(m_random)};
                Send(CreateRecord(id, home[id]));
                // Two walks each, their targets further apart (and from
                // home) than the 25 units a resting predicted copy may lie
                // off its server's point.
                std::vector<CVector2> points = {home[id]};
                for (int k = 0; k < 2; ++k) {
                    CVector2 to;
                    bool near;
                    do {
                        to = {home[id].x + step(m_random), home[id].y + step(m_random)};
                        near = false;
                        for (const CVector2& p : points)
                            near |= std::hypot(to.x - p.x, to.y - p.y) < 60;
                    } while (near);
                    points.push_back(to);
                    // The two times are drawn independently, so the second target may be ordered
                    // before the first, or while the agent is still walking to it.
                    walks.push_back({when(m_random), id, to.x, to.y});
                }
            }
        });
        uint32_t serverClock = 0, nextCheck = 1000;
        for (uint32_t now = 1; now <= kSimEndMs; ++now) {
            const bool stalled = now >= kSimStallAt && now < kSimStallAt + kSimStallMs;
            // The last tick leaves at 15000. The longest delay among the cases is 20 + 300 ms, so
            // the final second empties the wire and gives the predicted copies time to settle.
            if (now % kSimTickMs == 0 && !stalled && now + 1000 <= kSimEndMs) {
                OnServer([&] {
                    // Counts only the ticks sent and so stands still in the stall: it reads 2950
                    // before it and 3000 at 4700. A walk due at 2980 therefore starts at 4700.
                    serverClock += kSimTickMs;
                    AgentRecvTick tick{};
                    tick.elapsedMs = kSimTickMs;
                    // The tick goes first, so the moves and check words after it belong to the new
                    // clock on both sides.
                    Send(tick, now);
                    for (const Walk& w : walks) {
                        // Open below and closed above, so a walk falls into one tick only: one due
                        // at 1000 goes with the tick that ends at 1000, not with the next.
                        if (w.at > serverClock - kSimTickMs && w.at <= serverClock)
                            Send(MoveRecord(w.agent, w.x, w.y), now);
                    }
                    if (serverClock >= nextCheck) {
                        nextCheck += 1000;
                        for (uint32_t id = 1; id <= kSimAgents; ++id) {
                            AgentRecvCheck check{};
                            check.agent = id;
                            // Taken from the server's model after this step's moves, which Send
                            // has already applied. The client compares it after decoding the same
                            // messages in the same order.
                            check.check = AgentMsgCheckWord(id);
                            Send(check, now);
                        }
                    }
                });
            }
            if (now % 16 == 0) {
                PropContextSet(m_client);
                while (!m_wire.empty() && m_wire.front().due <= now) {
                    const std::vector<uint8_t>& bytes = m_wire.front().bytes;
                    ASSERT_TRUE(MsgDecode(&m_stream, m_decoder, m_record.data(), uint32_t(m_record.size()),
                                          bytes.data(), uint32_t(bytes.size()), nullptr));
                    // The reference bytes points into the front packet, so the packet goes only
                    // after the decode.
                    m_wire.pop_front();
                }
                AgentAdvance(16);
            }
        }
        ASSERT_TRUE(m_wire.empty());
        // Quiet: compare both copies of the client with the server's.
        for (uint32_t id = 1; id <= kSimAgents; ++id) {
            PropContextSet(m_server);
            const CAgent* truth = AgentFindCopy(WORLD_SYNC, id);
            ASSERT_NE(truth, nullptr);
            EXPECT_FALSE(truth->IsMoving());
            const CVector2 at = truth->Point().position;
            PropContextSet(m_client);
            const CAgent* server = AgentFindCopy(WORLD_SYNC, id);
            const CAgent* predicted = AgentFindCopy(WORLD_PREDICTED, id);
            ASSERT_TRUE(server && predicted) << id;
            // The predicted world has its own clock, so the position is asked for at that clock's
            // time.
            const CVector2 p = predicted->PositionAt(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time()).position;
            EXPECT_TRUE(AgentSamePosition(server->Point().position, at)) << id;
            EXPECT_TRUE(AgentSamePosition(p, at)) << "agent " << id << " at " << p.x << "," << p.y << " not "
                                                  << at.x << "," << at.y;
            EXPECT_FALSE(predicted->IsMoving()) << id;
        }
    }

    std::vector<uint32_t> m_sent;

private:
    template <class Fn>
    void OnServer(Fn fn) {
        PropContextSet(m_server);
        fn();
    }
    // Applied to the server's own model, then on the wire with a delay;
    // the stream keeps its order.
    template <class Record>
    void Send(const Record& record, uint32_t now = 0) {
        // Handlers act on the current context, so Send must run inside OnServer; otherwise the
        // client's model would get the record at once, without the delay.
        AgentMsgHandler(record.id)(&record, nullptr);
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_encoder, sizeof record, &record, wire);
        uint32_t due = now + m_case.latencyMs;
        if (m_case.jitterMs)
            due += std::uniform_int_distribution<uint32_t>(0, m_case.jitterMs)(m_random);
        // A packet may not overtake the one before it. With latency 20 and jitter 300, one sent at
        // 1000 that draws 290 is due at 1310; one sent at 1050 that draws 10 is raised from 1080
        // to 1310.
        if (!m_wire.empty() && m_wire.back().due > due)
            due = m_wire.back().due;
        m_wire.push_back({due, std::vector<uint8_t>(wire, wire + n)});
    }
    static AgentRecvCreate CreateRecord(uint32_t id, const CVector2& at) {
        AgentRecvCreate r{};
        r.agent = id;
        r.agentDef = 1 + id % 5;
        r.position[0] = at.x;
        r.position[1] = at.y;
        r.facingDir[0] = 1;
        r.facing = 1;
        r.maxSpeed = 100 + float(id % 4) * 50;
        r.moveSpeed = 1;
        // Together with the end time of 0 this creates an agent at rest, with neither target nor
        // segment.
        r.targetPoint[0] = r.targetPoint[1] = AGENT_INVALID_COORD;
        r.segmentPoint[0] = r.segmentPoint[1] = AGENT_INVALID_COORD;
        return r;
    }
    static AgentRecvMove MoveRecord(uint32_t id, float x, float y) {
        AgentRecvMove m{};
        m.agent = id;
        m.target[0] = x;
        m.target[1] = y;
        return m;
    }

    struct Packet {
        // Milliseconds on Run's clock, never decreasing along the queue, so Run need look only at
        // the front.
        uint32_t due;
        std::vector<uint8_t> bytes;
    };
    SimCase m_case;
    std::mt19937 m_random;
    MsgChannel* m_encoder = nullptr;
    MsgChannel* m_decoder = nullptr;
    uint32_t m_serverBytes = 0, m_clientBytes = 0;
    std::vector<uint8_t> m_record;
    MsgDecoder m_stream;
    std::deque<Packet> m_wire;
    PropContext* m_outer = nullptr;
    PropContext* m_server = nullptr;
    PropContext* m_client = nullptr;
};

TEST(AgentServerSimulation, TheClientEndsOnTheServersPointsWhateverTheDelays) {
    const SimCase cases[] = {{1, 0, 0}, {2, 40, 0}, {3, 60, 40}, {4, 150, 120}, {5, 20, 300}};
    for (const SimCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", latency " << c.latencyMs << ", jitter "
                                        << c.jitterMs);
        LogCapture log;
        AgentSim sim(c);
        sim.Run();
        EXPECT_FALSE(log.Saw(u"out of sync"));
        // The exact list is compared, so a second stall report, or any other message from the
        // client, fails as well.
        EXPECT_EQ(sim.m_sent, (std::vector<uint32_t>{AGENT_MSG_TICKS_STALLED, AGENT_MSG_TICKS_RESUMED}));
    }
}

}  // namespace
