// The collision side of an agent: its registration in the cell map, and
// the events of leaving its cells, reaching a map obstacle and touching
// another solid agent, with the detours and stops they lead to.
#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/map/map.h"

#include <algorithm>
#include <cmath>

namespace {

// The map answers in seconds; above this there is no obstacle.
constexpr float OBSTACLE_NONE_SECONDS = 536870.9375f;
// A way whose first obstacle is nearer in time than this is blocked.
constexpr float WAY_BLOCKED_SECONDS = 0.0005f;
// Directions within 60 degrees of each other.
constexpr float CONE_COSINE = 0.5f;
// Walk points checked along a detour.
constexpr uint32_t DETOUR_WALK_POINTS = 4;
constexpr float DETOUR_CLEARANCE = 10.0f;

float Dot(const CVector2& a, const CVector2& b) { return a.x * b.x + a.y * b.y; }
CVector2 Sub(const CVector2& a, const CVector2& b) { return {a.x - b.x, a.y - b.y}; }
CVector2 UnitFast(const CVector2& v) {
    CVector2 unit;
    MathNormalizeFast2(&unit, v);
    return unit;
}

PathPoint ToPath(const AgentPoint& point) { return {point.position.x, point.position.y, point.plane, PATH_NO_TRAPEZOID}; }

CRect CellsToWorld(const AgentCellRect& rect) {
    return {rect.x0 * CELL_SIZE, rect.y0 * CELL_SIZE, rect.x1 * CELL_SIZE, rect.y1 * CELL_SIZE};
}

// ms from now until an event seconds away: capped, taken up to the next
// whole millisecond, at least 1.
inline uint32_t EventDelayMs(float seconds) {
    // As std::fmin (a NaN gives the cap) without the library call.
    const float scaled = seconds * 1000.0f;
    const float ms = scaled < float(AGENT_MAX_EVENT_DELAY) ? scaled : float(AGENT_MAX_EVENT_DELAY);
    return std::max<uint32_t>(1, MathCeilToUnsigned(ms));
}

// The time in seconds until two circles a distance sqrt(c + d2) apart,
// closing at relVel, are d2 apart; false when they never are.
bool TimeOfContact(const CVector2& rel, const CVector2& relVel, float d2, float* t) {
    const float a = Dot(relVel, relVel);
    const float b = Dot(rel, relVel);
    const float c = Dot(rel, rel) - d2;
    const float disc = b * b - a * c;
    if (a == 0 || disc <= 0)
        return false;
    *t = (-b - std::sqrt(disc)) / a;
    return *t >= 0;
}

float MapObstacleSeconds(const AgentPoint& p, const CVector2& velocity, float radius, const CRect& bounds,
                         CVector2* centre, float* obstacleRadius) {
    if (!MapIsCreated()) {
        *centre = {AGENT_INVALID_COORD, AGENT_INVALID_COORD};
        *obstacleRadius = 0;
        return AGENT_INVALID_COORD;
    }
    return MapPathQueryObstacle(ToPath(p), velocity, radius, bounds, centre, obstacleRadius);
}

// Walks the ids of a bit set.
template <class F>
void ForEachId(const CBitArray& ids, F&& f) {
    for (int32_t id = ids.FindNextSet(0, ~0u); id >= 0;) {
        if (!f(uint32_t(id)))
            return;
        const uint32_t next = uint32_t(id) + 1;
        id = ids.FindNextSet(next / 32, ~0u << (next % 32));
    }
}

}  // namespace

float CAgent::BodyRadius() const { return m_context->def[m_agentDef].spacingRadius * 0.5f + m_boundingRadius; }

float CAgent::ContactDistanceSq(const CAgent& other) const {
    if (m_agentDef == other.m_agentDef) {
        if (m_teamToken && m_teamToken == other.m_teamToken && m_targetAgent != other.m_agent &&
            other.m_targetAgent != m_agent) {
            const float r = 2 * std::min(m_teamRadius, other.m_teamRadius);
            return r * r;
        }
        const float r = m_boundingRadius + other.m_boundingRadius + m_context->def[m_agentDef].spacingRadius;
        return r * r;
    }
    const float r = m_boundingRadius + other.m_boundingRadius;
    return r * r;
}

