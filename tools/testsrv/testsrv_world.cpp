/*
 * Plays one scripted agent world to a game connection. Scenario lines and faults fill the single
 * global World, which Start arms, Run steps by the wall clock and Stop clears. The server holds
 * its own agent model in a separate context: a record is applied to that model, queued for the
 * client, or both, and sending one without the other is how the two are made to differ. InWorld
 * switches to that context and flushes the queue, so model calls and emitted records belong inside
 * it. Scenario lines must be read before Start, which copies or resets the running state from
 * them.
 */
#include "testsrv_world.h"

#include "toolargs.h"

#include "base/rtl/context/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/msg/agentmsg.h"
#include "game/char/charmsgs.h"
#include "net/msg/msgtext_testing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t CHECK_EVERY_MS = 1000;
constexpr uint32_t FAULT_STALL_AT_MS = 1000;
constexpr float DEFAULT_SPEED = 100;

// The first five members are filled by position in brace lists, so their order must stay; the
// later ones keep their defaults there.
struct AgentLine {
    uint32_t id, def;
    float x, y, speed;
    uint32_t cls = 0;
    bool ownTeam = false;   // else the world's team token
    uint32_t team = 0;
};
// Target point and the world time in ms at which the walk begins. With drift set, the server's
// copy goes there without the client being told, except for the controlled agent.
struct Walk {
    uint32_t id;
    float x, y;
    uint32_t at;
    bool drift;
};
// at is the next due time and moves on by every after a send. every 0 means once; times counts the
// sends left, with 0 for finished and ~0u for without end.
struct Timed {
    uint32_t at, every, times;
    Bytes record;
};
// at is world time, length is wall time: the world clock stands still while the stall lasts. done
// keeps it to once per run.
struct Stall {
    uint32_t at, length;
    bool done;
};

// The members down to badAgent come from the scenario and faults and outlive a run; those after it
// belong to the running world. Start resets most of the latter, but context and random carry over
// to the next run.
struct World {
    bool defined = false;
    uint32_t mission = ~0u;         // ~0: the first game connection's
    uint32_t startId = ~0u;         // ~0: at once, else once the client sends it
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t tickMs = 100;
    std::vector<AgentLine> agents;
    std::vector<Walk> walks;
    std::vector<Timed> timed;       // as the scenario has them
    std::vector<Bytes> first;       // sent before the agents
    uint32_t controlled = 0;
    uint32_t team = 0;              // every agent's team token
    std::vector<Timed> timedRun;    // and as the running world sends them
    std::vector<Stall> stalls;
    uint32_t jitterMs = 0;
    bool driftFault = false, badAgent = false;

    bool running = false;
    PropContext* context = nullptr;
    TestSrvWorldSend send;
    TestSrvWorldLog log;
    uint32_t clock = 0;
    // tickBase is the even schedule; nextTick is the same moment plus any jitter, and is what Run
    // waits for.
    Clock::time_point tickBase, nextTick;
    size_t nextWalk = 0;
    std::map<uint32_t, Walk> announced;   // a drifting agent's last told walk
    std::vector<uint32_t> drifted;        // to be placed where they are once resting
    uint32_t nextCheck = CHECK_EVERY_MS;
    bool quietLogged = false;
    // A fixed seed, so the jitter sequence repeats from one process to the next.
    uint32_t random = 0x2545F491;
    // Filled while InWorld runs its function and emptied by it afterwards.
    std::vector<Bytes> out;
};
World g;

void Notify(const AgentNotification&) {}
// Gives each agent no object and a notify that does nothing: the server needs the agents'
// movement, not a game character behind them.
void Factory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Notify;
    *object = nullptr;
}

bool Float(const std::string& text, float* value) {
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    // Refuses empty text, trailing characters such as 1.5x, and inf, nan or a number too large for
    // a float. The value is written even when the result is false.
    return !text.empty() && !*end && std::isfinite(*value);
}
// The limit of 0x7FFFFFFF also keeps a parsed repeat count clear of ~0u, which means without end.
bool Ms(const std::string& text, uint32_t* value) { return ToolParseNumber(text.c_str(), 0x7FFFFFFF, value); }

