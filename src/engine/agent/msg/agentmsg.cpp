// The handlers of the server's agent messages. A server's message is outside
// input: every field is checked before anything changes (SERVER_CHECK), and a
// message that fails is logged and dropped, never a fatal assertion.
#include "engine/agent/msg/agentmsg.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/agenttrack.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <cmath>
#include <cstring>

namespace {

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const float v[2]) { return std::isfinite(v[0]) && std::isfinite(v[1]); }
// Some float fields are decoded as raw 32-bit words; copying the bytes keeps the exact bits, where
// a cast would convert the number.
float FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The edges count as inside. The plane is not looked at here.
bool InWorld(const float p[2]) {
    const CRect& dims = AgentGetContext()->worldDims;
    return Finite(p) && p[0] >= dims.x0 && p[0] <= dims.x1 && p[1] >= dims.y0 && p[1] <= dims.y1;
}
bool IsInvalidMarker(const float p[2]) { return p[0] == AGENT_INVALID_COORD && p[1] == AGENT_INVALID_COORD; }
AgentPoint Point(const float p[2], uint32_t plane) { return {{p[0], p[1]}, plane, 0}; }

// 0 means no agent. The upper limit also bounds memory, because the tracker's tables grow to the
// highest id in use plus one.
bool IdInRange(uint32_t agent) { return agent && agent < AGENT_ID_LIMIT; }
// Both copies exist and neither is going.
bool BothCopies(uint32_t agent) {
    if (!IdInRange(agent))
        return false;
    AgentContext* context = AgentGetContext();
    const CAgent* server = AgentFindCopyIn(context, WORLD_SYNC, agent);
    const CAgent* predicted = AgentFindCopyIn(context, WORLD_PREDICTED, agent);
    return server && predicted && !server->IsDestroying() && !predicted->IsDestroying();
}
// May return null or a copy that is already going, so handlers test BothCopies before they use the
// result.
CAgent* ServerCopy(uint32_t agent) { return AgentFindCopyIn(AgentGetContext(), WORLD_SYNC, agent); }
CAgent* PredictedCopy(uint32_t agent) { return AgentFindCopyIn(AgentGetContext(), WORLD_PREDICTED, agent); }
// The predicted copy follows the server's command only when the client is
// not steering it.
bool PredictedFollows(uint32_t agent) {
    // An agent released from control is still left out while it is the last one controlled,
    // because AgentReleaseControl does not reset lastControlled.
    return !AgentTrackIsControlled(agent) && agent != AgentGetContext()->tracker.lastControlled;
}
bool ValidSpeed(float speed) { return Finite(speed) && speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED; }
bool ValidFacing(uint32_t facing) { return !(facing & ~AGENT_FACING_MASK); }
// Handlers call this after their changes, so what was queued is delivered when both copies are
// already up to date.
void RunNotifications() { AgentGetContext()->notifyQueue.Run(); }

int OnTick(const void* record, void*) {
    const AgentRecvTick msg = AgentRecvTickDecode(record);
    // Times are compared by the sign of their difference, so a step of 0x80000000 ms or more would
    // look like one into the past. The timer queue asserts on such a step; here the message is
    // dropped instead.
    SERVER_CHECK(msg.id, int32_t(msg.elapsedMs) >= 0);
    AgentServerTick(msg.elapsedMs);
    return 1;
}

int OnSetTime(const void* record, void*) {
    const AgentRecvSetTime msg = AgentRecvSetTimeDecode(record);
    // A clear of every agent (35) leaves its removals queued; they are
    // delivered at the old time before the clocks move.
    if (!AgentGetContext()->notifyQueue.IsEmpty())
        RunNotifications();
    // Clock values wrap, so every 32-bit time is acceptable and there is nothing to check.
    AgentServerSetTime(msg.timeMs);
    return 1;
}

