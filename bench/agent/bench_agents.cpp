// The agent model at work beside plainer ways of doing a part of its job
// (the peers do less; the ratios are reported, not required):
//   agent_update     1,000 walking agents, both copies, at 60 frames a
//                    second (a server tick and AgentAdvance each frame)
//                    against a struct-of-arrays loop integrating the same
//                    straight segments: no cells, timers, second copy,
//                    history or notifications.
//   agent_crowd_box2d 1k and 5k solid agents walking through each other's
//                    way in one world, with contacts (halts and detours),
//                    against Box2D 2.4 moving circles at the same velocities
//                    and reporting their contacts.
//   agent_predict    a pre-encoded stream of ticks (31), walks (42) and
//                    checks (36) for 1,000 agents over 60 simulated seconds,
//                    decoded by the channel decoder, handled and steered at
//                    60 frames a second, against the same decode into arrays
//                    with linear dead reckoning.
// Creations stay below 3000 per world millisecond and ids are dense.
#include "base/rtl/context/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/msg/agentmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs three workloads, each once through the agent model and once through a simpler peer given
// the same starting data. The model side works on whichever property context is current, so a
// Model must exist before agents are created or advanced, and one must be gone before the next is
// built. Walks and Crowd produce repeatable start and target points from fixed seeds, while
// PredictStream encodes one message stream that both predict benchmarks decode. The update and
// crowd loops simulate 960 ms per iteration and start over before their walks run too long; the
// predict loops replay the full 60 seconds each time.
constexpr float WORLD_HALF = 32768.0f;
constexpr uint32_t FRAME_MS = 16;
constexpr uint32_t FRAMES = 60;

void NotifyNothing(const AgentNotification&) {}
// The last two outputs are left untouched, so they keep whatever the caller put there.
void Factory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = NotifyNothing;
    *object = nullptr;
}

// An agent model of its own, current while the benchmark runs.
struct Model {
    PropContext* context;
    Model() {
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        // Made current before the agent calls that follow, which take no context argument.
        PropContextSet(context);
        AgentSetWorldBounds(-WORLD_HALF, -WORLD_HALF, WORLD_HALF, WORLD_HALF);
        for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
            AgentRegisterDef(def, Factory);
        AgentDisableSyncCheck();
    }
    ~Model() {
        // Agents are cleared while their context is still current and alive; only then is it
        // destroyed and the current pointer reset, so that it does not dangle.
        AgentClearAll(1);
        PropContextDestroy(context);
        PropContextSet(nullptr);
    }
};

AgentRecvCreate CreateMsg(uint32_t id, float x, float y, float speed, uint32_t flags, float radius,
                          uint32_t segmentStartMs) {
    // The message id is not set here, so it has to come from the record type's own initialisers:
    // Handle picks the handler by it, and the encoded stream carries it.
    AgentRecvCreate r{};
    r.agent = id;
    r.agentDef = 1;
    r.flags = flags;
    r.position[0] = x;
    r.position[1] = y;
    r.facingDir[0] = 1;
    r.facing = 1;
    r.maxSpeed = speed;
    r.moveSpeed = 1;
    // Copies the bits of the float without converting its value.
    std::memcpy(&r.boundingRadius, &radius, 4);
    r.segmentStartMs = segmentStartMs;
    // Zero would be a real point in the middle of the world, so unused points are filled with the
    // invalid coordinate explicitly.
    r.targetPoint[0] = r.targetPoint[1] = AGENT_INVALID_COORD;
    r.segmentPoint[0] = r.segmentPoint[1] = AGENT_INVALID_COORD;
    return r;
}

AgentRecvMove MoveMsg(uint32_t id, float x, float y) {
    AgentRecvMove m{};
    m.agent = id;
    m.target[0] = x;
    m.target[1] = y;
    return m;
}

template <class Record>
void Handle(const Record& record) {
    // Calls the handler directly with the record, bypassing encoding and decoding, so agent_update
    // measures no message work.
    AgentMsgHandler(record.id)(&record, nullptr);
}

