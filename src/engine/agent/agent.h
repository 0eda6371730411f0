// The agent model: the client's simulation of every world entity (player
// characters, heroes, monsters, gadgets, items, cinematic actors). Each
// entity is an agent named by its AgentId, the server's number for it (0 is
// none), and exists twice: the server copy in world 0 (WORLD_SYNC), which
// only server messages change, and the predicted copy in world 1, which the
// client's own commands move at once. Every read below sees the predicted
// copy unless it says otherwise.
//
// The model lives in property slot 2 of the calling thread's context and
// runs on the game context's thread only. Time moves only through
// AgentAdvance and the server's clock messages: nothing here reads a clock.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"

#include <cstdint>
#include <limits>

using AgentId = uint32_t;

// Agent ids index the worlds' arrays and the cells' bit sets directly, so an
// id from a server is used only below this bound.
constexpr AgentId AGENT_ID_LIMIT = 0x100000;

// A position: plane 0 is the terrain, other planes raised walkable
// surfaces; reserved stays 0.
struct AgentPoint {
    CVector2 position;
    uint32_t plane;
    uint32_t reserved;
};
constexpr float AGENT_INVALID_COORD = std::numeric_limits<float>::infinity();
constexpr AgentPoint AGENT_INVALID_POSITION = {{AGENT_INVALID_COORD, AGENT_INVALID_COORD}, 0, 0};
// Any point but the one with both coordinates +infinity.
inline bool AgentPointIsValid(const AgentPoint& point) {
    return !(point.position.x == AGENT_INVALID_COORD && point.position.y == AGENT_INVALID_COORD);
}
inline bool AgentSamePosition(const CVector2& a, const CVector2& b) { return a.x == b.x && a.y == b.y; }

// Worlds.
constexpr uint32_t WORLD_SYNC = 0;        // the server copies
constexpr uint32_t WORLD_PREDICTED = 1;   // the predicted copies
constexpr uint32_t AGENT_WORLDS = 2;

// Definitions: ids 1 to 8; 0 is never used.
constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
constexpr uint32_t ZV_AGENTDEF_CHAR = 1;
constexpr uint32_t ZV_AGENTDEF_GADGET = 2;
constexpr uint32_t ZV_AGENTDEF_GADGET_MARKER = 3;
constexpr uint32_t ZV_AGENTDEF_ITEM = 4;
constexpr uint32_t ZV_AGENTDEF_CINEMATIC = 5;
// Every definition's spacing radius.
constexpr float AGENT_SPACING_RADIUS = 56.0f;

// Movement and rotation limits.
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_MIN_ROTATION_RATE = 0.03141593f;   // pi / 100 per second
constexpr float AGENT_MAX_ROTATION_RATE = 62.831856f;    // 20 pi per second

// Facing modes (0..15): how a direction of travel becomes a facing.
constexpr uint32_t AGENT_FACING_MASK = 0xF;

// The flags a server gives (bits 0-7).
constexpr uint32_t AGENT_FLAG_SOLID = 0x1;                 // meets map obstacles and other solid agents
constexpr uint32_t AGENT_FLAG_INVISIBLE = 0x2;             // no body in the cell map: nobody meets it
constexpr uint32_t AGENT_FLAG_PERSISTENT_ROTATION = 0x4;   // a rotation survives a new segment
constexpr uint32_t AGENT_FLAG_KEEP_BLOCKED_TARGET = 0x8;   // a target inside an obstacle does not stop it

// Notification kinds.
constexpr uint32_t NOTIFY_CREATE = 0;             // the server copy was created
constexpr uint32_t NOTIFY_REMOVE = 1;             // both copies are deleted after the callback
constexpr uint32_t NOTIFY_SERVER_EVENT = 2;       // value: the event's value
constexpr uint32_t NOTIFY_TEAM = 3;               // value: the new team token
constexpr uint32_t NOTIFY_HALTED = 4;             // halted, or blocked by an obstacle or an agent
constexpr uint32_t NOTIFY_ARRIVED = 5;            // at the target, or touched the target agent
constexpr uint32_t NOTIFY_ROTATION_STOPPED = 6;
constexpr uint32_t NOTIFY_ROTATION_FINISHED = 7;

// What a definition's callback receives. The client objects are what the
// definition's factory returned for the agents.
struct AgentNotification {
    uint32_t code;
    AgentId targetAgent;
    uint32_t targetDef;
    void* targetObject;
    AgentId otherAgent;   // 0 = none
    uint32_t otherDef;
    void* otherObject;
    uint32_t value;
};
using AgentNotifyFunc = void (*)(const AgentNotification& notification);