template <class Record>
void Emit(const Record& record) {
    // The record goes out as its raw bytes, so the type must be a plain struct laid out exactly as
    // the message record.
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    g.out.emplace_back(p, p + sizeof record);
}
// The server's own copy takes the message as the client's does.
template <class Record>
void Apply(const Record& record) {
    // The handler is looked up by the record's own id. The builders here never set it, so it has
    // to come from the type's initialiser.
    AgentMsgHandler(record.id)(&record, nullptr);
}
template <class Record>
void ApplyAndEmit(const Record& record) {
    Apply(record);
    Emit(record);
}

// Runs fn with the world's agent model current; what it emitted leaves
// afterwards, on the connection's own context.
template <class Fn>
void InWorld(Fn fn) {
    // The caller's context is put back before anything is sent, and the queue is swapped out
    // first, so a record queued during a send cannot disturb the loop over this batch.
    PropContext* old = PropContextGet();
    PropContextSet(g.context);
    fn();
    PropContextSet(old);
    std::vector<Bytes> out;
    out.swap(g.out);
    for (const Bytes& record : out)
        g.send(record.data(), uint32_t(record.size()));
}

CAgent* ServerCopy(uint32_t id) { return AgentFindCopy(WORLD_SYNC, id); }

AgentRecvMove MoveRecord(uint32_t id, float x, float y) {
    AgentRecvMove m{};
    m.agent = id;
    m.target[0] = x;
    m.target[1] = y;
    return m;
}

// An agent at rest from the current world time: no velocity and invalid target points. The world's
// team is read here and not when the agent line is parsed, so a team line may come after the
// agents it covers.
AgentRecvCreate CreateRecord(const AgentLine& a) {
    AgentRecvCreate r{};
    r.agent = a.id;
    r.agentDef = a.def;
    r.defData = a.cls;
    r.teamToken = a.ownTeam ? a.team : g.team;
    r.position[0] = a.x;
    r.position[1] = a.y;
    r.facingDir[0] = 1;
    r.facing = 1;
    r.maxSpeed = a.speed;
    r.moveSpeed = 1;
    r.segmentStartMs = g.clock;
    r.velocity[0] = r.velocity[1] = 0;
    r.targetPoint[0] = r.targetPoint[1] = AGENT_INVALID_COORD;
    r.segmentPoint[0] = r.segmentPoint[1] = AGENT_INVALID_COORD;
    return r;
}

// Fields no agent may have: every one is dropped by the client.
void EmitBadAgents() {
    // One above the highest id in use: agents 3 and 7 give 8.
    uint32_t fresh = 1;
    for (const AgentLine& a : g.agents)
        fresh = std::max(fresh, a.id + 1);
    const AgentLine base = g.agents.empty() ? AgentLine{fresh, 1, g.x0, g.y0, DEFAULT_SPEED} : g.agents[0];
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    AgentRecvCreate dup = CreateRecord(base);   // an agent that exists
    Emit(dup);
    AgentRecvCreate r = CreateRecord({fresh, 1, g.x1 + 5000, g.y0, DEFAULT_SPEED});
    Emit(r);
    r = CreateRecord({fresh, 1, g.x0, g.y0, nan});
    Emit(r);
    r = CreateRecord({AGENT_ID_LIMIT, 1, g.x0, g.y0, DEFAULT_SPEED});
    Emit(r);
    r = CreateRecord({0, 1, g.x0, g.y0, DEFAULT_SPEED});
    Emit(r);
    r = CreateRecord({fresh, 0, g.x0, g.y0, DEFAULT_SPEED});
    Emit(r);
    Emit(MoveRecord(fresh, g.x0, g.y0));
    Emit(MoveRecord(base.id, nan, g.y0));
    Emit(MoveRecord(base.id, inf, inf));
    AgentRecvMaxSpeed speed{};
    speed.agent = base.id;
    speed.maxSpeed = -1;
    Emit(speed);
    AgentRecvRotate rotate{};
    rotate.agent = base.id;
    const float rate = inf;
    // Copied as four raw bytes, so the bit pattern of infinity reaches the record unconverted.
    std::memcpy(&rotate.rotationRate, &rate, 4);
    Emit(rotate);
    AgentRecvDestroy destroy{};
    destroy.agent = fresh;
    Emit(destroy);
    // The count is written by hand: six creates, three moves, a speed, a rotation and a destroy.
    // It has to follow any change to the list above.
    g.log("\"dir\":\"out\",\"fault\":\"bad-agent\",\"messages\":12");
}