// Checks the whole message first and only then builds the server and the predicted copy from one
// set of parameters, so a refused message leaves neither behind.
int OnCreate(const void* record, void*) {
    const AgentRecvCreate msg = AgentRecvCreateDecode(record);
    AgentContext* context = AgentGetContext();
    SERVER_CHECK(msg.id, IdInRange(msg.agent));
    // A copy that is still being destroyed counts as present, so an id is free only when it has
    // gone from both worlds.
    SERVER_CHECK(msg.id, !ServerCopy(msg.agent) && !PredictedCopy(msg.agent));
    // Has to come before the next check, which uses agentDef as an index. Definition 0 is refused.
    SERVER_CHECK(msg.id, msg.agentDef && msg.agentDef < AGENT_MAX_DEF_COUNT);
    SERVER_CHECK(msg.id, context->def[msg.agentDef].classFactoryFunc);
    SERVER_CHECK(msg.id, InWorld(msg.position));
    SERVER_CHECK(msg.id, Finite(msg.facingDir));
    SERVER_CHECK(msg.id, ValidFacing(msg.facing));
    // Zero is accepted here, while a later change of the maximum speed has to be above zero.
    SERVER_CHECK(msg.id, Finite(msg.maxSpeed) && msg.maxSpeed >= 0);
    SERVER_CHECK(msg.id, ValidSpeed(msg.moveSpeed));
    const float bounding = FloatBits(msg.boundingRadius), team = FloatBits(msg.teamRadius);
    // A body wider than the world would reach past the cells' range.
    const CRect& dims = context->worldDims;
    // The limit is the world's width plus its height: a world of 1000 by 500 takes radii up to
    // 1500.
    SERVER_CHECK(msg.id, Finite(bounding) && bounding >= 0 && bounding <= (dims.x1 - dims.x0) + (dims.y1 - dims.y0));
    SERVER_CHECK(msg.id, Finite(team) && team >= 0 && team <= bounding);
    SERVER_CHECK(msg.id, Finite(msg.velocity));
    SERVER_CHECK(msg.id, IsInvalidMarker(msg.targetPoint) || InWorld(msg.targetPoint));
    SERVER_CHECK(msg.id, IsInvalidMarker(msg.segmentPoint) || InWorld(msg.segmentPoint));
    SERVER_CHECK(msg.id, !msg.timeStopMovement || (InWorld(msg.segmentPoint) && InWorld(msg.targetPoint)));
    // End times lie ahead of the server clock: the copies arm their timers
    // for them.
    const uint32_t serverNow = context->world[WORLD_SYNC].timerQueue.Time();
    // An end time of 0 means there is none and skips the test. The others are compared by signed
    // difference, so a time just past the wrap still counts as ahead.
    SERVER_CHECK(msg.id, !msg.timeStopMovement || int32_t(msg.timeStopMovement - serverNow) >= 0);
    SERVER_CHECK(msg.id, !msg.timeRotationEnd || int32_t(msg.timeRotationEnd - serverNow) >= 0);
    // The segment has begun already or begins now: with the clock at 0x10, a start of 0xFFFFFFF0
    // is 32 ms ago and passes.
    SERVER_CHECK(msg.id, int32_t(msg.segmentStartMs - serverNow) <= 0);
    // A velocity the segment's end cannot explain would carry the agent far
    // outside the world before it ends.
    SERVER_CHECK(msg.id, !msg.timeStopMovement ||
                             std::hypot(msg.velocity[0], msg.velocity[1]) * float(msg.timeStopMovement - serverNow) <=
                                 1000.0f * 2 * (std::fabs(context->worldDims.x1 - context->worldDims.x0) +
                                                std::fabs(context->worldDims.y1 - context->worldDims.y0)));
    // Only the range is checked, so the target agent need not exist yet; Move is stricter and
    // wants both of its copies.
    SERVER_CHECK(msg.id, !msg.targetAgent || IdInRange(msg.targetAgent));

    // Shared by both copies. Inside the loop only the two end times are replaced for each world.
    AgentCreateParams params;
    params.agent = msg.agent;
    params.agentDef = msg.agentDef;
    params.defData = msg.defData;
    params.flags = msg.flags;
    params.position = Point(msg.position, msg.plane);
    params.facingDir = {msg.facingDir[0], msg.facingDir[1]};
    params.facing = msg.facing;
    params.maxSpeed = msg.maxSpeed;
    params.moveSpeed = msg.moveSpeed;
    params.boundingRadius = bounding;
    params.teamToken = msg.teamToken;
    params.teamRadius = team;
    params.segmentStartMs = msg.segmentStartMs;
    params.detourCount = msg.detourCount;
    params.velocity = {msg.velocity[0], msg.velocity[1]};
    params.targetPoint = Point(msg.targetPoint, msg.targetPlane);
    params.targetAgent = msg.targetAgent;
    params.segmentPoint = Point(msg.segmentPoint, msg.segmentPlane);
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        // The end times are the server clock's: each world sees them at the
        // same distance from its own clock.
        const uint32_t shift = context->world[world].timerQueue.Time() - serverNow;
        // Zero stays zero, since it means no end time. A real time that the shift lands on zero
        // becomes 1, or the copy would take it for none: 0x10 shifted by -16 gives 0 and so 1. For
        // the server world the shift is 0.
        const auto convert = [shift](uint32_t t) {
            if (!t)
                return t;
            t += shift;
            return t ? t : 1u;
        };
        params.timeStopMovement = convert(msg.timeStopMovement);
        params.timeRotationEnd = convert(msg.timeRotationEnd);
        // The constructor puts the copy into its world, which the assertion confirms; no pointer
        // is kept here, and later handlers find the copy by its id.
        CAgent* copy = new CAgent(world, params);
        ASSERT_MSG(copy->IsInWorld(), "ptr->IsInWorld()");
    }
    RunNotifications();
    return 1;
}