// Called once when the server copy of an agent is created (never for the
// predicted copy). serverData is always 0 in the client. The third
// visibility radius must stay 0, and in the client the first as well.
constexpr uint32_t AGENT_VISIBILITY_RADII = 3;
using AgentClassFactoryFunc = void (*)(AgentId agent, uint32_t defData, uint32_t serverData, AgentNotifyFunc* func,
                                       void** object, float visibilityRadius[AGENT_VISIBILITY_RADII],
                                       uint32_t visibilityDefMask[AGENT_VISIBILITY_RADII]);

// ---------------------------------------------------------------------------
// The context: slot 2 of every property context, created and destroyed with
// it by the callbacks registered at start-up.

struct AgentContext;
AgentContext* AgentContextCreate();
void AgentContextDestroy(AgentContext* context);

// Stores the factory of a definition (1..8); a later call replaces it.
void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryFunc factory);

// Sets the rectangle agents live in: the map rectangle widened by 1024 on
// every side, and the cell maps of both worlds over it. Called for each map
// before its first agent.
void AgentSetWorldBounds(float x0, float y0, float x1, float y1);

// The rectangle agents live in (every point a command may aim at).
CRect AgentGetWorldDims();
// Whether a point lies in that rectangle.
bool AgentIsInWorld(const CVector2& point);

// Advances the predicted world by elapsed ms: its timers and the
// notifications they raise run. Returns -1.
int32_t AgentAdvance(uint32_t elapsedMs);
// Removes every agent of both worlds; with run set, pending notifications
// and due timers run first and the removals are delivered after. Returns
// the restored clearing count.
uint32_t AgentClearAll(uint32_t run);
// The server world's clock (ms).
uint32_t AgentGetTimeMs();

// The connection the tracker tells the server on when the server's ticks
// stall (message 12) and when they come back (message 13). The game
// connection lives above the engine, so the caller hands over its send
// call with it; a null connection sends nothing.
struct MsgConn;
using AgentMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void AgentSetMsgConn(MsgConn* conn, AgentMsgSendFunc send);
constexpr uint32_t AGENT_MSG_TICKS_STALLED = 12;
constexpr uint32_t AGENT_MSG_TICKS_RESUMED = 13;

// The server's clock messages. A tick moves the server world by elapsed ms
// and measures how far the predicted world has drifted from it; setting the
// time moves both worlds' clocks, each timer keeping its remaining delay.
void AgentServerTick(uint32_t elapsedMs);
void AgentServerSetTime(uint32_t timeMs);
// The predicted clock's pace against the server's, in 32nds.
uint32_t AgentGetPaceRate();

// Silences the position-check warning for the rest of the context.
void AgentDisableSyncCheck();

// Readers of the predicted copy; the agent must exist.
CVector2 AgentGetFacingDir(AgentId agent);
AgentPoint AgentGetPosition(AgentId agent);
CVector2 AgentGetPositionXY(AgentId agent);
uint32_t AgentGetTeamToken(AgentId agent);
CVector2 AgentGetVelocity(AgentId agent);
// The server copy's definition id and client object: 1 when it exists,
// else both 0 and 0.
uint32_t AgentGetDefObject(AgentId agent, uint32_t* agentDef, void** object);
// 1 when the predicted copy exists and is not being destroyed.
uint32_t AgentIsActive(AgentId agent);

// Commands on the predicted copy; the server copy follows the server.
// The value comes back with the next movement (or rotation) notification.
void AgentHalt(AgentId agent, uint32_t value);
void AgentStopRotation(AgentId agent, uint32_t value);
void AgentSetFacing(AgentId agent, const CVector2& direction, uint32_t facing);
// Returns 1 when the agent is under way after the command.
uint32_t AgentMoveTo(AgentId agent, const AgentPoint& targetPoint, float moveSpeed, uint32_t facing, uint32_t value);
// An infinite target angle turns without end; the rate is clamped into
// [AGENT_MIN_ROTATION_RATE, AGENT_MAX_ROTATION_RATE].
void AgentRotate(AgentId agent, float targetAngle, float rotationRate, uint32_t value);
void AgentReleaseControl(AgentId agent);
// Every predicted copy that is not being destroyed takes its server copy's
// state again.
void AgentResyncAll();