bool CAgent::UpdateCells(uint32_t time, const AgentPoint& p) {
    CAgentCellMap& cells = m_context->world[m_world].cells;
    const float r = BodyRadius();
    const bool inWorld = IsInWorld();
    bool changed;
    if (inWorld) {
        AgentCellRect circle = CAgentCellMap::CircleRect(p.position, r);
        cells.Clamp(&circle);
        if (m_flags & AGENT_FLAG_INVISIBLE)
            changed = cells.Move(AGENT_LINK_BODY, m_agent, &m_bodyRect, AGENT_CELL_RECT_EMPTY);
        else
            changed = cells.MoveClamped(AGENT_LINK_BODY, m_agent, &m_bodyRect, circle);
        changed |= cells.MoveClamped(AGENT_LINK_SENSOR, m_agent, &m_sensorRect, circle);
    } else {
        changed = cells.Move(AGENT_LINK_BODY, m_agent, &m_bodyRect, AGENT_CELL_RECT_EMPTY);
        changed |= cells.Move(AGENT_LINK_SENSOR, m_agent, &m_sensorRect, AGENT_CELL_RECT_EMPTY);
    }
    m_timeCellEvent = 0;
    if (inWorld && IsMoving()) {
        // The sensor rectangle is the circle's whether or not it has a body.
        const AgentCellRect& rect = m_sensorRect;
        // Each axis on its own, straight on: the two divisions overlap
        // rather than one waiting for the other round a loop.
        const auto axis = [r](float v, float at, int8_t low, int8_t high) -> uint32_t {
            if (v == 0)
                return 0;
            const float edge = v > 0 ? at + r : at - r;
            const float boundary = float(v > 0 ? high : low) * CELL_SIZE;
            return EventDelayMs(std::fabs(boundary - edge) / std::fabs(v));
        };
        const uint32_t x = axis(m_velocity.x, p.position.x, rect.x0, rect.x1);
        const uint32_t y = axis(m_velocity.y, p.position.y, rect.y0, rect.y1);
        const uint32_t best = !x || (y && y < x) ? y : x;
        if (best)
            m_timeCellEvent = AgentEventTime(time + best);
    }
    return changed;
}

bool CAgent::ObstacleEvent(uint32_t time, const AgentPoint& p) {
    bool hit = false;
    for (;;) {
        if (!IsMoving() || !(m_flags & AGENT_FLAG_SOLID)) {
            m_timeObstacleEvent = 0;
            return hit;
        }
        CVector2 centre;
        float obstacleRadius = 0;
        const float seconds =
            MapObstacleSeconds(p, m_velocity, m_boundingRadius, CellsToWorld(m_bodyRect), &centre, &obstacleRadius);
        ASSERT_MSG(seconds >= 0, "timeToEvent >= 0");
        if (seconds > OBSTACLE_NONE_SECONDS) {
            m_timeObstacleEvent = 0;
            return hit;
        }
        // Times beyond what a delay holds are looked at again when the
        // longest delay has run.
        const float ms = seconds * 1000.0f;
        const uint32_t delay = ms < float(AGENT_MAX_DURATION) ? MathRoundToUnsigned(ms) : AGENT_MAX_DURATION;
        if (delay) {
            m_timeObstacleEvent = AgentEventTime(time + delay);
            return hit;
        }
        ASSERT_MSG(!AgentSamePosition(m_point.position, centre),
                   "(timeToEvent == (float)HUGE_VAL) || (m_point.position != obstacleCenter)");
        const float reach = m_boundingRadius + obstacleRadius;
        const float targetDistSq = Dot(Sub(m_targetPoint.position, centre), Sub(m_targetPoint.position, centre));
        if (!(m_flags & AGENT_FLAG_KEEP_BLOCKED_TARGET) && targetDistSq < reach * reach) {
            // The target lies inside the obstacle: it cannot be reached.
            QueueMovement(NOTIFY_HALTED, nullptr);
            StopAt(p);
            hit = true;
            continue;
        }
        const uint32_t count = m_detourCount++;
        AgentPoint detour;
        if (count < AGENT_MAX_DETOURS && DetourPoint(p, centre, reach * reach, &detour)) {
            StartSegment(detour, true, true);
            UpdateCells(time, p);
            hit = true;
            continue;
        }
        // No way round: the agent keeps its segment into the obstacle.
        m_timeObstacleEvent = 0;
        return hit;
    }
}