int OnDestroy(const void* record, void*) {
    const AgentRecvDestroy msg = AgentRecvDestroyDecode(record);
    // Also drops a second destroy for the same agent, because BothCopies refuses copies that are
    // already going.
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    ServerCopy(msg.agent)->Destroy();
    PredictedCopy(msg.agent)->Destroy();
    RunNotifications();
    return 1;
}

int OnEvent(const void* record, void*) {
    const AgentRecvEvent msg = AgentRecvEventDecode(record);
    // Agent 0 addresses all agents. The removals stay queued on this path; OnSetTime delivers them
    // if a new time comes next.
    if (!msg.agent) {
        AgentClearAll(0);
        return 1;
    }
    // An event for an unknown agent is passed over quietly instead of being treated as a bad
    // message.
    const CAgent* server = IdInRange(msg.agent) ? ServerCopy(msg.agent) : nullptr;
    if (!server)
        return 1;
    // Queued, not delivered directly, so the event comes after the notifications already waiting.
    AgentGetContext()->notifyQueue.Queue(NOTIFY_SERVER_EVENT, server, server, msg.value);
    RunNotifications();
    return 1;
}

// Folds position, plane and velocity into one word by their exact bits, so even a last-digit
// rounding difference shows. Standing at (1, 2) on plane 0 gives 0x3F800000 ^ 0x40000000 =
// 0x7F800000. The server has to fold the same fields for the words to match.
uint32_t CheckWord(const CAgent& server) {
    const AgentPoint& p = server.Point();
    return Bits(p.position.x) ^ Bits(p.position.y) ^ p.plane ^ Bits(server.Velocity().x) ^ Bits(server.Velocity().y);
}

int OnCheck(const void* record, void*) {
    const AgentRecvCheck msg = AgentRecvCheckDecode(record);
    // Every agent is checked every second: the copy is looked up once.
    AgentContext* context = AgentGetContext();
    const CAgent* server = IdInRange(msg.agent) ? AgentFindCopyIn(context, WORLD_SYNC, msg.agent) : nullptr;
    SERVER_CHECK(msg.id, server);
    // A mismatch is only logged: the copy is not corrected, and the message still counts as
    // handled.
    if (CheckWord(*server) != msg.check && !context->syncCheckDisabled)
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u position out of sync with server", msg.agent);
    return 1;
}

int OnDefData(const void* record, void*) {
    const AgentRecvDefData msg = AgentRecvDefDataDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    // Both copies take the data whether or not the client steers the agent, unlike facing and
    // rotation, where PredictedFollows decides.
    ServerCopy(msg.agent)->SetDefData(msg.defData);
    PredictedCopy(msg.agent)->SetDefData(msg.defData);
    RunNotifications();
    return 1;
}

int OnSetFacing(const void* record, void*) {
    const AgentRecvSetFacing msg = AgentRecvSetFacingDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    SERVER_CHECK(msg.id, Finite(msg.direction));
    SERVER_CHECK(msg.id, ValidFacing(msg.facing));
    const CVector2 direction = {msg.direction[0], msg.direction[1]};
    ServerCopy(msg.agent)->SetFacing(direction, msg.facing);
    // While the client steers the agent, its predicted copy keeps the facing the client gave it;
    // the server copy always takes the server's.
    if (PredictedFollows(msg.agent))
        PredictedCopy(msg.agent)->SetFacing(direction, msg.facing);
    RunNotifications();
    return 1;
}

