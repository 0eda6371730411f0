// One copy of one agent in one world. It moves in straight segments at a
// constant velocity, turns at a constant rate, goes round map obstacles and
// other solid agents by short detours and keeps itself registered in its
// world's cell map. Everything is event driven: the agent works out the
// world times of its next events (segment end, rotation end, leaving its
// cells, reaching an obstacle, touching another agent) and arms its timer
// for the earliest; between events its position is a linear function of
// time. Only the predicted copy raises the movement notifications (3 to 7).
#pragma once

#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcells.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agenttimer.h"

#include <cstdint>

struct AgentContext;

// Internal flags (bits 16-21).
constexpr uint32_t INTERNAL_FLAG_DESTROYING = 0x10000;
constexpr uint32_t INTERNAL_FLAG_IN_WORLD = 0x20000;
constexpr uint32_t INTERNAL_FLAG_DETOUR = 0x40000;
constexpr uint32_t INTERNAL_FLAG_MOVEMENT_STALE = 0x80000;
constexpr uint32_t AGENT_INTERNAL_FLAGS = 0x3F0000;
constexpr uint32_t AGENT_SERVER_FLAGS = 0xFF;

// 536870911 ms stands for never (an endless rotation's length).
constexpr uint32_t AGENT_TIME_NEVER = 536870911;
// The longest segment or rotation, in ms (about 70 minutes).
constexpr uint32_t AGENT_MAX_DURATION = 0x3FFFFF;
// Delays worked out from distances are capped at this.
constexpr uint32_t AGENT_MAX_EVENT_DELAY = 60000;
// Detours taken on one stretch toward a target.
constexpr uint32_t AGENT_MAX_DETOURS = 6;

// The state a copy is created with (the server's creation message gives it
// for both copies).
struct AgentCreateParams {
    AgentId agent = 0;
    uint32_t agentDef = 0;
    uint32_t defData = 0;
    uint32_t flags = 0;   // the server's byte
    AgentPoint position = AGENT_INVALID_POSITION;
    CVector2 facingDir = {1, 0};
    uint32_t facing = 0;
    float maxSpeed = 0;
    float moveSpeed = 1;
    float boundingRadius = 0;
    uint32_t teamToken = 0;
    float teamRadius = 0;
    uint32_t timeStopMovement = 0;   // 0: at rest whatever the rest says
    uint32_t timeRotationEnd = 0;
    uint32_t segmentStartMs = 0;
    uint32_t detourCount = 0;
    CVector2 velocity = {0, 0};
    AgentPoint targetPoint = AGENT_INVALID_POSITION;
    AgentId targetAgent = 0;
    AgentPoint segmentPoint = AGENT_INVALID_POSITION;
};

class CAgent final : public CAgentTimer {
public:
    // Creates the copy in its world at the world's clock and arms its first
    // events; the server copy calls its definition's factory and queues
    // NOTIFY_CREATE.
    CAgent(uint32_t world, const AgentCreateParams& params);
    // Only the notification run deletes agents, after Destroy.
    ~CAgent() override;

    // First step of the two-step destroy: out of the world and its cells;
    // the server copy queues NOTIFY_REMOVE.
    void Destroy();

    void OnTimer() override;

    // Readers.
    AgentId Id() const { return m_agent; }
    uint32_t World() const { return m_world; }
    // The context the copy lives in (the tracker's hooks take it from here
    // rather than from the thread's property context).
    AgentContext* Context() const { return m_context; }
    uint32_t Def() const { return m_agentDef; }
    uint32_t DefData() const { return m_defData; }
    uint32_t Flags() const { return m_flags; }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeRotationEnd != 0; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    AgentPoint PositionAt(uint32_t time) const;
    // Clamped into the world's rectangle.
    CVector2 PositionClampedAt(uint32_t time) const;
    float FacingAngleAt(uint32_t time);
    CVector2 FacingDirAt(uint32_t time);
    const CVector2& Velocity() const { return m_velocity; }
    const CVector2& FacingVector() const { return m_facingDir; }
    uint32_t Facing() const { return m_facing; }
    float MaxSpeed() const { return m_maxSpeed; }
    float MoveSpeed() const { return m_moveSpeed; }
    float BoundingRadius() const { return m_boundingRadius; }
    float TeamRadius() const { return m_teamRadius; }
    uint32_t TeamToken() const { return m_teamToken; }
    const AgentPoint& Point() const { return m_point; }
    const AgentPoint& SegmentPoint() const { return m_segmentPoint; }
    const AgentPoint& TargetPoint() const { return m_targetPoint; }
    AgentId TargetAgent() const { return m_targetAgent; }
    uint32_t TimeStopMovement() const { return m_timeStopMovement; }
    uint32_t TimeRotationEnd() const { return m_timeRotationEnd; }
    uint32_t TimeCellEvent() const { return m_timeCellEvent; }
    uint32_t TimeObstacleEvent() const { return m_timeObstacleEvent; }
    uint32_t TimeRadiusEvent() const { return m_timeRadiusEvent; }
    uint32_t SegmentStartMs() const { return m_segmentStartMs; }
    uint32_t DetourCount() const { return m_detourCount; }
    float RotationRate() const { return m_rotationRate; }
    float TargetAngle() const { return m_targetAngle; }
    const AgentCellRect& BodyRect() const { return m_bodyRect; }
    const AgentCellRect& SensorRect() const { return m_sensorRect; }
    uint32_t MovementValue() const { return m_movementValue; }
    uint32_t RotationValue() const { return m_rotationValue; }