bool CAgent::DetourPoint(const AgentPoint& p, const CVector2& centre, float combinedRadiusSq, AgentPoint* out) {
    const CVector2 toTarget = Sub(m_targetPoint.position, p.position);
    const CVector2 fromCentre = Sub(m_targetPoint.position, centre);
    if (Dot(fromCentre, fromCentre) < combinedRadiusSq)
        return false;
    if (Dot(toTarget, toTarget) == 0 || Dot(m_velocity, m_velocity) == 0)
        return false;
    const CVector2 u = UnitFast(toTarget);
    const CVector2 n = {u.y, -u.x};
    const float distFromLine = Dot(n, Sub(centre, p.position));
    // The obstacle touches the agent, so the line through it passes within
    // the combined radius of the centre (with room for rounding).
    if (NEVER(!(std::sqrt(combinedRadiusSq) + 1.0f >= std::fabs(distFromLine))))
        return false;
    float radius = combinedRadiusSq;
    if (radius > 0)
        MathFastSqrt(&radius);
    const float step = radius + DETOUR_CLEARANCE - std::fabs(distFromLine);
    const CVector2 side = distFromLine < 0 ? UnitFast({m_velocity.y, -m_velocity.x})
                                           : UnitFast({-m_velocity.y, m_velocity.x});
    AgentPoint point = p;
    point.position = {p.position.x + step * side.x, p.position.y + step * side.y};
    point.reserved = 0;
    // The cells must hold the point (a segment may only end inside them).
    const CRect& dims = m_context->worldDims;
    if (!(point.position.x >= dims.x0 && point.position.x <= dims.x1 && point.position.y >= dims.y0 &&
          point.position.y <= dims.y1))
        return false;
    if (MapIsCreated() && !MapIsPointOnPathMap(ToPath(point)))
        return false;
    if (IsWayBlocked(p, point))
        return false;
    if (MapIsCreated()) {
        PathPoint walk[DETOUR_WALK_POINTS];
        uint32_t count = 0;
        // Every point the walk meets must lie on the agent's plane (a walk
        // that meets none leaves it nowhere).
        MapPathWalk(ToPath(p), Sub(point.position, p.position), 0, DETOUR_WALK_POINTS, &count, walk);
        for (uint32_t i = 0; i < count; ++i) {
            if (walk[i].map != p.plane)
                return false;
        }
    }
    *out = point;
    return true;
}

bool CAgent::IsWayBlocked(const AgentPoint& p, const AgentPoint& q) {
    AgentWorld& world = m_context->world[m_world];
    const uint32_t now = Now();
    const CVector2 way = Sub(q.position, p.position);
    const bool hasWay = Dot(way, way) > 0;
    const CVector2 wayUnit = hasWay ? UnitFast(way) : CVector2{0, 0};
    bool blocked = false;
    ForEachId(world.cells.Query(&m_context->scratch, AGENT_LINK_BODY, m_bodyRect), [&](uint32_t id) {
        const CAgent* other = id < world.agentArray.Count() ? world.agentArray[id] : nullptr;
        if (!other || other == this)
            return true;
        const CVector2 d = Sub(other->PositionClampedAt(now), p.position);
        const float distSq = Dot(d, d);
        // One standing on the point itself blocks every way.
        const bool ahead = !distSq || (hasWay && Dot(UnitFast(d), wayUnit) > CONE_COSINE);
        if (ahead && ContactDistanceSq(*other) >= distSq)
            blocked = true;
        return !blocked;
    });
    if (blocked || !hasWay)
        return blocked;
    const float speed = m_maxSpeed * m_moveSpeed;
    CVector2 centre;
    float obstacleRadius = 0;
    const float seconds = MapObstacleSeconds(p, {wayUnit.x * speed, wayUnit.y * speed}, m_boundingRadius,
                                             CellsToWorld(m_bodyRect), &centre, &obstacleRadius);
    return seconds < WAY_BLOCKED_SECONDS;
}