int OnSetFlags(const void* record, void*) {
    const AgentRecvSetFlags msg = AgentRecvSetFlagsDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    ServerCopy(msg.agent)->SetFlags(msg.flags);
    PredictedCopy(msg.agent)->SetFlags(msg.flags);
    RunNotifications();
    return 1;
}

int OnMaxSpeed(const void* record, void*) {
    const AgentRecvMaxSpeed msg = AgentRecvMaxSpeedDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    // The comparison excludes zero as well as negative values.
    SERVER_CHECK(msg.id, Finite(msg.maxSpeed) && msg.maxSpeed > 0);
    ServerCopy(msg.agent)->SetMaxSpeed(msg.maxSpeed);
    PredictedCopy(msg.agent)->SetMaxSpeed(msg.maxSpeed);
    RunNotifications();
    return 1;
}

int OnHalt(const void* record, void*) {
    const AgentRecvHalt msg = AgentRecvHaltDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    ServerCopy(msg.agent)->Halt();
    // A halt reaches the predicted copy even when the client steers the agent.
    PredictedCopy(msg.agent)->Halt();
    RunNotifications();
    return 1;
}

// Walks are most of what the server sends: the context and the server copy
// are looked up once for the checks and the move.
int Move(uint32_t id, uint32_t agent, const float target[2], uint32_t targetPlane, uint32_t plane,
         uint32_t targetAgent) {
    SERVER_CHECK(id, IdInRange(agent));
    AgentContext* context = AgentGetContext();
    CAgent* server = AgentFindCopyIn(context, WORLD_SYNC, agent);
    const CAgent* predicted = AgentFindCopyIn(context, WORLD_PREDICTED, agent);
    SERVER_CHECK(id, server && predicted && !server->IsDestroying() && !predicted->IsDestroying());
    SERVER_CHECK(id, InWorld(target));
    // An agent cannot follow itself, and the one it follows needs both copies alive. A target of
    // 0, which OnMove passes, skips the test.
    SERVER_CHECK(id, !targetAgent || (targetAgent != agent && BothCopies(targetAgent)));
    // Only the server copy is moved. The tracker records its path and steers the predicted copy
    // along it at the predicted clock.
    server->MoveTo(Point(target, targetPlane), targetAgent, int32_t(plane));
    context->notifyQueue.Run();
    return 1;
}

int OnMove(const void* record, void*) {
    const AgentRecvMove msg = AgentRecvMoveDecode(record);
    return Move(msg.id, msg.agent, msg.target, msg.targetPlane, msg.plane, 0);
}

int OnMoveToAgent(const void* record, void*) {
    const AgentRecvMoveToAgent msg = AgentRecvMoveToAgentDecode(record);
    return Move(msg.id, msg.agent, msg.target, msg.targetPlane, msg.plane, msg.targetAgent);
}

int OnSpeed(const void* record, void*) {
    const AgentRecvSpeed msg = AgentRecvSpeedDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    SERVER_CHECK(msg.id, ValidSpeed(msg.moveSpeed));
    SERVER_CHECK(msg.id, ValidFacing(msg.facing));
    // As with a walk, only the server copy changes here; speed and facing are part of the history
    // that the predicted copy follows.
    ServerCopy(msg.agent)->SetSpeedAndFacing(msg.moveSpeed, msg.facing);
    RunNotifications();
    return 1;
}

int OnPlace(const void* record, void*) {
    const AgentRecvPlace msg = AgentRecvPlaceDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    SERVER_CHECK(msg.id, InWorld(msg.point));
    // Control ends before the jump, which also drops the history of an agent the client was
    // steering. Both copies are then placed directly, so the predicted one does not have to travel
    // to the point.
    AgentReleaseControl(msg.agent);
    const AgentPoint point = Point(msg.point, msg.plane);
    ServerCopy(msg.agent)->Place(point);
    PredictedCopy(msg.agent)->Place(point);
    RunNotifications();
    return 1;
}

int OnStopRotation(const void* record, void*) {
    const AgentRecvStopRotation msg = AgentRecvStopRotationDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    ServerCopy(msg.agent)->StopRotation();
    if (PredictedFollows(msg.agent))
        PredictedCopy(msg.agent)->StopRotation();
    RunNotifications();
    return 1;
}