// Runs inside InWorld, since it reads the server's copies. Nine significant digits are enough to
// restore a float exactly, so a reader can compare positions without rounding loss.
void LogQuiet() {
    g.log("\"dir\":\"world\",\"quiet\":" + std::to_string(g.clock));
    for (const AgentLine& a : g.agents) {
        const CAgent* copy = ServerCopy(a.id);
        if (!copy)
            continue;
        const CVector2 p = copy->PositionAt(g.clock).position;
        char body[160];
        std::snprintf(body, sizeof body, "\"dir\":\"agent\",\"agent\":%u,\"x\":%.9g,\"y\":%.9g", a.id, double(p.x),
                      double(p.y));
        g.log(body);
    }
}

// One step of the world clock.
void Step() {
    // Time moves first, here and in both models, so whatever follows in the step happens at the
    // new time. A walk at 250 with a tick of 100 therefore starts at 300.
    g.clock += g.tickMs;
    AgentRecvTick tick{};
    tick.elapsedMs = g.tickMs;
    ApplyAndEmit(tick);
    while (g.nextWalk < g.walks.size() && g.walks[g.nextWalk].at <= g.clock) {
        const Walk& w = g.walks[g.nextWalk++];
        // A walk for an agent that no longer exists is used up, not kept for later.
        if (!ServerCopy(w.id))
            continue;
        if (!w.drift) {
            // Remembered so that a later drift can repeat this target to the client.
            g.announced[w.id] = w;
            ApplyAndEmit(MoveRecord(w.id, w.x, w.y));
            continue;
        }
        if (w.id == g.controlled) {
            // The server overrules the walk the client asked for its own
            // character: the character goes elsewhere, and the client is
            // told so, as the authority always tells it; the client has to
            // give up its prediction and follow.
            ApplyAndEmit(MoveRecord(w.id, w.x, w.y));
            g.log("\"dir\":\"world\",\"drift\":" + std::to_string(w.id) + ",\"told\":1");
            continue;
        }
        // Walks elsewhere than the client is told.
        Apply(MoveRecord(w.id, w.x, w.y));
        // The client hears its old target again while the server's copy heads for the new one. If
        // no walk was announced before, it hears nothing, and the difference first shows in the
        // checks.
        auto told = g.announced.find(w.id);
        if (told != g.announced.end())
            Emit(MoveRecord(w.id, told->second.x, told->second.y));
        g.drifted.push_back(w.id);
        g.log("\"dir\":\"world\",\"drift\":" + std::to_string(w.id));
    }
    for (Timed& t : g.timedRun) {
        if (!t.times || t.at > g.clock)
            continue;
        // Queued only: a timed record does not change the server's own copy.
        g.out.push_back(t.record);
        // "every 500 times 3" with a tick of 100 goes out at 500, 1000 and 1500, then times is 0
        // and the entry is skipped. An entry is sent at most once per step, so a period shorter
        // than the tick gives one record per tick.
        if (t.every && t.times != ~0u)
            --t.times;
        else if (!t.every)
            t.times = 0;
        t.at += t.every;
    }
    if (g.clock >= g.nextCheck) {
        g.nextCheck += CHECK_EVERY_MS;
        for (const AgentLine& a : g.agents) {
            if (!ServerCopy(a.id))
                continue;
            AgentRecvCheck check{};
            check.agent = a.id;
            // The check word is taken from the server's copy, so a client whose agent has strayed
            // can notice the mismatch.
            check.check = AgentMsgCheckWord(a.id);
            Emit(check);
        }
        // A drifted agent at rest is given its real place once the checks
        // have told of it.
        std::vector<uint32_t> left;
        // Agents still walking wait for a later check round, and those that are gone are dropped
        // from the list.
        for (uint32_t id : g.drifted) {
            CAgent* copy = ServerCopy(id);
            if (copy && copy->IsMoving()) {
                left.push_back(id);
                continue;
            }
            if (!copy)
                continue;
            AgentRecvPlace place{};
            place.agent = id;
            place.point[0] = copy->Point().position.x;
            place.point[1] = copy->Point().position.y;
            ApplyAndEmit(place);
        }
        g.drifted = left;
    }
    bool moving = false;
    for (const AgentLine& a : g.agents) {
        const CAgent* copy = ServerCopy(a.id);
        moving |= copy && copy->IsMoving();
    }
    // Quiet means no agent moves, no scripted walk is left and no drifted agent awaits its
    // placing. Timed records still to come do not count.
    const bool quiet = !moving && g.nextWalk == g.walks.size() && g.drifted.empty();
    if (quiet && !g.quietLogged)
        LogQuiet();
    // Cleared as soon as something moves, so a walk the client asks for later ends in a fresh set
    // of logged positions.
    g.quietLogged = quiet;
}

}  // namespace

