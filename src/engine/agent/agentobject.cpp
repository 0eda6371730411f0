/*
 * Implements one copy of an agent in one world: its straight-line movement, rotation, facing, and
 * the timer that drives them. A motion is stored as a start point, a start time, a velocity and an
 * end time, and positions are computed from these on demand. Whatever changes the motion first
 * carries it to the present with Rebase, then updates cells, obstacle and contact events, and lets
 * RearmTimer pick the earliest pending time. OnTimer handles what is due at that time and arms the
 * timer again. An event time of zero means that no such event is pending.
 */
#include "engine/agent/agentobject.h"

#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agenttrack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.2831854820251465f;

// Corrects by one turn at most, so the input must lie within three half turns of zero: 4.0 becomes
// about -2.28, but 10.0 would still be out of range. An infinite angle stays infinite and keeps
// its sign.
float WrapAngle(float angle) {
    if (angle > PI)
        angle -= TWO_PI;
    else if (angle < -PI)
        angle += TWO_PI;
    return angle;
}

float DistSq(const CVector2& a, const CVector2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A duration in whole ms from a float count, held to the longest one.
uint32_t DurationMs(float ms) { return ms < float(AGENT_MAX_DURATION) ? MathFloorToUnsigned(ms) : AGENT_MAX_DURATION; }

}  // namespace