bool CAgent::ContactEvent(uint32_t time, const AgentPoint& p, bool recalcAll, bool includeSeparating) {
    ASSERT_MSG(recalcAll || !m_timeRadiusEvent || Later(m_timeRadiusEvent, time),
               "recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - time) > 0)");
    float best = AGENT_INVALID_COORD;
    if (!recalcAll && m_timeRadiusEvent)
        best = float(int32_t(m_timeRadiusEvent - time)) / 1000.0f;
    AgentWorld& world = m_context->world[m_world];
    bool hit = false;
    for (bool restart = true; restart;) {
        restart = false;
        if (!IsMoving() || !(m_flags & AGENT_FLAG_SOLID))
            break;
        ForEachId(world.cells.Query(&m_context->scratch, AGENT_LINK_BODY, m_sensorRect), [&](uint32_t id) {
            CAgent* other = id < world.agentArray.Count() ? world.agentArray[id] : nullptr;
            if (!other || other == this)
                return true;
            const CVector2 at = other->PositionClampedAt(time);
            const CVector2 rel = Sub(at, p.position);
            const CVector2 relVel = Sub(other->m_velocity, m_velocity);
            if (!(Dot(rel, relVel) <= 0 || includeSeparating))
                return true;
            if (!IsMoving() || !(m_flags & AGENT_FLAG_SOLID) || !(other->m_flags & AGENT_FLAG_SOLID))
                return true;
            if (AgentSamePosition(at, p.position))
                return true;
            if (Dot(UnitFast(rel), UnitFast(m_velocity)) <= CONE_COSINE)
                return true;
            const float d2 = ContactDistanceSq(*other);
            if (Dot(rel, rel) <= d2) {
                // Touching: the target agent is reached, anything else is
                // gone round when it can be, else it stops the agent.
                if (other->m_agent == m_targetAgent) {
                    QueueMovement(NOTIFY_ARRIVED, other);
                } else {
                    if (!AgentSamePosition(m_targetPoint.position, m_point.position)) {
                        const uint32_t count = m_detourCount++;
                        AgentPoint detour;
                        if (count < AGENT_MAX_DETOURS && DetourPoint(p, at, d2, &detour)) {
                            StartSegment(detour, true, true);
                            UpdateCells(time, p);
                            ObstacleEvent(time, p);
                            hit = true;
                            restart = true;
                            return false;
                        }
                    }
                    QueueMovement(NOTIFY_HALTED, nullptr);
                }
                StopAt(p);
                hit = true;
                restart = true;
                return false;
            }
            float t;
            if (TimeOfContact(rel, relVel, d2, &t) && !(t >= best))
                best = t;
            return true;
        });
    }
    m_timeRadiusEvent = std::isinf(best) ? 0 : AgentEventTime(time + EventDelayMs(best));
    return hit;
}

void CAgent::OthersContactEvents(uint32_t time, const AgentPoint& p, bool all, bool includeSeparating) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !all)
        return;
    // Only a solid agent arms the others' contacts: a walker that is not
    // would look through every agent of its cells for nothing.
    if (!(m_flags & AGENT_FLAG_SOLID))
        return;
    AgentWorld& world = m_context->world[m_world];
    ForEachId(world.cells.Query(&m_context->scratch, AGENT_LINK_SENSOR, m_bodyRect), [&](uint32_t id) {
        CAgent* other = id < world.agentArray.Count() ? world.agentArray[id] : nullptr;
        if (!other || other == this)
            return true;
        const CVector2 at = other->PositionClampedAt(time);
        const CVector2 rel = Sub(p.position, at);
        const CVector2 relVel = Sub(m_velocity, other->m_velocity);
        if (!(Dot(rel, relVel) <= 0 || includeSeparating))
            return true;
        if (!other->IsMoving() || !(m_flags & AGENT_FLAG_SOLID) || !(other->m_flags & AGENT_FLAG_SOLID))
            return true;
        if (AgentSamePosition(at, p.position))
            return true;
        const float d2 = ContactDistanceSq(*other);
        float t = 0;
        if (Dot(rel, rel) > d2 && !TimeOfContact(rel, relVel, d2, &t))
            return true;
        const uint32_t event = AgentEventTime(time + EventDelayMs(t));
        if (!other->m_timeRadiusEvent || Later(other->m_timeRadiusEvent, event)) {
            other->m_timeRadiusEvent = event;
            other->RearmTimer(time);
        }
        return true;
    });
}