// Takes one scenario line split into words, of which there must be at least one. True means the
// line was taken. False with an error means a bad world line; false with an empty error means the
// line is not one of the world's, and the caller may try it elsewhere.
bool TestSrvWorldLine(const std::vector<std::string>& t,
                      const std::function<const MsgSendRow*(const std::string&)>& messageRow, std::string* error) {
    error->clear();
    const std::string& w = t[0];
    auto bad = [&](const char* why) {
        *error = why;
        return false;
    };
    // Tested ahead of the rectangle form, which begins with the same word. The limits passed stop
    // one short of ~0, as that value stands for "not set" in both fields.
    if (w == "world" && t.size() >= 3 && t[1] == "mission") {
        if (!ToolParseNumber(t[2].c_str(), 0xFFFFFFFEu, &g.mission) ||
            (t.size() != 3 && (t.size() != 5 || t[3] != "after" ||
                               !ToolParseNumber(t[4].c_str(), 0xFFFFFFFEu, &g.startId))))
            return bad("world mission N [after ID]");
        return true;
    }
    if (w == "world") {
        // The strict order of the corners matters later too: clamping a client's point needs a low
        // end that is not above the high end.
        if (t.size() != 5 || !Float(t[1], &g.x0) || !Float(t[2], &g.y0) || !Float(t[3], &g.x1) ||
            !Float(t[4], &g.y1) || !(g.x0 < g.x1) || !(g.y0 < g.y1))
            return bad("world X0 Y0 X1 Y1");
        g.defined = true;
        return true;
    }
    if (w == "agent") {
        AgentLine a{0, 0, 0, 0, DEFAULT_SPEED};
        std::vector<std::string> u = t;
        const char* usage = "agent ID DEF X Y [SPEED] [class CLASS] [team TOKEN]";
        // The class and team suffixes, in either order, each at most once.
        for (bool cls = false, team = false; u.size() >= 3;) {
            // Pairs are taken off the end. "agent 1 1 10 10 team 5 team 6" loses "team 6", then
            // stops at the second team with seven words left, which the length check below
            // refuses. "agent 1 1 10 10 team" loses nothing, and "team" then fails as a speed.
            const std::string& key = u[u.size() - 2];
            if (key == "class" && !cls) {
                if (!ToolParseNumber(u.back().c_str(), 0xFFFFFFFFu, &a.cls))
                    return bad(usage);
                cls = true;
            } else if (key == "team" && !team) {
                if (!ToolParseNumber(u.back().c_str(), 0xFFFFFFFFu, &a.team))
                    return bad(usage);
                a.ownTeam = team = true;
            } else {
                break;
            }
            u.resize(u.size() - 2);
        }
        if ((u.size() != 5 && u.size() != 6) || !Ms(u[1], &a.id) || !Ms(u[2], &a.def) || !Float(u[3], &a.x) ||
            !Float(u[4], &a.y) || (u.size() == 6 && !Float(u[5], &a.speed)))
            return bad(usage);
        if (!a.id || a.id >= AGENT_ID_LIMIT || !a.def || a.def >= AGENT_MAX_DEF_COUNT || !(a.speed > 0))
            return bad("an agent id from 1, a definition from 1 to 8 and a positive speed");
        g.agents.push_back(a);
        return true;
    }
    if (w == "team") {
        if (t.size() != 2 || !ToolParseNumber(t[1].c_str(), 0xFFFFFFFFu, &g.team))
            return bad("team TOKEN");
        return true;
    }
    if (w == "controlled") {
        if (t.size() != 2 || !Ms(t[1], &g.controlled))
            return bad("controlled ID");
        return true;
    }
    if (w == "first") {
        if (t.size() < 3 || t[1] != "game")
            return bad("first game ID FIELDS...");
        const MsgSendRow* row = messageRow(t[2]);
        if (!row)
            return bad("first game ID: no message the server sends");
        std::vector<uint8_t> record;
        std::string why;
        if (!MsgTestingRecordFromText(*row, std::vector<std::string>(t.begin() + 3, t.end()), &record, &why))
            return bad("first game: a field does not fit");
        g.first.push_back(record);
        return true;
    }
    if (w == "walk" || w == "drift") {
        Walk k{0, 0, 0, 0, w == "drift"};
        if (t.size() != 6 || !Ms(t[1], &k.id) || !Float(t[2], &k.x) || !Float(t[3], &k.y) || t[4] != "at" ||
            !Ms(t[5], &k.at))
            return bad("walk|drift ID X Y at MS");
        g.walks.push_back(k);
        // Step walks this list with a single index and stops at the first walk not yet due, so it
        // must stay sorted. The stable sort keeps walks of the same time in scenario order.
        std::stable_sort(g.walks.begin(), g.walks.end(), [](const Walk& a, const Walk& b) { return a.at < b.at; });
        return true;
    }
    if (w == "tick") {
        if (t.size() != 2 || !Ms(t[1], &g.tickMs) || !g.tickMs)
            return bad("tick MS");
        return true;
    }
    if (w == "stall") {
        Stall s{0, 0, false};
        if (t.size() != 5 || t[1] != "at" || !Ms(t[2], &s.at) || t[3] != "for" || !Ms(t[4], &s.length))
            return bad("stall at MS for MS");
        g.stalls.push_back(s);
        return true;
    }
    if (w == "at" || w == "every") {
        Timed timed{0, 0, 1, {}};
        if (t.size() < 4 || !Ms(t[1], &timed.at) || t[2] != "game")
            return bad("at|every MS game ID FIELDS...");
        std::vector<std::string> fields(t.begin() + 4, t.end());
        if (w == "every") {
            timed.every = timed.at;
            timed.times = ~0u;
            // A closing "times N" is cut off before the fields are read: "every 500 game ID 1 2
            // times 3" leaves the fields 1 and 2.
            if (fields.size() >= 2 && fields[fields.size() - 2] == "times") {
                if (!Ms(fields.back(), &timed.times))
                    return bad("times N");
                fields.resize(fields.size() - 2);
            }
            // Step reads a period of 0 as "send once", so it cannot stand for a repeating record.
            if (!timed.every)
                return bad("every takes a period above 0");
        }
        // The record is built while the scenario is read, so a bad field is reported before any
        // client connects, and each repeat sends the same bytes.
        const MsgSendRow* row = messageRow(t[3]);
        std::string why;
        if (!row || !MsgTestingRecordFromText(*row, fields, &timed.record, &why)) {
            *error = row ? why : "unknown message " + t[3];
            return false;
        }
        g.timed.push_back(timed);
        return true;
    }
    return false;
}