// Enters the copy in its world's array, lets the server copy fetch the client's callback, then
// takes over the position and any motion under way. The steps at the end need the point and end
// times already set.
CAgent::CAgent(uint32_t world, const AgentCreateParams& params)
    : CAgentTimer(params.agent),
      m_context(AgentGetContext()),
      m_agent(params.agent),
      m_defData(params.defData),
      m_agentDef(params.agentDef),
      m_world(world),
      m_segmentStartMs(params.segmentStartMs),
      m_maxSpeed(params.maxSpeed),
      m_moveSpeed(params.moveSpeed),
      m_facingDir(params.facingDir),
      m_facing(params.facing & AGENT_FACING_MASK),
      m_boundingRadius(params.boundingRadius),
      m_teamToken(params.teamToken),
      m_teamRadius(params.teamRadius) {
    ASSERT(world < AGENT_WORLDS);
    // Ids index the worlds' arrays, the cells' bit sets and the definitions:
    // the messages bound them before they reach a copy.
    ASSERT(m_agent && m_agent < AGENT_ID_LIMIT);
    ASSERT_MSG(m_agentDef < AGENT_MAX_DEF_COUNT, "agentDef < arrsize(context->def)");
    ASSERT_MSG(m_teamRadius <= m_boundingRadius, "m_teamRadius <= m_boundingRadius");
    // Callers can set only the server flags; the internal ones are added below as the state calls
    // for them.
    m_flags = params.flags & AGENT_SERVER_FLAGS;

    TArray<CAgent*>& agents = m_context->world[world].agentArray;
    if (m_agent >= agents.Count()) {
        const uint32_t old = agents.Count();
        agents.SetCountAlloc(m_agent + 1, m_agent + 1);
        std::fill(agents.begin() + old, agents.end(), nullptr);
    }
    // A world holds one copy per id, so the previous one must be deleted before the id is used
    // again.
    ASSERT_MSG(!agents[m_agent], "!array[agent]");
    agents[m_agent] = this;
    AgentTrackAddAgent(m_agent);

    // Only the server copy asks the factory, so a pair of copies shares one registration and
    // announces one creation.
    if (world == WORLD_SYNC) {
        const AgentClassFactoryFunc factory = m_context->def[m_agentDef].classFactoryFunc;
        ASSERT_MSG(factory, "context->def[agentDef].classFactoryFunc");
        AgentNotifyFunc func = nullptr;
        void* object = nullptr;
        float radius[AGENT_VISIBILITY_RADII] = {};
        uint32_t mask[AGENT_VISIBILITY_RADII] = {};
        factory(m_agent, m_defData, 0, &func, &object, radius, mask);
        ASSERT_MSG(!radius[AGENT_VISIBILITY_RADII - 1], "!visibilityRadius[arrsize(m_visibilityRadius)]");
        ASSERT_MSG(!radius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
        // Must come before the next line, because Queue asserts that the target already has a
        // callback.
        m_context->notifyQueue.Register(m_agent, func, object);
        m_context->notifyQueue.Queue(NOTIFY_CREATE, this, nullptr, 0);
    }

    m_flags |= INTERNAL_FLAG_IN_WORLD;
    ASSERT(AgentPointIsValid(params.position));
    m_point = params.position;
    const uint32_t now = Now();
    // A nonzero end time means the agent is created in mid-movement, so the whole segment is taken
    // over instead of being started anew.
    if (params.timeStopMovement) {
        m_detourCount = params.detourCount;
        m_velocity = params.velocity;
        m_segmentPoint = params.segmentPoint;
        m_targetPoint = params.targetPoint;
        m_targetAgent = params.targetAgent;
        // A segment that ended before this world's clock ends now.
        m_timeStopMovement = Later(now, params.timeStopMovement) ? AgentEventTime(now) : params.timeStopMovement;
        // A segment that ends somewhere other than the target is one leg of a longer way; the flag
        // makes OnTimer head on instead of reporting an arrival.
        if (!AgentSamePosition(m_targetPoint.position, m_segmentPoint.position) ||
            m_targetPoint.plane != m_segmentPoint.plane)
            m_flags |= INTERNAL_FLAG_DETOUR;
    }
    if (params.timeRotationEnd)
        m_timeRotationEnd = Later(now, params.timeRotationEnd) ? AgentEventTime(now) : params.timeRotationEnd;

    const AgentPoint p = PositionAt(now);
    UpdateCells(now, p);
    // Makes the copy's own obstacle and contact events due at once, so the first OnTimer works
    // them out; only the other agents' contacts are handled here.
    m_timeObstacleEvent = AgentEventTime(now);
    m_timeRadiusEvent = AgentEventTime(now);
    OthersContactEvents(now, p, true, false);
    RearmTimer(now);
}

// Needs Destroy or AgentDeleteCopy to have set the flags first. Each copy clears the id's notify
// entry; for the second of a pair this writes the same nulls again.
CAgent::~CAgent() {
    ASSERT_MSG(m_flags & INTERNAL_FLAG_DESTROYING, "m_flags & INTERNAL_FLAG_DESTROYING");
    ASSERT_MSG(!(m_flags & INTERNAL_FLAG_IN_WORLD), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
    m_context->notifyQueue.Clear(m_agent);
    TArray<CAgent*>& agents = m_context->world[m_world].agentArray;
    ASSERT_MSG(m_agent < agents.Count() && agents[m_agent] == this,
               "context->world[m_world].agentArray[agent] == this");
    agents[m_agent] = nullptr;
    AgentTrackRemoveAgent(m_agent);
    m_context->world[m_world].timerQueue.Unlink(this);
}

// Deletes a copy at once, without a removal notification and without updating cells or contacts.
// It sets by hand the flags the destructor asserts.
void AgentDeleteCopy(CAgent* agent) {
    agent->m_flags = (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
    delete agent;
}

// Takes the agent out of the world but leaves the object alive, since the notification queue
// deletes it after the removal callback. A second call does nothing.
void CAgent::Destroy() {
    if (m_flags & INTERNAL_FLAG_DESTROYING)
        return;
    AgentTrackWake(m_context->tracker, m_agent);
    const AgentPoint p = PositionAt(Now());
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    Place(p);
    // Has to happen before the destroying flag is set: Queue drops whatever concerns an agent
    // whose server copy carries it, and the removal would be lost.
    if (m_world == WORLD_SYNC)
        m_context->notifyQueue.Queue(NOTIFY_REMOVE, this, nullptr, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
}

uint32_t CAgent::Now() const { return m_context->world[m_world].timerQueue.Time(); }

CVector2 CAgent::PositionClampedAt(uint32_t time) const {
    return AgentClampToWorld(m_context, PositionAt(time).position);
}

// Fills in the angle from the direction when SetFacingFromDir has marked it invalid. The result is
// not held at the rotation's end, so callers asking about a later time must pass the end instead,
// as FacingDirAt does.
float CAgent::FacingAngleAt(uint32_t time) {
    if (m_facingAngle == AGENT_INVALID_COORD)
        m_facingAngle = std::atan2(m_facingDir.y, m_facingDir.x);
    if (!m_timeRotationEnd)
        return m_facingAngle;
    // The wrapped difference gives the shorter way round. For an infinite target its sign alone
    // sets the direction, and the turn has no natural end.
    const float diff = WrapAngle(m_targetAngle - m_facingAngle);
    const float rate = diff >= 0 ? m_rotationRate : -m_rotationRate;
    // From angle 0 toward 1.5 at 3 radians per second, 250 ms after the start gives 0.75.
    const float angle = m_facingAngle + float(int32_t(time - m_segmentStartMs)) * rate / 1000.0f;
    return WrapAngle(std::fmod(angle, TWO_PI));
}

CVector2 CAgent::FacingDirAt(uint32_t time) {
    if (!m_timeRotationEnd)
        return m_facingDir;
    const float angle = FacingAngleAt(Later(time, m_timeRotationEnd) ? m_timeRotationEnd : time);
    return {std::cos(angle), std::sin(angle)};
}

// Makes now the start of the current motion without changing its course. Movement and rotation are
// measured from the same start time, so both have to be carried forward together.
void CAgent::Rebase() {
    // Every change of the motion a copy is followed by passes here.
    AgentTrackWake(m_context->tracker, m_agent);
    const uint32_t now = Now();
    if (IsMoving()) {
        m_point = PositionAt(now);
        m_context->world[m_world].cells.PointTest(m_point.position);
    }
    if (IsRotating()) {
        const float angle = FacingAngleAt(now);
        m_facingAngle = angle;
        m_facingDir = {std::cos(angle), std::sin(angle)};
    }
    // Written last, because the position and angle above are still computed from the old start.
    m_segmentStartMs = now;
}

// Turns d into one of eight headings relative to it; any other value, 0 included, leaves the
// facing alone. For d = (1, 0), 2 gives (2, -1) and 3 gives (2, 1), slightly to either side, 4
// faces backwards, 5 and 6 are the rear diagonals, and 7 and 8 are (0, -1) and (0, 1). Lengths
// differ, hence the normalizing afterwards.
void CAgent::SetFacingFromDir(const CVector2& d, uint32_t facing) {
    CVector2 v;
    switch (facing) {
    case 1: v = d; break;
    case 2: v = {2 * d.x + d.y, 2 * d.y - d.x}; break;
    case 3: v = {2 * d.x - d.y, 2 * d.y + d.x}; break;
    case 4: v = {-d.x, -d.y}; break;
    case 5: v = {-d.x + d.y, -d.y - d.x}; break;
    case 6: v = {-d.x - d.y, -d.y + d.x}; break;
    case 7: v = {d.y, -d.x}; break;
    case 8: v = {-d.y, d.x}; break;
    default: return;
    }
    MathNormalizeInPlace2(&v);
    m_facingDir = v;
    // The old angle no longer matches; FacingAngleAt or Rotate computes it again when needed.
    m_facingAngle = AGENT_INVALID_COORD;
}

// Only the predicted copy reports movement, so the client hears of it once and not once per copy.
// The value goes out with one notification and is then reset.
void CAgent::QueueMovement(uint32_t kind, const CAgent* other) {
    if (!IsPredicted())
        return;
    m_context->notifyQueue.Queue(kind, this, other, m_movementValue);
    m_movementValue = 0;
}

void CAgent::HaltBadSpeed() {
    QueueMovement(NOTIFY_HALTED, nullptr);
    StopAt(m_point);
}

// Starts a straight leg from the present position. With keepTarget the point is only a stop on the
// way to m_targetPoint; without it the detour state is cleared. The timer is not armed here, so
// callers must follow with RearmTimer.
void CAgent::StartSegment(const AgentPoint& point, bool keepTarget, bool setFacing) {
    ASSERT(AgentPointIsValid(point));
    m_context->world[m_world].cells.PointTest(point.position);
    Rebase();
    // Done after Rebase, which still needs the old rate and end to settle the angle the agent has
    // reached.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = 0;
        m_targetAngle = 0;
        m_timeRotationEnd = 0;
    }
    if (keepTarget) {
        m_flags |= INTERNAL_FLAG_DETOUR;
    } else {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        m_detourCount = 0;
    }
    const CVector2 d = {point.position.x - m_point.position.x, point.position.y - m_point.position.y};
    const float d2 = d.x * d.x + d.y * d.y;
    // Within one unit, for instance an offset of (0.6, 0.8), the agent snaps to the point and the
    // segment ends 1 ms later, so the arrival still comes from OnTimer and not from inside this
    // call.
    if (d2 <= 1.0f) {
        m_point = point;
        m_velocity = {0, 0};
        m_timeStopMovement = AgentEventTime(m_segmentStartMs + 1);
        return;
    }
    m_segmentPoint = point;
    const float speed = m_maxSpeed * m_moveSpeed;
    // A speed without a duration must not reach the agent (the messages
    // refuse it); should one, the agent stands instead of travelling an
    // undefined time.
    if (NEVER(!(speed > 0) || !std::isfinite(speed))) {
        HaltBadSpeed();
        return;
    }
    const float distance = std::sqrt(d2);
    const CVector2 unit = {d.x / distance, d.y / distance};
    // Speed is in units per second: 300 units at a maximum of 300 and a factor of 0.5 take 2000
    // ms.
    const float ms = distance * 1000.0f / speed;
    uint32_t duration = DurationMs(ms);
    if (!(ms < float(AGENT_MAX_DURATION))) {
        // Longer than a segment can last: it ends where the time runs out
        // and the agent heads on from there.
        const float reach = speed * float(AGENT_MAX_DURATION) / 1000.0f;
        m_segmentPoint.position = {m_point.position.x + unit.x * reach, m_point.position.y + unit.y * reach};
        // m_targetPoint keeps the real goal, so at the shortened end OnTimer starts another leg
        // toward it.
        m_flags |= INTERNAL_FLAG_DETOUR;
        duration = AGENT_MAX_DURATION;
    }
    m_timeStopMovement = AgentEventTime(m_segmentStartMs + duration);
    m_velocity = {unit.x * speed, unit.y * speed};
    if (setFacing)
        SetFacingFromDir(unit, m_facing);
    AgentTrackOnPathChanged(this);
}

// Ends the movement at the given point and forgets the target. The contact event time and a
// running rotation are left as they are, and nothing is reported; that is up to the caller.
void CAgent::StopAt(const AgentPoint& point) {
    ASSERT(AgentPointIsValid(point));
    Rebase();
    m_velocity = {0, 0};
    m_point = point;
    m_segmentPoint = AGENT_INVALID_POSITION;
    m_targetPoint = AGENT_INVALID_POSITION;
    m_targetAgent = 0;
    m_timeCellEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    AgentTrackOnPathChanged(this);
}

// Sets a new final target and recomputes the events that depend on the path. A plane of -1 keeps
// the current one. Returns whether the agent is moving afterwards.
bool CAgent::MoveTo(const AgentPoint& point, AgentId targetAgent, int32_t plane) {
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = uint32_t(plane);
    // Set before StartSegment because its short-distance branch returns without storing a segment
    // end, and OnTimer asserts that both points are valid.
    m_segmentPoint = point;
    m_targetPoint = point;
    m_targetAgent = targetAgent;
    StartSegment(point, false, true);
    const uint32_t time = m_segmentStartMs;
    const AgentPoint p = PositionAt(time);
    UpdateCells(time, p);
    if (m_flags & AGENT_FLAG_SOLID) {
        ObstacleEvent(time, p);
        ContactEvent(time, p, true, false);
        OthersContactEvents(time, p, true, false);
    } else {
        // Most walkers are not solid: they meet no obstacle and no agent,
        // and arm nobody's contact, so all the three would do is clear
        // their two event times.
        m_timeObstacleEvent = 0;
        m_timeRadiusEvent = 0;
    }
    RearmTimer(time);
    return IsMoving();
}

// Stops where the agent stands and reports it. The timer is not rearmed: if it fires at the old
// time, OnTimer finds the cleared events not due and arms it for what is left.
void CAgent::Halt() {
    if (!IsInWorld())
        return;
    QueueMovement(NOTIFY_HALTED, nullptr);
    Rebase();
    StopAt(m_point);
    OthersContactEvents(Now(), m_point, true, false);
}

// Puts the agent at a point directly, dropping any movement without a notification. A standing
// agent is not rebased, so the start time of a running rotation stays valid.
void CAgent::Place(const AgentPoint& point) {
    if (IsMoving()) {
        StopAt(point);
    } else {
        AgentTrackWake(m_context->tracker, m_agent);
        m_point = point;
        AgentTrackOnPathChanged(this);
    }
    const uint32_t time = Now();
    const AgentPoint p = PositionAt(time);
    UpdateCells(time, p);
    m_timeObstacleEvent = 0;
    ContactEvent(time, p, true, true);
    OthersContactEvents(time, p, true, true);
    RearmTimer(time);
}

void CAgent::SetFacing(const CVector2& direction, uint32_t facing) {
    Rebase();
    CVector2 unit;
    MathNormalize2(&unit, direction);
    SetFacingFromDir(unit, facing);
}

void CAgent::SetSpeedAndFacing(float moveSpeed, uint32_t facing) {
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT_MSG(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    ASSERT(IsInWorld());
    m_moveSpeed = moveSpeed;
    m_facing = facing;
    // A running segment keeps its old speed and facing. OnTimer asserts that this flag is clear
    // and MoveTo clears it, so a MoveTo has to follow before the timer fires.
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void CAgent::SetMaxSpeed(float maxSpeed) {
    if (NEVER(!(maxSpeed >= 0) || !std::isfinite(maxSpeed))) {
        Halt();
        return;
    }
    // Settles the distance covered so far before the remaining way is planned at the new speed.
    // With 500 units left and a speed factor of 1, going from 100 to 200 cuts the rest from 5000
    // to 2500 ms.
    Rebase();
    m_maxSpeed = maxSpeed;
    // The target is valid only while there is somewhere to go, as StopAt invalidates it. The new
    // move goes straight there, dropping any detour.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFlags(uint32_t flags) {
    ASSERT(IsInWorld());
    const uint32_t old = m_flags;
    // Internal bits always come from the old flags, so a caller can neither set nor clear them.
    m_flags = (flags & ~AGENT_INTERNAL_FLAGS) | (old & AGENT_INTERNAL_FLAGS);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        // Place would end a movement without telling the client, so visibility may change only
        // while the agent stands.
        ASSERT_MSG(!IsMoving(), "!IsMoving()");
        Place(m_point);
    }
}

void CAgent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (IsPredicted())
        m_context->notifyQueue.Queue(NOTIFY_TEAM, this, nullptr, token);
}

// Turns toward an angle by the shorter way; an infinite angle means turning on without end. The
// request is ignored while the agent moves, unless its rotation is persistent.
void CAgent::Rotate(float targetAngle, float rotationRate) {
    ASSERT(IsInWorld());
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    if (NEVER(!(rotationRate > 0) || !std::isfinite(rotationRate) || std::isnan(targetAngle))) {
        StopRotation();
        return;
    }
    // The running rotation is carried to now with its own target and rate
    // before the new ones replace them.
    Rebase();
    m_targetAngle = targetAngle;
    m_rotationRate = rotationRate;
    const float angle = m_facingAngle == AGENT_INVALID_COORD ? (m_facingAngle = std::atan2(m_facingDir.y, m_facingDir.x))
                                                               : m_facingAngle;
    uint32_t duration = AGENT_TIME_NEVER;
    // From 3.0 to -3.0 the raw difference is -6.0, which wraps to about 0.283, so at 1 radian per
    // second the turn takes 283 ms.
    if (!std::isinf(targetAngle))
        duration = DurationMs(std::fabs(WrapAngle(targetAngle - angle)) * 1000.0f / rotationRate);
    m_timeRotationEnd = AgentEventTime(m_segmentStartMs + duration);
    RearmTimer(m_segmentStartMs);
}

// Freezes the facing at the angle reached so far. Rebase must run before the rate and end are
// cleared, or the turn made since the last start would be lost.
void CAgent::StopRotation() {
    if (!IsInWorld())
        return;
    if (IsPredicted()) {
        m_context->notifyQueue.Queue(NOTIFY_ROTATION_STOPPED, this, nullptr, m_rotationValue);
        m_rotationValue = 0;
    }
    Rebase();
    m_rotationRate = 0;
    m_targetAngle = 0;
    m_timeRotationEnd = 0;
}

void CAgent::OnTimer() {
    const uint32_t time = GetTargetMs();
    // Kept from before the handling below, which replaces or clears m_timeStopMovement.
    const uint32_t end = m_timeStopMovement;
    ASSERT(IsLinked());
    ASSERT(time);
    ASSERT_MSG(!(m_flags & INTERNAL_FLAG_MOVEMENT_STALE), "!(m_flags & INTERNAL_FLAG_MOVEMENT_STALE)");
    auto due = [time](uint32_t event) { return event && !Later(event, time); };
    // Exact equality is enough, since RearmTimer never sets the timer past the earliest pending
    // time.
    const bool atEnd = end && time == end;

    AgentPoint p = PositionAt(time);
    if (atEnd) {
        ASSERT(AgentPointIsValid(m_segmentPoint));
        ASSERT(AgentPointIsValid(m_targetPoint));
        if (m_flags & INTERNAL_FLAG_DETOUR) {
            StartSegment(m_targetPoint, false, false);
        } else {
            ASSERT_MSG(DistSq(m_targetPoint.position, p.position) <= 1.0f,
                       "MathMagnitudeSq(m_targetPoint.position - point.position) <= SQ(1.0f)");
            // Lands exactly on the target, removing what rounding left between it and the computed
            // position.
            StopAt(m_targetPoint);
            QueueMovement(NOTIFY_ARRIVED, nullptr);
        }
        p = m_point;
    }
    if (m_timeRotationEnd && time == m_timeRotationEnd) {
        // Read while the end time is still set, as FacingAngleAt otherwise returns the starting
        // angle. Clearing the end before Rebase then keeps the elapsed turn from being added
        // twice.
        const float angle = std::isinf(m_targetAngle) ? FacingAngleAt(time) : m_targetAngle;
        m_facingAngle = angle;
        m_timeRotationEnd = 0;
        Rebase();
        m_facingDir = {std::cos(angle), std::sin(angle)};
        m_rotationRate = 0;
        m_targetAngle = 0;
        if (IsPredicted()) {
            m_context->notifyQueue.Queue(NOTIFY_ROTATION_FINISHED, this, nullptr, m_rotationValue);
            m_rotationValue = 0;
        }
    }
    // The checks build on each other: a segment end or a change of cells asks for obstacles again,
    // and either of those or a hit asks for contacts. A change of cells alone does not force the
    // full contact recalculation.
    const bool cells = (due(m_timeCellEvent) || atEnd) && UpdateCells(time, p);
    bool hit = (due(m_timeObstacleEvent) || atEnd || cells) && ObstacleEvent(time, p);
    if (due(m_timeRadiusEvent) || atEnd || cells || hit) {
        const bool recalcAll = due(m_timeRadiusEvent) || atEnd || hit;
        hit |= ContactEvent(time, p, recalcAll, false);
    }
    if (atEnd || cells || hit)
        OthersContactEvents(time, p, atEnd || hit, false);
    RearmTimer(time);
}

// Arms the timer for the earliest pending event, or unlinks it when there is none. At time 1000,
// with a stop at 3000 and a cell event at 1200, it is set for 1200.
void CAgent::RearmTimer(uint32_t time) {
    bool any = false;
    int32_t delay = 0;
    auto consider = [&](int32_t d) {
        if (!any || d < delay)
            delay = d;
        any = true;
    };
    if (m_timeStopMovement)
        consider(std::min(int32_t(m_timeStopMovement - time), int32_t(AGENT_TIME_NEVER)));
    // One by one rather than round a list: GCC builds the list on the stack
    // and loops over it, and every new segment passes here.
    const auto event = [&](uint32_t at) {
        if (at)
            consider(int32_t(at - time));
    };
    event(m_timeRotationEnd);
    event(m_timeCellEvent);
    event(m_timeObstacleEvent);
    event(m_timeRadiusEvent);
    CAgentTimerQueue& queue = m_context->world[m_world].timerQueue;
    if (!any)
        queue.Unlink(this);
    else
        queue.SetTimer(this, AgentEventTime(time + uint32_t(delay)));
}

// Moves the start and all pending times by the same amount, so the motion keeps its elapsed and
// remaining time. Zero stays zero, or an absent event would become a real one.
void CAgent::ShiftTimes(uint32_t shift) {
    const auto move = [shift](uint32_t& t) {
        if (t)
            t = AgentEventTime(t + shift);
    };
    AgentTrackWake(m_context->tracker, m_agent);
    move(m_timeCellEvent);
    move(m_timeObstacleEvent);
    move(m_timeRadiusEvent);
    move(m_timeStopMovement);
    move(m_timeRotationEnd);
    m_segmentStartMs += shift;
    if (IsLinked())
        RearmTimer(Now());
}

// Brings the predicted copy to where the server copy would be at the predicted clock, a, and
// continues the server's motion from there.
void CAgent::CopyFromServer(CAgent* server, bool withRotation) {
    ASSERT(IsPredicted() && server->m_world == WORLD_SYNC);
    const uint32_t a = Now();
    const uint32_t b = server->Now();
    if (IsMoving())
        Halt();
    // If the server's segment is over by a, its end point is used. With a at 1500, a segment
    // ending at 1450 gives its end, and one ending at 2000 gives the position at 1500.
    const AgentPoint syncPoint = server->IsMoving() && !Later(server->m_timeStopMovement, a)
                                     ? server->m_segmentPoint
                                     : server->PositionAt(a);
    ASSERT_MSG(AgentPointIsValid(syncPoint), "syncPoint.position != AGENT_INVALID_POSITION");
    Place(syncPoint);
    // The movement is taken up only if the server's clock is not ahead of a and the segment still
    // runs after it; otherwise the copy stays where it was placed.
    if (server->IsMoving() && !Later(b, a) && Later(server->m_timeStopMovement, a)) {
        // Copied before MoveTo, which uses both for the new segment's speed and facing.
        m_facing = server->m_facing;
        m_moveSpeed = server->m_moveSpeed;
        MoveTo(server->m_targetPoint, server->m_targetAgent, -1);
    }
    if (!withRotation)
        return;
    // A rotation of its own ends before the server's angle is taken (a
    // running one would go on from that angle toward its old target).
    if (IsRotating() && IsInWorld())
        StopRotation();
    // Held to the rotation's end, because FacingAngleAt would turn on past the target.
    const uint32_t at = server->IsRotating() && Later(a, server->m_timeRotationEnd) ? server->m_timeRotationEnd : a;
    const float angle = server->FacingAngleAt(at);
    m_facingAngle = angle;
    m_facingDir = {std::cos(angle), std::sin(angle)};
    // Comes after MoveTo, since starting a segment cancels a rotation that is not persistent.
    // Rotate works out the remaining time from the angle just taken.
    if (server->IsRotating() && !Later(b, a) && !Later(a, server->m_timeRotationEnd))
        Rotate(server->m_targetAngle, server->m_rotationRate);
}