// Where agent i starts and where it walks: a grid, each walking 3000 units
// at 50 units a second (a minute).
struct Walk {
    float x, y, tx, ty, speed;
};
std::vector<Walk> Walks(uint32_t n) {
    std::vector<Walk> walks(n);
    std::mt19937 random(n);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    for (uint32_t i = 0; i < n; ++i) {
        // Rows of 100 agents, 320 units apart: agent index 250 starts at x = -16000 + 50 * 320 = 0
        // and y = -16000 + 2 * 320 = -15360. Even after 3000 units of walking all stay inside the
        // world bounds.
        const float x = -16000.0f + float(i % 100) * 320.0f, y = -16000.0f + float(i / 100) * 320.0f;
        const float a = angle(random);
        walks[i] = {x, y, x + 3000 * std::cos(a), y + 3000 * std::sin(a), 50};
    }
    return walks;
}

// --- agent_update --------------------------------------------------------------------

constexpr uint32_t UPDATE_AGENTS = 1000;

void UpdateOurs(benchmark::State& state) {
    const uint32_t n = UPDATE_AGENTS;
    const std::vector<Walk> walks = Walks(n);
    auto model = std::make_unique<Model>();
    uint32_t simulated = 0;
    const auto build = [&] {
        // The old model must go first. Assigning over it would construct the new one before
        // destroying the old, whose destructor would then set the current context to null.
        model.reset();
        model = std::make_unique<Model>();
        for (uint32_t i = 0; i < n; ++i) {
            Handle(CreateMsg(i + 1, walks[i].x, walks[i].y, walks[i].speed, 0, 0, AgentGetTimeMs()));
            Handle(MoveMsg(i + 1, walks[i].tx, walks[i].ty));
        }
        simulated = 0;
    };
    build();
    for (auto _ : state) {
        // A walk lasts 60000 ms. Iterations add 960 ms, so the rebuild comes after 53 of them, at
        // 50880 ms, and the timed frames all have agents under way.
        if (simulated > 50000) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        for (uint32_t f = 0; f < FRAMES; ++f) {
            AgentServerTick(FRAME_MS);
            AgentAdvance(FRAME_MS);
        }
        simulated += FRAMES * FRAME_MS;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * n);
}

// The same segments as plain arrays: position, velocity, time left.
struct Arrays {
    std::vector<float> x, y, vx, vy, tx, ty;
    std::vector<int32_t> left;
    // Positions are stored before Aim is called, since Aim measures the distance from them.
    void Start(const std::vector<Walk>& walks) {
        const size_t n = walks.size();
        x.resize(n), y.resize(n), vx.resize(n), vy.resize(n), tx.resize(n), ty.resize(n), left.resize(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = walks[i].x, y[i] = walks[i].y;
            Aim(uint32_t(i), walks[i].tx, walks[i].ty, walks[i].speed);
        }
    }
    void Aim(uint32_t i, float toX, float toY, float speed) {
        const float dx = toX - x[i], dy = toY - y[i], d = std::sqrt(dx * dx + dy * dy);
        tx[i] = toX, ty[i] = toY;
        // Closer than one unit the agent stops where it is, without being moved onto the target;
        // this also keeps the division below away from zero.
        if (d < 1) {
            vx[i] = vy[i] = 0;
            left[i] = 0;
            return;
        }
        vx[i] = dx / d * speed, vy[i] = dy / d * speed;
        // Travel time in whole ms, rounded down: 3000 units at 50 a second give 60000.
        left[i] = int32_t(d * 1000 / speed);
    }
    void Frame(uint32_t ms) {
        const float dt = float(ms) / 1000.0f;
        for (size_t i = 0; i < x.size(); ++i) {
            if (left[i] <= 0)
                continue;
            left[i] -= int32_t(ms);
            // The last step lands exactly on the target, which discards the rounding gathered on
            // the way. With 10 ms left, a 16 ms frame brings it to -6 and the agent is placed on
            // the target.
            if (left[i] <= 0) {
                x[i] = tx[i], y[i] = ty[i];
            } else {
                x[i] += vx[i] * dt;
                y[i] += vy[i] * dt;
            }
        }
    }
};