// Adds a fault to whatever the scenario set up. A name not listed here changes nothing.
void TestSrvWorldSetFault(const std::string& name, uint32_t argument) {
    if (name == "stall")
        g.stalls.push_back({FAULT_STALL_AT_MS, argument, false});
    else if (name == "jitter")
        g.jitterMs = argument;
    else if (name == "drift")
        g.driftFault = true;
    else if (name == "bad-agent")
        g.badAgent = true;
}

// A rectangle, an agent or a timed record makes a world; walks, stalls or first records alone do
// not.
bool TestSrvWorldDefined() { return g.defined || !g.agents.empty() || !g.timed.empty(); }

bool TestSrvWorldRunsFor(uint32_t helloMission) { return g.mission == ~0u || g.mission == helloMission; }

uint32_t TestSrvWorldStartId() { return g.startId; }

void TestSrvWorldStart(TestSrvWorldSend send, TestSrvWorldLog log) {
    // One world runs at a time. The refusal goes to the newcomer's own log, and the running world
    // keeps its callbacks.
    if (g.running) {
        log("\"dir\":\"world\",\"error\":\"the world runs on another connection\"");
        return;
    }
    // Both callbacks are used until Stop has finished, so what they capture must live that long.
    g.send = std::move(send);
    g.log = std::move(log);
    if (!g.defined) {
        // Wide enough for any agent line.
        g.x0 = g.y0 = -32768;
        g.x1 = g.y1 = 32768;
    }
    if (g.driftFault && !g.agents.empty()) {
        // The walk stays in g.walks for later runs; without this reset each new run would add
        // another.
        g.driftFault = false;   // one walk, for every world that runs
        // The first agent walks off to the world's middle at 1500 ms.
        const AgentLine& a = g.agents[0];
        g.walks.push_back({a.id, (g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, 1500, true});
        std::stable_sort(g.walks.begin(), g.walks.end(), [](const Walk& x, const Walk& y) { return x.at < y.at; });
    }
    // Made once and reused: Stop clears the agents out of it but keeps the context.
    if (!g.context)
        g.context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    g.running = true;
    g.clock = 0;
    // Step changes due times and counts in this copy, so the next run starts again from the
    // scenario's values.
    g.timedRun = g.timed;
    g.announced.clear();
    g.drifted.clear();
    for (Stall& s : g.stalls)
        s.done = false;
    g.nextWalk = 0;
    g.nextCheck = CHECK_EVERY_MS;
    g.quietLogged = false;
    g.tickBase = g.nextTick = Clock::now() + std::chrono::milliseconds(g.tickMs);
    // Bounds, definitions and the time come before the agents, and the scenario's first records go
    // between the time and the agents. The bad agents come last, once the real ones exist to be
    // duplicated.
    InWorld([] {
        AgentSetWorldBounds(g.x0, g.y0, g.x1, g.y1);
        for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
            AgentRegisterDef(def, Factory);
        AgentRecvSetTime time{};
        time.timeMs = g.clock;
        ApplyAndEmit(time);
        for (const Bytes& record : g.first)
            g.out.push_back(record);
        for (const AgentLine& a : g.agents)
            ApplyAndEmit(CreateRecord(a));
        if (g.badAgent)
            EmitBadAgents();
    });
    char body[200];
    std::snprintf(body, sizeof body, "\"dir\":\"world\",\"start\":[%.9g,%.9g,%.9g,%.9g],\"agents\":%zu,\"tick\":%u",
                  double(g.x0), double(g.y0), double(g.x1), double(g.y1), g.agents.size(), g.tickMs);
    g.log(body);
}

void TestSrvWorldClientMessage(uint32_t id, const void* record) {
    // Without a controlled agent the client's walk requests have no effect.
    if (!g.running || !g.controlled)
        return;
    float x, y;
    if (id == CHAR_CMSG_MOVE_WALK) {
        const CharSendMoveWalk msg = CharSendMoveWalkDecode(record);
        x = msg.point[0];
        y = msg.point[1];
    } else if (id == CHAR_CMSG_MOVE_TO_POINT) {
        const CharSendMoveToPoint msg = CharSendMoveToPointDecode(record);
        // The destination is the position plus the vector: (100, 50) with (30, -10) gives (130,
        // 40).
        x = msg.position[0] + msg.vector[0];
        y = msg.position[1] + msg.vector[1];
    } else {
        return;
    }
    // The client's point is outside input like any other: the world keeps
    // its own rectangle.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // Clamping would let a NaN through, as it compares false with both ends, so the finite test
    // has to come first.
    x = std::clamp(x, g.x0, g.x1);
    y = std::clamp(y, g.y0, g.y1);
    const uint32_t agent = g.controlled;
    // Takes effect at the current world time, between two ticks, and the client gets the move back
    // as the server's answer.
    InWorld([agent, x, y] {
        if (ServerCopy(agent))
            ApplyAndEmit(MoveRecord(agent, x, y));
    });
    char body[160];
    std::snprintf(body, sizeof body, "\"dir\":\"world\",\"walk\":%u,\"to\":[%.9g,%.9g],\"at\":%u", agent, double(x),
                  double(y), g.clock);
    g.log(body);
}

void TestSrvWorldStop() {
    if (!g.running)
        return;
    g.running = false;
    // Has to run with the world's context current, since it is that model's agents that are to go.
    InWorld([] { AgentClearAll(1); });
    g.log("\"dir\":\"world\",\"stop\":" + std::to_string(g.clock));
}

// Runs every step that is due and returns how many milliseconds the caller may wait before calling
// again, from 0 to 1000.
int TestSrvWorldRun() {
    if (!g.running)
        return 1000;
    // Read once, so the loop ends at a fixed moment even if the steps themselves take time. A late
    // call catches up: with ticks due from 100 every 100 ms and a call at 350, three steps run and
    // the next is due at 400.
    const auto now = Clock::now();
    while (g.running && now >= g.nextTick) {
        bool stalled = false;
        for (Stall& s : g.stalls) {
            if (s.done || g.clock < s.at)
                continue;
            s.done = true;
            stalled = true;
            // The whole schedule moves back, so the lost time is not caught up afterwards. With a
            // stall at 1000 for 3000, the step due after clock 1000 comes 3000 ms later and the
            // clock goes on from 1000.
            g.tickBase += std::chrono::milliseconds(s.length);
            g.nextTick = g.tickBase;
            g.log("\"dir\":\"world\",\"stall\":" + std::to_string(s.length) + ",\"at\":" + std::to_string(g.clock));
            break;
        }
        if (stalled)
            continue;
        InWorld(Step);
        // Advances from the planned time and not from now, so small delays in calling do not slow
        // the world.
        g.tickBase += std::chrono::milliseconds(g.tickMs);
        g.nextTick = g.tickBase;
        if (g.jitterMs) {
            g.random = g.random * 1664525 + 1013904223;
            // Delays this tick by 0 to jitterMs. tickBase stays as it was, so delays do not add
            // up. The shift drops the generator's low bits, which repeat in short cycles.
            g.nextTick += std::chrono::milliseconds((g.random >> 8) % (g.jitterMs + 1));
        }
    }
    // Negative when the next tick is already overdue, which the clamp turns into 0: call again at
    // once.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(g.nextTick - Clock::now()).count();
    return int(std::clamp<long long>(wait, 0, 1000));
}