int OnRotate(const void* record, void*) {
    const AgentRecvRotate msg = AgentRecvRotateDecode(record);
    // Both arrive as raw bits and may hold anything. A NaN angle is refused below, since it is
    // neither infinite nor inside the range.
    const float angle = FloatBits(msg.targetAngle), rate = FloatBits(msg.rotationRate);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    // An infinite angle turns without end.
    SERVER_CHECK(msg.id, std::isinf(angle) || (angle >= -3.1415927f && angle <= 3.1415927f));
    // A rate of zero would never bring the turn to its angle.
    SERVER_CHECK(msg.id, Finite(rate) && rate > 0);
    ServerCopy(msg.agent)->Rotate(angle, rate);
    if (PredictedFollows(msg.agent))
        PredictedCopy(msg.agent)->Rotate(angle, rate);
    RunNotifications();
    return 1;
}

int OnTeam(const void* record, void*) {
    const AgentRecvTeam msg = AgentRecvTeamDecode(record);
    SERVER_CHECK(msg.id, BothCopies(msg.agent));
    ServerCopy(msg.agent)->SetTeamToken(msg.teamToken);
    PredictedCopy(msg.agent)->SetTeamToken(msg.teamToken);
    RunNotifications();
    return 1;
}

struct HandlerRow {
    uint32_t id;
    MsgHandler handler;
};
// Pairs each message id with its handler. The order of the rows does not matter, because both
// users search by id.
constexpr HandlerRow s_handlers[] = {
    {AGENT_RECV_TICK, OnTick},         {AGENT_RECV_SET_TIME, OnSetTime},
    {AGENT_RECV_CREATE, OnCreate},     {AGENT_RECV_DESTROY, OnDestroy},
    {AGENT_RECV_EVENT, OnEvent},       {AGENT_RECV_CHECK, OnCheck},
    {AGENT_RECV_DEF_DATA, OnDefData},  {AGENT_RECV_SET_FACING, OnSetFacing},
    {AGENT_RECV_SET_FLAGS, OnSetFlags}, {AGENT_RECV_MAX_SPEED, OnMaxSpeed},
    {AGENT_RECV_HALT, OnHalt},         {AGENT_RECV_MOVE, OnMove},
    {AGENT_RECV_MOVE_TO_AGENT, OnMoveToAgent}, {AGENT_RECV_SPEED, OnSpeed},
    {AGENT_RECV_PLACE, OnPlace},       {AGENT_RECV_STOP_ROTATION, OnStopRotation},
    {AGENT_RECV_ROTATE, OnRotate},     {AGENT_RECV_TEAM, OnTeam},
};
// Compares only the number of rows; that each id has a record layout is asserted in
// AgentMsgRegister.
static_assert(sizeof s_handlers / sizeof s_handlers[0] ==
              sizeof AgentMsgRecvTableRecords / sizeof AgentMsgRecvTableRecords[0]);

}  // namespace

// Returns null for an id without a handler, so callers have to test the result.
MsgHandler AgentMsgHandler(uint32_t id) {
    for (const HandlerRow& row : s_handlers) {
        if (row.id == id)
            return row.handler;
    }
    return nullptr;
}

void AgentMsgRegister() {
    // The client core drops the game channel's tables when it shuts down,
    // so they are added again before every game connection.
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(AGENT_MSG_CHANNEL, 0, &maxBytes);
    // The rows are registered together, so finding the create message stands for the whole table.
    const bool registered = channel && MsgChannelGetRecvRow(channel, AGENT_RECV_CREATE);
    if (channel)
        MsgChannelRelease(channel);
    if (registered)
        return;
    const MsgTable server = AgentMsgRecvTable();
    MsgRecvRow rows[sizeof s_handlers / sizeof s_handlers[0]];
    for (uint32_t k = 0; k < sizeof s_handlers / sizeof s_handlers[0]; ++k) {
        // Takes the record layout from the message table and joins it to the handler by id, so the
        // two tables may be ordered differently.
        const MsgSendRow* row = MsgTableFind(server, s_handlers[k].id);
        ASSERT(row);
        rows[k] = MsgRecvRow{row->def, row->count, s_handlers[k].handler};
    }
    const MsgTable client = AgentMsgSendTable();
    MsgChannelRegister(AGENT_MSG_CHANNEL, 0, client.rows, client.count, rows, uint32_t(sizeof rows / sizeof rows[0]));
}

uint32_t AgentMsgCheckWord(AgentId agent) {
    const CAgent* server = ServerCopy(agent);
    // The caller has to name an agent with a server copy. This is a programming rule and not
    // server input, hence an assertion instead of SERVER_CHECK.
    ASSERT(server);
    return CheckWord(*server);
}