void UpdatePeer(benchmark::State& state) {
    const uint32_t n = UPDATE_AGENTS;
    const std::vector<Walk> walks = Walks(n);
    Arrays arrays;
    arrays.Start(walks);
    uint32_t simulated = 0;
    for (auto _ : state) {
        if (simulated > 50000) {
            // Restarting only refills the arrays and stays within the timing, whereas the model's
            // rebuild is paused out of it.
            arrays.Start(walks);
            simulated = 0;
        }
        for (uint32_t f = 0; f < FRAMES; ++f)
            arrays.Frame(FRAME_MS);
        simulated += FRAMES * FRAME_MS;
        benchmark::DoNotOptimize(arrays.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * n);
}

// --- agent_crowd_box2d ---------------------------------------------------------------

constexpr float CROWD_RADIUS = 20.0f;
constexpr float CROWD_SPEED = 100.0f;

// A dense square: agents 120 units apart (their bodies, 96 across, do not
// touch at the start) walk to random points of it, through each other's way.
std::vector<Walk> Crowd(uint32_t n) {
    std::vector<Walk> walks(n);
    // The smallest square grid that holds n agents: 1000 give a side of 32 and an extent of 3840
    // units, 5000 give 71 and 8520. The seed depends on n alone, so both sides get the same crowd.
    const uint32_t side = uint32_t(std::ceil(std::sqrt(float(n))));
    const float extent = float(side) * 120.0f;
    std::mt19937 random(n + 7);
    std::uniform_real_distribution<float> coord(0, extent);
    for (uint32_t i = 0; i < n; ++i)
        walks[i] = {float(i % side) * 120.0f, float(i / side) * 120.0f, coord(random), coord(random), CROWD_SPEED};
    return walks;
}

void CrowdOurs(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const std::vector<Walk> walks = Crowd(n);
    std::unique_ptr<Model> model;
    uint32_t simulated = 0;
    const auto build = [&] {
        model.reset();
        model = std::make_unique<Model>();
        // The crowd walks in the server's world alone: one world's work.
        for (uint32_t i = 0; i < n; ++i) {
            AgentCreateParams p;
            p.agent = i + 1;
            p.agentDef = 1;
            p.flags = AGENT_FLAG_SOLID;
            p.position = {{walks[i].x, walks[i].y}, 0, 0};
            p.facing = 1;
            p.maxSpeed = CROWD_SPEED;
            p.moveSpeed = 1;
            p.boundingRadius = CROWD_RADIUS;
            p.segmentStartMs = AgentGetTimeMs();
            // The pointer is not kept: the agent is found again by world and id below, and goes
            // with the model.
            new CAgent(WORLD_SYNC, p);
            // Its other copy stands still: every agent has both.
            new CAgent(WORLD_PREDICTED, p);
        }
        for (uint32_t i = 0; i < n; ++i)
            AgentFindCopy(WORLD_SYNC, i + 1)->MoveTo({{walks[i].tx, walks[i].ty}, 0, 0}, 0, -1);
        // Run once within the untimed build, so that notifications from creating and starting the
        // crowd are not left for the first timed frame.
        AgentGetContext()->notifyQueue.Run();
        simulated = 0;
    };
    build();
    for (auto _ : state) {
        // Reached after 21 iterations, at 20160 ms, by when an agent has covered at most 2016
        // units.
        if (simulated > 20000) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        for (uint32_t f = 0; f < FRAMES; ++f) {
            AgentWorldAdvance(WORLD_SYNC, FRAME_MS);
            AgentGetContext()->notifyQueue.Run();
        }
        simulated += FRAMES * FRAME_MS;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * n);
}

struct ContactCounter : b2ContactListener {
    // Keeps counting across rebuilds; it serves as a result the compiler must keep, not as a count
    // per run.
    uint64_t begun = 0;
    void BeginContact(b2Contact*) override { ++begun; }
};

void CrowdPeer(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const std::vector<Walk> walks = Crowd(n);
    std::unique_ptr<b2World> world;
    std::vector<b2Body*> bodies;
    ContactCounter contacts;
    uint32_t simulated = 0;
    const auto build = [&] {
        world = std::make_unique<b2World>(b2Vec2(0, 0));
        world->SetContactListener(&contacts);
        bodies.assign(n, nullptr);
        b2CircleShape circle;
        // One shape on the stack serves all bodies, because CreateFixture clones it.
        circle.m_radius = CROWD_RADIUS + 28.0f;   // the body radius our agents meet at
        for (uint32_t i = 0; i < n; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;   // kinematic bodies report no contacts with each other
            def.position.Set(walks[i].x, walks[i].y);
            bodies[i] = world->CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            // A sensor reports contacts but gets no collision response, so the bodies pass through
            // each other and stay on course.
            fixture.isSensor = true;
            bodies[i]->CreateFixture(&fixture);
        }
        simulated = 0;
    };
    build();
    for (auto _ : state) {
        if (simulated > 20000) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        for (uint32_t f = 0; f < FRAMES; ++f) {
            // Velocities are aimed afresh each frame. A step covers 1.6 units, so a body 1.2 units
            // away overshoots by 0.4, is then within one unit and stops instead of swinging about
            // its target.
            for (uint32_t i = 0; i < n; ++i) {
                const b2Vec2 p = bodies[i]->GetPosition();
                b2Vec2 d(walks[i].tx - p.x, walks[i].ty - p.y);
                const float length = d.Length();
                if (length < 1) {
                    bodies[i]->SetLinearVelocity(b2Vec2(0, 0));
                    continue;
                }
                d *= CROWD_SPEED / length;
                bodies[i]->SetLinearVelocity(d);
            }
            // One velocity and one position iteration are enough, as sensors leave no contact
            // constraints to solve. The 1.6 units a step also stay under Box2D's default limit of
            // 2 units of movement per step.
            world->Step(float(FRAME_MS) / 1000.0f, 1, 1);
        }
        simulated += FRAMES * FRAME_MS;
        benchmark::DoNotOptimize(contacts.begun);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * n);
}

// --- agent_predict -------------------------------------------------------------------

constexpr uint32_t PREDICT_AGENTS = 1000;
constexpr uint32_t TICK_MS = 50;
constexpr uint32_t PREDICT_MS = 60000;
constexpr uint32_t SERVER_KEY = 0x5e;
constexpr uint32_t PEER_CHANNEL = 6;

// The stream cut at every tick: the bytes up to and with each tick.
struct Stream {
    std::vector<std::vector<uint8_t>> chunks;
};

// The server side of the channel is used for encoding alone, so its handler accepts a record and
// does nothing.
int IgnoreOnServer(const void*, void*) { return 1; }

// The handler is a plain function that cannot capture the arrays, so they reach it through this
// pointer. It does not own them, and it must be set before anything is decoded on the peer
// channel.
Arrays* s_peer = nullptr;
float s_peerSpeed = 50;

// Ids run from 1, so agent k uses slot k - 1; the arrays must already be sized, as no index is
// checked. A move aims from wherever dead reckoning has brought the agent. Ticks and checks are
// decoded but change nothing.
int PeerHandler(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    Arrays& a = *s_peer;
    if (id == AGENT_RECV_CREATE) {
        const AgentRecvCreate m = AgentRecvCreateDecode(record);
        const uint32_t i = m.agent - 1;
        a.x[i] = m.position[0], a.y[i] = m.position[1];
        a.left[i] = 0;
    } else if (id == AGENT_RECV_MOVE) {
        const AgentRecvMove m = AgentRecvMoveDecode(record);
        a.Aim(m.agent - 1, m.target[0], m.target[1], s_peerSpeed);
    }
    return 1;
}

const Stream& PredictStream() {
    static const Stream s_stream = [] {
        AgentMsgRegister();
        MsgTestingRegister(AGENT_MSG_CHANNEL, SERVER_KEY, AgentMsgRecvTable(), AgentMsgSendTable(), IgnoreOnServer);
        // The two tables trade places compared with the registration above, because this channel
        // decodes what the server channel encodes.
        MsgTestingRegister(PEER_CHANNEL, 0, AgentMsgSendTable(), AgentMsgRecvTable(), PeerHandler);
        uint32_t bytes = 0;
        MsgChannel* server = MsgChannelAcquire(AGENT_MSG_CHANNEL, SERVER_KEY, &bytes);
        Stream stream;
        std::vector<uint8_t> chunk;
        // Encodes one record into a scratch buffer and appends the bytes used to the current
        // chunk, so records reach the decoder in the order of the add calls.
        const auto add = [&](const void* record, uint32_t size) {
            uint8_t wire[MSG_MAX_BUFFER_SIZE];
            const uint32_t n = MsgEncodeRecord(server, size, record, wire);
            chunk.insert(chunk.end(), wire, wire + n);
        };
        std::mt19937 random(117);
        std::uniform_real_distribution<float> offset(-400, 400);
        std::vector<float> x(PREDICT_AGENTS), y(PREDICT_AGENTS);
        for (uint32_t i = 0; i < PREDICT_AGENTS; ++i) {
            x[i] = -16000.0f + float(i % 40) * 800.0f, y[i] = -16000.0f + float(i / 40) * 800.0f;
            const AgentRecvCreate create = CreateMsg(i + 1, x[i], y[i], 50, 0, 0, 0);
            // The creations are added before the first tick and so share its chunk: each agent
            // exists before a move or a check names it.
            add(&create, sizeof create);
        }
        // 1200 ticks, hence 1200 chunks. Within a chunk the tick comes first, then the moves, then
        // the checks.
        for (uint32_t t = TICK_MS, tick = 0; t <= PREDICT_MS; t += TICK_MS, ++tick) {
            AgentRecvTick msg{};
            msg.elapsedMs = TICK_MS;
            add(&msg, sizeof msg);
            // Every agent is sent somewhere new every 2 s, 25 at each tick.
            for (uint32_t i = tick % 40; i < PREDICT_AGENTS; i += 40) {
                // Tick 3 picks i = 3, 43, up to 963. Targets lie within 400 units of the starting
                // point on each axis, not of the current position, so agents do not drift away
                // over the minute.
                const AgentRecvMove move = MoveMsg(i + 1, x[i] + offset(random), y[i] + offset(random));
                add(&move, sizeof move);
            }
            // And checked every second, 50 at each tick.
            for (uint32_t i = tick % 20; i < PREDICT_AGENTS; i += 20) {
                AgentRecvCheck check{};
                check.agent = i + 1;
                add(&check, sizeof check);
            }
            stream.chunks.push_back(std::move(chunk));
            // A moved-from vector is valid but its content is unspecified; clearing it makes sure
            // the next chunk starts empty.
            chunk.clear();
        }
        MsgChannelRelease(server);
        return stream;
    }();
    return s_stream;
}

// Three frames of 60 a second to each 50 ms tick.
constexpr uint32_t FRAME_STEPS[3] = {17, 16, 17};

void PredictOurs(benchmark::State& state) {
    // Must come before the channel is acquired: the first call also registers both channels. It
    // keeps the encoding out of the timed loop as well.
    const Stream& stream = PredictStream();
    uint32_t bytes = 0;
    MsgChannel* client = MsgChannelAcquire(AGENT_MSG_CHANNEL, 0, &bytes);
    // Acquiring the channel reports the size the decoder's record buffer needs.
    std::vector<uint8_t> record(bytes);
    for (auto _ : state) {
        // A new model for each replay, since the stream creates the same ids every time. Building
        // and destroying it is part of the measured time, and the decoder starts over with it.
        Model model;
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        for (const std::vector<uint8_t>& chunk : stream.chunks) {
            MsgDecode(&decoder, client, record.data(), uint32_t(record.size()), chunk.data(), uint32_t(chunk.size()),
                      nullptr);
            for (uint32_t ms : FRAME_STEPS)
                AgentAdvance(ms);
        }
    }
    MsgChannelRelease(client);
    // One item is one agent simulated for one second, 60000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * PREDICT_AGENTS * (PREDICT_MS / 1000));
}

void PredictPeer(benchmark::State& state) {
    const Stream& stream = PredictStream();
    uint32_t bytes = 0;
    MsgChannel* channel = MsgChannelAcquire(PEER_CHANNEL, 0, &bytes);
    std::vector<uint8_t> record(bytes);
    Arrays arrays;
    s_peer = &arrays;
    for (auto _ : state) {
        // Sizes the arrays and leaves all agents at rest: start and target coincide, so Aim sets
        // zero velocity and no time left until the stream's moves arrive.
        arrays.Start(std::vector<Walk>(PREDICT_AGENTS, Walk{0, 0, 0, 0, 50}));
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        for (const std::vector<uint8_t>& chunk : stream.chunks) {
            MsgDecode(&decoder, channel, record.data(), uint32_t(record.size()), chunk.data(), uint32_t(chunk.size()),
                      nullptr);
            for (uint32_t ms : FRAME_STEPS)
                arrays.Frame(ms);
        }
        benchmark::DoNotOptimize(arrays.x.data());
    }
    // Cleared before the local arrays it points to go out of scope.
    s_peer = nullptr;
    MsgChannelRelease(channel);
    state.SetItemsProcessed(int64_t(state.iterations()) * PREDICT_AGENTS * (PREDICT_MS / 1000));
}

}  // namespace

// Times per iteration compare only within a pair: an update or crowd iteration covers 960
// simulated ms, a predict iteration 60 seconds.
BENCHMARK(UpdateOurs)->Name("agent_update_1k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(UpdatePeer)->Name("agent_update_1k/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CrowdOurs)->Name("agent_crowd_box2d/ours")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(CrowdPeer)->Name("agent_crowd_box2d/peer")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(PredictOurs)->Name("agent_predict/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PredictPeer)->Name("agent_predict/peer")->Unit(benchmark::kMillisecond);