    // Commands (the messages', the API's and the tracker's).
    // plane -1 keeps the current plane. Returns whether it is under way.
    bool MoveTo(const AgentPoint& point, AgentId targetAgent, int32_t plane);
    void Halt();
    void Place(const AgentPoint& point);
    void StopAt(const AgentPoint& point);
    void SetFacing(const CVector2& direction, uint32_t facing);
    void SetSpeedAndFacing(float moveSpeed, uint32_t facing);
    void SetMaxSpeed(float maxSpeed);
    void SetFlags(uint32_t flags);
    void SetTeamToken(uint32_t token);
    void SetDefData(uint32_t defData) { m_defData = defData; }
    void Rotate(float targetAngle, float rotationRate);
    void StopRotation();
    void SetMovementValue(uint32_t value) { m_movementValue = value; }
    void SetRotationValue(uint32_t value) { m_rotationValue = value; }
    // Takes the server copy's state (this is the predicted copy).
    void CopyFromServer(CAgent* server, bool withRotation);
    // The world's clock was set by shift ms: every time the copy keeps moves
    // with it, so that its motion and events keep their distance from the
    // clock, and its timer is armed again from them.
    void ShiftTimes(uint32_t shift);

    // Obstacles and contacts.
    // The squared distance at which this agent and other touch.
    float ContactDistanceSq(const CAgent& other) const;
    // Half the spacing radius of the definition plus the bounding radius.
    float BodyRadius() const;
    // True when another solid agent or the map blocks the way from p to q.
    bool IsWayBlocked(const AgentPoint& p, const AgentPoint& q);

private:
    friend void AgentDeleteCopy(CAgent* agent);

    uint32_t Now() const;
    void Rebase();
    // Returns false when the agent could not start (a speed that gives no
    // duration): it then stands at its position.
    void StartSegment(const AgentPoint& point, bool keepTarget, bool setFacing);
    void SetFacingFromDir(const CVector2& dir, uint32_t facing);
    void RearmTimer(uint32_t time);
    void QueueMovement(uint32_t kind, const CAgent* other);
    bool IsPredicted() const { return m_world == WORLD_PREDICTED; }
    // Where a non-finite or non-positive speed or rate would leave the
    // agent without a duration: it halts.
    void HaltBadSpeed();

    bool UpdateCells(uint32_t time, const AgentPoint& p);
    bool ObstacleEvent(uint32_t time, const AgentPoint& p);
    bool ContactEvent(uint32_t time, const AgentPoint& p, bool recalcAll, bool includeSeparating);
    void OthersContactEvents(uint32_t time, const AgentPoint& p, bool all, bool includeSeparating);
    bool DetourPoint(const AgentPoint& p, const CVector2& centre, float combinedRadiusSq, AgentPoint* out);

    AgentContext* m_context;
    AgentId m_agent;
    uint32_t m_defData;
    uint32_t m_agentDef;
    uint32_t m_flags = 0;
    uint32_t m_world;
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeRotationEnd = 0;
    uint32_t m_movementValue = 0;
    uint32_t m_rotationValue = 0;
    uint32_t m_segmentStartMs;
    float m_maxSpeed;
    float m_moveSpeed;
    uint32_t m_detourCount = 0;
    AgentPoint m_point = AGENT_INVALID_POSITION;
    AgentPoint m_segmentPoint = AGENT_INVALID_POSITION;
    AgentId m_targetAgent = 0;
    AgentPoint m_targetPoint = AGENT_INVALID_POSITION;
    CVector2 m_velocity = {0, 0};
    float m_facingAngle = AGENT_INVALID_COORD;
    CVector2 m_facingDir;
    uint32_t m_facing;
    float m_rotationRate = 0;
    float m_targetAngle = 0;
    float m_boundingRadius;
    uint32_t m_teamToken;
    float m_teamRadius;
    AgentCellRect m_bodyRect = AGENT_CELL_RECT_EMPTY;
    AgentCellRect m_sensorRect = AGENT_CELL_RECT_EMPTY;
};

// Deletes a copy that was never destroyed, for a context that goes away
// with agents in it.
void AgentDeleteCopy(CAgent* agent);

// a comes after b on the world clock.
inline bool Later(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// An event time: a computed 0 is stored as 1, since 0 means none.
inline uint32_t AgentEventTime(uint32_t time) { return time ? time : 1; }

// Inline: the tracker asks every follower's position every frame.
inline AgentPoint CAgent::PositionAt(uint32_t time) const {
    if (m_timeStopMovement && !Later(m_timeStopMovement, time))
        return m_segmentPoint;
    ASSERT_MSG(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    AgentPoint p = m_point;
    const float elapsed = float(int32_t(time - m_segmentStartMs));
    p.position.x = m_point.position.x + m_velocity.x * elapsed / 1000.0f;
    p.position.y = m_point.position.y + m_velocity.y * elapsed / 1000.0f;
    p.position = AgentClampToWorld(m_context, p.position);
    return p;
}
